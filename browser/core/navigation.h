#pragma once
// Navigation in a browse window: next and previous append, following a
// subject, the one-append view, beginning and end of the forum, going to a
// line, bringing the current line into view and refreshing.  Messages go to
// the window's message line; the window program repaints and sets its scroll
// bars, menu checks and title after each call.

#include "browser/core/window_data.h"

#include <string_view>

namespace browser {

// Texts of the message line.
inline constexpr std::string_view kNoMoreAppends = "No more appends !";
inline constexpr std::string_view kLastAppend = "This is the last append";
inline constexpr std::string_view kAppendHasNoSubject = "This append has no subject !";
inline constexpr std::string_view kPageHasNoSubject = "This page has no subject !";
inline constexpr std::string_view kNoMoreWithSubject = "No more appends with the same subject";
inline constexpr std::string_view kUpToDate = "The file is up-to-date";
inline constexpr std::string_view kEnterLineNumber = "You must enter a line number to go to...";

// A reply's subject line may be this much longer than the one followed.
inline constexpr int kSubjectSlack = 4;

// UM_GOTOAPPEND: the next (backward false) or previous append.  quiet: no
// message.  Returns the new TopLine or -1.
int GotoAppend(BrowserWindowData& window, bool backward, bool quiet);

// "Go to next append": GotoAppend forward; on the last append with "New
// forum on last append" on, posts "List registered fora..." (start-list
// setting 1) or "View another file".  Returns GotoAppend's result.
int NextAppend(BrowserWindowData& window);

// "Go to previous append": nothing with fewer than 2 lines shown (-1).
int PreviousAppend(BrowserWindowData& window);

// UM_FOLLOWSUBJECT: the next (backward false) or previous append whose
// subject line carries the current append's subject.  Returns the result of
// the final GotoAppend or -1.
int FollowSubject(BrowserWindowData& window, bool backward);

// Switches the one-append view on (the append holding TopLine) or off.
void SetOneAppendView(BrowserWindowData& window, bool on);

// The shown append of one-append view: from AppStart to the next append
// header, or to the end of the forum.
void RecomputeAppendEnd(BrowserWindowData& window);

// Ctrl+Home and Ctrl+End (and their menu commands).
void GoToBeginning(BrowserWindowData& window);
void GoToEnd(BrowserWindowData& window);

// "Go To Forum Line" OK with the entry text: false (and the message box)
// when the entry is empty; otherwise CurLine = the number, clamped to the
// loaded lines, and MakeCurLineVisible.
bool GoToLine(BrowserWindowData& window, std::string_view entry);

// Brings CurLine (and the found text's left edge) into view by whole pages.
void MakeCurLineVisible(BrowserWindowData& window);

// "Refresh current forum": true when the file's stamp differs from the one
// it had when loaded (the caller reloads it); otherwise shows "The file is
// up-to-date" and returns false.
bool RefreshNeedsReload(BrowserWindowData& window);

} // namespace browser
