// The updated-fora exchange against the simulated host: the list fetched
// and compared with LASTAPPD.DOW, fora downloaded whole and by their new
// appends, LASTAPPD.DOW kept whole and in name order, and the failures of
// the host tools and of the transfer.

#include "download/tests/exchange_fixture.h"

#include <sys/stat.h>

namespace {

using namespace exchange_test;

// Calls the list and download functions directly and compares the files on the PC with those on
// the host. List fetches the host's lines into LASTAPPD.NOW, compares them with LASTAPPD.DOW and
// fills the list box; Download takes an entry from that box, brings the forum or its new appends
// and records the forum's new line in LASTAPPD.DOW, so that the next List leaves it out. List
// therefore has to run before Download. Between the two the tests change host files, local copies,
// tables or host faults to reach the case they want.
const std::string kGardens = Forum("GARDENS", {"09:00:00", "09:30:00"});
const std::string kKites = Forum("KITES", {"10:00:00"});
const std::string kMynotes = Forum("MYNOTES", {"11:00:00", "11:10:00", "11:20:00"});

class ExchangeTest : public ExchangeFixture {
protected:
    void StartThreeFora(const std::function<void(hostsim::HostConfig&)>& change = {}) {
        StartHostWith({{"GARDENS", kGardens}, {"KITES", kKites}, {"MYNOTES", kMynotes}}, change);
    }
    // Lists and downloads every forum.
    void DownloadAll() {
        // Leaves LASTAPPD.DOW with the host's current line for each forum, the starting point for
        // tests of changed and unchanged fora. A failed assertion ends this helper, not the test
        // that called it.
        ASSERT_EQ(List(), 0) << Status();
        for (const std::string& name : ListedNames()) {
            ASSERT_EQ(Download(name), 0) << name << ": " << Status();
        }
    }
    // The line the host lists for a forum now.
    std::string NowLineOf(const std::string& name) {
        // Reads the file written by the last List. After PostOnHost the old line is still returned
        // until List has run again.
        for (const std::string& line : LinesOf(NowText())) {
            if (hostlib::WordN(line, 1) == name) {
                return line;
            }
        }
        return {};
    }
};

TEST_F(ExchangeTest, FirstListShowsEveryForumNotYetDownloaded) {
    StartThreeFora();
    ASSERT_EQ(List(), 0) << Status();
    EXPECT_EQ(Status(), "3 fora have been updated...");
    const std::vector<std::string> listed = Listed();
    ASSERT_EQ(listed.size(), 3u);
    // The name fills eight columns and a blank follows, so KITES has four blanks after it and
    // GARDENS two. The blanks at the end belong to the entry as well.
    EXPECT_EQ(listed[0], "GARDENS  FORUM  Not Yet Downloaded...   ");
    EXPECT_EQ(listed[1], "KITES    FORUM  Not Yet Downloaded...   ");
    EXPECT_EQ(listed[2], "MYNOTES  FORUM  Not Yet Downloaded...   ");
    // Listing alone does not create this file; the first download does.
    EXPECT_FALSE(fs::exists(dl / "LIST" / "LASTAPPD.DOW"));
}

TEST_F(ExchangeTest, FirstDownloadBringsTheWholeForumAndRecordsItInNameOrder) {
    StartThreeFora();
    ASSERT_EQ(List(), 0) << Status();
    ASSERT_EQ(Download("KITES"), 0) << Status();
    EXPECT_EQ(Local("KITES"), kKites);
    // KITES is the middle name, so this shows that its line takes the place of its own entry while
    // its neighbours keep theirs.
    EXPECT_EQ(
        LinesOf(DowText()),
        (std::vector<std::string>{"GARDENS  FORUM  Not Yet Downloaded...   ", NowLineOf("KITES"),
                                  "MYNOTES  FORUM  Not Yet Downloaded...   "}));
    // A second list shows the other two only, still as never downloaded.
    ASSERT_EQ(List(), 0);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"GARDENS", "MYNOTES"}));
    EXPECT_EQ(EntryOf("MYNOTES"), "MYNOTES  FORUM  Not Yet Downloaded...   ");
}

