/*
 * Turns text addresses back into places: one function finds the segment that holds an address, the
 * other finds how far the lines starting in an address range reach.
 */
#include "browser/core/segment_walk.h"

namespace browser {

int SegmentOf(const BrowserWindowData& d, const char* text, int likely) {
    const auto holds = [&](int slot) {
        const char* base = d.SegSel[slot].get();
        return base != nullptr && text >= base && text < base + d.SegUsed[slot];
    };
    // A negative likely means no guess and must not index SegSel.
    if (likely >= 0 && holds(likely)) {
        return likely;
    }
    for (int slot = 0; slot < kSegmentSlots; ++slot) {
        if (holds(slot)) {
            return slot;
        }
    }
    return -1;
}

int LastLineStartingIn(const BrowserWindowData& d, int line, int last, const char* begin,
                       const char* bound, LineLookup lookup) {
    const auto startsIn = [&](int at) {
        const char* text = d.LineTable[at];
        return text != nullptr && text >= begin && text <= bound;
    };
    if (lookup == LineLookup::WalkForward) {
        while (line < last && startsIn(line + 1)) {
            ++line;
        }
        return line;
    }
    int low = line; // starts in the range
    int high = last + 1;
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        if (startsIn(middle)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

} // namespace browser
