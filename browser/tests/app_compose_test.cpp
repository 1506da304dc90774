// Composing appends from a browse window (Ctrl+A, Ctrl+M) and dragging a
// reference to the current append onto an editor of another program.

#include "browser/tests/app_fixture.h"

#include "browser/app/compose_commands.h"
#include "editor/editor.h"
#include "platform/dosfs.h"
#include "platform/process.h"
#include "winsys/clipboard.h"
#include "winsys/frame.h"
#include "winsys/message.h"
#include "winsys/msgbox.h"
#include "winsys/registry.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace talvorn::testing {
namespace {

using namespace winsys;

constexpr const char* kForum = "FORA\\TOOLERY\\EDITORS.FOR";
// The three words that follow TOOLERY in the HOSTSERVER line, then the forum's name. Composed
// files and dropped commands are both expected to carry it.
const std::string kTarget = "QZVM1 CONF1 PCT EDITORS FORUM";

// Fixture for composing from a forum with a single append. The tests write the control file before
// StartOnForum, since the program's own message asks for a restart after a change to it.
class Compose : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // AppendFiles iterates over this directory and would throw if it did not exist, even in
        // tests that expect no file.
        fs::create_directories(c() / "APPENDS");
    }
    void TearDown() override {
        // Editors left open by a test are closed before the base fixture goes. The answers are
        // queued ahead of the call because the boxes come up inside it.
        while (editor::OpenEditorCount() > 0) {
            queueMessageBoxAnswer(mbid::Yes);
            queueMessageBoxAnswer(mbid::No);
            editor::CloseAllEditors();
        }
        BrowserTest::TearDown();
    }
    // hostServers must bring its own line end, as HOSTTYPE follows it directly.
    void WriteControlFile(const std::string& hostServers) {
        std::ofstream(c() / "TALVORN" / "TALVORN.CTL") << "FORASERVER=C:\\FORA|test server\r\n"
                                                       << hostServers << "HOSTTYPE=QZ\r\n";
    }
    // The forum with one append, shown as its append.
    void StartOnForum(const std::string& subject = "editors compared") {
        // Append 1 with two text lines; the modify test expects exactly these two back in its
        // copy.
        WriteForum(kForum, ForumLines("EDITORS", {{1, 2, subject, {}, ""}}));
        Start({std::string("C:\\") + kForum});
        Command(CMD_NEXT_APPEND);
        Settle();
    }
    std::vector<fs::path> AppendFiles() {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(c() / "APPENDS"))
            files.push_back(entry.path());
        // Directory iteration has no fixed order, so sorting keeps files[0] predictable.
        std::sort(files.begin(), files.end());
        return files;
    }
    void OneAppendView(bool on) {
        // The command toggles the view, so it is sent only when the view differs from the one
        // wanted.
        if ((Data().OneAppend != 0) != on)
            Command(CMD_ONE_APPEND);
        ASSERT_EQ(Data().OneAppend != 0, on);
    }
    static std::string Read(const fs::path& path) {
        // Binary mode keeps each CR LF, which the expected texts spell out.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(Compose, CreateAppendOpensTheBuiltInEditorOnANewAppend) {
    WriteControlFile("HOSTSERVER=TOOLERY QZVM1 CONF1 PCT\r\n");
    StartOnForum();
    EXPECT_EQ(CreateAppend(Main(), false), 0);
    const auto files = AppendFiles();
    ASSERT_EQ(files.size(), 1u);
    // A new append refers to the one on show by its date and author and takes over its subject.
    // The target line ends in a blank and is followed by three empty lines.
    EXPECT_EQ(Read(files[0]), "Subject: editors compared\r\nRef: Append at " + DateOf(1) +
                                  " GMT from USER1 at NODE\r\nAppend: " + kTarget +
                                  " \r\n\r\n\r\n\r\n");
    EXPECT_EQ(editor::OpenEditorCount(), 1);
    // The name is YYMMDDHH.N: eight digits, a point and the slot.
    const std::string name = files[0].filename().string();
    // Eight digits, the point and at least one slot digit make ten; asserting this first keeps
    // name[8] in range.
    ASSERT_GE(name.size(), 10u);
    EXPECT_EQ(name[8], '.');
    EXPECT_EQ(name.find_first_not_of("0123456789."), std::string::npos);
}

TEST_F(Compose, TwoAppendsAtOnceAreBothKept) {
    WriteControlFile("HOSTSERVER=TOOLERY QZVM1 CONF1 PCT\r\n");
    StartOnForum();
    Command(CMD_CREATE_APPEND);
    Command(CMD_CREATE_APPEND);
    // Both names normally share the digits for the hour, so the second append needs another slot
    // to avoid overwriting the first.
    EXPECT_EQ(AppendFiles().size(), 2u);
    EXPECT_EQ(editor::OpenEditorCount(), 2);
}