TEST_F(ExchangeTest, UnchangedForaAreNotListed) {
    StartThreeFora();
    DownloadAll();
    ASSERT_EQ(List(), 0);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(Status(), "There have been no forum updates since the last download...");
}

TEST_F(ExchangeTest, ChangedForumIsListedWithItsOldLineAndGetsOnlyItsNewAppends) {
    StartThreeFora();
    DownloadAll();
    // Taken before the next List, which overwrites the file this line is read from.
    const std::string oldLine = NowLineOf("KITES");
    PostOnHost("KITES", "12:00:00");
    ASSERT_EQ(List(), 0);
    // A changed forum is shown with the line recorded at its last download, not with the host's
    // new one. The new line reaches LASTAPPD.DOW when the download is done.
    EXPECT_EQ(Listed(), (std::vector<std::string>{oldLine}));
    EXPECT_NE(NowLineOf("KITES"), oldLine);

    // The local copy gets the new append added at its end (a UFORUM delta).
    WriteText(dl / "FORA" / "KITES.FOR", kKites + "");
    ASSERT_EQ(Download("KITES"), 0) << Status();
    EXPECT_EQ(Local("KITES"), OnHost("KITES"));
    // Index 1 is KITES, since the file is in the order GARDENS, KITES, MYNOTES.
    EXPECT_EQ(LinesOf(DowText())[1], NowLineOf("KITES"));
    ASSERT_EQ(List(), 0);
    EXPECT_TRUE(Listed().empty());
}

TEST_F(ExchangeTest, AnUpdateDeltaIsAppendedToWhatTheLocalForumHolds) {
    StartThreeFora();
    DownloadAll();
    PostOnHost("MYNOTES", "12:00:00");
    // What the reader added to the local copy stays; only the new append is
    // added, not the whole forum.
    const std::string local = Local("MYNOTES");
    ASSERT_EQ(List(), 0);
    ASSERT_EQ(Download("MYNOTES"), 0) << Status();
    // The local copy goes from three appends to four. Adding the whole forum would have made
    // seven.
    EXPECT_EQ(Local("MYNOTES"), local + Forum("MYNOTES", {"12:00:00"}));
}

TEST_F(ExchangeTest, ForumRemovedOnTheHostLeavesTheForaAfterItComparedRight) {
    StartThreeFora();
    DownloadAll();
    // Takes a line out of the middle of the new list. By position MYNOTES, now second, would meet
    // the old line of KITES, so the comparison has to go by name.
    fs::remove(root / "fora" / "KITES.FOR");
    PostOnHost("MYNOTES", "12:00:00");
    ASSERT_EQ(List(), 0);
    // GARDENS is unchanged and not listed; MYNOTES changed and is listed with
    // its own old line, not as never downloaded.
    ASSERT_EQ(ListedNames(), (std::vector<std::string>{"MYNOTES"}));
    EXPECT_EQ(EntryOf("MYNOTES").find("Not Yet"), std::string::npos) << EntryOf("MYNOTES");
    ASSERT_EQ(Download("MYNOTES"), 0);
    EXPECT_EQ(Local("MYNOTES"), OnHost("MYNOTES"));
}

TEST_F(ExchangeTest, ForaOutOfNameOrderInLastappdDowCompareByName) {
    StartThreeFora();
    DownloadAll();
    std::vector<std::string> lines = LinesOf(DowText());
    // The host's list still runs from GARDENS to MYNOTES while the recorded one now runs the other
    // way. No forum has changed, so an entry in the list could come only from matching by
    // position.
    std::reverse(lines.begin(), lines.end());
    std::string reversed;
    for (const std::string& line : lines) {
        reversed += line + "\r\n";
    }
    WriteText(dl / "LIST" / "LASTAPPD.DOW", reversed);
    ASSERT_EQ(List(), 0);
    // The streamed part is evaluated only when the check fails, that is when there is an entry 0
    // to show.
    EXPECT_TRUE(Listed().empty()) << Listed()[0];
}

