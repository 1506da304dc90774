// The host-session helpers against the simulated host, through the relay
// and through the communications package's library.

#include "hostlib/hllapi.h"
#include "hostlib/host_session.h"
#include "hostlib/host_session_testing.h"
#include "standins/hostsim/hostsim.h"
#include "standins/tavterm/servers.h"
#include "standins/tavterm/wire.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace hostlib {
namespace {

// Counts the Command messages that get as far as DialogProc. SetUp zeroes it, and the cancel tests
// read it to tell a command swallowed during a host operation (count stays 0) from one delivered
// to the dialog.
int commandsSeen = 0;

// Returning 0 for Command ends its handling here; other messages take the default path, so the
// count covers commands alone.
winsys::MsgResult DialogProc(winsys::Window w, winsys::Msg msg, winsys::MsgParam mp1,
                             winsys::MsgParam mp2) {
    if (msg == winsys::msg::Command) {
        ++commandsSeen;
        return 0;
    }
    return winsys::defaultWindowProc(w, msg, mp1, mp2);
}

// A dialog with the status line and the six session buttons.
winsys::Window MakeDialog() {
    winsys::registerClass("HostTestDialog", DialogProc);
    const winsys::Window dialog = winsys::createWindow(
        winsys::kDesktopWindow, "HostTestDialog", "host", 0, 0, 0, 400, 300, winsys::kNoWindow, 1);
    winsys::createWindow(dialog, winsys::controlclass::Static, "", winsys::staticstyle::Text, 0, 0,
                         300, 20, dialog, kStatusLineId);
    // The buttons share one rectangle, which does no harm because the tests read their text and
    // enabled state by id. Each starts as "- ", the same text a button without a session shows
    // later.
    for (int id = kFirstSessionButtonId; id < kFirstSessionButtonId + kSessionButtons; ++id) {
        winsys::createWindow(dialog, winsys::controlclass::Button, "- ", 0, 0, 30, 40, 20, dialog,
                             id);
    }
    return dialog;
}

std::string Status(winsys::Window dialog) {
    return winsys::itemText(dialog, kStatusLineId);
}

// Each test runs once per HllapiLibrary value. SetUp binds that library and makes the dialog but
// starts no terminal, so a test calls StartTerminal itself, after which both servers front the
// same simulated host.
class HostSessionTest : public ::testing::TestWithParam<HllapiLibrary> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(winsys::initialise()); }

    // The sleep hook records the requested milliseconds instead of waiting, so retry tests finish
    // at once and can check the exact waits. Message boxes are scripted and their records cleared,
    // so Boxes() holds those of the current test.
    void SetUp() override {
        winsys::setMessageBoxesScripted(true);
        winsys::clearMessageBoxRecords();
        commandsSeen = 0;
        sleeps.clear();
        testing::SetSleep([this](unsigned long ms) { sleeps.push_back(ms); });
        ASSERT_NE(BindHllapi(ModuleName(GetParam())), nullptr);
        dialog = MakeDialog();
    }
    // The servers stop before the library is freed. The sleep hook captures this fixture, so it
    // has to be removed before the fixture is destroyed.
    void TearDown() override {
        winsys::destroyWindow(dialog);
        StopTerminal();
        FreeHllapi();
        testing::SetSleep(nullptr);
    }

    // Needs XDG_RUNTIME_DIR to be set. The host directory is wiped first so nothing on disk
    // carries over from an earlier test. A failed ASSERT leaves this helper, not the calling test.
    void StartTerminal(std::vector<hostsim::SessionSpec> sessions = {}) {
        const std::string root = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/host";
        std::filesystem::remove_all(root);
        hostsim::HostConfig config;
        config.sessions = std::move(sessions);
        config.diskDirectory = root + "/disk";
        config.foraDirectory = root + "/fora";
        host = std::make_unique<hostsim::Host>(config);
        relayServer = std::make_unique<tavterm::RelayServer>(*host);
        ASSERT_EQ(relayServer->Start(), platform::kOk);
        socketServer = std::make_unique<tavterm::SocketServer>(*host);
        std::string error;
        ASSERT_TRUE(socketServer->Start(tavterm::SocketPath(), error)) << error;
    }
    void StopTerminal() {
        // Both servers were built on a reference to the host, so they go first. Resetting empty
        // pointers does nothing, which lets TearDown call this when no terminal was started.
        socketServer.reset();
        relayServer.reset();
        host.reset();
    }
    void SetFaults(const hostsim::Faults& f) { host->SetFaults(f); }
    // The two 80-column rows at offset 21 * 80 = 1680, that is screen offsets 1680 to 1839, where
    // typed keys appear.
    std::string InputField() { return host->Screen('A').substr(21 * 80, 160); }
    std::vector<winsys::MessageBoxRecord> Boxes() { return winsys::recordedMessageBoxes(); }

    winsys::Window dialog = winsys::kNoWindow;
    std::vector<unsigned long> sleeps;
    std::unique_ptr<hostsim::Host> host;
    std::unique_ptr<tavterm::RelayServer> relayServer;
    std::unique_ptr<tavterm::SocketServer> socketServer;
};

