// Line splitting of forum files and PC text files.

#include "standins/hostsim/text.h"

#include <gtest/gtest.h>

namespace hostsim {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitLinesTest, EveryLineEndEndsALineAndOnlyPcTextDropsTheEndOfFileMark) {
    struct Case {
        std::string bytes;
        Lines forum; // EndOfFileMark::Keep
        Lines pc;    // EndOfFileMark::Drop
    };
    const std::vector<Case> cases{
        {"", {}, {}},
        {"one\r\ntwo\nthree\rfour",
         {"one", "two", "three", "four"},
         {"one", "two", "three", "four"}},
        {"a\n\r\n\rb\n", {"a", "", "", "b"}, {"a", "", "", "b"}},
        // CR then LF is one line end; LF then CR is two.
        {"a\n\rb", {"a", "", "b"}, {"a", "", "b"}},
        {"end\r\n\x1a", {"end", "\x1a"}, {"end"}},
        {"in\x1aside\n", {"in\x1aside"}, {"inside"}},
        // A mark between CR and LF leaves them two line ends.
        {"a\r\x1a\nb", {"a", "\x1a", "b"}, {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(SplitLines(c.bytes, EndOfFileMark::Keep), c.forum);
        EXPECT_EQ(SplitLines(c.bytes, EndOfFileMark::Drop), c.pc);
    }
}

TEST(WordsTest, EveryWhiteSpaceCharacterSeparatesWordsAndIsTrimmed) {
    struct Case {
        std::string text;
        std::string trimmed;
        Lines words;
    };
    const std::vector<Case> cases{
        {"", "", {}},
        {" ", "", {}},
        {"\t", "", {}},
        {"\n", "", {}},
        {"\v", "", {}},
        {" \t\n\v\f\r ", "", {}},
        {"QK", "QK", {"QK"}},
        {"\tQK SET\vMSG\r\nON\f", "QK SET\vMSG\r\nON", {"QK", "SET", "MSG", "ON"}},
        {"  CMD  QZ  ", "CMD  QZ", {"CMD", "QZ"}},
        // Other control characters are part of a word.
        {"\x01A\x1a", "\x01A\x1a", {"\x01A\x1a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(Trim(c.text), c.trimmed);
        EXPECT_EQ(Words(c.text), c.words);
    }
}

} // namespace
} // namespace hostsim
