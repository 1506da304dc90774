/*
 * Gives browser tests a private C: drive, fresh profile keys and helpers that act on a running
 * browser and read back what it shows. SetUp builds the drive before a test writes its fora and
 * starts the browser; TearDown stops the browser before the drive mapping goes. Commands and keys
 * are followed by a wait in Settle, so a test can check the window data straight afterwards.
 * Generated fora and the header lookup share the same Header text, which is how an append id is
 * turned back into a line number.
 */
#include "browser/tests/app_fixture.h"

#include "stddlgs/stddlgs.h"

#include "browser/core/findline.h"
#include "browser/core/registered.h"
#include "browser/core/settings.h"
#include "platform/dosfs.h"
#include "platform/profile.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/keystate.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace talvorn::testing {

using namespace winsys;

// Ids 1 and 2 give "09:07:11 on 93/06/02" and "10:14:22 on 93/06/03". The minute repeats after 60
// ids and the day after 28, so two ids less than 420 apart have different texts.
std::string DateOf(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d on 93/06/%02d", 8 + i % 12, (7 * i) % 60,
                  (11 * i) % 60, 1 + i % 28);
    return text;
}

std::string Header(const std::string& forum, int i) {
    return "----- " + forum + " FORUM appended at " + DateOf(i) + " GMT from USER" +
           std::to_string(i) + " at NODE";
}

std::string Modified(const std::string& forum, const std::string& date) {
    return "..... " + forum + " FORUM modified at " + date + " GMT";
}

std::vector<std::string> ForumLines(const std::string& forum,
                                    const std::vector<AppendSpec>& appends) {
    // With the default two body lines an append takes four lines, so appends 1 to 3 make 13 lines:
    // "Intro" at index 0 and headers at 1, 5 and 9.
    std::vector<std::string> lines = {"Intro"};
    for (const AppendSpec& a : appends) {
        lines.push_back(Header(forum, a.id));
        if (!a.modifiedDate.empty())
            lines.push_back(Modified(forum, a.modifiedDate));
        lines.push_back("Subject: " +
                        (a.subject.empty() ? "topic " + std::to_string(a.id) : a.subject));
        for (const std::string& line : a.extra)
            lines.push_back(line);
        for (int l = 0; l < a.bodyLines; ++l)
            lines.push_back("Text " + std::to_string(l) + " of append " + std::to_string(a.id));
    }
    return lines;
}

std::vector<AppendSpec> Appends(int first, int last, int bodyLines) {
    std::vector<AppendSpec> list;
    for (int i = first; i <= last; ++i)
        list.push_back(AppendSpec{i, bodyLines, {}, {}, {}});
    return list;
}

void BrowserTest::SetUp() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const fs::path base = data != nullptr ? fs::path(data) : fs::temp_directory_path();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's full name keeps its directory apart from those of other tests. What an earlier
    // run left there is removed before the new tree is made, and TearDown leaves the files in
    // place.
    root_ = base / "drives" / (std::string(info->test_suite_name()) + "." + info->name());
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    fs::create_directories(c() / "TALVORN");
    fs::create_directories(c() / "FORA");
    std::ofstream(c() / "TALVORN" / "TALVORN.CTL") << "FORASERVER=C:\\FORA|test server\r\n"
                                                   << "HOSTTYPE=QZ\r\n";
    std::ofstream(c() / "TALVORN.INI").close();
    // The variable is set before the reload, so that C: leads to this test's directory when the
    // current directory is chosen.
    setenv("TALVORN_DRIVES", ("C=" + c().string()).c_str(), 1);
    platform::ReloadDriveMap();
    platform::SetCurrentDrive(3);
    platform::ChangeDir("C:\\");

    // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs; Stop then
    // returns at once because started_ is false.
    ASSERT_TRUE(initialise());
    setMessageBoxesScripted(true);
    clearMessageBoxRecords();
    testdrive::clearDialogScripts();
    testdrive::holdModifiers(-1);

    platform::Profile& profile = platform::UserProfile();
    // The keys are deleted first so that settings from an earlier test do not reach this one.
    profile.deleteApplication(browser::kSettingsApplication);
    profile.writeString(browser::kSettingsApplication, "ForaIniPath", "C:\\TALVORN.INI");
    SetDefData("# TALVORN.EXE C:\\APPENDS C:\\FORA");
    SetInitData("# 0 2 0 1 0 9 15 8 0 100 100 640 420 7 2 0 9 0");
    browser::FreeRegisteredList(browser::Registered());
}

void BrowserTest::TearDown() {
    // The browser goes down while C: still leads to the scratch directory.
    Stop();
    testdrive::clearDialogScripts();
    testdrive::holdModifiers(-1);
    unsetenv("TALVORN_DRIVES");
    platform::ReloadDriveMap();
}

std::string BrowserTest::WriteForum(const std::string& dosName,
                                    const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    fs::path path = c();
    std::string rest = dosName;
    // Each pass takes one directory off the front: "FORA\CONF\TEST.FOR" creates FORA, then
    // FORA/CONF, and leaves TEST.FOR as the file name. The host file keeps the case given, while
    // the returned DOS path is upper-cased.
    for (std::size_t at; (at = rest.find('\\')) != std::string::npos; rest = rest.substr(at + 1)) {
        path /= rest.substr(0, at);
        fs::create_directories(path);
    }
    path /= rest;
    std::ofstream(path, std::ios::binary) << text;
    std::string dos = "C:\\" + dosName;
    for (char& ch : dos)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return dos;
}

