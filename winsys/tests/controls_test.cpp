// The controls of dialog templates: list boxes, entry fields, buttons,
// combination boxes, scroll bars, the multi-line edit, owner drawing and
// subclassed controls.
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace winsys;

namespace {

constexpr int kDialog = 500;
constexpr int kList = 510;
constexpr int kMultiList = 511;
constexpr int kDrawnList = 512;
constexpr int kEntry = 520;
// What splits these radio buttons into two sets is the Group style given to A1 and B1 in
// makeModule, not the gap or the order of the numbers.
constexpr int kRadioA1 = 530, kRadioA2 = 531, kRadioA3 = 532;
constexpr int kRadioB1 = 533, kRadioB2 = 534;
constexpr int kPlainCheck = 540;
constexpr int kThreeState = 541;
constexpr int kCombo = 550;
constexpr int kMle = 560;
constexpr int kOk = 1;

// Builds the one dialog the Controls tests load. A test relies on the styles chosen here, so
// changing a row can change what several tests prove.
ResourceModule makeModule() {
    ResourceModule module;
    DialogTemplate dialog;
    dialog.id = kDialog;
    dialog.title = "Controls";
    dialog.cx = 300;
    dialog.cy = 200;
    dialog.style = style::Visible;
    const std::uint32_t v = style::Visible;
    // Each row gives class, text, id, position, size and style. Group opens a new run of controls:
    // A1 starts A1 to A3, B1 ends that run and starts B1 and B2, and the plain check box ends the
    // second. The closing 5 in the entry field's row is its text limit, which the entry test meets
    // by typing seven letters and reading back five.
    dialog.controls = {
        {controlclass::ListBox, "", kList, 4, 100, 80, 90, v | style::TabStop},
        {controlclass::ListBox, "", kMultiList, 90, 100, 80, 90, v | liststyle::MultipleSel},
        {controlclass::ListBox, "", kDrawnList, 180, 100, 80, 90, v | liststyle::OwnerDraw},
        {controlclass::Entry, "", kEntry, 4, 80, 100, 9, v | style::TabStop, "", 5},
        {controlclass::Button, "A1", kRadioA1, 4, 60, 40, 10,
         v | style::Group | buttonstyle::AutoRadioButton},
        {controlclass::Button, "A2", kRadioA2, 4, 50, 40, 10, v | buttonstyle::AutoRadioButton},
        {controlclass::Button, "A3", kRadioA3, 4, 40, 40, 10, v | buttonstyle::AutoRadioButton},
        {controlclass::Button, "B1", kRadioB1, 50, 60, 40, 10,
         v | style::Group | buttonstyle::AutoRadioButton},
        {controlclass::Button, "B2", kRadioB2, 50, 50, 40, 10, v | buttonstyle::AutoRadioButton},
        {controlclass::Button, "Plain", kPlainCheck, 100, 60, 60, 10,
         v | style::Group | buttonstyle::CheckBox},
        {controlclass::Button, "Three", kThreeState, 100, 50, 60, 10,
         v | buttonstyle::AutoThreeState},
        {controlclass::ComboBox, "", kCombo, 170, 20, 80, 50, v | combostyle::DropDownList},
        {controlclass::Mle, "", kMle, 4, 4, 100, 30, v | mlestyle::Border},
        {controlclass::Button, "OK", kOk, 200, 4, 40, 14,
         v | buttonstyle::PushButton | buttonstyle::Default},
    };
    module.dialogs = {dialog};
    return module;
}

// The local static is built on the first call and lives until the program ends, so the reference
// may be handed to loadDialog again and again, as the Enter and Escape test does for its second
// dialog.
const ResourceModule& module() {
    static const ResourceModule m = makeModule();
    return m;
}

// One msg::Control message taken apart: the id is the low word of mp1 and the code the high word.
struct Notification {
    int id;
    int code;
};
// These records stand at file scope because dialogProc is a plain function that knows no test
// object. SetUp empties this vector and the commands before it loads the dialog, so notifications
// sent while the controls are being created are kept too.
std::vector<Notification> notifications;
std::vector<int> commands;
// SetUp does not reset the two counters. The owner-drawn test sets them to zero itself, after the
// dialog is loaded, and so counts only what its own steps cause.
int drawCalls = 0;
int measureCalls = 0;

// Records what the controls report and leaves the dialog's normal behaviour to defaultDialogProc.
// Control, MeasureItem and DrawItem are answered here and go no further.
MsgResult dialogProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::Control:
        notifications.push_back({lowWord(mp1), highWord(mp1)});
        return 0;
    case msg::Command:
        commands.push_back(lowWord(mp1));
        // Leaving the switch instead of returning passes the command on to defaultDialogProc,
        // which dismisses the dialog. With a return here the push button and Escape tests would
        // find it still open.
        break;
    case msg::MeasureItem:
        ++measureCalls;
        // The low word is the item height, here a fixed 17.
        return makeParam(17, 0);
    case msg::DrawItem: {
        ++drawCalls;
        // The message carries a pointer to the item's description, with the painter and the
        // rectangle to draw in.
        auto* item = toPointer<OwnerItem>(mp2);
        item->painter->fillRect(item->rect, colour::Yellow);
        return 1;
    }
    default:
        break;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

// Looks through everything recorded since SetUp, without regard to order or repetition. A true
// result therefore shows that the notification came at some time in the test, not which step
// caused it.
bool hasNotification(int id, int code) {
    for (const Notification& n : notifications)
        if (n.id == id && n.code == code)
            return true;
    return false;
}

// The position is an index, End to append, or one of the sort values, which let the list find the
// place. The list's answer is dropped, so tests that need it, such as those for a full list, send
// the message themselves.
void insert(Window dialog, int id, const char* text, int position = listindex::End) {
    sendItem(dialog, id, msg::ListInsertItem, position, fromPointer(text));
}

// Reads an item's text through a fixed buffer. The index travels in the low word and the buffer
// size in the high word; the size includes the terminator, so a text longer than 63 characters
// comes back cut. The buffer starts zeroed, which keeps it a valid string if nothing is written.
std::string itemAt(Window dialog, int id, int index) {
    char text[64] = {};
    sendItem(dialog, id, msg::ListQueryItemText, makeParam(index, sizeof text), fromPointer(text));
    return text;
}

// Gives each test a freshly loaded dialog, so items, selections and check states do not carry over
// from one test to the next.
class Controls : public ::testing::Test {
protected:
    // Runs once, before the first test of the fixture. The tests that do not use the fixture call
    // initialise themselves.
    static void SetUpTestSuite() { ASSERT_TRUE(initialise()); }
    void SetUp() override {
        notifications.clear();
        commands.clear();
        dialog_ = loadDialog(kDesktopWindow, kNoWindow, dialogProc, module(), kDialog);
        ASSERT_NE(dialog_, kNoWindow);
        // Handles what loading left in the queue, so that a test starts with a settled dialog.
        processPendingMessages();
    }
    void TearDown() override { destroyWindow(dialog_); }
    Window dialog_ = kNoWindow;
};

// The list grows as delta; Alpha, delta; Alpha, charlie, delta; and Bravo finally goes in at index
// 1. The sort value takes the place of the position in each insert.
TEST_F(Controls, SortedInsertKeepsAscendingOrderIgnoringCase) {
    for (const char* name : {"delta", "Alpha", "charlie", "Bravo"})
        insert(dialog_, kList, name, listindex::SortAscending);
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQueryItemCount), 4);
    EXPECT_EQ(itemAt(dialog_, kList, 0), "Alpha");
    EXPECT_EQ(itemAt(dialog_, kList, 1), "Bravo");
    EXPECT_EQ(itemAt(dialog_, kList, 2), "charlie");
    EXPECT_EQ(itemAt(dialog_, kList, 3), "delta");
}

