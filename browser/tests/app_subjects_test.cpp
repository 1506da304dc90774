// The subject list dialog: building by the worker, counts, sorting,
// pre-selection, choosing a subject, loads and the dialog's rectangle.

#include "browser/tests/app_fixture.h"

#include "stddlgs/stddlgs.h"

#include "browser/app/subject_dialog.h"
#include "browser/core/subjects.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"

namespace talvorn::testing {
namespace {

using namespace winsys;

// Drives the subject list dialog of a browser window through real commands and messages, then
// compares the list, the count line, the selection and the window data with a small known forum. A
// test starts a window, opens the list and waits, because a worker builds the items and its answer
// arrives through the message loop. Items() flattens the list to strings, so one comparison covers
// order, grouping, counts and line numbers. After whatever starts a build, WaitForList must run
// before the new items are read.
class Subjects : public BrowserTest {
protected:
    // Read afresh from the window data on each call, so a test that needs the handle after its
    // window closes must copy it first.
    Window Dialog() { return Main().hwndSubjectDlg; }

    // F9, then until the worker's answer is shown.
    void OpenList() {
        Command(CMD_SUBJECT_LIST);
        WaitForList();
    }
    // Messages are pumped before the wait because the idle condition may already hold while a
    // refresh is still queued; the wait would then end before the build began. Both the request
    // count and the busy flag must be zero, and the last pump handles what the answer itself
    // posted.
    void WaitForList() {
        processPendingMessages(); // a refresh posted to the dialog
        processMessagesUntil(
            [this] { return Main().subjectRequests.load() == 0 && Main().data.SubjectsBusy == 0; },
            10000);
        processPendingMessages();
    }
    void Click(int id) { testdrive::clickButton(item(Dialog(), id)); }

