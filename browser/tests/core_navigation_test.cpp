// Navigation: appends, subjects, one-append view, go to line, keeping the
// current line in view, refresh, the drop list and the forum-by-name path.

#include "browser/core/navigation.h"
#include "browser/core/navigation_open.h"
#include "browser/core/prefixes.h"
#include "browser/core/reader.h"
#include "browser/core/view.h"
#include "browser/tests/core_reader_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace browser {
namespace {

using testing::TempDrive;

// The drive is made on the first call and then shared by the tests that use it, so a file written
// in one test is still there for the next; give new files names of their own.
TempDrive& Drive() {
    static TempDrive drive;
    return drive;
}

// A window over lines held in memory, with the prefixes of forum F.
class Nav {
public:
    // LineTable points into the strings of lines_, and Ui at the sink in the same object. The
    // strings must not change after this, and a copied Nav would still point into the one it was
    // copied from.
    explicit Nav(std::vector<std::string> lines) : lines_(std::move(lines)) {
        d_.Ui = &ui;
        std::snprintf(d_.FileName, sizeof d_.FileName, "C:\\CONF\\F.FOR");
        d_.LineCount = static_cast<int>(lines_.size());
        d_.LinesShown = d_.LineCount;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            d_.LineTable[i] = lines_[i].data();
        }
        d_.TopLine = 0;
        d_.LineHeight = 10;
        d_.ClientHeight = 50; // a page of 5 lines
        d_.CharWidth = 8;
        d_.ClientWidth = 400;
        // Comes after FileName is set: the headers that H builds carry the name F of that file,
        // and the append searches in these tests depend on the two agreeing.
        HeaderPrefixes(d_);
    }
    BrowserWindowData& operator*() { return d_; }
    BrowserWindowData* operator->() { return &d_; }
    RecordingUiSink ui;

private:
    std::vector<std::string> lines_;
    BrowserWindowData d_;
};

// n becomes the last digit of the seconds, so H(2) ends its time with 10:00:02. Keep it to one
// digit.
std::string H(int n) {
    return "----- F FORUM appended at 10:00:0" + std::to_string(n) + " on 93/01/01";
}

// Lines 0-1 before any append; appends at 2, 6, 10 and 13.
std::vector<std::string> FourAppends() {
    // Line numbers throughout the tests come from this list: 16 lines, the last being 15. The
    // subject lines are 3, 7, 11 and 14, with lengths 17, 21, 37 and 17. Adding or moving a line
    // shifts the expected values below.
    return {"preface",
            "more preface",
            H(1),
            "Subject: Printing",
            "body",
            "body",
            H(2),
            "Subject: Re: Printing",
            "reply body",
            "ref",
            H(3),
            "Subject: Re: Printing again and again",
            "x",
            H(4),
            "Subject: Printing",
            "last body"};
}

TEST(GotoAppend, NormalViewMovesBetweenHeaders) {
    Nav w(FourAppends());
    EXPECT_EQ(GotoAppend(*w, false, false), 2);
    EXPECT_EQ(GotoAppend(*w, false, false), 6);
    EXPECT_EQ(GotoAppend(*w, true, false), 2);
    EXPECT_EQ(GotoAppend(*w, true, false), -1);
    EXPECT_EQ(w.ui.LastMessage(), kNoMoreAppends);
    EXPECT_EQ(w->TopLine, 2) << "a failed step leaves the view";
}

TEST(GotoAppend, OneAppendViewShowsTheLastAppendToTheEndOfTheFile) {
    Nav w(FourAppends());
    w->TopLine = 11;
    SetOneAppendView(*w, true);
    EXPECT_EQ(w->AppStart, 10);
    EXPECT_EQ(w->AppEnd, 13);
    EXPECT_EQ(GotoAppend(*w, false, false), 13);
    EXPECT_EQ(w->AppEnd, w->LineCount);
    // Arriving at the last append succeeds and still leaves a message; the step after it is the
    // one that fails, with a different message.
    EXPECT_EQ(w.ui.LastMessage(), kLastAppend);
    EXPECT_EQ(GotoAppend(*w, false, false), -1);
    EXPECT_EQ(w.ui.LastMessage(), kNoMoreAppends);
    w.ui.Clear();
    EXPECT_EQ(GotoAppend(*w, true, true), 10);
    EXPECT_EQ(GotoAppend(*w, false, true), 13);
    EXPECT_TRUE(w.ui.messages.empty()) << "quiet steps say nothing";
}

