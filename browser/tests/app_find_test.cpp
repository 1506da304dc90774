// Find, marked text, bookmarks and the clipboard in a browse window, driven
// as a user does: the "Search" dialog, the mouse, the bookmark list and the
// copy commands.

#include "browser/tests/app_fixture.h"

#include "browser/app/find_commands.h"
#include "browser/core/bookmark_ring.h"
#include "browser/core/marks.h"
#include "browser/core/reader.h"
#include "winsys/clipboard.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/help.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace talvorn::testing {
namespace {

using namespace winsys;

// Searches, marks, bookmarks and copies text in a browse window, using menu commands, keys and
// mouse events, with dialogs answered by scripts registered beforehand. The helpers write forums
// with known text, turn line numbers into mouse points and drag marks; the tests then read the
// window's data, the clipboard, the message line and the recorded boxes and alarms. Line indexes
// such as CurLine count from 0, while MarkFirst and MarkLast count from 1, with 0 for no mark.
// Marking with the mouse also adds to a bookmark ring shared by the whole process.
class Finding : public BrowserTest {
protected:
    // The ring belongs to the process and not to the window, so bookmarks left here would show up
    // in the next test.
    void TearDown() override {
        browser::ProcessBookmarkRing().Clear();
        BrowserTest::TearDown();
    }

    // A forum whose appends 1 and 3 hold "needle" (twice on one line of 1).
    std::string NeedleForum() {
        // The vector counts from 0 and the appends from 1: appends[0] is append 1 and appends[2]
        // is append 3.
        std::vector<AppendSpec> appends = Appends(1, 4);
        appends[0].extra = {"needle one needle"};
        appends[2].extra = {"a needle"};
        return WriteForum("FORA\\N.FOR", ForumLines("N", appends));
    }

    // CMD_ONE_APPEND switches back and forth, so it is sent only when the one-append view is on;
    // sent blindly it could turn that view on.
    void NormalView() {
        if (Data().OneAppend)
            Command(CMD_ONE_APPEND);
    }

    // The next "Search" dialog takes text with the options given.
    void AnswerSearch(const std::string& text, bool reverse, bool inCurrentAppend = false) {
        // The script runs after this helper has returned, so it captures by value; references to
        // the arguments would be dangling by then.
        testdrive::scriptDialog(DLG_FIND, [=](Window dialog) {
            setItemText(dialog, ID_FIND_ENTRY, text);
            sendItem(dialog, ID_FIND_REVERSE, msg::ButtonSetCheck, reverse ? 1 : 0);
            sendItem(dialog, ID_FIND_IN_APPEND, msg::ButtonSetCheck, inCurrentAppend ? 1 : 0);
            testdrive::clickButton(item(dialog, ID_SET));
        });
    }

    // Gives the index of the first line that equals text as a whole, or -1 if there is none. The
    // result is in the same counting as CurLine.
    int LineOf(const std::string& text) {
        const browser::BrowserWindowData& d = Data();
        for (int line = d.FirstLine; line < d.LineCount; ++line)
            if (text == browser::LineText(d, line))
                return line;
        return -1;
    }

    // A client point on line (counted from 0) of the window, in column 2.
    Point PointOnLine(int line) {
        const browser::BrowserWindowData& d = Data();
        return Point{3 * d.CharWidth,
                     d.ClientHeight - 1 - (line - d.TopLine) * d.LineHeight - d.LineHeight / 2};
    }

    // Button 1 down, a move and up on one line: that line is marked.
    void MarkLine(int line) {
        // The button is released on the line where it went down, so MarkFirst and MarkLast come
        // out equal. The release also puts a bookmark of the line into the ring.
        const Window client = Main().hwndClient;
        testdrive::mouseDown(client, 1, PointOnLine(line));
        testdrive::mouseMove(client, PointOnLine(line));
        testdrive::mouseUp(client, 1, PointOnLine(line));
        processPendingMessages();
    }

