// The registered fora list dialog as the user sees it: the groups and marks,
// opening a forum from it, the path replacement, Delete, Search, Refresh and
// the R key, Cancel with and without Shift, auto-refresh, and the dialog
// outliving the window that opened it.

#include "browser/tests/app_fixture.h"

#include "stddlgs/stddlgs.h"

#include "browser/app/registered_dialog.h"
#include "browser/core/control_file.h"
#include "browser/core/registered.h"
#include "browser/core/settings.h"
#include "platform/dosfs.h"
#include "platform/filestamp.h"
#include "platform/profile.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/keystate.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"

#include <fstream>

namespace talvorn::testing {
namespace {

using namespace winsys;

// Works the registered list through keys, buttons and timer messages and reads its lines back as
// text. Register writes entries into the fora profile; a load compares the stamp in each entry
// with that of the file and sorts the fora into groups, so an entry saved with this stamp counts
// as changed. Loads run from the message queue, so the helpers that start one wait for it before a
// test looks at the list. Entries go in before the list is opened, since it does not reload by
// itself unless auto-refresh is on.
constexpr const char* kOldStamp = "460101000000"; // a stamp no file of the test has

// Holds no state of its own: the helpers look the dialog up on each call, so they keep working
// when it is hidden or gets another owner.
class RegisteredDialogTest : public BrowserTest {
protected:
    void TearDown() override {
        // The path replacement is not part of the fixture, so it is emptied here; otherwise the
        // next test would load its list with it.
        browser::ControlData().ReplaceOld.clear();
        browser::ControlData().ReplaceNew.clear();
        BrowserTest::TearDown();
    }

    // A forum file of three appends; its DOS path.
    std::string Forum(const std::string& dosName, int appends = 3) {
        // "FORA\\CONF\\ONE.FOR" gives "ONE.FOR" and then ONE, the forum name for the headers.
        // Without a backslash rfind gives npos, adding 1 wraps to 0, and the whole name is used.
        const std::string name = dosName.substr(dosName.rfind('\\') + 1);
        return WriteForum(dosName, ForumLines(name.substr(0, name.find('.')), Appends(1, appends)));
    }

    // Registered as LastWriteDate, this stamp makes a forum count as unchanged until its file gets
    // a new write time.
    std::string StampOf(const std::string& path) {
        std::string stamp;
        platform::FileStamp(path, stamp);
        return stamp;
    }

    // Registers a forum under name as a saved reading position leaves it.
    void Register(const std::string& name, bool lastAppend, const std::string& stamp) {
        // Two of the values steer the tests. lastAppend decides between fully and partially
        // viewed, and stamp decides whether the file counts as changed.
        platform::Profile& p = browser::ForaProfile();
        p.writeString(name, "TopAppDate", "10:00:00 on 93/06/10");
        p.writeString(name, "TopAppLine", "3");
        p.writeString(name, "NextAppLine", "9");
        p.writeString(name, "IsLastAppend", lastAppend ? "1" : "0");
        p.writeString(name, "TopAppByte", "0");
        p.writeString(name, "LastWriteDate", stamp);
        // The same for all fora whatever their real size; a forum whose stamp matches is still
        // listed as unchanged.
        p.writeString(name, "LastWriteSize", "100");
        p.writeString(name, "LastAppDate", "130610100000");
    }

    // A refresh is posted: its load starts once the queue is handled.
    void WaitForLoad() {
        // Without this first pass the posted refresh would not have begun, RegisteredListLoading
        // would still be false and the wait would end at once. The last pass handles what the load
        // itself has posted.
        processPendingMessages();
        processMessagesUntil([] { return !RegisteredListLoading(); }, 20000);
        processPendingMessages();
    }

    // F11 in the main window, and the load it starts.
    Window OpenList() {
        Key(vkey::F1 + 10);
        WaitForLoad();
        return RegisteredDialog();
    }

    Window List() { return item(RegisteredDialog(), ID_REGISTERED_LIST); }

    // A copy of the lines at this moment, group headers included, so it has to be taken again
    // after each load.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        const auto count = static_cast<int>(send(List(), msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i) {
            char text[100] = {};
            send(List(), msg::ListQueryItemText, makeParam(i, sizeof text), fromPointer(text));
            lines.emplace_back(text);
        }
        return lines;
    }

    std::string StatusText() { return itemText(RegisteredDialog(), ID_REGISTERED_STATUS); }

    void Select(int line) { send(List(), msg::ListSelectItem, line, 1); }

    void Press(int id) {
        testdrive::clickButton(item(RegisteredDialog(), id));
        // Returns quickly for a button that starts no load, so Press serves for all of them.
        WaitForLoad();
    }

