// The search of a browse window, the line and word under the pointer,
// marking, bookmarks of the shared ring and the copied texts, on windows
// whose lines are held in memory.

#include "browser/core/bookmark_ring.h"
#include "browser/core/find.h"
#include "browser/core/marks.h"
#include "browser/core/ui_sink.h"
#include "browser/core/view.h"
#include "browser/core/window_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace browser {
namespace {

constexpr int kLineHeight = 10;
constexpr int kCharWidth = 8;

// A window showing the given lines, `page` whole lines high.
class LinesWindow {
public:
    explicit LinesWindow(std::vector<std::string> lines, int page = 5)
        : lines_(std::move(lines)), data_(std::make_unique<BrowserWindowData>()) {
        BrowserWindowData& d = *data_;
        d.Ui = &ui;
        d.LineCount = static_cast<int>(lines_.size());
        d.LinesShown = d.LineCount;
        // The table points into the strings held by this object, so they must not change while the
        // window is in use.
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            d.LineTable[i] = lines_[i].data();
        }
        d.LineHeight = kLineHeight;
        d.CharWidth = kCharWidth;
        d.ClientHeight = page * kLineHeight;
        d.ClientWidth = 80 * kCharWidth;
        d.TextWidth = 80 * kCharWidth;
        d.HorzPos = 0;
        d.TopLine = 0;
        // Called once the line count and the sizes are set. A test that changes the client height
        // afterwards has to call it again.
        UpdateScrollAndStatus(d);
    }
    BrowserWindowData& operator*() { return *data_; }
    BrowserWindowData* operator->() { return data_.get(); }

    // A search chosen in the dialog.
    bool Find(const char* text, bool reverse) {
        // The dialog's choices must be in the window before StartNewSearch, which prepares the
        // start for FindInForum. A text longer than the buffer is cut.
        std::snprintf(data_->SearchText, sizeof data_->SearchText, "%s", text);
        data_->ReverseSearch = reverse ? 1 : 0;
        StartNewSearch(*data_);
        return FindInForum(*data_);
    }
    bool FindNext() {
        // Goes on from the last hit with the same text and direction, so Find must have been
        // called before.
        StartFindNext(*data_);
        return FindInForum(*data_);
    }

    RecordingUiSink ui;

private:
    std::vector<std::string> lines_;
    std::unique_ptr<BrowserWindowData> data_;
};

struct Hit {
    int line;
    int column;
};

TEST(FindInForum, ReverseSearchVisitsLinesUpwardAndTakesTheFirstOccurrenceInALine) {
    LinesWindow w({"foo one foo", "bar", "two foo foo", "foo"});
    ASSERT_TRUE(w.Find("foo", true));
    std::vector<Hit> hits = {{w->CurLine, w->MatchColumn}};
    while (w.FindNext()) {
        hits.push_back({w->CurLine, w->MatchColumn});
    }
    ASSERT_EQ(hits.size(), 3u);
    const Hit expected[] = {{3, 0}, {2, 4}, {0, 0}};
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].line, expected[i].line) << i;
        EXPECT_EQ(hits[i].column, expected[i].column) << i;
    }
    // The search that ended the loop failed, and this flag records it.
    EXPECT_EQ(w->LastFindOk, 0);
}

// The column of the last match is not carried to the line above: the hit
// on line 0 at column 4 is found (not skipped for a column past its end).
TEST(FindInForum, FindNextAfterAReverseHitSearchesTheLineAboveWhole) {
    LinesWindow w({"abc foo", "xxxxxxxxxxxxxxxxx foo"});
    ASSERT_TRUE(w.Find("foo", true));
    EXPECT_EQ(w->CurLine, 1);
    EXPECT_EQ(w->MatchColumn, 18);
    ASSERT_TRUE(w.FindNext());
    EXPECT_EQ(w->CurLine, 0);
    EXPECT_EQ(w->MatchColumn, 4);
    EXPECT_STREQ(w->FoundText, "foo");
}

