// The demo program driven headless: accelerators, menu commands, the modal
// settings dialog answered by script, control notifications, message boxes,
// a cross-thread send, the timer and the frame layout.
#include "winsys/tests/demo_app.h"

#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace winsys;

namespace {

// Drives one shared demo frame through key presses, clicks and messages, and compares the
// program's state record with what each step should have caused. The frame is created once for the
// suite, so settings, the line-number flag, ticks and paint counts carry over from test to test.
// Tests that open the modal dialog register a script first, because the key press that opens it
// returns after the dialog has ended. Control notifications are looked up as "id:code" strings in
// the list that the dialog procedure fills.
bool sawNotification(int id, int code) {
    const std::string wanted = std::to_string(id) + ":" + std::to_string(code);
    const auto& seen = demo::state().notifications;
    return std::find(seen.begin(), seen.end(), wanted) != seen.end();
}

class Demo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(initialise());
        ASSERT_TRUE(demo::createMainWindow());
        // Handles what creating the frame left in the queue before the first test starts.
        processPendingMessages();
    }
    void SetUp() override {
        clearMessageBoxRecords();
        testdrive::clearDialogScripts();
        demo::state().notifications.clear();
        // No command id of the demo is 0, so a value still 0 later means that no command arrived.
        demo::state().lastCommand = 0;
        setFocus(demo::state().client);
    }
    static Window client() { return demo::state().client; }
    static Window frame() { return demo::state().frame; }
};

TEST_F(Demo, AcceleratorKeyGivesItsCommandAndTheMenuShowsTheCheckMark) {
    // An earlier test may have toggled the flag already, so the check is against the value before
    // the key and not against a fixed one.
    const bool before = demo::state().lineNumbers;
    testdrive::pressKey(client(), 'n', 0, keyflag::Ctrl);
    EXPECT_EQ(demo::state().lastCommand, demo::kCmdLineNumbers);
    EXPECT_EQ(demo::state().lastSource, source::Accelerator);
    EXPECT_NE(demo::state().lineNumbers, before);
    // The menu's check mark must agree with the program's own flag, whichever way the toggle went.
    EXPECT_EQ(isMenuItemChecked(frameMenu(frame()), demo::kCmdLineNumbers),
              demo::state().lineNumbers);
    // Without Ctrl the letter is an ordinary key.
    demo::state().lastCommand = 0;
    testdrive::pressKey(client(), 'n');
    EXPECT_EQ(demo::state().lastCommand, 0);
}

TEST_F(Demo, MenuCommandArrivesFromTheMenu) {
    ASSERT_TRUE(chooseMenuItem(frameMenu(frame()), demo::kCmdLineNumbers));
    EXPECT_EQ(demo::state().lastCommand, demo::kCmdLineNumbers);
    EXPECT_EQ(demo::state().lastSource, source::Menu);
}

TEST_F(Demo, ModalDialogAnsweredByScriptChangesTheSettings) {
    bool ownerWasDisabled = false;
    // The script runs inside the key press below, so the locals it captures by reference are still
    // alive. The click on OK comes last because it ends the modal run.
    testdrive::scriptDialog(demo::kSettingsDialog, [&](Window dialog) {
        EXPECT_TRUE(isModalRunning(dialog));
        // Has to be read while the dialog is up: the owner is enabled again after the run.
        ownerWasDisabled = !isEnabled(frame());
        setItemText(dialog, demo::kIdName, "Anna");
        testdrive::clickButton(item(dialog, demo::kIdFramed));
        testdrive::clickButton(item(dialog, demo::kIdBold));
        // The search text is "red" while the colour saved at the end is "Red", so the prefix
        // search must ignore case. Its result is the item index that the next message selects.
        const MsgResult red =
            sendItem(dialog, demo::kIdColours, msg::ListSearchString,
                     makeParam(listsearch::Prefix, listindex::First), fromPointer("red"));
        sendItem(dialog, demo::kIdColours, msg::ListSelectItem, red, 1);
        setItemText(dialog, demo::kIdSize, "12");
        testdrive::clickButton(item(dialog, kIdOk));
    });
    // Upper case with Shift still matches the case-blind accelerator.
    testdrive::pressKey(client(), 'S', 0, keyflag::Ctrl | keyflag::Shift);
    // No script left over means that the dialog really opened and used it.
    EXPECT_EQ(testdrive::pendingDialogScripts(), 0);
    EXPECT_TRUE(ownerWasDisabled);
    EXPECT_TRUE(isEnabled(frame()));
    EXPECT_EQ(demo::state().dialogResult, kIdOk);
    const demo::Settings& settings = demo::state().settings;
    EXPECT_EQ(settings.name, "Anna");
    EXPECT_EQ(settings.style, demo::kIdFramed);
    EXPECT_TRUE(settings.bold);
    EXPECT_EQ(settings.colour, "Red");
    EXPECT_EQ(settings.size, "12");
    EXPECT_EQ(windowText(demo::state().messageLine), "The settings were saved.");
    EXPECT_EQ(demo::state().dialog, kNoWindow); // destroyed after the run
}