    void Search(const std::string& text) {
        setItemText(RegisteredDialog(), ID_REGISTERED_SEARCH_ENTRY, text);
        Press(ID_REGISTERED_SEARCH);
    }

    int Selected() { return static_cast<int>(send(List(), msg::ListQuerySelection, -1)); }

    // Ticks of the dialog's refresh timer, as the timer would send them.
    void Ticks(int count) {
        // The ticks are sent directly, so no real time has to pass. The wait comes after the last
        // one, which is where the callers expect the reload.
        for (int i = 0; i < count; ++i)
            send(RegisteredDialog(), msg::Timer, kRegisteredTimerId, 0);
        WaitForLoad();
    }
};

TEST_F(RegisteredDialogTest, GroupsMarksAndTheCountLine) {
    StartEmpty();
    const std::string full = Forum("FORA\\TOOLERY\\FULL.FOR");
    const std::string grown = Forum("FORA\\HOSTNEWS\\GROWN.FOR");
    const std::string half = Forum("FORA\\HOSTNEWS\\HALF.FOR");
    const std::string halfChanged = Forum("FORA\\TOOLERY\\HALFNEW.FOR");
    // The four entries cover each pairing of last append seen or not with file changed or not.
    Register(full, true, StampOf(full));
    Register(grown, true, kOldStamp);
    Register(half, false, StampOf(half));
    Register(halfChanged, false, kOldStamp);

    const Window dialog = OpenList();
    ASSERT_NE(dialog, kNoWindow);
    EXPECT_TRUE(isVisible(dialog));
    EXPECT_EQ(windowText(dialog), "List of Registered Fora");
    const std::vector<std::string> lines = Lines();
    // Three headers and four fora.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "---------- Updated Since Last Viewed");
    // The 27 characters are the mark and a blank, the name padded to 15 and its directory padded
    // to 10. The rest of the line is not compared here.
    EXPECT_EQ(lines[1].substr(0, 27), "> GROWN          HOSTNEWS  ");
    EXPECT_EQ(lines[2], "---------- Partially Viewed");
    // Partially viewed whether or not the file changed, ">" when it did.
    EXPECT_EQ(lines[3].substr(0, 27), "> HALFNEW        TOOLERY   ");
    // HALF was registered before HALFNEW but stands below it, as lines run against the table order
    // within a group.
    EXPECT_EQ(lines[4].substr(0, 27), "  HALF           HOSTNEWS  ");
    EXPECT_EQ(lines[5], "---------- Fully Viewed");
    EXPECT_EQ(lines[6].substr(0, 27), "  FULL           TOOLERY   ");
    // The changed files are GROWN and HALFNEW; the count covers all groups and not just the first.
    EXPECT_EQ(StatusText(), "4 Fora (2 files changed)");
    // The first line is selected at the start, and it is a header, hence the disabled Delete
    // button.
    EXPECT_EQ(Selected(), 0);
    // A header line cannot be deleted; a forum line can.
    EXPECT_FALSE(isEnabled(item(dialog, ID_REGISTERED_DELETE)));
    Select(1);
    EXPECT_TRUE(isEnabled(item(dialog, ID_REGISTERED_DELETE)));
    EXPECT_TRUE(isEnabled(item(dialog, ID_REGISTERED_REFRESH)));
}

TEST_F(RegisteredDialogTest, AGrownFileMovesFromFullyViewedToUpdated) {
    StartEmpty();
    const std::string forum = Forum("FORA\\CONF\\GROWS.FOR", 2);
    Register(forum, true, StampOf(forum));
    OpenList();
    // One header and one forum: a group without fora gets no header.
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0], "---------- Fully Viewed");

    std::ofstream(c() / "FORA" / "CONF" / "GROWS.FOR", std::ios::app) << std::string(3000, 'x');
    // Moves the write time ahead, so that the stamp differs even if the whole test runs within one
    // second.
    platform::SetLastWrite(forum, std::time(nullptr) + 10);
    Press(ID_REGISTERED_REFRESH);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "---------- Updated Since Last Viewed");
    EXPECT_EQ(lines[1][0], '>');
    // Register saved 0 as TopAppByte, so the whole file counts as new: two short appends and the
    // 3000 added bytes, shown as 3k.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 5), "   3k"); // new since the top append
    EXPECT_EQ(StatusText(), "1 Fora (1 files changed)");
}

