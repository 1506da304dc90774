/*
 * Checks the path operations of the file dialog by calling them with literal names and comparing
 * kinds, texts and result codes. A name is followed through the stages it would pass: taken apart
 * from its end, validated, made absolute against a remembered directory, and cut into requested
 * parts. Qualification runs here mostly on names that validation has accepted. The character
 * functions below them depend on a code page that is loaded for the whole process, so the
 * double-byte tests load 932 before their first call, and the fixture puts 850 back.
 */
#include "stddlgs/nls.h"
#include "stddlgs/pathname.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace stddlgs {
namespace {

// The loaded code page outlives a test, so it is set on both sides: a test that loads 932 cannot
// change how the next one reads its bytes.
class PathNames : public ::testing::Test {
protected:
    void SetUp() override { LoadNationalLanguageFor(850); }
    void TearDown() override { LoadNationalLanguageFor(850); }
};

// The text is borrowed from the string vector the caller passed to Tokens, so it is valid only
// while that vector is alive and unchanged.
struct Token {
    int kind;
    const char* text;
};

// Takes a path apart from the end and returns the kinds and texts.
std::vector<Token> Tokens(const char* path, std::vector<std::string>& texts) {
    std::string work(path);
    // The tokenizer shortens the path in place, so it works on a writable copy, padded with NULs
    // to the length passed as its size.
    work.resize(300, '\0');
    char element[300];
    std::vector<Token> tokens;
    texts.clear();
    // Tokens keep pointers into these strings. Without room for the 32 entries the loop can add, a
    // reallocation would move short strings and leave earlier pointers dangling.
    texts.reserve(32);
    for (int guard = 0; guard < 32; ++guard) {
        int kind = 0;
        const int result =
            TakeLastElement(work.data(), work.size(), element, sizeof element, &kind);
        texts.emplace_back(element);
        tokens.push_back({kind, texts.back().c_str()});
        // Tested after the push, so the closing TK_END is part of the list and counts in the
        // expected sizes.
        if (result == 0)
            break;
    }
    return tokens;
}

TEST_F(PathNames, TheTokenizerTakesElementsFromTheEnd) {
    std::vector<std::string> texts;
    const auto tokens = Tokens("C:\\FORA\\X.TXT", texts);
    ASSERT_EQ(tokens.size(), 6u);
    // The extension comes without its dot, which stays on the name as "X."; a directory keeps its
    // trailing separator. The root after "C:" is an element of its own.
    const Token expected[] = {{TK_EXT, "TXT"}, {TK_NAME, "X."},  {TK_DIR, "FORA\\"},
                              {TK_ROOT, "\\"}, {TK_DRIVE, "C:"}, {TK_END, ""}};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].kind, expected[i].kind) << i;
        EXPECT_STREQ(tokens[i].text, expected[i].text) << i;
    }
}

// Three elements and the end: FILE, the backslash behind SHARE as the root, then server and share
// together.
TEST_F(PathNames, ANetworkNameIsOneElementAndItsShareEndsInARoot) {
    std::vector<std::string> texts;
    const auto tokens = Tokens("\\\\SRV\\SHARE\\FILE", texts);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].kind, TK_NAME);
    EXPECT_EQ(tokens[1].kind, TK_ROOT);
    EXPECT_EQ(tokens[2].kind, TK_NET);
    EXPECT_STREQ(tokens[2].text, "\\\\SRV\\SHARE");
    EXPECT_EQ(tokens[3].kind, TK_END);
}

TEST_F(PathNames, SingleElementsAreClassified) {
    struct Case {
        const char* path;
        int kind;
        const char* element;
    };
    // Dots are classified by what follows and precedes them. "..\" is a parent but ".." without a
    // separator is TK_BAD, and ".\" is the current directory only at the start: in "\A\.\" it is
    // an ordinary TK_DIR.
    const Case cases[] = {
        {"", TK_END, ""},
        {"   ", TK_END, ""},
        {"X", TK_NAME, "X"},
        {"  X.  ", TK_NAME, "X."},
        {"C:", TK_DRIVE, "C:"},
        {"AB:", TK_BADCOLON, ""},
        {"\\", TK_ROOT, "\\"},
        {"/", TK_ROOT, "/"},
        {"..\\", TK_PARENT, "..\\"},
        {".\\", TK_CURRENT, ".\\"},
        {"./", TK_CURRENT, "./"},
        {"..X\\", TK_DIR, "..X\\"},
        {"...\\", TK_DIR, "...\\"},
        {".", TK_BAD, "."},
        {"..", TK_BAD, ".."},
        {"C:.", TK_BAD, "."},
        {"C:..", TK_BAD, ".."},
        {"\\A\\..", TK_BAD, ".."},
        {"\\A\\::", TK_BAD, ":"},
        {"\\\\", TK_BAD, "\\"},
        {"A|B", TK_BAD, "A|B"},
        {"C:\\", TK_ROOT, "\\"},
        {"C:X\\", TK_DIR, "X\\"},
        {"C:..\\", TK_PARENT, "..\\"},
        {"\\A\\..\\", TK_PARENT, "..\\"},
        {"\\A\\.\\", TK_DIR, ".\\"},
        {"\\A\\..X\\", TK_DIR, "..X\\"},
    };
    for (const Case& c : cases) {
        std::string path(c.path);
        path.resize(64, '\0');
        char element[64];
        int kind = 0;
        // One call only, so the kind is that of the last element: "C:\" reports its root, not its
        // drive.
        TakeLastElement(path.data(), path.size(), element, sizeof element, &kind);
        EXPECT_EQ(kind, c.kind) << c.path;
        EXPECT_STREQ(element, c.element) << c.path;
    }
}

