#include "browser/core/folded_scan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace browser {

namespace {

constexpr int kByteValues = 256;
constexpr std::size_t kBlock = 16;         // bytes compared per step
constexpr std::size_t kLongestShift = 255; // the most a shift table entry holds
constexpr unsigned kSlotMask = 0xFF;       // a shift table's 256 slots
constexpr unsigned kCaseBit = 0x20;        // tells an ASCII letter's cases apart

// The slot of a pair of adjacent bytes in a shift table.  The first byte's
// case bit is shifted out and the second's is set, so a pair of ASCII letters
// and its other cases share one slot and a table keeps room between the
// needle's pairs.  (The tables hold every pair of bytes that folds to a pair
// of the needle, so the hash need not fold anything itself.)
unsigned PairHash(unsigned char first, unsigned char second) {
    return ((static_cast<unsigned>(first) << 3) ^ (second | kCaseBit)) & kSlotMask;
}

// The bytes of the code page grouped by what they fold to: the bytes folding
// to f are bytes[begin[f]] .. bytes[begin[f + 1] - 1].
struct FoldClasses {
    explicit FoldClasses(const unsigned char* fold) {
        std::array<int, kByteValues + 1> counts{};
        for (int byte = 0; byte < kByteValues; ++byte) {
            ++counts[fold[byte] + 1];
        }
        for (int f = 0; f < kByteValues; ++f) {
            begin[f + 1] = begin[f] + counts[f + 1];
        }
        std::array<int, kByteValues> filled{};
        for (int byte = 0; byte < kByteValues; ++byte) {
            const unsigned char f = fold[byte];
            bytes[begin[f] + filled[f]++] = static_cast<unsigned char>(byte);
        }
    }

    std::array<unsigned char, kByteValues> bytes{};
    std::array<int, kByteValues + 1> begin{};
};

// Sets every slot of a pair folding to (first, second) to shift.
template <typename Table>
void SetPairs(Table& table, const FoldClasses& classes, unsigned char first, unsigned char second,
              std::uint8_t shift) {
    for (int a = classes.begin[first]; a < classes.begin[first + 1]; ++a) {
        for (int b = classes.begin[second]; b < classes.begin[second + 1]; ++b) {
            table[PairHash(classes.bytes[a], classes.bytes[b])] = shift;
        }
    }
}

// The bytes that fold to target, at most two of them; false for more.
bool FoldTwins(const unsigned char* fold, unsigned char target, unsigned char (&twins)[2]) {
    int found = 0;
    for (int byte = 0; byte < kByteValues; ++byte) {
        if (fold[byte] == target) {
            if (found == 2) {
                return false;
            }
            twins[found++] = static_cast<unsigned char>(byte);
        }
    }
    if (found == 0) {
        return false;
    }
    if (found == 1) {
        twins[1] = twins[0];
    }
    return true;
}

} // namespace

FoldedScan::FoldedScan(const unsigned char* fold, std::string_view folded)
    : fold_(fold), folded_(folded) {
    if (folded_.empty()) {
        return;
    }
    for (char c : folded_) {
        const unsigned char f = static_cast<unsigned char>(c);
        if (f == fold_[0] || f == fold_[static_cast<unsigned char>('\r')] ||
            f == fold_[static_cast<unsigned char>('\n')]) {
            return;
        }
    }
    if (folded_.size() >= kSkipFrom) {
        BuildSkips();
        skips_ = true;
        usable_ = true;
        return;
    }
    usable_ = FoldTwins(fold_, static_cast<unsigned char>(folded_.front()), first_) &&
              FoldTwins(fold_, static_cast<unsigned char>(folded_.back()), last_);
}

// Horspool's shifts by the pair of bytes that ends a window: the window moves
// on just far enough to bring under that pair of text the last pair of the
// needle (short of its own end) in the same slot, or past the pair when there
// is none.  Pairs later in the needle overwrite the shifts of earlier ones, so
// each slot keeps its smallest.  The needle's own last pair marks a window
// that may match (0).
void FoldedScan::BuildSkips() {
    static_assert(kSkipFrom >= 2, "a window ends in a pair of bytes");
    static_assert(kSlotMask + 1 == kPairHashes);
    const FoldClasses classes(fold_);
    const std::size_t size = folded_.size();
    const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(folded_[i]); };
    shiftPastCandidate_.fill(static_cast<std::uint8_t>(std::min(size - 1, kLongestShift)));
    for (std::size_t end = 1; end + 1 < size; ++end) {
        const auto shift = static_cast<std::uint8_t>(std::min(size - 1 - end, kLongestShift));
        SetPairs(shiftPastCandidate_, classes, byte(end - 1), byte(end), shift);
    }
    shift_ = shiftPastCandidate_;
    SetPairs(shift_, classes, byte(size - 2), byte(size - 1), 0);
}

