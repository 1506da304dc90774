// Starting the browser, the window table and its "~Window" menu, the menu and
// accelerator table, closing windows and the process.

#include "browser/tests/app_fixture.h"

#include "browser/app/app_resources.h"
#include "platform/profile.h"
#include "stddlgs/stddlgs.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/help.h"
#include "winsys/msgbox.h"
#include "winsys/paint.h"
#include "winsys/session_end.h"
#include "winsys/testing.h"
#include <algorithm>

namespace talvorn::testing {
namespace {

using namespace winsys;

class StartUp : public BrowserTest {};

// WriteForum puts the file on the fixture's drive C and returns its path. With no stored position
// for this forum, loading falls back to the first append and says so on the message line instead
// of in a box.
TEST_F(StartUp, UnregisteredForumOpensAtItsFirstAppendInOneAppendView) {
    const std::string path = WriteForum("FORA\\CONF\\TEST.FOR", ForumLines("TEST", Appends(1, 3)));
    Start({path});
    // A reference to the live window data, so the checks after CMD_ONE_APPEND see the changed
    // state without fetching it again.
    const browser::BrowserWindowData& d = Data();
    EXPECT_EQ(std::string(d.FileName), path);
    // One line stands ahead of the appends and each append takes four, so three appends give 13
    // lines, the total the status line shows.
    EXPECT_EQ(d.LineCount, 1 + 3 * 4);
    EXPECT_EQ(d.OneAppend, 1);
    EXPECT_EQ(d.TopLine, 1);
    EXPECT_EQ(d.AppStart, 1);
    EXPECT_EQ(d.AppEnd, 5);
    EXPECT_EQ(Status(), "Line      2 of     13");
    EXPECT_EQ(Title(), "TEST.FOR from CONF conference");
    EXPECT_EQ(MessageLine(), "Couldn't find where you were last time.  Sorry!");
    EXPECT_TRUE(isMenuItemChecked(frameMenu(Main().hwndFrame), CMD_ONE_APPEND));
    // Off again: the whole forum, titled with its path.
    Command(CMD_ONE_APPEND);
    EXPECT_EQ(d.OneAppend, 0);
    EXPECT_EQ(Title(), "Browsing " + path);
    // Scrolling across appends has a meaning in one-append view alone, so leaving that view must
    // disable the command.
    EXPECT_FALSE(isMenuItemEnabled(frameMenu(Main().hwndFrame), CMD_SCROLL_ACROSS));
    // The window item shows the file name without its directory, while the title above carries the
    // whole path.
    EXPECT_EQ(menuItemText(frameMenu(Main().hwndFrame), CMD_WINDOW_FIRST), "~1. TEST.FOR");
    EXPECT_TRUE(isMenuItemEnabled(frameMenu(Main().hwndFrame), CMD_GO_TO_LINE));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(StartUp, WithoutAForumTheFileDialogOpensTheChosenForum) {
    const std::string path = WriteForum("FORA\\CHOSEN.FOR", ForumLines("CHOSEN", Appends(1, 2)));
    // Set from inside the script. The expectations in the lambda run if the dialog opens, so
    // without this flag a dialog that never came up would skip them silently.
    bool scripted = false;
    // The script has to be in place before Start, because the dialog comes up and is answered
    // while Start is still running. It types the path and presses the OK button, which is labelled
    // "View" here.
    testdrive::scriptDialog(FDLG_TEMPLATE, [&](Window dialog) {
        scripted = true;
        EXPECT_EQ(desktopTitle(dialog), "Select File");
        EXPECT_EQ(itemText(dialog, kIdOk), "View");
        setItemText(dialog, DID_FILENAME_ED, path);
        testdrive::clickButton(item(dialog, kIdOk));
    });
    Start({});
    EXPECT_TRUE(scripted);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(std::string(Data().FileName), path);
    EXPECT_GT(Data().LineCount, 0);
}

// A failed load must leave the window open but without a forum: one box names the file, and the
// commands that need a loaded forum stay disabled.
TEST_F(StartUp, MissingForumIsReportedAndLeavesTheForumCommandsDisabled) {
    SetDefData("# TALVORN.EXE C:\\APPENDS");
    Start({"C:\\FORA\\NONE.FOR"});
    EXPECT_TRUE(BoxShown("File C:\\FORA\\NONE.FOR does not exist or is not accessible!"));
    const Window menu = frameMenu(Main().hwndFrame);
    EXPECT_FALSE(isMenuItemEnabled(menu, CMD_GO_TO_LINE));
    EXPECT_FALSE(isMenuItemEnabled(menu, CMD_REFRESH));
    EXPECT_FALSE(isMenuItemEnabled(menu, CMD_ONE_APPEND));
    EXPECT_EQ(Status(), "No File Loaded");
}

// The trailing backslash marks the argument as a directory. The dialog must then list the forum
// files found there, and no "does not exist" box may appear first.
TEST_F(StartUp, ADirectoryOnTheCommandLineOpensTheFileDialogWithoutAnErrorBox) {
    WriteForum("FORA\\IN.FOR", ForumLines("IN", Appends(1, 1)));
    std::vector<std::string> files;
    testdrive::scriptDialog(FDLG_TEMPLATE, [&](Window dialog) {
        const int count = static_cast<int>(sendItem(dialog, DID_FILES_LB, msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i) {
            // The buffer size travels with the item index in makeParam, so the list box knows it
            // may write at most 64 bytes. The text is copied into files because the dialog is gone
            // by the time the list is compared.
            char text[64] = "";
            sendItem(dialog, DID_FILES_LB, msg::ListQueryItemText, makeParam(i, sizeof text),
                     fromPointer(text));
            files.emplace_back(text);
        }
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    Start({"C:\\FORA\\"});
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(files, std::vector<std::string>{"IN.FOR"});
    // A count of zero means the script was used up, so the dialog did open. The list check above
    // would also fail without it, as files would stay empty.
    EXPECT_EQ(testdrive::pendingDialogScripts(), 0);
}

// Failing to enter the program directory must not end start-up: the arguments after it are still
// handled, both the forum and the /l option.
TEST_F(StartUp, AProgramDirectoryThatCannotBeEnteredIsReportedAndStartUpGoesOn) {
    const std::string path = WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)));
    StartAs("C:\\NOPE\\TALVORN.EXE", {path, "/l"});
    EXPECT_TRUE(BoxShown("Invalid Path C:\\NOPE."));
    // The directory is kept with its closing backslash although the box shows it without one.
    EXPECT_EQ(Process().programDirectory, "C:\\NOPE\\");
    EXPECT_TRUE(Process().listingFlag);
    EXPECT_EQ(std::string(Data().FileName), path);
}

TEST_F(StartUp, HostPathsOnTheCommandLineBecomeDosPaths) {
    WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)));
    struct Case {
        std::string argument;
        std::string expected;
    };
    // The first two rows are host paths under the directory that stands for drive C, and a closing
    // slash must survive as a backslash. The rest must come back unchanged; "/l" begins with a
    // slash like an absolute host path, yet is an option.
    const Case cases[] = {
        {(c() / "FORA" / "T.FOR").string(), "C:\\FORA\\T.FOR"},
        {(c() / "FORA").string() + "/", "C:\\FORA\\"},
        {"/l", "/l"},
        {"C:\\FORA\\T.FOR", "C:\\FORA\\T.FOR"},
        {"FORA\\T.FOR", "FORA\\T.FOR"},
    };
    // The loop variable hides the fixture's c(), which is why the host paths are built in the
    // table beforehand.
    for (const Case& c : cases)
        EXPECT_EQ(HostArgumentToDos(c.argument), c.expected) << c.argument;
}