TEST_F(RegisteredDialogTest, OpeningAForumMarksItAndKeepsTheMarkUntilTheNextLoad) {
    StartEmpty();
    const std::string forum = Forum("FORA\\CONF\\NEWS.FOR");
    Register(forum, true, kOldStamp);
    const Window dialog = OpenList();
    ASSERT_EQ(Lines()[1][0], '>');

    Select(1);
    testdrive::pressKey(List(), '\r', vkey::Enter);
    Settle();
    EXPECT_FALSE(isVisible(dialog));
    // The dialog is hidden by now, but its list still exists and can be read.
    EXPECT_EQ(Lines()[1][0], '*');
    EXPECT_STREQ(Data().FileName, forum.c_str());
    EXPECT_EQ(browser::Registered().table[0].Viewed, browser::kViewedFromList);

    // The list shown again is not reloaded until asked; a reload from the
    // table keeps ">" away from the forum opened from it.
    Key(vkey::F1 + 10);
    EXPECT_TRUE(isVisible(dialog));
    EXPECT_EQ(Lines()[1][0], '*');
    Press(ID_CANCEL);
    Key(vkey::F1 + 10);
    testdrive::pressKey(List(), 'r');
    WaitForLoad();
    EXPECT_EQ(StatusText(), "1 Fora (0 files changed)");
    // Takes the last line, so the check does not depend on which group the forum is in.
    EXPECT_EQ(Lines().back()[0], '*');
}

TEST_F(RegisteredDialogTest, AReplacedPathIsListedAndOpenedWhileTheProfileKeepsTheOldOne) {
    StartEmpty();
    const std::string moved = Forum("NEWFORA\\CONF\\MOVED.FOR");
    // The registered path has no file; the stamp is that of the moved one, which lets the entry
    // match once the path is replaced.
    Register("C:\\OLDFORA\\CONF\\MOVED.FOR", true, StampOf(moved));
    // The old path is given in lower case and still matches the entry in capitals.
    // C:\\OLDFORA\\CONF\\MOVED.FOR is then opened as C:\\NEWFORA\\CONF\\MOVED.FOR, in capitals
    // although ReplaceNew is not.
    browser::ControlData().ReplaceOld = "c:\\oldfora";
    browser::ControlData().ReplaceNew = "C:\\NewFora";
    OpenList();
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[1].substr(0, 27), "  MOVED          CONF      ");

    Select(1);
    testdrive::pressKey(List(), '\r', vkey::Enter);
    Settle();
    EXPECT_STREQ(Data().FileName, "C:\\NEWFORA\\CONF\\MOVED.FOR");
    EXPECT_TRUE(browser::ForaProfile().hasKey("C:\\OLDFORA\\CONF\\MOVED.FOR", "TopAppDate"));

    // Delete removes the registration under the name it was saved with.
    Key(vkey::F1 + 10);
    Select(1);
    clearMessageBoxRecords();
    // The answer is queued before the button is pressed, because the box is shown and answered
    // inside that press.
    queueMessageBoxAnswer(mbid::Yes);
    Press(ID_REGISTERED_DELETE);
    ASSERT_FALSE(recordedMessageBoxes().empty());
    const MessageBoxRecord box = recordedMessageBoxes().front();
    // The question shows the replaced path, while the entry that goes is the one under the old
    // path, as the last check proves.
    EXPECT_EQ(box.text,
              "Do you really want to delete the forum entry:\nC:\\NEWFORA\\CONF\\MOVED.FOR?");
    EXPECT_EQ(box.title, "TALVORNA");
    EXPECT_FALSE(browser::ForaProfile().hasKey("C:\\OLDFORA\\CONF\\MOVED.FOR", "TopAppDate"));
}

TEST_F(RegisteredDialogTest, DeleteAsksAndNoKeepsTheRegistration) {
    StartEmpty();
    const std::string one = Forum("FORA\\CONF\\ONE.FOR");
    const std::string two = Forum("FORA\\CONF\\TWO.FOR");
    Register(one, true, StampOf(one));
    Register(two, true, StampOf(two));
    OpenList();
    ASSERT_EQ(Lines().size(), 3u);
    Select(2); // ONE: lines come in the reverse of the table order
    clearMessageBoxRecords();
    queueMessageBoxAnswer(mbid::No);
    Press(ID_REGISTERED_DELETE);
    EXPECT_TRUE(browser::ForaProfile().hasKey(one, "TopAppDate"));
    EXPECT_EQ(Lines().size(), 3u);

    // Selected again so that the second Delete does not depend on what the refused one left
    // selected.
    Select(2);
    queueMessageBoxAnswer(mbid::Yes);
    Press(ID_REGISTERED_DELETE);
    EXPECT_FALSE(browser::ForaProfile().hasKey(one, "TopAppDate"));
    // The header and TWO remain.
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[1].substr(0, 8), "  TWO   ");
    EXPECT_EQ(StatusText(), "1 Fora (0 files changed)");
    // The records were cleared only before the first Delete, so both questions are in them.
    ASSERT_EQ(recordedMessageBoxes().size(), 2u);
    // The second button is No, so pressing Enter without reading does not delete anything.
    EXPECT_EQ(recordedMessageBoxes()[0].flags & mb::DefaultMask, mb::DefaultButton2);
}

