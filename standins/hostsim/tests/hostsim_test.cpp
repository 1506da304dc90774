// The simulated host driven through its HLLAPI calls.

#include "standins/hostsim/tests/hostsim_fixture.h"

#include <vector>

namespace hostsim::testing {
namespace {

namespace fs = std::filesystem;

// 78 bytes in all: a 57-byte header line, 15 for the subject and 6 for the body. Tests below count
// on that sum, as the size in a state line (00000078) and as the offset where the next append
// begins, so changing this text means changing those numbers too.
const char* kForumText = "----- MYNOTES FORUM appended at 10:11:12 on 26/12/01 GMT\n"
                         "Subject: first\n"
                         "Hello\n";

// Gives each test a scratch tree named after the test itself, with three small files in the host's
// fora directory. A test builds its own Host from Config(), so it can adjust the configuration or
// add fora first, and then checks both the screen and the files the host leaves under root.
class HostTest : public ::testing::Test {
protected:
    // ScratchRoot deletes any tree left by an earlier run and points drive C: at the new one, so
    // it has to come before the files are written. ABOUT.ANS is an empty forum, listed with dashes
    // for its date and size 0; README.TXT is there to be left out of the list.
    void SetUp() override {
        root = ScratchRoot(::testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteText(root / "fora" / "MYNOTES.FOR", kForumText);
        WriteText(root / "fora" / "ABOUT.ANS", "");
        WriteText(root / "fora" / "README.TXT", "not a forum");
    }
    // With no sessions given, the tests still connect to session A and get a Qz screen. The 30 ms
    // delays let tools finish after Keys has returned, so tests wait for the completion text
    // instead of searching for it once.
    HostConfig Config(std::vector<SessionSpec> sessions = {}) {
        HostConfig config;
        config.sessions = std::move(sessions);
        config.diskDirectory = (root / "disk").string();
        config.foraDirectory = (root / "fora").string();
        config.konfexMs = 30;
        config.listMs = 30;
        config.deltaMs = 30;
        return config;
    }
    // Set by SetUp; Config and the tests derive every path from it.
    fs::path root;
};

TEST_F(HostTest, QzScreenShowsRunningInTheLastFortyPositions) {
    Host host(Config());
    Client c{host};
    ASSERT_EQ(c.Connect('A'), 0);
    const int at = c.Search("RUNNING");
    EXPECT_GE(at, kScreenSize - 40);
    EXPECT_LE(at, kScreenSize);

    // Faults can be set on a running host. The new status text replaces RUNNING rather than
    // joining it, hence the search that must fail.
    Faults f;
    f.statusText = "QZ READ";
    host.SetFaults(f);
    EXPECT_EQ(c.Search("RUNNING"), 0);
    EXPECT_GE(c.Search("QZ READ"), kScreenSize - 40);
}

TEST_F(HostTest, KeysTypeIntoTheInputFieldAndEnterRunsTheCommand) {
    Host host(Config());
    Client c{host};
    c.Connect('A');
    EXPECT_EQ(c.Keys("QK SET MSG OFFX"), 0);
    // Search positions count from 1, so 21 * 80 + 1 = 1681 is the first column of row 22, where
    // the input field begins. Without @E the text is typed but not run.
    EXPECT_EQ(c.Search("QK SET MSG OFFX"), 21 * 80 + 1);
    // Delete takes the character at the cursor; the cursor is at the end, so
    // clear and type anew.
    c.Keys("@C");
    EXPECT_EQ(c.Search("QK SET"), 0);
    c.Keys("QK SET MSG OFF@E");
    EXPECT_NE(c.Search("Ready;"), 0);
    EXPECT_EQ(c.Search("QK SET MSG OFF"), 1); // the command is echoed at the top
    c.Keys("NONSENSE@E");
    EXPECT_NE(c.Search("Unknown command: NONSENSE"), 0);
}

TEST_F(HostTest, QuerySessionsReportsEveryEntryInTwelveBytes) {
    Host host(Config({{'P', 'P', "PRINTER", HostKind::Qz},
                      {'A', 'H', "HOSTA", HostKind::Qz},
                      {'B', 'H', "HOSTB", HostKind::Dial}}));
    Client c{host};
    // On input the length is the size of the caller's area; on return it holds the number of
    // sessions, here 3, while the call's own result is 3 * 12 = 36 bytes.
    std::int16_t length = 3840;
    std::string out;
    ASSERT_EQ(c.Call(kQuerySessions, "", length, 0, &out), 0);
    EXPECT_EQ(length, 3);
    ASSERT_EQ(out.size(), 36u);
    // An entry is the session letter, the name padded to eight, the type letter and two bytes
    // that, low byte first, make 0x0780 = 1920. Entries keep the configured order, so P comes
    // before A.
    EXPECT_EQ(out.substr(0, 12), std::string("PPRINTER P") + '\x80' + '\x07');
    EXPECT_EQ(out.substr(12, 10), "AHOSTA   H");
    EXPECT_EQ(out[24], 'B');
    // The third entry starts at 2 * 12 = 24 and its type letter follows the letter and the
    // eight-character name: 24 + 9 = 33.
    EXPECT_EQ(out[33], 'H');

    length = 12; // too small for three entries
    EXPECT_EQ(c.Call(kQuerySessions, "", length), 2);
}

TEST_F(HostTest, ConnectRulesAndFaults) {
    Host host(Config({{'A', 'H', "HOSTA", HostKind::Qz}, {'B', 'H', "HOSTB", HostKind::Qz}}));
    // Two ids on one host stand for two applications, which is what makes a session held by one
    // refuse the other.
    Client first{host, 1};
    Client second{host, 2};
    EXPECT_EQ(first.Connect('Z'), 1);
    EXPECT_EQ(first.Connect('A'), 0);
    EXPECT_EQ(second.Connect('A'), 11); // in use by another application
    EXPECT_EQ(second.Connect('B'), 0);
    std::int16_t length = 0;
    EXPECT_EQ(first.Call(kDisconnect, "", length), 0);
    EXPECT_EQ(first.Call(kDisconnect, "", length), 1);
    EXPECT_EQ(first.Keys("X"), 1); // not connected

    Faults f;
    // The faults are used up in turn: two connects report 11, the third gets connectRc. That 4
    // still leaves the client connected, since the first Keys after it returns busyRc and the
    // second 0, not the 1 of an unconnected client.
    f.sessionInUse = 2;
    f.connectRc = 4;
    f.busyKeys = 1;
    f.busyRc = 5;
    host.SetFaults(f);
    EXPECT_EQ(first.Connect('A'), 11);
    EXPECT_EQ(first.Connect('A'), 11);
    EXPECT_EQ(first.Connect('A'), 4);
    EXPECT_EQ(first.Keys("X"), 5);
    EXPECT_EQ(first.Keys("X"), 0);
}

TEST_F(HostTest, SearchAndCopyPresentationSpace) {
    Host host(Config());
    Client c{host};
    c.Connect('A');
    // For this call the length asks for a number of characters and the rc argument carries the
    // 1-based start position in, before the return code comes back in it.
    std::int16_t length = 1024;
    std::string out;
    ASSERT_EQ(c.Call(kCopyPresentationSpace, "", length, 1, &out), 0);
    ASSERT_EQ(out.size(), 1024u);
    EXPECT_EQ(out, host.Screen('A').substr(0, 1024));
    // The screen has 1920 positions, so from 1901 there are 1920 - 1901 + 1 = 20 left and the 100
    // asked for are cut to that.
    length = 100;
    c.Call(kCopyPresentationSpace, "", length, 1901, &out);
    EXPECT_EQ(out.size(), 20u); // only what is left of the screen
    EXPECT_EQ(c.Search("NOT ON THE SCREEN"), 0);
}

TEST_F(HostTest, SetSessionParametersTakesTimeoutOnly) {
    Host host(Config());
    Client c{host};
    // The length is the number of characters in the parameter: 9 for TIMEOUT=0, 5 for BOGUS.
    std::int16_t length = 9;
    EXPECT_EQ(c.Call(kSetSessionParameters, "TIMEOUT=0", length), 0);
    length = 5;
    EXPECT_EQ(c.Call(kSetSessionParameters, "BOGUS", length), 2);
}

TEST_F(HostTest, SendAndReceiveFileWithTheirOptions) {
    Host host(Config());
    Client c{host};
    // The ten-character middle line is there to be folded by a short LRECL. No Connect is needed
    // in this test, as a transfer names its session in the parameter.
    WriteText(root / "pc" / "UP.TXT", "one\r\n" + std::string(10, 'x') + "\r\nthree\r\n");
    struct Case {
        std::string parameter;
        std::string hostFile; // expected host disk file
        std::string content;
    };
    // With ASCII CRLF the PC line ends become single LFs. LRECL 98 is longer than any line and
    // changes nothing, while LRECL 4 folds the ten x into 4 + 4 + 2 and "three" into "thre" and
    // "e". Without options the bytes arrive as they were.
    const std::vector<Case> sends{
        {"C:\\UP.TXT A:UP TEXT A3 (ASCII CRLF LRECL 98         ", "UP.TEXT.A",
         "one\nxxxxxxxxxx\nthree\n"},
        {"C:\\UP.TXT A:CUT TEXT A (ASCII CRLF LRECL 4", "CUT.TEXT.A",
         "one\nxxxx\nxxxx\nxx\nthre\ne\n"},
        {"C:\\UP.TXT A:RAW BIN A", "RAW.BIN.A", "one\r\nxxxxxxxxxx\r\nthree\r\n"},
    };
    for (const Case& s : sends) {
        SCOPED_TRACE(s.parameter);
        // A transfer reports success as 3, not 0.
        EXPECT_EQ(c.Transfer(kSendFile, s.parameter), 3);
        EXPECT_EQ(ReadText(root / "disk" / s.hostFile), s.content);
    }
    // Appends to the file the first case above left on the host disk, so this has to follow the
    // loop.
    EXPECT_EQ(c.Transfer(kSendFile, "C:\\UP.TXT A:UP TEXT A3 (ASCII CRLF APPEND"), 3);
    EXPECT_EQ(ReadText(root / "disk" / "UP.TEXT.A"),
              "one\nxxxxxxxxxx\nthree\none\nxxxxxxxxxx\nthree\n");

    // The way back turns each LF into CR LF but does not rejoin folded lines: what LRECL 4 cut
    // stays cut.
    EXPECT_EQ(c.Transfer(kReceiveFile, "C:\\DOWN.TXT A:CUT TEXT A ( ASCII CRLF         "), 3);
    EXPECT_EQ(ReadText(root / "pc" / "DOWN.TXT"), "one\r\nxxxx\r\nxxxx\r\nxx\r\nthre\r\ne\r\n");
    EXPECT_EQ(c.Transfer(kReceiveFile, "C:\\DOWN.TXT A:CUT TEXT A ( ASCII CRLF APPEND"), 3);
    EXPECT_EQ(ReadText(root / "pc" / "DOWN.TXT"), "one\r\nxxxx\r\nxxxx\r\nxx\r\nthre\r\ne\r\n"
                                                  "one\r\nxxxx\r\nxxxx\r\nxx\r\nthre\r\ne\r\n");
    EXPECT_EQ(c.Transfer(kReceiveFile, "C:\\RAW.OUT A:RAW BIN A"), 3);
    EXPECT_EQ(ReadText(root / "pc" / "RAW.OUT"), "one\r\nxxxxxxxxxx\r\nthree\r\n");

    // Refused: missing host file, names that could leave the disk, bad
    // options, unknown session.
    EXPECT_NE(c.Transfer(kReceiveFile, "C:\\DOWN.TXT A:NOSUCH FILE A ( ASCII CRLF"), 3);
    EXPECT_EQ(c.Transfer(kSendFile, "C:\\UP.TXT A:../X TEXT A (ASCII CRLF"), 2);
    EXPECT_EQ(c.Transfer(kSendFile, "C:\\UP.TXT A:UP TEXT A (ASCII SHOUT"), 2);
    // An unknown session is told apart from a bad parameter: 1 here, 2 in the two calls before.
    EXPECT_EQ(c.Transfer(kSendFile, "C:\\UP.TXT Q:UP TEXT A (ASCII"), 1);
    EXPECT_NE(c.Transfer(kSendFile, "C:\\MISSING.TXT A:UP TEXT A (ASCII"), 3);
}

// Posts an append the way the poster does: upload, then KONFEX.
void Post(Client& c, const fs::path& root, const std::string& body, const std::string& mods) {
    // The client must already be connected. The ASSERTs end only this function, so a caller goes
    // on after a failed post.
    WriteText(root / "pc" / "$$APP$$.TMP", body);
    ASSERT_EQ(c.Transfer(kSendFile, "C:\\$$APP$$.TMP A:MYNOTES APPEND A3 (ASCII CRLF LRECL 98"), 3);
    c.Keys("@C");
    c.Keys("KONFEX SENDTO  HOSTNODE CONFER TOOLS APPEND MYNOTES " + mods + "         @E");
    // The first text shows that the request was accepted, the second that the posting is done.
    // Callers read the forum file right after this, so the second wait is the one they depend on.
    ASSERT_TRUE(c.WaitFor(" request for disk"));
    ASSERT_TRUE(c.WaitFor("KONFEX complete."));
}

TEST_F(HostTest, KonfexAppendsTheUploadedFileWithAHeaderLine) {
    Host host(Config());
    Client c{host};
    c.Connect('A');
    Post(c, root, "Subject: second\r\nWorld\r\n", "");
    const std::string forum = ReadText(root / "fora" / "MYNOTES.FOR");
    ASSERT_EQ(forum.substr(0, std::strlen(kForumText)), kForumText);
    const std::string added = forum.substr(std::strlen(kForumText));
    EXPECT_EQ(added.substr(0, 32), "----- MYNOTES FORUM appended at ");
    // The time and date fill the 20 characters from 32 to 51 and depend on the clock, so they are
    // skipped. The fixed rest of the header is 29 bytes with its LF, which puts the body at 52 +
    // 29 = 81.
    EXPECT_EQ(added.substr(52, 29), " GMT   from TVUSER at QZHOST\n");
    EXPECT_EQ(added.substr(81), "Subject: second\nWorld\n");
    EXPECT_FALSE(fs::exists(root / "disk" / "MYNOTES.APPEND.A")); // the upload is used up

    // A MODIFY adds a new copy at the end of the forum instead of editing in place. The copy's
    // header keeps the time and date named in the request, and a second line starting with dots
    // says when it was modified.
    Post(c, root, "Changed\r\n", "10:11:12 on 26/12/01 MODIFY");
    const std::string after = ReadText(root / "fora" / "MYNOTES.FOR").substr(forum.size());
    EXPECT_EQ(after.substr(0, 81),
              "----- MYNOTES FORUM appended at 10:11:12 on 26/12/01 GMT   from "
              "TVUSER at QZHOST\n");
    EXPECT_EQ(after.substr(81, 32), "..... MYNOTES FORUM modified at ");
    EXPECT_EQ(after.substr(after.size() - 8), "Changed\n");
}

// The poster goes on to its next upload as soon as KONFEX took the last
// one, while that one is still being posted: the upload is used up when it
// is taken, so the next upload under the same name is the next request's own.
TEST_F(HostTest, KonfexTakesTheUploadAtOnceSoTheNextUploadIsTheNextRequestsOwn) {
    HostConfig config = Config();
    config.konfexMs = 1000; // the first posting still runs while the next is uploaded
    Host host(config);
    Client c{host};
    c.Connect('A');
    for (const char* body : {"Subject: one\r\nFirst\r\n", "Subject: two\r\nSecond\r\n"}) {
        SCOPED_TRACE(body);
        WriteText(root / "pc" / "$$APP$$.TMP", body);
        ASSERT_EQ(c.Transfer(kSendFile, "C:\\$$APP$$.TMP A:MYNOTES APPEND A3 (ASCII CRLF LRECL 98"),
                  3);
        c.Keys("@C");
        c.Keys("KONFEX SENDTO  HOSTNODE CONFER TOOLS APPEND MYNOTES          @E");
        // Searched once, without waiting: the request must be accepted and the upload gone by the
        // time Keys returns, long before the 1000 ms posting ends.
        EXPECT_NE(c.Search(" request for disk"), 0);
        EXPECT_FALSE(fs::exists(root / "disk" / "MYNOTES.APPEND.A"));
    }
    // Both postings must be over before the forum is read. First has to appear exactly once and
    // Second after it; had the second upload been taken for the first request, First would be
    // missing.
    ASSERT_TRUE(host.WaitIdle(kHangLimit));
    const std::string forum = ReadText(root / "fora" / "MYNOTES.FOR");
    const std::size_t first = forum.find("First\n");
    ASSERT_NE(first, std::string::npos) << forum;
    EXPECT_EQ(forum.find("First\n", first + 1), std::string::npos) << forum;
    EXPECT_NE(forum.find("Second\n", first), std::string::npos) << forum;
}

TEST_F(HostTest, KonfexRefusesWhatItCannotPost) {
    Host host(Config());
    Client c{host};
    c.Connect('A');
    c.Keys("KONFEX SENDTO  N C T APPEND MYNOTES@E"); // nothing uploaded
    EXPECT_NE(c.Search("MYNOTES APPEND A not found"), 0);
    // Nothing is uploaded here either, yet the message is about the forum, so the forum is looked
    // up before the upload.
    c.Keys("KONFEX SENDTO  N C T APPEND NOSUCH@E");
    EXPECT_NE(c.Search("forum NOSUCH not found on this host; request refused."), 0);
    EXPECT_EQ(c.Search(" request for disk"), 0);
}

TEST_F(HostTest, ListUpdatesWritesOneStateLinePerForumInNameOrder) {
    Host host(Config());
    Client c{host};
    c.Connect('A');
    c.Keys("RQTLSTUP USER1 A@E");
    ASSERT_TRUE(c.WaitFor("RQTLSTUP complete."));
    EXPECT_LE(c.Search("RQTLSTUP complete."), 1000);
    const std::string list = ReadText(root / "disk" / "LASTAPPD.NOW.A");
    // A state line is 43 characters and an LF, with the name at 0, the kind at 9, the date at 17,
    // the time at 26 and the size at 35.
    ASSERT_EQ(list.size(), 2 * 44u);
    EXPECT_EQ(list.substr(0, 44), "ABOUT    ANSWERS --/--/-- --:--:-- 00000000\n");
    EXPECT_EQ(list.substr(44), "MYNOTES  FORUM   26/12/01 10:11:12 00000078\n");

    // The stored append is an 81-byte header and "more" with its LF, 86 bytes, so the size grows
    // from 78 to 164.
    Post(c, root, "more\r\n", "");
    c.Keys("@CRQTLSTUP USER1 A@E");
    ASSERT_TRUE(c.WaitFor("RQTLSTUP complete."));
    const std::string again = ReadText(root / "disk" / "LASTAPPD.NOW.A").substr(44);
    EXPECT_NE(again.substr(17, 8), "26/12/01"); // word 3: date of the last append
    EXPECT_EQ(again.substr(35, 8), "00000164"); // word 5: the forum's size
}

TEST_F(HostTest, ForaInConferenceDirectoriesAreListedOnceByName) {
    // Fora in a subdirectory are listed with those at the top. MYNOTES.PRO brings no line of its
    // own: three lines come out, and MYNOTES keeps the kind of the .FOR file.
    WriteText(root / "fora" / "TOOLERY" / "BIGTALK.FOR", "");
    WriteText(root / "fora" / "TOOLERY" / "MYNOTES.PRO", ""); // the name is taken already
    Host host(Config());
    Client c{host};
    c.Connect('A');
    c.Keys("RQTLSTUP USER1 A@E");
    ASSERT_TRUE(c.WaitFor("RQTLSTUP complete."));
    const std::string list = ReadText(root / "disk" / "LASTAPPD.NOW.A");
    ASSERT_EQ(list.size(), 3 * 44u);
    EXPECT_EQ(list.substr(44, 17), "BIGTALK  FORUM   ");
    EXPECT_EQ(list.substr(88, 17), "MYNOTES  FORUM   ");
}

TEST_F(HostTest, GetDeltaSendsNewAppendsOrTheWholeForum) {
    Host host(Config());
    Client c{host};
    c.Connect('A');
    // The state before the post below. Its size, 78, is exactly where the new append will begin,
    // so the host can send just what follows.
    const std::string oldLine = "MYNOTES  FORUM   26/12/01 10:11:12 00000078";
    Post(c, root, "new one\r\n", "");
    struct Case {
        std::string line;
        std::string deltaFile;
        bool whole;
    };
    // The line's last part decides between a delta and the whole forum. Size 78 falls on the start
    // of an append; 50 falls inside the first header, and 99999999 lies past the end, so neither
    // can be continued from.
    const std::vector<Case> cases{
        {oldLine, "MYNOTES UFORUM A", false},
        {oldLine.substr(0, 16) + "Not Yet Downloaded...   ", "MYNOTES FORUM A", true},
        {oldLine.substr(0, 16) + "Get entire file...", "MYNOTES FORUM A", true},
        {"MYNOTES  FORUM   26/12/01 10:11:12 00000050", "MYNOTES FORUM A", true}, // not a boundary
        {"MYNOTES  FORUM   26/12/01 10:11:12 99999999", "MYNOTES FORUM A", true}, // pruned
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        c.Keys("@CRQTGETDL " + k.line + "@E");
        ASSERT_TRUE(c.WaitFor("RQTGETDL complete."));
        std::int16_t length = 1024;
        std::string screen;
        c.Call(kCopyPresentationSpace, "", length, 1, &screen);
        const std::size_t at = screen.find("RQTGETDL complete.");
        EXPECT_LE(at, 1000u);
        const std::string expected = "RQTGETDL complete. RC= 0 DELTA " + k.deltaFile + " ";
        EXPECT_EQ(screen.substr(at, expected.size()), expected);
    }
    // Written by the first case; the later ones write MYNOTES.FORUM.A instead. It starts with an
    // append header and ends with the new body, while the whole forum starts with the old text.
    const std::string delta = ReadText(root / "disk" / "MYNOTES.UFORUM.A");
    EXPECT_EQ(delta.substr(0, 32), "----- MYNOTES FORUM appended at ");
    EXPECT_EQ(delta.substr(delta.size() - 8), "new one\n");
    EXPECT_EQ(ReadText(root / "disk" / "MYNOTES.FORUM.A").substr(0, std::strlen(kForumText)),
              kForumText);
}

TEST_F(HostTest, GetDeltaCanNameItsFileInForumDelta) {
    HostConfig config = Config();
    // The name of the file sent is then read from FORUM.DELTA.A on the host disk. For an unknown
    // forum the tool still completes, and that file holds an empty line.
    config.deltaNameOnScreen = false;
    Host host(config);
    Client c{host};
    c.Connect('A');
    c.Keys("RQTGETDL MYNOTES  FORUM   Not Yet Downloaded...   @E");
    ASSERT_TRUE(c.WaitFor("RQTGETDL complete."));
    EXPECT_EQ(ReadText(root / "disk" / "FORUM.DELTA.A"), "MYNOTES FORUM A\n");
    c.Keys("@CRQTGETDL NOSUCH   FORUM   x@E");
    ASSERT_TRUE(c.WaitFor("RQTGETDL complete."));
    EXPECT_EQ(ReadText(root / "disk" / "FORUM.DELTA.A"), "\n");
}

TEST_F(HostTest, ToolThatNeverCompletes) {
    Host host(Config());
    Client c{host};
    c.Connect('A');
    Faults f;
    f.toolNeverCompletes = true;
    host.SetFaults(f);
    c.Keys("RQTLSTUP USER1 A@E");
    // A short limit, since this wait is meant to run out: 200 ms is well beyond the 30 ms the tool
    // normally takes, and the default would hold the test for a minute.
    EXPECT_FALSE(c.WaitFor("RQTLSTUP complete.", std::chrono::milliseconds(200)));
}

TEST_F(HostTest, DialMenusReachMainAndOpenTheConference) {
    Host host(Config({{'A', 'H', "HOSTA", HostKind::Dial}}));
    Client c{host};
    c.Connect('A');
    EXPECT_GT(c.Search("MAIN"), 9); // starts on the bulletin board
    // Each entry is a separate Keys call, one step through the menus. The order matters, because a
    // key acts on whatever screen the one before it brought up.
    for (const char* k :
         {"@E", "@y", "@3", "@y", "@E", "MAIN", "@E", "@y", "@E", "QZS RQT CONFER ( OPEN", "@E"}) {
        c.Keys(k);
    }
    EXPECT_EQ(c.Search("MAIN"), 1);
    EXPECT_NE(c.Search("CONFERENCE TOOL OPEN"), 0);
    // Closes the conference again by a similar path, so that the KONFEX below is refused for the
    // closed tool and not for its missing upload.
    for (const char* k : {"@y", "@y", "@E", "@3", "@y", "@E", "QZS RQT CONFER ( CLOSE", "@E"}) {
        c.Keys(k);
    }
    EXPECT_EQ(c.Search("CONFERENCE TOOL OPEN"), 0);
    c.Keys("KONFEX SENDTO  N C T APPEND MYNOTES@E");
    EXPECT_NE(c.Search("conference tool is not open"), 0);
}

TEST_F(HostTest, QuarnetMenuTakesCommandsWithTheCmdPrefix) {
    Host host(Config({{'A', 'H', "HOSTA", HostKind::Quarnet}}));
    Client c{host};
    c.Connect('A');
    EXPECT_EQ(c.Search("MAIN"), 1);
    // Behind CMD the menu takes a host command; QZ without the prefix opens the screen with LINK
    // instead, and @3 leads back to MAIN.
    c.Keys("CMD QK SET MSG OFF@E");
    EXPECT_NE(c.Search("Ready;"), 0);
    c.Keys("@CQZ@E");
    const int link = c.Search("LINK");
    EXPECT_GT(link, 0);
    EXPECT_LE(link, 21);
    c.Keys("@3");
    EXPECT_EQ(c.Search("MAIN"), 1);
}

TEST_F(HostTest, CommandOfWhiteSpaceOnlyIsAnEmptyCommandOnEveryHostType) {
    struct Case {
        HostKind kind;
        std::string keys;
    };
    // Covers each white-space character alone or mixed. On Quarnet the command can also be empty
    // behind the prefix, including a bare lower-case cmd with nothing after it.
    const std::vector<Case> cases{
        {HostKind::Qz, "\n@E"},          {HostKind::Qz, "\t@E"},
        {HostKind::Qz, "\v@E"},          {HostKind::Qz, " \f\r \n@E"},
        {HostKind::Dial, "\n@E"},        {HostKind::Quarnet, "\t@E"},
        {HostKind::Quarnet, "CMD \n@E"}, {HostKind::Quarnet, "CMD \t\v @E"},
        {HostKind::Quarnet, "cmd@E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        // A new host for each case, so an "Unknown command" left on the screen by the case before
        // cannot be found by this one.
        Host host(Config({{'A', 'H', "HOSTA", c.kind}}));
        Client client{host};
        ASSERT_EQ(client.Connect('A'), 0);
        EXPECT_EQ(client.Keys(c.keys), 0);
        EXPECT_EQ(client.Search("Unknown command"), 0);
        // The host goes on taking commands.
        EXPECT_EQ(client.Keys(c.kind == HostKind::Quarnet ? "@CCMD NONSENSE@E" : "@CNONSENSE@E"),
                  0);
        EXPECT_NE(client.Search("Unknown command: NONSENSE"), 0);
    }
}

} // namespace
} // namespace hostsim::testing