    void Focus() {
        activateWindow(Main().hwndFrame);
        setFocus(Main().hwndClient);
        processPendingMessages();
        // An ASSERT in a helper leaves only the helper; the test itself goes on after a failure
        // here.
        ASSERT_EQ(focusWindow(), Main().hwndClient);
    }

    bool FindNextEnabled() { return isMenuItemEnabled(frameMenu(Main().hwndFrame), CMD_FIND_NEXT); }

    std::vector<std::string> BoxTitles() {
        std::vector<std::string> titles;
        for (const MessageBoxRecord& record : recordedMessageBoxes())
            titles.push_back(record.title);
        return titles;
    }
};

TEST_F(Finding, ReverseSearchGoesUpLineByLineAndFindNextContinuesAboveTheLastHit) {
    Start({NeedleForum()});
    NormalView();
    ShowLines(40);
    // A reference to the live window data, so the checks after each command see the new values.
    const browser::BrowserWindowData& d = Data();
    const int first = LineOf("needle one needle");
    const int second = LineOf("a needle");
    ASSERT_GT(second, first);

    // A reverse search meets the lower of the two lines first.
    AnswerSearch("needle", true);
    Command(CMD_FIND);
    EXPECT_EQ(d.CurLine, second);
    EXPECT_EQ(d.MatchColumn, 2);
    EXPECT_EQ(d.FoundShown, 1);
    EXPECT_STREQ(d.FoundText, "needle");
    EXPECT_TRUE(FindNextEnabled());

    // One line above, and within that line the first occurrence.
    Command(CMD_FIND_NEXT);
    EXPECT_EQ(d.CurLine, first);
    EXPECT_EQ(d.MatchColumn, 0);

    // Drops earlier records, so that the lists compared below hold only the box of the next
    // command.
    clearMessageBoxRecords();
    // The line of the last hit has a second "needle" at column 11, but the search goes on above
    // that line, where there is none.
    Command(CMD_FIND_NEXT);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Could not find string 'needle'!"});
    EXPECT_EQ(BoxTitles(), std::vector<std::string>{"TALVORNA - String Not Found"});
    // A failed search leaves the current line alone and turns Find next off.
    EXPECT_EQ(d.CurLine, first);
    EXPECT_FALSE(FindNextEnabled());
}

TEST_F(Finding, ForwardSearchFindsEveryOccurrenceInOrder) {
    Start({NeedleForum()});
    NormalView();
    ShowLines(40);
    const browser::BrowserWindowData& d = Data();
    AnswerSearch("NEEDLE", false); // not case-sensitive
    Command(CMD_FIND);
    // Collects line and column of the first hit and of two more. In "needle one needle" the second
    // word starts at 7 + 4 = 11, so forward, unlike in reverse, one line gives two hits.
    std::vector<std::pair<int, int>> hits = {{d.CurLine, d.MatchColumn}};
    for (int i = 0; i < 2; ++i) {
        Command(CMD_FIND_NEXT);
        hits.push_back({d.CurLine, d.MatchColumn});
    }
    const int first = LineOf("needle one needle");
    const std::vector<std::pair<int, int>> expected = {
        {first, 0}, {first, 11}, {LineOf("a needle"), 2}};
    EXPECT_EQ(hits, expected);
    // Lower case, although the dialog was given "NEEDLE".
    EXPECT_STREQ(d.FoundText, "needle");
}

TEST_F(Finding, SearchInTheCurrentAppendReportsHitsElsewhereAsNotFound) {
    Start({NeedleForum()});
    // A window lower than the forum, so the normal view keeps the first
    // append at the top whatever the frame's size.
    ShowLines(4);
    // The command is a switch, so the pair ends in the view it began with; what it settles is
    // which append is shown.
    Command(CMD_ONE_APPEND);
    Command(CMD_ONE_APPEND); // one-append view of the first append
    Command(CMD_NEXT_APPEND);
    // Not const, as the test sets CurLine itself.
    browser::BrowserWindowData& d = Data();
    ASSERT_EQ(d.AppStart, HeaderLine("N", 2));
    // Starts the search at the header of append 2, which holds no "needle", while appends 1 and 3
    // on either side do.
    d.CurLine = d.AppStart;

    clearMessageBoxRecords();
    AnswerSearch("needle", false, true);
    Command(CMD_FIND);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Could not find string 'needle'!"});
    EXPECT_EQ(d.CurLine, HeaderLine("N", 2));
    // The view must not have moved to another append either.
    EXPECT_EQ(d.AppStart, HeaderLine("N", 2));
    EXPECT_EQ(d.FoundShown, 0);
    EXPECT_FALSE(FindNextEnabled());

    // Over all appends it is found in the next one.
    AnswerSearch("needle", false, false);
    // CurLine is still in append 2 after the failure, so the first hit going forward is in append
    // 3, and the one-append view moves there with it.
    Command(CMD_FIND);
    EXPECT_EQ(d.CurLine, LineOf("a needle"));
    EXPECT_EQ(d.AppStart, HeaderLine("N", 3));
}

TEST_F(Finding, TheDialogShowsTheOptionsAndRefusesAnEmptyString) {
    Start({NeedleForum()});
    NormalView();
    // The starting values are the opposite of what is expected below, so a script that never ran
    // makes the test fail.
    bool inAppendEnabled = true;
    int found = -1;
    testdrive::scriptDialog(DLG_FIND, [&](Window dialog) {
        inAppendEnabled = isEnabled(item(dialog, ID_FIND_IN_APPEND));
        setItemText(dialog, ID_FIND_ENTRY, "");
        // Set with an empty entry shows the box and leaves the dialog open, so the script can go
        // on to enter a text.
        testdrive::clickButton(item(dialog, ID_SET));
        found = BoxShown("You must enter a string before pressing 'Find'!") ? 1 : 0;
        setItemText(dialog, ID_FIND_ENTRY, "needle");
        sendItem(dialog, ID_FIND_CASE, msg::ButtonSetCheck, 1);
        testdrive::clickButton(item(dialog, ID_SET));
    });
    Command(CMD_FIND);
    EXPECT_FALSE(inAppendEnabled); // normal view
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Data().CaseSensitive, 1);
    EXPECT_EQ(Data().CurLine, LineOf("needle one needle"));