TEST_F(RegisteredDialogTest, SearchStepsThroughTheMatchesAndCancelBecomesTheDefault) {
    StartEmpty();
    for (const char* name :
         {"FORA\\CONF\\ALPHA.FOR", "FORA\\CONF\\BETA.FOR", "FORA\\CONF\\ALPHANEW.FOR"}) {
        const std::string path = Forum(name);
        Register(path, true, StampOf(path));
    }
    const Window dialog = OpenList();
    // Lines: header, ALPHANEW, BETA, ALPHA.
    Search("alpha");
    // The search ignores case and accepts part of a name: "alpha" finds ALPHANEW.
    EXPECT_EQ(Selected(), 1);
    Search("alpha");
    // The same text again goes on below the selected line, past BETA to ALPHA.
    EXPECT_EQ(Selected(), 3);
    Search("alpha"); // on from the top after the last line
    EXPECT_EQ(Selected(), 1);
    Search("beta"); // a new text starts at the top
    EXPECT_EQ(Selected(), 2);
    Search("gamma"); // nothing found: the selection stays
    EXPECT_EQ(Selected(), 2);
    // After a search the default button is Cancel and no longer Search, so both styles are
    // checked.
    EXPECT_TRUE(windowStyle(item(dialog, ID_CANCEL)) & buttonstyle::Default);
    EXPECT_FALSE(windowStyle(item(dialog, ID_REGISTERED_SEARCH)) & buttonstyle::Default);
}

TEST_F(RegisteredDialogTest, CancelHidesAndShiftCancelReloads) {
    StartEmpty();
    const std::string forum = Forum("FORA\\CONF\\ONE.FOR");
    Register(forum, true, StampOf(forum));
    const Window dialog = OpenList();
    const std::string other = Forum("FORA\\CONF\\TWO.FOR");
    Register(other, true, StampOf(other));
    // A reload works from the table while there is one. Freeing it makes the next load read the
    // profile, where TWO has just been added.
    browser::FreeRegisteredList(browser::Registered()); // a new forum was saved

    testdrive::holdModifiers(keyflag::Shift);
    Press(ID_CANCEL);
    // Ends the held Shift; otherwise the next Cancel would reload again instead of hiding the
    // dialog.
    testdrive::holdModifiers(-1);
    EXPECT_TRUE(isVisible(dialog));
    EXPECT_EQ(StatusText(), "2 Fora (0 files changed)");

    Press(ID_CANCEL);
    EXPECT_FALSE(isVisible(dialog));
    // Cancel only hides the dialog, and the window itself stays for the next F11.
    EXPECT_TRUE(isWindow(dialog));
}

TEST_F(RegisteredDialogTest, AutoRefreshReloadsEveryTenTicksWhileItIsOn) {
    // Written before the browser starts, so that auto-refresh is already on when the dialog is
    // opened.
    platform::UserProfile().writeString("TALVORNA", "AUTODATA", "# 0 1");
    StartEmpty();
    const std::string forum = Forum("FORA\\CONF\\ONE.FOR");
    Register(forum, true, StampOf(forum));
    OpenList();
    EXPECT_EQ(StatusText(), "1 Fora (0 files changed)");

    // On when the dialog was opened: the tenth tick reloads.
    platform::SetLastWrite(forum, std::time(nullptr) + 10);
    Ticks(9);
    EXPECT_EQ(StatusText(), "1 Fora (0 files changed)");
    Ticks(1);
    EXPECT_EQ(StatusText(), "1 Fora (1 files changed)");

    // Switched off: no reloads.
    Command(CMD_AUTO_REFRESH);
    EXPECT_FALSE(browser::Settings().AutoRefreshRegisteredFlag);
    // A reload would write the count line over this text. Twenty ticks would be enough for two
    // reloads, so the text surviving them shows there was none.
    setItemText(RegisteredDialog(), ID_REGISTERED_STATUS, "untouched");
    Ticks(20);
    EXPECT_EQ(StatusText(), "untouched");

    // Switched on later: reloads again.
    Command(CMD_AUTO_REFRESH);
    Ticks(10);
    EXPECT_EQ(StatusText(), "1 Fora (1 files changed)");
}

