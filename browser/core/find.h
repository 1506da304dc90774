#pragma once
// Searching a browse window's forum for a string: where a search starts, the
// search itself with the found text's place and characters, "Find next",
// and the word under the pointer that a double-click searches.  The window
// program runs the dialog, repaints the match and sets the menu items from
// what these report.

#include "browser/core/window_data.h"

#include <string>
#include <string_view>

namespace browser {

// Texts of the search.
inline constexpr std::string_view kEnterFindString =
    "You must enter a string before pressing 'Find'!";
inline constexpr std::string_view kStringNotFoundFormat = "Could not find string '%s'!";
inline constexpr std::string_view kStringNotFoundTitle = "TALVORNA - String Not Found";

// A word taken from under the pointer is at most this long.
inline constexpr int kPointerWordLength = 30;

// The start of a search chosen in the dialog: for a reverse search just
// below the window (in one-append view at most the append's end), else the
// top line.  Clears MatchColumn, so that whole lines are searched.
void StartNewSearch(BrowserWindowData& window);

// "Find next": the search goes on from the later of TopLine and CurLine;
// within the line of the last match only when it starts on that line.
void StartFindNext(BrowserWindowData& window);

// Searches SearchText from SearchLine (one line lower first for a reverse
// search).  In one-append view with SearchAllAppends off a hit outside the
// shown append counts as none.  On a hit: CurLine, MatchColumn, the found
// text and its place, FoundShown, and CurLine brought into view.  Sets
// LastFindOk and returns it; without a hit nothing else changes.
bool FindInForum(BrowserWindowData& window);

// FoundLeft, FoundRight and FoundBaseline of the match at CurLine and
// MatchColumn, for the current font and line-number setting.  The left and
// right edges are in forum coordinates (HorzPos not taken off); the
// baseline counts down from the top of the forum, so that its client y is
// ClientHeight + TopLine x LineHeight - FoundBaseline.
void PlaceFoundText(BrowserWindowData& window);

// The line under client height y counted from 1, kept within the lines the
// window shows (the loaded lines, in one-append view the append); 0 when
// there are none.
int LineUnderPointer(const BrowserWindowData& window, int y);

// The search a double-click on line (counted from 1) at client x prepares:
// the word there (from the blank before it, at most 30 characters) becomes
// SearchText, and the search runs forward over all appends with the text
// kept in the dialog.  False when line is 0.
bool PrepareWordSearch(BrowserWindowData& window, int line, int x);

// "Could not find string '%s'!" with SearchText.
std::string NotFoundText(const BrowserWindowData& window);

} // namespace browser