// The flags go in the low word and the start item in the high word. The answer is the index of the
// match, or None.
TEST_F(Controls, SearchFindsByPrefixSubstringAndWholeText) {
    for (const char* name : {"FORUM.ONE", "forum.two", "OTHER", "MY.FORUM"})
        insert(dialog_, kList, name);
    struct Case {
        int flags;
        int start;
        const char* text;
        int expected;
    };
    // A start index is itself looked at last: with prefix "forum", start 0 finds item 1 and start
    // 1 wraps round to item 0. First begins at the top. CaseSensitive passes over "FORUM.ONE" and
    // finds item 1, and the substring search from 1 passes "OTHER" and finds "MY.FORUM" at 3.
    // Flags of 0 compare the whole text without regard to case, so "other" matches item 2 but
    // "OTH" matches nothing.
    const Case cases[] = {
        {listsearch::Prefix, listindex::First, "forum", 0},
        {listsearch::Prefix, 0, "forum", 1}, // starts after the start item
        {listsearch::Prefix, 1, "forum", 0}, // and wraps around
        {listsearch::Prefix | listsearch::CaseSensitive, listindex::First, "forum", 1},
        {listsearch::Substring, listindex::First, "FORUM", 0},
        {listsearch::Substring, 1, "forum", 3},
        {0, listindex::First, "other", 2},
        {0, listindex::First, "OTH", listindex::None},
        {listsearch::Prefix, listindex::First, "nothing", listindex::None},
    };
    // All rows share one expectation, so the failure text names the row. EXPECT lets the remaining
    // rows run after a failure.
    for (const Case& c : cases)
        EXPECT_EQ(sendItem(dialog_, kList, msg::ListSearchString, makeParam(c.flags, c.start),
                           fromPointer(c.text)),
                  c.expected)
            << c.text << " flags " << c.flags << " start " << c.start;
}

