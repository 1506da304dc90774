// Frames as native top-level windows: the desktop's title and decorations,
// what its actions tell the frame, and where the keyboard goes after a menu
// or a message box closes.
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/msgbox.h"
#include "winsys/resources.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace winsys;

namespace {

// Opens native frames through the fixture, acts on the toolkit widget or the keyboard, and checks
// what the window procedures heard. The client's procedure records keys and commands in one
// global, and a listening procedure that some tests put in front of the frame's own records
// states, activations and closes in another; SetUp resets both. The tests of the keyboard after a
// menu or box share a probe: a Page Down sent to wherever the focus is must arrive at the client.
constexpr int kResource = 1;
constexpr int kPullDownFile = 10;
constexpr int kPullDownView = 11;
constexpr int kCmdOpen = 100;
constexpr int kCmdShowBox = 101;
constexpr int kCmdLineNumbers = 110;
constexpr int kDialogId = 200;
constexpr int kEntryId = 201;

// Built once, on the first call, and kept as a static, so the references and pointers handed to
// frames and dialogs stay valid for the whole run. The lambda fills a local module, which lets the
// static itself be const.
const ResourceModule& module() {
    static const ResourceModule resources = [] {
        ResourceModule m;
        m.name = "FRAMES";
        MenuTemplate menu;
        menu.id = kResource;
        // The order matters to the keyboard tests: one Down and a Newline in an opened pull-down
        // choose its first item, which is Open in File and Line numbers in View.
        menu.items = {
            {kPullDownFile,
             "~File",
             0,
             {{kCmdOpen, "~Open...", 0, {}, false}, {kCmdShowBox, "~Box", 0, {}, false}},
             false},
            {kPullDownView, "~View", 0, {{kCmdLineNumbers, "~Line numbers", 0, {}, false}}, false},
        };
        m.menus = {menu};
        DialogTemplate dialog;
        dialog.id = kDialogId;
        dialog.title = "Find";
        dialog.cx = 160;
        dialog.cy = 60;
        // The entry field stands before the OK button, and a test below expects the focus in it
        // when the dialog starts.
        dialog.controls = {
            {controlclass::Entry,
             "",
             kEntryId,
             10,
             30,
             140,
             12,
             style::Visible | style::TabStop,
             {},
             40},
            {controlclass::Button,
             "OK",
             kIdOk,
             10,
             6,
             40,
             14,
             style::Visible | style::TabStop | buttonstyle::PushButton,
             {},
             0},
        };
        m.dialogs = {dialog};
        return m;
    }();
    return resources;
}

// What the frame's client heard.
struct Heard {
    // Key presses that carry a virtual key, in order of arrival.
    std::vector<int> virtualKeys;
    std::vector<int> commands;
};
Heard heard;

// Notes keys and commands for the tests and leaves the other messages to the default procedure. A
// key message has its flags in the low word of mp1 and the virtual key in the high word of mp2.
MsgResult clientProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::Char:
        // Releases are dropped, so one press gives one entry; a character without a virtual key
        // has 0 in the high word and is not recorded.
        if ((lowWord(mp1) & keyflag::KeyUp) == 0 && highWord(mp2) != 0)
            heard.virtualKeys.push_back(highWord(mp2));
        return 1;
    case msg::Command:
        heard.commands.push_back(lowWord(mp1));
        // The command is recorded before the dialog runs, because runDialog returns after the
        // dialog has ended and the script works in between.
        if (lowWord(mp1) == kCmdOpen)
            runDialog(kDesktopWindow, window, defaultDialogProc, module(), kDialogId, nullptr);
        return 0;
    default:
        return defaultWindowProc(window, message, mp1, mp2);
    }
}

// What the frame heard from the desktop.
struct FrameNews {
    // Holds FrameState values as ints.
    std::vector<int> states;      // msg::MinMaxFrame
    // 1 when the frame became active, 0 when it lost that.
    std::vector<int> activations; // msg::Activate
    int closes = 0;
};
FrameNews news;
// The procedure that subclassWindow replaced, to which listeningFrameProc passes messages on.
// There is one slot, so one frame can be listened to at a time, and it must stay set until
// TearDown has destroyed that frame.
WindowProc frameClassProc = nullptr;

// State and activation messages are noted and passed on, so the frame still does its normal work.
// Close stops here, which is why the frame is still a window after the desktop's close button.
MsgResult listeningFrameProc(Window frame, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::MinMaxFrame:
        news.states.push_back(static_cast<int>(mp1));
        break;
    case msg::Activate:
        news.activations.push_back(static_cast<int>(mp1));
        break;
    case msg::Close:
        ++news.closes;
        return 0; // the window stays; the test closes it
    default:
        break;
    }
    return callProc(frameClassProc, frame, message, mp1, mp2);
}