// The 99 in first place selects a font beyond the end of the font table. The test does not demand
// a particular replacement, just a named fixed-pitch face with a usable character width and line
// height.
TEST_F(StartUp, FontOutsideTheFontTableLeavesAFixedPitchFont) {
    SetInitData("# 99 2 0 1 0 9 15 8 0 100 100 640 420 7 2 0 9 0");
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    EXPECT_FALSE(Main().font.face.empty());
    EXPECT_TRUE(fontMetrics(Main().font).fixedPitch);
    EXPECT_GT(Data().CharWidth, 0);
    EXPECT_GT(Data().LineHeight, 0);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(StartUp, FontTableListsFixedPitchFamiliesWithTenPointsAsTheDefaultSize) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    const auto& table = Process().fontTable;
    // An assertion rather than an expectation, because the front() calls below need at least one
    // entry.
    ASSERT_FALSE(table.empty());
    EXPECT_LE(table.front().pointSizes.size(), 9u);
    // Index 2 matches the second number of the default settings, so the default size is the third
    // in the list. at() throws on a shorter list, which fails the test instead of reading past its
    // end.
    EXPECT_EQ(table.front().pointSizes.at(2), 10);
    EXPECT_EQ(Main().font.pointSize, 10);
    EXPECT_EQ(Main().font.face, table.front().face);
    EXPECT_TRUE(fontMetrics(Main().font).fixedPitch);
    EXPECT_GT(Data().CharAdvance, 0);
    EXPECT_EQ(Data().CharAdvance, fontMetrics(Main().font).charAdvance);
    // Each family once, each in a face that draws every character alike
    // (the database's word checked by measure), upright and regular.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const FontSpec face{table[i].face, 10, 0};
        EXPECT_TRUE(fontMetrics(face).fixedPitch) << table[i].face;
        EXPECT_EQ(table[i].face.find("Italic"), std::string::npos) << table[i].face;
        EXPECT_EQ(table[i].face.find("Oblique"), std::string::npos) << table[i].face;
        // Comparing each entry with those before it covers every pair once; the first entry has
        // nothing to compare with.
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(table[i].family, table[j].family);
    }
}

