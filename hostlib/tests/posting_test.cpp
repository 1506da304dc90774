// Posting append files to the simulated host for every host type, with
// TVSENDR and with the in-process upload, through RELAYH32 and the terminal
// stand-in's servers.

#include "hostlib/posting.h"
#include "hostlib/tests/posting_fixture.h"
#include "hostlib/words.h"
#include "platform/process.h"

#include <chrono>

namespace {

using namespace posting_test;
using hostsim::HostKind;

// The forum as it stands before each posting. NewPart cuts off exactly this many characters, so
// what SetUp writes and this text must stay the same.
constexpr const char* kForum =
    "----- MYNOTES FORUM appended at 10:11:12 on 26/12/01 GMT\r\nHello\r\n";
constexpr const char* kAppendPath = "C:\\APPENDS\\92091514.344";
constexpr const char* kPostedPath = "C:\\APPENDS\\POSTED\\92091514.344";
constexpr const char* kUploadPath = "C:\\APPENDS\\$$APP$$.TMP";

std::string AppendFile(const std::string& target, const std::string& body) {
    return "Subject: Tabs in the editor\r\nRef: Append at 10:11:12 on 26/12/01 GMT\r\nAppend: " +
           target + " \r\n" + body;
}

// The two lines starting with five dashes or dots and a blank look like append headers, so the
// upload has to change them; the empty first line must survive.
constexpr const char* kBody = "\r\nWhere are the tab stops kept?\r\n----- not a header\r\n"
                              "..... nor this\r\n\r\nA. Reader\r\n";

class PostingTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Pauses return at once, so the pacing and polling of a posting cost no real time.
        hostlib::testing::SetSleep([](unsigned long) {});
        WriteText(root / "fora" / "MYNOTES.FOR", kForum);
        // The directory is emptied through its host path, since an append or a POSTED directory
        // left by an earlier test would upset the checks on where files end up.
        std::string appends;
        ASSERT_EQ(platform::HostPath("C:\\APPENDS", appends), platform::kOk);
        fs::remove_all(appends);
        ASSERT_EQ(platform::MakeDir("C:\\APPENDS"), platform::kOk);
        ASSERT_NE(hostlib::BindHllapi("RELAYH32"), nullptr);
    }
    void WriteAppend(const std::string& text, const char* path = kAppendPath) {
        std::string host;
        ASSERT_EQ(platform::HostPath(path, host), platform::kOk);
        WriteText(host, text);
    }
    std::uint16_t Post(const std::string& hostType, bool withSender = true,
                       const char* path = kAppendPath) {
        // The session letter is fixed to A, so a test that describes its own sessions has to
        // include that letter. Without the sender a different program directory is passed, which
        // leads to the in-process upload.
        return hostlib::PostAppendFile(dialog, path, 'A', hostType,
                                       withSender ? ProgramDirectoryDos() : "C:\\NOPROG\\",
                                       "TAVTERM");
    }
    // The host forum once the host has done what it was asked.
    std::string HostForum() {
        // Reading before the host is idle could miss text it has yet to write.
        EXPECT_TRUE(host->WaitIdle(std::chrono::seconds(30)));
        return ReadText(root / "fora" / "MYNOTES.FOR");
    }
    // Needs a forum at least as long as kForum, because substr throws when its start lies past the
    // end.
    std::string NewPart() { return HostForum().substr(std::string(kForum).size()); }
};

// The type given to the posting code is kept apart from the kind simulated, as QUARNET and
// QUARNETTC both run against HostKind::Quarnet.
struct HostCase {
    const char* hostType;
    HostKind kind;
    bool withSender;
};

// PostingTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PostingEveryHostTest : public PostingTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(PostingEveryHostTest, AppendJoinsTheHostForumAndMovesToPosted) {
    const HostCase c = GetParam();
    StartHost({{'A', 'H', "HOSTA", c.kind}});
    WriteAppend(AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM", kBody));
    EXPECT_EQ(Post(c.hostType, c.withSender), hostlib::kPosted) << Status();

    const std::string added = NewPart();
    const std::string header = "----- MYNOTES FORUM appended at ";
    ASSERT_EQ(added.substr(0, header.size()), header) << added;
    EXPECT_NE(added.find(" GMT   from TVUSER at QZHOST\r\n"), std::string::npos) << added;
    // The header line holds a time not known beforehand, so it is checked in pieces, and the full
    // comparison starts behind its CR LF.
    const std::string body = added.substr(added.find("\r\n") + 2);
    // The Append: line is gone, and each header-like line has a blank for its first character, so
    // its length is unchanged.
    EXPECT_EQ(body, "Subject: Tabs in the editor\r\nRef: Append at 10:11:12 on 26/12/01 GMT\r\n\r\n"
                    "Where are the tab stops kept?\r\n ---- not a header\r\n .... nor this\r\n"
                    "\r\nA. Reader\r\n");
    EXPECT_FALSE(platform::PathExists(kAppendPath));
    EXPECT_TRUE(platform::PathExists(kPostedPath));
    EXPECT_FALSE(platform::PathExists(kUploadPath));
    // The streamed BoxTexts()[0] is evaluated only when the check fails, and then there is at
    // least one box.
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
    // The host is left as a user finds it.
    const std::string screen = host->Screen('A');
    if (c.kind == HostKind::Dial) {
        EXPECT_EQ(screen.find("CONFERENCE TOOL OPEN"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(HostTypes, PostingEveryHostTest,
                         ::testing::Values(HostCase{"QZ", HostKind::Qz, true},
                                           HostCase{"QZ", HostKind::Qz, false},
                                           HostCase{"QUARNET", HostKind::Quarnet, true},
                                           HostCase{"QUARNETTC", HostKind::Quarnet, true},
                                           HostCase{"QUARNETTC", HostKind::Quarnet, false},
                                           HostCase{"DIALQRN", HostKind::Dial, true},
                                           HostCase{"DIALQRN", HostKind::Dial, false}),
                         [](const auto& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores; QZ occurs twice and is told apart by the suffix.
                             return std::string(info.param.hostType) +
                                    (info.param.withSender ? "_Tvsendr" : "_InProcess");
                         });

TEST_F(PostingTest, ModifyPostingKeepsTheTimeOfTheAppendItReplaces) {
    StartHost();
    WriteAppend(AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM 10:11:12 on 26/12/01 MODIFY",
                           "\r\nHello, corrected\r\n"));
    EXPECT_EQ(Post("QZ"), hostlib::kPosted) << Status();
    const std::string added = NewPart();
    // The header takes 56 characters up to GMT, 24 more for the user and node, and 2 for CR LF, 82
    // in all. It carries the time from the target, and the modified line follows directly at 82.
    EXPECT_EQ(
        added.substr(0, 82),
        "----- MYNOTES FORUM appended at 10:11:12 on 26/12/01 GMT   from TVUSER at QZHOST\r\n");
    EXPECT_EQ(added.substr(82, 32), "..... MYNOTES FORUM modified at ");
    EXPECT_TRUE(platform::PathExists(kPostedPath));
}

// TargetWords is called directly, without a host. The CR at the end sticks to MODIFY, since only
// blanks separate words, and has to be trimmed off.
TEST_F(PostingTest, TwoBlanksInTheTargetLeaveTheWordsAsTheyAre) {
    const hostlib::AppendTarget t = hostlib::TargetWords(
        " QZHOST  CONFER   TOOLS MYNOTES  FORUM 10:11:12  on 26/12/01 MODIFY\r");
    EXPECT_EQ(t.hostWords[0], "QZHOST");
    EXPECT_EQ(t.hostWords[1], "CONFER");
    EXPECT_EQ(t.hostWords[2], "TOOLS");
    EXPECT_EQ(t.forumName, "MYNOTES");
    EXPECT_EQ(t.modificationWords, "10:11:12 on 26/12/01 MODIFY");
    // Words 2 and 3 hold 9 characters.
    const hostlib::AppendTarget longWords = hostlib::TargetWords("N ABCDEFGHIJK ABCDEFGHI F FORUM");
    EXPECT_EQ(longWords.hostWords[1], "ABCDEFGHI");
    EXPECT_EQ(longWords.hostWords[2], "ABCDEFGHI");
}

TEST_F(PostingTest, InvalidAppendsAreRefusedAndStay) {
    StartHost();
    struct Case {
        const char* what;
        std::string text;
    };
    // The first case has 4 words where 5 are needed, and the third has three empty lines, counting
    // 1 each, where 4 characters are needed. In the last the tag stands 309 characters into its
    // line.
    const Case cases[] = {
        {"four words", AppendFile("QZHOST CONFER TOOLS MYNOTES", kBody)},
        {"no Append: line", "Subject: x\r\nRef: y\r\n\r\nText of it\r\n"},
        {"three characters after the Append: line",
         AppendFile("Q C T MYNOTES FORUM", "\r\n\r\n\r\n")},
        {"Append: inside a long line only",
         "Subject: " + std::string(300, 'x') + "Append: Q C T MYNOTES FORUM\r\nText\r\n"},
    };
    for (const Case& c : cases) {
        // Without this the boxes of earlier cases would still be in the list compared below.
        winsys::clearMessageBoxRecords();
        WriteAppend(c.text);
        EXPECT_EQ(Post("QZ"), hostlib::kAppendInvalid) << c.what;
        EXPECT_EQ(BoxTexts(),
                  std::vector<std::string>{"Invalid Append. File " + std::string(kAppendPath) +
                                           " contains no Append: tag."})
            << c.what;
        EXPECT_TRUE(platform::PathExists(kAppendPath)) << c.what;
        EXPECT_FALSE(platform::PathExists(kUploadPath)) << c.what;
    }
    // Four characters after the Append: line are an append.
    WriteAppend(AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM", "\r\n\r\nX\r\n"));
    // Two empty lines count 1 each and X with its line end 2, which makes exactly 4.
    EXPECT_EQ(Post("QZ"), hostlib::kPosted) << Status();
}

TEST_F(PostingTest, HeaderLikeTextInsideALongLineIsCopiedAsItIs) {
    StartHost();
    // Cut into pieces of 255 characters, this line would have the dashes at the start of its
    // second piece, where they would look like a header.
    const std::string longLine = std::string(255, 'y') + "----- Append: not a tag";
    WriteAppend(
        AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM", "\r\n" + longLine + "\r\nA. Reader\r\n"));
    EXPECT_EQ(Post("QZ"), hostlib::kPosted) << Status();
    // The host cuts the line into records of 256; joined again it is whole.
    std::string joined = NewPart();
    // Removing every line end also joins the next line on, so the search looks for the long line
    // with A. Reader straight behind it.
    std::erase(joined, '\r');
    std::erase(joined, '\n');
    EXPECT_NE(joined.find(longLine + "A. Reader"), std::string::npos) << joined;
}

TEST_F(PostingTest, ARefusedPostingIsAFailureAtOnceAndTheFileStays) {
    StartHost();
    // SetUp writes only MYNOTES.FOR, so the host has no forum named NOSUCH.
    WriteAppend(AppendFile("QZHOST CONFER TOOLS NOSUCH FORUM", kBody));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Post("QZ"), hostlib::kPostingRefused);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Error 59 issuing KONFEX APPEND on host for NOSUCH FORUM"});
    EXPECT_TRUE(platform::PathExists(kAppendPath));
    EXPECT_FALSE(platform::PathExists(kUploadPath));
    EXPECT_EQ(HostForum(), kForum);
}

TEST_F(PostingTest, APostingTheHostNeverTakesIsAFailureAfterThePolls) {
    StartHost();
    hostsim::Faults f;
    // Ten minutes is far beyond the 41 pauses of 500 ms, nominally 20.5 seconds, that the posting
    // is expected to wait.
    f.acceptDelayMs = 600000;
    host->SetFaults(f);
    int pauses = 0;
    // Only pauses of 500 ms are counted, so pauses of other lengths do not disturb the total.
    hostlib::testing::SetSleep([&pauses](unsigned long ms) { pauses += ms == 500 ? 1 : 0; });
    WriteAppend(AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM", kBody));
    EXPECT_EQ(Post("QZ"), hostlib::kPostingRefused);
    EXPECT_EQ(pauses, 41);
    EXPECT_TRUE(platform::PathExists(kAppendPath));
}

TEST_F(PostingTest, ARefusedEnterIsAFailureAndNothingIsPosted) {
    StartHost();
    hostsim::Faults f;
    f.refuseEnterOn = "KONFEX";
    f.busyRc = 5;
    host->SetFaults(f);
    WriteAppend(AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM", kBody));
    EXPECT_EQ(Post("QZ"), hostlib::kPostingRefused);
    // The parentheses keep the comma between the two strings from splitting the macro's arguments.
    // Both boxes carry the 5 set as busyRc.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Unexpected Return Code 5 from EHLLAPI function #3.",
                              "Error 5 issuing KONFEX APPEND on host for MYNOTES FORUM"}));
    EXPECT_TRUE(platform::PathExists(kAppendPath));
    EXPECT_EQ(HostForum(), kForum);
}

TEST_F(PostingTest, CancelAfterThePostingCommandMovesTheFileOnce) {
    StartHost();
    hostsim::Faults f;
    f.acceptDelayMs = 2000;
    host->SetFaults(f);
    // The first pacing pause after the Enter is where the user presses Cancel.
    hostlib::testing::SetSleep([this](unsigned long ms) {
        if (ms == 500) {
            winsys::post(dialog, winsys::msg::Command, hostlib::kCancelCommand);
        }
    });
    WriteAppend(AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM", kBody));
    // Cancel comes after the command has gone to the host, so the file has to count as posted;
    // left in place, it could be sent a second time.
    EXPECT_EQ(Post("QZ"), hostlib::kPosted) << Status();
    EXPECT_TRUE(platform::PathExists(kPostedPath));
    EXPECT_FALSE(platform::PathExists(kAppendPath));
    // Posted once; a second Send finds nothing to post.
    EXPECT_EQ(Post("QZ"), hostlib::kAppendUnreadable);
    const std::string added = NewPart();
    EXPECT_EQ(hostlib::CountWords(added.substr(0, 6)), 1);
    // The search starts at 10 to pass over the header at 0; another one would mean the append was
    // posted twice.
    EXPECT_EQ(added.find("----- MYNOTES", 10), std::string::npos) << added;
}

TEST_F(PostingTest, CancelStopsThatFileOnly) {
    StartHost();
    WriteAppend(AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM", kBody));
    WriteAppend(AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM", kBody),
                "C:\\APPENDS\\92091514.345");
    // The Cancel waits in the queue before Post begins. The first posting has to use it up, or the
    // second file would be stopped too.
    winsys::post(dialog, winsys::msg::Command, hostlib::kCancelCommand);
    EXPECT_EQ(Post("QZ"), hostlib::kPostCancelledEarly);
    EXPECT_TRUE(platform::PathExists(kAppendPath));
    EXPECT_FALSE(platform::PathExists(kUploadPath));
    EXPECT_EQ(Post("QZ", true, "C:\\APPENDS\\92091514.345"), hostlib::kPosted) << Status();
    EXPECT_TRUE(platform::PathExists("C:\\APPENDS\\POSTED\\92091514.345"));
}

TEST_F(PostingTest, AFileInAPostedDirectoryStaysWhereItIs) {
    StartHost();
    ASSERT_EQ(platform::MakeDir("C:\\APPENDS\\POSTED"), platform::kOk);
    ASSERT_EQ(platform::MakeDir("C:\\APPENDS\\POSTED\\OLD"), platform::kOk);
    for (const char* path : {"C:\\APPENDS\\POSTED\\X.1", "C:\\APPENDS\\POSTED\\OLD\\X.1"}) {
        WriteAppend(AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM", kBody), path);
        EXPECT_EQ(Post("QZ", true, path), hostlib::kPosted) << path;
        EXPECT_TRUE(platform::PathExists(path)) << path;
    }
    // Neither a POSTED directory inside POSTED nor a name joined without its backslash may appear,
    // as both would mean that a move was tried.
    EXPECT_FALSE(platform::PathExists("C:\\APPENDS\\POSTED\\POSTED"));
    EXPECT_FALSE(platform::PathExists("C:\\APPENDS\\POSTED\\OLDX.1"));
}

TEST_F(PostingTest, HostScreenNotReadyIs89) {
    StartHost();
    hostsim::Faults f;
    f.statusText = "VM BUSY";
    host->SetFaults(f);
    WriteAppend(AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM", kBody));
    EXPECT_EQ(Post("QZ"), hostlib::kHostScreenNotReady);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{hostlib::kUploadHostScreenText});
    EXPECT_TRUE(platform::PathExists(kAppendPath));
}

TEST_F(PostingTest, AConnectAnsweredWith4CountsAsConnected) {
    StartHost({{'A', 'H', "HOSTA", HostKind::Quarnet}});
    hostsim::Faults f;
    f.connectRc = 4;
    host->SetFaults(f);
    WriteAppend(AppendFile("QZHOST CONFER TOOLS MYNOTES FORUM", kBody));
    EXPECT_EQ(Post("QUARNET"), hostlib::kPosted) << Status();
}

TEST_F(PostingTest, AnUnreadableAppendIs88) {
    StartHost();
    EXPECT_EQ(Post("QZ", true, "C:\\APPENDS\\NONE.1"), hostlib::kAppendUnreadable);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Unable to read append file C:\\APPENDS\\NONE.1"});
}

} // namespace