TEST_F(Controls, SortedInsertsKeepOrderForManyItemsAndDescendingToo) {
    for (int i = 0; i < 500; ++i) {
        // 7919 shares no factor with 500, so the remainders run through 0 to 499 once each in a
        // scattered order: 0, 419, 338 and so on. Adding 1000 makes every number four digits long,
        // so that text order and number order agree.
        const std::string name = "item" + std::to_string((i * 7919) % 500 + 1000);
        insert(dialog_, kList, name.c_str(), listindex::SortAscending);
    }
    // The names are all different, so a strict comparison of neighbours is right. ASSERT stops at
    // the first pair out of order and prints its index.
    for (int i = 1; i < 500; ++i)
        ASSERT_LT(itemAt(dialog_, kList, i - 1), itemAt(dialog_, kList, i)) << i;
    // The other list box is still empty here, so the descending order is not mixed with the 500
    // items above.
    for (const char* name : {"b", "d", "a", "c"})
        insert(dialog_, kMultiList, name, listindex::SortDescending);
    EXPECT_EQ(itemAt(dialog_, kMultiList, 0), "d");
    EXPECT_EQ(itemAt(dialog_, kMultiList, 3), "a");
}

TEST_F(Controls, ItemHandlesTextsAndDeletion) {
    insert(dialog_, kList, "one");
    insert(dialog_, kList, "two");
    // Position 0 pushes the others down, giving zero, one, two.
    insert(dialog_, kList, "zero", 0);
    EXPECT_EQ(itemAt(dialog_, kList, 0), "zero");
    EXPECT_TRUE(sendItem(dialog_, kList, msg::ListSetItemHandle, 1, 0x12345));
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQueryItemHandle, 1), 0x12345);
    // An item whose handle was never set answers 0.
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQueryItemHandle, 2), 0);
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQueryItemTextLength, 2), 3);
    // A small buffer gets as much as fits, NUL-terminated.
    char small[3] = {'x', 'x', 'x'};
    // Room for three means two characters and the terminator. The answer, 2, counts the characters
    // without the terminator, and the x filling shows that the list wrote the terminator itself.
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQueryItemText, makeParam(0, 3), fromPointer(small)),
              2);
    EXPECT_STREQ(small, "ze");
    // Deleting answers how many items are left, here two of three, and the later items move up by
    // one.
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListDeleteItem, 0), 2);
    EXPECT_EQ(itemAt(dialog_, kList, 0), "one");
    // Index 9 is past the two items left. The answer is -1 and not 0, which would be the length of
    // an empty text.
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQueryItemTextLength, 9), -1);
    sendItem(dialog_, kList, msg::ListDeleteAll);
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQueryItemCount), 0);
}

TEST_F(Controls, SelectionNotifiesAndSingleSelectionMovesIt) {
    for (const char* name : {"a", "b", "c"})
        insert(dialog_, kList, name);
    sendItem(dialog_, kList, msg::ListSelectItem, 0, 1);
    // In a list without MultipleSel, selecting item 2 takes the selection from item 0, so the
    // query from the top finds 2 and nothing follows it.
    sendItem(dialog_, kList, msg::ListSelectItem, 2, 1);
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQuerySelection, listindex::First), 2);
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQuerySelection, 2), listindex::None);
    // Selecting by message notifies the owner as well; no mouse or key was used in this test.
    EXPECT_TRUE(hasNotification(kList, notify::ListSelect));
}

// Shows how a program walks a multiple selection, with the query as its own iterator.
TEST_F(Controls, MultipleSelectionIsQueriedItemAfterItem) {
    for (const char* name : {"a", "b", "c", "d"})
        insert(dialog_, kMultiList, name);
    sendItem(dialog_, kMultiList, msg::ListSelectItem, 1, 1);
    sendItem(dialog_, kMultiList, msg::ListSelectItem, 3, 1);
    std::vector<int> selected;
    // Each index found is passed back as the next start, and the search begins after it: First
    // gives 1, 1 gives 3, and 3 gives None. If the start item were included, the loop would find
    // item 1 for ever.
    for (MsgResult i = sendItem(dialog_, kMultiList, msg::ListQuerySelection, listindex::First);
         i != listindex::None; i = sendItem(dialog_, kMultiList, msg::ListQuerySelection, i))
        selected.push_back(static_cast<int>(i));
    EXPECT_EQ(selected, (std::vector<int>{1, 3}));
    // None in place of an index, with 0 as the state, clears the selection of the whole list.
    sendItem(dialog_, kMultiList, msg::ListSelectItem, listindex::None, 0);
    EXPECT_EQ(sendItem(dialog_, kMultiList, msg::ListQuerySelection, listindex::First),
              listindex::None);
}

TEST_F(Controls, OwnerDrawnListAsksItsOwnerToMeasureAndDraw) {
    drawCalls = 0;
    measureCalls = 0;
    insert(dialog_, kDrawnList, "drawn");
    insert(dialog_, kDrawnList, "items");
    const Window list = item(dialog_, kDrawnList);
    // Grabbing the window makes it paint, which is what brings the DrawItem messages. The picture
    // itself is not examined.
    ASSERT_TRUE(testdrive::grabToPng(list, ::testing::TempDir() + "/drawn.png"));
    // The counts are lower bounds, since a list may be painted more than once; two items need at
    // least two draw calls.
    EXPECT_GE(drawCalls, 2);
    EXPECT_GE(measureCalls, 1);
}