TEST(NextAppend, LastAppendOpensAnotherForumWhenAskedTo) {
    struct Case {
        uint16_t flags;
        int16_t startList;
        std::vector<int> commands;
    };
    const Case cases[] = {
        {0, 0, {}},
        {kFlagNewForumOnLastAppend, 0, {kCmdViewAnotherFile}},
        {kFlagNewForumOnLastAppend, 1, {kCmdListRegisteredFora}},
    };
    for (const Case& c : cases) {
        Nav w(FourAppends());
        w->settings.Flags = c.flags;
        w->settings.StartList = c.startList;
        w->TopLine = 13;
        EXPECT_EQ(NextAppend(*w), -1);
        EXPECT_EQ(w.ui.commands, c.commands);
    }
}

TEST(PreviousAppend, StartsFromTheShownAppendAndNeedsTwoLines) {
    Nav w(FourAppends());
    w->TopLine = 8;
    SetOneAppendView(*w, true);
    w->TopLine = 9; // scrolled inside the append
    EXPECT_EQ(PreviousAppend(*w), 2);
    // With a single line the call ends early, without even the message that no append is left.
    Nav one({H(1)});
    EXPECT_EQ(PreviousAppend(*one), -1);
    EXPECT_TRUE(one.ui.messages.empty());
}

TEST(FollowSubject, FindsRepliesWithUpToFourMoreCharacters) {
    Nav w(FourAppends());
    w->TopLine = 2;
    SetOneAppendView(*w, true);
    // "Subject: Re: Printing" is 4 longer than "Subject: Printing"; the
    // "again and again" variation is far longer and is passed over.
    EXPECT_EQ(FollowSubject(*w, false), 6);
    EXPECT_EQ(w->AppStart, 6);
    // From the reply its own subject is followed; the one later hit is far
    // longer and does not count.
    EXPECT_EQ(FollowSubject(*w, false), -1);
    EXPECT_EQ(w.ui.LastMessage(), kNoMoreWithSubject);
    EXPECT_EQ(w->AppStart, 6);
}

TEST(FollowSubject, BackwardAndTheEndsOfTheChain) {
    Nav w(FourAppends());
    w->TopLine = 13;
    SetOneAppendView(*w, true);
    EXPECT_EQ(FollowSubject(*w, true), 6);
    EXPECT_EQ(FollowSubject(*w, true), -1);
    EXPECT_EQ(w.ui.LastMessage(), kNoMoreWithSubject);
}

TEST(FollowSubject, BackwardSearchPastARejectedHitOnTheFirstLineEnds) {
    // The only other hit is on line 0 and is rejected (no "Subject:"); the
    // search then goes on from line -1 and must stop there.
    Nav w({"Printing", H(1), "Subject: Printing", "body"});
    w->TopLine = 1;
    SetOneAppendView(*w, true);
    EXPECT_EQ(FollowSubject(*w, true), -1);
    EXPECT_EQ(w.ui.LastMessage(), kNoMoreWithSubject);
}

TEST(FollowSubject, AppendsAndPagesWithoutSubject) {
    Nav w({H(1), "no subject here", H(2), "Subject: x"});
    SetOneAppendView(*w, true);
    EXPECT_EQ(FollowSubject(*w, false), -1);
    EXPECT_EQ(w.ui.LastMessage(), kAppendHasNoSubject);

    Nav page({"a", "b", H(1), "Subject: x"});
    EXPECT_EQ(FollowSubject(*page, false), -1);
    EXPECT_EQ(page.ui.LastMessage(), kPageHasNoSubject);

    // Normal view with a header on top: the line after it holds the subject.
    Nav top({H(1), "Subject: Tea", "x", H(2), "Subject: Re: Tea"});
    EXPECT_EQ(FollowSubject(*top, false), 3);
}

