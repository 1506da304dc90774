// The start-up dialogs: the profile file name and the installation
// defaults with the directories they create.

#include "browser/tests/app_fixture.h"

#include "browser/core/settings.h"
#include "platform/profile.h"
#include "winsys/dialog.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"

#include <filesystem>

namespace talvorn::testing {
namespace {

using namespace winsys;

// Works the start-up dialogs the way a user would, through scripts that are registered before the
// start or the command that opens the dialog. A script runs while the dialog is modal, fills its
// fields and presses its buttons; afterwards the test compares the profile keys, the recorded
// message boxes and the directories on drive C. Answers to message boxes are queued in the same
// way, ahead of the click or call that raises them, and are used up in order. UserKey reads the
// stored result back from the user profile.
class Dialogs : public BrowserTest {
protected:
    std::string UserKey(const char* key) {
        std::string text;
        platform::UserProfile().queryString("TALVORNA", key, text);
        return text;
    }
};

TEST_F(Dialogs, AnUnusableProfileFileAsksForAnotherAndKeepsAskingOnABadPath) {
    // Has to be written before Start, because the start reads this name and opens the dialog when
    // the file cannot be used.
    platform::UserProfile().writeString("TALVORNA", "ForaIniPath", "C:\\MISSING.INI");
    int runs = 0;
    testdrive::scriptDialog(DLG_PROFILE_FILE, [&](Window dialog) {
        ++runs;
        EXPECT_EQ(itemText(dialog, ID_PROFILE_ENTRY), "C:\\MISSING.INI");
        EXPECT_EQ(itemText(dialog, ID_PROFILE_MESSAGE),
                  "Couldn't open the .ini file or it hasn't been specified yet.");
        // The directory does not exist, so Set refuses the name, changes the message and leaves
        // the same dialog open.
        setItemText(dialog, ID_PROFILE_ENTRY, "C:\\NO\\SUCH\\DIR\\X.INI");
        testdrive::clickButton(item(dialog, ID_SET));
        EXPECT_TRUE(isModalRunning(dialog));
        EXPECT_EQ(itemText(dialog, ID_PROFILE_MESSAGE), "Invalid Pathname !");
        // The file does not exist yet, but its directory does; that is enough, and the file is
        // there once the start is over.
        setItemText(dialog, ID_PROFILE_ENTRY, "C:\\READING.INI");
        testdrive::clickButton(item(dialog, ID_SET));
    });
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    // One run shows that the bad path was refused inside the dialog, not by closing it and opening
    // another.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(UserKey("ForaIniPath"), "C:\\READING.INI");
    EXPECT_TRUE(browser::ForaProfile().isOpen());
    EXPECT_TRUE(fs::exists(c() / "READING.INI"));
}

TEST_F(Dialogs, SetRegisteredForaFilenameRunsWithoutWarningAndCancelKeepsTheFile) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    // Registered after Start, so the script is used by the command below and not by a dialog of
    // the start.
    testdrive::scriptDialog(DLG_PROFILE_FILE, [&](Window dialog) {
        // The file in use is open, so there is nothing to complain about and the message stays
        // empty.
        EXPECT_EQ(itemText(dialog, ID_PROFILE_MESSAGE), "");
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_SET_PROFILE_FILE);
    // Without this check the test would also pass if the command opened no dialog, as the checks
    // inside the script would not run.
    EXPECT_EQ(testdrive::pendingDialogScripts(), 0);
    EXPECT_EQ(UserKey("ForaIniPath"), "C:\\TALVORN.INI");
    EXPECT_TRUE(browser::ForaProfile().isOpen());
}

TEST_F(Dialogs, DefaultsAreAskedForOnTheFirstStartAndStored) {
    // Without DEFDATA the start has no defaults to go by and asks for them.
    platform::UserProfile().deleteKey("TALVORNA", "DEFDATA");
    fs::create_directories(c() / "OLDAPPS");
    bool ran = false;
    testdrive::scriptDialog(DLG_DEFAULTS, [&](Window dialog) {
        ran = true;
        EXPECT_EQ(sendItem(dialog, ID_DEFAULTS_TAVTERM, msg::ButtonQueryCheck), 1);
        setItemText(dialog, ID_DEFAULTS_EDITOR, "C:\\NOEDIT.EXE");
        setItemText(dialog, ID_DEFAULTS_APPEND_DIR, "C:\\APPS  ");
        setItemText(dialog, ID_DEFAULTS_SIGNATURE, "-- Reader");
        setItemText(dialog, ID_DEFAULTS_FORA_DIR, "C:\\DL\\");
        // TAVTERM was checked when the dialog opened, so this is a change and brings up the first
        // box.
        testdrive::clickButton(item(dialog, ID_DEFAULTS_EMULINK));
        // Boxes in order: the connection change, the missing editor, the
        // question for C:\APPS (Yes), the question for C:\DL (No).
        queueMessageBoxAnswer(mbid::Ok);
        queueMessageBoxAnswer(mbid::Ok);
        queueMessageBoxAnswer(mbid::Yes);
        queueMessageBoxAnswer(mbid::No);
        // The boxes are raised and answered while this click is handled, so the four answers must
        // already be in the queue.
        testdrive::clickButton(item(dialog, ID_SET));
    });
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    Settle();
    ASSERT_TRUE(ran);
    const std::vector<std::string> boxes = BoxTexts();
    // Asserted, because the lines below index up to boxes[3].
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], "You have changed the connection setting from TAVTERM to Emulink.  You "
                        "will need to close TALVORN and restart it, so that the correct "
                        "communication DLL can be loaded.");
    // The missing editor is not stored: DEFDATA gets TALVORN.EXE in the place of its name.
    EXPECT_EQ(boxes[1],
              "C:\\NOEDIT.EXE not found.  TALVORN will use built-in editor to edit appends.");
    EXPECT_EQ(boxes[2], "Directory C:\\APPS does not exist.  Create it?");
    // The question drops the closing backslash of C:\DL\, while DEFDATA keeps it as typed.
    EXPECT_EQ(boxes[3], "Directory C:\\DL does not exist.  Create it?");
    EXPECT_EQ(recordedMessageBoxes()[2].title, "Create Directory?");
    // A newly created append directory also gets a POSTED directory inside it.
    EXPECT_TRUE(fs::is_directory(c() / "APPS" / "POSTED"));
    EXPECT_FALSE(fs::exists(c() / "DL"));
    // A declined directory is still kept; blanks after a word are not.
    EXPECT_EQ(UserKey("DEFDATA"), "# TALVORN.EXE C:\\APPS   C:\\DL\\");
    EXPECT_EQ(UserKey("SIGLINE"), "-- Reader");
    EXPECT_EQ(browser::ReadConnect(), 0);
    EXPECT_EQ(Data().settings.ConnectionType, 0);
}

