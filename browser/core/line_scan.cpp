#include "browser/core/line_scan.h"

#include "browser/core/findline.h"
#include "browser/core/segment_walk.h"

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
    const auto exact = [&](const char* begin, const char* end) {
        return FindExactIn(begin, end, text);
    };
    int slot = -1;
    for (int line = std::max(startLine, d.FirstLine); line <= last;) {
        int column = -1;
        int found = -2;
        if (inSegments) {
            found = FindInSegments(d, line, last, LineLookup::WalkForward, exact, column, slot);
        }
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