TEST_F(ExchangeTest, ForumDeltaReplacesTheLocalForumWhenTheWholeForumIsAskedFor) {
    StartThreeFora();
    DownloadAll();
    WriteText(dl / "FORA" / "GARDENS.FOR", "damaged copy\r\n");
    ASSERT_EQ(List(), 0);
    // GARDENS has no new appends and is not listed, so its entry is built by hand from the host's
    // line with the status that asks for the whole file. It goes straight to DownloadForum because
    // Download looks its entry up in the list box.
    const std::string entry = download::WithStatus(NowLineOf("GARDENS"), download::kGetEntireFile);
    ASSERT_EQ(download::DownloadForum(dialog, entry, 'A'), 0) << Status();
    EXPECT_EQ(Local("GARDENS"), kGardens);
}

TEST_F(ExchangeTest, DeltaNamedInForumDelIsReceived) {
    // Keeps the name of the delta off the host's screen, so it has to be fetched in the file
    // FORUM.DEL, which is still in the list directory at the end.
    StartThreeFora([](hostsim::HostConfig& c) { c.deltaNameOnScreen = false; });
    ASSERT_EQ(List(), 0);
    ASSERT_EQ(Download("MYNOTES"), 0) << Status();
    EXPECT_EQ(Local("MYNOTES"), kMynotes);
    EXPECT_EQ(ReadText(dl / "LIST" / "FORUM.DEL"), "MYNOTES FORUM A\r\n");
}

TEST_F(ExchangeTest, ForumUnknownToTheHostEndsWithAnUnusableDeltaName) {
    StartThreeFora();
    ASSERT_EQ(List(), 0);
    const std::string before = DowText();
    // Removed after List, so the entry is still there to be asked for although the host no longer
    // has the forum.
    fs::remove(root / "fora" / "KITES.FOR");
    EXPECT_EQ(Download("KITES"), download::kDeltaNameUnusable);
    // Only the text on both sides of the error number is checked; the number itself is left open.
    EXPECT_EQ(Status().substr(0, 6), "Error ") << Status();
    EXPECT_NE(Status().find(" reading FORUM.DEL contents; Download terminated."), std::string::npos)
        << Status();
    EXPECT_FALSE(fs::exists(dl / "FORA" / "KITES.FOR"));
    EXPECT_EQ(DowText(), before);
}

TEST_F(ExchangeTest, InProcessReceiveWithoutTvrecvr) {
    StartThreeFora();
    // A directory without TVRECVR makes the program receive the file itself. SetUp resets the
    // settings for the next test.
    download::Settings().programDirectory = "C:\\NOPROG\\";
    ASSERT_EQ(List(), 0) << Status();
    ASSERT_EQ(Download("GARDENS"), 0) << Status();
    EXPECT_EQ(Local("GARDENS"), kGardens);
}

// A session that answers a connect with 4 (connected) is ready on every host
// type, including the Quarnet hosts, which connect without clearing.
TEST_F(ExchangeTest, ConnectCodeFourCountsAsConnected) {
    StartHostWith({{"KITES", kKites}}, {}, hostsim::HostKind::Quarnet);
    // Faults are set on the host object, which StartHostWith creates, so this cannot come earlier.
    hostsim::Faults faults;
    faults.connectRc = 4;
    host->SetFaults(faults);
    // The exchange goes by this setting and the simulated host by its kind; the two are set
    // separately and have to agree.
    download::Settings().hostType = "QUARNET";
    ASSERT_EQ(List(), 0) << Status();
    ASSERT_EQ(Download("KITES"), 0) << Status();
    EXPECT_EQ(Local("KITES"), kKites);
}

