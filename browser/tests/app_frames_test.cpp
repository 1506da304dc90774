// Browse windows in the desktop's frames: the title the desktop shows, the
// active window, the status field beside the menu bar, and the keyboard
// after a menu or a message box.

#include "browser/tests/app_fixture.h"

#include "browser/app/registered_dialog.h"

#include "winsys/frame.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"

namespace talvorn::testing {
namespace {

using namespace winsys;

class Frames : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // New windows open the registered fora list, not the file dialog.
        SetInitData("# 0 2 0 1 0 9 15 8 0 100 100 640 420 7 2 1 9 0");
    }
    void TearDown() override {
        setScriptedBoxesShown(false);
        BrowserTest::TearDown();
    }
    // The whole forum of 40 appends, ten lines to a page.
    void StartOnALongForum() {
        Start({WriteForum("FORA\\CONF\\LONG.FOR", ForumLines("LONG", Appends(1, 40)))});
        Command(CMD_ONE_APPEND);
        ShowLines(10);
        Key(vkey::Home, keyflag::Ctrl);
    }
    // Page Down where the keyboard sends it; the lines it moved the view.
    int PageDownAtFocus() {
        const int before = Data().TopLine;
        testdrive::pressKeyAtFocus(0, vkey::PageDown);
        Settle();
        return Data().TopLine - before;
    }
};

TEST_F(Frames, TheDesktopsTitleFollowsLoadViewSwitchAndMinimising) {
    const std::string path = WriteForum("FORA\\CONF\\TEST.FOR", ForumLines("TEST", Appends(1, 3)));
    Start({path});
    EXPECT_EQ(desktopTitle(Main().hwndFrame), "TEST.FOR from CONF conference");
    Command(CMD_ONE_APPEND);
    EXPECT_EQ(desktopTitle(Main().hwndFrame), "Browsing " + path);
    Command(CMD_ONE_APPEND);
    EXPECT_EQ(desktopTitle(Main().hwndFrame), "TEST.FOR from CONF conference");
    // Minimised, the desktop shows the program's name.
    minimiseWindow(Main().hwndFrame);
    processPendingMessages();
    EXPECT_EQ(desktopTitle(Main().hwndFrame), "Talvorna");
    restoreWindow(Main().hwndFrame);
    processPendingMessages();
    EXPECT_EQ(desktopTitle(Main().hwndFrame), "TEST.FOR from CONF conference");
    // A new window has no forum yet.
    Command(CMD_NEW_WINDOW);
    EXPECT_EQ(desktopTitle(WindowInSlot(1)->hwndFrame), "Talvorna");
}

TEST_F(Frames, TheActiveWindowFollowsCreationAndTheWindowMenu) {
    Start({WriteForum("FORA\\CONF\\TEST.FOR", ForumLines("TEST", Appends(1, 3)))});
    Command(CMD_NEW_WINDOW);
    Command(CMD_NEW_WINDOW);
    // The newest window opened the registered fora list in front of it.
    ASSERT_NE(RegisteredDialog(), kNoWindow);
    EXPECT_EQ(activeWindow(), RegisteredDialog());
    EXPECT_EQ(ownerOf(RegisteredDialog()), WindowInSlot(2)->hwndClient);
    for (int slot : {0, 1, 2, 0}) {
        Command(CMD_WINDOW_FIRST + slot, WindowInSlot(2));
        EXPECT_EQ(activeWindow(), WindowInSlot(slot)->hwndFrame) << slot;
    }
}

TEST_F(Frames, TheStatusFieldStandsAtTheRightOfTheMenuBar) {
    Start({WriteForum("FORA\\CONF\\TEST.FOR", ForumLines("TEST", Appends(1, 3)))});
    const BrowseWindow& window = Main();
    const Rect menu = windowRect(frameMenu(window.hwndFrame));
    const Rect status = windowRect(window.hwndStatusFrame);
    const Rect frame = clientRect(window.hwndFrame);
    EXPECT_TRUE(isVisible(window.hwndStatus));
    EXPECT_EQ(Status(), "Line      2 of     13");
    EXPECT_EQ(menu.top, frame.top);
    EXPECT_LE(menu.right, status.left);
    EXPECT_GT(status.right, frame.right - 5);
    EXPECT_GE(status.bottom, menu.bottom);
    EXPECT_LE(status.top, menu.top);
}

TEST_F(Frames, AfterAMenuClosedWithEscapePageDownMovesTheView) {
    StartOnALongForum();
    ASSERT_GT(PageDownAtFocus(), 0);
    for (int escapes = 1; escapes <= 2; ++escapes) {
        ASSERT_TRUE(testdrive::clickMenuBarItem(frameMenu(Main().hwndFrame), MENU_NAVIGATE));
        processPendingMessages();
        ASSERT_TRUE(testdrive::menuOpen());
        for (int i = 0; i < escapes; ++i) {
            testdrive::pressKeyAtFocus(0, vkey::Esc);
            processPendingMessages();
        }
        EXPECT_FALSE(testdrive::menuOpen());
        EXPECT_GT(PageDownAtFocus(), 0) << escapes;
    }
}

TEST_F(Frames, AfterAMessageBoxPageDownMovesTheView) {
    StartOnALongForum();
    setScriptedBoxesShown(true);
    queueMessageBoxAnswer(mbid::No); // "E~xit": do not quit
    Command(CMD_EXIT);
    ASSERT_TRUE(
        BoxShown("Do you really want to quit Talvorna?\n(all Talvorna windows will be closed)"));
    EXPECT_EQ(activeWindow(), Main().hwndFrame);
    EXPECT_GT(PageDownAtFocus(), 0);
}

} // namespace
} // namespace talvorn::testing
