// Dialog 300 of TVDNLOAD driven as a user does: its controls and system
// menu, List and Download against the simulated host, the Refresh choice,
// failures that leave the remaining entries selected, About and Help.

#include "download/tests/exchange_fixture.h"
#include "download/tvdnload.h"
#include "winsys/frame.h"
#include "winsys/help.h"
#include "winsys/testing.h"

namespace {

using namespace exchange_test;
using namespace download;

// Drives the dialog through window messages and checks what a user would see: control texts, list
// entries, message boxes and the files that arrive. Each test starts the simulated host before it
// opens the dialog, then presses buttons and reads the results back from the controls. The dialog
// under test is a second window with its own list, so the helpers here query that one and not the
// fixture's list box. What a test leaves in the list files is seen by the next List or by a dialog
// opened again.
const std::string kGardens = Forum("GARDENS", {"09:00:00", "09:30:00"});
const std::string kKites = Forum("KITES", {"10:00:00"});
const std::string kMynotes = Forum("MYNOTES", {"11:00:00"});

class DialogTest : public ExchangeFixture {
protected:
    // The dialog and the help go first, while the base fixture's host and windows still exist. The
    // check covers a test that ended before a dialog was open.
    void TearDown() override {
        if (tvd != winsys::kNoWindow) {
            winsys::destroyWindow(tvd);
        }
        DestroyDownloadHelp();
        ExchangeFixture::TearDown();
    }
    // A failed assertion leaves this helper only, not the calling test. It can be called again
    // once the earlier window has been destroyed.
    void Open() {
        tvd = CreateDownloadDialog();
        ASSERT_NE(tvd, winsys::kNoWindow);
        winsys::showWindow(tvd, true);
    }
    // Sent, not posted, so a test can read the list, the status line and the boxes right after the
    // call without running the message queue.
    void Press(int command) {
        winsys::send(tvd, winsys::msg::Command, command,
                     winsys::makeParam(winsys::source::PushButton, 1));
    }
    std::string Text(int id) const { return winsys::itemText(tvd, id); }
    int Count() const {
        return static_cast<int>(
            winsys::sendItem(tvd, ID_FORA_LIST, winsys::msg::ListQueryItemCount));
    }
    // Keeps only the first word of each entry: "KITES    FORUM  Not Yet Downloaded...   " becomes
    // "KITES".
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (int i = 0; i < Count(); ++i) {
            char text[300] = {};
            winsys::sendItem(tvd, ID_FORA_LIST, winsys::msg::ListQueryItemText,
                             winsys::makeParam(i, sizeof text),
                             reinterpret_cast<winsys::MsgParam>(text));
            names.push_back(hostlib::WordN(text, 1));
        }
        return names;
    }
    // The query gives the next selected entry after a starting index, so the question is put from
    // the entry before. Selected(1) asks from 0 and is true only for the answer 1; entry 0 has
    // none before it and needs the special First value.
    bool Selected(int index) const {
        const int before = index == 0 ? winsys::listindex::First : index - 1;
        return winsys::sendItem(tvd, ID_FORA_LIST, winsys::msg::ListQuerySelection, before) ==
               index;
    }
    void SelectAll() {
        for (int i = 0; i < Count(); ++i) {
            winsys::sendItem(tvd, ID_FORA_LIST, winsys::msg::ListSelectItem, i, 1);
        }
    }
    void StartThreeFora() {
        StartHostWith({{"GARDENS", kGardens}, {"KITES", kKites}, {"MYNOTES", kMynotes}});
    }
    // Must go back to kNoWindow when a test destroys the window itself, or TearDown would destroy
    // it a second time.
    winsys::Window tvd = winsys::kNoWindow;
};