// With list set, the timeout is met while fetching the list; otherwise a good list comes first and
// the timeout is met in a download.
struct ToolCase {
    bool list;
    const char* status;
    int secondsSlept; // the 59 waits, and the pause after a command sent in two parts
};

class ToolTimeoutTest : public ExchangeTest, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolTimeoutTest, HostToolThatNeverCompletesTimesOutAfterSixtySeconds) {
    StartThreeFora();
    if (!GetParam().list) {
        // Has to run before the fault is set: the download needs its entry, and the same fault
        // would stop the list too.
        ASSERT_EQ(List(), 0);
    }
    const std::string before = fs::exists(dl / "LIST" / "LASTAPPD.DOW") ? DowText() : "";
    hostsim::Faults faults;
    faults.toolNeverCompletes = true;
    host->SetFaults(faults);
    int seconds = 0;
    // Replaces the fixture's shortened sleep with one that returns at once, so a minute of waiting
    // costs no time. Only waits of exactly 1000 ms are counted; shorter pauses do not disturb the
    // total.
    hostlib::testing::SetSleep([&seconds](unsigned long ms) {
        if (ms == 1000) {
            ++seconds;
        }
    });
    const std::uint16_t rc = GetParam().list
                                 ? download::GetUpdateList(dialog, download::NowPath(), 'A')
                                 : Download("KITES");
    EXPECT_EQ(rc, download::kHostToolTimeout);
    EXPECT_EQ(Status(), GetParam().status);
    EXPECT_EQ(seconds, GetParam().secondsSlept);
    EXPECT_FALSE(fs::exists(dl / "FORA" / "KITES.FOR"));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolTimeoutTest,
    ::testing::Values(ToolCase{true, "Timeout waiting for RQTLSTUP results", 59},
                      ToolCase{false, "Timeout waiting for RQTGETDL results", 60}),
    [](const auto& info) { return std::string(info.param.list ? "Rqtlstup" : "Rqtgetdl"); });

TEST_F(ExchangeTest, CancelDuringTheCompareListsNothingAndKeepsLastappdDowWhole) {
    StartThreeFora();
    DownloadAll();
    // With every forum changed, a comparison that ran to its end would list three entries, so an
    // empty list shows the effect of Cancel.
    for (const char* name : {"GARDENS", "KITES", "MYNOTES"}) {
        PostOnHost(name, "12:00:00");
    }
    const std::string before = DowText();
    ASSERT_EQ(download::GetUpdateList(dialog, download::NowPath(), 'A'), 0);
    // List does this itself, but its two halves are called separately here. Without it, entries
    // from DownloadAll could be mistaken for results of this comparison.
    winsys::sendItem(dialog, download::kListId, winsys::msg::ListDeleteAll);
    // The hook runs as lines are handled. Cancel is posted after the first compared line, so the
    // comparison finds it with lines still to go.
    download::testing::SetLineHook([this](download::testing::LineStep step, int done) {
        if (step == download::testing::LineStep::Compared && done == 1) {
            PressCancel();
        }
    });
    EXPECT_EQ(download::CompareLists(dialog, download::NowPath(), download::DowPath()),
              download::kExchangeCancelled);
    EXPECT_TRUE(Listed().empty());
    // A download asked for all the same records nothing from a partial table.
    download::testing::SetLineHook(nullptr);
    winsys::clearMessageBoxRecords();
    // The list box is empty, so the entry comes from the saved text, where index 1 is KITES. The
    // result is 0 although the forum could not be recorded; the message box is the only sign of
    // that.
    EXPECT_EQ(download::DownloadForum(dialog, LinesOf(before)[1], 'A'), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Unexpected error comparing forum name with QZ Fora List"}));
    EXPECT_EQ(DowText(), before);
}

TEST_F(ExchangeTest, CancelDuringTheTableWriteWritesItWholeAndReturns99) {
    const std::vector<std::string> names = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"};
    std::vector<std::pair<std::string, std::string>> fora;
    for (const std::string& name : names) {
        fora.emplace_back(name, Forum(name, {"08:00:00"}));
    }
    StartHostWith(fora);
    ASSERT_EQ(List(), 0);
    download::testing::SetLineHook([this](download::testing::LineStep step, int done) {
        if (step == download::testing::LineStep::Written && done == 2) {
            PressCancel();
        }
    });
    EXPECT_EQ(Download("DELTA"), download::kExchangeCancelled);
    const std::vector<std::string> lines = LinesOf(DowText());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], NowLineOf("DELTA"));
    EXPECT_EQ(lines[4], "ECHO     FORUM  Not Yet Downloaded...   ");
    // No work file may be left beside the finished table.
    EXPECT_FALSE(fs::exists(dl / "LIST" / "LASTAPPD.$$$"));
}

