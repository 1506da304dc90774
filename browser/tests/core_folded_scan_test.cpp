// The in-place case-insensitive scan against a plain comparison at every
// start: needles below and at the length from which it skips by byte pairs,
// matches at either end of the range, near misses and national letters.

#include "browser/core/folded_scan.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace browser {
namespace {

const unsigned char* Fold850() {
    return platform::UpperCaseTable(platform::kCodePage850);
}

std::string Folded(const std::string& text) {
    std::string folded = text;
    for (char& c : folded) {
        c = static_cast<char>(Fold850()[static_cast<unsigned char>(c)]);
    }
    return folded;
}

// The first start in [begin, end) where every byte folds to the needle's.
const char* PlainFind(const char* begin, const char* end, const std::string& folded) {
    const std::string text = Folded(std::string(begin, end));
    const std::size_t at = text.find(folded);
    return at == std::string::npos ? nullptr : begin + at;
}

TEST(FoldedScan, FindsWhatAPlainComparisonFinds) {
    // Few letters in both cases (0x82 e acute folds to 0x90), so the text is
    // full of near misses of a needle cut from it.
    const char letters[] = {'a', 'A', 'b', 'B', ' ', '\x82', '\x90'};
    std::uint32_t state = 11;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        text += letters[next() % std::size(letters)];
    }
    const std::size_t lengths[] = {
        1,  2,  9, FoldedScan::kSkipFrom - 1, FoldedScan::kSkipFrom, FoldedScan::kSkipFrom + 1,
        60, 300};
    for (const std::size_t length : lengths) {
        for (int trial = 0; trial < 40; ++trial) {
            const std::size_t from = next() % (text.size() - length);
            std::string folded = Folded(text.substr(from, length));
            if (trial % 2 == 1) {
                // A near miss: one letter of the needle changed.
                folded[next() % length] = 'A';
            }
            const FoldedScan scan(Fold850(), folded);
            ASSERT_TRUE(scan.Usable());
            // Ranges that start at, before and after the cut, and one that
            // ends exactly where the cut ends.
            const std::size_t begins[] = {0, from, from + 1};
            for (const std::size_t begin : begins) {
                const char* first = text.data() + begin;
                const char* ends[] = {text.data() + text.size(), text.data() + from + length,
                                      text.data() + from + length - 1};
                for (const char* end : ends) {
                    if (end < first) {
                        continue;
                    }
                    SCOPED_TRACE(::testing::Message()
                                 << "length " << length << " trial " << trial << " begin " << begin
                                 << " end " << end - text.data());
                    EXPECT_EQ(scan.Find(first, end), PlainFind(first, end, folded));
                }
            }
        }
    }
}

TEST(FoldedScan, FindsTheFirstOfTwoMatchesAroundTheMiddle) {
    // A long scan goes through the two halves of its range side by side:
    // whichever half meets its match first, the earlier match is the answer.
    const std::string needle = "The Station near the Internet and the neat tart";
    const std::size_t size = 2000;
    const std::size_t middle = (size - needle.size() + 1) / 2;
    const std::size_t places[] = {0,          middle - needle.size(), middle - 1, middle,
                                  middle + 1, size - needle.size()};
    const FoldedScan scan(Fold850(), Folded(needle));
    for (const std::size_t early : places) {
        for (const std::size_t late : places) {
            if (late < early + needle.size()) {
                continue;
            }
            std::string text(size, 'a');
            text.replace(early, needle.size(), Folded(needle));
            text.replace(late, needle.size(), needle);
            SCOPED_TRACE(::testing::Message() << "matches at " << early << " and " << late);
            EXPECT_EQ(scan.Find(text.data(), text.data() + text.size()), text.data() + early);
        }
    }
}

TEST(FoldedScan, TakesNoNeedleThatCouldRunAcrossALineEnd) {
    const std::string longText(FoldedScan::kSkipFrom + 5, 'X');
    const std::string withEnds[] = {"a\rb", "a\nb", longText + "\n", "\r" + longText};
    for (const std::string& text : withEnds) {
        EXPECT_FALSE(FoldedScan(Fold850(), Folded(text)).Usable());
    }
    EXPECT_TRUE(FoldedScan(Fold850(), Folded(longText)).Usable());
}

} // namespace
} // namespace browser
