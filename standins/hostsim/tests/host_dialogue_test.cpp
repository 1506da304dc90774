// The host answers the keystroke dialogues of posting, list fetch and
// delta download for every host type, with the markers in the screen ranges
// the programs search.

#include "standins/hostsim/tests/hostsim_fixture.h"

#include <vector>

namespace hostsim::testing {
namespace {

namespace fs = std::filesystem;

struct HostType {
    const char* name;
    HostKind kind;
    bool terminalControl; // the extra Clear and Enter keys
};

// Each test runs once per host type, with key sequences that differ by type. The tools finish on
// the host's worker thread, here after 20 ms, so a test waits for a marker or for an idle host
// before it reads a result.
class HostDialogueTest : public ::testing::TestWithParam<HostType> {
protected:
    void SetUp() override {
        std::string name = GetParam().name;
        root = ScratchRoot("dialogue-" + name);
        WriteText(root / "fora" / "MYNOTES.FOR",
                  "----- MYNOTES FORUM appended at 10:11:12 on 26/12/01 GMT\r\nHello\r\n");
        HostConfig config;
        config.sessions = {{'A', 'H', "HOSTA", GetParam().kind}};
        config.diskDirectory = (root / "disk").string();
        config.foraDirectory = (root / "fora").string();
        config.konfexMs = config.listMs = config.deltaMs = 20;
        host = std::make_unique<Host>(config);
        client = std::make_unique<Client>(Client{*host});
        ASSERT_EQ(client->Connect('A'), 0);
    }

    bool Qz() const { return GetParam().kind == HostKind::Qz; }
    bool Quarnet() const { return GetParam().kind == HostKind::Quarnet; }
    bool Dial() const { return GetParam().kind == HostKind::Dial; }