TEST_F(ExchangeTest, EmptyLastappdDowGetsTheDownloadedForumAsItsOnlyEntry) {
    StartThreeFora();
    // An empty file is not treated like a missing one. With no file, the first download writes a
    // line for each listed forum; here only the downloaded forum gets one, and the others are
    // listed again because they have no line.
    WriteText(dl / "LIST" / "LASTAPPD.DOW", "");
    ASSERT_EQ(List(), 0);
    EXPECT_EQ(Listed().size(), 3u);
    ASSERT_EQ(Download("MYNOTES"), 0);
    EXPECT_EQ(LinesOf(DowText()), (std::vector<std::string>{NowLineOf("MYNOTES")}));
    ASSERT_EQ(List(), 0);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"GARDENS", "KITES"}));
}

TEST_F(ExchangeTest, DeltaOfAForumMissingFromTheNowTableLeavesLastappdDowAlone) {
    StartThreeFora();
    DownloadAll();
    PostOnHost("KITES", "12:00:00");
    ASSERT_EQ(List(), 0);
    const std::string before = DowText();
    const std::string entry = EntryOf("KITES");
    // A reference, since the erase has to change the table the download will use. Index 1 is
    // KITES, the forum about to be downloaded.
    std::vector<std::string>& now = download::Tables().now;
    now.erase(now.begin() + 1);
    // The download itself succeeds and returns 0. Only the recording fails, which shows in the box
    // and in the unchanged LASTAPPD.DOW.
    EXPECT_EQ(download::DownloadForum(dialog, entry, 'A'), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Unexpected error comparing forum name with QZ Fora List"}));
    EXPECT_EQ(DowText(), before);
}

// The program directory holds a TVRECVR that cannot run, or one that never
// reports: nothing counts as received and nothing is recorded.
class BrokenReceiverTest : public ExchangeTest {
protected:
    // The mode decides whether the file can be run: 0600 cannot, 0700 can. SetUp empties the
    // directory tree under dl, so an installed receiver does not reach the next test.
    void InstallReceiver(const char* fileName, const std::string& text, mode_t mode) {
        fs::create_directories(dl / "PROG");
        WriteText(dl / "PROG" / fileName, text);
        ::chmod((dl / "PROG" / fileName).c_str(), mode);
        download::Settings().programDirectory = "C:\\DL\\PROG\\";
    }
};

TEST_F(BrokenReceiverTest, TransferProgramThatFailsToStartIsAFailure) {
    StartThreeFora();
    InstallReceiver("TVRECVR.EXE", "not a program\n", 0600);
    const std::uint16_t rc = download::GetUpdateList(dialog, download::NowPath(), 'A');
    EXPECT_EQ(rc, download::kTransferFailed);
    ASSERT_FALSE(BoxTexts().empty());
    // Checks the start of the message and the program's name, and leaves the error number open.
    EXPECT_EQ(BoxTexts()[0].substr(0, 4), "RC= ");
    EXPECT_NE(BoxTexts()[0].find("TVRECVR.EXE"), std::string::npos) << BoxTexts()[0];
}

TEST_F(BrokenReceiverTest, TransferProgramThatNeverReportsIsAFailure) {
    StartThreeFora();
    ASSERT_EQ(List(), 0);
    const std::string before = fs::exists(dl / "LIST" / "LASTAPPD.DOW") ? DowText() : "";
    // Installed after List, which needs a working receiver. The script runs for 30 seconds without
    // reporting, and the low limit on waits ends the download without sitting through it; TearDown
    // sets the limit back to 0.
    InstallReceiver("tvrecvr", "#!/bin/sh\nsleep 30\n", 0700);
    hostlib::testing::SetTransferWaits(2);
    EXPECT_EQ(Download("KITES"), download::kTransferFailed);
    EXPECT_FALSE(fs::exists(dl / "LIST" / "LASTAPPD.DOW"));
    EXPECT_EQ(before, "");
}

} // namespace

