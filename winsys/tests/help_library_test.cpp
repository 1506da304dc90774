// The help library format: panels, paragraphs, links, index and the
// reports for a broken file.

#include "winsys/help_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace winsys;

namespace {

// Panel 2044 sets indented lines between flush ones with no blank line around them, so paragraphs
// there can break on the change of indentation alone. The last brace in panel 101 closes nothing
// and has to survive as text.
const char* const kLibrary = R"(# The test library
@library Test Help
@contents 100
@helpforhelp 101
@panel 100 Contents of the test
See {2044} and {2046|the find dialog}.

Second paragraph
continues here.
@panel 101 How to use help
Press {{F1}} for help}.
@panel 2044 Set defaults
@index defaults
@index Editor file spec
Keys:
  F1    Help
  Esc   Cancel
After the table.
@panel 2046 Find
@index find
@index Case sensitive search
@@ starts with an at sign.
)";

// Flattens a paragraph so that one string comparison covers both words and link targets. A span
// with a nonzero linkPanel becomes "[id:text]"; for example {2046|the find dialog} gives
// "[2046:the find dialog]". A bare {2044} gives "[2044:]", because the parser leaves the text of
// such a link empty.
std::string spanText(const HelpParagraph& paragraph) {
    std::string text;
    for (const HelpSpan& span : paragraph.spans)
        text += span.linkPanel != 0 ? "[" + std::to_string(span.linkPanel) + ":" + span.text + "]"
                                    : span.text;
    return text;
}

} // namespace

TEST(HelpLibrary, ReadsPanelsTitlesAndDeclaredPanels) {
    HelpLibrary library;
    ASSERT_EQ(library.parse(kLibrary), HelpLoadResult::Ok) << library.error();
    EXPECT_EQ(library.title(), "Test Help");
    EXPECT_EQ(library.panelIds(), (std::vector<int>{100, 101, 2044, 2046}));
    EXPECT_EQ(library.panel(2044)->title, "Set defaults");
    EXPECT_EQ(library.contentsPanel(), 100);
    EXPECT_EQ(library.helpForHelpPanel(), 101);
    // An id without a panel gives null, so a caller has to test the pointer unless it knows the id
    // is there.
    EXPECT_EQ(library.panel(9999), nullptr);
}

TEST(HelpLibrary, JoinsLinesIntoParagraphsAndKeepsIndentedLines) {
    HelpLibrary library;
    ASSERT_EQ(library.parse(kLibrary), HelpLoadResult::Ok) << library.error();

    const HelpPanel& contents = *library.panel(100);
    // The blank line separates the two paragraphs, while the line break inside the second becomes
    // a single space.
    ASSERT_EQ(contents.paragraphs.size(), 2u);
    EXPECT_EQ(spanText(contents.paragraphs[0]), "See [2044:] and [2046:the find dialog].");
    EXPECT_EQ(spanText(contents.paragraphs[1]), "Second paragraph continues here.");

    const HelpPanel& defaults = *library.panel(2044);
    ASSERT_EQ(defaults.paragraphs.size(), 3u);
    EXPECT_EQ(spanText(defaults.paragraphs[0]), "Keys:");
    EXPECT_TRUE(defaults.paragraphs[1].preformatted);
    // Indented lines keep their leading blanks and are joined by a newline, where flowing text is
    // joined by a space.
    EXPECT_EQ(spanText(defaults.paragraphs[1]), "  F1    Help\n  Esc   Cancel");
    EXPECT_EQ(spanText(defaults.paragraphs[2]), "After the table.");
}

TEST(HelpLibrary, BracesAndAtSignsCanBeWrittenLiterally) {
    HelpLibrary library;
    ASSERT_EQ(library.parse(kLibrary), HelpLoadResult::Ok) << library.error();
    // Doubled braces each give one literal brace, and a single closing brace outside a link stands
    // for itself.
    EXPECT_EQ(spanText(library.panel(101)->paragraphs[0]), "Press {F1} for help}.");
    EXPECT_EQ(spanText(library.panel(2046)->paragraphs[0]), "@ starts with an at sign.");
}

TEST(HelpLibrary, IndexIsSortedWithoutRegardToCase) {
    HelpLibrary library;
    ASSERT_EQ(library.parse(kLibrary), HelpLoadResult::Ok) << library.error();
    std::vector<HelpIndexEntry> index = library.index();
    ASSERT_EQ(index.size(), 4u);
    // Plain byte order would put "Editor file spec" before "defaults", since ASCII capitals sort
    // ahead of small letters. Ignoring case gives Case, defaults, Editor, find.
    EXPECT_EQ(index[0].term, "Case sensitive search");
    EXPECT_EQ(index[0].panel, 2046);
    EXPECT_EQ(index[1].term, "defaults");
    EXPECT_EQ(index[2].term, "Editor file spec");
    EXPECT_EQ(index[2].panel, 2044);
    EXPECT_EQ(index[3].term, "find");
}

