#pragma once
// A forward search over a window's text where it lies in memory, segment by
// segment, rather than line by line: the walk that the find and the subject
// list's pass share.  Each gives its own scan of a byte range; the walk maps
// a hit to its line.

#include "browser/core/window_data.h"

#include <cstring>

namespace browser {

// The segment slot whose used part holds text, or -1; slot `likely` (the
// segment of the line scanned before) is tried first.
int SegmentOf(const BrowserWindowData& d, const char* text, int likely = -1);

// How the walk finds the line of a place: by a binary search of the rest of
// the line table (a single search, which may jump far), or by walking it
// forward (a pass over the whole forum, which so reads each slot about once).
enum class LineLookup { BinarySearch, WalkForward };

// The last line of [line, last] whose text starts in [begin, bound], line
// being one: the lines of one segment follow each other there.
int LastLineStartingIn(const BrowserWindowData& d, int line, int last, const char* begin,
                       const char* bound, LineLookup lookup);

// The first of lines first .. last that holds what find(begin, end) finds in
// a segment's used bytes (the place of a match, or nullptr), its column set:
// -1 when none does, -2 when a line is not in a segment (the caller then goes
// line by line).  slot is the segment of the last line scanned, the first
// one tried for the next.
template <typename Find>
int FindInSegments(const BrowserWindowData& d, int first, int last, LineLookup lookup, Find find,
                   int& column, int& slot) {
    int line = first;
    while (line <= last) {
        const char* begin = d.LineTable[line];
        slot = begin != nullptr ? SegmentOf(d, begin, slot) : -1;
        if (slot < 0) {
            return -2;
        }
        const char* end = d.SegSel[slot].get() + d.SegUsed[slot];
        const char* hit = find(begin, end);
        if (hit == nullptr) {
            line = LastLineStartingIn(d, line, last, begin, end - 1, lookup) + 1;
            continue;
        }
        const int found = LastLineStartingIn(d, line, last, begin, hit, lookup);
        // A match runs across no NUL, so it lies in the line it starts in.
        // Past that line's end it follows a NUL the file held inside the
        // line, where a search of the line does not look (or, past line
        // `last`, it is in a line beyond the search): go on after the line.
        if (hit >= d.LineTable[found] + std::strlen(d.LineTable[found])) {
            line = found + 1;
            continue;
        }
        column = static_cast<int>(hit - d.LineTable[found]);
        return found;
    }
    return -1;
}

} // namespace browser