namespace {

// hostType goes to the exchange and kind to the simulated host; QUARNET and QUARNETTC share one
// kind. The flags choose between TVRECVR and receiving in the process, and between a delta name on
// the screen and one in FORUM.DEL.
struct HostCase {
    const char* hostType;
    hostsim::HostKind kind;
    bool withReceiver;
    bool deltaOnScreen;
};

class EveryHostTest : public ExchangeFixture, public ::testing::WithParamInterface<HostCase> {};

TEST_P(EveryHostTest, ListAndDownloadWholeThenNewAppends) {
    const HostCase c = GetParam();
    StartHostWith(
        {{"KITES", kKites}, {"MYNOTES", kMynotes}},
        [&](hostsim::HostConfig& config) { config.deltaNameOnScreen = c.deltaOnScreen; }, c.kind);
    download::Settings().hostType = c.hostType;
    if (!c.withReceiver) {
        download::Settings().programDirectory = "C:\\NOPROG\\";
    }
    ASSERT_EQ(List(), 0) << Status();
    ASSERT_EQ(ListedNames(), (std::vector<std::string>{"KITES", "MYNOTES"}));
    ASSERT_EQ(Download("MYNOTES"), 0) << Status();
    EXPECT_EQ(Local("MYNOTES"), kMynotes);
    PostOnHost("MYNOTES", "12:00:00");
    ASSERT_EQ(List(), 0) << Status();
    // The two are listed for different reasons: KITES has not been downloaded yet, MYNOTES has a
    // new append.
    ASSERT_EQ(ListedNames(), (std::vector<std::string>{"KITES", "MYNOTES"}));
    ASSERT_EQ(Download("MYNOTES"), 0) << Status();
    // The second download adds one append to the three already there, which must give the host's
    // file exactly.
    EXPECT_EQ(Local("MYNOTES"), OnHost("MYNOTES"));
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
}

INSTANTIATE_TEST_SUITE_P(
    HostTypes, EveryHostTest,
    ::testing::Values(HostCase{"QZ", hostsim::HostKind::Qz, true, true},
                      HostCase{"QZ", hostsim::HostKind::Qz, false, false},
                      HostCase{"QUARNET", hostsim::HostKind::Quarnet, true, true},
                      HostCase{"QUARNETTC", hostsim::HostKind::Quarnet, false, false},
                      HostCase{"DIALQRN", hostsim::HostKind::Dial, true, true},
                      HostCase{"DIALQRN", hostsim::HostKind::Dial, false, false}),
    [](const auto& info) {
        // Test names have to be unique, and two rows can share a host type, so the flags are part
        // of the name: QZ_Tvrecvr_Screen and QZ_InProcess_ForumDel.
        return std::string(info.param.hostType) +
               (info.param.withReceiver ? "_Tvrecvr" : "_InProcess") +
               (info.param.deltaOnScreen ? "_Screen" : "_ForumDel");
    });

} // namespace