TEST(FindInForum, ForwardFindNextGoesOnInTheLineOrFromTheTopLineWhenScrolledPast) {
    std::vector<std::string> lines(30, "filler");
    lines[2] = "foo and foo";
    lines[20] = "x foo";
    LinesWindow w(lines);
    ASSERT_TRUE(w.Find("FOO", false)); // not case-sensitive
    EXPECT_EQ(w->MatchColumn, 0);
    ASSERT_TRUE(w.FindNext());
    EXPECT_EQ(w->CurLine, 2);
    EXPECT_EQ(w->MatchColumn, 8);
    // Scrolled on: the search starts on the top line, from its start.
    w->TopLine = 20;
    ASSERT_TRUE(w.FindNext());
    EXPECT_EQ(w->CurLine, 20);
    EXPECT_EQ(w->MatchColumn, 2);
    EXPECT_STREQ(w->FoundText, "foo"); // as it stands in the line
}

TEST(FindInForum, CurrentAppendSearchMissesHitsInOtherAppendsAndChangesNothing) {
    LinesWindow w({"----- A", "foo here", "----- B", "text", "----- C", "foo there"});
    w->OneAppend = 1;
    w->AppStart = 2;
    w->AppEnd = 4;
    w->TopLine = 2;
    w->CurLine = 3;
    w->SearchAllAppends = 0;
    EXPECT_FALSE(w.Find("foo", false));
    EXPECT_FALSE(w.Find("foo", true));
    EXPECT_EQ(w->LastFindOk, 0);
    EXPECT_EQ(w->CurLine, 3);
    EXPECT_EQ(w->FoundShown, 0);
    EXPECT_EQ(NotFoundText(*w), "Could not find string 'foo'!");
    // All appends: found in the next one.
    w->SearchAllAppends = 1;
    EXPECT_TRUE(w.Find("foo", false));
    EXPECT_EQ(w->CurLine, 5);
}

TEST(FindInForum, ReverseSearchInAnAppendFindsItsLastLine) {
    LinesWindow w({"----- A", "text", "foo last", "----- B", "foo"}, 20);
    w->OneAppend = 1;
    w->AppStart = 0;
    w->AppEnd = 3;
    w->SearchAllAppends = 0;
    ASSERT_TRUE(w.Find("foo", true));
    EXPECT_EQ(w->CurLine, 2);
}

// A client lower than one line: the search starts below the one line
// shown and the view still moves to the hit.
TEST(FindInForum, ClientLowerThanALineStillSearchesAndBringsTheHitIntoView) {
    std::vector<std::string> lines(40, "line");
    lines[35] = "target";
    lines[1] = "target";
    LinesWindow w(lines, 0);
    w->ClientHeight = kLineHeight / 2;
    // The height was changed after the constructor had worked out the scroll state, so it is
    // worked out again.
    UpdateScrollAndStatus(*w);
    ASSERT_TRUE(w.Find("target", false));
    EXPECT_EQ(w->CurLine, 1);
    w->TopLine = 37;
    ASSERT_TRUE(w.Find("target", true)); // from just below line 37: 38 down to 0
    EXPECT_EQ(w->CurLine, 35);
    EXPECT_EQ(w->TopLine, 35);
}

TEST(FindInForum, TheMatchIsPlacedInTheTextAsPaintedWithItsLineNumber) {
    LinesWindow w({"one", "say hello"});
    ASSERT_TRUE(w.Find("hello", false));
    // The text begins one character width from the left edge. "hello" covers columns 4 to 8, so it
    // runs from (1 + 4) * 8 = 40 to (1 + 9) * 8 = 80. The baseline is measured downward: the
    // second line ends at 20, and the baseline lies above that by the descender.
    EXPECT_EQ(w->FoundLeft, kCharWidth + 4 * kCharWidth);
    EXPECT_EQ(w->FoundRight, kCharWidth + 9 * kCharWidth);
    EXPECT_EQ(w->FoundBaseline, 2 * kLineHeight - w->Descender);
    w->settings.Flags |= kFlagLineNumbers;
    // Line numbers take six columns, so column 4 is painted at column 10. The match itself is
    // unchanged and only has to be placed again, without a new search.
    PlaceFoundText(*w);
    EXPECT_EQ(w->FoundLeft, kCharWidth + 10 * kCharWidth);
}