// The state checked is that of a loaded forum in one-append view. Rows 295 and 299 depend on that
// view and would be disabled in the whole-forum view.
TEST_F(StartUp, MenuHoldsEveryCommandAndTheLaterOnesAreDisabled) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    const Window menu = frameMenu(Main().hwndFrame);
    struct Case {
        int id;
        const char* text;
        bool enabled;
    };
    // Command numbers are written out instead of using the CMD_ names, so renumbering a constant
    // shows up here. Texts are compared whole, including the key after the tab and the blank that
    // follows "Ctrl+L" and "M".
    const Case cases[] = {
        {257, "List available fora...\tF4", true}, // also "~View another file\tF4"
        {272, "New ~window...\tF5", true},
        {295, "Cop~y append\tCtrl+Ins", true}, // in one-append view only
        {307, "C~opy marked text\tSh+Ins", true},
        {310, "~Print append...", true},
        {271, "Print ~forum...", true},
        {286, "~Close\tF3", true},
        {258, "E~xit", true},
        {264, "~Find...\tF", true},
        {265, "Find next\tCtrl+F", true},
        {273, "Scroll to found text\tSpace", true},
        {266, "Set colors", true},
        {261, "Set fonts", true},
        {269, "Line numbers\tCtrl+N", true},
        {296, "Beep on messages", true},
        {299, "Scrolling across appends", true}, // in one-append view only
        {302, "New forum on last append", true},
        {306, "Auto-refresh registered fora list", true},
        {287, "Set registered fora filename...", true},
        {313, "Set installation defaults...", true},
        {285, "Save Settings", true},
        {277, "Go to previous ~Append\tSh+Enter", true},
        {274, "Go to next ~append\tEnter", true},
        {278, "Go to previous ~Reference\tR", true},
        {279, "Return to ~referencing append\tr", true},
        {115, "Follow ~Subject backward\tS", true},
        {114, "Follow ~subject forward\ts", true},
        {303, "Go to beginning of forum\tCtrl-Home", true},
        {304, "Go to end of forum\tCtrl-End", true},
        {281, "Go to list of subjects...\tF9", true},
        {308, "Go to ~line number...\tCtrl+L ", true},
        {309, "Go to last ~Marked text...\tM ", true},
        {316, "Go to bookmark list...\tCtrl-B", true},
        {317, "Clear all bookmarks...", true},
        {298, "Refresh current forum\tF6", true},
        {275, "View one append at a time\tCtrl+O", true},
        {288, "List registered fora...\tF11", true},
        {311, "Download fora or files from host...\tCtrl-D", true},
        {312, "Send appends to host...\tCtrl-S", true},
        {314, "Create append for current forum...\tCtrl-A", true},
        {315, "Modify current append...\tCtrl-M", true},
        {301, "~Help for help...", true},
        {300, "~Extended help...", true},
        {268, "~Product information", true},
    };
    // The id is added to each message, since a bare mismatch inside the loop would not tell which
    // command failed.
    for (const Case& c : cases) {
        EXPECT_TRUE(menuItemExists(menu, c.id)) << c.id;
        EXPECT_EQ(menuItemText(menu, c.id), c.text) << c.id;
        EXPECT_EQ(isMenuItemEnabled(menu, c.id), c.enabled) << c.id;
    }
    // "Beep on messages" is checked while beeping is on; the default flags
    // turn "Scrolling across appends" on.
    EXPECT_TRUE(isMenuItemChecked(menu, CMD_BEEP));
    EXPECT_TRUE(isMenuItemChecked(menu, CMD_SCROLL_ACROSS));
    EXPECT_FALSE(isMenuItemChecked(menu, CMD_LINE_NUMBERS));
}