TEST_F(Controls, EntryFieldKeepsItsTextLimitAndNotifiesChanges) {
    // Typed keys belong to the control with the focus, so it is set before typing.
    setFocus(item(dialog_, kEntry));
    testdrive::typeText(item(dialog_, kEntry), "abcdefg");
    EXPECT_EQ(itemText(dialog_, kEntry), "abcde");
    EXPECT_TRUE(hasNotification(kEntry, notify::EntryChange));
    // The limit holds for text set by the program as well as for typing: of the eleven characters
    // set next, the first eight stay. It must be raised first, or five would remain.
    sendItem(dialog_, kEntry, msg::EntrySetTextLimit, 8);
    setItemText(dialog_, kEntry, "12345678XYZ");
    EXPECT_EQ(itemText(dialog_, kEntry), "12345678");
    long number = 0;
    EXPECT_TRUE(itemInt(dialog_, kEntry, number));
    EXPECT_EQ(number, 12345678);
    // One letter after the digits is enough to make the conversion fail, which itemInt reports by
    // its result.
    setItemText(dialog_, kEntry, "12x");
    EXPECT_FALSE(itemInt(dialog_, kEntry, number));
}

TEST_F(Controls, AutoRadioButtonsAreExclusiveWithinTheirGroupOnly) {
    // B2 is checked before any button of the first group, so that the later clicks on A1 and A3
    // would clear it if the groups were not kept apart.
    ASSERT_TRUE(testdrive::clickButton(item(dialog_, kRadioB2)));
    ASSERT_TRUE(testdrive::clickButton(item(dialog_, kRadioA1)));
    ASSERT_TRUE(testdrive::clickButton(item(dialog_, kRadioA3)));
    EXPECT_EQ(sendItem(dialog_, kRadioA1, msg::ButtonQueryCheck), 0);
    EXPECT_EQ(sendItem(dialog_, kRadioA3, msg::ButtonQueryCheck), 1);
    EXPECT_EQ(sendItem(dialog_, kRadioB2, msg::ButtonQueryCheck), 1);
    // The index counts from 0 within the group and may be asked of any of its buttons: A3 is the
    // third, so asking A1 gives 2.
    EXPECT_EQ(sendItem(dialog_, kRadioA1, msg::ButtonQueryCheckIndex), 2);
    EXPECT_TRUE(hasNotification(kRadioA3, notify::ButtonClicked));
}

TEST_F(Controls, PlainCheckBoxLeavesItsStateToTheProgramAndThreeStateCycles) {
    ASSERT_TRUE(testdrive::clickButton(item(dialog_, kPlainCheck)));
    // A plain CheckBox reports the click but does not change by itself. The program sets the
    // state, as the ButtonSetCheck message below does.
    EXPECT_EQ(sendItem(dialog_, kPlainCheck, msg::ButtonQueryCheck), 0);
    EXPECT_TRUE(hasNotification(kPlainCheck, notify::ButtonClicked));
    EXPECT_EQ(sendItem(dialog_, kPlainCheck, msg::ButtonSetCheck, 1), 0);
    EXPECT_EQ(sendItem(dialog_, kPlainCheck, msg::ButtonQueryCheck), 1);

    std::vector<MsgResult> states;
    // Starting unchecked, three clicks lead through checked (1) and the middle state (2) back to
    // unchecked (0).
    for (int i = 0; i < 3; ++i) {
        testdrive::clickButton(item(dialog_, kThreeState));
        states.push_back(sendItem(dialog_, kThreeState, msg::ButtonQueryCheck));
    }
    EXPECT_EQ(states, (std::vector<MsgResult>{1, 2, 0}));
}

TEST_F(Controls, PushButtonSendsItsCommandAndTheDefaultProcedureDismisses) {
    ASSERT_TRUE(testdrive::clickButton(item(dialog_, kOk)));
    // Exactly one command is expected, so a click that reported itself twice would fail here.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], kOk);
    // Dismissing hides the dialog and keeps its result; the window still exists, so it can be
    // asked for the result below and is destroyed in TearDown.
    EXPECT_FALSE(isVisible(dialog_));
    EXPECT_EQ(processDialog(dialog_), kOk); // already dismissed: returns at once
}

TEST_F(Controls, EnterPressesTheDefaultButtonAndEscapeCancels) {
    // The focus is in the entry field and not on the button, so the command can come only from
    // Enter being passed on to the default button.
    setFocus(item(dialog_, kEntry));
    testdrive::pressKey(item(dialog_, kEntry), 0, vkey::Newline);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), kOk);

    // The first dialog has been dismissed by Enter, so Escape needs one of its own. Both share
    // dialogProc and the command record, which is why only the last entry is looked at.
    const Window second = loadDialog(kDesktopWindow, kNoWindow, dialogProc, module(), kDialog);
    setFocus(item(second, kList));
    testdrive::pressKey(item(second, kList), 0, vkey::Esc);
    EXPECT_EQ(commands.back(), kIdCancel);
    EXPECT_EQ(processDialog(second), kIdCancel);
    // TearDown knows only the fixture's dialog, so this one is destroyed here.
    destroyWindow(second);
}

