// An append composed in a browse window ("Create append for current
// forum..." and the built-in editor) and posted for each host type as
// Talvorn has it posted: TVUPLD's dialog started with the arguments Talvorn
// gives it, TVSENDR, RELAYH32 and the terminal stand-in's servers in front
// of the simulated host.

#include "browser/tests/app_fixture.h"

#include "browser/core/control_file.h"
#include "browser/core/host_programs.h"
#include "browser/core/settings.h"
#include "editor/editor.h"
#include "hostlib/tests/posting_fixture.h"
#include "upload/tvupld.h"
#include "upload/upload_ids.h"
#include "winsys/frame.h"
#include "winsys/keystate.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>

namespace talvorn::testing {
namespace {

using namespace winsys;
using hostsim::HostKind;

// Relative to drive C, as WriteForum wants it; the test puts "C:\" in front to open it.
constexpr const char* kForum = "FORA\\TOOLERY\\EDITORS.FOR";
constexpr int kF4 = vkey::F1 + 3;

// hostType is the word written to TALVORN.CTL and handed to TVUPLD; kind picks the simulated host
// that answers. Two words may share one kind, as QUARNET and QUARNETTC do.
struct HostCase {
    const char* hostType;
    HostKind kind;
};

// Joins the browser's test drive with a simulated host, so that one test can follow an append from
// the editor to the host's forum file. The parameter is the host type.
class ComposedAppendPosting : public BrowserTest,
                              protected posting_test::SimulatedHost,
                              public ::testing::WithParamInterface<HostCase> {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // The host's files lie beside drive C, not on it, so the host's forum and the browser's
        // are separate copies.
        root = c().parent_path() / "host";
        fs::create_directories(root / "fora");
        fs::create_directories(c() / "APPENDS");
        // Waits in the host library return at once, which keeps the test from sleeping through
        // them.
        hostlib::testing::SetSleep([](unsigned long) {});
        // This signature is expected as the last line of the posted append.
        browser::WriteSigLine("Ida Mertens");
        ASSERT_NE(hostlib::BindHllapi("RELAYH32"), nullptr);
    }
    // An assertion can end the test at any step, so the upload dialog and open editors may still
    // be there. They are closed before the browser and the host they work with are taken down.
    void TearDown() override {
        if (upload_ != kNoWindow)
            destroyWindow(upload_);
        while (editor::OpenEditorCount() > 0) {
            // Closing an editor may ask questions that nobody is there to answer, so the answers
            // are queued beforehand, anew for each round.
            queueMessageBoxAnswer(mbid::Yes);
            queueMessageBoxAnswer(mbid::No);
            editor::CloseAllEditors();
        }
        BrowserTest::TearDown();
        StopHost();
        hostlib::FreeHllapi();
        hostlib::testing::SetSleep(nullptr);
    }
    // The forum as the browser holds it and as the host holds it.
    void WriteFora(const std::string& hostType) {
        // The stream is a temporary that closes at the end of the statement, so the control file
        // is complete before Start is called. Only HOSTTYPE differs between the cases.
        std::ofstream(c() / "TALVORN" / "TALVORN.CTL")
            << "FORASERVER=C:\\FORA|test server\r\n"
            << "HOSTSERVER=TOOLERY QZHOST CONFER TOOLS\r\n"
            << "HOSTTYPE=" << hostType << "\r\n";
        const std::vector<std::string> lines = ForumLines("EDITORS", {{1, 2, "tab stops", {}, ""}});
        WriteForum(kForum, lines);
        // Binary mode keeps the written CR LF as it is, which matters because the file is later
        // compared byte by byte.
        std::ofstream host(root / "fora" / "EDITORS.FOR", std::ios::binary);
        for (const std::string& line : lines)
            host << line << "\r\n";
    }
    // Finds the editor by the start of its title, as the name of the new append file is not known
    // beforehand. Gives kNoWindow when no such window is open.
    static Window EditorFrame() {
        for (Window w : topLevelWindows())
            if (windowText(w).rfind("Edit append C:\\APPENDS\\", 0) == 0)
                return w;
        return kNoWindow;
    }
    static Window EditControl(Window frame) {
        return childWithId(frameControl(frame, frameid::Client), editor::kEditControlId);
    }
    // Lists plain files only, so the POSTED directory inside APPENDS does not count and APPENDS
    // can be seen as empty after posting. The names come without their path, which lets two
    // directories be compared.
    std::vector<std::string> Files(const fs::path& directory) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        return names;
    }
    int Listed() {
        return static_cast<int>(sendItem(upload_, upload::ID_UPLOAD_LIST, msg::ListQueryItemCount));
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    upload::UploadProgram program_;
    // A member, not a local, so that TearDown can destroy the dialog when a check ends the test
    // early.
    Window upload_ = kNoWindow;
};

TEST_P(ComposedAppendPosting, JoinsTheHostForumAndMovesToPosted) {
    const HostCase hc = GetParam();
    WriteFora(hc.hostType);
    StartHost({{'A', 'H', "HOSTA", hc.kind}});
    // Kept to tell afterwards what the posting added and that nothing before it changed.
    const std::string hostForumBefore = Read(root / "fora" / "EDITORS.FOR");
    Start({std::string("C:\\") + kForum});
    Command(CMD_NEXT_APPEND);

    // Ctrl+A composes the append and opens the built-in editor on it; the
    // user writes the text and files it (F4).
    testdrive::pressKey(Main().hwndClient, 'a', 0, keyflag::Ctrl);
    Settle();
    const Window frame = EditorFrame();
    ASSERT_NE(frame, kNoWindow) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
    testdrive::typeText(EditControl(frame), "Where are the tab stops kept?");
    // The character is 0 because F4 is sent as a virtual key only.
    testdrive::pressKey(EditControl(frame), 0, kF4);
    processPendingMessages();
    ASSERT_EQ(editor::OpenEditorCount(), 0);
    const std::vector<std::string> composed = Files(c() / "APPENDS");
    ASSERT_EQ(composed.size(), 1u);

    // TVUPLD with Talvorn's arguments lists it; Send posts it.
    const std::vector<std::string> arguments =
        browser::UploadArguments(Data().settings, browser::ControlData());
    EXPECT_EQ(arguments, (std::vector<std::string>{"C:\\APPENDS", hc.hostType, "TAVTERM"}));
    ASSERT_TRUE(upload::TakeArguments(arguments, program_));
    program_.programDirectory = posting_test::ProgramDirectoryDos();
    upload_ = upload::OpenUploadDialog(program_);
    ASSERT_NE(upload_, kNoWindow);
    ASSERT_EQ(Listed(), 1);
    sendItem(upload_, upload::ID_UPLOAD_LIST, msg::ListSelectItem, 0, 1);
    send(upload_, msg::Command, upload::ID_UPLOAD_SEND);
    EXPECT_EQ(Listed(), 0);

    // The host forum has the append under a header line of its own.
    ASSERT_TRUE(host->WaitIdle(std::chrono::seconds(30)));
    const std::string hostForum = Read(root / "fora" / "EDITORS.FOR");
    // Has to be an assertion: were the file shorter than before, the substr below would throw.
    ASSERT_EQ(hostForum.substr(0, hostForumBefore.size()), hostForumBefore);
    const std::string added = hostForum.substr(hostForumBefore.size());
    const std::size_t headerEnd = added.find("\r\n");
    ASSERT_NE(headerEnd, std::string::npos) << added;
    // The host stamps its own time, so date and time are matched by shape alone, but the pattern
    // must cover the whole header line.
    EXPECT_TRUE(std::regex_match(added.substr(0, headerEnd),
                                 std::regex("----- EDITORS FORUM appended at "
                                            "\\d\\d:\\d\\d:\\d\\d on \\d\\d/\\d\\d/\\d\\d GMT   "
                                            "from TVUSER at QZHOST")))
        << added;
    // Skips the CR LF of the header. The rest is compared exactly, so a stray or lost line
    // anywhere in the body shows.
    EXPECT_EQ(added.substr(headerEnd + 2), "Subject: tab stops\r\nRef: Append at " + DateOf(1) +
                                               " GMT from USER1 at NODE\r\n\r\nWhere are the tab "
                                               "stops kept?\r\nIda Mertens\r\n");

    // The file has moved to POSTED; nothing was reported.
    EXPECT_TRUE(Files(c() / "APPENDS").empty());
    // The same file name must turn up in POSTED: the append is moved, not written anew.
    EXPECT_EQ(Files(c() / "APPENDS" / "POSTED"), composed);
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
    // On a dial host the posting goes through the screen of session A, and the conference tool
    // must no longer be showing there.
    if (hc.kind == HostKind::Dial) {
        EXPECT_EQ(host->Screen('A').find("CONFERENCE TOOL OPEN"), std::string::npos);
    }
}

// The host type also names each test, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(HostTypes, ComposedAppendPosting,
                         ::testing::Values(HostCase{"QZ", HostKind::Qz},
                                           HostCase{"QUARNET", HostKind::Quarnet},
                                           HostCase{"QUARNETTC", HostKind::Quarnet},
                                           HostCase{"DIALQRN", HostKind::Dial}),
                         [](const auto& info) { return std::string(info.param.hostType); });

} // namespace
} // namespace talvorn::testing
