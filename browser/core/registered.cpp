/*
 * Keeps one process-wide table of registered forums with their reading positions and turns it into
 * a grouped list. LoadRegisteredList fills the table from the profile file when needed, then
 * compares each forum file's present stamp with the saved one to mark and group its line. While it
 * runs, loading is set and it uses the table without holding the mutex; NoteSavedPosition then
 * queues into pending and FreeRegisteredList leaves a request, both carried out when the load
 * ends. A table index is also the list handle and the index into savedNames, so deleted entries
 * are emptied, not erased.
 */
#include "browser/core/registered.h"

#include "browser/core/control_file.h"
#include "browser/core/position.h"
#include "browser/core/reader.h"
#include "browser/core/settings.h"
#include "browser/core/ui_sink.h"
#include "platform/codepage.h"
#include "platform/dosfs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

namespace browser {

namespace {

constexpr std::size_t kPathLength = 79;
constexpr std::size_t kLineSize = 128;
constexpr const char* kUnknownStamp = "000000000000"; // what FileStamp gives for no file
constexpr const char* kTooManyFora =
    "Registered fora list currently limited to 280 items.  This should be fixed in a later "
    "version.";

// Compares byte by byte through the upper-case table of the process code page, so letters outside
// ASCII fold as that code page defines. The size check first keeps the index valid for both texts.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const unsigned char* fold = platform::UpperCaseTable(platform::ProcessCodePage());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold[static_cast<unsigned char>(a[i])] != fold[static_cast<unsigned char>(b[i])]) {
            return false;
        }
    }
    return true;
}

