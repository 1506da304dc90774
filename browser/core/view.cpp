/*
 * Turns a window record's text size, client size and font metrics into scroll ranges, scroll
 * steps, the status text and the frame title. UpdateScrollAndStatus is the one function here that
 * changes the record: it stores the ranges and clamped positions that the step, bar and End
 * calculations read later. It therefore has to run after TextWidth, the client size or the loaded
 * lines change, and before a step is asked for. Column arithmetic goes through ColumnAdvance, so
 * scrolling and hit testing agree on where a column starts.
 */
#include "browser/core/view.h"

#include "browser/core/ui_sink.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace browser {

namespace {

constexpr int kConferenceNameMax = 79;
constexpr int kHorizontalPageChars = 8;
constexpr int kTextWidthMarginChars = 6; // one before the text, five after
constexpr int kLineNumberChars = 6;      // "%05d " before each line with line numbers on

// The column the view starts at (the nearest column start to HorzPos).
int ColumnAt(const BrowserWindowData& d, int pixels) {
    // Rounding undoes the rounding in ColumnPixel: at an advance of 7.4 column 1 starts at pixel
    // 7, and 7 / 7.4 = 0.95 must give 1, not 0.
    return static_cast<int>(std::lround(pixels / ColumnAdvance(d)));
}

} // namespace

double ColumnAdvance(const BrowserWindowData& d) {
    if (d.CharAdvance > 0)
        return d.CharAdvance;
    // At least 1, because callers divide by the result even before a font is measured.
    return std::max(d.CharWidth, 1);
}

int ColumnPixel(const BrowserWindowData& d, int column) {
    return static_cast<int>(std::lround(column * ColumnAdvance(d)));
}

int TextWidthOf(const BrowserWindowData& d) {
    // The left margin is drawn CharWidth wide; the columns after it are
    // counted at the real advance.
    const bool numbers = (d.settings.Flags & kFlagLineNumbers) != 0;
    // One of the six margin characters is the left margin, added below as CharWidth. With
    // LongestLine 80 and line numbers on this gives 80 + 6 + 5 = 91 columns.
    const int columns =
        d.LongestLine + (numbers ? kLineNumberChars : 0) + kTextWidthMarginChars - 1;
    return d.CharWidth + static_cast<int>(std::ceil(columns * ColumnAdvance(d)));
}

int EndPosition(const BrowserWindowData& d) {
    const bool numbers = (d.settings.Flags & kFlagLineNumbers) != 0;
    const int columns = d.LongestLine + (numbers ? kLineNumberChars : 0);
    return std::min(ColumnPixel(d, columns), std::max(d.HorzRange, 0));
}

int HorizontalBarScale(const BrowserWindowData& d) {
    // Division rounded up: a range of 32767 gives scale 1, 32768 gives 2. The outer max covers an
    // empty range, which would give 0.
    return std::max(1, (d.HorzRange + kScrollBarLast - 1) / kScrollBarLast);
}

int HorizontalBarPosition(const BrowserWindowData& d, int pixels) {
    const int scale = HorizontalBarScale(d);
    // The end is rounded up to get a position of its own: with range 40001 and scale 2, pixel
    // 40000 is position 20000 and pixel 40001 is 20001.
    if (pixels >= d.HorzRange)
        return (d.HorzRange + scale - 1) / scale;
    return pixels / scale;
}

int HorizontalBarPixels(const BrowserWindowData& d, int barPosition) {
    // The last position stands for the exact end; multiplying 20001 by 2 would overshoot a range
    // of 40001.
    if (barPosition >= HorizontalBarPosition(d, d.HorzRange))
        return d.HorzRange;
    return barPosition * HorizontalBarScale(d);
}

int PageLines(const BrowserWindowData& d) {
    return d.LineHeight > 0 ? d.ClientHeight / d.LineHeight : 0;
}

int ColumnToX(const BrowserWindowData& d, int column) {
    return d.CharWidth + ColumnPixel(d, column);
}

int ColumnAtX(const BrowserWindowData& d, int x) {
    const double advance = ColumnAdvance(d);
    if (advance <= 0) {
        return 0;
    }
    const int fromText = x + d.HorzPos - ColumnToX(d, 0);
    // The column whose pixels (from ColumnPixel(c) up to ColumnPixel(c + 1))
    // hold x; rounded down also left of the text.
    return static_cast<int>(std::floor((fromText + 0.5) / advance));
}

int LineNumberColumns(const BrowserWindowData& d) {
    return (d.settings.Flags & kFlagLineNumbers) != 0 ? kLineNumberChars : 0;
}

