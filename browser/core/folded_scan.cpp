#include "browser/core/folded_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace browser {

namespace {

constexpr int kByteValues = 256;
constexpr std::size_t kBlock = 16; // bytes compared per step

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
    usable_ = FoldTwins(fold_, static_cast<unsigned char>(folded_.front()), first_) &&
              FoldTwins(fold_, static_cast<unsigned char>(folded_.back()), last_);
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
    const std::size_t size = folded_.size();
    if (!usable_ || end - begin < static_cast<std::ptrdiff_t>(size)) {
        return nullptr;
    }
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