// Looks up key combinations directly in the accelerator table, without a window. The command
// numbers are those of the menu table above: Enter gives 274, "Go to next ~append", for example.
TEST_F(StartUp, AcceleratorsGiveTheirCommands) {
    const AccelTable* table = Resources().findAccelTable(kMainResource);
    ASSERT_NE(table, nullptr);
    struct Case {
        int flags;
        int character;
        int virtualKey;
        int command;
    };
    const int ch = keyflag::Char;
    const int vk = keyflag::VirtualKey;
    // A row fills either the character or the virtual key and leaves the other 0. Function keys
    // count from F1, so F1 + 3 is F4. Letter case can matter: 'S' follows the subject backward
    // (115) and 's' forward (114), while 'F' and 'f' both give 264.
    const Case cases[] = {
        {vk, 0, vkey::F1 + 3, 257},
        {vk, 0, vkey::F1 + 4, 272},
        {vk | keyflag::Ctrl, 0, vkey::Insert, 295},
        {vk | keyflag::Shift, 0, vkey::Insert, 307},
        {vk, 0, vkey::F1 + 2, 286},
        {ch, 'F', 0, 264},
        {ch, 'f', 0, 264},
        {ch, '/', 0, 264},
        {ch | keyflag::Ctrl, 'f', 0, 265},
        {vk, 0, vkey::Space, 273},
        {ch | keyflag::Ctrl, 'n', 0, 269},
        {vk | keyflag::Shift, 0, vkey::Enter, 277},
        {ch, 'P', 0, 277},
        {ch, 'p', 0, 277},
        {vk, 0, vkey::Newline, 274},
        {vk, 0, vkey::Enter, 274},
        {ch, 'N', 0, 274},
        {ch, 'n', 0, 274},
        {ch, 'R', 0, 278},
        {vk, 0, vkey::F1 + 6, 278},
        {ch, 'r', 0, 279},
        {vk, 0, vkey::F1 + 7, 279},
        {vk, 0, vkey::Esc, 279},
        {ch, 'S', 0, 115},
        {ch, 's', 0, 114},
        {vk, 0, vkey::F1 + 8, 281},
        {ch | keyflag::Ctrl, 'l', 0, 308},
        {ch, 'L', 0, 308},
        {ch, 'l', 0, 308},
        {ch, 'M', 0, 309},
        {ch, 'm', 0, 309},
        {ch | keyflag::Ctrl, 'b', 0, 316},
        {vk, 0, vkey::F1 + 5, 298},
        {ch | keyflag::Ctrl, 'r', 0, 298},
        {ch | keyflag::Ctrl, 'o', 0, 275},
        {vk, 0, vkey::F1 + 10, 288},
        {ch | keyflag::Ctrl, 'd', 0, 311},
        {ch | keyflag::Ctrl, 's', 0, 312},
        {ch | keyflag::Ctrl, 'a', 0, 314},
        {ch | keyflag::Ctrl, 'm', 0, 315},
        {vk, 0, vkey::F1, 300},
        {vk | keyflag::Shift, 0, vkey::F1, 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchAccelerator(*table, c.flags, c.character, c.virtualKey), c.command)
            << c.character << " " << c.virtualKey;
}

TEST_F(StartUp, StringTableHasItsTextsAndTheFallback) {
    // value_or turns a missing string into an empty text, so the comparison fails cleanly instead
    // of reading an optional without a value.
    EXPECT_EQ(loadString(Resources(), 1).value_or(""), "Not Enough Memory!");
    EXPECT_EQ(loadString(Resources(), 16).value_or(""),
              "Do you really want to quit Talvorna?\n(all Talvorna windows will be closed)");
    EXPECT_FALSE(loadString(Resources(), 2).has_value());
    // String 2 is not in the table, so the box must fall back to the generic text with the number
    // as its rc. String 4 exists and takes "C:\X" as its insert.
    ShowStringMessage(kDesktopWindow, 2, nullptr);
    ShowStringMessage(kDesktopWindow, 4, "C:\\X");
    // Both boxes are indexed below, so the test must stop here if either is missing.
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[0], "Error ! (rc = 2)");
    EXPECT_EQ(BoxTexts()[1], "Invalid Path C:\\X.");
    const auto boxes = recordedMessageBoxes();
    EXPECT_EQ(boxes[0].title, "TALVORNA");
    EXPECT_EQ(boxes[0].flags & mb::IconMask, mb::IconExclamation);
    // Showing a message must also sound the error alarm; the first recorded alarm belongs to the
    // first box.
    const auto alarms = recordedAlarms();
    ASSERT_FALSE(alarms.empty());
    EXPECT_EQ(alarms.front().kind, Alarm::Error);
}