TEST_F(Compose, NoHostServerEntryGivesTheMessageAndNoFile) {
    // The only entry is for OTHER, so nothing matches the forum's directory TOOLERY.
    WriteControlFile("HOSTSERVER=OTHER A B C\r\n");
    StartOnForum();
    EXPECT_EQ(CreateAppend(Main(), false), 53);
    EXPECT_TRUE(BoxShown("Unable to create append for TOOLERY EDITORS FORUM; Probable cause: "
                         "HOSTSERVER= statement in TALVORN.CTL is missing for this forum's "
                         "subdirectory.  Fix, then restart TALVORN."));
    EXPECT_TRUE(AppendFiles().empty());
}

TEST_F(Compose, AnEditorThatCannotStartGivesItsCodeAndNoFile) {
    WriteControlFile("HOSTSERVER=TOOLERY QZVM1 CONF1 PCT\r\n");
    // Names an editor in a directory the test does not create, so the start fails.
    SetDefData("# C:\\NOEDIT\\E.EXE C:\\APPENDS C:\\FORA");
    StartOnForum();
    const int rc = CreateAppend(Main(), false);
    EXPECT_NE(rc, 0);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_FALSE(boxes.empty());
    const std::string prefix =
        "RC= " + std::to_string(rc) + " on START /WX C:\\NOEDIT\\E.EXE C:\\APPENDS\\";
    EXPECT_EQ(boxes.back().rfind(prefix, 0), 0u) << boxes.back();
    EXPECT_TRUE(AppendFiles().empty());
}

TEST_F(Compose, ModifyOutsideOneAppendViewStopsAtTheCopy) {
    WriteControlFile("HOSTSERVER=TOOLERY QZVM1 CONF1 PCT\r\n");
    StartOnForum();
    OneAppendView(false);
    Command(CMD_MODIFY_APPEND);
    EXPECT_TRUE(AppendFiles().empty());
    EXPECT_EQ(editor::OpenEditorCount(), 0);
}

TEST_F(Compose, ModifyComposesTheCopiedAppendWithModifyWords) {
    WriteControlFile("HOSTSERVER=TOOLERY QZVM1 CONF1 PCT\r\n");
    StartOnForum();
    OneAppendView(true);
    Command(CMD_MODIFY_APPEND);
    const auto files = AppendFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string date = DateOf(1);
    // Unlike a new append this has no Ref line: the original's date follows the target, then
    // MODIFY, and the old text is copied below.
    EXPECT_EQ(Read(files[0]), "Subject: editors compared\r\nAppend: " + kTarget + " " +
                                  date.substr(0, date.size()) + " MODIFY\r\n\r\n" +
                                  "Text 0 of append 1\r\nText 1 of append 1\r\n");
    EXPECT_EQ(editor::OpenEditorCount(), 1);
}

// --- The append drag ---------------------------------------------------------------------------

