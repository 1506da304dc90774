/*
 * Keeps a window's marked range of lines, and turns lines into bookmarks and text to copy.
 * BeginMark sets the anchor, ExtendMark and ExtendMarkPastEdge then move the ends, and the other
 * functions read the result from the window data. Mark fields count lines from 1, with 0 for none,
 * while CurLine, FirstLine and bookmark numbers count from 0, hence the many steps of one.
 */
#include "browser/core/marks.h"

#include "browser/core/bookmark_ring.h"
#include "browser/core/navigation.h"
#include "browser/core/reader.h"
#include "browser/core/ui_sink.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace browser {

namespace {

// The lines a mark may take, counted from 1: the loaded lines, in
// one-append view those of the append.  first > last: none.
struct LineRange {
    int first = 1;
    int last = 0;
};

LineRange MarkableLines(const BrowserWindowData& d) {
    LineRange range{d.FirstLine + 1, std::min(d.LineCount, kMaxLineSlots)};
    if (d.OneAppend && d.AppStart < d.AppEnd) {
        range.first = std::max(range.first, d.AppStart + 1);
        range.last = std::min(range.last, d.AppEnd);
    }
    return range;
}

bool IsWindowLine(const BrowserWindowData& d, int index) {
    return index >= d.FirstLine && index < std::min(d.LineCount, kMaxLineSlots);
}

// The lines first .. last (counted from 1), each followed by ending; TooBig
// when they and a closing NUL need a block of 64 KB or more.
CopyResult JoinLines(const BrowserWindowData& d, int first, int last, std::string_view ending,
                     std::string& text) {
    text.clear();
    for (int line = first; line <= last; ++line) {
        text += LineText(d, line - 1);
        text += ending;
        if (static_cast<int>(text.size()) + 1 >= kClipboardBlockLimit) {
            // A text that is too big is dropped whole, so the caller never gets part of it.
            text.clear();
            return CopyResult::TooBig;
        }
    }
    return CopyResult::Ok;
}

} // namespace

void BeginMark(BrowserWindowData& d, int line) {
    d.MarkFirst = 0;
    d.MarkLast = 0;
    d.MarkAtEnd = 0;
    d.PointerLine = 0;
    // Only the anchor is set here; MarkFirst stays 0, so nothing counts as marked until ExtendMark
    // succeeds.
    d.MarkAnchor = line;
}

bool ExtendMark(BrowserWindowData& d, int line) {
    // A repeat of the same pointer line changes nothing, which also keeps lines that
    // ExtendMarkPastEdge has added since, as that leaves PointerLine alone.
    if (line <= 0 || d.MarkAnchor <= 0 || (d.MarkFirst != 0 && line == d.PointerLine)) {
        return false;
    }
    const LineRange range = MarkableLines(d);
    // Both ends lie from the anchor to the line under the pointer, so the
    // first move already marks the anchor's line too.
    d.MarkAtEnd = 0;
    if (d.MarkAnchor < line) {
        d.MarkFirst = d.MarkAnchor;
        d.MarkLast = line;
        d.MarkAtEnd = line >= range.last ? 1 : 0;
    } else {
        d.MarkFirst = line;
        d.MarkLast = d.MarkAnchor;
    }
    d.PointerLine = line;
    return true;
}

// Grows the mark by one line and returns the direction it grew in, or 0 when there is no mark or
// no markable line is left that way.
int ExtendMarkPastEdge(BrowserWindowData& d, int direction) {
    if (d.MarkFirst <= 0) {
        return 0;
    }
    const LineRange range = MarkableLines(d);
    if (direction > 0 && d.MarkLast < range.last) {
        d.MarkLast += 1;
        d.MarkAtEnd = d.MarkLast >= range.last ? 1 : 0;
        return 1;
    }
    if (direction < 0 && d.MarkFirst > range.first) {
        d.MarkFirst -= 1;
        return -1;
    }
    return 0;
}

bool BookmarkMark(BrowserWindowData& d) {
    if (d.MarkFirst < 1 || !IsWindowLine(d, d.MarkFirst - 1)) {
        return false;
    }
    ProcessBookmarkRing().Add(BookmarkEntry(d, d.MarkFirst - 1));
    return true;
}

// MarkAnchor is kept, so a later ExtendMark can still mark from the old anchor.
void ClearFoundAndMark(BrowserWindowData& d) {
    d.FoundShown = 0;
    d.MarkFirst = 0;
    d.MarkLast = 0;
    d.MarkAtEnd = 0;
    d.PointerLine = 0;
}

bool GoToLastMarked(BrowserWindowData& d) {
    if (d.MarkFirst <= 0) {
        ShowMessage(d, kNothingMarked);
        return false;
    }
    d.CurLine = d.MarkFirst - 1;
    MakeCurLineVisible(d);
    return true;
}

std::string BookmarkEntry(const BrowserWindowData& d, int line) {
    char entry[kBookmarkSize];
    std::snprintf(entry, sizeof entry, "%5d %.*s", line, kBookmarkTextLength, LineText(d, line));
    return entry;
}

bool ChooseBookmark(BrowserWindowData& d, std::string_view entry) {
    const std::string text(entry);
    const long line = std::strtol(text.c_str(), nullptr, 10);
    if (line < 0 || line > kMaxLineSlots || !IsWindowLine(d, static_cast<int>(line))) {
        return false;
    }
    d.CurLine = static_cast<int>(line);
    const std::string words = text.size() > kBookmarkNumberLength
                                  ? text.substr(kBookmarkNumberLength, kBookmarkSearchLength)
                                  : std::string();
    std::snprintf(d.SearchText, sizeof d.SearchText, "%s", words.c_str());
    d.ReverseSearch = 0;
    d.SearchLine = d.CurLine - 1;
    // Column -1 makes FindLine search a line from its first character.
    d.MatchColumn = -1;
    return true;
}

CopyResult AppendText(const BrowserWindowData& d, std::string& text) {
    text.clear();
    if (!d.OneAppend || d.AppStart >= d.AppEnd) {
        return CopyResult::NothingToCopy;
    }
    const int last = std::min(d.AppEnd, std::min(d.LineCount, kMaxLineSlots));
    return JoinLines(d, d.AppStart + 1, last, "\n", text);
}

CopyResult MarkedText(const BrowserWindowData& d, std::string& text) {
    text.clear();
    if (d.MarkFirst <= 0) {
        return CopyResult::NothingToCopy;
    }
    // The mark is cut to the lines still loaded, since FirstLine may have passed its start.
    const int first = std::max(d.MarkFirst, d.FirstLine + 1);
    const int last = std::min(d.MarkLast, std::min(d.LineCount, kMaxLineSlots));
    if (first > last) {
        return CopyResult::NothingToCopy;
    }
    return JoinLines(d, first, last, "\r\n", text);
}

} // namespace browser