TEST_F(PathNames, ValidationFollowsTheTable) {
    struct Case {
        const char* text;
        int error;
    };
    // Climbing above a root is error 13, as in "C:\..\X.TXT". The relative "..\..\X.TXT" passes,
    // because how far it may climb depends on the remembered directory, which only qualification
    // knows.
    const Case cases[] = {
        {"X.TXT", 0},
        {"C:\\FORA\\..\\X.TXT", 0},
        {"C:\\..\\X.TXT", 13},
        {"\\..\\A", 13},
        {"..\\..\\X.TXT", 0},
        {"SUB\\X.TXT", 0},
        {"AB:FILE", 12},
        {"A|B.TXT", 16},
        {"A<B", 16},
        {"A>B", 16},
        {"A\"B", 16},
        {"\\\\SRV\\SHARE\\FILE", 0},
        {"\\\\SRV\\SHARE", 0},
        {"C:\\\\SRV\\SHARE", 14},
        {"\\\\SRV\\SHARE\\\\", 15},
        {"C:", 0},
        {"C:\\", 0},
        {"C:X.TXT", 0},
        {"C:.\\X", 0},
        {".\\X", 0},
        {"\\FORA\\.\\X", 0},
        {"A\\.\\X", 0},
        {".TXT", 10},
        {".", 15},
        {"..", 15},
        {"C:.", 15},
        {"C:\\FORA\\..", 15},
        {"C:\\FORA\\.", 15},
        {"C:\\...\\A", 0},
        {"C:\\FORA\\..X\\A.TXT", 0},
        {"\\\\", 15},
        {"A\\\\B", 11},
        {"C:D:", 15},
        {"\\C:", 15},
        {"X:\\A:B", 11},
        {"C:\\A\\*.TXT", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidateName(c.text), c.error) << c.text;
}

// The qualified text is compared only when the result is 0, so failing rows leave it empty.
struct Qualified {
    const char* text;
    const char* currentDrive;
    const char* rememberedC;
    int result;
    const char* qualified;
};

std::string RememberedD = "\\DATA\\";

void ExpectQualified(const Qualified& c) {
    // The callback hands out a pointer into this string, so it must live until QualifyName has
    // returned.
    const std::string rememberedC = c.rememberedC;
    QualifyContext context;
    context.currentDrive = c.currentDrive;
    context.rememberedDirectory = [&](const char* drive) -> const char* {
        if (CompareNoCase(drive, "C:") == 0)
            return rememberedC.c_str();
        if (CompareNoCase(drive, "D:") == 0)
            return RememberedD.c_str();
        return "\\";
    };
    char text[kPathBuffer];
    std::snprintf(text, sizeof text, "%s", c.text);
    // A failed assertion returns from this helper only; the caller's loop goes on with the next
    // row.
    ASSERT_EQ(ValidateName(text), 0) << c.text;
    EXPECT_EQ(QualifyName(text, sizeof text, context), c.result) << c.text;
    if (c.result == 0) {
        EXPECT_STREQ(text, c.qualified) << c.text;
    }
}

TEST_F(PathNames, QualificationMakesNamesAbsolute) {
    const Qualified cases[] = {
        {"C:\\FORA\\..\\X.TXT", "C:", "\\", 0, "C:\\X.TXT"},
        {"..\\..\\X.TXT", "C:", "\\FORA\\", 5, ""},
        {"..\\X.TXT", "C:", "\\FORA\\", 0, "\\X.TXT"},
        {"SUB\\X.TXT", "C:", "\\FORA\\", 0, "\\FORA\\SUB\\X.TXT"},
        {"X.TXT", "C:", "\\FORA\\", 0, "X.TXT"},
        {"C:X.TXT", "C:", "\\FORA\\", 0, "C:X.TXT"},
        {".\\X.TXT", "C:", "\\FORA\\", 0, "\\FORA\\X.TXT"},
        {"C:.\\X", "D:", "\\FORA\\", 0, "C:\\FORA\\X"},
        {"D:..\\X", "C:", "\\FORA\\", 0, "D:\\X"},
        {"\\\\SRV\\SHARE\\A\\..\\F", "C:", "\\", 0, "\\\\SRV\\SHARE\\F"},
        {"C:/FORA/SUB/X", "C:", "\\", 0, "C:\\FORA\\SUB\\X"},
        // ".." only counts as a parent when it is the whole component.
        {"\\FORA\\..X\\A.TXT", "C:", "\\", 0, "\\FORA\\..X\\A.TXT"},
        {"C:\\...\\A", "C:", "\\", 0, "C:\\...\\A"},
        // A "." directory leaves pending ".." alone.
        {"C:\\FORA\\.\\..\\X", "C:", "\\", 0, "C:\\X"},
        // ".." left over after dropped directories climb the remembered one.
        {"A\\..\\..\\X", "C:", "\\FORA\\", 0, "\\X"},
        {"A\\..\\..\\X", "C:", "\\", 5, ""},
        {".\\A\\..\\..\\X", "C:", "\\FORA\\", 0, "\\X"},
        // A name is relative unless it starts at a root.
        {"A\\..\\B\\X", "C:", "\\FORA\\", 0, "\\FORA\\B\\X"},
        {"C:A\\..\\B\\X", "C:", "\\FORA\\", 0, "C:\\FORA\\B\\X"},
        {"C:\\A\\..\\..\\X", "C:", "\\FORA\\", 5, ""},
        {"SUB\\", "C:", "\\FORA\\", 0, "\\FORA\\SUB\\"},
    };
    for (const Qualified& c : cases)
        ExpectQualified(c);
}

TEST_F(PathNames, QualificationThatDoesNotFitGivesSix) {
    QualifyContext context;
    context.currentDrive = "C:";
    const std::string deep = "\\" + std::string(125, 'A') + "\\" + std::string(125, 'B') + "\\";
    context.rememberedDirectory = [&](const char*) { return deep.c_str(); };
    char text[kPathBuffer] = "SUB\\NAME.TXT";
    // The remembered directory has 253 characters and the name 12, so 265 and the NUL are needed.
    // The refused name must be left untouched.
    EXPECT_EQ(QualifyName(text, sizeof text, context), 6);
    EXPECT_STREQ(text, "SUB\\NAME.TXT");
    char fits[kPathBuffer] = "S\\N";
    // 1 + 125 + 1 + 125 + 1 + "S\N" = 256 characters and the NUL.
    EXPECT_EQ(QualifyName(fits, 257, context), 0);
    // The successful call replaced the buffer with the long name, so the short one is put back
    // before trying one byte less.
    std::snprintf(fits, sizeof fits, "S\\N");
    EXPECT_EQ(QualifyName(fits, 256, context), 6);
}

TEST_F(PathNames, PartsComeBackInTheirOrder) {
    struct Case {
        const char* text;
        int mask;
        int result;
        const char* part;
    };
    // Result 0 means the part was found and 1 that the name has none; the output must then be an
    // empty string. Stopping at the directory gives just the last one, "SUB\", instead of the
    // whole path.
    const Case cases[] = {
        {"C:\\FORA\\SUB\\X.TXT", kPartName, 0, "X.TXT"},
        {"C:\\FORA\\SUB\\X.TXT", kPartDirectory, 0, "\\FORA\\SUB\\"},
        {"C:\\FORA\\SUB\\X.TXT", kPartDrive, 0, "C:"},
        {"C:\\FORA\\SUB\\X.TXT", kPartNet, 1, ""},
        {"\\\\SRV\\SHARE\\X", kPartDriveOrNet, 0, "\\\\SRV\\SHARE"},
        {"C:\\FORA\\SUB\\X.TXT", kPartStopAtDirectory | TK_DIR, 0, "SUB\\"},
        {"C:\\FORA\\", kPartName, 1, ""},
        {"*.FOR", kPartName, 0, "*.FOR"},
    };
    for (const Case& c : cases) {
        char out[kPathBuffer];
        EXPECT_EQ(ExtractParts(c.text, c.mask, sizeof out, out), c.result) << c.text;
        EXPECT_STREQ(out, c.part) << c.text;
    }
    char small[6];
    // "\FORA\" needs 7 bytes with its NUL and gives 2; "\FOR\" needs exactly the 6 there are.
    EXPECT_EQ(ExtractParts("C:\\FORA\\X", kPartDirectory, sizeof small, small), 2);
    EXPECT_EQ(ExtractParts("C:\\FOR\\X", kPartDirectory, sizeof small, small), 0);
    EXPECT_STREQ(small, "\\FOR\\");
}

// --- Double-byte texts (code page 932: lead bytes 0x81-0x9F, 0xE0-0xFC)

TEST_F(PathNames, ALeadByteBeforeTheTerminatorIsOneCharacter) {
    LoadNationalLanguageFor(932);
    // The lead byte has no second byte here, so the step is one byte and does not jump over the
    // NUL.
    EXPECT_EQ(NextChar("A\x81", 1), 2u);
    EXPECT_EQ(NextChar("A\x81", 2), 2u);
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(NextChar("\x81\x5C"
                       "B",
                       0),
              2u);
    EXPECT_EQ(PrevChar("\x81\x5C"
                       "B",
                       2),
              0u);
    EXPECT_EQ(PrevChar("\x81\x5C"
                       "B",
                       0),
              kNoPosition);
    // The same bytes under a single-byte code page: 0x81 is now a character by itself.
    LoadNationalLanguageFor(850);
    EXPECT_EQ(NextChar("\x81\x5C"
                       "B",
                       0),
              1u);
}

TEST_F(PathNames, ASecondByteEqualToTheBackslashDoesNotSplit) {
    LoadNationalLanguageFor(932);
    const char* name = "C:\\FORA\\\x95\x5C.TXT";
    EXPECT_EQ(ValidateName(name), 0);
    char out[kPathBuffer];
    EXPECT_EQ(ExtractParts(name, kPartName, sizeof out, out), 0);
    EXPECT_STREQ(out, "\x95\x5C.TXT");
    EXPECT_EQ(ExtractParts(name, kPartDirectory, sizeof out, out), 0);
    EXPECT_STREQ(out, "\\FORA\\");
    // The 0x5C at index 1 is the second half of a character, so the first real backslash is at 2.
    EXPECT_EQ(FindChar("\x95\x5C\\", '\\'), 2u);
    EXPECT_EQ(FindSubstring("\x95\x5C\\X", "\\X"), 2u);
}

TEST_F(PathNames, DoubleByteBlanksAreTrimmedOnlyAtTheEnds) {
    LoadNationalLanguageFor(932);
    // 0x81 0x40 is the double-byte blank. The one between A and B must survive.
    char text[] = "\x81\x40 A\x81\x40"
                  "B.TXT \x81\x40";
    TrimBlanks(text, kTrimLeading | kTrimTrailing);
    EXPECT_STREQ(text, "A\x81\x40"
                       "B.TXT");
}

TEST_F(PathNames, CopiesAreCutAtACharacterBoundary) {
    LoadNationalLanguageFor(932);
    char out[4];
    // Three bytes fit beside the NUL, but the third would be a lone lead byte, so the copy ends
    // after "AB" and reports the cut.
    EXPECT_FALSE(CopyText(out, sizeof out, "AB\x81\x40", 4));
    EXPECT_STREQ(out, "AB");
    EXPECT_TRUE(CopyText(out, sizeof out, "A\x81\x40", 3));
    EXPECT_STREQ(out, "A\x81\x40");
    std::string path = "X\\AB\x81\x40";
    path.resize(16, '\0');
    int kind = 0;
    // The tokenizer must cut an element that is too long for its buffer at the same boundary.
    TakeLastElement(path.data(), path.size(), out, sizeof out, &kind);
    EXPECT_EQ(kind, TK_NAME);
    EXPECT_STREQ(out, "AB");
}

TEST_F(PathNames, CaseIsIgnoredForSingleByteLettersOnly) {
    LoadNationalLanguageFor(932);
    EXPECT_EQ(CompareNoCase("c:\\fora", "C:\\FORA"), 0);
    // The second bytes equal ASCII "a" and "A"; folding byte by byte would wrongly make these two
    // characters equal.
    EXPECT_NE(CompareNoCase("\x82\x61", "\x82\x41"), 0);
    EXPECT_EQ(CompareNoCaseN("abcX", "ABCY", 3), 0);
    EXPECT_NE(CompareNoCaseN("abcX", "ABCY", 4), 0);
    EXPECT_EQ(CountLeading("  \\X", " \\"), 3u);
    // The count passes over the 0x5C inside the double-byte character at 2 and stops at the
    // separator at 4.
    EXPECT_EQ(SpanTo("AB\x95\x5C\\", "\\"), 4u);
}

} // namespace
} // namespace stddlgs