// Fixture for tests with several windows. Its settings are in place before a test calls Start, and
// a test that needs others calls SetInitData again before Start, as the cascade test does.
class Windows : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // New windows open the (later) registered fora list: no dialog.
        SetInitData("# 0 2 0 1 0 9 15 8 0 100 100 640 420 7 2 1 9 0");
    }
    // Returns the items of one window's "~Window" menu in menu order, with "*" added to a checked
    // one. A single comparison thus covers order, numbering, names and check marks.
    std::vector<std::string> WindowItems(BrowseWindow& window) {
        const Window menu = frameMenu(window.hwndFrame);
        std::vector<std::string> texts;
        for (int id : menuItemIds(menu, MENU_WINDOW))
            texts.push_back(menuItemText(menu, id) + (isMenuItemChecked(menu, id) ? "*" : ""));
        return texts;
    }
};

TEST_F(Windows, TheTwentyFirstWindowIsRefusedAndTheOthersKeepWorking) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 3)))});
    // Start has already opened the first window, so the loop begins at 1 and adds kMaxWindows - 1
    // more, which fills the table exactly.
    for (int i = 1; i < kMaxWindows; ++i)
        Command(CMD_NEW_WINDOW);
    EXPECT_EQ(Process().windowCount, kMaxWindows);
    EXPECT_TRUE(BoxTexts().empty());
    // One window too many: the count must not change, and string 1 appears in a single box. The
    // command after it shows that the first window still reacts.
    Command(CMD_NEW_WINDOW);
    EXPECT_EQ(Process().windowCount, kMaxWindows);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Not Enough Memory!"});
    Command(CMD_NEXT_APPEND);
    EXPECT_EQ(Data().TopLine, HeaderLine("T", 2));
}