TEST_F(Controls, ComboBoxHoldsAListAndSelectsByText) {
    for (const char* size : {"8", "10", "12"})
        insert(dialog_, kCombo, size);
    // Setting the text of a drop-down list to that of an item selects the item: "10" is the second
    // of the three, hence index 1 below.
    setItemText(dialog_, kCombo, "10");
    EXPECT_EQ(itemText(dialog_, kCombo), "10");
    EXPECT_EQ(sendItem(dialog_, kCombo, msg::ListQuerySelection, listindex::First), 1);
    EXPECT_TRUE(hasNotification(kCombo, notify::ComboListSelect));
}

// The procedure that subclassing replaced. It is kept at file scope because the new procedure, a
// plain function, must call it.
WindowProc comboClassProc = nullptr;
std::vector<MsgParam> showListSeen;
// Notes each request to show or hide the list and passes it on, so the list still opens and
// closes. The first parameter is 1 to show and 0 to hide.
MsgResult comboSubclass(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::ComboShowList)
        showListSeen.push_back(mp1);
    return callProc(comboClassProc, window, message, mp1, mp2);
}

TEST_F(Controls, ClosingTheDropDownListGoesThroughTheSubclass) {
    insert(dialog_, kCombo, "one");
    showListSeen.clear();
    comboClassProc = subclassWindow(item(dialog_, kCombo), comboSubclass);
    sendItem(dialog_, kCombo, msg::ComboShowList, 1);
    EXPECT_EQ(sendItem(dialog_, kCombo, msg::ComboIsListShowing), 1);
    // The toolkit closing the list on its own is seen as a close request.
    qobject_cast<QComboBox*>(static_cast<QWidget*>(testdrive::toolkitWidget(item(dialog_, kCombo))))
        ->hidePopup();
    EXPECT_EQ(sendItem(dialog_, kCombo, msg::ComboIsListShowing), 0);
    // The opening and the closing each leave at least one entry. Checking only the first and the
    // last allows for repeated requests between them.
    ASSERT_GE(showListSeen.size(), 2u);
    EXPECT_EQ(showListSeen.front(), 1);
    EXPECT_EQ(showListSeen.back(), 0);
}

WindowProc listClassProc = nullptr;
int swallowedClicks = 0;
// Returning without calling the class procedure is what keeps the click from the list. Double
// clicks are covered too, since they come as a message of their own.
MsgResult clickSwallower(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Button1Down || message == msg::Button1DoubleClick) {
        ++swallowedClicks;
        return 1;
    }
    return callProc(listClassProc, window, message, mp1, mp2);
}

TEST_F(Controls, SubclassCanSwallowClicksOnAList) {
    insert(dialog_, kList, "first");
    insert(dialog_, kList, "second");
    swallowedClicks = 0;
    listClassProc = subclassWindow(item(dialog_, kList), clickSwallower);
    auto* list = qobject_cast<QListWidget*>(
        static_cast<QWidget*>(testdrive::toolkitWidget(item(dialog_, kList))));
    ASSERT_NE(list, nullptr);
    // Item rectangles are in the coordinates of the viewport, the inner widget that receives the
    // mouse events of a Qt item view. The press is therefore sent there and not to the list
    // widget.
    const QRect row = list->visualItemRect(list->item(1));
    QMouseEvent press(QEvent::MouseButtonPress, row.center(),
                      list->viewport()->mapToGlobal(row.center()), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers at once, so the event may live on the stack and the count can be checked
    // straight after.
    QCoreApplication::sendEvent(list->viewport(), &press);
    EXPECT_EQ(swallowedClicks, 1);
    // Nothing is selected, which shows that the press did not reach the list's own handling.
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQuerySelection, listindex::First), listindex::None);
}

TEST_F(Controls, MultiLineEditRefusesTextBeyondItsLimit) {
    sendItem(dialog_, kMle, msg::MleSetTextLimit, 5);
    setFocus(item(dialog_, kMle));
    // The first five letters are accepted and cause the change notification; the rest are refused
    // and cause the overflow one.
    testdrive::typeText(item(dialog_, kMle), "abcdefgh");
    EXPECT_EQ(itemText(dialog_, kMle), "abcde");
    EXPECT_TRUE(hasNotification(kMle, notify::MleOverflow));
    EXPECT_TRUE(hasNotification(kMle, notify::MleChange));
    EXPECT_EQ(sendItem(dialog_, kMle, msg::MleQueryTextLength), 5);
}

// Scroll bars tell their owner what the user asked for and leave moving the
// bar to the program.
std::vector<std::pair<int, int>> scrolls;
// The low word of mp2 is the position, read as a signed number, and the high word says what the
// user asked for. Nothing here moves the bar, so the step test can see whether it moves on its
// own.
MsgResult scrollOwner(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::VScroll) {
        scrolls.push_back({lowShort(mp2), highWord(mp2)});
        return 0;
    }
    (void)mp1;
    return defaultWindowProc(window, message, mp1, mp2);
}

