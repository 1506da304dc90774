/*
 * Checks two different ideas of a word. CountWords and WordN treat a run of blanks as one
 * separator, while CopyWords treats each separator as a boundary, so the same text can number its
 * words differently.
 */
#include "hostlib/words.h"

#include <gtest/gtest.h>

#include <vector>

namespace hostlib {
namespace {

TEST(WordsTest, CountWordsTakesRunsOfBlanksAsOneSeparator) {
    struct Case {
        const char* text;
        int count;
    };
    const std::vector<Case> cases{
        {"", 0}, {"   ", 0}, {"one", 1}, {"  one  two   three ", 3}, {"a b c d e", 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(CountWords(c.text), c.count) << '"' << c.text << '"';
    }
}

TEST(WordsTest, WordNGivesTheNthWordOrNothing) {
    const char* target = "  HOSTNODE CONFER  TOOLS MYNOTES FORUM 12:34:56 on 92/09/15 MODIFY";
    EXPECT_EQ(WordN(target, 1), "HOSTNODE");
    EXPECT_EQ(WordN(target, 3), "TOOLS");
    EXPECT_EQ(WordN(target, 4), "MYNOTES");
    EXPECT_EQ(WordN(target, 9), "MODIFY");
    EXPECT_EQ(WordN(target, 10), "");
    // Numbers start at 1, so 0 gives the same empty result as a number past the last word.
    EXPECT_EQ(WordN(target, 0), "");
}

TEST(WordsTest, CopyWordsCountsEverySeparatorAndKeepsTheOneAfterTheLastWord) {
    struct Case {
        int first;
        int last;
        const char* text;
        const char* copied;
    };
    // In the first row word 2 starts after the first blank, and copying ends with the third one,
    // which gives "b c " with its blank.
    const std::vector<Case> cases{
        {2, 3, "a b c d", "b c "},
        {1, 1, "a b", "a "},
        {3, 4, "a b c", "c"}, // the text ends inside the range
        {2, 2, "a  b", " "},  // two blanks: word 2 is empty
        {6, 10, "h1 h2 h3 F T 12:00:00 on 92/09/15 MODIFY", "12:00:00 on 92/09/15 MODIFY"},
        {5, 5, "a b", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyWords(' ', c.first, c.last, c.text), c.copied)
            << c.first << "-" << c.last << " of \"" << c.text << '"';
    }
}

} // namespace
} // namespace hostlib