TEST(OneAppendView, OnTakesTheAppendHoldingTheTopLineAndOffClearsTheRange) {
    Nav w(FourAppends());
    w->TopLine = 8;
    SetOneAppendView(*w, true);
    EXPECT_EQ(w->OneAppend, 1);
    EXPECT_EQ(w->AppStart, 6);
    EXPECT_EQ(w->TopLine, 6);
    EXPECT_EQ(w->AppEnd, 10);
    SetOneAppendView(*w, false);
    EXPECT_EQ(w->OneAppend, 0);
    EXPECT_EQ(w->AppStart, 0);
    EXPECT_EQ(w->AppEnd, 0);

    w->TopLine = 1; // before the first header
    SetOneAppendView(*w, true);
    EXPECT_EQ(w->AppStart, 0);
    EXPECT_EQ(w->AppEnd, 2);
}

TEST(BeginningAndEnd, OneAppendViewShowsTheFirstAndTheLastAppend) {
    Nav w(FourAppends());
    w->TopLine = 8;
    SetOneAppendView(*w, true);
    GoToEnd(*w);
    EXPECT_EQ(w->AppStart, 13);
    EXPECT_EQ(w->AppEnd, w->LineCount);
    GoToBeginning(*w);
    EXPECT_EQ(w->AppStart, 0);
    EXPECT_EQ(w->AppEnd, 2);

    Nav normal(FourAppends());
    GoToEnd(*normal);
    // The last full page is on top: 16 lines less a page of 5 gives 11, not the last header at 13.
    EXPECT_EQ(normal->TopLine, normal->LineCount - 5);
    GoToBeginning(*normal);
    EXPECT_EQ(normal->TopLine, 0);
}

TEST(GoToLine, ClampsTheNumberToTheLoadedLines) {
    struct Case {
        const char* entry;
        int curLine;
    };
    // Leading digits count and the rest is dropped, so "12abc" goes to 12 and "abc" to 0. Large
    // numbers end at 15, negative ones at 0. An empty entry is the one that is refused.
    const Case cases[] = {{"3", 3}, {"99999", 15}, {"-4", 0}, {"12abc", 12}, {"abc", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Nav w(FourAppends());
        EXPECT_TRUE(GoToLine(*w, c.entry));
        EXPECT_EQ(w->CurLine, c.curLine);
        // Together these two say that the line is on the page: TopLine <= CurLine < TopLine + 5.
        EXPECT_LE(w->TopLine, w->CurLine);
        EXPECT_GT(w->TopLine + 5, w->CurLine);
    }
    Nav w(FourAppends());
    EXPECT_FALSE(GoToLine(*w, ""));
    EXPECT_EQ(w.ui.errors, std::vector<std::string>{std::string(kEnterLineNumber)});
}

TEST(MakeCurLineVisible, MovesByWholePagesTowardTheLine) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
        lines.push_back("line " + std::to_string(i));
    }
    struct Case {
        int top;
        int cur;
        int expectedTop;
    };
    const Case cases[] = {
        {0, 3, 0},                               // already in view
        {0, 5, 5},                               // one page down
        {0, 27, 25},                             // five pages down
        {40, 38, 35}, {40, 12, 10}, {0, 99, 95}, // clamped to TopMax
    };
    for (const Case& c : cases) {
        Nav w(lines);
        w->TopLine = c.top;
        w->CurLine = c.cur;
        MakeCurLineVisible(*w);
        EXPECT_EQ(w->TopLine, c.expectedTop) << "from " << c.top << " to " << c.cur;
    }
}

TEST(MakeCurLineVisible, BringsTheFoundTextAcrossByClientWidths) {
    Nav w({"x"});
    w->TextWidth = 4000;
    w->HorzPos = 0;
    UpdateScrollAndStatus(*w);
    w->FoundLeft = 1000;
    MakeCurLineVisible(*w);
    // Two steps of the client width 400 give 800, whose view runs to 1200 and so holds 1000. Going
    // back to 10 takes the same two steps down to 0.
    EXPECT_EQ(w->HorzPos, 800);
    w->FoundLeft = 10;
    MakeCurLineVisible(*w);
    EXPECT_EQ(w->HorzPos, 0);
}

TEST(MakeCurLineVisible, OneAppendViewShowsTheAppendOfTheLine) {
    Nav w(FourAppends());
    SetOneAppendView(*w, true);
    w->CurLine = 11;
    MakeCurLineVisible(*w);
    EXPECT_EQ(w->AppStart, 10);
    w->CurLine = 0; // before the first append
    MakeCurLineVisible(*w);
    EXPECT_EQ(w->AppStart, 0);
    EXPECT_EQ(w->AppEnd, 2);
}

