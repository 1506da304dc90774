// F4, "View another file": the standard open dialog chooses the forum.

#include "browser/tests/app_fixture.h"

#include "stddlgs/stddlgs.h"

#include "winsys/dialog.h"
#include "winsys/testing.h"

namespace talvorn::testing {
namespace {

using namespace winsys;

// Presses F4 in a running browser and answers the standard open dialog from a script registered
// beforehand. The script either picks a forum from the dialog's own file list and presses OK, or
// cancels. The tests then compare the file name held by the window and the boxes shown, as leaving
// an unregistered forum raises a question and staying raises none.
class FileDialog : public BrowserTest {};

TEST_F(FileDialog, F4OpensTheDialogInTheForumsDirectoryAndLoadsTheChosenForum) {
    const std::string first =
        WriteForum("FORA\\CONF\\FIRST.FOR", ForumLines("FIRST", Appends(1, 2)));
    // Only written to disk, not given to Start; the dialog can list it only by showing the
    // directory of the first forum.
    const std::string second =
        WriteForum("FORA\\CONF\\SECOND.FOR", ForumLines("SECOND", Appends(1, 3)));
    Start({first});
    std::string shownDirectory;
    testdrive::scriptDialog(FDLG_TEMPLATE, [&](Window dialog) {
        EXPECT_EQ(desktopTitle(dialog), "Select File");
        // The list of files of the forum's directory; choose one by its line.
        const Window files = item(dialog, DID_FILES_LB);
        char text[64] = "";
        const int index = static_cast<int>(
            send(files, msg::ListSearchString, makeParam(0, -1), fromPointer("SECOND.FOR")));
        ASSERT_GE(index, 0);
        // The buffer's size is passed along with the index, so the copied text cannot run past its
        // 64 bytes.
        send(files, msg::ListQueryItemText, makeParam(index, sizeof text), fromPointer(text));
        // The entry gets the bare name from the list. The full path expected in FileName below
        // shows that the dialog's directory is put in front of it.
        setItemText(dialog, DID_FILENAME_ED, text);
        testdrive::clickButton(item(dialog, kIdOk));
    });
    // The function keys have consecutive codes, so F1 + 3 is F4.
    Key(vkey::F1 + 3);
    Settle();
    // Zero means that the dialog really opened and used the script.
    EXPECT_EQ(testdrive::pendingDialogScripts(), 0);
    EXPECT_EQ(std::string(Data().FileName), second);
    // Leaving the first forum asks about registering it; nothing else is shown.
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"The forum " + first +
                                       " is not in your profile.  Do you want to add it?"});
}

TEST_F(FileDialog, CancelLeavesTheForumShown) {
    const std::string first = WriteForum("FORA\\ONE.FOR", ForumLines("ONE", Appends(1, 2)));
    Start({first});
    testdrive::scriptDialog(FDLG_TEMPLATE,
                            [](Window dialog) { testdrive::clickButton(item(dialog, kIdCancel)); });
    // F4 by itself asks nothing about registering the forum; after Cancel no box may have
    // appeared.
    Key(vkey::F1 + 3);
    Settle();
    EXPECT_EQ(testdrive::pendingDialogScripts(), 0);
    EXPECT_EQ(std::string(Data().FileName), first);
    EXPECT_TRUE(BoxTexts().empty());
}

} // namespace
} // namespace talvorn::testing