    // The next time the dialog shows the text, all of it selected.
    std::string shown;
    MsgResult selection = 0;
    bool caseChecked = false;
    testdrive::scriptDialog(DLG_FIND, [&](Window dialog) {
        shown = itemText(dialog, ID_FIND_ENTRY);
        // The answer packs the start of the selection in the low word and its end in the high
        // word: 0 and 6 cover the six letters of "needle".
        selection = sendItem(dialog, ID_FIND_ENTRY, msg::EntryQuerySelection);
        caseChecked = sendItem(dialog, ID_FIND_CASE, msg::ButtonQueryCheck) == 1;
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_FIND);
    EXPECT_EQ(shown, "needle");
    EXPECT_EQ(lowWord(selection), 0);
    EXPECT_EQ(highWord(selection), 6);
    EXPECT_TRUE(caseChecked);

    // "Help" shows the search's help panel.
    ASSERT_NE(Process().help, nullptr);
    testdrive::scriptDialog(DLG_FIND, [&](Window dialog) {
        // Help does not end the dialog, so Cancel still has to follow.
        testdrive::clickButton(item(dialog, ID_FIND_HELP));
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_FIND);
    EXPECT_EQ(QueryHelpViewer(Process().help).panel, 2046);
    // Closed here so that the help key has to bring the viewer up again; visible is checked for
    // that below.
    CloseHelpViewer(Process().help);
    // So does the help key.
    testdrive::scriptDialog(DLG_FIND, [&](Window dialog) {
        testdrive::pressKey(item(dialog, ID_FIND_ENTRY), 0, vkey::F1);
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_FIND);
    EXPECT_TRUE(QueryHelpViewer(Process().help).visible);
    EXPECT_EQ(QueryHelpViewer(Process().help).panel, 2046);
    CloseHelpViewer(Process().help);
}

TEST_F(Finding, AButton2DoubleClickSearchesTheWordUnderThePointer) {
    Start({NeedleForum()});
    NormalView();
    ShowLines(40);
    const int line = LineOf("a needle");
    std::string shown;
    MsgResult selection = -1;
    testdrive::scriptDialog(DLG_FIND, [&](Window dialog) {
        shown = itemText(dialog, ID_FIND_ENTRY);
        selection = sendItem(dialog, ID_FIND_ENTRY, msg::EntryQuerySelection);
        testdrive::clickButton(item(dialog, ID_SET));
    });
    browser::BrowserWindowData& d = Data();
    Point p = PointOnLine(line);
    // The text begins one character width from the left edge. With CharWidth 8, x is 8 + 32 + 1 =
    // 41, one pixel inside column 4.
    p.x = d.CharWidth + 4 * d.CharWidth + 1; // column 4, inside "needle"
    testdrive::mouseDoubleClick(Main().hwndClient, 2, p);
    Settle();
    // The word is taken together with the blank in front of it.
    EXPECT_EQ(shown, " needle");
    EXPECT_EQ(lowWord(selection), highWord(selection)); // not selected
    // Searched from the top of the window: the text with its blank is first
    // on the line above.
    EXPECT_EQ(d.CurLine, LineOf("needle one needle"));
    // The "needle" at column 0 has no blank before it and does not match; the blank before the
    // second one is at column 10.
    EXPECT_EQ(d.MatchColumn, 10);
}

TEST_F(Finding, Button2ClearsTheFoundTextAndTheMarkWithATone) {
    Start({NeedleForum()});
    NormalView();
    ShowLines(40);
    Focus();
    MarkLine(3);
    AnswerSearch("needle", false);
    Command(CMD_FIND);
    ASSERT_EQ(Data().FoundShown, 1);
    // The search has left the mark in place, so both are there to be cleared.
    ASSERT_EQ(Data().MarkFirst, 4);
    clearMessageBoxRecords();
    testdrive::mouseDown(Main().hwndClient, 2, PointOnLine(2));
    processPendingMessages();
    EXPECT_EQ(Data().FoundShown, 0);
    EXPECT_EQ(Data().MarkFirst, 0);
    EXPECT_EQ(Data().MarkLast, 0);
    bool toned = false;
    for (const AlarmRecord& record : recordedAlarms())
        toned = toned || (record.isTone && record.frequency == 400 && record.durationMs == 80);
    EXPECT_TRUE(toned);
}

TEST_F(Finding, AMarkDraggedBelowTheWindowGrowsALineATickAndScrolls) {
    Start({WriteForum("FORA\\L.FOR", ForumLines("L", Appends(1, 12)))});
    NormalView();
    ShowLines(8);
    Focus();
    browser::BrowserWindowData& d = Data();
    const Window client = Main().hwndClient;
    testdrive::mouseDown(client, 1, PointOnLine(2));
    // Without the capture the window would get no moves once the pointer is below its client area.
    EXPECT_EQ(mouseCapture(), client);
    EXPECT_NE(Main().markPointer, 0u);
    EXPECT_EQ(currentPointer(), Main().markPointer);
    EXPECT_TRUE(PaintKeepsBackground(Main()));
    // y counts up from the bottom edge, so a negative y lies below the window.
    testdrive::mouseMove(client, Point{10, -20}); // below the client
    processPendingMessages();
    // Whole lines only. With page 8 and TopLine 0, lastShown is 9: eight whole lines and the one
    // partly shown.
    const int page = d.ClientHeight / d.LineHeight;
    const int lastShown = d.TopLine + page + 1; // the partly shown line, counted from 1
    EXPECT_EQ(d.MarkFirst, 3);
    EXPECT_EQ(d.MarkLast, lastShown);
    // Kept from before the timer runs, to compare the scrolling with the growth of the mark.
    const int top = d.TopLine;

    // The 100 ms timer: a line per tick, the view following.
    ASSERT_TRUE(processMessagesUntil([&] { return d.MarkLast >= lastShown + 3; }, 20000));
    // The mark and the view move by the same number of lines, however many ticks have passed.
    EXPECT_EQ(d.MarkLast - lastShown, d.TopLine - top);
    EXPECT_EQ(d.MarkFirst, 3);
    // Stays 0, as the forum still has lines below the mark.
    EXPECT_EQ(d.MarkAtEnd, 0);

    clearMessageBoxRecords();
    testdrive::mouseUp(client, 1, Point{10, -20});
    processPendingMessages();
    EXPECT_EQ(mouseCapture(), kNoWindow);
    EXPECT_EQ(currentPointer(), systemPointer(SystemPointer::Arrow));
    EXPECT_FALSE(PaintKeepsBackground(Main()));
    const int marked = d.MarkLast;
    // The condition is never true, so this handles messages for the full 300 ms, long enough for
    // three ticks if the timer were still running.
    processMessagesUntil([] { return false; }, 300); // the timer has stopped
    EXPECT_EQ(d.MarkLast, marked);
    bool noted = false;
    for (const AlarmRecord& record : recordedAlarms())
        noted = noted || (!record.isTone && record.kind == Alarm::Note);
    EXPECT_TRUE(noted);
    // The whole drag makes one bookmark, not one for each line it passed.
    ASSERT_EQ(browser::ProcessBookmarkRing().Size(), 1);
    // The entry is for the first line of the mark and shows its index from 0: MarkFirst 3 is index
    // 2.
    EXPECT_EQ(browser::ProcessBookmarkRing().Entry(0), "    2 Subject: topic 1");
}

TEST_F(Finding, MarkedLinesAreCopiedWithCrLfAndAMarkBelowAShortForumStopsAtItsLastLine) {
    Start({WriteForum("FORA\\S.FOR", {"Intro", "second", "third"})});
    NormalView();
    ShowLines(20);
    Focus();
    const Window client = Main().hwndClient;
    testdrive::mouseDown(client, 1, PointOnLine(1));
    testdrive::mouseMove(client, PointOnLine(12)); // far below the last line
    testdrive::mouseUp(client, 1, PointOnLine(12));
    processPendingMessages();
    EXPECT_EQ(Data().MarkFirst, 2);
    EXPECT_EQ(Data().MarkLast, 3);
    Key(vkey::Insert, keyflag::Shift); // "C~opy marked text"
    // The last line gets its CR and LF as well.
    EXPECT_EQ(clipboardText().value_or(""), "second\r\nthird\r\n");

    // Nothing marked: the error alarm.
    testdrive::mouseDown(client, 2, PointOnLine(0));
    clearMessageBoxRecords();
    // The press of button 2 has removed the mark, so there is nothing to copy.
    Command(CMD_COPY_MARKED);
    bool error = false;
    for (const AlarmRecord& record : recordedAlarms())
        error = error || (!record.isTone && record.kind == Alarm::Error);
    EXPECT_TRUE(error);
}

TEST_F(Finding, TheTwentyFirstBookmarkOverwritesTheFirstAndAChosenOneIsFoundAgain) {
    Start({WriteForum("FORA\\B.FOR", ForumLines("B", Appends(1, 6)))});
    NormalView();
    ShowLines(30);
    Focus();
    Command(CMD_BOOKMARK_LIST);
    EXPECT_EQ(MessageLine(), "There are no bookmarks in the list.");

    for (int line = 0; line < 21; ++line)
        MarkLine(line);
    std::vector<std::string> listed;
    testdrive::scriptDialog(DLG_BOOKMARKS, [&](Window dialog) {
        const int count =
            static_cast<int>(sendItem(dialog, ID_BOOKMARK_LIST, msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i) {
            char text[64] = {};
            sendItem(dialog, ID_BOOKMARK_LIST, msg::ListQueryItemText, makeParam(i, sizeof text),
                     fromPointer(text));
            listed.push_back(text);
        }
        // Enter on the fifth entry.
        sendItem(dialog, ID_BOOKMARK_LIST, msg::ListSelectItem, 4, 1);
        send(dialog, msg::Control, makeParam(ID_BOOKMARK_LIST, notify::ListEnter),
             static_cast<MsgParam>(item(dialog, ID_BOOKMARK_LIST)));
    });
    Command(CMD_BOOKMARK_LIST);
    // Asserted, because the checks below index up to listed[19].
    ASSERT_EQ(listed.size(), 20u);
    const browser::BrowserWindowData& d = Data();
    // Builds an entry as the ring does: the index in five places, a blank and at most 43
    // characters of the line. For indexes of up to five digits that is at most 49 characters,
    // which fits the buffer.
    auto entry = [&d](int line) {
        char text[64];
        std::snprintf(text, sizeof text, "%5d %.43s", line, browser::LineText(d, line));
        return std::string(text);
    };
    EXPECT_EQ(listed[0], entry(20)); // the 21st took the first place
    EXPECT_EQ(listed[1], entry(1));
    EXPECT_EQ(listed[19], entry(19));
    EXPECT_EQ(d.CurLine, 4);
    EXPECT_EQ(d.FoundShown, 1);

    Command(CMD_CLEAR_BOOKMARKS);
    Command(CMD_BOOKMARK_LIST);
    EXPECT_EQ(MessageLine(), "There are no bookmarks in the list.");
}

TEST_F(Finding, ABookmarkOfALongerForumIsRefusedInAShortOne) {
    Start({WriteForum("FORA\\B.FOR", ForumLines("B", Appends(1, 6)))});
    browser::ProcessBookmarkRing().Add(" 3998 a line of another window's forum");
    bool stayed = false;
    testdrive::scriptDialog(DLG_BOOKMARKS, [&](Window dialog) {
        sendItem(dialog, ID_BOOKMARK_LIST, msg::ListSelectItem, 0, 1);
        send(dialog, msg::Control, makeParam(ID_BOOKMARK_LIST, notify::ListEnter),
             static_cast<MsgParam>(item(dialog, ID_BOOKMARK_LIST)));
        // Read before Cancel, which would end the dialog in any case.
        stayed = isModalRunning(dialog);
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    const int current = Data().CurLine;
    Command(CMD_BOOKMARK_LIST);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Data().CurLine, current);
}

// Lines of a forum whose append 1, with each line's LF and a closing NUL,
// takes exactly `bytes` bytes.
std::vector<std::string> ForumWithAppendOf(int bytes) {
    std::vector<std::string> lines = {"Intro", Header("C", 1), "Subject: big"};
    // The closing NUL is counted from the start.
    int used = 1;
    // Begins at 1, because "Intro" comes before the first header and is not part of append 1.
    for (std::size_t i = 1; i < lines.size(); ++i)
        used += static_cast<int>(lines[i].size()) + 1;
    while (used < bytes) {
        // A line takes length + 1 bytes with its LF, so the last one is cut to end exactly at
        // bytes. With 35 bytes left, length is 34; with 1 left it is 0, an empty line. The sum
        // therefore cannot go past bytes.
        const int length = std::min(70, bytes - used - 1);
        lines.push_back(std::string(static_cast<std::size_t>(length), 'c'));
        used += length + 1;
    }
    // The header of append 2 ends append 1.
    lines.push_back(Header("C", 2));
    lines.push_back("Subject: small");
    return lines;
}

TEST_F(Finding, AnAppendOf65535BytesIsCopiedAndOneByteMoreIsRefused) {
    const std::vector<std::string> lines = ForumWithAppendOf(65535);
    Start({WriteForum("FORA\\C.FOR", lines)});
    browser::BrowserWindowData& d = Data();
    if (!d.OneAppend)
        Command(CMD_ONE_APPEND);
    ASSERT_EQ(d.AppStart, HeaderLine("C", 1));
    Key(vkey::Insert, keyflag::Ctrl); // "Cop~y append"
    std::string expected;
    // Skips "Intro" at the front and the two lines of append 2 at the end.
    for (std::size_t i = 1; i + 2 < lines.size(); ++i)
        expected += lines[i] + "\n";
    // One less than 65535, because the closing NUL is not part of the string.
    ASSERT_EQ(expected.size(), 65534u);
    EXPECT_EQ(clipboardText().value_or(""), expected);
    EXPECT_EQ(MessageLine(), "Current append copied to clipboard");
    Stop();

    clearMessageBoxRecords();
    // One byte more than the forum above, to check the other side of the limit.
    Start({WriteForum("FORA\\D.FOR", ForumWithAppendOf(65536))});
    if (!Data().OneAppend)
        Command(CMD_ONE_APPEND);
    Command(CMD_COPY_APPEND);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "The size of an append must be lower than 64k for this operation."});
    EXPECT_EQ(clipboardText().value_or(""), expected); // unchanged
}

// The picture of the dialog over a highlighted match for the documentation:
// TALVORN_FIND_PICTURE=<directory> writes the window and the dialog there,
// with the dialog's offset in the window (see docs/ARCHITECTURE.md).
TEST_F(Finding, PictureOfTheDialogOverAMatch) {
    // Without the variable the test is skipped, so normal runs write no pictures.
    const char* directory = std::getenv("TALVORN_FIND_PICTURE");
    if (directory == nullptr)
        GTEST_SKIP() << "TALVORN_FIND_PICTURE is not set";
    std::vector<AppendSpec> appends = Appends(1, 3, 4);
    appends[1].extra = {"The big room is free on Friday for the users' group."};
    Start({WriteForum("FORA\\GROUP.FOR", ForumLines("GROUP", appends))});
    NormalView();
    ShowLines(22);
    AnswerSearch("big room", false);
    Command(CMD_FIND);
    ASSERT_EQ(Data().FoundShown, 1);
    const std::string out(directory);
    // Handles messages for 200 ms, so that the window is painted before it is captured.
    processMessagesUntil([] { return false; }, 200);
    // Taken before the dialog opens; the two pictures are separate, which is why the offset is
    // printed.
    testdrive::grabToPng(Main().hwndFrame, out + "/window.png");
    testdrive::scriptDialog(DLG_FIND, [&](Window dialog) {
        const Rect frame = windowRect(Main().hwndFrame);
        const Rect box = windowRect(dialog);
        // Beside the match, as a user would move it.
        moveWindow(dialog, frame.left + frame.width() - box.width() - 30, frame.bottom + 40);
        // Read again, because box still holds the place before the move.
        const Rect moved = windowRect(dialog);
        testdrive::grabToPng(dialog, out + "/dialog.png");
        // Pictures count down from the top and the desktop counts up, so the vertical offset is
        // frame.top - moved.top: 700 and 500 give +200.
        std::printf("offset +%d+%d\n", moved.left - frame.left, frame.top - moved.top);
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_FIND);

    // The bookmark list with two marks.
    browser::ProcessBookmarkRing().Add(browser::BookmarkEntry(Data(), 8));
    // Adds the entries directly, without the mouse, so no mark shows in the window.
    browser::ProcessBookmarkRing().Add(browser::BookmarkEntry(Data(), 13));
    testdrive::scriptDialog(DLG_BOOKMARKS, [&](Window dialog) {
        testdrive::grabToPng(dialog, out + "/bookmarks.png");
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_BOOKMARK_LIST);
}

} // namespace
} // namespace talvorn::testing