TEST(HelpLibrary, AcceptsCrLfLinesAndPanelsWithoutTitle) {
    HelpLibrary library;
    ASSERT_EQ(library.parse("@panel 7\r\nText\r\n  kept \r\n"), HelpLoadResult::Ok)
        << library.error();
    // With no title on the @panel line, one is made from the id, so a title is not left empty.
    EXPECT_EQ(library.panel(7)->title, "Panel 7");
    EXPECT_EQ(spanText(library.panel(7)->paragraphs[0]), "Text");
    // The carriage return and the blank after "kept" are dropped, but the two leading blanks stay
    // because they mark the line as preformatted.
    EXPECT_EQ(spanText(library.panel(7)->paragraphs[1]), "  kept");
}

TEST(HelpLibrary, BrokenLibrariesNameTheLine) {
    // The error is looked for as a part of the message, so an entry may stop before the message
    // ends.
    struct Case {
        const char* text;
        const char* error;
    };
    // Ids 0 and 65536 are both refused, while 1 is accepted. A @contents line may stand above the
    // panel it names, as in kLibrary, so whether that panel exists is known only after the whole
    // text is read; the message still gives the line of the directive.
    const Case cases[] = {
        {"", "no panels"},
        {"# only a comment\n", "no panels"},
        {"Text first\n@panel 1 A\n", "line 1: text before the first panel"},
        {"@panel 1 A\n@panel 1 B\n", "line 2: panel 1 is defined twice"},
        {"@panel 0 A\n", "line 1: \"0\" is not a panel id"},
        {"@panel 65536 A\n", "line 1: \"65536\" is not a panel id"},
        {"@panel x1 A\n", "line 1: \"x1\" is not a panel id"},
        {"@panel 1 A\n@frobnicate\n", "line 2: unknown directive \"@frobnicate\""},
        {"@panel 1 A\nsee {2\n", "line 2: a link without its closing"},
        {"@panel 1 A\nsee {two}\n", "line 2: \"{two}\" is not a link"},
        {"@panel 1 A\nsee {}\n", "line 2: \"{}\" is not a link"},
        {"@index early\n@panel 1 A\n", "line 1: an index term before the first panel"},
        {"@panel 1 A\n@index\n", "line 2: an empty index term"},
        {"@contents 5\n@panel 1 A\n", "line 1: the contents panel 5 is not in the library"},
        {"@panel 1 A\n@helpforhelp 9\n", "line 2: the help-for-help panel 9"},
    };
    for (const Case& c : cases) {
        HelpLibrary library;
        EXPECT_EQ(library.parse(c.text), HelpLoadResult::Invalid) << c.text;
        EXPECT_NE(library.error().find(c.error), std::string::npos)
            << "text: " << c.text << "\nerror: " << library.error();
    }
}

TEST(HelpLibrary, LinkToAMissingPanelStillLoads) {
    HelpLibrary library;
    ASSERT_EQ(library.parse("@panel 1 A\nsee {77}\n"), HelpLoadResult::Ok);
    // The link ends its paragraph, so it is the last span. Its id is kept although no such panel
    // exists, unlike a missing contents panel, which refuses the library.
    EXPECT_EQ(library.panel(1)->paragraphs[0].spans.back().linkPanel, 77);
}

TEST(HelpLibrary, LoadReportsAMissingFileAsNotFound) {
    HelpLibrary library;
    EXPECT_EQ(library.load("/nonexistent/dir/NONE.HLP"), HelpLoadResult::NotFound);
}

TEST(HelpLibrary, LoadReadsAFile) {
    std::string path = testing::TempDir() + "help_library_test.hlp";
    {
        // The inner block closes the stream, so the buffered text is in the file before load opens
        // it.
        std::ofstream file(path, std::ios::binary);
        file << kLibrary;
    }
    HelpLibrary library;
    EXPECT_EQ(library.load(path), HelpLoadResult::Ok) << library.error();
    EXPECT_EQ(library.panelIds().size(), 4u);
    std::remove(path.c_str());
}

// A library is read whole however large it is, up to the limit; one byte
// more is refused.
TEST(HelpLibrary, LoadReadsUpToTheLimitAndRefusesALargerFile) {
    const std::string path = testing::TempDir() + "help_library_size_test.hlp";
    const std::string head = "@library Big\n@panel 1 First\n";
    const std::string tail = "\n@panel 2 Last\nEnd.\n";
    // Fills panel 1 with one long line so that the file has exactly the size asked for. Head and
    // tail take 28 and 20 bytes, so the filler is size - 48; a size below 48 would wrap the
    // unsigned subtraction.
    auto write = [&](std::size_t size) {
        std::ofstream file(path, std::ios::binary);
        file << head << std::string(size - head.size() - tail.size(), 'x') << tail;
    };
    HelpLibrary library;
    write(kMaxHelpLibraryBytes);
    ASSERT_EQ(library.load(path), HelpLoadResult::Ok) << library.error();
    // Panel 2 stands in the last bytes of the file, so finding it shows that the text was read to
    // its end.
    EXPECT_EQ(library.panelIds(), (std::vector<int>{1, 2}));
    write(kMaxHelpLibraryBytes + 1);
    EXPECT_EQ(library.load(path), HelpLoadResult::Invalid);
    EXPECT_NE(library.error().find("larger than"), std::string::npos) << library.error();
    std::remove(path.c_str());
}