class Drag : public Compose {
protected:
    void StartEditor(const std::string& output, std::vector<std::string> extra = {}) {
        std::string dos;
        ASSERT_EQ(platform::DosPathFromHost(platform::ProgramDirectory() + "/standin_editor", dos),
                  platform::kOk);
        // The window starts at 450,100 and measures 300 by 300. The tests put the frame at 0,0
        // with 400 by 300, so a drop at 600,250 hits only the editor.
        std::vector<std::string> arguments = {"--output", output, "--at", "450",
                                              "100",      "300",  "300"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // The class the window registers with follows "--class".
        std::string windowClass = "Editor";
        // Stopping one short of the end means a final "--class" without a value is ignored instead
        // of reading past the vector.
        for (std::size_t i = 0; i + 1 < extra.size(); ++i)
            if (extra[i] == "--class")
                windowClass = extra[i + 1];
        ASSERT_EQ(platform::StartProgram({}, dos, arguments, &editor_), platform::kOk);
        // Its window shows on the desktop.
        const bool shown = processMessagesUntil(
            [&windowClass] {
                for (const DesktopWindow& w : ListDesktopWindows())
                    if (w.windowClass == windowClass && w.visible)
                        return true;
                return false;
            },
            30000);
        ASSERT_TRUE(shown);
    }
    // Button 2 down on the drag button, a move and the release over a point
    // of the screen.
    void DragTo(Point screen) {
        const Window button = Main().hwndDropButton;
        testdrive::mouseDown(button, 2, Point{3, 3});
        // The move and the release are sent to the button as well, in its own coordinates, so the
        // screen point is mapped first.
        const Point there = mapPoint(kDesktopWindow, button, screen);
        testdrive::mouseMove(button, there);
        testdrive::mouseUp(button, 2, there);
        processPendingMessages();
    }
    // Outlives StartEditor so that a test can wait for the program to exit before it reads the
    // output file.
    platform::ChildProcess editor_;
};

TEST_F(Drag, DropOnTheStandInEditorDeliversTheReference) {
    // The editor runs as another process and is found through the desktop registry, so without a
    // connection the test is skipped, not failed.
    if (!DesktopRegistryConnected())
        GTEST_SKIP() << "no session bus";
    WriteControlFile("HOSTSERVER=TOOLERY QZVM1 CONF1 PCT\r\n");
    StartOnForum("it's done");
    setWindowPos(Main().hwndFrame, 0, 0, 400, 300);
    processPendingMessages();
    const fs::path output = c() / "dropped.txt";
    StartEditor(output.string());
    DragTo(Point{600, 250});
    int exitCode = -1;
    EXPECT_EQ(editor_.wait(30000, exitCode), platform::kOk);
    // \x01 separates target, reference and subject, and the apostrophe in the subject is doubled
    // inside the quoted command. The literal is split after \x01 because the A of Append would
    // otherwise be read as another hex digit.
    EXPECT_EQ(Read(output), "1501 9\n'tv_append " + kTarget + "\x01" + "Append at " + DateOf(1) +
                                " GMT from USER1 at NODE\x01it''s done");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Drag, DropOnAMailWindowSendsTheQuotedCommand) {
    if (!DesktopRegistryConnected())
        GTEST_SKIP() << "no session bus";
    WriteControlFile("HOSTSERVER=TOOLERY QZVM1 CONF1 PCT\r\n");
    StartOnForum("mail");
    setWindowPos(Main().hwndFrame, 0, 0, 400, 300);
    processPendingMessages();
    const fs::path output = c() / "mailed.txt";
    // Same program under another window class: the class alone changes the first output line and
    // adds the closing quote to the command.
    StartEditor(output.string(), {"--class", "POSTIL"});
    DragTo(Point{600, 250});
    int exitCode = -1;
    EXPECT_EQ(editor_.wait(30000, exitCode), platform::kOk);
    EXPECT_EQ(Read(output), "150A 9\n'tv_append " + kTarget + "\x01" + "Append at " + DateOf(1) +
                                " GMT from USER1 at NODE\x01mail'");
}

TEST_F(Drag, GenericDropHandsOverTheForumPath) {
    if (!DesktopRegistryConnected())
        GTEST_SKIP() << "no session bus";
    WriteControlFile("HOSTSERVER=TOOLERY QZVM1 CONF1 PCT\r\n");
    StartOnForum();
    setWindowPos(Main().hwndFrame, 0, 0, 400, 300);
    processPendingMessages();
    const fs::path output = c() / "generic.txt";
    // With these arguments the program is handed the forum's full path instead of a tv_append
    // command.
    StartEditor(output.string(), {"--class", "FILER", "--drop"});
    DragTo(Point{600, 250});
    int exitCode = -1;
    EXPECT_EQ(editor_.wait(30000, exitCode), platform::kOk);
    EXPECT_EQ(Read(output), std::string("301 0\n") + "C:\\" + kForum);
}

TEST_F(Compose, LastWindowWaitsForAnEditorThatStays) {
    WriteControlFile("HOSTSERVER=TOOLERY QZVM1 CONF1 PCT\r\n");
    StartOnForum();
    Command(CMD_CREATE_APPEND);
    ASSERT_EQ(editor::OpenEditorCount(), 1);
    queueMessageBoxAnswer(mbid::No); // "No Append Created": stay
    Command(CMD_CLOSE);
    // Answering No must leave everything as it was: no quit, the editor open and its file kept.
    EXPECT_FALSE(Process().quitPosted);
    EXPECT_EQ(editor::OpenEditorCount(), 1);
    EXPECT_EQ(AppendFiles().size(), 1u);
    // Yes lets the same command through: the editor closes, its file is removed and the program
    // quits.
    queueMessageBoxAnswer(mbid::Yes);
    Command(CMD_CLOSE);
    EXPECT_TRUE(Process().quitPosted);
    EXPECT_EQ(editor::OpenEditorCount(), 0);
    EXPECT_TRUE(AppendFiles().empty());
}

TEST_F(Drag, DropOnNothingSaysTheWindowDoesNotSupportIt) {
    WriteControlFile("HOSTSERVER=TOOLERY QZVM1 CONF1 PCT\r\n");
    StartOnForum();
    setWindowPos(Main().hwndFrame, 0, 0, 400, 300);
    processPendingMessages();
    // This point is right of and below the frame, and no editor was started, so the drop finds no
    // window of the test's own.
    DragTo(Point{700, 550});
    EXPECT_TRUE(BoxShown("This window doesn't support Talvorna's drag & drop."));
}

TEST_F(Drag, DropOnABrowseWindowDoesNothing) {
    WriteControlFile("HOSTSERVER=TOOLERY QZVM1 CONF1 PCT\r\n");
    StartOnForum();
    setWindowPos(Main().hwndFrame, 0, 0, 400, 300);
    processPendingMessages();
    // DragTo takes screen points, so a spot inside the client area is mapped to the desktop first.
    // Unlike a drop on nothing, this one must stay silent.
    DragTo(mapPoint(Main().hwndClient, kDesktopWindow, Point{50, 50}));
    EXPECT_TRUE(BoxTexts().empty());
}

} // namespace
} // namespace talvorn::testing