// Slots and shown numbers are separate. Closing slot 1 leaves a hole in the window table, while
// the menu closes the gap: the window in slot 2 stays there and its item changes from 3 to 2.
TEST_F(Windows, WindowItemsAreRenumberedAfterAMiddleWindowCloses) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 3)))});
    Command(CMD_NEW_WINDOW);
    Command(CMD_NEW_WINDOW);
    EXPECT_EQ(WindowItems(*WindowInSlot(0)),
              (std::vector<std::string>{"~1. T.FOR*", "~2. Untitled", "~3. Untitled"}));
    Command(CMD_CLOSE, WindowInSlot(1));
    EXPECT_EQ(Process().windowCount, 2);
    EXPECT_EQ(WindowItems(*WindowInSlot(0)),
              (std::vector<std::string>{"~1. T.FOR*", "~2. Untitled"}));
    // A new window takes the free slot and the next number.
    Command(CMD_NEW_WINDOW);
    ASSERT_NE(WindowInSlot(1), nullptr);
    EXPECT_EQ(WindowItems(*WindowInSlot(0)),
              (std::vector<std::string>{"~1. T.FOR*", "~2. Untitled", "~3. Untitled"}));
    // Choosing an item activates that window.
    Command(CMD_WINDOW_FIRST + 2);
    // The offset from CMD_WINDOW_FIRST is the slot, not the number shown. The window in slot 2 now
    // stands under "~2.", and the newest one, in slot 1, under "~3.", yet offset 2 must reach slot
    // 2.
    EXPECT_EQ(activeWindow(), WindowInSlot(2)->hwndFrame);
}

// Items copied into a new window's menu come from an open window's menu,
// where that window's own item is the checked one.
TEST_F(Windows, EachWindowsMenuChecksOnlyItsOwnItem) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 3)))});
    Command(CMD_NEW_WINDOW);
    Command(CMD_NEW_WINDOW);
    Command(CMD_NEW_WINDOW);
    Command(CMD_CLOSE, WindowInSlot(1));
    Command(CMD_NEW_WINDOW); // takes slot 1 again, as item 4
    struct Case {
        int slot;
        std::vector<std::string> items;
    };
    // After slot 1 closes, slots 2 and 3 move up to items 2 and 3, and the window that reuses slot
    // 1 comes last as item 4. The four menus hold the same items and differ just in where the star
    // is.
    const Case cases[] = {
        {0, {"~1. T.FOR*", "~2. Untitled", "~3. Untitled", "~4. Untitled"}},
        {1, {"~1. T.FOR", "~2. Untitled", "~3. Untitled", "~4. Untitled*"}},
        {2, {"~1. T.FOR", "~2. Untitled*", "~3. Untitled", "~4. Untitled"}},
        {3, {"~1. T.FOR", "~2. Untitled", "~3. Untitled*", "~4. Untitled"}},
    };
    for (const Case& c : cases) {
        BrowseWindow* window = WindowInSlot(c.slot);
        // WindowItems takes a reference, so an empty slot must end the test before the pointer is
        // followed.
        ASSERT_NE(window, nullptr) << "slot " << c.slot;
        EXPECT_EQ(WindowItems(*window), c.items) << "slot " << c.slot;
    }
}