// A window with a vertical scroll bar 20 pixels wide along its right side.
struct BarAndOwner {
    Window owner = kNoWindow;
    Window bar = kNoWindow;
};
BarAndOwner verticalBar(int height) {
    registerClass("ScrollOwner", scrollOwner);
    BarAndOwner made;
    made.owner = createWindow(kDesktopWindow, "ScrollOwner", "", style::Visible, 0, 0, 100, height,
                              kNoWindow, 1);
    // The bar starts at 80 and is 20 wide, which ends it at the owner's right edge of 100. The
    // owner is passed both as parent and as owner, so the VScroll messages reach scrollOwner.
    made.bar =
        createWindow(made.owner, controlclass::ScrollBar, "",
                     style::Visible | scrollstyle::Vertical, 80, 0, 20, height, made.owner, 9);
    return made;
}

TEST(ScrollBars, StepsAreReportedWithoutMovingTheBar) {
    ASSERT_TRUE(initialise());
    const auto [owner, bar] = verticalBar(200);
    ASSERT_TRUE(setScrollBar(bar, 10, 0, 100));
    scrolls.clear();
    // Asks for a single step through Qt itself, the way a press on the lower arrow does.
    qobject_cast<QScrollBar*>(static_cast<QWidget*>(testdrive::toolkitWidget(bar)))
        ->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_FALSE(scrolls.empty());
    // The reported position is still 10, where the bar stands, and not the 11 the step would lead
    // to. The program takes the step by setting the position, as done below.
    EXPECT_EQ(scrolls.front(), std::make_pair(10, scroll::LineDown));
    EXPECT_EQ(scrollPosition(bar), 10);
    setScrollBar(bar, 11, 0, 100);
    EXPECT_EQ(scrollPosition(bar), 11);
    destroyWindow(owner);
}

// Every call writes the same file, but the image is read into memory before returning, so an
// earlier picture is not changed by a later grab. A failed grab gives a null image, which the
// caller must check.
QImage grabbed(Window window) {
    const std::string path = ::testing::TempDir() + "/bar.png";
    if (!testdrive::grabToPng(window, path))
        return QImage();
    return QImage(QString::fromStdString(path));
}

// The rows between the arrows whose middle pixel is not the groove's colour.
std::pair<int, int> sliderRows(const QImage& image, QRgb groove, int arrowLength) {
    const int middle = image.width() / 2 + 1;
    // Both stay -1 if every row has the groove's colour. The first differing row is kept and the
    // last is overwritten at each hit, so a gap in the slider does not split it.
    int first = -1;
    int last = -1;
    for (int y = arrowLength; y < image.height() - arrowLength; ++y)
        if (image.pixel(middle, y) != groove) {
            first = first < 0 ? y : first;
            last = y;
        }
    return {first, last};
}

TEST(ScrollBars, SliderIsDrawnWhereThePositionIsAndAsLongAsTheThumb) {
    ASSERT_TRUE(initialise());
    const auto [owner, bar] = verticalBar(400);
    const int arrow = 20; // the arrows are about as long as the bar is wide
    setScrollBar(bar, 0, 0, 1000);
    // 100 of 1100 units are visible, which leaves 1000 for the position to run through, matching
    // the range above. The groove is 400 - 2 * 20 = 360 pixels, so the slider should be about 360
    // * 100 / 1100, or 33 pixels, well within the bounds of 15 and 60 below.
    setScrollThumb(bar, 100, 1100);
    // Lets the repaint happen before the picture is taken.
    processPendingMessages();
    const QImage top = grabbed(bar);
    setScrollBar(bar, 1000, 0, 1000);
    processPendingMessages();
    const QImage bottom = grabbed(bar);
    ASSERT_FALSE(top.isNull());
    ASSERT_FALSE(bottom.isNull());
    // Just above the bottom arrow, with the slider at the top: the groove.
    const QRgb groove = top.pixel(top.width() / 2 + 1, top.height() - arrow - 1);
    const auto [topFirst, topLast] = sliderRows(top, groove, arrow);
    const auto [bottomFirst, bottomLast] = sliderRows(bottom, groove, arrow);
    // A thumb of about a tenth of the groove, at the top and then at the
    // bottom, as long in both places.
    EXPECT_LT(topFirst, arrow + 4);
    EXPECT_GT(topLast - topFirst, 15);
    EXPECT_LT(topLast - topFirst, 60);
    EXPECT_GT(bottomLast, 400 - arrow - 4);
    // The same thumb at both ends should differ only by rounding, so two pixels are allowed.
    EXPECT_NEAR(bottomLast - bottomFirst, topLast - topFirst, 2);
    destroyWindow(owner);
}

} // namespace

