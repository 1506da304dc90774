#pragma once
// The view arithmetic of a browse window: the range of TopLine, the page, the
// horizontal range, the status field text and the frame title.  The window
// program sets its scroll bars and controls from what these compute.

#include "browser/core/window_data.h"

#include <string>

namespace browser {

// Whole lines in the client area: ClientHeight / LineHeight (0 without a font).
int PageLines(const BrowserWindowData& window);

struct ScrollUpdate {
    bool horizontalChanged = false; // HorzRange or HorzPos changed: set the horizontal bar
    bool verticalChanged = false;   // TopMin, TopMax or TopLine changed: set the vertical bar
    int page = 0;
    bool homeEnabled = false; // the home button is enabled
};

// HorzRange and HorzPos; TopMin and TopMax (the shown append in one-append
// view, the loaded lines otherwise) with TopLine clamped into them; the
// status field text (shown through the window's UI).
ScrollUpdate UpdateScrollAndStatus(BrowserWindowData& window);

// "Line %6d (of %6d)" while the worker still reads, "Line %6d of %6d" after,
// "No File Loaded" without lines.
std::string StatusText(const BrowserWindowData& window);

// The frame title: "Talvorna" when minimised or without a file; in
// one-append view "<file> from <conference> conference" (or "Browsing <file>
// by Appends" without a directory); otherwise "Browsing <path>".
std::string TitleText(const BrowserWindowData& window, bool minimised);

// Columns across, at the font's real advance: CharAdvance, or CharWidth
// when no advance was measured.  Column c of a line starts ColumnPixel(c)
// pixels right of the line's first character, so no column drifts from
// the drawn text however long the line.
double ColumnAdvance(const BrowserWindowData& window);
int ColumnPixel(const BrowserWindowData& window, int column);

// The width of the text: the left margin (CharWidth), LongestLine columns
// (and the six of the line number with line numbers on) and five more, the
// columns rounded up to whole pixels.
int TextWidthOf(const BrowserWindowData& window);

// Where End scrolls to: LongestLine columns across (and the line number's),
// at most HorzRange (where the end of the longest line stands five columns
// inside the right edge).
int EndPosition(const BrowserWindowData& window);

// The horizontal bar counts in pixels while the range fits its 16-bit
// positions, else in units of HorizontalBarScale pixels; HorzRange is
// always its last position.
inline constexpr int kScrollBarLast = 32767;
int HorizontalBarScale(const BrowserWindowData& window);
int HorizontalBarPosition(const BrowserWindowData& window, int pixels);
int HorizontalBarPixels(const BrowserWindowData& window, int barPosition);

// Columns of the painted text and pixels: the left edge of column (0 is
// the first character drawn, CharWidth in from the client's
// left), in forum coordinates before HorzPos is taken off; and the column
// under client position x (negative left of the text).  Every column and
// x of the view goes through these two.
int ColumnToX(const BrowserWindowData& window, int column);
int ColumnAtX(const BrowserWindowData& window, int x);

// Columns the "%05d " line number takes before the text (0 when line
// numbers are off).
int LineNumberColumns(const BrowserWindowData& window);

enum class ScrollAction { LineUp, LineDown, PageUp, PageDown, Thumb };

// The step of a vertical scroll, clamped so that TopLine stays in
// TopMin .. TopMax (0: nothing to do).  thumb is the target line for Thumb.
int VerticalScrollStep(const BrowserWindowData& window, ScrollAction action, int thumb = 0);

// The step of a horizontal scroll in pixels, to the start of the column one
// (line) or eight (page) columns on from the one the view starts at, clamped
// to 0 .. HorzRange.  thumb is the target pixel for Thumb.
int HorizontalScrollStep(const BrowserWindowData& window, ScrollAction action, int thumb = 0);

} // namespace browser
