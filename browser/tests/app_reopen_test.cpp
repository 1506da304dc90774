// Loading with the analysis worker: the fast start, the order of its
// answers, stopping a read, and reopening a registered forum where the
// reading stopped.

#include "browser/tests/app_fixture.h"

#include "browser/core/reader.h"
#include "platform/profile.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include <filesystem>
#include <fstream>

namespace talvorn::testing {
namespace {

using namespace winsys;

const char* const kPath = "FORA\\CONF\\TEST.FOR";

class Reopen : public BrowserTest {
protected:
    int AppendShown() {
        for (int id = 0; id < 400; ++id)
            if (HeaderLine("TEST", id) == Data().AppStart)
                return id;
        return -1;
    }
    // Opens the forum, goes to append id and closes the browser: the
    // position is saved (the forum is registered on the way).
    void ReadUpTo(const std::string& path, int id) {
        Start({path});
        while (AppendShown() < id && MessageLine() != "No more appends !")
            Command(CMD_NEXT_APPEND);
        ASSERT_EQ(AppendShown(), id);
        Stop();
    }
    void Rewrite(const std::vector<std::string>& lines) {
        WriteForum(kPath, lines);
        const fs::path host = c() / "FORA" / "CONF" / "TEST.FOR";
        fs::last_write_time(host, fs::last_write_time(host) + std::chrono::seconds(10));
    }
};

TEST_F(Reopen, ClosingAskToRegisterTheForumAndSavesThePosition) {
    const std::string path = WriteForum(kPath, ForumLines("TEST", Appends(1, 5)));
    ReadUpTo(path, 3);
    const std::string question =
        "The forum " + path + " is not in your profile.  Do you want to add it?";
    EXPECT_TRUE(BoxShown(question));
    platform::Profile profile;
    ASSERT_EQ(profile.open("C:\\TALVORN.INI"), platform::kOk);
    std::string date;
    EXPECT_TRUE(profile.queryString(path, "TopAppDate", date));
    EXPECT_EQ(date, DateOf(3));
}

TEST_F(Reopen, DecliningToRegisterOnCloseAsksOnlyOnce) {
    const std::string path = WriteForum(kPath, ForumLines("TEST", Appends(1, 5)));
    Start({path});
    Command(CMD_NEXT_APPEND);
    queueMessageBoxAnswer(mbid::No);
    Command(CMD_CLOSE);
    Stop();
    int asked = 0;
    for (const std::string& text : BoxTexts())
        asked += text.find("is not in your profile") != std::string::npos;
    EXPECT_EQ(asked, 1);
    platform::Profile profile;
    ASSERT_EQ(profile.open("C:\\TALVORN.INI"), platform::kOk);
    EXPECT_FALSE(profile.hasKey(path, "TopAppDate"));
}

TEST_F(Reopen, DecliningToRegisterBeforeAnotherLoadAsksOnlyOnce) {
    const std::string first = WriteForum(kPath, ForumLines("TEST", Appends(1, 5)));
    const std::string second =
        WriteForum("FORA\\CONF\\OTHER.FOR", ForumLines("OTHER", Appends(1, 3)));
    Start({first});
    Command(CMD_NEXT_APPEND);
    queueMessageBoxAnswer(mbid::No);
    send(Main().hwndClient, UM_LOADFILE, fromPointer(new std::string(second)));
    Settle();
    int asked = 0;
    for (const std::string& text : BoxTexts())
        asked += text.find(first + " is not in your profile") != std::string::npos;
    EXPECT_EQ(asked, 1);
    Stop();
}

struct Case {
    const char* name;
    std::vector<AppendSpec> after; // the forum when it is opened again
    int readUpTo;                  // the append on screen when it was closed
    int shown;                     // the append shown
    const char* message;
};

class ReopenCases : public Reopen, public ::testing::WithParamInterface<int> {};

std::vector<Case> ReopenTable() {
    std::vector<AppendSpec> modified = Appends(1, 5);
    modified[2].modifiedDate = "09:00:00 on 93/07/20"; // later than every append
    return {
        {"none", Appends(1, 5), 5, 5, "No new appends since last time"},
        {"new appends", Appends(1, 8), 5, 6, ""},
        {"modified", modified, 3, 3,
         "Repositioned at last viewed append since it has been modified"},
        {"pruned", Appends(6, 8), 7, 8,
         "The last viewed append has been successfully located after pruning"},
    };
}

TEST_P(ReopenCases, LandsOnTheRightAppendWithTheRightMessage) {
    const Case c = ReopenTable()[static_cast<std::size_t>(GetParam())];
    const std::string path =
        WriteForum(kPath, ForumLines("TEST", Appends(1, std::max(5, c.readUpTo))));
    ReadUpTo(path, c.readUpTo);
    std::vector<std::string> lines = ForumLines("TEST", c.after);
    Rewrite(lines);
    clearMessageBoxRecords();
    Start({path});
    EXPECT_EQ(Data().OneAppend, 1) << c.name;
    EXPECT_EQ(AppendShown(), c.shown) << c.name;
    EXPECT_EQ(MessageLine(), c.message) << c.name;
    EXPECT_EQ(Title(), "TEST.FOR from CONF conference");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ReopenCases, ::testing::Range(0, 4));

// The worker posts its first-chunk report and sends its end-of-read report;
// a window busy in a wait that lets only sent messages through handles the
// end first.  The late first chunk must not move the positioned view back.
TEST_F(Reopen, FirstChunkArrivingAfterTheEndOfTheReadIsIgnored) {
    const std::string path = WriteForum(kPath, ForumLines("TEST", Appends(1, 5)));
    ReadUpTo(path, 3);
    // An append inserted at the start moves every byte offset: the fast
    // start fails and the one-segment forum is read whole first.
    std::vector<AppendSpec> moved = Appends(0, 5);
    Rewrite(ForumLines("TEST", moved));

    StartEmpty();
    BrowseWindow& w = Main();
    send(w.hwndClient, UM_LOADFILE, fromPointer(new std::string(path)));
    ASSERT_EQ(w.data.AnalysisState.load(), browser::kAnalysisFullRead);
    ASSERT_TRUE(waitLettingSentThrough(
        [&] { return w.data.AnalysisState.load() == browser::kAnalysisIdle; }, 10000));
    const int positioned = w.data.TopLine;
    EXPECT_EQ(AppendShown(), 4); // the first one not read yet
    Settle();                    // the first-chunk report now arrives
    EXPECT_EQ(w.data.TopLine, positioned);
    EXPECT_EQ(w.data.OneAppend, 1);
    EXPECT_EQ(AppendShown(), 4);
}

TEST_F(Reopen, FastStartShowsTheStoredAppendOfALargeForumBeforeTheRestIsRead) {
    std::vector<AppendSpec> many = Appends(1, 300, 20);
    const std::string path = WriteForum(kPath, ForumLines("TEST", many));
    ReadUpTo(path, 250);
    StartEmpty();
    BrowseWindow& w = Main();
    send(w.hwndClient, UM_LOADFILE, fromPointer(new std::string(path)));
    // Positioned at once, from the part read first, while the rest is read.
    EXPECT_EQ(w.data.AnalysisState.load(), browser::kAnalysisBackground);
    EXPECT_EQ(AppendShown(), 251);
    EXPECT_NE(Status().find("(of"), std::string::npos);
    Settle();
    EXPECT_EQ(w.data.FirstLine, 0);
    EXPECT_EQ(AppendShown(), 251);
    EXPECT_EQ(Status().find("(of"), std::string::npos);
}

TEST_F(Reopen, ANewLoadStopsTheRunningReadFirst) {
    const std::string big = WriteForum("FORA\\BIG.FOR", ForumLines("BIG", Appends(1, 2000, 5)));
    const std::string small = WriteForum(kPath, ForumLines("TEST", Appends(1, 3)));
    StartEmpty();
    BrowseWindow& w = Main();
    send(w.hwndClient, UM_LOADFILE, fromPointer(new std::string(big)));
    send(w.hwndClient, UM_LOADFILE, fromPointer(new std::string(small)));
    Settle();
    EXPECT_EQ(std::string(w.data.FileName), small);
    EXPECT_EQ(w.data.LineCount, 1 + 3 * 4);
    EXPECT_EQ(w.data.FirstLine, 0);
}

TEST_F(Reopen, ClosingAWindowWhileItsForumIsReadLeavesTheOthersWorking) {
    SetInitData("# 0 2 0 1 0 9 15 8 0 100 100 640 420 7 2 1 9 0");
    const std::string big = WriteForum("FORA\\BIG.FOR", ForumLines("BIG", Appends(1, 2000, 5)));
    const std::string small = WriteForum(kPath, ForumLines("TEST", Appends(1, 3)));
    Start({small});
    Command(CMD_NEW_WINDOW);
    BrowseWindow* second = WindowInSlot(1);
    ASSERT_NE(second, nullptr);
    send(second->hwndClient, UM_LOADFILE, fromPointer(new std::string(big)));
    Command(CMD_CLOSE, second);
    Settle();
    EXPECT_EQ(Process().windowCount, 1);
    Command(CMD_NEXT_APPEND);
    EXPECT_EQ(AppendShown(), 2);
}

TEST_F(Reopen, EndingTheProgramWhileAForumIsReadStopsTheReadFirst) {
    const std::string big = WriteForum("FORA\\BIG.FOR", ForumLines("BIG", Appends(1, 2000, 5)));
    StartEmpty();
    BrowseWindow& w = Main();
    send(w.hwndClient, UM_LOADFILE, fromPointer(new std::string(big)));
    ASSERT_NE(w.data.AnalysisState.load(), browser::kAnalysisIdle);
    // The worker's answer waits for this thread, so the read is still the
    // worker's: the stop must wait for it before the forum is closed.
    EXPECT_TRUE(w.workerBusy.load());
    const auto start = std::chrono::steady_clock::now();
    Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Process().windowCount, 0);
}

} // namespace
} // namespace talvorn::testing
