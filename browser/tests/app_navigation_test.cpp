// Moving through a forum in a browse window: appends, pages, subjects,
// references, lines, refresh, scrolling and the message line.

#include "browser/tests/app_fixture.h"

#include "stddlgs/stddlgs.h"

#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace talvorn::testing {
namespace {

using namespace winsys;

// Tests that walk through C:\FORA\CONF\TEST.FOR and compare the window data after each step. The
// browser opens in one-append view, where AppStart is the header line of the append shown; a test
// of the whole forum first sends CMD_ONE_APPEND to switch that view off.
class Navigation : public BrowserTest {
protected:
    std::string OpenForum(const std::vector<AppendSpec>& appends) {
        const std::string path = WriteForum("FORA\\CONF\\TEST.FOR", ForumLines("TEST", appends));
        Start({path});
        return path;
    }
    int AppendShown() {
        // AppStart is turned back into an id by looking up the headers in turn, so ids have to
        // stay below 100; -1 means that no header matched.
        for (int id = 0; id < 100; ++id)
            if (HeaderLine("TEST", id) == Data().AppStart)
                return id;
        return -1;
    }
};

// Each direction is tried by command, button and key. Arriving at append 3 already gives the
// last-append message, while a step beyond it leaves the view alone and says that there are no
// more.
TEST_F(Navigation, NextAndPreviousAppendReportTheEnds) {
    OpenForum(Appends(1, 3));
    ASSERT_EQ(AppendShown(), 1);
    Command(CMD_NEXT_APPEND);
    EXPECT_EQ(AppendShown(), 2);
    EXPECT_EQ(MessageLine(), "");
    testdrive::clickButton(Main().hwndNext);
    // clickButton does not settle as Command, Key and Char do, so the test waits itself before it
    // checks.
    Settle();
    EXPECT_EQ(AppendShown(), 3);
    EXPECT_EQ(Data().AppEnd, Data().LineCount);
    EXPECT_EQ(MessageLine(), "This is the last append");
    Char('n');
    EXPECT_EQ(AppendShown(), 3);
    EXPECT_EQ(MessageLine(), "No more appends !");

    Char('p');
    EXPECT_EQ(AppendShown(), 2);
    testdrive::clickButton(Main().hwndPrev);
    Settle();
    EXPECT_EQ(AppendShown(), 1);
    Command(CMD_PREVIOUS_APPEND);
    EXPECT_EQ(AppendShown(), 1);
    EXPECT_EQ(MessageLine(), "No more appends !");
}

TEST_F(Navigation, NewForumOnLastAppendOpensTheFileDialog) {
    OpenForum(Appends(1, 2));
    Command(CMD_NEW_FORUM_ON_LAST);
    EXPECT_TRUE(isMenuItemChecked(frameMenu(Main().hwndFrame), CMD_NEW_FORUM_ON_LAST));
    int dialogs = 0;
    testdrive::scriptDialog(FDLG_TEMPLATE, [&](Window dialog) {
        ++dialogs;
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    // This step goes from append 1 to 2 and needs no dialog; the next one finds no further append
    // and opens the file dialog.
    Command(CMD_NEXT_APPEND);
    EXPECT_EQ(dialogs, 0);
    Command(CMD_NEXT_APPEND);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Navigation, PageKeysScrollAcrossAppendsInOneAppendView) {
    OpenForum(Appends(1, 3, 12));
    ShowLines(5);
    const browser::BrowserWindowData& d = Data();
    // Taken from the real client height, as the window need not come out at exactly five lines.
    const int page = d.ClientHeight / d.LineHeight;
    ASSERT_GE(page, 3);
    ASSERT_EQ(AppendShown(), 1);
    Key(vkey::PageDown);
    // A page keeps one old line in view: with five lines, the top goes from 1 to 5.
    EXPECT_EQ(d.TopLine, d.AppStart + page - 1);
    // Pages on while at least a full page is left before TopMax. The check of the append ends the
    // loop if the view moves on early, which the next expectation then reports.
    while (d.TopMax - page >= d.TopLine && AppendShown() == 1)
        Key(vkey::PageDown);
    EXPECT_EQ(AppendShown(), 1);
    Key(vkey::PageDown); // the last page of the append: on to the next one
    EXPECT_EQ(AppendShown(), 2);
    Key(vkey::PageUp); // at its top: back to the previous append
    EXPECT_EQ(AppendShown(), 1);

    // Without "Scrolling across appends" the pages stay in the append.
    Command(CMD_SCROLL_ACROSS);
    EXPECT_FALSE(isMenuItemChecked(frameMenu(Main().hwndFrame), CMD_SCROLL_ACROSS));
    Key(vkey::Home);
    EXPECT_EQ(d.TopLine, d.AppStart);
    Key(vkey::PageUp);
    EXPECT_EQ(AppendShown(), 1);
    Key(vkey::End);
    EXPECT_EQ(d.TopLine, d.TopMax);
    Key(vkey::PageDown);
    EXPECT_EQ(AppendShown(), 1);
    EXPECT_EQ(d.TopLine, d.TopMax);
}

TEST_F(Navigation, SubjectsAreFollowedWithShortReplyPrefixesOnly) {
    std::vector<AppendSpec> appends = Appends(1, 5);
    appends[0].subject = "alpha";
    appends[1].subject = "Re: Re: alpha"; // eight more characters: another subject
    appends[2].subject = "beta";
    appends[3].subject = "Re: alpha";
    appends[4].subject = "alpha";
    OpenForum(appends);
    // The search compares with the subject of the append now shown. From "alpha" (5 characters) it
    // passes over "Re: Re: alpha" (13) and stops at "Re: alpha" (9). From there the shorter
    // "alpha" of append 5 does not count, but on the way back "Re: Re: alpha" does, being four
    // characters longer.
    Char('s');
    EXPECT_EQ(AppendShown(), 4);
    Command(CMD_SUBJECT_FORWARD);
    EXPECT_EQ(AppendShown(), 4);
    EXPECT_EQ(MessageLine(), "No more appends with the same subject");
    Char('S'); // "Re: alpha" and four more characters
    EXPECT_EQ(AppendShown(), 2);
    Command(CMD_NEXT_APPEND);
    Command(CMD_NEXT_APPEND);
    Command(CMD_NEXT_APPEND);
    ASSERT_EQ(AppendShown(), 5);
    testdrive::clickButton(Main().hwndSubBack);
    Settle();
    EXPECT_EQ(AppendShown(), 4);
}

TEST_F(Navigation, AppendWithoutSubjectSaysSo) {
    // The second append does have a subject, so the message also shows that the search stops at
    // the end of append 1.
    std::vector<std::string> lines = {"Intro", Header("TEST", 1), "no subject here",
                                      Header("TEST", 2), "Subject: x"};
    Start({WriteForum("FORA\\CONF\\TEST.FOR", lines)});
    Char('s');
    EXPECT_EQ(MessageLine(), "This append has no subject !");
}

TEST_F(Navigation, ReferenceIsFollowedAndEscReturns) {
    std::vector<AppendSpec> appends = Appends(1, 3);
    // The reference repeats the time, user and node in append 1's header, so it is built from the
    // same DateOf.
    appends[2].extra = {"Ref: Append at " + DateOf(1) + " GMT from USER1 at NODE"};
    OpenForum(appends);
    Command(CMD_NEXT_APPEND);
    Command(CMD_NEXT_APPEND);
    ASSERT_EQ(AppendShown(), 3);
    Char('R');
    EXPECT_EQ(AppendShown(), 1);
    Key(vkey::Esc);
    EXPECT_EQ(AppendShown(), 3);
    // The buttons do the same.
    testdrive::clickButton(Main().hwndRefBack);
    Settle();
    EXPECT_EQ(AppendShown(), 1);
    testdrive::clickButton(Main().hwndRefForward);
    Settle();
    EXPECT_EQ(AppendShown(), 3);
}

TEST_F(Navigation, GoToLineAsksForANumberAndStopsAtTheLastLine) {
    OpenForum(Appends(1, 6));
    Command(CMD_ONE_APPEND); // the whole forum
    ShowLines(4);
    int runs = 0;
    testdrive::scriptDialog(DLG_GO_TO_LINE, [&](Window dialog) {
        ++runs;
        // The entry is still empty here, so Set brings up the message box and leaves the dialog
        // running; the second Set, with 17 entered, is accepted.
        testdrive::clickButton(item(dialog, ID_SET));
        EXPECT_TRUE(isModalRunning(dialog));
        setItemText(dialog, ID_GO_TO_LINE_ENTRY, "17");
        testdrive::clickButton(item(dialog, ID_SET));
    });
    Char('l');
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(BoxShown("You must enter a line number to go to..."));
    const browser::BrowserWindowData& d = Data();
    EXPECT_EQ(d.CurLine, 17);
    EXPECT_LE(d.TopLine, 17);
    EXPECT_GT(d.TopLine + d.ClientHeight / d.LineHeight, 17);

    testdrive::scriptDialog(DLG_GO_TO_LINE, [&](Window dialog) {
        setItemText(dialog, ID_GO_TO_LINE_ENTRY, "99999");
        testdrive::clickButton(item(dialog, ID_SET));
    });
    Command(CMD_GO_TO_LINE);
    // Six appends make 25 lines, so 99999 is cut to the last index, 24.
    EXPECT_EQ(d.CurLine, d.LineCount - 1);
    EXPECT_EQ(d.TopLine, d.TopMax);
}

TEST_F(Navigation, RefreshReloadsOnlyAChangedFile) {
    const std::string path = OpenForum(Appends(1, 2));
    Command(CMD_REFRESH);
    EXPECT_EQ(MessageLine(), "The file is up-to-date");
    const int before = Data().LineCount;
    const fs::path host = c() / "FORA" / "CONF" / "TEST.FOR";
    {
        std::ofstream out(host, std::ios::app | std::ios::binary);
        out << Header("TEST", 3) << "\r\nSubject: more\r\nnew text\r\n";
    }
    // The time is pushed ten seconds ahead because a write so soon after loading might leave a
    // file time that looks unchanged. The stream is closed by then; a later write would set the
    // time again.
    fs::last_write_time(host, fs::last_write_time(host) + std::chrono::seconds(10));
    Key(vkey::F1 + 5);
    EXPECT_EQ(Data().LineCount, before + 3);
    EXPECT_EQ(std::string(Data().FileName), path);
}

TEST_F(Navigation, KeysScrollTheWholeForumByLinesAndPages) {
    // Eight appends make 33 lines, which keeps both numbers in the status text at two digits; the
    // fixed spaces expected there depend on that.
    OpenForum(Appends(1, 8));
    Command(CMD_ONE_APPEND);
    ShowLines(5);
    const browser::BrowserWindowData& d = Data();
    const int page = d.ClientHeight / d.LineHeight;
    Key(vkey::Home, keyflag::Ctrl);
    EXPECT_EQ(d.TopLine, 0);
    EXPECT_FALSE(isEnabled(Main().hwndHomeButton));
    Key(vkey::Down);
    EXPECT_EQ(d.TopLine, 1);
    EXPECT_TRUE(isEnabled(Main().hwndHomeButton));
    Key(vkey::PageDown);
    EXPECT_EQ(d.TopLine, 1 + page - 1);
    Key(vkey::PageUp);
    EXPECT_EQ(d.TopLine, 0);
    Key(vkey::Up);
    EXPECT_EQ(d.TopLine, 0);
    Key(vkey::End, keyflag::Ctrl);
    EXPECT_EQ(d.TopLine, d.LineCount - page);
    EXPECT_EQ(Status(), "Line     " + std::to_string(d.TopLine + 1) + " of     " +
                            std::to_string(d.LineCount));
    testdrive::clickButton(Main().hwndHomeButton);
    Settle();
    EXPECT_EQ(d.TopLine, 0);
    // The scroll bar moves the view as well.
    send(Main().hwndClient, msg::VScroll, frameid::VertScroll,
         makeParam(7, scroll::SliderPosition));
    Settle();
    EXPECT_EQ(d.TopLine, 7);
}

TEST_F(Navigation, LongLinesScrollSidewaysByCharactersAndToTheirEnd) {
    std::vector<AppendSpec> appends = Appends(1, 2);
    appends[0].extra = {std::string(300, 'x')};
    OpenForum(appends);
    Command(CMD_ONE_APPEND);
    const browser::BrowserWindowData& d = Data();
    ASSERT_GT(d.HorzRange, 0);
    EXPECT_EQ(d.HorzPos, 0);
    Key(vkey::Right);
    EXPECT_EQ(d.HorzPos, static_cast<int>(std::lround(d.CharAdvance)));
    Key(vkey::Left);
    Key(vkey::Left);
    EXPECT_EQ(d.HorzPos, 0);
    // In the whole-forum view plain Home and End move sideways, whereas Ctrl with them goes to the
    // ends of the forum.
    Key(vkey::End);
    EXPECT_EQ(d.HorzPos,
              std::min(static_cast<int>(std::lround(d.CharAdvance * d.LongestLine)), d.HorzRange));
    EXPECT_TRUE(isEnabled(Main().hwndHomeButton));
    Key(vkey::Home);
    EXPECT_EQ(d.HorzPos, 0);
    send(Main().hwndClient, msg::HScroll, frameid::HorzScroll, makeParam(0, scroll::PageRight));
    Settle();
    // The product is rounded once: an advance of 7.3 gives 58 pixels for eight characters, not 8 *
    // 7 = 56.
    EXPECT_EQ(d.HorzPos, static_cast<int>(std::lround(8 * d.CharAdvance)));
}

// The bar's 16-bit positions reach the end of a line wider than 32767
// pixels: its last position shows the end, as End does.
TEST_F(Navigation, TheHorizontalBarReachesTheEndOfAVeryLongLine) {
    std::vector<AppendSpec> appends = Appends(1, 2);
    appends[0].extra = {std::string(9000, 'x')};
    OpenForum(appends);
    Command(CMD_ONE_APPEND);
    const browser::BrowserWindowData& d = Data();
    // At about 3.7 pixels a character, 9000 characters pass 32767. With a smaller range the test
    // would prove nothing, so it stops here.
    ASSERT_GT(d.HorzRange, 32767);
    const Window bar = frameControl(Main().hwndFrame, frameid::HorzScroll);
    const int last = highShort(send(bar, msg::ScrollQueryRange));
    EXPECT_GT(last, 0);
    send(Main().hwndClient, msg::HScroll, frameid::HorzScroll,
         makeParam(last, scroll::SliderPosition));
    Settle();
    EXPECT_EQ(d.HorzPos, d.HorzRange);
    EXPECT_EQ(scrollPosition(bar), last);
    send(Main().hwndClient, msg::HScroll, frameid::HorzScroll,
         makeParam(last / 2, scroll::SliderPosition));
    Settle();
    // The slack of a thousandth of the range covers the half that last / 2 may drop and bar steps
    // that are wider than one pixel.
    EXPECT_NEAR(d.HorzPos, d.HorzRange / 2, d.HorzRange / 1000.0);
}

TEST_F(Navigation, MessagesBeepUnlessBeepingIsOff) {
    OpenForum(Appends(1, 2));
    clearMessageBoxRecords();
    Command(CMD_NEXT_APPEND);
    ASSERT_EQ(MessageLine(), "This is the last append");
    auto notes = [] {
        int count = 0;
        // Tones are recorded in the same list and are left out of the count; the condition adds 0
        // or 1.
        for (const AlarmRecord& record : recordedAlarms())
            count += !record.isTone && record.kind == Alarm::Note;
        return count;
    };
    EXPECT_EQ(notes(), 1);
    Command(CMD_BEEP);
    EXPECT_FALSE(isMenuItemChecked(frameMenu(Main().hwndFrame), CMD_BEEP));
    Command(CMD_NEXT_APPEND);
    EXPECT_EQ(MessageLine(), "No more appends !");
    // The message still appears, but the count stays at the one note from before.
    EXPECT_EQ(notes(), 1);
}

TEST_F(Navigation, LineNumbersAreSwitchedByCtrlN) {
    OpenForum(Appends(1, 1));
    EXPECT_EQ(Data().settings.Flags & 1, 0);
    // pressKey is called directly because Char passes no modifier, and a plain n goes to the next
    // append.
    testdrive::pressKey(Main().hwndClient, 'n', 0, keyflag::Ctrl);
    Settle();
    EXPECT_EQ(Data().settings.Flags & 1, 1);
    EXPECT_TRUE(isMenuItemChecked(frameMenu(Main().hwndFrame), CMD_LINE_NUMBERS));
}

} // namespace
} // namespace talvorn::testing