// Reads FirstLine and LineCount without taking ReaderLock, so the caller must hold it while the
// worker reads.
ScrollUpdate UpdateScrollAndStatus(BrowserWindowData& d) {
    ScrollUpdate update;

    // Horizontal range and position.
    const int horzRange = std::max(d.TextWidth - d.ClientWidth, 0);
    const int horzPos = std::min(d.HorzPos, horzRange);
    // Compared before the new values are stored, or no change would ever be seen.
    update.horizontalChanged = horzRange != d.HorzRange || horzPos != d.HorzPos;
    d.HorzRange = horzRange;
    d.HorzPos = horzPos;

    // Vertical range: the shown append, or every loaded line.
    const int page = PageLines(d);
    int topMin = d.FirstLine;
    // The last page fills the window: 100 lines and a page of 30 give 70.
    int topMax = d.LineCount - page;
    if (d.AppStart < d.AppEnd) {
        topMin = d.AppStart;
        topMax = d.AppEnd - 2;
    }
    // Text shorter than a page puts topMax below topMin, and std::clamp requires ordered bounds.
    topMax = std::max(topMax, topMin);
    const int topLine = std::clamp(d.TopLine, topMin, topMax);
    update.verticalChanged = topMin != d.TopMin || topMax != d.TopMax || topLine != d.TopLine;
    d.TopMin = topMin;
    d.TopMax = topMax;
    d.TopLine = topLine;
    update.page = page;

    UiOf(d).ShowStatus(StatusText(d));
    update.homeEnabled = d.TopLine > d.TopMin || d.HorzPos > 0;
    return update;
}

std::string StatusText(const BrowserWindowData& d) {
    if (d.LinesShown == 0) {
        return "No File Loaded";
    }
    const bool reading = d.AnalysisState.load() != kAnalysisIdle;
    return FormatNumbers(reading ? "Line %6d (of %6d)" : "Line %6d of %6d", d.TopLine + 1,
                         d.LineCount);
}

std::string TitleText(const BrowserWindowData& d, bool minimised) {
    std::string_view path = d.FileName;
    // A name whose load failed is no file either: nothing of it is shown.
    if (minimised || path.empty() || d.LinesShown == 0) {
        return "Talvorna";
    }
    if (!d.OneAppend) {
        return "Browsing " + std::string(path);
    }
    std::string_view file = path;
    std::string_view conference;
    // C:\FORA\TOOLERY\EDITORS.FOR gives file EDITORS.FOR and conference TOOLERY; C:\EDITORS.FOR
    // has no second backslash, so the conference stays empty.
    std::size_t last = path.rfind('\\');
    if (last != std::string_view::npos) {
        file = path.substr(last + 1);
        std::string_view directory = path.substr(0, last);
        std::size_t before = directory.rfind('\\');
        if (before != std::string_view::npos) {
            conference = directory.substr(before + 1);
        }
    }
    file = file.substr(0, kConferenceNameMax);
    conference = conference.substr(0, kConferenceNameMax);
    if (!conference.empty()) {
        return std::string(file) + " from " + std::string(conference) + " conference";
    }
    return "Browsing " + std::string(file) + " by Appends";
}

int VerticalScrollStep(const BrowserWindowData& d, ScrollAction action, int thumb) {
    const int page = PageLines(d);
    int step = 0;
    switch (action) {
    case ScrollAction::LineUp:
        step = -1;
        break;
    case ScrollAction::LineDown:
        step = 1;
        break;
    case ScrollAction::PageUp:
        step = -std::max(page, 1);
        break;
    case ScrollAction::PageDown:
        // One line less than a page keeps the old bottom line in sight; the max still moves a
        // window one line high.
        step = std::max(page - 1, 1);
        break;
    case ScrollAction::Thumb:
        step = thumb - d.TopLine;
        break;
    }
    // Clamps the target, then returns the distance: from TopLine 65 with TopMax 70, a step of 29
    // becomes 5.
    return std::clamp(d.TopLine + step, d.TopMin, std::max(d.TopMax, d.TopMin)) - d.TopLine;
}

int HorizontalScrollStep(const BrowserWindowData& d, ScrollAction action, int thumb) {
    // Steps count from the nearest column, so an odd position snaps back to a column start: at
    // advance 7.4 and HorzPos 10, LineDown goes to pixel 15.
    const int column = ColumnAt(d, d.HorzPos);
    int target = d.HorzPos;
    switch (action) {
    case ScrollAction::LineUp:
        target = ColumnPixel(d, column - 1);
        break;
    case ScrollAction::LineDown:
        target = ColumnPixel(d, column + 1);
        break;
    case ScrollAction::PageUp:
        target = ColumnPixel(d, column - kHorizontalPageChars);
        break;
    case ScrollAction::PageDown:
        target = ColumnPixel(d, column + kHorizontalPageChars);
        break;
    case ScrollAction::Thumb:
        target = thumb;
        break;
    }
    return std::clamp(target, 0, std::max(d.HorzRange, 0)) - d.HorzPos;
}

} // namespace browser