void BrowserTest::SetInitData(const std::string& text) {
    platform::UserProfile().writeString(browser::kSettingsApplication, "INITDATA", text);
}

void BrowserTest::SetDefData(const std::string& text) {
    platform::UserProfile().writeString(browser::kSettingsApplication, "DEFDATA", text);
}

void BrowserTest::Start(const std::vector<std::string>& args) {
    StartAs("C:\\TALVORN\\TALVORN.EXE", args);
}

void BrowserTest::StartAs(const std::string& programPath, const std::vector<std::string>& args) {
    ASSERT_FALSE(started_);
    // Set before the start, so that a StartBrowser that fails is still followed by ShutDownBrowser
    // in Stop.
    started_ = true;
    ASSERT_TRUE(StartBrowser(programPath, args));
    Settle();
}

void BrowserTest::StartEmpty() {
    // The script has to be in place before Start, because the file dialog comes up during it.
    testdrive::scriptDialog(FDLG_TEMPLATE,
                            [](Window dialog) { testdrive::clickButton(item(dialog, kIdCancel)); });
    Start({});
}

void BrowserTest::Stop() {
    if (!started_)
        return;
    started_ = false;
    ShutDownBrowser();
    processPendingMessages();
}

void BrowserTest::Settle() {
    auto idle = [] {
        for (Window client : Process().WindowTable) {
            BrowseWindow* window = WindowOf(client);
            if (window != nullptr && window->data.AnalysisState.load() != browser::kAnalysisIdle)
                return false;
        }
        return !Process().worker || Process().worker->pending() == 0;
    };
    // Handling the remaining messages can start new work after the idle check has passed, so
    // waiting and draining are repeated.
    for (int round = 0; round < 3; ++round) {
        processMessagesUntil(idle, 10000);
        processPendingMessages();
    }
}

BrowseWindow& BrowserTest::Main() {
    for (Window client : Process().WindowTable)
        if (BrowseWindow* window = WindowOf(client))
            return *window;
    // ADD_FAILURE does not end the test, so the caller still needs a window to refer to; the empty
    // static one serves for that.
    ADD_FAILURE() << "no browse window";
    static BrowseWindow none;
    return none;
}

BrowseWindow* BrowserTest::WindowInSlot(int slot) {
    return WindowOf(Process().WindowTable[static_cast<std::size_t>(slot)]);
}

void BrowserTest::Command(int command, BrowseWindow* window) {
    BrowseWindow& target = window != nullptr ? *window : Main();
    send(target.hwndClient, msg::Command, command, makeParam(source::Menu, 1));
    Settle();
}

void BrowserTest::Key(int virtualKey, int flags, BrowseWindow* window) {
    BrowseWindow& target = window != nullptr ? *window : Main();
    testdrive::pressKey(target.hwndClient, 0, virtualKey, flags);
    Settle();
}

void BrowserTest::Char(char character, BrowseWindow* window) {
    BrowseWindow& target = window != nullptr ? *window : Main();
    testdrive::pressKey(target.hwndClient, character, 0, 0);
    Settle();
}

std::string BrowserTest::MessageLine(BrowseWindow* window) {
    return windowText((window != nullptr ? *window : Main()).hwndMessage);
}

std::string BrowserTest::Status(BrowseWindow* window) {
    return windowText((window != nullptr ? *window : Main()).hwndStatus);
}

std::string BrowserTest::Title(BrowseWindow* window) {
    return windowText((window != nullptr ? *window : Main()).hwndFrame);
}

std::vector<std::string> BrowserTest::BoxTexts() {
    std::vector<std::string> texts;
    for (const MessageBoxRecord& record : recordedMessageBoxes())
        texts.push_back(record.text);
    return texts;
}

bool BrowserTest::BoxShown(const std::string& text) {
    for (const std::string& shown : BoxTexts())
        if (shown == text)
            return true;
    return false;
}

int BrowserTest::HeaderLine(const std::string& forum, int id, BrowseWindow* window) {
    int column = -1;
    // Header builds the same text that ForumLines wrote; the column FindLine sets is not used.
    return browser::FindLine((window != nullptr ? *window : Main()).data, Header(forum, id), true,
                             false, 0, column);
}

void BrowserTest::ShowLines(int lines, BrowseWindow* window) {
    BrowseWindow& target = window != nullptr ? *window : Main();
    const Rect frame = windowRect(target.hwndFrame);
    const int extra = frame.height() - clientRect(target.hwndClient).height();
    // extra is the height the frame needs around the client. Half a line is added so that a few
    // lost pixels do not cost a line: with a LineHeight of 16, five lines ask for 88 pixels, and
    // 88 / 16 is still 5.
    setWindowPos(target.hwndFrame, frame.left, frame.bottom, frame.width(),
                 extra + lines * target.data.LineHeight + target.data.LineHeight / 2);
    processPendingMessages();
    Settle();
}

} // namespace talvorn::testing