namespace {

TEST_F(Controls, SelectionStyleCanChangeAfterCreation) {
    for (const char* name : {"a", "b", "c"})
        insert(dialog_, kList, name);
    // The third argument is the mask of the bits to change, so the list's other styles stay as
    // they are.
    ASSERT_TRUE(
        setWindowStyle(item(dialog_, kList), liststyle::MultipleSel, liststyle::MultipleSel));
    EXPECT_TRUE(windowStyle(item(dialog_, kList)) & liststyle::MultipleSel);
    sendItem(dialog_, kList, msg::ListSelectItem, 0, 1);
    sendItem(dialog_, kList, msg::ListSelectItem, 2, 1);
    // Had the list kept single selection, selecting item 2 would have cleared item 0 and this
    // would give 2.
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQuerySelection, listindex::First), 0);
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQuerySelection, 0), 2);
}

WindowProc staticClassProc = nullptr;
int samplePaints = 0;
// Answers Paint completely and does not pass it on, so the class procedure cannot draw the
// control's text over the red. Other messages go to the class procedure.
MsgResult samplePainter(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Paint) {
        ++samplePaints;
        auto painter = beginPaint(window);
        painter->fillRect(clientRect(window), colour::Red);
        return 0;
    }
    return callProc(staticClassProc, window, message, mp1, mp2);
}

// A subclassed static control paints through its new procedure (the font
// dialog's sample works this way).
TEST_F(Controls, SubclassedStaticPaintsThroughItsProcedure) {
    const Window sample =
        createWindow(dialog_, controlclass::Static, "sample", style::Visible | staticstyle::Text,
                     150, 20, 60, 30, dialog_, 570);
    staticClassProc = subclassWindow(sample, samplePainter);
    // Reset after subclassing, so the count covers only the painting that the grab brings about.
    samplePaints = 0;
    const std::string path = ::testing::TempDir() + "/sample.png";
    ASSERT_TRUE(testdrive::grabToPng(sample, path));
    EXPECT_GE(samplePaints, 1);
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // The mask drops the alpha byte and leaves red, green and blue to compare.
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF, 0xFF0000u);
}

} // namespace

namespace {

WindowProc readOnlyListProc = nullptr;
int beeps = 0;
// The save-as file list: keys scroll the list without selecting, Tab goes
// on, other keys only beep.
MsgResult readOnlyList(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    // The flags are in the low word of mp1 and the virtual key in the high word of mp2.
    if (message == msg::Char) {
        const int flags = lowWord(mp1);
        const int key = highWord(mp2);
        // Releases are taken out first. Further down, the release of an ordinary key would count
        // as a second beep.
        if (flags & keyflag::KeyUp)
            return 1;
        if ((flags & keyflag::VirtualKey) && (key == vkey::Down || key == vkey::PageDown)) {
            // The list scrolls by being sent the message a scroll bar would send. Its class
            // procedure never sees the key, so the selection does not move.
            send(window, msg::VScroll, 0,
                 makeParam(0, key == vkey::Down ? scroll::LineDown : scroll::PageDown));
            return 1;
        }
        // Tab must reach the class procedure, or the focus could not leave the list by keyboard.
        if ((flags & keyflag::VirtualKey) && (key == vkey::Tab || key == vkey::BackTab))
            return callProc(readOnlyListProc, window, message, mp1, mp2);
        ++beeps;
        return 1;
    }
    return callProc(readOnlyListProc, window, message, mp1, mp2);
}

TEST_F(Controls, SubclassedListScrollsOnKeysWithoutSelecting) {
    // Sixty items are more than the list can show, so there is something to scroll.
    for (int i = 0; i < 60; ++i)
        insert(dialog_, kList, ("file" + std::to_string(i)).c_str());
    const Window list = item(dialog_, kList);
    readOnlyListProc = subclassWindow(list, readOnlyList);
    setFocus(list);
    beeps = 0;
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQueryTopIndex), 0);
    testdrive::pressKey(list, 0, vkey::PageDown);
    // How many items make a page depends on the font, so any move from the top is accepted.
    EXPECT_GT(sendItem(dialog_, kList, msg::ListQueryTopIndex), 0);
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQuerySelection, listindex::First), listindex::None);
    testdrive::pressKey(list, 'x');
    // The press counts once and the release not at all; PageDown has not beeped either.
    EXPECT_EQ(beeps, 1);
}

} // namespace

