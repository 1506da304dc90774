#pragma once
// Marked lines of a browse window (marking with the mouse, clearing, going
// to the mark), the bookmarks a mark leaves in the process-wide bookmark
// ring, and the texts "Copy append" and "Copy marked text" put on the
// clipboard.  Marked lines are counted from 1 (MarkFirst 0: none); the
// window program feeds the mouse in and repaints.

#include "browser/core/window_data.h"

#include <string>
#include <string_view>

namespace browser {

inline constexpr std::string_view kNothingMarked = "No text is currently marked...";
inline constexpr std::string_view kNoBookmarks = "There are no bookmarks in the list.";
inline constexpr std::string_view kAppendCopied = "Current append copied to clipboard";

// A bookmark entry: "%5d " and the line index, then this much of its text.
inline constexpr int kBookmarkNumberLength = 6;
inline constexpr int kBookmarkTextLength = 43;
// The text a chosen bookmark searches again: from the entry's seventh
// character, at most this long.
inline constexpr int kBookmarkSearchLength = 30;

// A clipboard block, its closing NUL included, must be smaller than this.
inline constexpr int kClipboardBlockLimit = 65536;

// Button 1 down on line (counted from 1; 0 marks nothing): the mark begins
// there, nothing is marked yet.
void BeginMark(BrowserWindowData& window, int line);

// The pointer moved to line (LineUnderPointer) while marking: the lines
// from the anchor to it are marked.  True when the mark changed.
bool ExtendMark(BrowserWindowData& window, int line);

// A tick of the marking timer with the pointer below (direction 1) or
// above (-1) the client: the mark grows by one line past the window's edge.
// Returns the lines to scroll (1, -1, or 0 when the mark is at the end).
int ExtendMarkPastEdge(BrowserWindowData& window, int direction);

// Button 1 up: a bookmark for the first marked line, when a line of the
// window is marked.  True when one was added.
bool BookmarkMark(BrowserWindowData& window);

// Button 2: no found text and no mark.
void ClearFoundAndMark(BrowserWindowData& window);

// "Go to last marked text": CurLine = the first marked line, brought into
// view; without a mark "No text is currently marked..." and false.
bool GoToLastMarked(BrowserWindowData& window);

// The ring entry of a line (counted from 0).
std::string BookmarkEntry(const BrowserWindowData& window, int line);

// A bookmark chosen in the list: CurLine = its line, and the search for its
// text from the line before is prepared (FindInForum runs it).  An entry
// whose line is not one of this window's (the ring is shared by all
// windows) is refused: false, nothing changes.
bool ChooseBookmark(BrowserWindowData& window, std::string_view entry);

enum class CopyResult {
    Ok,
    NothingToCopy, // no append shown, or nothing marked
    TooBig,        // 64 KB or more with the closing NUL
};

// "Copy append": the shown append's lines, each followed by LF (one-append
// view only).
CopyResult AppendText(const BrowserWindowData& window, std::string& text);

// "Copy marked text": the marked lines, each followed by CR LF.
CopyResult MarkedText(const BrowserWindowData& window, std::string& text);

} // namespace browser