TEST_F(Dialogs, DefaultsRefuseANameWithABlankInside) {
    // DEFDATA is one string of words parted by blanks: after the first word come the editor, the
    // append directory and the forum directory. A blank within a name would shift the words behind
    // it.
    SetDefData("# C:\\ED.EXE C:\\APPS C:\\FORA");
    fs::create_directories(c() / "APPS");
    fs::create_directories(c() / "FORA");
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    bool ran = false;
    testdrive::scriptDialog(DLG_DEFAULTS, [&](Window dialog) {
        ran = true;
        setItemText(dialog, ID_DEFAULTS_APPEND_DIR, "C:\\MY APPENDS");
        testdrive::clickButton(item(dialog, ID_SET));
        EXPECT_TRUE(isWindow(dialog)); // still open for another name
        // Just one box: the name is refused before there is any question about creating the
        // directory. A failing ASSERT leaves only this script, not the test.
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_EQ(BoxTexts()[0], "C:\\MY APPENDS has a blank in it.  TALVORN cannot keep a "
                                 "name with blanks; please enter one without.");
        // Cancel drops what was typed, so DEFDATA must still hold the text set at the top.
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_SET_DEFAULTS);
    Settle();
    ASSERT_TRUE(ran);
    EXPECT_EQ(UserKey("DEFDATA"), "# C:\\ED.EXE C:\\APPS C:\\FORA");
    EXPECT_FALSE(fs::exists(c() / "MY APPENDS"));
}

TEST_F(Dialogs, AnEmptiedEditorFieldKeepsThePreviousEditor) {
    SetDefData("# C:\\ED.EXE C:\\APPS C:\\FORA");
    // The append directory has to exist, or Set would ask to create it and the check for no boxes
    // would fail.
    fs::create_directories(c() / "APPS");
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    testdrive::scriptDialog(DLG_DEFAULTS, [&](Window dialog) {
        EXPECT_EQ(itemText(dialog, ID_DEFAULTS_EDITOR), "C:\\ED.EXE");
        setItemText(dialog, ID_DEFAULTS_EDITOR, "");
        testdrive::clickButton(item(dialog, ID_SET));
    });
    Command(CMD_SET_DEFAULTS);
    Settle();
    EXPECT_EQ(UserKey("DEFDATA"), "# C:\\ED.EXE C:\\APPS C:\\FORA");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Dialogs, MakeDirectoryLeavesAnExistingDirectoryAlone) {
    fs::create_directories(c() / "HAVE");
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    // The backslash and blanks at the end are cut before the look-up, so C:\HAVE is found and the
    // result is 0, with no question asked. An existing directory gets no POSTED either.
    EXPECT_EQ(MakeDirectory(kDesktopWindow, "C:\\HAVE\\  ", true), 0);
    EXPECT_FALSE(fs::exists(c() / "HAVE" / "POSTED"));
    EXPECT_TRUE(BoxTexts().empty());
    queueMessageBoxAnswer(mbid::No);
    // Result 1 means that the user declined.
    EXPECT_EQ(MakeDirectory(kDesktopWindow, "C:\\NEW", true), 1);
    EXPECT_FALSE(fs::exists(c() / "NEW"));
    // A directory that cannot be made reports the code.
    queueMessageBoxAnswer(mbid::Yes);
    const int rc = MakeDirectory(kDesktopWindow, "C:\\NO\\DEEPER", false);
    // Creation fails because the parent C:\NO is missing. The code is above 1, so it cannot be
    // taken for "exists" (0) or "declined" (1).
    EXPECT_GT(rc, 1);
    EXPECT_EQ(BoxTexts().back(),
              "Unable to create directory C:\\NO\\DEEPER; rc= " + std::to_string(rc));
}

} // namespace
} // namespace talvorn::testing