namespace {

WindowProc comboEntryProc = nullptr;
int digitsRefused = 0;
// Lets only digits into the entry field of a combination box.
MsgResult digitsOnly(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    // Only the press of a key that gives a character is examined. Releases and keys without a
    // character go on to the entry field untouched.
    if (message == msg::Char && (lowWord(mp1) & keyflag::Char) &&
        !(lowWord(mp1) & keyflag::KeyUp)) {
        const int character = lowWord(mp2);
        if (character < '0' || character > '9') {
            ++digitsRefused;
            return 1;
        }
    }
    return callProc(comboEntryProc, window, message, mp1, mp2);
}

TEST(ComboEntry, EntryFieldOfAnEditableBoxCanBeSubclassed) {
    ASSERT_TRUE(initialise());
    DialogTemplate dialogTemplate;
    dialogTemplate.id = 600;
    dialogTemplate.cx = 120;
    dialogTemplate.cy = 60;
    dialogTemplate.style = style::Visible;
    // DropDown, unlike the DropDownList of the other template, has an entry field that can be
    // typed in.
    dialogTemplate.controls = {{controlclass::ComboBox, "", 601, 4, 4, 80, 50,
                                style::Visible | style::TabStop | combostyle::DropDown}};
    const Window dialog = loadDialogFromTemplate(kDesktopWindow, kNoWindow, defaultDialogProc,
                                                 dialogTemplate, nullptr);
    const Window combo = item(dialog, 601);
    // The entry field is a child window of the box with an id of its own, so it can be subclassed
    // without touching the box.
    const Window entry = childWithId(combo, kComboEntryId);
    ASSERT_NE(entry, kNoWindow);
    comboEntryProc = subclassWindow(entry, digitsOnly);
    setFocus(entry);
    testdrive::typeText(entry, "1a2b");
    // Of "1a2b" the letters are refused one by one, leaving "12", and the box answers with the
    // text of its entry field.
    EXPECT_EQ(windowText(combo), "12");
    EXPECT_EQ(digitsRefused, 2);
    destroyWindow(dialog);
    processPendingMessages();
    // Destroying the dialog must take the subclassed inner window with it, and not just the box.
    EXPECT_FALSE(isWindow(entry));
}

} // namespace

namespace {

TEST_F(Controls, FullListRefusesMoreItems) {
    const Window list = item(dialog_, kList);
    // Keeps the list from repainting during the many inserts; updating is turned on again at the
    // end.
    enableUpdate(list, false);
    // Each insert at the end answers the index it was given, so the answer must equal the loop
    // counter.
    for (int i = 0; i < listindex::kMaxItems; ++i)
        ASSERT_EQ(send(list, msg::ListInsertItem, listindex::End, fromPointer("x")), i);
    EXPECT_EQ(send(list, msg::ListInsertItem, listindex::End, fromPointer("one too many")),
              listindex::MemoryError);
    // A sorted insert meets the limit as well, and neither refusal changes the count.
    EXPECT_EQ(send(list, msg::ListInsertItem, listindex::SortAscending, fromPointer("a")),
              listindex::MemoryError);
    EXPECT_EQ(sendItem(dialog_, kList, msg::ListQueryItemCount), listindex::kMaxItems);
    enableUpdate(list, true);
}

// Items added in one message go after those there, in their order, each
// with its handle; a full list takes as many as fit and says how many.
TEST_F(Controls, ItemsAddedTogetherFollowTheListWithTheirHandles) {
    // The order beta, alpha shows that the batch is not sorted, and the empty text that it still
    // counts as an item.
    const ListItem batch[] = {{"beta", 0x20001}, {"alpha", 0x30002}, {"", 7}};
    for (int id : {kList, kCombo}) {
        insert(dialog_, id, "first");
        // The first parameter is the number of entries and the second points to the array; the
        // answer is the number added.
        EXPECT_EQ(sendItem(dialog_, id, msg::ListInsertItems, 3, fromPointer(batch)), 3) << id;
        EXPECT_EQ(sendItem(dialog_, id, msg::ListQueryItemCount), 4) << id;
        const std::vector<std::string> texts = {itemAt(dialog_, id, 0), itemAt(dialog_, id, 1),
                                                itemAt(dialog_, id, 2), itemAt(dialog_, id, 3)};
        EXPECT_EQ(texts, (std::vector<std::string>{"first", "beta", "alpha", ""})) << id;
        EXPECT_EQ(sendItem(dialog_, id, msg::ListQueryItemHandle, 0), 0) << id;
        EXPECT_EQ(sendItem(dialog_, id, msg::ListQueryItemHandle, 1), 0x20001) << id;
        EXPECT_EQ(sendItem(dialog_, id, msg::ListQueryItemHandle, 2), 0x30002) << id;
        EXPECT_EQ(sendItem(dialog_, id, msg::ListQueryItemHandle, 3), 7) << id;
    }
}

TEST_F(Controls, ItemsAddedTogetherStopAtTheFullList) {
    const Window list = item(dialog_, kList);
    enableUpdate(list, false);
    // One item short of the limit, so that the next batch of two fits only in part.
    std::vector<ListItem> batch(listindex::kMaxItems - 1, ListItem{"x", 1});
    EXPECT_EQ(send(list, msg::ListInsertItems, static_cast<MsgParam>(batch.size()),
                   fromPointer(batch.data())),
              listindex::kMaxItems - 1);
    const ListItem last[] = {{"last", 2}, {"one too many", 3}};
    // The first of the two fills the last place and the second is left out. A further batch then
    // adds none and answers 0, not an error value.
    EXPECT_EQ(send(list, msg::ListInsertItems, 2, fromPointer(last)), 1);
    EXPECT_EQ(send(list, msg::ListQueryItemCount), listindex::kMaxItems);
    EXPECT_EQ(itemAt(dialog_, kList, listindex::kMaxItems - 1), "last");
    EXPECT_EQ(send(list, msg::ListInsertItems, 1, fromPointer(last)), 0);
    enableUpdate(list, true);
}

} // namespace