TEST_P(HostSessionTest, EmptyStringOnlyConnectsAndReturnsTheConnectResult) {
    StartTerminal();
    hostsim::Faults f;
    f.connectRc = 4;
    SetFaults(f);
    // With no keys to send, the connect code itself comes back, here the injected 4, and the input
    // field stays blank.
    EXPECT_EQ(SendKeys(dialog, "", 'A'), 4);
    EXPECT_EQ(InputField(), std::string(160, ' '));
    // 4 counts as connected: keys go through.
    EXPECT_EQ(SendKeys(dialog, "QK SET MSG OFF", 'A'), 0);
    EXPECT_EQ(InputField().substr(0, 14), "QK SET MSG OFF");
    EXPECT_TRUE(Boxes().empty());
}

TEST_P(HostSessionTest, LongStringIsSentAs35And79CharactersAndNoMore) {
    StartTerminal();
    std::string keys;
    for (int i = 0; i < 130; ++i) {
        keys += static_cast<char>('a' + i % 26);
    }
    // Of the 130 characters, 35 + 79 = 114 reach the screen and the last 16 are dropped, yet the
    // result is still 0. The field's remaining 160 - 114 = 46 positions stay blank.
    EXPECT_EQ(SendKeys(dialog, keys, 'A'), 0);
    EXPECT_EQ(InputField().substr(0, 114), keys.substr(0, 114));
    EXPECT_EQ(InputField().substr(114), std::string(46, ' '));
    EXPECT_EQ(sleeps, (std::vector<unsigned long>{300, 1000}));
    // The status line names all 130 characters, including the 16 that were not sent.
    EXPECT_EQ(Status(dialog), keys + " sent to host.");
}

TEST_P(HostSessionTest, ShortKeysShowNoStatusText) {
    StartTerminal();
    // "ABCD" shows that the limit is on length, not on the @ prefix: four characters leave the
    // status line alone, five write to it. The "before" text tells an untouched line from a
    // cleared one.
    for (const char* keys : {"@E", "@C", "@y", "ABCD"}) {
        winsys::setItemText(dialog, kStatusLineId, "before");
        EXPECT_EQ(SendKeys(dialog, keys, 'A'), 0) << keys;
        EXPECT_EQ(Status(dialog), "before") << keys;
    }
    EXPECT_EQ(SendKeys(dialog, "ABCDE", 'A'), 0);
    EXPECT_EQ(Status(dialog), "ABCDE sent to host.");
    EXPECT_TRUE(sleeps.empty());
}

TEST_P(HostSessionTest, SessionInUseIsTriedElevenTimesThenReported) {
    StartTerminal();
    hostsim::Faults f;
    f.sessionInUse = 100;
    SetFaults(f);
    // This 11 is the connect return code named in the box, not the count of tries, although both
    // are 11 here. The fault counter falling from 100 to 89 proves the tries.
    EXPECT_EQ(SendKeys(dialog, "@E", 'A'), 11);
    EXPECT_EQ(host->GetFaults().sessionInUse, 100 - 11);
    EXPECT_EQ(sleeps, std::vector<unsigned long>(11, 1000)); // one after every refusal
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Unexpected Return Code 11 from EHLLAPI function #1.");

    // A session that comes free during the retries is used.
    sleeps.clear();
    f.sessionInUse = 3;
    SetFaults(f);
    // Three refusals cost three one-second waits, then the fourth try connects and the keys go
    // out.
    EXPECT_EQ(SendKeys(dialog, "@E", 'A'), 0);
    EXPECT_EQ(sleeps, std::vector<unsigned long>(3, 1000));
}

TEST_P(HostSessionTest, BusyHostIsResentTenTimesAtMost) {
    StartTerminal();
    hostsim::Faults f;
    f.busyKeys = 3;
    f.busyRc = 5;
    SetFaults(f);
    EXPECT_EQ(SendKeys(dialog, "@E", 'A'), 0);
    // Three busy answers lead to three resends but just two half-second waits, so one resend goes
    // out without a wait.
    EXPECT_EQ(sleeps, (std::vector<unsigned long>{500, 500}));
    EXPECT_TRUE(Boxes().empty());

    sleeps.clear();
    f.busyKeys = 100;
    f.busyRc = 4;
    SetFaults(f);
    // Once the resends are used up, the host's last code is returned and reported under function
    // 3, the send; connect failures are reported under function 1.
    EXPECT_EQ(SendKeys(dialog, "@E", 'A'), 4);
    EXPECT_EQ(host->GetFaults().busyKeys, 100 - 11); // the send and ten resends
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Unexpected Return Code 4 from EHLLAPI function #3.");
}