TEST(Refresh, ComparesTheFileStampWithTheOneTakenAtLoad) {
    testing::Window w;
    std::string path = Drive().Write("REFRESH.FOR", "----- R FORUM appended at 1\r\n");
    ASSERT_EQ(testing::ReadWhole(*w, path), ReadResult::Finished);
    EXPECT_FALSE(RefreshNeedsReload(*w));
    EXPECT_EQ(w.ui.LastMessage(), kUpToDate);
    // The stamp is set an hour back, so the file now looks older than at load. A reload is still
    // wanted: any difference counts, not just a newer file.
    ASSERT_EQ(platform::SetLastWrite(path, std::time(nullptr) - 3600), platform::kOk);
    EXPECT_TRUE(RefreshNeedsReload(*w));
}

TEST(DropList, ParsesForumNamesAndPaths) {
    // The parser skips the first 8 bytes whatever they hold. After them a newline ends an entry, a
    // leading tab marks a forum name, empty lines give no entry, and a NUL ends the list.
    std::string block("12345678", 8);
    block += "\tMYFORUM\nC:\\CONF\\X.FOR\n\n\tOTHER\n";
    block += '\0';
    block += "ignored after the NUL";
    std::vector<DropEntry> entries = ParseDropList(block.data(), block.size());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].isForum);
    EXPECT_EQ(entries[0].text, "MYFORUM");
    EXPECT_FALSE(entries[1].isForum);
    EXPECT_EQ(entries[1].text, "C:\\CONF\\X.FOR");
    EXPECT_EQ(entries[2].text, "OTHER");

    // A block without its NUL ends at its size.
    std::string unterminated("........\tLAST", 13);
    entries = ParseDropList(unterminated.data(), unterminated.size());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "LAST");
    EXPECT_TRUE(ParseDropList(block.data(), 8).empty());
}

TEST(DropList, OpenForumBlockIsADropListOfOneForum) {
    std::vector<char> block = OpenForumBlock("TEAROOM");
    std::vector<DropEntry> entries = ParseDropList(block.data(), block.size());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].isForum);
    EXPECT_EQ(entries[0].text, "TEAROOM");
    // Compared by count, since a string comparison would stop at the first of the eight zero bytes
    // and never reach the tab.
    EXPECT_EQ(std::memcmp(block.data(), "\0\0\0\0\0\0\0\0\t", 9), 0);
}

TEST(DropList, ForumPathFromANameStaysWithin255Characters) {
    EXPECT_EQ(ForumPathFromName("C:\\FORA", "TEA"), "C:\\FORA\\TEA.FOR");
    // The server alone is over the limit, so each name length forces a cut. The server gives way
    // first; at 400 the name has to be cut too, while the extension stays whole.
    const std::string server(300, 'S');
    for (std::size_t nameLength : {1u, 40u, 250u, 400u}) {
        std::string path = ForumPathFromName(server, std::string(nameLength, 'n'));
        EXPECT_EQ(path.size(), kMaxForumPath) << nameLength;
        EXPECT_EQ(path.substr(path.size() - 4), ".FOR");
    }
    // 246 characters of the server, the backslash, 4 of the name and 4 of the extension make 255.
    EXPECT_EQ(ForumPathFromName(server, "NAME"), server.substr(0, 246) + "\\NAME.FOR");
}

TEST(DropList, EntriesThatCannotBeOpenedAreReportedAndSkipped) {
    Drive().Write("SERVER\\THERE.FOR", "x\r\n");
    std::string existing = Drive().Write("PLAIN.FOR", "x\r\n");
    RecordingUiSink ui;
    // A forum name is joined to the server directory, while a path is used as it stands. Neither
    // of the two found files adds an error, so the single one counted below comes from MISSING.
    EXPECT_EQ(ResolveDropEntry({"THERE", true}, "C:\\SERVER", ui), "C:\\SERVER\\THERE.FOR");
    EXPECT_EQ(ResolveDropEntry({existing, false}, "C:\\SERVER", ui), existing);
    EXPECT_EQ(ResolveDropEntry({"MISSING", true}, "C:\\SERVER", ui), std::nullopt);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.stringIds, std::vector<int>{12});
    EXPECT_EQ(ui.errors[0],
              "Couldn't find the forum file\nC:\\SERVER\\MISSING.FOR\non the current fora server.");
}

} // namespace
} // namespace browser
