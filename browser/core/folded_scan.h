#pragma once
// A case-insensitive scan over a run of text for a needle that is already
// folded: sixteen bytes at a time, the candidates are the places where both
// the needle's first and its last byte match (in either case), so its cost
// hardly depends on how common the needle's letters are.

#include <string>
#include <string_view>

namespace browser {

class FoldedScan {
public:
    // fold: the code page's 256-byte case-folding table; folded: the needle
    // through that table (not empty).
    FoldedScan(const unsigned char* fold, std::string_view folded);

    // False when the scan cannot take this needle: more than two bytes fold
    // to its first or its last byte, or a byte of it folds as a line end or
    // NUL does (such a match would run across the end of a line).
    bool Usable() const { return usable_; }

    // The first match lying wholly in [begin, end), or nullptr.
    const char* Find(const char* begin, const char* end) const;

private:
    bool MatchesAt(const char* at) const;

    const unsigned char* fold_;
    std::string folded_;
    unsigned char first_[2] = {};
    unsigned char last_[2] = {};
    bool usable_ = false;
};

} // namespace browser