bool FoldedScan::MatchesAt(const char* at) const {
    for (std::size_t i = 0; i < folded_.size(); ++i) {
        if (fold_[static_cast<unsigned char>(at[i])] != static_cast<unsigned char>(folded_[i])) {
            return false;
        }
    }
    return true;
}

const char* FoldedScan::Find(const char* begin, const char* end) const {
    if (!usable_ || end - begin < static_cast<std::ptrdiff_t>(folded_.size())) {
        return nullptr;
    }
    return skips_ ? FindBySkips(begin, end) : FindByBlocks(begin, end);
}

inline bool FoldedScan::Step(const char* begin, std::size_t& at) const {
    const std::size_t size = folded_.size();
    const unsigned hash = PairHash(static_cast<unsigned char>(begin[at + size - 2]),
                                   static_cast<unsigned char>(begin[at + size - 1]));
    std::uint8_t shift = shift_[hash];
    if (shift == 0) {
        if (MatchesAt(begin + at)) {
            return true;
        }
        shift = shiftPastCandidate_[hash];
    }
    at += shift;
    return false;
}

std::size_t FoldedScan::SkipThrough(const char* begin, std::size_t at, std::size_t to) const {
    while (at < to) {
        if (Step(begin, at)) {
            return at;
        }
    }
    return kNone;
}

// Each step waits for the table entry the step before it chose, so two
// windows go through the two halves of the starts side by side: the steps of
// one run while the other waits.  A match in the first half comes before any
// in the second.
const char* FoldedScan::FindBySkips(const char* begin, const char* end) const {
    const std::size_t starts = static_cast<std::size_t>(end - begin) - folded_.size() + 1;
    const std::size_t half = starts / 2;
    std::size_t first = 0;
    std::size_t second = half;
    std::size_t found = kNone;
    while (first < half && second < starts) {
        if (Step(begin, first)) {
            return begin + first;
        }
        if (Step(begin, second)) {
            found = SkipThrough(begin, first, half);
            return begin + (found != kNone ? found : second);
        }
    }
    found = first < half ? SkipThrough(begin, first, half) : SkipThrough(begin, second, starts);
    return found != kNone ? begin + found : nullptr;
}

const char* FoldedScan::FindByBlocks(const char* begin, const char* end) const {
    const std::size_t size = folded_.size();
    // A single byte that only itself folds to: nothing to fold.
    if (size == 1 && first_[0] == first_[1]) {
        return static_cast<const char*>(
            std::memchr(begin, first_[0], static_cast<std::size_t>(end - begin)));
    }
    const char* at = begin;
    // Candidates start in [begin, lastStart].
    const char* lastStart = end - size;
#if defined(__SSE2__)
    const __m128i first0 = _mm_set1_epi8(static_cast<char>(first_[0]));
    const __m128i first1 = _mm_set1_epi8(static_cast<char>(first_[1]));
    const __m128i last0 = _mm_set1_epi8(static_cast<char>(last_[0]));
    const __m128i last1 = _mm_set1_epi8(static_cast<char>(last_[1]));
    // Both loads of a step stay within [begin, end).
    while (lastStart - at >= static_cast<std::ptrdiff_t>(kBlock) - 1) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + size - 1));
        const __m128i headHit =
            _mm_or_si128(_mm_cmpeq_epi8(heads, first0), _mm_cmpeq_epi8(heads, first1));
        const __m128i tailHit =
            _mm_or_si128(_mm_cmpeq_epi8(tails, last0), _mm_cmpeq_epi8(tails, last1));
        auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(headHit, tailHit)));
        while (mask != 0) {
            const char* candidate = at + __builtin_ctz(mask);
            if (MatchesAt(candidate)) {
                return candidate;
            }
            mask &= mask - 1;
        }
        at += kBlock;
    }
#endif
    for (; at <= lastStart; ++at) {
        if (MatchesAt(at)) {
            return at;
        }
    }
    return nullptr;
}

} // namespace browser
