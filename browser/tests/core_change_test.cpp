// Change detection on reopen: every outcome with its message, both when the
// forum is read whole before positioning and when it is loaded as the
// browser loads it (fast start at the last viewed append, the rest after).

#include "browser/core/change.h"
#include "browser/core/references.h"
#include "browser/tests/core_position_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace browser::testing {
namespace {

const std::string kName = "CONF\\TEST.FOR";

std::string dateOf(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d on 93/06/%02d", 8 + i % 12, (7 * i) % 60,
                  (11 * i) % 60, 1 + i % 28);
    return text;
}

// Append i: header, subject, body lines.
struct Append {
    Append(int append, int body = 2, std::string modified = {})
        : id(append), bodyLines(body), modifiedDate(std::move(modified)) {}
    int id;
    int bodyLines;
    std::string modifiedDate; // a modification line when not empty
};

std::vector<std::string> forum(const std::vector<Append>& appends,
                               const std::vector<std::string>& lead = {"Intro"}) {
    std::vector<std::string> lines = lead;
    for (const Append& a : appends) {
        lines.push_back(Header("TEST", dateOf(a.id), " GMT from USER" + std::to_string(a.id)));
        if (!a.modifiedDate.empty()) {
            lines.push_back(Modified("TEST", a.modifiedDate));
        }
        lines.push_back("Subject: topic " + std::to_string(a.id));
        for (int l = 0; l < a.bodyLines; ++l) {
            lines.push_back("Text " + std::to_string(l) + " of append " + std::to_string(a.id));
        }
    }
    return lines;
}

std::vector<Append> appends(int first, int last) {
    std::vector<Append> list;
    for (int i = first; i <= last; ++i) {
        list.push_back({i});
    }
    return list;
}

int headerOf(const BrowserWindowData& window, int id) {
    int column = -1;
    return FindLine(window, dateOf(id) + " GMT from USER" + std::to_string(id) + "", true, false, 0,
                    column);
}

class ChangeDetection : public ScratchDrive {
protected:
    // Saves the position with append id on screen.
    void SaveAtAppend(const std::string& path, int id) {
        auto window = LoadWhole(path);
        int header = headerOf(*window, id);
        ASSERT_GE(header, 0);
        SaveAt(*window, header);
    }

    // Positions a window read whole.
    std::unique_ptr<BrowserWindowData> PositionWhole(const std::string& path, int& result) {
        auto window = LoadWhole(path);
        ui_.Clear();
        result = PositionAtLastViewed(*window);
        return window;
    }

    bool shown(std::string_view text) const {
        return std::find(ui_.messages.begin(), ui_.messages.end(), text) != ui_.messages.end();
    }
};

struct Expect {
    std::string lastMessage;
    int appendShown; // the id of the append shown
};

// Runs the same reopen read whole and loaded as the browser does.
#define EXPECT_REOPEN(path, expect)                                                                \
    do {                                                                                           \
        int result = 0;                                                                            \
        auto whole = PositionWhole(path, result);                                                  \
        EXPECT_EQ(result, 1);                                                                      \
        EXPECT_EQ(whole->MessageText, (expect).lastMessage) << "read whole";                       \
        EXPECT_EQ(whole->AppStart, headerOf(*whole, (expect).appendShown)) << "read whole";        \
        EXPECT_EQ(whole->OneAppend, 1);                                                            \
        auto loaded = Reopen(path);                                                                \
        EXPECT_EQ(loaded->MessageText, (expect).lastMessage) << "as loaded";                       \
        EXPECT_EQ(loaded->AppStart, headerOf(*loaded, (expect).appendShown)) << "as loaded";       \
    } while (0)

TEST_F(ChangeDetection, NewAppendsAtTheEndShowTheFirstNewOneWithoutAMessage) {
    std::string path = WriteForum(kName, forum(appends(0, 2)));
    SaveAtAppend(path, 2);
    WriteForum(kName, forum(appends(0, 4)));
    EXPECT_REOPEN(path, (Expect{"", 3}));
}

