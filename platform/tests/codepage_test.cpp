/*
 * Tests the conversion between code page bytes and UTF-8, upper-casing, comparing, lead bytes, and
 * the country settings derived from locale formats. Most tests run a table of cases through one
 * function and print the failing case. Pages 437 and 850 are checked over all 256 byte values,
 * page 932 for ASCII, half-width katakana and the handling of byte pairs. The process code page
 * and the environment are shared by all tests in the program, so the tests that change them put a
 * value back or work in a child process.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Built with a count, so byte 0 gives a string of length 1 and not an empty one.
std::string byteText(int byte) {
    return std::string(1, static_cast<char>(byte));
}

TEST(CodePage, EverySingleByteCharacterRoundTripsThroughUtf8) {
    for (int codePage : {kCodePage437, kCodePage850}) {
        std::set<char32_t> seen;
        // The counter is an int because an unsigned char would wrap from 255 to 0 and never end
        // the loop.
        for (int b = 0; b < 256; ++b) {
            std::string utf8 = ToUtf8(byteText(b), codePage);
            EXPECT_EQ(FromUtf8(utf8, codePage), byteText(b)) << codePage << " byte " << b;
            seen.insert(CodePointOf(static_cast<unsigned char>(b), codePage));
        }
        // 256 different code points for 256 bytes mean that no character is doubled; with a
        // double, one of the two bytes could not survive the round trip.
        EXPECT_EQ(seen.size(), 256u) << "two bytes of " << codePage << " share a character";
    }
}

TEST(CodePage, Page850HoldsEveryLatin1CharacterExactlyOnce) {
    for (char32_t c = 0xA0; c <= 0xFF; ++c) {
        int byte = ByteOf(c, kCodePage850);
        // Latin-1 characters from U+00A0 up lie in the upper half of the page. The bound also
        // catches a '?' or a negative result for a missing character.
        ASSERT_GE(byte, 0x80) << "U+" << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(CodePointOf(static_cast<unsigned char>(byte), kCodePage850), c);
    }
}

TEST(CodePage, CharactersWhereThePagesDiffer) {
    struct Case {
        int codePage;
        int byte;
        const char* utf8;
    };
    // Byte 0x9B is ø in 850 but ¢ in 437, so a mixed-up table shows at once. The rows for 0x7F and
    // 0x0A check that control bytes stay control characters and do not turn into glyphs.
    const Case cases[] = {
        {kCodePage850, 0x9B, "ø"},      {kCodePage437, 0x9B, "¢"},    {kCodePage850, 0x9D, "Ø"},
        {kCodePage437, 0x9E, "₧"},      {kCodePage850, 0xB5, "Á"},    {kCodePage437, 0xB5, "╡"},
        {kCodePage850, 0xD5, "ı"},      {kCodePage437, 0xE3, "π"},    {kCodePage850, 0xE1, "ß"},
        {kCodePage850, 0xF0, "\u00AD"}, {kCodePage850, 0xF2, "‗"},    {kCodePage437, 0xFB, "√"},
        {kCodePage850, 0xFF, "\u00A0"}, {kCodePage437, 0x7F, "\x7F"}, {kCodePage850, 0x0A, "\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf8(byteText(c.byte), c.codePage), c.utf8)
            << c.codePage << " byte 0x" << std::hex << c.byte;
        EXPECT_EQ(FromUtf8(c.utf8, c.codePage), byteText(c.byte));
    }
}

TEST(CodePage, TextConvertsBothWaysWithNulKept) {
    // The literal is split after \xE1 because the following 'e' would be read as another hex
    // digit. The length 19 is given explicitly, since the NUL before the '!' would otherwise end
    // the string.
    std::string forum = std::string("Gr\x81\xE1"
                                    "e aus M\x81nchen\0!",
                                    19);
    std::string utf8 = ToUtf8(forum, kCodePage850);
    // The UTF-8 text is 22 bytes long: 19 characters, of which ü, ß and ü take two bytes each.
    EXPECT_EQ(utf8, std::string("Grüße aus München\0!", sizeof("Grüße aus München\0!") - 1));
    EXPECT_EQ(FromUtf8(utf8, kCodePage850), forum);
}

// A well-formed character that the page lacks gives one '?', however many bytes it has: the six
// bytes of 日本 give two. A malformed sequence gives one '?' per bad byte, and decoding resumes at
// the next byte, so the '(' after a lone \xC3 is kept.
TEST(CodePage, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
    struct Case {
        const char* utf8;
        const char* expected850;
    };
    const Case cases[] = {
        {"a€b", "a?b"},               // no euro sign in 850
        {"\xC3", "?"},                // cut-off sequence
        {"\xC3(x", "?(x"},            // bad continuation byte
        {"\xC0\xAF", "??"},           // overlong '/'
        {"\xED\xA0\x80", "???"},      // surrogate
        {"\xF4\x90\x80\x80", "????"}, // beyond U+10FFFF
        {"\xFF"
         "a",
         "?a"},         // never a lead byte
        {"日本", "??"}, // one '?' per character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromUtf8(c.utf8, kCodePage850), c.expected850) << c.utf8;
    }
}

// A letter changes only if its capital is in the same page: á is 0xA0 in both, becomes 0xB5 in 850
// and stays in 437, which has no Á. In 932, 0x82 is a lead byte and 0xB1 is katakana, so neither
// changes.
TEST(CodePage, UpperCaseFollowsTheCodePage) {
    struct Case {
        int codePage;
        int lower;
        int upper;
    };
    const Case cases[] = {
        {kCodePage850, 'a', 'A'},   {kCodePage850, 'z', 'Z'},   {kCodePage850, 0x82, 0x90}, // é É
        {kCodePage850, 0x81, 0x9A}, {kCodePage850, 0x84, 0x8E}, {kCodePage850, 0x9B, 0x9D}, // ü ä ø
        {kCodePage850, 0xA0, 0xB5}, {kCodePage850, 0xC6, 0xC7}, {kCodePage850, 0xE7, 0xE8}, // á ã þ
        {kCodePage850, 0xD0, 0xD1}, {kCodePage850, 0xEC, 0xED}, {kCodePage850, 0x91, 0x92}, // ð ý æ
        {kCodePage850, 0xE1, 0xE1}, {kCodePage850, 0x98, 0x98}, {kCodePage850, 0xD5, 0xD5}, // ß ÿ ı
        {kCodePage850, 0x90, 0x90}, {kCodePage850, 0xE6, 0xE6}, {kCodePage850, '1', '1'}, // É µ 1
        {kCodePage437, 0x82, 0x90}, {kCodePage437, 0xA4, 0xA5}, {kCodePage437, 0x87, 0x80}, // é ñ ç
        {kCodePage437, 0xA0, 0xA0}, {kCodePage437, 0xE5, 0xE5}, {kCodePage437, 0x9B, 0x9B}, // á σ ¢
        {kCodePage932, 'q', 'Q'},   {kCodePage932, 0x82, 0x82}, {kCodePage932, 0xB1, 0xB1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUpper(static_cast<unsigned char>(c.lower), c.codePage), c.upper)
            << c.codePage << " byte 0x" << std::hex << c.lower;
    }
}

TEST(CodePage, UpperCaseOnlyChangesLettersAndIsStable) {
    for (int codePage : {kCodePage437, kCodePage850}) {
        const unsigned char* upper = UpperCaseTable(codePage);
        for (int b = 0; b < 256; ++b) {
            // Folding twice must equal folding once, as in 'a' to 'A' to 'A'; otherwise two
            // spellings of a word could fold to different bytes.
            EXPECT_EQ(upper[upper[b]], upper[b]) << codePage << " byte " << b;
            if (upper[b] != b) {
                // A changed byte is a small letter whose capital is in the page.
                std::string small = ToUtf8(byteText(b), codePage);
                std::string capital = ToUtf8(byteText(upper[b]), codePage);
                EXPECT_NE(small, capital);
            }
        }
    }
}

TEST(CodePage, FoldTableMakesAccentedSearchCaseInsensitive) {
    const unsigned char* fold = UpperCaseTable(kCodePage850);
    std::string a = FromUtf8("MÜNCHEN ÉTÉ ØRE", kCodePage850);
    std::string b = FromUtf8("münchen été øre", kCodePage850);
    // Both are 15 bytes in 850, one per character, so they can be compared position by position.
    // Stopping here on a mismatch keeps the loop from reading past the end of b.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter where char is signed: Ü is 0x9A there and would index the table with a
        // negative number.
        EXPECT_EQ(fold[static_cast<unsigned char>(a[i])], fold[static_cast<unsigned char>(b[i])])
            << "position " << i;
    }
    EXPECT_EQ(ToUpper(b, kCodePage850), a);
}

// "ABD" against "abc" shows that the folded bytes decide: unfolded, 'A' (0x41) would sort before
// 'a' (0x61) and turn the sign around. A string that is a prefix of the other sorts first.
TEST(CodePage, CompareIgnoringCaseOrdersThroughTheFoldTable) {
    struct Case {
        const char* a; // UTF-8, converted to 850
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"münchen", "MÜNCHEN", 0}, {"abc", "abd", -1}, {"ABD", "abc", 1},
        {"abc", "ab", 1},          {"", "", 0},        {"", "a", -1},
    };
    for (const Case& c : cases) {
        const int order = CompareIgnoringCase(FromUtf8(c.a, kCodePage850),
                                              FromUtf8(c.b, kCodePage850), kCodePage850);
        // Reduces the result to -1, 0 or 1, because its size is not part of the contract tested
        // here.
        EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(CodePage, DoubleByteLeadRanges) {
    auto ranges = LeadByteRanges(kCodePage932);
    // Stops the test here on a wrong count, since the next lines index both ranges.
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].first, 0x81);
    EXPECT_EQ(ranges[0].last, 0x9F);
    EXPECT_EQ(ranges[1].first, 0xE0);
    EXPECT_EQ(ranges[1].last, 0xFC);
    EXPECT_TRUE(LeadByteRanges(kCodePage850).empty());
    EXPECT_TRUE(LeadByteRanges(kCodePage437).empty());

    struct Case {
        int byte;
        bool lead;
    };
    // Takes the first and last byte of both ranges and their outer neighbours, which catches a
    // bound that is off by one.
    const Case cases[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
                          {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(c.byte), kCodePage932), c.lead) << c.byte;
        EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(c.byte), kCodePage850));
    }
}

TEST(CodePage, Page932ConvertsAsciiAndKatakanaOnly) {
    // "A", a double-byte character, half-width katakana A, "b", a lead byte
    // cut off at the end.
    std::string text = "A\x82\xA0\xB1"
                       "b\x88";
    // 0x82 0xA0 is one character and gives one '?', 0xB1 becomes U+FF71, and the 0x88 at the end,
    // which lacks its trail byte, gives a '?' of its own.
    EXPECT_EQ(ToUtf8(text, kCodePage932), "A?\uFF71b?");
    EXPECT_EQ(FromUtf8("x\uFF71日", kCodePage932), "x\xB1?");
}

TEST(CodePage, Page932UpperCaseLeavesTrailBytesAlone) {
    // 0x82 0x61 is a double-byte character whose trail byte is 'a'.
    std::string text = "ab\x82"
                       "ac\x82";
    // The 'a' after 0x82 is a trail byte and stays, while the 'c' after the pair is upper-cased
    // again. The 0x82 at the end has no trail byte and must not lead the loop past the string.
    ToUpperInPlace(text, kCodePage932);
    EXPECT_EQ(text, "AB\x82"
                    "aC\x82");

    // The overload for a NUL-terminated buffer writes in place, hence an array and not a pointer
    // to a literal.
    char buffer[] = "x\x81"
                    "a"
                    "y";
    ToUpperInPlace(buffer, kCodePage932);
    EXPECT_STREQ(buffer, "X\x81"
                         "aY");

    // The same bytes in a single-byte page: 0x82 is é and becomes 0x90, and the 'a' behind it is
    // an ordinary letter.
    std::string single = "ab\x82"
                         "ac";
    ToUpperInPlace(single, kCodePage850);
    EXPECT_EQ(single, "AB\x90"
                      "AC");
}

TEST(CodePage, ProcessCodePageSetterRefusesUnknownPages) {
    // The code page belongs to the whole process, so it is saved here and set back at the end for
    // the tests that follow.
    int before = ProcessCodePage();
    SetProcessCodePage(kCodePage437);
    EXPECT_EQ(ProcessCodePage(), kCodePage437);
    EXPECT_EQ(ToUtf8("\x9B"), "¢");
    // An unknown page selects 850. As 437 was set just before, a setter that merely ignored the
    // call would fail here.
    SetProcessCodePage(1252);
    EXPECT_EQ(ProcessCodePage(), kCodePage850);
    SetProcessCodePage(before);
}

// The process code page is read from the environment once, so each value is
// tried in a fresh run of this program.
constexpr char kExpectVariable[] = "CODEPAGE_TEST_EXPECTED";

TEST(CodePage, ProcessCodePageComesFromTheEnvironment) {
    // This branch runs in the child started below. It has to come first, or the child would start
    // children of its own.
    if (const char* expected = std::getenv(kExpectVariable)) {
        EXPECT_EQ(ProcessCodePage(), std::atoi(expected));
        return;
    }
    struct Case {
        const char* value; // nullptr: unset
        int expected;
    };
    // A value counts only as a whole: "43x" is not cut down to a number but gives 850, like an
    // unset variable or the unknown page 1252.
    const Case cases[] = {{nullptr, 850}, {"437", 437},  {"932", 932},
                          {"850", 850},   {"1252", 850}, {"43x", 850}};
    for (const Case& c : cases) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (c.value != nullptr) {
                setenv("TALVORN_CODEPAGE", c.value, 1);
            } else {
                unsetenv("TALVORN_CODEPAGE");
            }
            setenv(kExpectVariable, std::to_string(c.expected).c_str(), 1);
            // Runs this same program again with this one test, so the variable is read afresh.
            // execl returns only on failure, and _exit(127) then ends the child without running
            // the rest of the parent's tests in it.
            execl("/proc/self/exe", "codepage_test",
                  "--gtest_filter=CodePage.ProcessCodePageComesFromTheEnvironment", nullptr);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The child's exit status carries its result, as a gtest program returns nonzero when an
        // expectation failed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "TALVORN_CODEPAGE=" << (c.value ? c.value : "(unset)");
    }
}

TEST(CountryInfo, FieldsFollowTheLocaleFormats) {
    struct Case {
        const char* dateFormat;
        const char* timeFormat;
        const char* decimal;
        const char* thousands;
        DateOrder order;
        char dateSeparator;
        char timeSeparator;
        bool clock24;
        char decimalSeparator;
        char thousandsSeparator;
        char listSeparator;
    };
    // The list separator is ';' where the decimal sign is a comma. An empty thousands separator,
    // or one equal to the decimal sign, is replaced by the other of '.' and ',', and the
    // multi-byte U+202F becomes a plain space.
    const Case cases[] = {
        {"%m/%d/%y", "%H:%M:%S", ".", "", DateOrder::MonthDayYear, '/', ':', true, '.', ',', ','},
        {"%d.%m.%Y", "%T", ",", ".", DateOrder::DayMonthYear, '.', ':', true, ',', '.', ';'},
        {"%Y-%m-%d", "%H.%M", ",", "\u202F", DateOrder::YearMonthDay, '-', '.', true, ',', ' ',
         ';'},
        {"%D", "%r", ".", ",", DateOrder::MonthDayYear, '/', ':', false, '.', ',', ','},
        {"%d/%m/%Y", "%I:%M:%S %p", ",", ",", DateOrder::DayMonthYear, '/', ':', false, ',', '.',
         ';'},
        {"%F", "%R", ".", ",", DateOrder::YearMonthDay, '-', ':', true, '.', ',', ','},
    };
    for (const Case& c : cases) {
        CountryInfo info =
            CountryInfoFromLocale(c.dateFormat, c.timeFormat, c.decimal, c.thousands);
        EXPECT_EQ(info.dateOrder, c.order) << c.dateFormat;
        EXPECT_EQ(info.dateSeparator, c.dateSeparator) << c.dateFormat;
        EXPECT_EQ(info.timeSeparator, c.timeSeparator) << c.timeFormat;
        EXPECT_EQ(info.clock24, c.clock24) << c.timeFormat;
        EXPECT_EQ(info.decimalSeparator, c.decimalSeparator);
        EXPECT_EQ(info.thousandsSeparator, c.thousandsSeparator) << c.dateFormat;
        EXPECT_EQ(info.listSeparator, c.listSeparator);
    }
}

TEST(CountryInfo, MissingFieldsKeepDefaults) {
    // Null pointers and an empty string both count as missing.
    CountryInfo info = CountryInfoFromLocale(nullptr, "", nullptr, nullptr);
    EXPECT_EQ(info.dateOrder, DateOrder::MonthDayYear);
    EXPECT_EQ(info.dateSeparator, '/');
    EXPECT_EQ(info.timeSeparator, ':');
    EXPECT_EQ(info.decimalSeparator, '.');
    EXPECT_EQ(info.codePage, ProcessCodePage());
}

TEST(CountryInfo, PosixLocaleGivesUsualSeparators) {
    // LC_ALL outranks the other locale variables, so the user's settings do not matter here. It is
    // removed before the checks so that a later test does not inherit it.
    setenv("LC_ALL", "C", 1);
    CountryInfo info = QueryCountryInfo();
    unsetenv("LC_ALL");
    EXPECT_EQ(info.dateSeparator, '/');
    EXPECT_EQ(info.timeSeparator, ':');
    EXPECT_EQ(info.decimalSeparator, '.');
    EXPECT_TRUE(info.clock24);
}

} // namespace