TEST_P(HostSessionTest, FindStringOnlyAcceptsMatchesInTheRange) {
    StartTerminal({{'A', 'H', "HOSTA", hostsim::HostKind::Quarnet}});
    // The empty string connects session A without typing, so the searches have a session to read.
    EXPECT_EQ(SendKeys(dialog, "", 'A'), 0);
    EXPECT_EQ(FindString(dialog, "MAIN", 0, 8), 1);
    EXPECT_EQ(Status(dialog), "Found string MAIN at PS postion 1");
    // A match outside the range gives 0, the same as no match. Positions count from 1, so 0 cannot
    // be a real one.
    EXPECT_EQ(FindString(dialog, "QUARNET", 0, 8), 0); // at 23 and on row 23
    EXPECT_GT(FindString(dialog, "QUARNET", 0, 1920), 8);
    EXPECT_EQ(FindString(dialog, "NOWHERE", 0, 1920), 0);

    // A long text is named whole in the status line.
    std::string typed;
    // 114 characters is the most one SendKeys call delivers, so the 110-character search text is
    // wholly on the screen.
    for (int i = 0; i < 114; ++i) {
        typed += static_cast<char>('a' + i % 26);
    }
    EXPECT_EQ(SendKeys(dialog, typed, 'A'), 0);
    const int at = FindString(dialog, typed.substr(0, 110), 0, 1920);
    EXPECT_GT(at, 0);
    EXPECT_EQ(Status(dialog),
              "Found string " + typed.substr(0, 110) + " at PS postion " + std::to_string(at));
}

TEST_P(HostSessionTest, NonHostSessionFirstGivesButtonsAAndB) {
    StartTerminal({{'P', 'P', "PRINTER", hostsim::HostKind::Qz},
                   {'A', 'H', "HOSTA", hostsim::HostKind::Qz},
                   {'B', 'H', "HOSTB", hostsim::HostKind::Qz}});
    SessionString session;
    EXPECT_EQ(QueryHostSessions(session), 3);
    // Character 0 stays blank because the first session is not a host session; characters 1 to 6
    // belong to buttons one to six. The count of 3 still includes the printer session.
    EXPECT_STREQ(session, " AB    ");
    ShowSessionButtons(dialog, session);
    EXPECT_EQ(winsys::itemText(dialog, 321), "- A");
    EXPECT_EQ(winsys::itemText(dialog, 322), "- B");
    EXPECT_EQ(winsys::itemText(dialog, 323), "- ");
    EXPECT_TRUE(winsys::isEnabled(winsys::item(dialog, 322)));
    EXPECT_FALSE(winsys::isEnabled(winsys::item(dialog, 323)));
}

TEST_P(HostSessionTest, HostSessionAFirstIsOfferedAloneOnButtonOne) {
    StartTerminal(
        {{'A', 'H', "HOSTA", hostsim::HostKind::Qz}, {'B', 'H', "HOSTB", hostsim::HostKind::Qz}});
    SessionString session;
    EXPECT_EQ(QueryHostSessions(session), 2);
    // With host session A first, A fills characters 0 and 1 and B is left out, although the count
    // is 2. Button two therefore finds a blank and is disabled.
    EXPECT_STREQ(session, "AA     ");
    ShowSessionButtons(dialog, session);
    EXPECT_EQ(winsys::itemText(dialog, 321), "- A");
    EXPECT_EQ(winsys::itemText(dialog, 322), "- ");
    EXPECT_FALSE(winsys::isEnabled(winsys::item(dialog, 322)));
}

TEST_P(HostSessionTest, SessionScreenSizeOfHostSessionsOnly) {
    StartTerminal(
        {{'P', 'P', "PRINTER", hostsim::HostKind::Qz}, {'A', 'H', "HOSTA", hostsim::HostKind::Qz}});
    // 1920 is 24 rows of 80 columns. A printer session and an unknown letter both give 0.
    EXPECT_EQ(SessionScreenSize('A'), 1920);
    EXPECT_EQ(SessionScreenSize('P'), 0);
    EXPECT_EQ(SessionScreenSize('Z'), 0);
}