TEST_F(DialogTest, OpensTitledWithItsControlsAndSystemMenu) {
    StartThreeFora();
    Open();
    EXPECT_EQ(winsys::windowText(tvd), "TVDNLOAD");
    const std::vector<int> ids =
        winsys::menuItemIds(winsys::systemMenu(tvd), winsys::frameid::SysMenu);
    // Fatal, because the next check reads three ids from the start; menu items after those three
    // are left open.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 3), (std::vector<int>{1998, 302, 0}));
    EXPECT_EQ(winsys::menuItemText(winsys::systemMenu(tvd), 1998), "~Help");
    EXPECT_EQ(winsys::menuItemText(winsys::systemMenu(tvd), 302), "~About");
    EXPECT_EQ(winsys::sendItem(tvd, ID_UPDATE, winsys::msg::ButtonQueryCheck), 1);
    EXPECT_EQ(winsys::sendItem(tvd, ID_REFRESH, winsys::msg::ButtonQueryCheck), 0);
    EXPECT_EQ(Text(ID_UPDATE), "Update existing file(s)");
    EXPECT_EQ(Text(ID_REFRESH), "Refresh existing file(s)");
    EXPECT_EQ(Text(ID_SESSION_GROUP), "Choose 3270 Session");
    EXPECT_EQ(Text(ID_SELECT_TEXT), "Select files for downloading:");
    EXPECT_EQ(Text(CMD_LIST), "List");
    EXPECT_EQ(Text(CMD_DOWNLOAD), "Download");
    EXPECT_EQ(Text(CMD_CANCEL), "Cancel");
    EXPECT_EQ(Text(CMD_HELP), "Help");
    // The host has session A only.
    EXPECT_EQ(Text(ID_FIRST_SESSION), "- A");
    EXPECT_TRUE(winsys::isEnabled(winsys::item(tvd, ID_FIRST_SESSION)));
    EXPECT_FALSE(winsys::isEnabled(winsys::item(tvd, ID_FIRST_SESSION + 1)));
    // No list files yet: nothing listed, nothing said.
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(DialogTest, OpensWithWhatTheListFilesAlreadyHold) {
    StartThreeFora();
    Open();
    Press(CMD_LIST);
    ASSERT_EQ(Count(), 3) << Text(ID_STATUS);
    // The second dialog gets no press of List, so its entries and status line come from what the
    // first one left behind.
    winsys::destroyWindow(tvd);
    tvd = winsys::kNoWindow;
    Open();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"GARDENS", "KITES", "MYNOTES"}));
    EXPECT_EQ(Text(ID_STATUS), "3 fora have been updated...");
}

TEST_F(DialogTest, DownloadWithoutASelectionSaysSo) {
    StartThreeFora();
    Open();
    Press(CMD_DOWNLOAD);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "You must first select an item from the list before download can "
                              "begin."}));
}

TEST_F(DialogTest, ListThenDownloadThreeRemovesEachAsItArrives) {
    StartThreeFora();
    Open();
    Press(CMD_LIST);
    ASSERT_EQ(Entries(), (std::vector<std::string>{"GARDENS", "KITES", "MYNOTES"}));
    SelectAll();
    Press(CMD_DOWNLOAD);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Text(ID_STATUS), "Forum file download(s) complete.");
    EXPECT_EQ(Local("GARDENS"), kGardens);
    EXPECT_EQ(Local("KITES"), kKites);
    EXPECT_EQ(Local("MYNOTES"), kMynotes);
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
    // A second List asks the host again. It finds nothing because each download was recorded, not
    // merely taken out of the list box.
    Press(CMD_LIST);
    EXPECT_EQ(Count(), 0);
}

TEST_F(DialogTest, AFailureOnTheSecondLeavesTheSecondAndThirdSelected) {
    StartThreeFora();
    Open();
    Press(CMD_LIST);
    ASSERT_EQ(Count(), 3);
    // Removed after List, so KITES is still offered but its download fails. GARDENS has arrived by
    // then and leaves the list, while MYNOTES is not tried: it stays selected and has no local
    // file.
    fs::remove(root / "fora" / "KITES.FOR");
    SelectAll();
    Press(CMD_DOWNLOAD);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"KITES", "MYNOTES"}));
    EXPECT_TRUE(Selected(0));
    EXPECT_TRUE(Selected(1));
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Download error; RC= 82; Please check the host screen."}));
    EXPECT_EQ(Local("GARDENS"), kGardens);
    EXPECT_FALSE(fs::exists(dl / "FORA" / "MYNOTES.FOR"));
}

