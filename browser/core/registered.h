#pragma once
// The registered fora: every forum with a reading position in the browser's
// profile file.  The process keeps one table of their positions, loaded from
// the profile file by the analysis worker, and lists them in three groups:
// updated since last viewed, partially viewed and fully viewed.

#include "browser/core/window_data.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace browser {

class UiSink;

constexpr int kMaxRegisteredFora = 280;
constexpr int kListItemHeader = -1; // item handle of a group header line
constexpr const char* kUpdatedHeader = "---------- Updated Since Last Viewed";
constexpr const char* kPartialHeader = "---------- Partially Viewed";
constexpr const char* kFullyViewedHeader = "---------- Fully Viewed";
constexpr const char* kDiagnosticFile = "C:\\REGISTER.FOR";

// Viewed values of a table entry.
constexpr int kNotViewed = 0;
constexpr int kViewedSaved = 1;    // its position was saved in this run
constexpr int kViewedFromList = 2; // it was opened from the list in this run

struct ListItem {
    std::string text;
    int handle = kListItemHeader; // table index of a forum line
};

// A position saved while a load ran, kept until the load ends.
struct SavedPosition {
    ReadingPosition position;
    bool registered = false;
};

// Process-wide state of the registered fora.  The window thread owns it
// except while a load runs in the worker (loading is set): a position saved
// meanwhile is kept aside and put into the table when the load ends.
struct RegisteredFora {
    std::mutex mutex; // guards loading and pending
    bool loading = false;
    std::vector<SavedPosition> pending;
    bool dropAfterLoad = false; // the table was freed while a load ran

    bool nameListLoaded = false;
    std::string nameList; // application names, each NUL-terminated, an empty one last
    bool tableLoaded = false;
    std::vector<ReadingPosition> table;
    // The application name each entry was read under: a path replacement
    // changes an entry's Name, never the registration in the profile file.
    std::vector<std::string> savedNames;
    int forumCount = 0;
    std::atomic<bool> ListStale{false};
};

RegisteredFora& Registered();

// What the listing hands back: the lines in list order and the number of
// fora whose files changed.
struct RegisteredListing {
    std::vector<ListItem> items;
    int changedCount = 0;
    int forumCount = 0;
};

// Loads the table when needed and builds the listing.  With listingFlag the
// diagnostic file is written too.  Returns 1 when the list was filled, 0 when
// nothing could be loaded (no profile file, no registered forum, no memory).
int LoadRegisteredList(RegisteredFora& fora, RegisteredListing& listing, bool listingFlag,
                       UiSink& ui);

// One list line of a table entry with its file's current stamp and size.
std::string RegisteredLine(const ReadingPosition& entry, bool changed, const char* stamp,
                           uint32_t size);

// Replaces every occurrence of oldText in path by newText, upper case, cut
// to 79 characters.  A place that already holds newText is left alone, so a
// path is never replaced twice.
std::string ReplacePathText(std::string path, std::string oldText, std::string newText);

// Called by SavePosition: the table entry of the saved forum takes the new
// values (registered tells whether the forum was registered before), the
// name list is dropped when there is no entry, and the list becomes stale.
void NoteSavedPosition(const ReadingPosition& saved, bool registered);

// Removes the registration of table entry index from the profile file under
// the name it was saved with, and empties the entry's Name.  False when the
// entry has no Name or no profile file is open.  Not while a load runs.
bool DeleteRegistration(RegisteredFora& fora, int index);

// The first line at or after start (going on from the top when the end is
// reached, up to the line before start) that holds text anywhere in it,
// ignoring case; -1 when none does.
int FindListLine(const std::vector<std::string>& lines, std::string_view text, int start);

// Forgets the table and the name list (the dialog does it when destroyed,
// and a new profile file needs it); while a load runs, when the load ends.
void FreeRegisteredList(RegisteredFora& fora);

} // namespace browser
