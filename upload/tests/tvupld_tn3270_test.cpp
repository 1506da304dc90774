// TVUPLD posting through the TN3270 path: its dialog's Send reaches the
// terminal stand-in through TVSENDR and RELAYH32, and the terminal's
// session A is a real host's, reached through s3270 and the simulated
// host's TN3270 server on loopback.

#include "hostlib/tests/posting_fixture.h"
#include "standins/hostsim/tn3270_server.h"
#include "standins/tavterm/s3270_session.h"
#include "upload/tvupld.h"
#include "upload/upload_ids.h"

#include <chrono>
#include <cstdlib>

namespace {

using namespace posting_test;
using namespace upload;

// The exact text matters here: the test checks that the forum file still begins with it after the
// post.
constexpr const char* kForum =
    "----- MYNOTES FORUM appended at 10:11:12 on 26/12/01 GMT\r\nHello\r\n";

std::string Append(const std::string& text) {
    return "Subject: Tabs\r\nRef: x\r\nAppend: QZHOST CONFER TOOLS MYNOTES FORUM \r\n\r\n" + text +
           "\r\n";
}

class TvupldTn3270Test : public HostFixture {
protected:
    void SetUp() override {
        // The check comes before anything is set up, since GTEST_SKIP returns from SetUp at once.
        // TearDown still runs after a skip and has to allow for that.
        if (std::system("command -v s3270 >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "s3270 is not installed (scripts/install-deps installs it)";
        }
        HostFixture::SetUp();
        hostlib::testing::SetSleep([](unsigned long) {});
        fs::create_directories(root / "drives" / "c" / "APPENDS");
        setenv("TALVORN_DRIVES", ("C=" + (root / "drives" / "c").string()).c_str(), 1);
        platform::ReloadDriveMap();
        platform::SetCurrentDrive(3);
        WriteText(root / "fora" / "MYNOTES.FOR", kForum);

        // The host behind the TN3270 server keeps the disk and the fora.
        hostsim::HostConfig config;
        config.diskDirectory = (root / "hostdisk").string();
        // The same directory that holds MYNOTES.FOR, so the test can read what this host appends.
        config.foraDirectory = (root / "fora").string();
        config.konfexMs = 50;
        realHost = std::make_unique<hostsim::Host>(config);
        server = std::make_unique<hostsim::Tn3270Server>(*realHost, 'A');
        std::string error;
        // Port 0 lets the system choose a free port; the number is known only after Start and is
        // asked for below.
        ASSERT_TRUE(server->Start(0, error)) << error;
        StartHost();
        // StartHost must come first, as it makes the host whose session A is replaced here, and
        // the server must already be listening for its port to be used.
        host->SetRemote('A', std::make_shared<tavterm::S3270Session>(
                                 "127.0.0.1:" + std::to_string(server->port())));

        ASSERT_NE(hostlib::BindHllapi("RELAYH32"), nullptr);
        program.appendPath = "C:\\APPENDS";
        program.programDirectory = ProgramDirectoryDos();
        program.terminalType = "TAVTERM";
    }
    void TearDown() override {
        if (upload != winsys::kNoWindow) {
            winsys::destroyWindow(upload);
        }
        // No realHost means that SetUp was skipped before the base fixture was set up, so there is
        // nothing to take down.
        if (realHost == nullptr) {
            return; // skipped
        }
        unsetenv("TALVORN_DRIVES");
        platform::ReloadDriveMap();
        HostFixture::TearDown();
        // The terminal's side is closed before the server it is connected to, and the server
        // before the host, because the server holds a reference to it.
        server.reset();
        realHost.reset();
    }
    fs::path C(const std::string& relative) { return root / "drives" / "c" / relative; }
    std::vector<std::string> Listed() {
        std::vector<std::string> entries;
        const int count = static_cast<int>(
            winsys::sendItem(upload, ID_UPLOAD_LIST, winsys::msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i) {
            char text[300] = {};
            winsys::sendItem(upload, ID_UPLOAD_LIST, winsys::msg::ListQueryItemText,
                             winsys::makeParam(i, sizeof text), winsys::fromPointer(text));
            entries.push_back(text);
        }
        return entries;
    }

    // Declared before the server, so that even without the resets in TearDown the server would be
    // destroyed first.
    std::unique_ptr<hostsim::Host> realHost;
    std::unique_ptr<hostsim::Tn3270Server> server;
    UploadProgram program;
    winsys::Window upload = winsys::kNoWindow;
};

TEST_F(TvupldTn3270Test, SendPostsTheMarkedAppendIntoTheHostForum) {
    WriteText(C("APPENDS/92091514.344"), Append("Posted over TN3270"));
    WriteText(C("APPENDS/92091514.345"), Append("Not marked"));
    upload = OpenUploadDialog(program);
    ASSERT_NE(upload, winsys::kNoWindow);
    ASSERT_EQ(Listed().size(), 2u);
    // The list is sorted, so index 0 is the file ending in .344.
    winsys::sendItem(upload, ID_UPLOAD_LIST, winsys::msg::ListSelectItem, 0, 1);
    winsys::send(upload, winsys::msg::Command, ID_UPLOAD_SEND);
    EXPECT_EQ(Listed(), std::vector<std::string>{"C:\\APPENDS\\92091514.345"});
    EXPECT_TRUE(fs::exists(C("APPENDS/POSTED/92091514.344")));
    // The wait is on realHost and not on the fixture's host, because realHost is the one that
    // writes the forum file.
    ASSERT_TRUE(realHost->WaitIdle(std::chrono::seconds(30)));
    const std::string forum = ReadText(root / "fora" / "MYNOTES.FOR");
    // Searching backwards from position 0 can match only at the start, so this means that the old
    // text is still in front and the post came after it.
    EXPECT_EQ(forum.rfind(kForum, 0), 0u);
    EXPECT_NE(forum.find("Posted over TN3270"), std::string::npos);
    EXPECT_EQ(forum.find("Not marked"), std::string::npos);
}

} // namespace