// Cuts the text to N - 1 characters and always terminates it, N being taken from the array itself.
// Bytes behind the NUL keep their old values.
template <std::size_t N> void copyField(char (&field)[N], std::string_view text) {
    std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// Both callers hold the mutex. The entry is found by Name, which is not copied back; the other
// position fields are overwritten and the entry is marked kViewedSaved.
void applySaved(RegisteredFora& fora, const SavedPosition& saved) {
    ReadingPosition* entry = nullptr;
    if (saved.registered && fora.tableLoaded) {
        for (ReadingPosition& candidate : fora.table) {
            // An empty Name marks a deleted registration, which must not take a position again.
            if (candidate.Name[0] != '\0' &&
                equalIgnoringCase(candidate.Name, saved.position.Name)) {
                entry = &candidate;
                break;
            }
        }
    }
    // Clearing nameListLoaded is enough to rebuild everything: LoadRegisteredList wants both flags
    // set, so the next call runs loadTable, which also replaces the table and puts each Viewed
    // back to kNotViewed.
    if (entry == nullptr) {
        // A forum the table does not know: the next listing reads the names again.
        fora.nameListLoaded = false;
        fora.nameList.clear();
        return;
    }
    const ReadingPosition& p = saved.position;
    copyField(entry->TopAppDate, p.TopAppDate);
    entry->TopAppLine = p.TopAppLine;
    entry->NextAppLine = p.NextAppLine;
    entry->IsLastAppend = p.IsLastAppend;
    entry->TopAppByte = p.TopAppByte;
    copyField(entry->Path, p.Path);
    copyField(entry->LastWriteDate, p.LastWriteDate);
    entry->LastWriteSize = p.LastWriteSize;
    copyField(entry->LastAppDate, p.LastAppDate);
    entry->Viewed = kViewedSaved;
}

// With the mutex held and no load running.
void dropTable(RegisteredFora& fora) {
    fora.table.clear();
    fora.savedNames.clear();
    fora.tableLoaded = false;
    fora.nameList.clear();
    fora.nameListLoaded = false;
    fora.forumCount = 0;
    fora.pending.clear();
    fora.dropAfterLoad = false;
}

// Step 2 to 6: the name list and the table from the profile file.
int loadTable(RegisteredFora& fora, UiSink& ui) {
    const platform::Profile& profile = ForaProfile();
    if (!profile.isOpen()) {
        return 0;
    }
    std::string names = profile.applicationNames();
    if (names.empty()) {
        return 0;
    }
    try {
        fora.nameList = std::move(names);
        fora.nameListLoaded = true;
        std::vector<std::string> each;
        // Walks a list such as "A\0B\0\0": it takes A, then B, and stops at the empty name. Each
        // name must have its NUL, since pos moves on from the place where find met one.
        for (std::size_t pos = 0; pos < fora.nameList.size() && fora.nameList[pos] != '\0';) {
            std::size_t end = fora.nameList.find('\0', pos);
            each.push_back(fora.nameList.substr(pos, end - pos));
            pos = end + 1;
        }
        fora.table.clear();
        fora.tableLoaded = false;
        // Beyond kMaxRegisteredFora the user is told and the load goes on with the first 280
        // names.
        fora.table.resize(std::min<std::size_t>(each.size(), kMaxRegisteredFora));
        if (each.size() > kMaxRegisteredFora) {
            ui.ShowError(kTooManyFora);
        }
        // Cut to the same length as the table, so that savedNames[i] is the profile name of
        // table[i].
        each.resize(fora.table.size());
        for (std::size_t i = 0; i < fora.table.size(); ++i) {
            ReadPosition(each[i], fora.table[i]);
            fora.table[i].Viewed = kNotViewed;
        }
        fora.savedNames = std::move(each);
        // Set last, when the table and savedNames are both complete. Running out of memory earlier
        // leads to the handler below, which leaves both flags false so that the next listing tries
        // again.
        fora.tableLoaded = true;
    } catch (const std::bad_alloc&) {
        fora.nameList.clear();
        fora.nameListLoaded = false;
        fora.table.clear();
        fora.tableLoaded = false;
        ui.ShowStringMessage(1, nullptr);
        return 0;
    }
    return 1;
}

// The forum and conference columns from a registered name (views into it).
void forumAndConference(std::string_view name, std::string_view& forum,
                        std::string_view& conference) {
    // For "C:\CONF\TEST.FOR" the extension is cut off, the part after the last backslash gives
    // forum "TEST" and the part before it conference "CONF". "C:\TEST.FOR" has no second
    // backslash, so its conference is a blank; a name without a backslash gets blanks for both.
    // The results point into name, which must outlive them.
    std::string_view copy = name.substr(0, std::min(name.size(), kPathLength));
    std::size_t extension = copy.find(".FOR");
    if (extension != std::string_view::npos) {
        copy = copy.substr(0, extension);
    }
    std::size_t last = copy.rfind('\\');
    if (last == std::string_view::npos) {
        forum = " ";
        conference = " ";
        return;
    }
    forum = copy.substr(last + 1);
    copy = copy.substr(0, last);
    std::size_t previous = copy.rfind('\\');
    conference = previous == std::string_view::npos ? " " : copy.substr(previous + 1);
}

constexpr std::size_t kDateSize = 9; // yy\mm\dd and its NUL

// The stamp starts with two digits each for year, month and day, and the year is shown with 80
// added, modulo 100. Only the tens digit changes: "110305" becomes "91\03\05", and "251224"
// becomes "05\12\24".
void dateColumn(const char* stamp, uint32_t size, char (&date)[kDateSize]) {
    if (size == 0 || std::strlen(stamp) < 6) {
        std::memcpy(date, "?\?/?\?/?\?", kDateSize); // a file that cannot be examined
        return;
    }
    char yearTens =
        stamp[0] >= '2' ? static_cast<char>(stamp[0] - 2) : static_cast<char>(stamp[0] + 8);
    const char text[kDateSize] = {yearTens, stamp[1], '\\',     stamp[2], stamp[3],
                                  '\\',     stamp[4], stamp[5], '\0'};
    std::memcpy(date, text, kDateSize);
}

// A column cut to width characters, for a "%-*.*s" field.
int columnLength(std::string_view column, int width) {
    // A view has no NUL at its end, so this value, used as the precision, is what stops printf
    // from reading on. "TEST" in a column of 14 gives 4, and the field width pads the rest.
    return static_cast<int>(std::min<std::size_t>(column.size(), static_cast<std::size_t>(width)));
}

void writeDiagnosticLine(platform::File& file, const ReadingPosition& entry, const char* stamp,
                         uint32_t size) {
    char line[512];
    int length = std::snprintf(
        line, sizeof line,
        "%-50.50s%-50.50s(%5d ; %5d)%20.20s %9ld(%12.12s - %12.12s)(%6ld - %6ld)%1d\n", entry.Name,
        entry.Path, entry.TopAppLine, entry.NextAppLine, entry.TopAppDate,
        static_cast<long>(entry.TopAppByte), entry.LastWriteDate, stamp,
        static_cast<long>(entry.LastWriteSize), static_cast<long>(size / 1024), entry.IsLastAppend);
    std::size_t written = 0;
    // A negative length means that formatting failed, and nothing is written. Otherwise snprintf
    // gives the length of the uncut line, which may exceed the buffer, hence the limit of sizeof
    // line - 1.
    if (length > 0) {
        file.write(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1),
                   written);
    }
}