TEST(LineUnderPointer, IsKeptWithinTheShownLines) {
    LinesWindow w({"a", "b", "c"}, 10); // a short forum: lines below it are empty
    // Pointer heights count upward from the bottom of the client, so the top row has the largest
    // value, 99 here, and each line further down is 10 less.
    const int top = w->ClientHeight - 1;
    struct Case {
        const char* name;
        int y;
        int expected;
    };
    const Case cases[] = {
        {"top row", top, 1},
        {"second line", top - kLineHeight, 2},
        {"below the last line", top - 8 * kLineHeight, 3},
        {"below the client", -40, 3},
        {"above the client", top + 30, 1},
    };
    for (const Case& c : cases) {
        // The result counts from 1, which leaves 0 free to mean no line. A pointer at 99 - 80 = 19
        // is over the ninth row, but the forum has three lines, so the answer is 3.
        EXPECT_EQ(LineUnderPointer(*w, c.y), c.expected) << c.name;
    }
    // In one-append view, within the append.
    w->OneAppend = 1;
    w->AppStart = 0;
    w->AppEnd = 2;
    EXPECT_EQ(LineUnderPointer(*w, -40), 2);
    // Without lines there is no line.
    LinesWindow empty({});
    EXPECT_EQ(LineUnderPointer(*empty, top), 0);
}

