#pragma once
// Positioning a reloaded forum at the last viewed append, and telling the
// user what happened to the forum since: new appends at the end, appends
// inserted or modified on the host, pruning.

#include "browser/core/window_data.h"

#include <string_view>

namespace browser {

inline constexpr std::string_view kCouldNotFindLastPosition =
    "Couldn't find where you were last time.  Sorry!";
inline constexpr std::string_view kPossibleInserted =
    "Possible inserted or modified appends.   Searching...";
inline constexpr std::string_view kPositionedAtModified =
    "Positioned at modified append -- Press Esc to see the rest";
inline constexpr std::string_view kInsertedNotFound = "Inserted append not found";
inline constexpr std::string_view kPruned = "The Forum has been pruned";
inline constexpr std::string_view kPossibleModified = "Possible modified appends.   Searching...";
inline constexpr std::string_view kModifiedNotFound =
    "Modified append not found -- Press Esc to see the rest";
inline constexpr std::string_view kLocatedAfterPruning =
    "The last viewed append has been successfully located after pruning";
inline constexpr std::string_view kRepositionedModified =
    "Repositioned at last viewed append since it has been modified";
inline constexpr std::string_view kNoNewAppends = "No new appends since last time";

// Puts the window in one-append view at the last viewed append (or where the
// news begin) after a load.  Returns 1 when positioned, 0 when the caller
// must choose the top line (always 0, with nothing shown, when no profile
// file is open).  Run right after a fast start, while the rest of
// the forum is still being read, a positioning that depends on the part not
// yet read shows nothing and is marked to be made again by
// CompleteDeferredPositioning.
int PositionAtLastViewed(BrowserWindowData& window);

// To be run when the read of the forum is complete (AnalysisState back to
// idle).  Makes a positioning marked by PositionAtLastViewed again on the
// whole forum when the view has not moved since.  Returns 1 when it
// positioned the window (the caller refreshes the view mode and titles).
int CompleteDeferredPositioning(BrowserWindowData& window);

// The header line of the last viewed append, 0 when no position is stored,
// or -1 when it cannot be found.
int LocateLastViewed(BrowserWindowData& window, const ReadingPosition& record);

// Between the last viewed append (header at line a) and the first append
// after it: the line to show.
int ChooseStart(BrowserWindowData& window, const ReadingPosition& record, int a, bool quiet);

// The modification line of the nearest append above line b modified since
// the last visit, or -1.
int FindModified(const BrowserWindowData& window, const ReadingPosition& record, int b);

} // namespace browser