constexpr std::size_t kGroupCount = 3;

// A group's header and its lines, the newest table entry first; a group
// without lines has no header.
void appendGroup(std::vector<ListItem>& items, const char* header, std::vector<ListItem>& lines) {
    if (lines.empty()) {
        return;
    }
    items.push_back({header, kListItemHeader});
    std::move(lines.rbegin(), lines.rend(), std::back_inserter(items));
}

// Step 7 to 9: the lines of the table in their groups.
void buildListing(RegisteredFora& fora, RegisteredListing& listing, bool listingFlag) {
    listing.items.clear();
    listing.changedCount = 0;
    listing.forumCount = 0;
    platform::File diagnostic;
    // The file is created afresh for each listing that asks for it. The result of opening is not
    // tested here: the isOpen checks below skip the diagnostic lines if it failed, and the listing
    // is still built.
    if (listingFlag) {
        platform::OpenMode mode;
        mode.access = platform::OpenAccess::Write;
        mode.action = platform::OpenAction::CreateAlways;
        platform::OpenFile(kDiagnosticFile, mode, diagnostic);
    }

    const ControlFileData& control = ControlData();
    // The three groups' lines, each in table order.
    std::vector<ListItem> updated;
    std::vector<ListItem> partial;
    std::vector<ListItem> fullyViewed;
    for (std::size_t index = 0; index < fora.table.size(); ++index) {
        ReadingPosition& entry = fora.table[index];
        // An emptied entry keeps its place, so the indexes of the others stay valid as handles; it
        // shows up only in the diagnostic file.
        if (entry.Name[0] == '\0') {
            if (diagnostic.isOpen()) {
                writeDiagnosticLine(diagnostic, entry, "000000000000", 0);
            }
            continue;
        }
        // The replaced path is written back into the table, so a later listing meets it again;
        // that works because ReplacePathText leaves text already replaced alone. Name becomes the
        // first 49 characters of the new path, while savedNames keeps the name that the profile
        // file knows.
        if (!control.ReplaceNew.empty()) {
            std::string path = ReplacePathText(entry.Path, control.ReplaceOld, control.ReplaceNew);
            copyField(entry.Path, path);
            copyField(entry.Name,
                      std::string_view(path).substr(0, std::min<std::size_t>(path.size(), 49)));
        }
        char stamp[kStampSize] = {};
        // An empty file also has size 0, so the test below looks at the stamp too before it takes
        // the file as one that cannot be examined.
        uint32_t size = FileStamp(entry.Path, stamp);
        // A file that cannot be examined (gone, or its path cut short) has
        // not changed: only a stamp that was read can differ.
        const bool examined = !(size == 0 && std::strcmp(stamp, kUnknownStamp) == 0);
        bool changed = examined && !equalIgnoringCase(stamp, entry.LastWriteDate);
        if (diagnostic.isOpen()) {
            writeDiagnosticLine(diagnostic, entry, stamp, size);
        }

        ListItem item{RegisteredLine(entry, changed, stamp, size), static_cast<int>(index)};
        // The same condition gives the '>' mark in RegisteredLine, so changedCount is the number
        // of lines so marked. The two must be changed together.
        if (changed && entry.Viewed != kViewedFromList) {
            ++listing.changedCount;
        }
        ++listing.forumCount;
        // Tested before changed: a forum that was left before its last append stays in the partial
        // group even if its file has changed since, though it is still counted and marked as
        // changed.
        if (entry.IsLastAppend == 0) {
            partial.push_back(std::move(item)); // the last visit ended before the last append
        } else if (changed) {
            updated.push_back(std::move(item));
        } else {
            fullyViewed.push_back(std::move(item));
        }
    }

    listing.items.reserve(updated.size() + partial.size() + fullyViewed.size() + kGroupCount);
    appendGroup(listing.items, kUpdatedHeader, updated);
    appendGroup(listing.items, kPartialHeader, partial);
    appendGroup(listing.items, kFullyViewedHeader, fullyViewed);
    fora.forumCount = listing.forumCount;
}

} // namespace