    // Each item as "count first-line text".
    std::vector<std::string> Items() {
        std::vector<std::string> items;
        const Window list = item(Dialog(), ID_SUBJECT_LIST);
        const int count = static_cast<int>(send(list, msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i) {
            char text[256] = {};
            send(list, msg::ListQueryItemText, makeParam(i, sizeof text), fromPointer(text));
            // The item handle carries two numbers, the count of appends with this subject and the
            // line of its first occurrence, which the two helpers below unpack.
            const auto handle = static_cast<std::uint32_t>(send(list, msg::ListQueryItemHandle, i));
            items.push_back(std::to_string(browser::SubjectHandleCount(handle)) + " " +
                            std::to_string(browser::SubjectHandleFirstLine(handle)) + " " + text);
        }
        return items;
    }
    int Selected() {
        return static_cast<int>(
            sendItem(Dialog(), ID_SUBJECT_LIST, msg::ListQuerySelection, listindex::First));
    }
    std::string CountLine() { return itemText(Dialog(), ID_SUBJECT_COUNT); }
    // Selects by zero-based index and presses Enter in the list, then settles the window so that
    // TopLine and the dialog's visibility can be checked at once.
    void Choose(int index) {
        sendItem(Dialog(), ID_SUBJECT_LIST, msg::ListSelectItem, index, 1);
        testdrive::pressKey(item(Dialog(), ID_SUBJECT_LIST), 0, vkey::Enter);
        processPendingMessages();
        Settle();
    }
    bool PointerIsWait() { return currentPointer() == systemPointer(SystemPointer::Wait); }

    // Line 0 "Intro", then: 1 header, 2 subject, 3-4 text; 5 header ...
    std::string Forum() {
        std::vector<AppendSpec> appends = {
            {1, 2, "Disk cache", {}, {}}, {2, 2, "Printing wide listings", {}, {}},
            {3, 2, "DISK CACHE", {}, {}}, {4, 2, "Re: Disk cache", {}, {}},
            {5, 2, "disk Cache", {}, {}}, {6, 2, "Archivers", {}, {}},
        };
        return WriteForum("FORA\\SUBJ.FOR", ForumLines("SUBJ", appends));
    }
};

TEST_F(Subjects, SubjectsDifferingOnlyInCaseAreOneItemAndAReplyIsAnother) {
    Start({Forum()});
    OpenList();
    ASSERT_NE(Dialog(), kNoWindow);
    EXPECT_TRUE(isVisible(Dialog()));
    EXPECT_EQ(windowText(Dialog()), "Go to a subject");
    EXPECT_EQ(Items(), (std::vector<std::string>{"3 2 Disk cache", "1 6 Printing wide listings",
                                                 "1 14 Re: Disk cache", "1 22 Archivers"}));
    EXPECT_EQ(CountLine(), "4 Subjects.");
    EXPECT_EQ(Selected(), 0);
    EXPECT_FALSE(PointerIsWait());
    EXPECT_EQ(Data().SubjectsValid, 1);
}

TEST_F(Subjects, SortTwiceRebuildsTheListEachTime) {
    Start({Forum()});
    OpenList();
    const std::vector<std::string> sorted = {"1 22 Archivers", "3 2 Disk cache",
                                             "1 6 Printing wide listings", "1 14 Re: Disk cache"};
    // The second round sorts a list that is already sorted, which must still replace the stale
    // item.
    for (int round = 0; round < 2; ++round) {
        // An item the build does not make shows whether the list was built again.
        sendItem(Dialog(), ID_SUBJECT_LIST, msg::ListSetItemText, 0, fromPointer("stale"));
        send(Dialog(), msg::Command, ID_SUBJECT_SORT, makeParam(source::PushButton, 0));
        // Checked before any messages are pumped, so this sees the state the sort command itself
        // left, not the one after the worker's answer.
        EXPECT_EQ(Data().SubjectsValid, 0) << round;
        WaitForList();
        EXPECT_EQ(Items(), sorted) << round;
        EXPECT_EQ(CountLine(), "4 Subjects.") << round;
    }
    // "Refresh" goes back to file order.
    Click(ID_SUBJECT_REFRESH);
    WaitForList();
    ASSERT_FALSE(Items().empty());
    EXPECT_EQ(Items().front(), "3 2 Disk cache");
}

TEST_F(Subjects, AnotherF9ShowsTheHiddenDialogWithoutBuildingAgain) {
    Start({Forum()});
    OpenList();
    Click(ID_CANCEL);
    processPendingMessages();
    EXPECT_FALSE(isVisible(Dialog()));
    const Window dialog = Dialog();
    // There is no wait after this command: the four items must still be in the dialog from the
    // first build.
    Command(CMD_SUBJECT_LIST);
    EXPECT_EQ(Dialog(), dialog);
    EXPECT_TRUE(isVisible(dialog));
    EXPECT_EQ(CountLine(), "4 Subjects.");
    EXPECT_EQ(Items().size(), 4u);
}

TEST_F(Subjects, ChoosingASubjectGoesToItsAppendAndHidesTheDialogUnlessKept) {
    Start({Forum()});
    OpenList();
    Choose(2); // "Re: Disk cache", subject line 14 in the append from line 13
    EXPECT_EQ(Data().TopLine, 13);
    EXPECT_FALSE(isVisible(Dialog()));

    Command(CMD_SUBJECT_LIST);
    sendItem(Dialog(), ID_SUBJECT_KEEP, msg::ButtonSetCheck, 1);
    Choose(1);
    EXPECT_EQ(Data().TopLine, 5);
    EXPECT_TRUE(isVisible(Dialog()));
}

TEST_F(Subjects, ASubjectBeforeAnyHeaderGoesToItsLineWithNoMoreAppends) {
    Start({WriteForum("FORA\\EARLY.FOR", {"Notes", "Subject: before the first append", "a line",
                                          Header("EARLY", 1), "Subject: topic 1", "text"})});
    OpenList();
    ASSERT_EQ(Items(), (std::vector<std::string>{"1 1 before the first append", "1 4 topic 1"}));
    Choose(0);
    EXPECT_EQ(Data().TopLine, 1);
    EXPECT_EQ(MessageLine(), "No more appends !");
}

TEST_F(Subjects, OneAppendViewPreselectsTheCurrentAppendsSubject) {
    Start({Forum()});
    OpenList();
    struct Case {
        int topLine; // -1: the whole forum
        int selected;
    };
    const Case cases[] = {
        {13, 2}, // "Re: Disk cache"
        {9, 0},  // "DISK CACHE": the first item that holds it, letter case aside
        {21, 3}, // "Archivers"
        {-1, 0}, // no append shown: the first item
    };
    for (const Case& c : cases) {
        // The same command enters and leaves the one-append view, so the view left by the previous
        // case is ended before TopLine is set for the next.
        if (Data().OneAppend)
            Command(CMD_ONE_APPEND);
        if (c.topLine >= 0) {
            Data().TopLine = c.topLine;
            Command(CMD_ONE_APPEND);
            ASSERT_EQ(Data().AppStart, c.topLine);
        }
        // The list is built again so that the selection read belongs to this case's view and not
        // to the one before.
        Click(ID_SUBJECT_REFRESH);
        WaitForList();
        EXPECT_EQ(Selected(), c.selected) << c.topLine;
    }
}

TEST_F(Subjects, AWindowWithoutLinesGetsAnEmptyListAndItsPointerBack) {
    StartEmpty();
    OpenList();
    EXPECT_EQ(Items().size(), 0u);
    EXPECT_EQ(CountLine(), "0 Subjects.");
    EXPECT_FALSE(PointerIsWait());
    // Even with nothing to list the request must end: a flag left set would keep WaitForList
    // waiting until its timeout.
    EXPECT_EQ(Data().SubjectsBusy, 0);
}

TEST_F(Subjects, ALoadRefreshesAnOpenListAndEmptiesAHiddenOne) {
    Start({Forum()});
    OpenList();
    const std::string other =
        WriteForum("FORA\\OTHER.FOR", ForumLines("OTHER", {{1, 1, "Only one", {}, {}}}));
    // The path travels as a heap string because a posted message is handled after this statement
    // ends; the test keeps no pointer to it and does not delete it.
    post(Main().hwndClient, UM_LOADFILE, fromPointer(new std::string(other)));
    Settle();
    WaitForList();
    EXPECT_EQ(Items(), (std::vector<std::string>{"1 2 Only one"}));
    EXPECT_EQ(CountLine(), "1 Subjects.");

    Click(ID_CANCEL);
    post(Main().hwndClient, UM_LOADFILE, fromPointer(new std::string(Forum())));
    Settle();
    WaitForList();
    // The hidden list is emptied, not rebuilt; the next command finds no valid items and builds
    // all four.
    EXPECT_EQ(Items().size(), 0u);
    Command(CMD_SUBJECT_LIST);
    WaitForList();
    EXPECT_EQ(Items().size(), 4u);
}

TEST_F(Subjects, ALoadWhileTheListIsBuiltWaitsForTheBuilderAndShowsTheNewForum) {
    std::vector<AppendSpec> many;
    for (int i = 1; i <= 3000; ++i)
        many.push_back({i, 2, "subject " + std::to_string(i % 700), {}, {}});
    // The 3000 appends share 700 subjects (i % 700), so an answer for this forum could not be
    // mistaken for the single item expected at the end.
    Start({WriteForum("FORA\\MANY.FOR", ForumLines("MANY", many))});
    const std::string other =
        WriteForum("FORA\\OTHER.FOR", ForumLines("OTHER", {{1, 1, "Only one", {}, {}}}));
    // The refresh and the load reach the window before the worker's answer.
    Command(CMD_SUBJECT_LIST);
    post(Main().hwndClient, UM_LOADFILE, fromPointer(new std::string(other)));
    Settle();
    WaitForList();
    EXPECT_EQ(Items(), (std::vector<std::string>{"1 2 Only one"}));
    EXPECT_FALSE(PointerIsWait());
}

TEST_F(Subjects, ClosingAWindowTakesItsDialogAlong) {
    Start({Forum()});
    OpenList();
    const Window dialog = Dialog();
    BrowseWindow& first = Main();
    // Scripted before the command, since the new window brings up the file dialog, which is
    // cancelled here. The second window keeps the process going while the first one closes.
    testdrive::scriptDialog(FDLG_TEMPLATE,
                            [](Window shown) { testdrive::clickButton(item(shown, kIdCancel)); });
    Command(CMD_NEW_WINDOW);
    ASSERT_EQ(Process().windowCount, 2);
    Command(CMD_CLOSE, &first);
    processPendingMessages();
    EXPECT_EQ(Process().windowCount, 1);
    EXPECT_FALSE(isWindow(dialog));
    EXPECT_FALSE(PointerIsWait());
}

TEST_F(Subjects, TheDialogKeepsItsRectangleAndMinimumSize) {
    Start({Forum()});
    OpenList();
    const Rect shown = windowRect(Dialog());
    // The settings record is packed: its fields are read by name.
    auto saved = [this](int i) { return Data().settings.SubjectDlgRect[i]; };
    // The stored order is left, bottom, right, top. These are edges, not sizes, and the vertical
    // axis points up, so the height is element 3 minus element 1.
    EXPECT_EQ(saved(0), shown.left);
    EXPECT_EQ(saved(1), shown.bottom);
    EXPECT_EQ(saved(2), shown.right);
    EXPECT_EQ(saved(3), shown.top);

    // Position and size both change, so a record that followed only one of them would fail below.
    setWindowPos(Dialog(), shown.left + 10, shown.bottom + 20, shown.width() + 60,
                 shown.height() + 40);
    processPendingMessages();
    const Rect moved = windowRect(Dialog());
    EXPECT_EQ(saved(0), moved.left);
    EXPECT_EQ(saved(2) - saved(0), moved.width());
    EXPECT_EQ(saved(3) - saved(1), moved.height());
    // "Cancel" keeps its place against the right border; the list fills the width.
    const Rect client = clientRect(Dialog());
    const Rect cancel = windowRect(item(Dialog(), ID_CANCEL));
    const Rect list = windowRect(item(Dialog(), ID_SUBJECT_LIST));
    EXPECT_LT(client.width() - cancel.right, 20);
    // Equal margins on both sides show that the list was stretched with the dialog.
    EXPECT_EQ(list.left, client.width() - list.right);
    EXPECT_GT(list.bottom, windowRect(item(Dialog(), ID_SUBJECT_COUNT)).top - 2);

    // A size of 10 by 10 is below the minimum, so the dialog must end up larger both ways.
    setWindowPos(Dialog(), moved.left, moved.bottom, 10, 10);
    processPendingMessages();
    EXPECT_GT(windowRect(Dialog()).width(), 10);
    EXPECT_GT(windowRect(Dialog()).height(), 10);
}

} // namespace
} // namespace talvorn::testing