TEST_F(RegisteredDialogTest, TheListOutlivesTheWindowThatOpenedIt) {
    StartEmpty();
    const std::string forum = Forum("FORA\\CONF\\ONE.FOR");
    Register(forum, true, StampOf(forum));
    // The new window asks for a file, and the script cancels that dialog, so the second window
    // comes up without a forum.
    testdrive::scriptDialog(FDLG_TEMPLATE,
                            [](Window dialog) { testdrive::clickButton(item(dialog, kIdCancel)); });
    Command(CMD_NEW_WINDOW);
    // Slots count from 0, so 1 is the second window.
    BrowseWindow* second = WindowInSlot(1);
    ASSERT_NE(second, nullptr);
    Key(vkey::F1 + 10, 0, second);
    WaitForLoad();
    const Window dialog = RegisteredDialog();
    ASSERT_NE(dialog, kNoWindow);
    // The owner is the client window that F11 was pressed in; this is what must change when the
    // other window closes.
    EXPECT_EQ(ownerOf(dialog), second->hwndClient);

    Command(CMD_CLOSE, second);
    EXPECT_TRUE(isWindow(dialog));
    EXPECT_FALSE(isVisible(dialog));

    // Opened again from the first window, it opens fora there.
    Key(vkey::F1 + 10);
    // The same window handle as before: the dialog was kept and given a new owner, not created
    // again.
    EXPECT_EQ(RegisteredDialog(), dialog);
    EXPECT_EQ(ownerOf(dialog), Main().hwndClient);
    Select(1);
    testdrive::pressKey(List(), '\r', vkey::Enter);
    Settle();
    EXPECT_STREQ(Data().FileName, forum.c_str());
}

TEST_F(RegisteredDialogTest, HelpWithoutAHelpLibrary) {
    StartEmpty();
    const std::string forum = Forum("FORA\\CONF\\ONE.FOR");
    Register(forum, true, StampOf(forum));
    OpenList();
    clearMessageBoxRecords();
    const HelpHandle help = Process().help;
    // Stands in for a help library that could not be loaded.
    Process().help = nullptr;
    Press(ID_REGISTERED_HELP);
    testdrive::pressKey(List(), 0, vkey::F1);
    // Restored before the ASSERT, which would leave the test on failure and keep the null handle
    // in place for later tests.
    Process().help = help;
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[0], "Sorry. Help not available!");
    EXPECT_EQ(BoxTexts()[1], "Unable to locate TALVORN.HLP");
}

TEST_F(RegisteredDialogTest, NoProfileFileLeavesTheListEmpty) {
    StartEmpty();
    // Closed before the list is opened, so the load finds no entries. It must still come to an
    // end, which the last check makes sure of.
    browser::ForaProfile().close();
    const Window dialog = OpenList();
    ASSERT_NE(dialog, kNoWindow);
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(RegisteredListLoading());
}

// The picture of docs/: TALVORN_REGISTERED_PICTURE=<directory> writes it.
TEST_F(RegisteredDialogTest, PictureOfTheList) {
    const char* directory = std::getenv("TALVORN_REGISTERED_PICTURE");
    if (directory == nullptr)
        GTEST_SKIP() << "TALVORN_REGISTERED_PICTURE is not set";
    StartEmpty();
    const char* fora[] = {"FORA\\TOOLERY\\EDITORS.FOR",  "FORA\\TOOLERY\\PRINTING.FOR",
                          "FORA\\HOSTNEWS\\OUTAGES.FOR", "FORA\\HOSTNEWS\\TIPS.FOR",
                          "FORA\\GARDENS\\ROSES.FOR",    "FORA\\GARDENS\\TOOLS.FOR"};
    int i = 0;
    for (const char* name : fora) {
        const std::string path = Forum(name, 4 + i);
        // The index spreads the fora over the groups: 0 and 2 are updated, 1 and 4 partially
        // viewed, 3 and 5 fully viewed. Of the partial ones only 4 has the old stamp and so gets
        // the mark.
        Register(path, i % 3 != 1, i % 2 == 0 ? kOldStamp : StampOf(path));
        ++i;
    }
    const Window dialog = OpenList();
    const Rect place = windowRect(dialog);
    setWindowPos(dialog, place.left, place.bottom, 470, 400);
    Select(1);
    // The condition is never true, so messages are handled for the full 200 ms and the resized
    // dialog can paint before it is captured.
    processMessagesUntil([] { return false; }, 200);
    testdrive::grabToPng(dialog, std::string(directory) + "/talvorn-registered.png");
}

} // namespace
} // namespace talvorn::testing