// The local static is constructed on the first call, and the language makes that safe when two
// threads call at once.
RegisteredFora& Registered() {
    static RegisteredFora fora;
    return fora;
}

// Upper-casing all three texts makes the match ignore case. The cut to kPathLength comes at the
// end, so the path may be longer than that while it is being replaced.
std::string ReplacePathText(std::string path, std::string oldText, std::string newText) {
    int codePage = platform::ProcessCodePage();
    platform::ToUpperInPlace(path, codePage);
    platform::ToUpperInPlace(oldText, codePage);
    platform::ToUpperInPlace(newText, codePage);
    // An empty text is found at every position, so the loop below would go on inserting newText;
    // the path is only upper-cased and cut.
    if (oldText.empty()) {
        return path.substr(0, std::min(path.size(), kPathLength));
    }
    // Where the old text stands inside the new one: an occurrence at that
    // place of an already replaced text is not replaced again.
    std::size_t inside = newText.find(oldText);
    std::size_t pos = 0;
    while ((pos = path.find(oldText, pos)) != std::string::npos) {
        // With old "FORA" and new "NEWFORA", inside is 3. In "C:\NEWFORA\X" the match at 6 has
        // "NEWFORA" starting at 3, so the search goes on at 10 and nothing changes; in "C:\FORA\X"
        // the match at 3 is replaced. Testing pos >= inside first keeps the unsigned subtraction
        // from wrapping.
        if (inside != std::string::npos && pos >= inside &&
            path.compare(pos - inside, newText.size(), newText) == 0) {
            pos = pos - inside + newText.size();
            continue;
        }
        path.replace(pos, oldText.size(), newText);
        // Steps over the inserted text, which may itself contain oldText and would otherwise be
        // replaced again without end.
        pos += newText.size();
    }
    if (path.size() > kPathLength) {
        path.resize(kPathLength);
    }
    return path;
}

std::string RegisteredLine(const ReadingPosition& entry, bool changed, const char* stamp,
                           uint32_t size) {
    constexpr int kForumWidth = 14;
    constexpr int kConferenceWidth = 10;
    std::string_view forum;
    std::string_view conference;
    forumAndConference(entry.Name, forum, conference);
    char date[kDateSize];
    dateColumn(stamp, size, date);
    long newKilobytes = 0;
    if (changed && size != 0) {
        // Computed in double because the file may now be smaller than TopAppByte, and an unsigned
        // difference would wrap. floor rounds downwards: size 10240 with TopAppByte 4096 gives 6,
        // and size 3000 gives -1096 / 1024, shown as -2.
        double difference = static_cast<double>(size) - static_cast<double>(entry.TopAppByte);
        newKilobytes = static_cast<long>(std::floor(difference / 1024.0));
    }
    // "  %-14.14s %-10.10s %8.8s %5ldk %4ldk", the columns being views.
    char line[kLineSize];
    int length = std::snprintf(line, sizeof line, "  %-*.*s %-*.*s %8.8s %5ldk %4ldk", kForumWidth,
                               columnLength(forum, kForumWidth), forum.data(), kConferenceWidth,
                               columnLength(conference, kConferenceWidth), conference.data(), date,
                               static_cast<long>(size / 1024), newKilobytes);
    // The mark overwrites the first of the two blanks that start the format, so the columns do not
    // move. A changed forum already opened from the list gets '*' and no longer '>'.
    if (changed && entry.Viewed != kViewedFromList) {
        line[0] = '>';
    } else if (entry.Viewed != kNotViewed) {
        line[0] = '*';
    }
    return std::string(line, std::min<std::size_t>(std::max(length, 0), sizeof line - 1));
}

