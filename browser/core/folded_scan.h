#pragma once
// A case-insensitive scan over a run of text for a needle that is already
// folded.  A short needle is looked for sixteen bytes at a time, the
// candidates being the places where both its first and its last byte match
// (in either case), so its cost hardly depends on how common the needle's
// letters are.  A long needle skips ahead by the pair of bytes at the end of
// each window (Horspool over byte pairs), so it takes about one step per
// needle length of text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace browser {

class FoldedScan {
public:
    // Needles of this many bytes or more skip by byte pairs: below it the
    // sixteen-byte scan takes fewer cycles.
    static constexpr std::size_t kSkipFrom = 32;

    // fold: the code page's 256-byte case-folding table; folded: the needle
    // through that table (not empty).
    FoldedScan(const unsigned char* fold, std::string_view folded);

    // False when the scan cannot take this needle: a byte of it folds as a
    // line end or NUL does (such a match would run across the end of a
    // line), or, below kSkipFrom bytes, more than two bytes fold to its first
    // or its last byte.
    bool Usable() const { return usable_; }

    // The first match lying wholly in [begin, end), or nullptr.
    const char* Find(const char* begin, const char* end) const;

private:
    static constexpr std::size_t kPairHashes = 256;
    using ShiftTable = std::array<std::uint8_t, kPairHashes>;

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    bool MatchesAt(const char* at) const;
    void BuildSkips();
    // Whether the window starting at begin + at matches; if not, moves at on.
    bool Step(const char* begin, std::size_t& at) const;
    // The first start in [at, to) that matches, or kNone; the windows of all
    // those starts lie in the text.
    std::size_t SkipThrough(const char* begin, std::size_t at, std::size_t to) const;
    const char* FindBySkips(const char* begin, const char* end) const;
    const char* FindByBlocks(const char* begin, const char* end) const;

    const unsigned char* fold_;
    std::string folded_;
    unsigned char first_[2] = {};
    unsigned char last_[2] = {};
    bool usable_ = false;
    bool skips_ = false;
    // By the hash of a window's last two bytes: how far the window moves on
    // (0: the window may match), and how far past a window that did not.
    ShiftTable shift_{};
    ShiftTable shiftPastCandidate_{};
};

} // namespace browser