TEST_F(ChangeDetection, NoNewAppendsKeepsTheLastViewedOne) {
    std::string path = WriteForum(kName, forum(appends(0, 4)));
    SaveAtAppend(path, 4);
    EXPECT_REOPEN(path, (Expect{std::string(kNoNewAppends), 4}));
}

TEST_F(ChangeDetection, LastViewedAppendModifiedOnTheHostIsShownAgain) {
    std::string path = WriteForum(kName, forum(appends(0, 4)));
    SaveAtAppend(path, 2);
    std::vector<Append> list = appends(0, 4);
    list[2].modifiedDate = "09:00:00 on 93/07/20"; // later than every append date
    WriteForum(kName, forum(list));
    EXPECT_REOPEN(path, (Expect{std::string(kRepositionedModified), 2}));
}

TEST_F(ChangeDetection, EqualModificationDateCountsOnlyWhenTheFileChanged) {
    std::vector<Append> list = appends(0, 4);
    list[4].modifiedDate = "09:00:00 on 93/07/20";
    std::string path = WriteForum(kName, forum(list));
    SaveAtAppend(path, 4);
    EXPECT_EQ(Key("C:\\CONF\\TEST.FOR", "LastAppDate"), "130720090000");

    // Unchanged since the last visit: nothing new.
    EXPECT_REOPEN(path, (Expect{std::string(kNoNewAppends), 4}));

    // Written again since (a new stamp): the modification may be new.
    WriteForum(kName, forum(list));
    EXPECT_REOPEN(path, (Expect{std::string(kRepositionedModified), 4}));

    // The same stamp with another size: changed too.
    SaveAtAppend(path, 4);
    const int size = std::stoi(Key(path, "LastWriteSize"));
    ForaProfile().writeString(path, "LastWriteSize", std::to_string(size + 1));
    EXPECT_REOPEN(path, (Expect{std::string(kRepositionedModified), 4}));
}

TEST_F(ChangeDetection, InsertedAppendsAndAnOlderModifiedOneShowTheModifiedOneFirst) {
    std::string path = WriteForum(kName, forum(appends(0, 4)));
    SaveAtAppend(path, 3);
    std::vector<Append> list = {{0}, {1, 2, "09:00:00 on 93/07/20"}, {2}, {20, 5}, {3}, {4}};
    WriteForum(kName, forum(list));
    EXPECT_REOPEN(path, (Expect{std::string(kPositionedAtModified), 1}));
    EXPECT_TRUE(shown(kPossibleInserted));

    // Esc goes on to the first append after the last viewed one.
    auto window = Reopen(path);
    ASSERT_EQ(window->RefDepth, 1);
    EXPECT_GE(FollowRefMessage(*window, true), 0);
    EXPECT_EQ(window->AppStart, headerOf(*window, 4));
    EXPECT_EQ(window->RefDepth, 0);
}

TEST_F(ChangeDetection, InsertedAppendsWithoutModificationShowTheNews) {
    std::string path = WriteForum(kName, forum(appends(0, 4)));
    SaveAtAppend(path, 3);
    std::vector<Append> list = {{0}, {1}, {2}, {20, 5}, {3}, {4}};
    WriteForum(kName, forum(list));
    EXPECT_REOPEN(path, (Expect{std::string(kInsertedNotFound), 4}));
}

