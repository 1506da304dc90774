#include "browser/core/view.h"

#include "browser/core/ui_sink.h"

#include <algorithm>
#include <string_view>

namespace browser {

namespace {

constexpr int kConferenceNameMax = 79;
constexpr int kHorizontalPageChars = 8;
constexpr int kLineNumberColumns = 6; // "%05d "

} // namespace

int PageLines(const BrowserWindowData& d) {
    return d.LineHeight > 0 ? d.ClientHeight / d.LineHeight : 0;
}

int ColumnToX(const BrowserWindowData& d, int column) {
    return d.CharWidth + column * d.CharWidth;
}

int ColumnAtX(const BrowserWindowData& d, int x) {
    if (d.CharWidth <= 0) {
        return 0;
    }
    const int fromText = x + d.HorzPos - ColumnToX(d, 0);
    // Rounded down also left of the text.
    return fromText >= 0 ? fromText / d.CharWidth : -((-fromText + d.CharWidth - 1) / d.CharWidth);
}

int LineNumberColumns(const BrowserWindowData& d) {
    return (d.settings.Flags & kFlagLineNumbers) != 0 ? kLineNumberColumns : 0;
}

ScrollUpdate UpdateScrollAndStatus(BrowserWindowData& d) {
    ScrollUpdate update;

    // Horizontal range and position.
    const int horzRange = std::max(d.TextWidth - d.ClientWidth, 0);
    const int horzPos = std::min(d.HorzPos, horzRange);
    update.horizontalChanged = horzRange != d.HorzRange || horzPos != d.HorzPos;
    d.HorzRange = horzRange;
    d.HorzPos = horzPos;

    // Vertical range: the shown append, or every loaded line.
    const int page = PageLines(d);
    int topMin = d.FirstLine;
    int topMax = d.LineCount - page;
    if (d.AppStart < d.AppEnd) {
        topMin = d.AppStart;
        topMax = d.AppEnd - 2;
    }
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
        step = std::max(page - 1, 1);
        break;
    case ScrollAction::Thumb:
        step = thumb - d.TopLine;
        break;
    }
    return std::clamp(d.TopLine + step, d.TopMin, std::max(d.TopMax, d.TopMin)) - d.TopLine;
}

int HorizontalScrollStep(const BrowserWindowData& d, ScrollAction action, int thumb) {
    int step = 0;
    switch (action) {
    case ScrollAction::LineUp:
        step = -d.CharWidth;
        break;
    case ScrollAction::LineDown:
        step = d.CharWidth;
        break;
    case ScrollAction::PageUp:
        step = -kHorizontalPageChars * d.CharWidth;
        break;
    case ScrollAction::PageDown:
        step = kHorizontalPageChars * d.CharWidth;
        break;
    case ScrollAction::Thumb:
        step = thumb - d.HorzPos;
        break;
    }
    return std::clamp(d.HorzPos + step, 0, std::max(d.HorzRange, 0)) - d.HorzPos;
}

} // namespace browser