TEST_F(Windows, CascadeStaysOnTheScreen) {
    const Size screen = screenSize();
    // The first window starts 2 pixels short of the furthest left edge a cascaded window may have,
    // screen.cx - 20, so the next step runs into the limit.
    const int nearRight = screen.cx - 22;
    SetInitData("# 0 2 0 1 0 9 15 8 0 " + std::to_string(nearRight) + " 24 400 300 7 2 1 9 0");
    Start({});
    Command(CMD_NEW_WINDOW);
    Command(CMD_NEW_WINDOW);
    const Rect first = windowRect(WindowInSlot(0)->hwndFrame);
    const Rect second = windowRect(WindowInSlot(1)->hwndFrame);
    const Rect third = windowRect(WindowInSlot(2)->hwndFrame);
    EXPECT_EQ(first.left, nearRight);
    // The second window is held at the limits, 20 pixels from the right and 20 above the bottom.
    // The third lands on the same spot, which shows that the cascade stops there and does not run
    // off the screen.
    EXPECT_EQ(second.left, screen.cx - 20);
    EXPECT_EQ(third.left, screen.cx - 20);
    EXPECT_EQ(first.bottom, 24);
    EXPECT_EQ(second.bottom, 20);
    EXPECT_EQ(third.bottom, 20);
}

TEST_F(Windows, ClosingTheLastWindowSavesItsSettingsAndEndsTheLoop) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 3)))});
    Command(CMD_LINE_NUMBERS);
    Command(CMD_CLOSE);
    EXPECT_TRUE(Process().quitPosted);
    std::string initData;
    platform::UserProfile().queryString("TALVORNA", "INITDATA", initData);
    // SetUp stored 8 in this place; switching line numbers on adds 1 and makes it 9. Twenty
    // characters reach just past the window state, so the position and size that follow play no
    // part.
    EXPECT_EQ(initData.substr(0, 20), "# 0 2 0 1 0 9 15 9 0");
}

// Ending the session must write the same settings as closing the last window, although no close
// command is given here.
TEST_F(Windows, TheEndOfTheSessionSavesTheSettings) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 3)))});
    Command(CMD_LINE_NUMBERS);
    testdrive::endSession();
    std::string initData;
    platform::UserProfile().queryString("TALVORNA", "INITDATA", initData);
    EXPECT_EQ(initData.substr(0, 20), "# 0 2 0 1 0 9 15 9 0");
}

TEST_F(Windows, ExitAsksAndClosesEveryWindowOnYes) {
    Start({});
    Command(CMD_NEW_WINDOW);
    // No answer is queued, so the box returns its default, No, and both windows must stay open.
    Command(CMD_EXIT); // the default answer is No
    EXPECT_EQ(Process().windowCount, 2);
    const auto boxes = recordedMessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text,
              "Do you really want to quit Talvorna?\n(all Talvorna windows will be closed)");
    EXPECT_EQ(boxes.back().flags & mb::IconMask, mb::Critical);
    // The answer must be queued before the command, since the box is shown and answered while
    // Command runs.
    queueMessageBoxAnswer(mbid::Yes);
    Command(CMD_EXIT);
    EXPECT_TRUE(Process().quitPosted);
    EXPECT_EQ(Process().windowCount, 1); // the last window waits for the end of the loop
}