TEST_F(ChangeDetection, PrunedForumReportsThePruningAndTheBackwardSearch) {
    std::vector<Append> list = appends(0, 9);
    for (int i = 0; i < 3; ++i) {
        list[i].bodyLines = 30;
    }
    std::string path = WriteForum(kName, forum(list));
    SaveAtAppend(path, 6);

    // The first three appends are gone; line 0 is an old stray modification
    // line, the last line a backward search for modified appends meets.
    std::vector<Append> kept = appends(3, 9);
    for (int i = 21; i < 27; ++i) {
        kept.push_back({i, 0});
    }
    std::vector<std::string> lead(80, "");
    lead.insert(lead.begin(), Modified("TEST", "01:00:00 on 92/01/01"));
    WriteForum(kName, forum(kept, lead));
    EXPECT_REOPEN(path, (Expect{std::string(kModifiedNotFound), 7}));
    EXPECT_TRUE(shown(kPruned));
    EXPECT_TRUE(shown(kPossibleModified));

    auto window = Reopen(path);
    ASSERT_EQ(window->RefDepth, 1);
    EXPECT_EQ(window->RefStack[0], headerOf(*window, 7));
}

TEST_F(ChangeDetection, PruningIsSaidOnlyWhenTheFileShrankByMoreThanAFifth) {
    struct Case {
        const char* what;
        double shrink; // of the size stored at the last visit
        bool pruned;
    };
    const Case cases[] = {
        {"shrunk by 18 %", 0.18, false},
        {"shrunk by 22 %", 0.22, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = WriteForum(kName, forum(appends(0, 9)));
        SaveAtAppend(path, 6);
        // Two appends gone at the top, two new at the end: the stored line
        // now holds another header and the append is found above it.
        WriteForum(kName, forum(appends(2, 11)));
        const double size = LoadWhole(path)->LastWriteSize;
        ForaProfile().writeString(path, "LastWriteSize",
                                  std::to_string(std::llround(size / (1 - c.shrink))));
        int result = 0;
        auto window = PositionWhole(path, result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(shown("The Forum has been pruned"), c.pruned);
    }
}

TEST_F(ChangeDetection, MovedUpWithAModifiedAppendAboveShowsTheModifiedOne) {
    std::string path = WriteForum(kName, forum(appends(0, 5)));
    SaveAtAppend(path, 4);
    // Append 0 is gone and append 2 was modified since; 4 moved up.
    std::vector<Append> list = {{1}, {2, 2, "09:00:00 on 93/07/20"}, {3}, {4}, {5}, {30}, {31}};
    WriteForum(kName, forum(list));
    EXPECT_REOPEN(path, (Expect{std::string(kPositionedAtModified), 2}));
    EXPECT_TRUE(shown(kPossibleModified));
    EXPECT_FALSE(shown(kPruned));

    auto window = Reopen(path);
    ASSERT_EQ(window->RefDepth, 1);
    EXPECT_EQ(window->RefStack[0], headerOf(*window, 5));
}

TEST_F(ChangeDetection, FewerLinesThanBeforeStillLocateTheAppend) {
    std::vector<Append> list = appends(0, 6);
    std::string path = WriteForum(kName, forum(list));
    SaveAtAppend(path, 5);
    WriteForum(kName, forum(appends(5, 6)));
    EXPECT_REOPEN(path, (Expect{std::string(kLocatedAfterPruning), 6}));
}

TEST_F(ChangeDetection, RemovedHeaderIsNotFound) {
    std::string path = WriteForum(kName, forum(appends(0, 4)));
    SaveAtAppend(path, 3);
    std::vector<Append> list = {{0}, {1}, {2}, {4}};
    WriteForum(kName, forum(list));

    int result = 1;
    auto whole = PositionWhole(path, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(whole->MessageText, kCouldNotFindLastPosition);

    auto loaded = Reopen(path);
    EXPECT_EQ(loaded->MessageText, kCouldNotFindLastPosition);
    EXPECT_EQ(loaded->TopLine, 0);
}

TEST_F(ChangeDetection, NoStoredDateStartsAtTheBeginningInOneAppendView) {
    std::string path = WriteForum(kName, forum(appends(0, 2), {"Intro", "More intro"}));
    auto window = LoadWhole(path);
    SaveAt(*window, 0); // the lines before the first header: no date
    ASSERT_EQ(Key("C:\\CONF\\TEST.FOR", "TopAppDate"), "");

    auto loaded = Reopen(path);
    EXPECT_EQ(loaded->MessageText, kCouldNotFindLastPosition);
    EXPECT_EQ(loaded->OneAppend, 1);
    EXPECT_EQ(loaded->AppStart, 0);
}

TEST_F(ChangeDetection, WithoutAProfileFileNothingIsPositionedOrSaid) {
    std::string path = WriteForum(kName, forum(appends(0, 4)));
    SaveAtAppend(path, 3);
    ForaProfile().close();

    auto window = LoadWhole(path);
    ui_.Clear();
    EXPECT_EQ(PositionAtLastViewed(*window), 0);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(window->OneAppend, 0);

    auto loaded = Reopen(path);
    EXPECT_FALSE(shown(kCouldNotFindLastPosition));
    EXPECT_EQ(loaded->OneAppend, 0);
    EXPECT_EQ(loaded->TopLine, 0);
}

TEST_F(ChangeDetection, FindModifiedEndsAfterARejectedHitOnLineZero) {
    std::vector<std::string> lines =
        forum(appends(0, 3), {Modified("TEST", "01:00:00 on 92/01/01")});
    std::string path = WriteForum(kName, lines);
    auto window = LoadWhole(path);
    ReadingPosition record;
    std::snprintf(record.LastAppDate, sizeof record.LastAppDate, "130101000000");
    EXPECT_EQ(FindModified(*window, record, window->LineCount), -1);
    std::snprintf(record.LastAppDate, sizeof record.LastAppDate, "120101010000");
    EXPECT_EQ(FindModified(*window, record, window->LineCount), 0);
}

// After a fast start only the first 32 KB from the last viewed append are in.
class FastStartPositioning : public ChangeDetection {
protected:
    std::unique_ptr<BrowserWindowData> FastStartAndPosition(const std::string& path,
                                                            bool oneAppendBefore = false) {
        auto window = std::make_unique<BrowserWindowData>();
        window->Ui = &ui_;
        window->OneAppend = oneAppendBefore ? 1 : 0;
        ui_.Clear();
        EXPECT_EQ(BeginLoad(*window, path), LoadStart::FastStarted);
        if (PositionAtLastViewed(*window) == 0) {
            window->TopLine = 0;
        }
        SetOneAppendView(*window, window->OneAppend != 0);
        return window;
    }

    void FinishRead(BrowserWindowData& window) {
        ReadResult last = RunAnalysis(window);
        EXPECT_EQ(OnAnalysed(window, last), AnalysedOutcome::Completed);
        if (CompleteDeferredPositioning(window) == 1) {
            SetOneAppendView(window, window.OneAppend != 0);
        }
    }
};

TEST_F(FastStartPositioning, NoNewAppendsIsDecidedOnceTheWholeForumIsRead) {
    std::vector<Append> list = appends(0, 2);
    list[1].bodyLines = 1500; // about 40 KB: the next header is not in the first read
    std::string path = WriteForum(kName, forum(list));
    SaveAtAppend(path, 1);
    list.pop_back();
    path = WriteForum(kName, forum(list)); // the appends after it are gone: it is the last

    auto window = FastStartAndPosition(path);
    EXPECT_FALSE(shown(kNoNewAppends));
    EXPECT_EQ(window->AppStart, headerOf(*window, 1));
    FinishRead(*window);
    EXPECT_EQ(window->MessageText, kNoNewAppends);
    EXPECT_EQ(window->AppStart, headerOf(*window, 1));
    EXPECT_EQ(window->AppEnd, window->LineCount);
}

TEST_F(FastStartPositioning, AMessageOfTheForumShownBeforeDoesNotStayWhileTheOutcomeWaits) {
    std::vector<Append> list = appends(0, 2);
    list[1].bodyLines = 1500;
    std::string path = WriteForum(kName, forum(list));
    SaveAtAppend(path, 1);

    BrowserWindowData window;
    window.Ui = &ui_;
    ShowMessage(window, kNoNewAppends); // said about the forum shown before
    ui_.Clear();
    ASSERT_EQ(BeginLoad(window, path), LoadStart::FastStarted);
    EXPECT_EQ(PositionAtLastViewed(window), 1);
    ASSERT_EQ(window.RepositionPending, 1);
    EXPECT_EQ(window.MessageText, "");
}

TEST_F(FastStartPositioning, AnAppendBeyondTheFirstReadIsShownOnceFound) {
    std::vector<Append> list = appends(0, 1);
    list[1].bodyLines = 1500;
    std::string path = WriteForum(kName, forum(list));
    SaveAtAppend(path, 1);
    list.push_back({2});
    list.push_back({3});
    WriteForum(kName, forum(list));

    auto window = FastStartAndPosition(path);
    EXPECT_FALSE(shown(kNoNewAppends));
    FinishRead(*window);
    EXPECT_FALSE(shown(kNoNewAppends));
    EXPECT_EQ(window->AppStart, headerOf(*window, 2));
    EXPECT_EQ(window->MessageText, "");
}

TEST_F(FastStartPositioning, TheUserWhoMovedOnIsNotMoved) {
    std::vector<Append> list = appends(0, 1);
    list[1].bodyLines = 1500;
    std::string path = WriteForum(kName, forum(list));
    SaveAtAppend(path, 1);
    list.push_back({2});
    WriteForum(kName, forum(list));

    auto window = FastStartAndPosition(path);
    window->TopLine += 30; // scrolled down inside the long append
    FinishRead(*window);
    EXPECT_EQ(window->AppStart, headerOf(*window, 1));
}

TEST_F(FastStartPositioning, AFailedPositioningIsMadeAgainOnTheWholeForum) {
    // The last viewed append (id 5) starts at byte X.  Afterwards the forum
    // is rewritten so that the same number of lines and bytes come before X,
    // the append moved up, and the line at X only quotes its date.
    std::vector<Append> list = appends(0, 5);
    std::vector<std::string> before = forum(list);
    std::string path = WriteForum(kName, before);
    SaveAtAppend(path, 5);
    int topLine = std::stoi(Key("C:\\CONF\\TEST.FOR", "TopAppLine"));
    int topByte = std::stoi(Key("C:\\CONF\\TEST.FOR", "TopAppByte"));

    std::vector<std::string> after = forum({{0}, {5}, {1}}); // 5 moved up
    int bytes = 0;
    for (const std::string& line : after) {
        bytes += static_cast<int>(line.size()) + 2;
    }
    ASSERT_LT(static_cast<int>(after.size()), topLine);
    while (static_cast<int>(after.size()) < topLine - 1) {
        after.push_back("x");
        bytes += 3;
    }
    int padding = topByte - bytes - 2;
    ASSERT_GE(padding, 0);
    after.push_back(std::string(static_cast<std::size_t>(padding), '-'));
    after.push_back("> quoting the append of " + dateOf(5) + " above");
    after.push_back("Text after the quote");
    WriteForum(kName, after);

    for (bool oneAppendBefore : {false, true}) {
        auto window = FastStartAndPosition(path, oneAppendBefore);
        EXPECT_FALSE(shown(kCouldNotFindLastPosition));
        FinishRead(*window);
        EXPECT_FALSE(shown(kCouldNotFindLastPosition));
        EXPECT_EQ(window->OneAppend, 1);
        EXPECT_EQ(window->AppStart, headerOf(*window, 1)) << oneAppendBefore;
        EXPECT_EQ(window->MessageText, kModifiedNotFound);
    }
}

TEST_F(FastStartPositioning, AForumReadAgainAfterAFastStartKeepsOnlyItsOwnReturnPosition) {
    // The stored byte offset holds a line quoting the last viewed append's
    // date, so the fast start succeeds; the stored line number is three too
    // high, so the head does not join and the forum is read again whole.
    // The positioning on the part read first already pushed a position.
    std::vector<std::string> lines = forum(appends(0, 2));
    const int quote = static_cast<int>(lines.size());
    lines.push_back("> quoting the append of " + dateOf(5));
    std::vector<std::string> rest = forum({{10, 2, "09:00:00 on 93/07/20"}, {5}, {6}}, {});
    lines.insert(lines.end(), rest.begin(), rest.end());
    std::string path = WriteForum(kName, lines);
    int byte = 0;
    for (int i = 0; i < quote; ++i) {
        byte += static_cast<int>(lines[static_cast<std::size_t>(i)].size()) + 2;
    }
    platform::Profile& profile = ForaProfile();
    profile.writeString(path, "TopAppDate", dateOf(5));
    profile.writeString(path, "TopAppLine", std::to_string(quote + 3));
    profile.writeString(path, "NextAppLine", "0");
    profile.writeString(path, "IsLastAppend", "0");
    profile.writeString(path, "TopAppByte", std::to_string(byte));
    profile.writeString(path, "LastWriteDate", "000000000000");
    profile.writeString(path, "LastWriteSize", "1");
    profile.writeString(path, "LastAppDate", "130101000000");

    auto window = Reopen(path);
    EXPECT_EQ(window->MessageText, kPositionedAtModified);
    EXPECT_EQ(window->AppStart, headerOf(*window, 10));
    ASSERT_EQ(window->RefDepth, 1);
    EXPECT_EQ(window->RefStack[0], headerOf(*window, 6));
}

TEST_F(FastStartPositioning, AReferenceFollowedWhileTheForumIsReadAgainWholeStaysOnTheStack) {
    // The positioning on the part read first waits for the rest (the next
    // header is not in the first read); the stored line number is three too
    // high, so the head does not join and the forum is read again whole.
    std::vector<Append> list = appends(0, 2);
    list[1].bodyLines = 1500;
    std::string path = WriteForum(kName, forum(list));
    SaveAtAppend(path, 1);
    ForaProfile().writeString(path, "TopAppLine",
                              std::to_string(std::stoi(Key(path, "TopAppLine")) + 3));

    BrowserWindowData window;
    window.Ui = &ui_;
    int pendingAfterFastStart = -1;
    LoadOutcome outcome =
        LoadForumNow(window, path, [&](BrowserWindowData& d, PositionPoint point) {
            if (point == PositionPoint::AfterFullRead) {
                PushReturn(d, 2); // the user followed a reference meanwhile
            }
            if (point == PositionPoint::AfterBackground) {
                return CompleteDeferredPositioning(d) == 1;
            }
            const bool positioned = PositionAtLastViewed(d) == 1;
            if (point == PositionPoint::AfterFastStart) {
                pendingAfterFastStart = d.RepositionPending;
            }
            return positioned;
        });
    EXPECT_EQ(outcome.start, LoadStart::FastStarted);
    ASSERT_EQ(pendingAfterFastStart, 1);
    ASSERT_GE(window.RefDepth, 1);
    EXPECT_EQ(window.RefStack[0], 2);
}

// The texts the user reads, letter for letter.
TEST(MessageTexts, ReadAsTheUserSeesThem) {
    struct Case {
        std::string_view shown;
        const char* text;
    };
    const Case cases[] = {
        {kCouldNotFindLastPosition, "Couldn't find where you were last time.  Sorry!"},
        {kPossibleInserted, "Possible inserted or modified appends.   Searching..."},
        {kPositionedAtModified, "Positioned at modified append -- Press Esc to see the rest"},
        {kInsertedNotFound, "Inserted append not found"},
        {kPruned, "The Forum has been pruned"},
        {kPossibleModified, "Possible modified appends.   Searching..."},
        {kModifiedNotFound, "Modified append not found -- Press Esc to see the rest"},
        {kLocatedAfterPruning,
         "The last viewed append has been successfully located after pruning"},
        {kRepositionedModified, "Repositioned at last viewed append since it has been modified"},
        {kNoNewAppends, "No new appends since last time"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, c.text);
    }
}

} // namespace
} // namespace browser::testing
