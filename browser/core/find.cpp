#include "browser/core/find.h"

#include "browser/core/findline.h"
#include "browser/core/navigation.h"
#include "browser/core/reader.h"
#include "browser/core/ui_sink.h"
#include "browser/core/view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace browser {

namespace {

// Rounded toward minus infinity, for positions above the client.
int FloorDivide(int value, int divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

int SearchTextLength(const BrowserWindowData& d) {
    return static_cast<int>(strnlen(d.SearchText, sizeof d.SearchText));
}

} // namespace

void StartNewSearch(BrowserWindowData& d) {
    if (d.ReverseSearch) {
        // A client lower than one line still shows a page of one.
        const int page = std::max(PageLines(d), 1);
        int start = std::min(d.LineCount, d.TopLine + page + 1);
        // FindInForum starts one lower, on the append's last line at most.
        if (d.OneAppend) {
            start = std::min(start, d.AppEnd);
        }
        d.SearchLine = start;
    } else {
        d.SearchLine = d.TopLine;
    }
    d.MatchColumn = -1;
}

void StartFindNext(BrowserWindowData& d) {
    d.FindNextPending = 0;
    d.SearchLine = std::max(d.TopLine, d.CurLine);
    // The column of the last match belongs to its line: a search that starts
    // on another line searches it whole.
    const int start = d.ReverseSearch ? d.SearchLine - 1 : d.SearchLine;
    if (start != d.CurLine) {
        d.MatchColumn = -1;
    }
}

bool FindInForum(BrowserWindowData& d) {
    // Steps 1 to 3: the search, limited to the shown append when asked.
    if (d.ReverseSearch) {
        d.SearchLine -= 1;
    }
    int column = d.MatchColumn;
    int hit =
        FindLine(d, d.SearchText, d.CaseSensitive != 0, d.ReverseSearch != 0, d.SearchLine, column);
    if (hit >= 0 && d.OneAppend && !d.SearchAllAppends && (hit < d.AppStart || hit >= d.AppEnd)) {
        hit = -1;
    }
    d.LastFindOk = hit >= 0 ? 1 : 0;
    if (hit < 0) {
        return false;
    }

    // Steps 4 to 6: the match, its place, and its line in view.
    d.CurLine = hit;
    d.MatchColumn = column;
    PlaceFoundText(d);
    MakeCurLineVisible(d);

    // Step 7: the characters as they stand in the line.
    const char* text = LineText(d, hit);
    const int available = static_cast<int>(std::strlen(text)) - column;
    const int length = std::clamp(std::min(SearchTextLength(d), available), 0,
                                  static_cast<int>(sizeof d.FoundText) - 1);
    std::memcpy(d.FoundText, text + column, static_cast<std::size_t>(length));
    d.FoundText[length] = '\0';
    d.FoundShown = 1;
    return true;
}

void PlaceFoundText(BrowserWindowData& d) {
    const int first = LineNumberColumns(d) + d.MatchColumn;
    d.FoundLeft = ColumnToX(d, first);
    d.FoundRight = ColumnToX(d, first + SearchTextLength(d));
    d.FoundBaseline = (d.CurLine + 1) * d.LineHeight - d.Descender;
}

int LineUnderPointer(const BrowserWindowData& d, int y) {
    if (d.LinesShown <= 0 || d.LineHeight <= 0) {
        return 0;
    }
    // The lines the window can show, counted from 0.
    int first = d.FirstLine;
    int last = std::min(d.LineCount, kMaxLineSlots) - 1;
    if (d.OneAppend && d.AppStart < d.AppEnd) {
        first = std::max(first, d.AppStart);
        last = std::min(last, d.AppEnd - 1);
    }
    // Of those, the ones on the screen: a partly shown bottom line counts.
    const int page = std::max(PageLines(d), 1);
    first = std::max(first, d.TopLine);
    last = std::min(last, d.TopLine + page);
    if (first > last) {
        return 0;
    }
    // Pixel row ClientHeight - 1 is the top row of line TopLine.
    const int line = FloorDivide(d.ClientHeight - 1 - y, d.LineHeight) + d.TopLine;
    return std::clamp(line, first, last) + 1;
}

bool PrepareWordSearch(BrowserWindowData& d, int line, int x) {
    if (line <= 0) {
        return false;
    }
    d.FindNextPending = 0;
    d.ReverseSearch = 0;
    d.SearchLine = 0;
    d.SearchAllAppends = 1;
    d.KeepSearchText = 1;

    // From the column under the pointer back to a blank or the line start.
    const char* text = LineText(d, line - 1);
    const int length = static_cast<int>(std::strlen(text));
    int column = std::clamp(ColumnAtX(d, x) - LineNumberColumns(d), 0, length);
    while (column > 0 && (column == length || text[column] != ' ')) {
        --column;
    }
    std::snprintf(d.SearchText, sizeof d.SearchText, "%.*s", kPointerWordLength, text + column);
    return true;
}

std::string NotFoundText(const BrowserWindowData& d) {
    return FormatText(kStringNotFoundFormat, d.SearchText);
}

} // namespace browser