TEST_F(Demo, ControlNotificationsReachTheDialogProcedure) {
    std::string countText;
    std::string selectedText;
    testdrive::scriptDialog(demo::kSettingsDialog, [&](Window dialog) {
        setFocus(item(dialog, demo::kIdName));
        // Emptied first, so whatever name the field held, typing "Jo" leaves two characters and
        // the count reads "2 characters".
        setItemText(dialog, demo::kIdName, "");
        testdrive::typeText(item(dialog, demo::kIdName), "Jo");
        // Both texts are copied inside the script because the dialog is destroyed after its run.
        countText = itemText(dialog, demo::kIdNameCount);
        sendItem(dialog, demo::kIdColours, msg::ListSelectItem, 0, 1);
        selectedText = itemText(dialog, demo::kIdSelected);
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    // An earlier test may have saved another name, so Cancel is checked against this value and not
    // against the default "Reader".
    const std::string nameBefore = demo::state().settings.name;
    testdrive::pressKey(client(), 's', 0, keyflag::Ctrl);
    EXPECT_TRUE(sawNotification(demo::kIdName, notify::EntryChange));
    EXPECT_TRUE(sawNotification(demo::kIdColours, notify::ListSelect));
    EXPECT_EQ(countText, "2 characters");
    EXPECT_EQ(selectedText, "Selected: Black");
    EXPECT_EQ(demo::state().dialogResult, kIdCancel);
    EXPECT_EQ(demo::state().settings.name, nameBefore); // Cancel keeps them
}

TEST_F(Demo, HelpButtonShowsItsBoxAndDialogKeepsRunning) {
    testdrive::scriptDialog(demo::kSettingsDialog, [](Window dialog) {
        // No answer is queued for the help box, so it is answered by its default and the click
        // returns to the script.
        testdrive::clickButton(item(dialog, demo::kIdHelp));
        EXPECT_TRUE(isModalRunning(dialog));
        // Esc ends the dialog the way the Cancel button does, which gives the kIdCancel result
        // checked below.
        testdrive::pressKey(item(dialog, demo::kIdName), 0, vkey::Esc);
    });
    testdrive::pressKey(client(), 's', 0, keyflag::Ctrl);
    const auto boxes = recordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Demo Settings Help");
    EXPECT_EQ(demo::state().dialogResult, kIdCancel);
}

TEST_F(Demo, MessageBoxIsRecordedAndAnsweredFromTheScript) {
    testdrive::pressKey(client(), 'm', 0, keyflag::Alt);
    auto boxes = recordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Do you want to see the settings again?");
    EXPECT_EQ(boxes[0].title, "Demo");
    EXPECT_EQ(boxes[0].flags, mb::YesNo | mb::Query | mb::DefaultButton2);
    EXPECT_EQ(boxes[0].answer, mbid::No); // the default: nothing queued
    EXPECT_EQ(demo::state().lastCommand, demo::kCmdMessageBox);

    // Yes opens the dialog, which the script closes.
    bool dialogRan = false;
    testdrive::scriptDialog(demo::kSettingsDialog, [&](Window dialog) {
        dialogRan = true;
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    // The queued Yes replaces the default No for the next box. Script and answer must both be in
    // place before the key, since box and dialog run within that one call.
    queueMessageBoxAnswer(mbid::Yes);
    testdrive::pressKey(client(), 'm', 0, keyflag::Alt);
    EXPECT_TRUE(dialogRan);
    // Records add up within a test: one box from each of the two Alt+M presses.
    EXPECT_EQ(recordedMessageBoxes().size(), 2u);
}

TEST_F(Demo, SendFromAnotherThreadIsHandledByTheClient) {
    // The client adds to this total, so it must start at 0 for the sum below to hold.
    demo::state().total = 0;
    std::atomic<int> done{0};
    std::vector<std::thread> senders;
    for (int i = 1; i <= 4; ++i)
        senders.emplace_back([i, &done] {
            // The number is captured by value because the loop changes it while the threads run;
            // the shared counter is atomic and goes up after the send has returned.
            send(demo::state().client, demo::kMsgAddToTotal, i);
            ++done;
        });
    // The client's messages are handled on this thread, so it must keep handling them until all
    // four sends have returned. Joining the threads first would leave both sides waiting for each
    // other.
    ASSERT_TRUE(processMessagesUntil([&] { return done.load() == 4; }, 5000));
    for (std::thread& sender : senders)
        sender.join();
    // Each sender's number was added once: 1 + 2 + 3 + 4 = 10.
    EXPECT_EQ(demo::state().total, 10);
}

TEST_F(Demo, TimerTicksShowInTheStatusField) {
    // Ticks run on across tests, so the wait is for two more than now. At 50 ms each that is about
    // 100 ms, far below the limit of 3000.
    const int before = demo::state().ticks;
    ASSERT_TRUE(processMessagesUntil([&] { return demo::state().ticks >= before + 2; }, 3000));
    // Compared with the present count and not with before + 2, since the wait may have handled
    // more ticks than it asked for.
    EXPECT_EQ(windowText(demo::state().statusField),
              "Ticks " + std::to_string(demo::state().ticks));
}

TEST_F(Demo, FrameLaysOutItsOwnControlsAroundTheClient) {
    processPendingMessages();
    const Rect whole = clientRect(frame());
    const Rect status = windowRect(demo::state().statusField);
    const Rect menu = windowRect(frameMenu(frame()));
    const Rect line = windowRect(demo::state().messageLine);
    const Rect area = windowRect(client());
    const Rect bar = windowRect(frameControl(frame(), frameid::VertScroll));
    EXPECT_EQ(status.right, whole.right);
    EXPECT_EQ(status.top, whole.top);
    EXPECT_EQ(menu.right, status.left);
    EXPECT_EQ(menu.top, status.top);
    // Window coordinates grow upwards: the message line at the foot of the frame has bottom 0, and
    // the client and the scroll bar start at its top edge.
    EXPECT_EQ(line.bottom, 0);
    EXPECT_EQ(line.width(), whole.width());
    EXPECT_EQ(area.bottom, line.top);
    EXPECT_EQ(bar.bottom, line.top);
    EXPECT_EQ(bar.right, whole.right);
    EXPECT_EQ(area.right, bar.left);
    // After a resize the layout follows.
    setWindowPos(frame(), 50, 50, 700, 420);
    processPendingMessages();
    EXPECT_EQ(windowRect(demo::state().statusField).right, 700);
}

TEST_F(Demo, PictureButtonDrawsItsPictureFromTheResourcesAndGivesItsCommand) {
    EXPECT_EQ(bitmapSize(demo::state().homePicture).cx, 20);
    EXPECT_EQ(bitmapSize(demo::state().homePicture).cy, 18);
    const Window button = demo::state().homeButton;
    const std::string path = ::testing::TempDir() + "/home_button.png";
    ASSERT_TRUE(testdrive::grabToPng(button, path));
    // Paints before this test count too, so the check asks for more than zero and not for an exact
    // number.
    EXPECT_GT(demo::state().buttonPaints, 0);
    // The house's roof is blue.
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    bool blue = false;
    // Stops at the first exact match. The mask drops the alpha byte, so an opaque 0xFF1F5FA8
    // compares equal to 0x1F5FA8.
    for (int y = 0; y < image.height() && !blue; ++y)
        for (int x = 0; x < image.width() && !blue; ++x)
            blue = (image.pixel(x, y) & 0xFFFFFF) == 0x1F5FA8;
    EXPECT_TRUE(blue);
    ASSERT_TRUE(testdrive::clickButton(button));
    // The button's control id, 105, doubles as its command number.
    EXPECT_EQ(demo::state().lastCommand, demo::kIdHomeButton);
    EXPECT_EQ(windowText(demo::state().messageLine), "Home.");
}

TEST_F(Demo, ScreenshotOfTheDialogIsWritten) {
    const std::string path = ::testing::TempDir() + "/demo_dialog.png";
    bool written = false;
    testdrive::scriptDialog(demo::kSettingsDialog, [&](Window dialog) {
        // The picture must be taken here, while the dialog exists; the flag carries the result out
        // to the assertion after the run.
        written = testdrive::grabToPng(dialog, path);
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    testdrive::pressKey(client(), 's', 0, keyflag::Ctrl);
    ASSERT_TRUE(written);
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 300);
    EXPECT_GT(image.height(), 200);
}

TEST_F(Demo, ClientPaintsWithTheProgramsPainter) {
    const std::string path = ::testing::TempDir() + "/demo_client.png";
    invalidate(client());
    ASSERT_TRUE(testdrive::grabToPng(client(), path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // White background with coloured text near the top left.
    EXPECT_EQ(image.pixel(image.width() - 5, image.height() - 5) & 0xFFFFFF, 0xFFFFFFu);
    // One pixel that is not white within the top left 200 by 40 is enough; the text's exact
    // colours are not checked.
    bool inked = false;
    for (int y = 0; y < 40 && !inked; ++y)
        for (int x = 0; x < 200 && !inked; ++x)
            inked = (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_TRUE(inked);
}

} // namespace