TEST_F(Windows, FrameKeepsItsMinimumSizeAndTheControlsInPlace) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 3)))});
    BrowseWindow& w = Main();
    // 100 by 100 is below the minimum, so the frame must enlarge the request. The pending messages
    // are handled before measuring so that the layout has settled.
    setWindowPos(w.hwndFrame, 50, 50, 100, 100);
    processPendingMessages();
    const Rect frame = windowRect(w.hwndFrame);
    EXPECT_GE(frame.width(), kMinFrameWidth);
    EXPECT_GE(frame.height(), kMinFrameHeight);
    setWindowPos(w.hwndFrame, 50, 50, 600, 400);
    processPendingMessages();
    // Vertical positions grow upward from the bottom edge of the frame, so a bottom of 0 is the
    // lowest row.
    const Rect next = windowRect(w.hwndNext);
    const Rect subBack = windowRect(w.hwndSubBack);
    const Rect message = windowRect(w.hwndMessageFrame);
    const Rect status = windowRect(w.hwndStatusFrame);
    const Rect client = windowRect(w.hwndClient);
    EXPECT_EQ(subBack.left, 0);
    EXPECT_EQ(next.right, 600);
    // From the bottom up come the message line, the button row directly on top of it, and the
    // client area. The buttons span the frame from subBack at 0 to next at 600, and the status
    // field sits above the client area in the right half.
    EXPECT_EQ(next.bottom, message.top);
    EXPECT_EQ(next.height(), message.height() + 1);
    EXPECT_EQ(message.bottom, 0);
    EXPECT_EQ(message.width(), 600);
    EXPECT_GE(client.bottom, next.top);
    EXPECT_GT(status.left, 300);
    EXPECT_GT(status.bottom, client.top);
    EXPECT_EQ(windowText(w.hwndNext), " ~Next-> ");
}

} // namespace
} // namespace talvorn::testing

namespace talvorn::testing {
namespace {

class Help : public BrowserTest {};

TEST_F(Help, HelpCommandsShowTheBrowsersPanels) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    HelpHandle help = Process().help;
    // The remaining steps all go through this handle, so the test stops if the help file was not
    // found.
    ASSERT_NE(help, nullptr) << "TALVORN.HLP beside the program";
    // F1 passes through the accelerator table to command 300, extended help, which opens at the
    // contents panel.
    Key(vkey::F1);
    // The result is a copy of the viewer's state at this moment, so it has to be queried again
    // after each command.
    HelpViewerState viewer = QueryHelpViewer(help);
    EXPECT_TRUE(viewer.visible);
    EXPECT_EQ(viewer.windowTitle, "Talvorna Help");
    EXPECT_EQ(viewer.panel, HELP_CONTENTS);
    for (int panel : {HELP_KEYS, HELP_FIND, HELP_DEFAULTS, HELP_REGISTERED})
        EXPECT_NE(std::find(viewer.links.begin(), viewer.links.end(), panel), viewer.links.end())
            << panel;
    Command(CMD_KEYS_HELP);
    EXPECT_EQ(QueryHelpViewer(help).panel, HELP_KEYS);
    Command(CMD_HELP_FOR_HELP);
    const HelpViewerState helpForHelp = QueryHelpViewer(help);
    // Two outcomes are accepted: the viewer's built-in help-for-help page or a panel with number
    // 101.
    EXPECT_TRUE(helpForHelp.page == HelpPage::HelpForHelp || helpForHelp.panel == 101);
    CloseHelpViewer(help);
}

} // namespace
} // namespace talvorn::testing

namespace talvorn::testing {
namespace {

class Placement : public BrowserTest {};

TEST_F(Placement, TheRestoredPositionAndStateAreSaved) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    BrowseWindow& w = Main();
    // The position is set before maximising because these are the values that must be saved, not
    // the size of the maximised frame.
    setWindowPos(w.hwndFrame, 40, 50, 500, 360);
    processPendingMessages();
    maximiseWindow(w.hwndFrame);
    processPendingMessages();
    Command(CMD_SAVE_SETTINGS);
    std::string initData;
    platform::UserProfile().queryString("TALVORNA", "INITDATA", initData);
    // The 2 after the flags is the maximised state, followed by left 40, bottom 50, width 500 and
    // height 360 from the call above. Saving the maximised rectangle instead would lose the place
    // to restore to.
    EXPECT_EQ(initData, "# 0 2 0 1 0 9 15 8 2 40 50 500 360 7 2 0 9 0");
    restoreWindow(w.hwndFrame);
    processPendingMessages();
    // Restoring must bring the state in the window's settings back to 0, without another save.
    EXPECT_EQ(Data().settings.WindowState, 0);
}

} // namespace
} // namespace talvorn::testing