class Frames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(initialise());
        // Must come before the first open(), which names this class for its client.
        registerClass("FramesClient", clientProc);
    }
    void SetUp() override {
        heard = Heard{};
        news = FrameNews{};
        // Boxes take their answers from the queue, so no test waits for a user.
        setMessageBoxesScripted(true);
        clearMessageBoxRecords();
    }
    // Destroys the frames that open() made, turns shown boxes off again for the tests that turned
    // them on, and handles what is left in the queue so that it does not reach the next test.
    void TearDown() override {
        for (Window frame : frames_)
            destroyWindow(frame);
        setScriptedBoxesShown(false);
        processPendingMessages();
    }

    // Brings a frame to the state the tests start from: placed, shown, active, with the focus in
    // its client and the pending messages handled. The frame belongs to the fixture, which
    // destroys it; a dialog that a test loads itself is not listed and must be destroyed by that
    // test.
    FrameWindows open(const std::string& title,
                      std::uint32_t flags = frameflag::StandardWindow | frameflag::VertScroll) {
        const FrameWindows windows = createStandardFrame(kDesktopWindow, 0, flags, "FramesClient",
                                                         title, 0, &module(), kResource);
        // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that
        // returns void.
        EXPECT_NE(windows.client, kNoWindow);
        frames_.push_back(windows.frame);
        setWindowPos(windows.frame, 60, 60, 420, 300);
        showWindow(windows.frame, true);
        activateWindow(windows.frame);
        setFocus(windows.client);
        processPendingMessages();
        return windows;
    }

    // Callers use the result without a null check, so pass a window that exists and has a widget.
    static QWidget* widget(Window window) {
        return static_cast<QWidget*>(testdrive::toolkitWidget(window));
    }

    // Presses Page Down where the keyboard sends it; true when the client
    // heard it.
    static bool pageDownReachesTheClient() {
        // Cleared first so that just this press counts. The comparison is with the whole list, so
        // a key heard twice fails as well. Recorded commands are left alone.
        heard.virtualKeys.clear();
        testdrive::pressKeyAtFocus(0, vkey::PageDown);
        processPendingMessages();
        return heard.virtualKeys == std::vector<int>{vkey::PageDown};
    }

    // GoogleTest makes a new fixture object for each test, so this starts empty.
    std::vector<Window> frames_;
};

// --- The desktop's decorations ---------------------------------------------------

TEST_F(Frames, TheTitleIsTheDesktopsAndNoRowIsDrawnAboveTheMenu) {
    const FrameWindows windows = open("Talvorna");
    EXPECT_EQ(widget(windows.frame)->windowTitle().toStdString(), "Talvorna");
    // The new title must show in both places: on the widget, where the desktop reads it, and in
    // the layer's own window text.
    setWindowText(windows.frame, "LS.FOR from TEST conference");
    EXPECT_EQ(widget(windows.frame)->windowTitle().toStdString(), "LS.FOR from TEST conference");
    EXPECT_EQ(windowText(windows.frame), "LS.FOR from TEST conference");
    // The menu bar is the frame's top row.
    const Rect menu = windowRect(frameMenu(windows.frame));
    EXPECT_EQ(menu.top, clientRect(windows.frame).top);
    EXPECT_EQ(menu.left, 0);
}

TEST_F(Frames, FrameFlagsAskTheDesktopForItsButtons) {
    struct Case {
        std::uint32_t flags;
        bool title, close, minimise, maximise;
    };
    // Each row pairs creation flags with the title and buttons they must give. TitleBar with
    // SysMenu gives a title and a close button, for example, and MinButton added to them brings
    // the minimise button and nothing else.
    const Case cases[] = {
        {frameflag::StandardWindow, true, true, true, true},
        {frameflag::TitleBar | frameflag::SysMenu, true, true, false, false},
        {frameflag::TitleBar, true, false, false, false},
        {frameflag::TitleBar | frameflag::SysMenu | frameflag::MinButton, true, true, true, false},
    };
    for (const Case& c : cases) {
        const FrameWindows windows = open("f", c.flags);
        const Qt::WindowFlags flags = widget(windows.frame)->windowFlags();
        // The flags printed on failure tell which row of the table it was.
        EXPECT_EQ(bool(flags & Qt::WindowTitleHint), c.title) << c.flags;
        EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), c.close) << c.flags;
        EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), c.minimise) << c.flags;
        EXPECT_EQ(bool(flags & Qt::WindowMaximizeButtonHint), c.maximise) << c.flags;
    }
    // A button taken away goes, the others stay.
    const FrameWindows windows = open("f");
    ASSERT_TRUE(removeSystemCommand(windows.frame, syscmd::Maximize));
    const Qt::WindowFlags flags = widget(windows.frame)->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Qt hides a widget when setWindowFlags changes its flags, so taking a button away must not
    // leave the frame hidden.
    EXPECT_TRUE(isVisible(windows.frame));
}

