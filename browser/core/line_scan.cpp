#include "browser/core/line_scan.h"

#include "browser/core/findline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace browser {

namespace {

constexpr std::ptrdiff_t kBlock = 16;        // bytes compared at once
constexpr std::ptrdiff_t kStep = 4 * kBlock; // bytes tested for a candidate together

bool MatchesAt(const char* at, std::string_view text) {
    return std::memcmp(at, text.data(), text.size()) == 0;
}

#if defined(__SSE2__)
// The candidates of the block at `at`: bit i set where both the text's first
// byte lies at at + i and its last byte where that place puts it.
__m128i CandidatesAt(const char* at, std::ptrdiff_t lastOffset, __m128i first, __m128i last) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + lastOffset));
    return _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last));
}

// The first candidate of a block's mask that is a match, or nullptr.
const char* MatchAmong(const char* block, std::uint32_t mask, std::string_view text) {
    for (; mask != 0; mask &= mask - 1) {
        const char* candidate = block + __builtin_ctz(mask);
        if (MatchesAt(candidate, text)) {
            return candidate;
        }
    }
    return nullptr;
}
#endif

// The segment slot whose used part holds text, or -1; the slot of the
// line before is tried first.
int SegmentOf(const BrowserWindowData& d, const char* text, int likely) {
    const auto holds = [&](int slot) {
        const char* base = d.SegSel[slot].get();
        return base != nullptr && text >= base && text < base + d.SegUsed[slot];
    };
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

// The last line of [line, last] whose text starts in [begin, bound], line
// being one: the lines of one segment follow each other there.  The walk
// goes forward from line, as the pass does, so that over the whole pass it
// reads each slot of the line table about once.
int LastLineStartingIn(const BrowserWindowData& d, int line, int last, const char* begin,
                       const char* bound) {
    while (line < last) {
        const char* next = d.LineTable[line + 1];
        if (next == nullptr || next < begin || next > bound) {
            break;
        }
        ++line;
    }
    return line;
}

// The first of lines first .. last that holds text, its column set, scanned
// segment by segment over the text in place: -1 when none holds it, -2 when
// a line is not in a segment (the caller then goes line by line).  slot is
// the segment of the last line scanned.
int FindInSegments(const BrowserWindowData& d, std::string_view text, int first, int last,
                   int& column, int& slot) {
    int line = first;
    while (line <= last) {
        const char* begin = d.LineTable[line];
        slot = begin != nullptr ? SegmentOf(d, begin, slot) : -1;
        if (slot < 0) {
            return -2;
        }
        const char* end = d.SegSel[slot].get() + d.SegUsed[slot];
        const char* hit = FindExactIn(begin, end, text);
        if (hit == nullptr) {
            line = LastLineStartingIn(d, line, last, begin, end - 1) + 1;
            continue;
        }
        const int found = LastLineStartingIn(d, line, last, begin, hit);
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

} // namespace

const char* FindExactIn(const char* begin, const char* end, std::string_view text) {
    const auto size = static_cast<std::ptrdiff_t>(text.size());
    if (size == 0 || end - begin < size) {
        return nullptr;
    }
    const char* at = begin;
    // Candidates start in [begin, lastStart].
    const char* lastStart = end - size;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(text.front());
    const __m128i last = _mm_set1_epi8(text.back());
    const std::ptrdiff_t lastOffset = size - 1;
    // Four blocks a step, tested for a candidate at once (a step with one
    // is then looked at block by block); every load of a step stays within
    // [begin, end).
    while (lastStart - at >= kStep - 1) {
        const __m128i any =
            _mm_or_si128(_mm_or_si128(CandidatesAt(at, lastOffset, first, last),
                                      CandidatesAt(at + kBlock, lastOffset, first, last)),
                         _mm_or_si128(CandidatesAt(at + 2 * kBlock, lastOffset, first, last),
                                      CandidatesAt(at + 3 * kBlock, lastOffset, first, last)));
        if (_mm_movemask_epi8(any) != 0) {
            for (const char* block = at; block < at + kStep; block += kBlock) {
                const auto mask = static_cast<std::uint32_t>(
                    _mm_movemask_epi8(CandidatesAt(block, lastOffset, first, last)));
                if (const char* match = MatchAmong(block, mask, text)) {
                    return match;
                }
            }
        }
        at += kStep;
    }
    while (lastStart - at >= kBlock - 1) {
        const auto mask = static_cast<std::uint32_t>(
            _mm_movemask_epi8(CandidatesAt(at, lastOffset, first, last)));
        if (const char* match = MatchAmong(at, mask, text)) {
            return match;
        }
        at += kBlock;
    }
#endif
    for (; at <= lastStart; ++at) {
        if (*at == text.front() && MatchesAt(at, text)) {
            return at;
        }
    }
    return nullptr;
}

void ForEachLineHolding(const BrowserWindowData& d, std::string_view text, int startLine,
                        const std::function<bool(int line, int column)>& visit) {
    const int last = std::min(d.LineCount, kMaxLineSlots) - 1;
    // Lines are NUL-terminated and hold no NUL: a text with one is in none.
    if (text.empty() || text.find('\0') != std::string_view::npos) {
        return;
    }
    // A text holding a line end could match across the end of a line in a
    // segment; it is searched line by line.
    bool inSegments = d.AnalysisState.load() == kAnalysisIdle &&
                      text.find_first_of("\r\n") == std::string_view::npos;
    int slot = -1;
    for (int line = std::max(startLine, d.FirstLine); line <= last;) {
        int column = -1;
        int found = inSegments ? FindInSegments(d, text, line, last, column, slot) : -2;
        if (found == -2) {
            inSegments = false;
            found = FindLine(d, text, true, false, line, column);
        }
        if (found < 0 || !visit(found, column)) {
            return;
        }
        line = found + 1;
    }
}

} // namespace browser
