// Opening fora from other windows and programs (drop lists, fora by name)
// and starting the download and upload programs.

#include "browser/tests/app_fixture.h"

#include "platform/dosfs.h"
#include "platform/profile.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/keystate.h"
#include "winsys/msgbox.h"
#include "winsys/registry.h"
#include "winsys/testing.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <thread>

namespace talvorn::testing {
namespace {

using namespace winsys;

// Tests that hand entries to a running browser through desktop messages, as another program would.
// Two fora lie in C:\FORA, the directory named in the control file, and can be opened by name;
// OTHER.FOR lies outside it and needs its path.
class Open : public BrowserTest {
protected:
    void SetUp() override {
        // The base fixture makes the scratch drive, so it has to run before the fora are written.
        // The strings keep the DOS paths for comparison with FileName.
        BrowserTest::SetUp();
        alpha_ = WriteForum("FORA\\ALPHA.FOR", ForumLines("ALPHA", Appends(1, 3)));
        other_ = WriteForum("ELSEWHERE\\OTHER.FOR", ForumLines("OTHER", Appends(1, 2)));
        first_ = WriteForum("FORA\\FIRST.FOR", ForumLines("FIRST", Appends(1, 2)));
    }
    void Drop(const std::string& entries) {
        // A drop block is an 8-byte header, here zeros, then the entries and a closing NUL.
        // Entries are separated by line feeds; one that starts with a tab is a forum name, the
        // others are paths. The block is posted, not sent, so Settle has to follow before a check.
        std::string block(8, '\0');
        block += entries;
        block += '\0';
        const auto bytes = std::as_bytes(std::span<const char>(block.data(), block.size()));
        ASSERT_EQ(PostDesktopMessage(DesktopIdOf(Main().hwndClient), UM_DROPLIST, bytes, 0),
                  RegistryResult::Ok);
        Settle();
    }
    std::string alpha_, other_, first_;
};

TEST_F(Open, DropListWithAForumNameAndAPathOpensTwoWindows) {
    Start({first_});
    MsgResult answer = 0;
    // This message is sent, not posted, as the reply is needed: the test expects 1 from a window
    // that takes drops.
    ASSERT_EQ(SendDesktopMessage(DesktopIdOf(Main().hwndClient), UM_DROPQUERY, 0, 0, answer),
              RegistryResult::Ok);
    EXPECT_EQ(answer, 1);
    Drop("\tALPHA\n" + other_);
    ASSERT_EQ(Process().windowCount, 3);
    BrowseWindow* forum = WindowInSlot(1);
    BrowseWindow* path = WindowInSlot(2);
    ASSERT_NE(forum, nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(forum->data.FileName), alpha_);
    EXPECT_EQ(forum->data.OneAppend, 1);
    EXPECT_TRUE(isMenuItemChecked(frameMenu(forum->hwndFrame), CMD_ONE_APPEND));
    EXPECT_EQ(std::string(path->data.FileName), other_);
    EXPECT_EQ(std::string(Data().FileName), first_);
}

TEST_F(Open, ShiftLoadsTheEntriesIntoThisWindowOneAfterTheOther) {
    Start({first_});
    // Shift is held before the drop because it has to be down while the message is handled. Both
    // entries load into the one window in list order, so ALPHA, the last of them, is what remains.
    testdrive::holdModifiers(keyflag::Shift);
    Drop(other_ + "\n\tALPHA");
    EXPECT_EQ(Process().windowCount, 1);
    EXPECT_EQ(std::string(Data().FileName), alpha_);
    EXPECT_EQ(Data().OneAppend, 1);
}

TEST_F(Open, DropListNoLongerThanItsHeaderOpensNothing) {
    Start({first_});
    // The blocks are 0, 6, 7 and 8 bytes long, so none has a byte after the 8-byte header. Lengths
    // are passed to std::string because a literal with a leading NUL would otherwise give an empty
    // string. The last block ends in a line feed, which must not be taken for the end of an entry.
    for (const std::string& block :
         {std::string(), std::string("\tALPHA", 6), std::string("\0\0\0\0\0\0\0", 7),
          std::string("1234567\n", 8)}) {
        SCOPED_TRACE(::testing::PrintToString(block));
        const auto bytes = std::as_bytes(std::span<const char>(block.data(), block.size()));
        ASSERT_EQ(PostDesktopMessage(DesktopIdOf(Main().hwndClient), UM_DROPLIST, bytes, 0),
                  RegistryResult::Ok);
        Settle();
        EXPECT_EQ(Process().windowCount, 1);
    }
}

TEST_F(Open, ForumMissingOnTheServerIsReportedAndOpensNothing) {
    Start({first_});
    // The name is looked up in the FORASERVER directory with .FOR added, hence C:\FORA\NOPE.FOR in
    // the message.
    Drop("\tNOPE");
    EXPECT_EQ(Process().windowCount, 1);
    EXPECT_TRUE(
        BoxShown("Couldn't find the forum file\nC:\\FORA\\NOPE.FOR\non the current fora server."));
}

TEST_F(Open, ForumByNameOpensInANewWindowInOneAppendView) {
    Start({first_});
    const std::string name = "ALPHA";
    // The size counts the closing NUL as part of the message, which goes to the frame and not to
    // the client as a drop list does.
    const auto bytes = std::as_bytes(std::span<const char>(name.c_str(), name.size() + 1));
    ASSERT_EQ(PostDesktopMessage(DesktopIdOf(Main().hwndFrame), UM_OPENFORUM, bytes, 0),
              RegistryResult::Ok);
    Settle();
    ASSERT_EQ(Process().windowCount, 2);
    EXPECT_EQ(std::string(WindowInSlot(1)->data.FileName), alpha_);
    EXPECT_EQ(WindowInSlot(1)->data.OneAppend, 1);
    EXPECT_EQ(Title(WindowInSlot(1)), "ALPHA.FOR from FORA conference");
}

// --- The host programs --------------------------------------------------------------

class HostPrograms : public BrowserTest {
protected:
    // A stand-in program in the program directory that writes its arguments,
    // one a line, to C:\<name>.ARGS.
    void InstallProgram(const std::string& name) {
        // The arguments go to a .tmp file that is renamed when complete, so ArgumentsOf, which
        // waits for the final name, does not read a half-written list. The quotes around $@ and $a
        // keep an argument with spaces whole and stop the shell from expanding the * arguments to
        // file names.
        const fs::path program = c() / "TALVORN" / name;
        std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \""
                               << (c() / (name + ".ARGS")).string() << ".tmp\"\nmv \""
                               << (c() / (name + ".ARGS")).string() << ".tmp\" \""
                               << (c() / (name + ".ARGS")).string() << "\"\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    // The arguments the stand-in program `name` was started with, once it
    // wrote them (a start on a loaded machine may take long: up to a minute).
    std::vector<std::string> ArgumentsOf(const std::string& name) {
        const fs::path file = c() / (name + ".ARGS");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // If the file has not come by the deadline, it cannot be opened, and the empty list makes
        // the comparison in the test fail.
        while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    bool ModuleAvailable(const char* name) {
        std::string path;
        return platform::FindModule(name, path) == platform::kOk;
    }
    // Other programs on the same session bus (tests of the host programs
    // running beside these) would be found instead of starting ours.
    bool HostProgramsElsewhere() {
        // Needs a started browser, because Main supplies this process's id. Windows of this
        // process are left out, so a frame made by the test itself does not count.
        const std::uint32_t self = DesktopIdOf(Main().hwndFrame).process;
        for (const DesktopWindow& entry : ListDesktopWindows())
            if (entry.id.process != self && (entry.text.find("TVUPLD") != std::string::npos ||
                                             entry.text.find("TVDNLOAD") != std::string::npos))
                return true;
        return false;
    }
};

TEST_F(HostPrograms, DownloadStartsTheProgramWithItsArguments) {
    if (!ModuleAvailable("RELAYH32"))
        GTEST_SKIP() << "the relay library is not built";
    InstallProgram("tvdnload");
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    if (HostProgramsElsewhere())
        GTEST_SKIP() << "a host program runs on this desktop";
    testdrive::pressKey(Main().hwndClient, 'd', 0, keyflag::Ctrl);
    Settle();
    // C:\APPENDS is the directory given in DEFDATA and QZ the HOSTTYPE in the control file, both
    // written by SetUp.
    EXPECT_EQ(ArgumentsOf("tvdnload"), (std::vector<std::string>{"C:\\APPENDS\\POSTED", "C:\\FORA",
                                                                 "*", "*", "QZ", "TAVTERM"}));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(MessageLine(), "");
}

// Ctrl+D starts the real download program: its dialog comes up on the
// desktop titled TVDNLOAD, and it ends when closed.
TEST_F(HostPrograms, DownloadStartsTheRealDownloadProgram) {
    const fs::path built = fs::path(platform::ProgramDirectory()) / "tvdnload";
    if (!ModuleAvailable("RELAYH32") || !fs::exists(built))
        GTEST_SKIP() << "the relay library or tvdnload is not built";
    // The link puts the built program into the directory the browser is started from, where
    // InstallProgram puts its scripts too.
    fs::create_symlink(built, c() / "TALVORN" / "tvdnload");
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    if (HostProgramsElsewhere())
        GTEST_SKIP() << "a host program runs on this desktop";
    testdrive::pressKey(Main().hwndClient, 'd', 0, keyflag::Ctrl);
    const std::uint32_t self = DesktopIdOf(Main().hwndFrame).process;
    std::optional<DesktopWindow> download;
    // Up to 600 looks 100 ms apart give the program about a minute to show its window.
    for (int i = 0; i < 600 && !download; ++i) {
        for (const DesktopWindow& entry : ListDesktopWindows())
            if (entry.id.process != self && entry.text == "TVDNLOAD")
                download = entry;
        if (!download)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(download.has_value());
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(CloseDesktopWindow(download->id), RegistryResult::Ok);
    bool gone = false;
    for (int i = 0; i < 600 && !gone; ++i) {
        // Each look assumes the window is gone until the list shows its id again. The window
        // belongs to another process and may stay listed for a while after the close request.
        gone = true;
        for (const DesktopWindow& entry : ListDesktopWindows())
            gone = gone && !(entry.id == download->id);
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(gone);
}

TEST_F(HostPrograms, SendAppendsStartsTheUploadProgram) {
    if (!ModuleAvailable("RELAYH32"))
        GTEST_SKIP() << "the relay library is not built";
    InstallProgram("tvupld");
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    if (HostProgramsElsewhere())
        GTEST_SKIP() << "a host program runs on this desktop";
    Command(CMD_SEND_APPENDS);
    EXPECT_EQ(ArgumentsOf("tvupld"), (std::vector<std::string>{"C:\\APPENDS", "QZ", "TAVTERM"}));
}

TEST_F(HostPrograms, AMissingProgramReportsTheStartCommand) {
    if (!ModuleAvailable("RELAYH32"))
        GTEST_SKIP() << "the relay library is not built";
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    if (HostProgramsElsewhere())
        GTEST_SKIP() << "a host program runs on this desktop";
    Command(CMD_SEND_APPENDS);
    // The size is asserted first because the next lines index the list. The code after "RC= " is
    // left out of the comparison, so the test does not depend on its value.
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].substr(0, 4), "RC= ");
    EXPECT_NE(
        BoxTexts()[0].find(" from START /F /WX C:\\TALVORN\\TVUPLD.EXE C:\\APPENDS QZ TAVTERM"),
        std::string::npos);
}

TEST_F(HostPrograms, ARunningDownloadProgramIsBroughtForward) {
    if (!ModuleAvailable("RELAYH32"))
        GTEST_SKIP() << "the relay library is not built";
    InstallProgram("tvdnload");
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    if (HostProgramsElsewhere())
        GTEST_SKIP() << "a host program runs on this desktop";
    // This frame belongs to the test's own process and acts as the running download program
    // through its title.
    const FrameWindows running =
        createStandardFrame(kDesktopWindow, style::Visible, frameflag::TitleBar, "",
                            "TVDNLOAD - Download fora", 0, nullptr, 0);
    ASSERT_NE(running.frame, kNoWindow);
    // The main window is made active first, so that the later check proves the command brought the
    // other frame forward.
    activateWindow(Main().hwndFrame);
    Command(CMD_DOWNLOAD);
    EXPECT_EQ(activeWindow(), running.frame);
    // A program started by mistake gets 300 ms to write its arguments before the check that there
    // is no such file.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(c() / "tvdnload.ARGS"));

    // Sending appends asks to close it first; No leaves everything as it is.
    InstallProgram("tvupld");
    // The answer is queued before the command because the box comes up while the command is
    // handled.
    queueMessageBoxAnswer(mbid::No);
    Command(CMD_SEND_APPENDS);
    EXPECT_TRUE(BoxShown("TvDnload dialog is active and must be closed before sending appends.  "
                         "Close TvDnload?"));
    EXPECT_TRUE(isWindow(running.frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(c() / "tvupld.ARGS"));
    queueMessageBoxAnswer(mbid::Yes);
    Command(CMD_SEND_APPENDS);
    EXPECT_EQ(ArgumentsOf("tvupld"), (std::vector<std::string>{"C:\\APPENDS", "QZ", "TAVTERM"}));
    destroyWindow(running.frame);
}

TEST_F(HostPrograms, AMissingLibraryOpensTheDefaults) {
    // The skip is the other way round here: the test needs the library to be absent.
    if (ModuleAvailable("EMUHLL16"))
        GTEST_SKIP() << "the communications library is present";
    // The value is two NUL bytes, so its length is given explicitly; it is written before Start so
    // that the browser finds it there.
    platform::UserProfile().writeData("TALVORNA", "CONNECT", "\0\0", 2);
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    bool defaults = false;
    // The script cancels the defaults dialog and records that it came up, which the message box
    // alone would not show.
    testdrive::scriptDialog(DLG_DEFAULTS, [&](Window dialog) {
        defaults = true;
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_DOWNLOAD);
    EXPECT_TRUE(BoxShown("Unable to load EMUHLL16.DLL.  Cannot connect to Emulink.\n\nEnsure "
                         "EMUHLL16.DLL is in LIBPATH; check Talvorn defaults."));
    EXPECT_TRUE(defaults);
}

} // namespace
} // namespace talvorn::testing
