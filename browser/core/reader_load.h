#pragma once
// Loading a forum into a window, without the window: the steps of a load
// request, of the first chunk of a full read and of the end of the
// background read, with the worker's read loop between them.  The window
// program calls them from its message handlers and does what each returns
// (post the read to the worker, position the window, refresh the view mode);
// LoadForumNow runs a whole load at once for tools and tests.

#include "browser/core/reader.h"
#include "browser/core/window_data.h"

#include <functional>
#include <string_view>

namespace browser {

inline constexpr std::string_view kFullLoadNotice =
    "The file is fully loaded before analysing.  Please wait...";

enum class LoadStart {
    NotLoaded,   // the file could not be opened, or is empty (box shown); nothing stays loaded
    FullRead,    // read the whole file first (AnalysisState 2), then position
    FastStarted, // the top append is in (AnalysisState 1): position now, read the rest
};

// A load request for path: the reading position of the forum shown so far
// saved, the file name (upper case), "Loading..." in the status field, the reader's Open and its
// failure boxes, the find, mark, subject-list and reference state cleared, the reading-position
// record of the forum read, the fast start tried.  The caller has stopped a read still running for
// the window.  commandLineEndsInBackslash: the program was started on a directory (a missing file
// then opens the file dialog).
LoadStart BeginLoad(BrowserWindowData& window, std::string_view path,
                    bool commandLineEndsInBackslash = false);

// The worker's read: in full-read mode one segment first, reported through
// firstChunk; then segments until the file is in, an error, or StopSem.
ReadResult RunAnalysis(BrowserWindowData& window,
                       const std::function<void(ReadResult)>& firstChunk = {});

// The first segment of a full read is in: the start of the forum is shown
// while the rest is read.  The caller refreshes the view mode.
void OnFirstChunk(BrowserWindowData& window);

enum class AnalysedOutcome {
    Stopped,     // a new load is waiting: nothing else to do
    Completed,   // background read after a fast start is done: the shown
                 // append's range was recomputed; the caller repeats a
                 // positioning that needed the whole file
    PositionNow, // full read done: position the window, then refresh the view mode
    ReadAgain,   // the file must be read again from its start (AnalysisState 2):
                 // post the read to the worker again
};

// The background read ended with result last: the file is closed, a
// failure is reported ("Not enough memory reading file %s!", "File %s is too
// big!", "Unexpected Error reading file %s!"), what was read stays.
AnalysedOutcome OnAnalysed(BrowserWindowData& window, ReadResult last);

// Where a whole load asks for the window to be positioned.
enum class PositionPoint {
    AfterFastStart,  // only the top append's segment is in
    AfterFullRead,   // the whole file is in (no fast start)
    AfterBackground, // the rest of a fast-started file is in
};

struct LoadOutcome {
    LoadStart start = LoadStart::NotLoaded;
    ReadResult last = ReadResult::Ok;
};

// A whole load on the calling thread: BeginLoad, the read, OnFirstChunk and
// OnAnalysed, with position called at each point where the window would be
// positioned (when it returns false after a full read, TopLine = FirstLine).
// The view mode is refreshed after each positioning.
LoadOutcome
LoadForumNow(BrowserWindowData& window, std::string_view path,
             const std::function<bool(BrowserWindowData&, PositionPoint)>& position = {});

} // namespace browser