// The mutex is held only to set loading and again at the end, so a thread saving a position does
// not wait for the file reads in between. If loadTable returns 0, buildListing is not run and
// listing stays as the caller passed it.
int LoadRegisteredList(RegisteredFora& fora, RegisteredListing& listing, bool listingFlag,
                       UiSink& ui) {
    {
        std::lock_guard<std::mutex> lock(fora.mutex);
        fora.loading = true;
    }
    int result = 1;
    if (!(fora.nameListLoaded && fora.tableLoaded)) {
        result = loadTable(fora, ui);
    }
    if (result == 1) {
        buildListing(fora, listing, listingFlag);
    }

    // Positions saved while the worker had the table go in now.
    std::lock_guard<std::mutex> lock(fora.mutex);
    // Applying pending, dropping the table and clearing loading happen under one lock, so a
    // position saved at this moment is either in pending already or goes straight into the table
    // afterwards. The listing was built before this and does not show these positions.
    for (const SavedPosition& saved : fora.pending) {
        applySaved(fora, saved);
    }
    fora.pending.clear();
    // Comes after the pending positions, because dropTable clears the table and pending together.
    if (fora.dropAfterLoad) {
        dropTable(fora);
    }
    fora.loading = false;
    return result;
}

// The position is copied into update, so the caller's record need not last until a running load
// ends. ListStale is set whether the position was applied or queued.
void NoteSavedPosition(const ReadingPosition& saved, bool registered) {
    RegisteredFora& fora = Registered();
    std::lock_guard<std::mutex> lock(fora.mutex);
    SavedPosition update{saved, registered};
    if (fora.loading) {
        fora.pending.push_back(update);
    } else {
        applySaved(fora, update);
    }
    fora.ListStale = true;
}

bool DeleteRegistration(RegisteredFora& fora, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= fora.table.size() ||
        fora.table[index].Name[0] == '\0') {
        return false;
    }
    platform::Profile& profile = ForaProfile();
    if (!profile.isOpen()) {
        return false;
    }
    // The conditional yields a temporary copy in both cases, and binding it to the reference keeps
    // it alive to the end of the function. The table's own Name serves only when savedNames has no
    // entry for the index.
    const std::string& saved = static_cast<std::size_t>(index) < fora.savedNames.size()
                                   ? fora.savedNames[index]
                                   : std::string(fora.table[index].Name);
    profile.deleteApplication(saved);
    // Emptied and not erased: removing the element would shift the later entries away from their
    // list handles and from savedNames.
    fora.table[index].Name[0] = '\0';
    return true;
}

// Tries each line once: with 5 lines and start 3 the order is 3, 4, 0, 1, 2. A start outside the
// list counts as 0, so a caller going on from the last line may pass count. Empty text finds
// nothing, where a plain search would match the first line tried.
int FindListLine(const std::vector<std::string>& lines, std::string_view text, int start) {
    const int count = static_cast<int>(lines.size());
    if (text.empty() || count == 0) {
        return -1;
    }
    const int codePage = platform::ProcessCodePage();
    std::string wanted(text);
    platform::ToUpperInPlace(wanted, codePage);
    start = start < 0 || start >= count ? 0 : start;
    for (int step = 0; step < count; ++step) {
        const int line = (start + step) % count;
        std::string upper = lines[line];
        platform::ToUpperInPlace(upper, codePage);
        if (upper.find(wanted) != std::string::npos) {
            return line;
        }
    }
    return -1;
}

// The request is left under the same mutex under which LoadRegisteredList tests dropAfterLoad and
// clears loading, so it cannot slip in between the two and be missed.
void FreeRegisteredList(RegisteredFora& fora) {
    std::lock_guard<std::mutex> lock(fora.mutex);
    if (fora.loading) {
        fora.dropAfterLoad = true; // the worker still reads them
        return;
    }
    dropTable(fora);
}

} // namespace browser