TEST_P(HostSessionTest, CancelEndsTheOperationAndOtherCommandsAreSwallowed) {
    StartTerminal();
    hostsim::Faults f;
    f.sessionInUse = 100;
    SetFaults(f);
    winsys::post(dialog, winsys::msg::Command, 355); // another button
    winsys::post(dialog, winsys::msg::Command, kCancelCommand);
    // The connect retries find the Cancel and end without a box. The command posted ahead of it is
    // dropped, so the count stays 0.
    EXPECT_EQ(SendKeys(dialog, "@E", 'A'), kCancelled);
    EXPECT_EQ(commandsSeen, 0);
    EXPECT_TRUE(Boxes().empty());
    // Cancel while keys are resent to a busy host.
    f.sessionInUse = 0;
    // The session is free this time, so the connect succeeds and Cancel is met in the resend loop,
    // after two of the 100 busy answers.
    f.busyKeys = 100;
    f.busyRc = 4;
    SetFaults(f);
    winsys::post(dialog, winsys::msg::Command, kCancelCommand);
    EXPECT_EQ(SendKeys(dialog, "@E", 'A'), kCancelled);
    EXPECT_EQ(host->GetFaults().busyKeys, 100 - 2); // the send and one resend
    EXPECT_TRUE(Boxes().empty());
    // Outside a host operation the dialog gets its commands.
    winsys::post(dialog, winsys::msg::Command, 355);
    winsys::processPendingMessages();
    EXPECT_EQ(commandsSeen, 1);
    // The earlier Cancels were used up by the operations they ended, so none is left to stop the
    // next one.
    EXPECT_EQ(CheckCancel(), 0);
}

TEST_P(HostSessionTest, ACommandPressedAfterCancelIsKeptForAfterTheOperation) {
    StartTerminal();
    hostsim::Faults f;
    f.sessionInUse = 100;
    SetFaults(f);
    winsys::post(dialog, winsys::msg::Command, 355); // before the Cancel: dropped
    winsys::post(dialog, winsys::msg::Command, kCancelCommand);
    winsys::post(dialog, winsys::msg::Command, 356); // after it: kept
    EXPECT_EQ(SendKeys(dialog, "@E", 'A'), kCancelled);
    EXPECT_EQ(commandsSeen, 0);
    // Until this call the kept command stays away from the dialog. The count of 1 afterwards is
    // command 356 alone; 355 does not come back.
    ReleaseKeptCommands();
    winsys::processPendingMessages();
    EXPECT_EQ(commandsSeen, 1);
}

TEST_P(HostSessionTest, NoTerminalProgramIsAnUnexpectedConnectResult) {
    // StartTerminal is not called here. Binding in SetUp still succeeds, so the failure shows up
    // at the connect, with a code that depends on the library.
    EXPECT_NE(SendKeys(dialog, "@E", 'A'), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    const char* expected = GetParam() == HllapiLibrary::Relay
                               ? "Unexpected Return Code 5 from EHLLAPI function #1."
                               : "Unexpected Return Code 9 from EHLLAPI function #1.";
    EXPECT_EQ(Boxes()[0].text, expected);
    SessionString session;
    EXPECT_EQ(QueryHostSessions(session), 0);
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, HostSessionTest,
                         ::testing::Values(HllapiLibrary::Relay, HllapiLibrary::Emulink),
                         [](const auto& info) {
                             return info.param == HllapiLibrary::Relay ? "Relay" : "Emulink";
                         });

// Needs no dialog or terminal, so it stands outside the fixture. The terminal type is judged by a
// capital T as its first letter; an empty or null type falls to Emulink.
TEST(BindHllapiTest, LibraryChoiceAndFailures) {
    EXPECT_EQ(LibraryForTerminalType("TAVTERM"), HllapiLibrary::Relay);
    EXPECT_EQ(LibraryForTerminalType("T"), HllapiLibrary::Relay);
    EXPECT_EQ(LibraryForTerminalType("EL"), HllapiLibrary::Emulink);
    EXPECT_EQ(LibraryForTerminalType("tavterm"), HllapiLibrary::Emulink); // the letter is T
    EXPECT_EQ(LibraryForTerminalType(""), HllapiLibrary::Emulink);
    EXPECT_EQ(LibraryForTerminalType(nullptr), HllapiLibrary::Emulink);
    EXPECT_EQ(LibraryForConnection(1), HllapiLibrary::Relay);
    EXPECT_EQ(LibraryForConnection(0), HllapiLibrary::Emulink);
    EXPECT_EQ(BindHllapi("NOSUCHLB"), nullptr);
    // A library that loads but has no HLLAPI entry is a failure as well.
    EXPECT_EQ(BindHllapi("TALVORN_PLATFORM"), nullptr);
    // A failed bind leaves no entry point, so the call below sets kNotBound instead of jumping
    // through a null pointer.
    EXPECT_EQ(CallState().entry, nullptr);
    CallHllapi(kConnectPresentationSpace);
    EXPECT_EQ(CallState().returnCode, kNotBound);
    EXPECT_EQ(TransferBindFailureText(HllapiLibrary::Emulink),
              "Unable to load HLLAPI from EMUHLL16.DLL\n");
    EXPECT_EQ(TransferBindFailureExit(HllapiLibrary::Relay), 37);
    EXPECT_EQ(TransferBindFailureExit(HllapiLibrary::Emulink), 38);
}

} // namespace
} // namespace hostlib