    void Keys(std::initializer_list<const char*> keys) {
        // A failed ASSERT here returns from Keys only; the failure is recorded and the calling
        // test goes on to its next statement.
        for (const char* k : keys) {
            if (k[0] == '\0') {
                ASSERT_EQ(client->Connect('A'), 0); // an empty string only connects
                continue;
            }
            ASSERT_EQ(client->Keys(k), 0) << k;
        }
    }
    bool Within(const std::string& text, int lowest, int highest) {
        const int at = client->Search(text);
        // Search answers 0 for text it does not find and counts positions from 1. Zero needs its
        // own check because callers pass 0 as the lowest position.
        return at != 0 && at >= lowest && at <= highest;
    }
    bool WaitWithin(const std::string& text, int lowest, int highest) {
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (!Within(text, lowest, highest)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Whether the screen is one the programs go on from.
    bool OpenConference() {
        // The position of "MAIN" tells the two dial screens apart: it is 1 in the main menu's
        // title but 38 in the bulletin board's, beyond the limit of 8. From any other screen the
        // longer key sequence leads to the main menu, and the title is checked again after it.
        if (Dial()) {
            if (Within("MAIN", 0, 8)) {
                Keys({"@E", "@E", "QZS RQT CONFER ( OPEN", "@E"});
                return true;
            }
            Keys({"@E", "@y", "@3", "@y", "@E", "MAIN", "@E", "@y", "@E", "QZS RQT CONFER ( OPEN",
                  "@E"});
            return Within("MAIN", 0, 8);
        }
        if (Quarnet()) {
            return Within("MAIN", 0, 8) || Within("LINK", 0, 20);
        }
        // The status starts in row 23, column 61, which is position 23 * 80 + 61 + 1 = 1902.
        return Within("RUNNING", 1880, 1920) || Within("QZ READ", 1880, 1920);
    }

    void OffMessages() {
        if (Qz()) {
            Keys({"QK SET MSG OFF", "@E", "@C", "@E"});
        } else {
            Keys({"@D", "@D"});
        }
    }

    fs::path root;
    std::unique_ptr<Host> host;
    std::unique_ptr<Client> client;
};

TEST_P(HostDialogueTest, PostingDialogueAppendsToTheForum) {
    WriteText(root / "pc" / "$$APP$$.TMP", "Subject: hi\r\n ----- not a header\r\n");
    Keys({Quarnet() ? "" : "@C"});
    ASSERT_TRUE(OpenConference());
    OffMessages();
    std::int16_t length = 0;
    client->Call(kDisconnect, "", length);
    // HLLAPI answers 3, not 0, for a completed file transfer. The string itself names the session,
    // as the client has just disconnected.
    ASSERT_EQ(client->Transfer(kSendFile, "C:\\$$APP$$.TMP A:MYNOTES APPEND A3 (ASCII CRLF LRECL "
                                          "98         "),
              3);
    client->Connect('A');
    std::string prefix;
    if (Quarnet()) {
        if (GetParam().terminalControl) {
            Keys({"@E", "@C", "@C", "@E", "@C"});
            ASSERT_TRUE(OpenConference());
        }
        prefix = "CMD ";
    }
    const std::string command =
        prefix + "KONFEX SENDTO  HOSTNODE CONFER TOOLS APPEND MYNOTES          ";
    if (Qz()) {
        Keys({"@C"});
    }
    if (GetParam().terminalControl) {
        Keys({"@C", "@C"});
    }
    ASSERT_TRUE(OpenConference());
    Keys({"@D", "@D"});
    // Typed in two parts, as the keystroke helper sends long strings.
    ASSERT_EQ(client->Keys(command.substr(0, 35)), 0);
    // The second argument of substr is a count, so this is the whole rest of the command. It must
    // continue where the cursor stands: without the prefix the cut falls inside TOOLS.
    ASSERT_EQ(client->Keys(command.substr(35, 79)), 0);
    Keys({"@E"});
    EXPECT_TRUE(WaitWithin(" request for disk", 0, 400));
    Keys({"@C"});
    if (Dial()) {
        Keys(
            {"@y", "@y", "@y", "@y", "@y", "@E", "@3", "@y", "@E", "QZS RQT CONFER ( CLOSE", "@E"});
    }
    // The marker only tells that the request was taken; the worker writes the append later, so the
    // forum is read once the host is idle.
    ASSERT_TRUE(host->WaitIdle(std::chrono::seconds(2)));
    const std::string forum = ReadText(root / "fora" / "MYNOTES.FOR");
    // The search includes the line end before the header, so the append already in the file, whose
    // header is at offset 0, cannot satisfy it.
    EXPECT_NE(forum.find("\r\n----- MYNOTES FORUM appended at "), std::string::npos) << forum;
    EXPECT_NE(forum.find("Subject: hi\r\n ----- not a header\r\n"), std::string::npos) << forum;
}

TEST_P(HostDialogueTest, ListAndDeltaDialoguesDeliverTheirFiles) {
    Keys({Qz() ? "@C" : ""});
    ASSERT_TRUE(OpenConference());
    OffMessages();
    Keys({"RQTLSTUP USER1 A", "@E"});
    ASSERT_TRUE(WaitWithin("RQTLSTUP complete.", 0, 1000));
    if (Quarnet()) {
        Keys({"@C"});
        ASSERT_TRUE(OpenConference());
        Keys({"@D"});
    }
    std::int16_t length = 0;
    client->Call(kDisconnect, "", length);
    ASSERT_EQ(client->Transfer(kReceiveFile, "C:\\LASTAPPD.NOW A:LASTAPPD NOW A ( ASCII CRLF "), 3);
    const std::string now = ReadText(root / "pc" / "LASTAPPD.NOW");
    ASSERT_EQ(now.substr(0, 16), "MYNOTES  FORUM  ");

    // The forum was never downloaded: the whole of it.
    client->Connect('A');
    Keys({Qz() ? "@C" : ""});
    ASSERT_TRUE(OpenConference());
    OffMessages();
    const std::string line = now.substr(0, 16) + "Not Yet Downloaded...   ";
    // "RQTGETDL " is 9 characters, so 26 of the line make a first part of 35, the same cut as in
    // the posting test.
    ASSERT_EQ(client->Keys("RQTGETDL " + line.substr(0, 26)), 0);
    ASSERT_EQ(client->Keys(line.substr(26) + "@E"), 0);
    ASSERT_TRUE(WaitWithin("RQTGETDL complete.", 0, 1000));
    length = 1024;
    std::string screen;
    ASSERT_EQ(client->Call(kCopyPresentationSpace, "", length, 1, &screen), 0);
    const std::size_t at = screen.find("RQTGETDL complete.");
    ASSERT_NE(at, std::string::npos);
    std::istringstream words(screen.substr(at));
    // Words that are not there stay empty; w[3][0] is then the terminating zero, and the check
    // fails without reading out of bounds.
    std::vector<std::string> w(8);
    for (std::string& word : w) {
        words >> word;
    }
    EXPECT_EQ(w[3][0], '0');
    EXPECT_EQ(w[5] + " " + w[6] + " " + w[7], "MYNOTES FORUM A");
    client->Call(kDisconnect, "", length);
    fs::create_directories(root / "pc" / "FORA");
    ASSERT_EQ(client->Transfer(kReceiveFile, "C:\\FORA\\MYNOTES.FOR A:MYNOTES FORUM A ( ASCII "
                                             "CRLF         "),
              3);
    // The forum was asked for as a whole, so its CR LF line ends and its header have to survive
    // the way through the host disk unchanged.
    EXPECT_EQ(ReadText(root / "pc" / "FORA" / "MYNOTES.FOR"),
              ReadText(root / "fora" / "MYNOTES.FOR"));
}

// The two QUARNET rows differ only in terminalControl. gtest requires distinct test names, which
// the lambda takes from the name field.
INSTANTIATE_TEST_SUITE_P(EveryHostType, HostDialogueTest,
                         ::testing::Values(HostType{"QZ", HostKind::Qz, false},
                                           HostType{"QUARNET", HostKind::Quarnet, false},
                                           HostType{"QUARNETTC", HostKind::Quarnet, true},
                                           HostType{"DIALQRN", HostKind::Dial, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace hostsim::testing