TEST_F(Frames, DialogsHaveTheDesktopsTitleBarWithTheButtonsTheirFlagsAskFor) {
    const FrameWindows windows = open("f");
    // loadDialog makes the dialog without a modal run, so the test can look at it directly.
    const Window dialog =
        loadDialog(kDesktopWindow, windows.client, defaultDialogProc, module(), kDialogId, nullptr);
    ASSERT_NE(dialog, kNoWindow);
    const Qt::WindowFlags flags = widget(dialog)->windowFlags();
    EXPECT_EQ(widget(dialog)->windowTitle().toStdString(), "Find");
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    destroyWindow(dialog);
}

TEST_F(Frames, TheDesktopsActionsArriveAsFrameMessages) {
    const FrameWindows windows = open("f");
    // Done after open(), so the messages from showing and activating the frame are not in the
    // record.
    frameClassProc = subclassWindow(windows.frame, listeningFrameProc);
    QWidget* frame = widget(windows.frame);
    // The close button.
    frame->close();
    processPendingMessages();
    EXPECT_EQ(news.closes, 1);
    EXPECT_TRUE(isWindow(windows.frame));
    // Minimise and maximise buttons: the state the desktop gave is told.
    frame->setWindowState(Qt::WindowMinimized);
    // Handled after each change, so that the three states arrive one by one and in order.
    processPendingMessages();
    frame->setWindowState(Qt::WindowMaximized);
    processPendingMessages();
    frame->setWindowState(Qt::WindowNoState);
    processPendingMessages();
    // The whole list is compared, so a state told twice would fail too.
    EXPECT_EQ(news.states, (std::vector<int>{static_cast<int>(FrameState::Minimised),
                                             static_cast<int>(FrameState::Maximised),
                                             static_cast<int>(FrameState::Normal)}));
}

TEST_F(Frames, ActivationMovesBetweenFramesAndEachHearsIt) {
    const FrameWindows first = open("first");
    const FrameWindows second = open("second");
    // Just the first frame is listened to. It hears 1 when it is activated and 0 when the second
    // takes over, which gives the list {1, 0} at the end.
    frameClassProc = subclassWindow(first.frame, listeningFrameProc);
    ASSERT_EQ(activeWindow(), second.frame);
    activateWindow(first.frame);
    processPendingMessages();
    EXPECT_EQ(activeWindow(), first.frame);
    activateWindow(second.frame);
    processPendingMessages();
    EXPECT_EQ(activeWindow(), second.frame);
    EXPECT_EQ(news.activations, (std::vector<int>{1, 0}));
}

// --- The keyboard after a menu ------------------------------------------------------

TEST_F(Frames, AfterAMenuClosedWithEscapeKeysReachTheClient) {
    // The first round presses Esc once and the second twice; an Esc too many must change nothing
    // for the keys that follow.
    for (int escapes = 1; escapes <= 2; ++escapes) {
        const FrameWindows windows = open("f");
        // Probed before the menu opens as well, so a failure further down is due to the menu and
        // not to the set-up.
        ASSERT_TRUE(pageDownReachesTheClient());
        ASSERT_TRUE(testdrive::clickMenuBarItem(frameMenu(windows.frame), kPullDownFile));
        processPendingMessages();
        ASSERT_TRUE(testdrive::menuOpen());
        for (int i = 0; i < escapes; ++i) {
            testdrive::pressKeyAtFocus(0, vkey::Esc);
            processPendingMessages();
        }
        EXPECT_FALSE(testdrive::menuOpen()) << escapes;
        EXPECT_EQ(focusWindow(), windows.client) << escapes;
        EXPECT_TRUE(pageDownReachesTheClient()) << escapes;
        // Down goes to the client too and opens no menu.
        testdrive::pressKeyAtFocus(0, vkey::Down);
        processPendingMessages();
        // A menu bar that still held the keyboard would answer Down by opening a pull-down.
        EXPECT_FALSE(testdrive::menuOpen()) << escapes;
    }
}

