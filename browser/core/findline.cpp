#include "browser/core/findline.h"

#include "browser/core/folded_scan.h"
#include "browser/core/segment_walk.h"
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace browser {

namespace {

// How common a letter is in running text: lower is more common.  The search
// looks for the needle's rarest character first and checks the rest around it.
int Rarity(unsigned char upper) {
    static constexpr std::string_view kByFrequency = "ETAOINSHRDLCUMWFGYPBVKJXQZ";
    if (upper == ' ') {
        return -1;
    }
    std::size_t at = kByFrequency.find(static_cast<char>(upper));
    if (at != std::string_view::npos) {
        return static_cast<int>(at);
    }
    return 12; // digits, punctuation and national letters: between the two ends
}

// A needle prepared for case-insensitive search: its folded bytes, the
// position of its rarest character, and every byte that folds to that one.
class FoldedNeedle {
public:
    explicit FoldedNeedle(std::string_view text)
        : fold_(platform::UpperCaseTable(platform::ProcessCodePage())) {
        folded_.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            folded_[i] = static_cast<char>(fold_[static_cast<unsigned char>(text[i])]);
        }
        int best = -2;
        for (std::size_t i = 0; i < folded_.size(); ++i) {
            int rarity = Rarity(static_cast<unsigned char>(folded_[i]));
            if (rarity > best) {
                best = rarity;
                anchor_ = i;
            }
        }
        const unsigned char target = static_cast<unsigned char>(folded_[anchor_]);
        for (int byte = 1; byte < 256; ++byte) {
            if (fold_[byte] == target) {
                anchorBytes_.push_back(static_cast<char>(byte));
            }
        }
    }

    // First match at or after from in data[0, length), or -1.
    int Find(const char* data, int length, int from) const {
        const int size = static_cast<int>(folded_.size());
        const int anchor = static_cast<int>(anchor_);
        if (length - from < size) {
            return -1;
        }
        // The anchor byte of a match lies in [from + anchor, length - size + anchor].
        const int scanEnd = length - size + anchor + 1;
        std::array<int, 8> next{};
        const int kinds = static_cast<int>(anchorBytes_.size());
        if (kinds > static_cast<int>(next.size())) {
            return FindByTable(data, length, from);
        }
        next.fill(-1);
        int at = from + anchor;
        while (at < scanEnd) {
            int candidate = scanEnd;
            for (int k = 0; k < kinds; ++k) {
                if (next[k] < at) {
                    const void* hit = std::memchr(data + at, anchorBytes_[k],
                                                  static_cast<std::size_t>(scanEnd - at));
                    next[k] =
                        hit ? static_cast<int>(static_cast<const char*>(hit) - data) : scanEnd;
                }
                candidate = std::min(candidate, next[k]);
            }
            if (candidate >= scanEnd) {
                return -1;
            }
            if (MatchesAt(data + candidate - anchor)) {
                return candidate - anchor;
            }
            at = candidate + 1;
        }
        return -1;
    }

    // First match at or after from in a NUL-terminated line (from lies
    // within it), or -1.  One pass over the line for the anchor's bytes.
    int FindInLine(const char* line, int from) const {
        const int anchor = static_cast<int>(anchor_);
        const char* at = line + from;
        for (;;) {
            const char* candidate = std::strpbrk(at, anchorBytes_.c_str());
            if (candidate == nullptr) {
                return -1;
            }
            const int position = static_cast<int>(candidate - line);
            // The bytes before the anchor lie in the line; a NUL after it
            // ends the comparison as a mismatch.
            if (position - anchor >= from && MatchesAt(candidate - anchor)) {
                return position - anchor;
            }
            at = candidate + 1;
        }
    }

private:
    bool MatchesAt(const char* start) const {
        for (std::size_t i = 0; i < folded_.size(); ++i) {
            if (fold_[static_cast<unsigned char>(start[i])] !=
                static_cast<unsigned char>(folded_[i])) {
                return false;
            }
        }
        return true;
    }

    int FindByTable(const char* data, int length, int from) const {
        const int size = static_cast<int>(folded_.size());
        for (int start = from; start + size <= length; ++start) {
            if (MatchesAt(data + start)) {
                return start;
            }
        }
        return -1;
    }

    const unsigned char* fold_;
    std::string folded_;
    std::size_t anchor_ = 0;
    std::string anchorBytes_;
};

int FindExact(const char* data, int length, int from, std::string_view text) {
    if (length - from < static_cast<int>(text.size())) {
        return -1;
    }
    const void* hit =
        memmem(data + from, static_cast<std::size_t>(length - from), text.data(), text.size());
    return hit ? static_cast<int>(static_cast<const char*>(hit) - data) : -1;
}

} // namespace

int FindInText(std::string_view haystack, std::string_view text, bool caseSensitive, int from) {
    if (text.empty() || from < 0 || from > static_cast<int>(haystack.size())) {
        return -1;
    }
    const int length = static_cast<int>(haystack.size());
    if (caseSensitive) {
        return FindExact(haystack.data(), length, from, text);
    }
    return FoldedNeedle(text).Find(haystack.data(), length, from);
}

int FindLine(const BrowserWindowData& d, std::string_view text, bool caseSensitive, bool backward,
             int startLine, int& column) {
    const int first = d.FirstLine;
    const int last = std::min(d.LineCount, kMaxLineSlots) - 1;
    if (text.empty() || first > last) {
        return -1;
    }
    // A search that starts before the loaded lines in its own direction has
    // nothing to visit.
    if ((backward && startLine < first) || (!backward && startLine > last)) {
        return -1;
    }
    const int start = std::clamp(startLine, first, last);
    const int step = backward ? -1 : 1;
    int from = std::max(column + 1, 0);

    // Lines are NUL-terminated and hold no NUL: a text with one is in none.
    if (text.find('\0') != std::string_view::npos) {
        return -1;
    }
    const std::string needle(text);
    std::optional<FoldedNeedle> folded;
    if (!caseSensitive) {
        folded.emplace(text);
    }
    // Forward through a forum the reader is done with: the lines after the
    // first are scanned in place, segment by segment.
    std::optional<FoldedScan> scan;
    if (!caseSensitive && !backward && d.AnalysisState.load() == kAnalysisIdle) {
        const unsigned char* fold = platform::UpperCaseTable(platform::ProcessCodePage());
        std::string folded(text);
        for (char& c : folded) {
            c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
        }
        scan.emplace(fold, folded);
        if (!scan->Usable()) {
            scan.reset();
        }
    }
    for (int line = start; line >= first && line <= last; line += step) {
        if (scan && line > start) {
            // The lines after the first, none of them searched from a column.
            const auto scanned = [&](const char* begin, const char* end) {
                return scan->Find(begin, end);
            };
            int slot = -1;
            const int found =
                FindInSegments(d, line, last, LineLookup::BinarySearch, scanned, column, slot);
            if (found != -2) {
                return found;
            }
            scan.reset();
        }
        const char* data = d.LineTable[line];
        // Only the first line is searched from a column, which must lie in it.
        if (data != nullptr && (from == 0 || from <= static_cast<int>(std::strlen(data)))) {
            int hit = -1;
            if (caseSensitive) {
                const char* found = std::strstr(data + from, needle.c_str());
                hit = found ? static_cast<int>(found - data) : -1;
            } else {
                hit = folded->FindInLine(data, from);
            }
            if (hit >= 0) {
                column = hit;
                return line;
            }
        }
        from = 0;
    }
    return -1;
}

} // namespace browser