TEST_F(DialogTest, RefreshAsksForTheEntireForum) {
    StartThreeFora();
    Open();
    Press(CMD_LIST);
    SelectAll();
    Press(CMD_DOWNLOAD);
    // Without a new append GARDENS would count as unchanged and List would not offer it.
    PostOnHost("GARDENS", "12:00:00");
    // The damaged text shows which way the forum came: an update would add the 12:00:00 append
    // after it, a refresh replaces it.
    WriteText(dl / "FORA" / "GARDENS.FOR", "damaged copy\r\n");
    Press(CMD_LIST);
    ASSERT_EQ(Entries(), (std::vector<std::string>{"GARDENS"}));
    // Clicks the button itself, so that the check mark moves from Update to Refresh as it does for
    // a user.
    winsys::testdrive::clickButton(winsys::item(tvd, ID_REFRESH));
    EXPECT_EQ(winsys::sendItem(tvd, ID_UPDATE, winsys::msg::ButtonQueryCheck), 0);
    SelectAll();
    Press(CMD_DOWNLOAD);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Local("GARDENS"), OnHost("GARDENS"));
}

TEST_F(DialogTest, AboutFromTheSystemMenu) {
    StartThreeFora();
    Open();
    ASSERT_TRUE(winsys::chooseMenuItem(winsys::systemMenu(tvd), CMD_ABOUT));
    // The menu choice waits in the queue until this call, so the box can be looked for only
    // afterwards.
    winsys::processPendingMessages();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"v1.00 - Download Updated Fora"}));
}

TEST_F(DialogTest, HelpShowsItsPanelAndF1DoesTheSame) {
    StartThreeFora();
    // The help has to be created separately from the dialog; without this call Help ends in the
    // message about TVDNLOAD.HLP.
    ASSERT_TRUE(CreateDownloadHelp());
    Open();
    Press(CMD_HELP);
    winsys::HelpViewerState viewer = winsys::QueryHelpViewer(DownloadHelp());
    EXPECT_TRUE(viewer.visible);
    EXPECT_EQ(viewer.panel, HELP_DOWNLOAD);
    EXPECT_EQ(viewer.windowTitle, "TvDnload Help");
    // Closed so that the second check of visible can only be met by F1. The key goes to the list
    // box, which shows that it works from a control inside the dialog.
    winsys::CloseHelpViewer(DownloadHelp());
    winsys::testdrive::pressKey(winsys::item(tvd, ID_FORA_LIST), 0, winsys::vkey::F1);
    winsys::processPendingMessages();
    viewer = winsys::QueryHelpViewer(DownloadHelp());
    EXPECT_TRUE(viewer.visible);
    EXPECT_EQ(viewer.panel, HELP_DOWNLOAD);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(DialogTest, HelpWithoutTheLibrarySaysItIsMissing) {
    StartThreeFora();
    Open();
    Press(CMD_HELP);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Unable to locate TVDNLOAD.HLP"}));
}

} // namespace

namespace {

// One key and the command it should give; command 0 stands for a key with no entry in the table.
struct KeyCase {
    int virtualKey;
    int flags;
    int command;
};

class DialogKeysTest : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(DialogKeysTest, FunctionKeysGiveHelpAndCancel) {
    StartThreeFora();
    Open();
    const winsys::AccelTable* keys = winsys::accelTable(tvd);
    ASSERT_NE(keys, nullptr);
    const KeyCase c = GetParam();
    EXPECT_EQ(
        winsys::matchAccelerator(*keys, winsys::keyflag::VirtualKey | c.flags, 0, c.virtualKey),
        c.command);
}

// Function key codes follow one another, so F1 + 2 is F3 and F1 + 1 is F2. The F2 row makes sure
// that a key without a command matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogKeysTest,
    ::testing::Values(KeyCase{winsys::vkey::F1, 0, CMD_HELP},
                      KeyCase{winsys::vkey::F1, winsys::keyflag::Shift, CMD_HELP},
                      KeyCase{winsys::vkey::F1 + 2, 0, CMD_CANCEL},
                      KeyCase{winsys::vkey::F1 + 2, winsys::keyflag::Shift, CMD_CANCEL},
                      KeyCase{winsys::vkey::F1 + 1, 0, 0}));

} // namespace