// The search text starts at the blank before the word, or at the line start, and runs on to the
// line end or 30 characters. At column 8, inside "beta", the nearest blank to the left is column
// 5, which gives " beta gamma". A pointer beyond the text counts as being on the last word.
TEST(PrepareWordSearch, TakesTheWordFromTheBlankBeforeIt) {
    LinesWindow w({"alpha beta gamma", std::string(50, 'x')});
    struct Case {
        const char* name;
        int line;
        int column;
        const char* expected;
    };
    const Case cases[] = {
        {"inside the first word", 1, 3, "alpha beta gamma"},
        {"inside a later word", 1, 8, " beta gamma"},
        {"on the blank", 1, 5, " beta gamma"},
        {"past the end of the line", 1, 70, " gamma"},
        {"at most 30 characters", 2, 10, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (const Case& c : cases) {
        // One pixel is added so that the pointer is inside the character's cell and not on its
        // left edge.
        ASSERT_TRUE(PrepareWordSearch(*w, c.line, ColumnToX(*w, c.column) + 1)) << c.name;
        EXPECT_STREQ(w->SearchText, c.expected) << c.name;
    }
    EXPECT_EQ(w->KeepSearchText, 1);
    // The word search always goes forward through the whole forum, whatever was last chosen in the
    // dialog.
    EXPECT_EQ(w->SearchAllAppends, 1);
    EXPECT_EQ(w->ReverseSearch, 0);
    // With line numbers the number's columns come first; scrolled across,
    // the pointer stands over later columns.
    w->settings.Flags |= kFlagLineNumbers;
    // Six number columns and text column 8 again point into "beta".
    PrepareWordSearch(*w, 1, ColumnToX(*w, 6 + 8) + 1);
    EXPECT_STREQ(w->SearchText, " beta gamma");
    w->settings.Flags &= ~kFlagLineNumbers;
    // Scrolled by 8 columns, the pointer at column 3 stands over text column 11, the first letter
    // of "gamma".
    w->HorzPos = 8 * kCharWidth;
    PrepareWordSearch(*w, 1, ColumnToX(*w, 3) + 1);
    EXPECT_STREQ(w->SearchText, " gamma");
    EXPECT_FALSE(PrepareWordSearch(*w, 0, 0));
}

// Marks count lines from 1, and the anchor set by BeginMark stays in the mark: from 3 it runs to
// 5, then turns round to 1 to 3. ExtendMark returns whether the mark changed.
TEST(Marks, TheMarkRunsFromTheAnchorToThePointerEitherWay) {
    LinesWindow w({"a", "b", "c", "d", "e", "f"}, 10);
    BeginMark(*w, 3);
    EXPECT_TRUE(ExtendMark(*w, 5));
    EXPECT_EQ(w->MarkFirst, 3);
    EXPECT_EQ(w->MarkLast, 5);
    EXPECT_FALSE(ExtendMark(*w, 5)); // the same line again
    EXPECT_TRUE(ExtendMark(*w, 1));
    EXPECT_EQ(w->MarkFirst, 1);
    EXPECT_EQ(w->MarkLast, 3);
    EXPECT_TRUE(ExtendMark(*w, 6));
    EXPECT_EQ(w->MarkAtEnd, 1);
    std::string text;
    ASSERT_EQ(MarkedText(*w, text), CopyResult::Ok);
    EXPECT_EQ(text, "c\r\nd\r\ne\r\nf\r\n");
    ClearFoundAndMark(*w);
    // A MarkLast of 0 stands for no mark, which works because marked lines count from 1.
    EXPECT_EQ(w->MarkLast, 0);
    EXPECT_EQ(MarkedText(*w, text), CopyResult::NothingToCopy);
}

TEST(Marks, PastTheEdgeTheMarkGrowsALineATickUpToTheEnds) {
    LinesWindow w({"a", "b", "c", "d", "e"}, 2);
    BeginMark(*w, 2);
    ExtendMark(*w, 3);
    // The result gives the direction in which the mark grew, or 0 once it has reached that end of
    // the forum.
    EXPECT_EQ(ExtendMarkPastEdge(*w, 1), 1);
    EXPECT_EQ(w->MarkLast, 4);
    EXPECT_EQ(w->MarkAtEnd, 0);
    EXPECT_EQ(ExtendMarkPastEdge(*w, 1), 1);
    EXPECT_EQ(w->MarkLast, 5);
    EXPECT_EQ(w->MarkAtEnd, 1);
    EXPECT_EQ(ExtendMarkPastEdge(*w, 1), 0);
    EXPECT_EQ(ExtendMarkPastEdge(*w, -1), -1);
    EXPECT_EQ(w->MarkFirst, 1);
    EXPECT_EQ(ExtendMarkPastEdge(*w, -1), 0);
    // Nothing marked: nothing grows.
    BeginMark(*w, 2);
    EXPECT_EQ(ExtendMarkPastEdge(*w, 1), 0);
}

TEST(Marks, GoToLastMarkedMakesTheFirstMarkedLineCurrent) {
    LinesWindow w({"a", "b", "c"});
    EXPECT_FALSE(GoToLastMarked(*w));
    EXPECT_EQ(w.ui.LastMessage(), "No text is currently marked...");
    BeginMark(*w, 2);
    ExtendMark(*w, 3);
    EXPECT_TRUE(GoToLastMarked(*w));
    EXPECT_EQ(w->CurLine, 1);
}

class Bookmarks : public ::testing::Test {
protected:
    // The ring belongs to the whole process, so it is emptied before and after each test.
    // Otherwise Entry(0) could be a bookmark from an earlier one.
    void SetUp() override { ProcessBookmarkRing().Clear(); }
    void TearDown() override { ProcessBookmarkRing().Clear(); }
};

TEST_F(Bookmarks, AMarkLeavesItsFirstLineWithFortyThreeCharactersOfText) {
    LinesWindow w({"short", std::string(60, 'y')});
    BeginMark(*w, 2);
    ExtendMark(*w, 2);
    ASSERT_TRUE(BookmarkMark(*w));
    // An entry is the line number counted from 0, right-aligned in five places, a blank, and up to
    // 43 characters of text: 5 + 1 + 43 = 49.
    EXPECT_EQ(ProcessBookmarkRing().Entry(0), "    1 " + std::string(43, 'y'));
    EXPECT_EQ(ProcessBookmarkRing().Entry(0).size(), 49u);
    // No mark, no bookmark.
    ClearFoundAndMark(*w);
    EXPECT_FALSE(BookmarkMark(*w));
    EXPECT_EQ(ProcessBookmarkRing().Size(), 1);
}

TEST_F(Bookmarks, TheTwentyFirstOverwritesTheFirst) {
    std::vector<std::string> lines;
    for (int i = 0; i < 21; ++i) {
        lines.push_back("line " + std::to_string(i));
    }
    LinesWindow w(lines, 30);
    for (int i = 1; i <= 20; ++i) {
        BeginMark(*w, i);
        ExtendMark(*w, i);
        BookmarkMark(*w);
    }
    EXPECT_EQ(ProcessBookmarkRing().Size(), 20);
    // The ring already counts as wrapped when its twentieth place is filled, before anything is
    // overwritten.
    EXPECT_TRUE(ProcessBookmarkRing().Wrapped());
    BeginMark(*w, 21);
    ExtendMark(*w, 21);
    BookmarkMark(*w);
    EXPECT_EQ(ProcessBookmarkRing().Size(), 20);
    // Count has started again while Size stays at 20, so the number of stored bookmarks must be
    // taken from Size.
    EXPECT_EQ(ProcessBookmarkRing().Count(), 1);
    EXPECT_EQ(ProcessBookmarkRing().Entry(0), "   20 line 20");
    EXPECT_EQ(ProcessBookmarkRing().Entry(1), "    1 line 1");
}

TEST_F(Bookmarks, AChosenEntryOfAnotherWindowsLinesIsRefused) {
    LinesWindow w({"zero", "one", "two words here and a text longer than thirty"});
    w->CurLine = 1;
    EXPECT_FALSE(ChooseBookmark(*w, " 3998 a line of a longer forum"));
    // Lines are numbered 0 to 2 here, so 3 is the first number out of range. A refused entry
    // leaves the current line alone.
    EXPECT_FALSE(ChooseBookmark(*w, "    3 one past the last line"));
    EXPECT_EQ(w->CurLine, 1);
    ASSERT_TRUE(ChooseBookmark(*w, "    2 two words here and a text longer than thirty"));
    EXPECT_EQ(w->CurLine, 2);
    // The search is set to the line before the chosen one, with the entry's first 30 characters as
    // its text. FindInForum can then be called directly, without StartNewSearch, and lands on the
    // chosen line.
    EXPECT_EQ(w->SearchLine, 1);
    EXPECT_STREQ(w->SearchText, "two words here and a text long");
    ASSERT_TRUE(FindInForum(*w));
    EXPECT_EQ(w->CurLine, 2);
}

// Lines of an append that with their ends (endLength bytes each) and the
// closing NUL need exactly `bytes` bytes.
std::vector<std::string> AppendOfSize(int bytes, int endLength = 1) {
    std::vector<std::string> lines = {"----- A"};
    // Counting starts with the NUL and the header line: 1 + 7 + 1 = 9. For 65535 bytes that leaves
    // 65526, which is 819 lines of 79 characters and their ends, then 5 characters and an end.
    // Choose sizes whose last remainder is at least endLength, or the last line would get a
    // negative length.
    int used = 1 + static_cast<int>(lines[0].size()) + endLength;
    while (used < bytes) {
        const int length = std::min(79, bytes - used - endLength);
        lines.push_back(std::string(static_cast<std::size_t>(length), 'w'));
        used += length + endLength;
    }
    return lines;
}

TEST(CopyAppend, AnAppendMustBeLowerThan64KWithItsClosingNul) {
    for (int bytes : {65535, 65536}) {
        LinesWindow w(AppendOfSize(bytes));
        w->OneAppend = 1;
        w->AppStart = 0;
        w->AppEnd = w->LineCount;
        std::string text;
        const CopyResult result = AppendText(*w, text);
        if (bytes == 65535) {
            ASSERT_EQ(result, CopyResult::Ok);
            // The closing NUL is counted in the limit but not in the string's size, hence one less
            // than 65535.
            EXPECT_EQ(text.size(), 65534u);
            EXPECT_EQ(text.substr(0, 8), "----- A\n");
        } else {
            EXPECT_EQ(result, CopyResult::TooBig);
        }
    }
    LinesWindow normal({"a"});
    std::string text;
    // A window that is not in one-append view has no append to copy, even though it has lines.
    EXPECT_EQ(AppendText(*normal, text), CopyResult::NothingToCopy);
}

// Marked lines go in one block too: with CR LF ends and the NUL, below 64 KB.
TEST(CopyMarkedText, MarkedLinesOf64KOrMoreAreRefused) {
    for (int bytes : {65535, 65536}) {
        // Marked lines end in CR LF, two bytes each, while AppendText uses a single line feed, so
        // the helper needs the other end length to meet the same limit.
        const std::vector<std::string> lines = AppendOfSize(bytes, 2);
        LinesWindow w(lines);
        BeginMark(*w, 1);
        ExtendMark(*w, w->LineCount);
        std::string text;
        EXPECT_EQ(MarkedText(*w, text), bytes == 65535 ? CopyResult::Ok : CopyResult::TooBig)
            << bytes;
        // A refused copy leaves the text empty, not cut off at the limit.
        EXPECT_EQ(text.size(), bytes == 65535 ? 65534u : 0u);
    }
}

} // namespace
} // namespace browser