TEST_F(Frames, AfterAMenuClosedByTheMouseKeysReachTheClient) {
    const FrameWindows windows = open("f");
    const Window menu = frameMenu(windows.frame);
    // Opened and closed again by a click on its title.
    ASSERT_TRUE(testdrive::clickMenuBarItem(menu, kPullDownView));
    processPendingMessages();
    ASSERT_TRUE(testdrive::menuOpen());
    ASSERT_TRUE(testdrive::clickMenuBarItem(menu, kPullDownView));
    processPendingMessages();
    EXPECT_FALSE(testdrive::menuOpen());
    EXPECT_TRUE(pageDownReachesTheClient());
    // An item chosen with the keyboard.
    ASSERT_TRUE(testdrive::clickMenuBarItem(menu, kPullDownView));
    processPendingMessages();
    // Down marks the first item of View and Newline chooses it.
    testdrive::pressKeyAtFocus(0, vkey::Down);
    testdrive::pressKeyAtFocus(0, vkey::Newline);
    processPendingMessages();
    // The list has kept everything since SetUp, so a single entry also shows that opening and
    // closing the menu by clicks sent no command.
    EXPECT_EQ(heard.commands, std::vector<int>{kCmdLineNumbers});
    EXPECT_FALSE(testdrive::menuOpen());
    EXPECT_TRUE(pageDownReachesTheClient());
}

TEST_F(Frames, ADialogTheChosenCommandOpensKeepsTheKeyboard) {
    const FrameWindows windows = open("f");
    Window focusInDialog = kNoWindow;
    Window entry = kNoWindow;
    testdrive::scriptDialog(kDialogId, [&](Window dialog) {
        processPendingMessages(); // the menu's close is handled meanwhile
        entry = item(dialog, kEntryId);
        // Read after the pending messages, so a late return of the focus to the frame's client
        // would show up here.
        focusInDialog = focusWindow();
        dismissDialog(dialog, kIdCancel);
    });
    ASSERT_TRUE(testdrive::clickMenuBarItem(frameMenu(windows.frame), kPullDownFile));
    processPendingMessages();
    testdrive::pressKeyAtFocus(0, vkey::Down);
    testdrive::pressKeyAtFocus(0, vkey::Newline);
    processPendingMessages();
    EXPECT_EQ(heard.commands, std::vector<int>{kCmdOpen});
    // Shows that the script ran. Without this check both handles could still be kNoWindow, and the
    // comparison below would pass for nothing.
    EXPECT_NE(entry, kNoWindow);
    EXPECT_EQ(focusInDialog, entry);
    EXPECT_TRUE(pageDownReachesTheClient());
}

TEST_F(Frames, AfterTheSystemMenuClosesKeysReachTheClient) {
    const FrameWindows windows = open("f");
    systemMenu(windows.frame);
    // Alt+Space goes to the focus, which is the client, and must still open the frame's system
    // menu.
    testdrive::pressKeyAtFocus(0, vkey::Space, keyflag::Alt);
    processPendingMessages();
    ASSERT_TRUE(testdrive::menuOpen());
    testdrive::pressKeyAtFocus(0, vkey::Esc);
    processPendingMessages();
    EXPECT_FALSE(testdrive::menuOpen());
    EXPECT_TRUE(pageDownReachesTheClient());
}

// --- The keyboard after a message box -------------------------------------------------

TEST_F(Frames, AfterAMessageBoxKeysReachTheClient) {
    const FrameWindows windows = open("f");
    // The box appears on screen although its answer is queued, so activation and focus can really
    // move away and have to come back.
    setScriptedBoxesShown(true);
    queueMessageBoxAnswer(mbid::Ok);
    EXPECT_EQ(messageBox(windows.client, "Not found", "TALVORNA", mb::Ok), mbid::Ok);
    processPendingMessages();
    EXPECT_EQ(activeWindow(), windows.frame);
    EXPECT_TRUE(pageDownReachesTheClient());
}

TEST_F(Frames, AfterAMessageBoxTypingReachesTheDialogsEntryField) {
    const FrameWindows windows = open("f");
    const Window dialog =
        loadDialog(kDesktopWindow, windows.client, defaultDialogProc, module(), kDialogId, nullptr);
    ASSERT_NE(dialog, kNoWindow);
    showWindow(dialog, true);
    setFocus(item(dialog, kEntryId));
    processPendingMessages();
    // One letter goes in before the box and one after it, so "ab" shows that the text was kept and
    // that typing goes on in the same field.
    testdrive::pressKeyAtFocus('a');
    // The box belongs to the frame, as a program's error box does.
    setScriptedBoxesShown(true);
    queueMessageBoxAnswer(mbid::Ok);
    messageBox(windows.frame, "Text not found", "TALVORNA", mb::Ok);
    processPendingMessages();
    // The box was owned by the frame, but the dialog was in use before it, so activation must
    // return to the dialog and not to the owner.
    EXPECT_EQ(activeWindow(), dialog);
    testdrive::pressKeyAtFocus('b');
    processPendingMessages();
    EXPECT_EQ(itemText(dialog, kEntryId), "ab");
    destroyWindow(dialog);
}

} // namespace
