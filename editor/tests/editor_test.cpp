// The built-in append editor driven as a user drives it: keys, menu
// commands and the answers to its boxes, with the files it reads and writes.
#include "editor/editor.h"

#include "platform/dosfs.h"
#include "stddlgs/stddlgs.h"
#include "winsys/clipboard.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/message.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace winsys;
namespace fs = std::filesystem;

namespace {

// The keys are counted up from F1, which needs vkey to number the function keys in a row.
constexpr int kF2 = vkey::F1 + 1, kF3 = vkey::F1 + 2, kF4 = vkey::F1 + 3, kF5 = vkey::F1 + 4;

// Global because OwnerProc is a plain function without access to the fixture. It outlives a test,
// so SetUp empties it.
std::vector<int> ownerCommands;

// Stands in for the program that opens the editors: it records the command number from the low
// word of mp1 and leaves other messages to the default procedure.
MsgResult OwnerProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Command) {
        ownerCommands.push_back(lowWord(mp1));
        return 0;
    }
    return defaultWindowProc(window, message, mp1, mp2);
}

// The last line gets its CR LF too: {"one", "two"} gives the 10 bytes "one\r\ntwo\r\n".
std::string crlfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

class Editor : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the owner class is registered a single time
    // and SetUp only creates a window of it.
    static void SetUpTestSuite() {
        ASSERT_TRUE(initialise());
        registerClass("EDITOROWNER", OwnerProc, 0, 4);
    }

    void SetUp() override {
        // The process number keeps test programs running at the same time apart. The removal
        // clears what an earlier run with the same number may have left.
        root_ = fs::temp_directory_path() / ("editor-test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "APPENDS");
        // Maps drive C to the test directory, so C:\APPENDS\A.1 is the host file APPENDS/A.1 below
        // root_. The map is reloaded after the variable is set so that it takes up the new value.
        setenv("TALVORN_DRIVES", ("C=" + root_.string()).c_str(), 1);
        platform::ReloadDriveMap();
        owner_ =
            createWindow(kDesktopWindow, "EDITOROWNER", "owner", 0, 0, 0, 10, 10, kNoWindow, 1);
        ownerCommands.clear();
        clearMessageBoxRecords();
    }

    void TearDown() override {
        editor::CloseAllEditors();
        // CloseAllEditors can leave editors open when a question is answered No, so each round
        // queues fresh answers and tries again until the count is zero. The owner window is
        // destroyed only after that.
        while (editor::OpenEditorCount() > 0) { // refused closes: answer Yes
            queueMessageBoxAnswer(mbid::Yes);
            queueMessageBoxAnswer(mbid::No);
            editor::CloseAllEditors();
        }
        destroyWindow(owner_);
        // A test that stops while the directory is read-only would otherwise leave entries in it
        // that remove_all cannot delete.
        fs::permissions(root_ / "APPENDS", fs::perms::owner_all);
        fs::remove_all(root_);
        unsetenv("TALVORN_DRIVES");
        platform::ReloadDriveMap();
    }

    // Binary mode keeps CR and LF as given. An existing file of that name is replaced, which the
    // boundary test uses to write EXACT.TXT once per case.
    void writeHost(const std::string& name, const std::string& bytes) {
        std::ofstream out(root_ / "APPENDS" / name, std::ios::binary);
        out << bytes;
    }
    // A missing file reads as an empty string, so a test that must tell missing from empty asks
    // exists() instead.
    std::string readHost(const std::string& name) {
        std::ifstream in(root_ / "APPENDS" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) { return fs::exists(root_ / "APPENDS" / name); }

    // The title is built here from the path, and tests compare desktopTitle with the same words.
    // Pending messages are processed first, so the caller gets an editor that has settled.
    Window open(const std::string& name, bool newAppend) {
        const std::string path = "C:\\APPENDS\\" + name;
        const Window frame = editor::OpenEditor(owner_, path, "Edit append " + path, newAppend);
        processPendingMessages();
        return frame;
    }
    // The edit control is a child of the frame's client window. Keys and text queries go to the
    // control, while commands go to the client.
    static Window edit(Window frame) {
        return childWithId(frameControl(frame, frameid::Client), editor::kEditControlId);
    }
    static void key(Window frame, int virtualKey) {
        testdrive::pressKey(edit(frame), 0, virtualKey);
        processPendingMessages();
    }
    // Sends the command straight to the client with the menu given as its source. The menu itself
    // is not operated, so a disabled item does not hold the command back here.
    static void command(Window frame, int id) {
        send(frameControl(frame, frameid::Client), msg::Command, id, makeParam(source::Menu, 0));
        processPendingMessages();
    }
    // Changes the text and changes it back: the text is as loaded but marked
    // changed.
    static void touch(Window frame) {
        testdrive::typeText(edit(frame), "x");
        key(frame, vkey::Backspace);
    }
    // Gives an empty string when no box was recorded, since back() must not be called on an empty
    // list.
    static std::string lastBoxText() {
        const auto boxes = recordedMessageBoxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }

    fs::path root_;
    Window owner_ = kNoWindow;
};

const std::string kNewAppend =
    crlfLines({"Subject: Printing", "Ref: Append at 12:34:56 on 92/09/15 GMT",
               "Append: H1 H2 H3 X FORUM ", "", "", "Ida Mertens"});

// --- Loading and saving at the piece boundaries ---------------------------------------------

struct BoundaryCase {
    const char* name;
    // Both the file's content before loading and the content expected after saving.
    std::string bytes;
};

// Returns exactly size bytes. The size must be at least 1, because back() is called on the result.
std::string filled(std::size_t size) {
    // Lines of 62 characters and CR LF: 64 bytes a line.
    std::string text;
    // Offsets 62 and 63 of each 64-byte line get a placeholder that the next loop overwrites with
    // CR and LF, so no zero byte is left in the text.
    while (text.size() < size)
        text += (text.size() % 64 < 62) ? static_cast<char>('a' + text.size() % 26) : '\0';
    for (std::size_t i = 62; i < text.size(); i += 64) {
        text[i] = '\r';
        // The text may end right after a CR, as with size 65535, whose last offset 65534 is 62 in
        // its line. There is then no room for the LF.
        if (i + 1 < text.size())
            text[i + 1] = '\n';
    }
    if (text.back() == '\r') // a lone CR at the end would be saved as a line end
        text.back() = '.';
    return text;
}

std::vector<BoundaryCase> BoundaryCases() {
    // With 65533 letters in front, the CR has offset 65533 and ends a piece of 65534 bytes. The
    // filled() texts never split a pair there: their offset 65533 is a letter and the CR follows
    // at 65534.
    std::string crAtLoadEdge(65533, 'q'); // CR last of the first piece, LF first of the next
    crAtLoadEdge += "\r\ntail\r\n";
    // The same split for a piece of 28672 bytes: the CR has offset 28671 and the LF 28672. In
    // filled(28672) the pair ends the piece whole, as 28672 is 448 lines of 64 bytes.
    std::string crAtSaveEdge(28671, 'w');
    crAtSaveEdge += "\r\nend\r\n";
    return {
        {"one byte", "z"},
        {"load piece less one", filled(65533)},
        {"exactly one load piece", filled(65534)},
        {"load piece and one", filled(65535)},
        {"two load pieces", filled(2 * 65534)},
        {"CR LF across the load pieces", crAtLoadEdge},
        {"save piece less one", filled(28671)},
        {"exactly one save piece", filled(28672)},
        {"save piece and one", filled(28673)},
        {"two save pieces", filled(2 * 28672)},
        {"CR LF across the save pieces", crAtSaveEdge},
    };
}

TEST_F(Editor, FilesOnThePieceBoundariesLoadAndSaveExactly) {
    for (const BoundaryCase& c : BoundaryCases()) {
        SCOPED_TRACE(c.name);
        writeHost("EXACT.TXT", c.bytes);
        const Window frame = open("EXACT.TXT", false);
        ASSERT_NE(frame, kNoWindow);
        // Marks the text changed but leaves it as loaded, so the file after F2 has to equal the
        // bytes written above.
        touch(frame);
        key(frame, kF2);
        EXPECT_EQ(readHost("EXACT.TXT").size(), c.bytes.size());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on a failure, up to
        // 131068 bytes each. The size check before it gives the numbers.
        EXPECT_TRUE(readHost("EXACT.TXT") == c.bytes);
        EXPECT_FALSE(exists("EXACT.TXT.$$$"));
        command(frame, editor::CMD_EDIT_EXIT); // changed: "Save before exiting?" No
        // Each case must end with no editor open, as the next one writes and opens the same file
        // name again.
        EXPECT_EQ(editor::OpenEditorCount(), 0);
    }
}

TEST_F(Editor, CursorStandsOnTheEmptyLineAboveTheSignature) {
    writeHost("92091514.344", kNewAppend);
    const Window frame = open("92091514.344", true);
    // Lines count from 0, so 4 is the fifth line, the second of the two empty ones.
    EXPECT_EQ(send(edit(frame), msg::MleQueryCursorLine), 4);
    EXPECT_EQ(send(edit(frame), msg::MleQueryCursorColumn), 0);
    EXPECT_EQ(desktopTitle(frame), "Edit append C:\\APPENDS\\92091514.344");
}

TEST_F(Editor, SavingPutsTheCursorAtTheTop) {
    writeHost("92091514.344", kNewAppend);
    const Window frame = open("92091514.344", true);
    testdrive::typeText(edit(frame), "Hello");
    key(frame, kF2);
    EXPECT_EQ(readHost("92091514.344"),
              crlfLines({"Subject: Printing", "Ref: Append at 12:34:56 on 92/09/15 GMT",
                         "Append: H1 H2 H3 X FORUM ", "", "Hello", "Ida Mertens"}));
    // Cursor and anchor both at 0 mean the start of the text with nothing selected. F2 also leaves
    // the editor open, unlike F4 and F5.
    EXPECT_EQ(send(edit(frame), msg::MleQuerySelection, mlesel::Cursor), 0);
    EXPECT_EQ(send(edit(frame), msg::MleQuerySelection, mlesel::Anchor), 0);
    EXPECT_EQ(editor::OpenEditorCount(), 1);
}

// --- The rules of F2, F4, F5 and Exit -----------------------------------------------------

TEST_F(Editor, UntouchedNewAppendIgnoresSaveAndSend) {
    writeHost("A.1", kNewAppend);
    const Window frame = open("A.1", true);
    // With nothing typed, F5 and F2 must do nothing at all: no command to the owner, no closing
    // and no box.
    key(frame, kF5);
    key(frame, kF2);
    EXPECT_TRUE(ownerCommands.empty());
    EXPECT_EQ(editor::OpenEditorCount(), 1);
    EXPECT_TRUE(recordedMessageBoxes().empty());
    key(frame, kF4); // closes without saving; the prepared file stays
    EXPECT_EQ(editor::OpenEditorCount(), 0);
    EXPECT_EQ(readHost("A.1"), kNewAppend);
}

TEST_F(Editor, ExitOnUntouchedNewAppendAsksNoAppendCreated) {
    writeHost("A.1", kNewAppend);
    const Window frame = open("A.1", true);
    // The answer is queued before the key because the box takes it while the key is still being
    // processed.
    queueMessageBoxAnswer(mbid::No);
    key(frame, kF3);
    // ASSERT rather than EXPECT, because the following lines index the first record and must not
    // run without one.
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    EXPECT_EQ(recordedMessageBoxes()[0].title, "No Append Created");
    EXPECT_EQ(recordedMessageBoxes()[0].text,
              "You are quitting without creating an append.\n\nDo you really want to quit?");
    EXPECT_EQ(recordedMessageBoxes()[0].flags & mb::ButtonMask, mb::YesNo);
    EXPECT_EQ(editor::OpenEditorCount(), 1);
    queueMessageBoxAnswer(mbid::Yes);
    command(frame, editor::CMD_EDIT_EXIT);
    EXPECT_EQ(editor::OpenEditorCount(), 0);
    // Confirming the exit from an untouched new append deletes the prepared file, whereas F4 in
    // the test above leaves it.
    EXPECT_FALSE(exists("A.1"));
}

TEST_F(Editor, ChangedNewAppendAnsweredNoKeepsThePreparedFile) {
    writeHost("A.1", kNewAppend);
    const Window frame = open("A.1", true);
    testdrive::typeText(edit(frame), "not kept");
    queueMessageBoxAnswer(mbid::No);
    key(frame, kF3);
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    EXPECT_EQ(recordedMessageBoxes()[0].title, "Quit");
    EXPECT_EQ(recordedMessageBoxes()[0].text, "Save before exiting?");
    // No refuses only the saving: the editor closes and the file keeps its prepared text. In the
    // "No Append Created" box, No keeps the editor open.
    EXPECT_EQ(editor::OpenEditorCount(), 0);
    EXPECT_EQ(readHost("A.1"), kNewAppend);
}

TEST_F(Editor, ChangedNewAppendAnsweredYesIsSaved) {
    writeHost("A.1", kNewAppend);
    const Window frame = open("A.1", true);
    testdrive::typeText(edit(frame), "kept");
    queueMessageBoxAnswer(mbid::Yes);
    command(frame, editor::CMD_EDIT_EXIT);
    EXPECT_EQ(editor::OpenEditorCount(), 0);
    // The CR LF on both sides shows that the typed word has a line of its own directly above the
    // signature.
    EXPECT_NE(readHost("A.1").find("\r\nkept\r\nIda Mertens\r\n"), std::string::npos);
}

TEST_F(Editor, SendSavesClosesAndTellsTheOwner) {
    writeHost("A.1", kNewAppend);
    const Window frame = open("A.1", true);
    testdrive::typeText(edit(frame), "sent");
    key(frame, kF5);
    EXPECT_EQ(editor::OpenEditorCount(), 0);
    // Comparing the whole list proves that the owner got this one command and no other.
    EXPECT_EQ(ownerCommands, std::vector<int>{editor::kOwnerSendCommand});
    EXPECT_NE(readHost("A.1").find("sent"), std::string::npos);
}

TEST_F(Editor, ExistingFileHasNoSendAndStaysWhenClosedUnchanged) {
    writeHost("OLD.1", kNewAppend);
    const Window frame = open("OLD.1", false);
    EXPECT_FALSE(isMenuItemEnabled(frameMenu(frame), editor::CMD_EDIT_SEND));
    testdrive::typeText(edit(frame), "x");
    // The text is changed at this point, so an F5 that worked would save it. Neither the owner nor
    // the file may show anything.
    key(frame, kF5);
    EXPECT_TRUE(ownerCommands.empty());
    EXPECT_EQ(readHost("OLD.1"), kNewAppend);
    key(frame, vkey::Backspace);
    // Backspace restores the text but not the changed mark. It is cleared by hand so that F3 meets
    // an unchanged existing file and closes without a question.
    send(edit(frame), msg::MleSetChanged, 0);
    key(frame, kF3);
    EXPECT_TRUE(recordedMessageBoxes().empty());
    EXPECT_EQ(editor::OpenEditorCount(), 0);
    EXPECT_EQ(readHost("OLD.1"), kNewAppend);
}

TEST_F(Editor, FailedSaveIsReportedAndKeepsTheEditor) {
    writeHost("A.1", kNewAppend);
    const Window frame = open("A.1", true);
    testdrive::typeText(edit(frame), "text");
    // Both permissions are taken away: the directory's stops new files from being created or
    // renamed there, the file's stops A.1 from being written in place.
    fs::permissions(root_ / "APPENDS", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(root_ / "APPENDS" / "A.1", fs::perms::owner_read);
    key(frame, kF4);
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    EXPECT_EQ(recordedMessageBoxes()[0].title, "Error Saving File");
    EXPECT_EQ(recordedMessageBoxes()[0].text, "Could not write output file...");
    EXPECT_EQ(editor::OpenEditorCount(), 1);
    // Exit answered Yes to saving: the failure is reported and the editor stays.
    queueMessageBoxAnswer(mbid::Yes);
    // By now several boxes are on record, so only the last is checked: it must be the failure
    // report that follows the question.
    key(frame, kF3);
    EXPECT_EQ(lastBoxText(), "Could not write output file...");
    EXPECT_EQ(editor::OpenEditorCount(), 1);
    EXPECT_EQ(readHost("A.1"), kNewAppend);
    // TearDown answers Yes to saving and repeats until no editor is left, so saving has to work
    // again before the test ends.
    fs::permissions(root_ / "APPENDS", fs::perms::owner_all);
    fs::permissions(root_ / "APPENDS" / "A.1", fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Editor, CloseAllEditorsAsksEveryEditor) {
    writeHost("A.1", kNewAppend);
    writeHost("A.2", kNewAppend);
    const Window first = open("A.1", true);
    open("A.2", true);
    testdrive::typeText(edit(first), "first");
    // Answers are used in the order queued, so this relies on the editor of A.1 being asked before
    // that of A.2.
    queueMessageBoxAnswer(mbid::Yes); // Save before exiting?
    queueMessageBoxAnswer(mbid::No);  // No Append Created: stays
    // One refusal makes the result false, but the editor already closed stays closed and its text
    // stays saved.
    EXPECT_FALSE(editor::CloseAllEditors());
    EXPECT_EQ(editor::OpenEditorCount(), 1);
    EXPECT_NE(readHost("A.1").find("first"), std::string::npos);
}

// --- Word wrap, menu state, capacity, Get file ---------------------------------------------

TEST_F(Editor, WordWrapIsSharedButRewrapsOnlyTheCommandedEditor) {
    writeHost("A.1", kNewAppend);
    writeHost("A.2", kNewAppend);
    const Window a = open("A.1", true);
    const Window b = open("A.2", true);
    // Over the four toggles the shared option goes on, off, on, off. A's control is set by its own
    // three and ends unwrapped, while B's follows only the second.
    command(a, editor::CMD_EDIT_WORD_WRAP);
    EXPECT_EQ(send(edit(a), msg::MleQueryWrap), 1);
    EXPECT_EQ(send(edit(b), msg::MleQueryWrap), 0);
    EXPECT_TRUE(isMenuItemChecked(frameMenu(a), editor::CMD_EDIT_WORD_WRAP));
    // The option is on now, so B's toggle turns it off: B stays unwrapped.
    command(b, editor::CMD_EDIT_WORD_WRAP);
    EXPECT_EQ(send(edit(b), msg::MleQueryWrap), 0);
    EXPECT_FALSE(isMenuItemChecked(frameMenu(b), editor::CMD_EDIT_WORD_WRAP));
    // And A's next toggle turns it on again: A stays wrapped.
    command(a, editor::CMD_EDIT_WORD_WRAP);
    EXPECT_EQ(send(edit(a), msg::MleQueryWrap), 1);
    command(a, editor::CMD_EDIT_WORD_WRAP); // off again for the other tests
}

TEST_F(Editor, MenuFollowsTheSelection) {
    writeHost("A.1", kNewAppend);
    const Window frame = open("A.1", true);
    const Window menu = frameMenu(frame);
    EXPECT_FALSE(isMenuItemEnabled(menu, editor::CMD_EDIT_CUT));
    EXPECT_FALSE(isMenuItemEnabled(menu, editor::CMD_EDIT_UNDO));
    command(frame, editor::CMD_EDIT_MARK_ALL);
    EXPECT_TRUE(isMenuItemEnabled(menu, editor::CMD_EDIT_CUT));
    EXPECT_TRUE(isMenuItemEnabled(menu, editor::CMD_EDIT_COPY));
    EXPECT_TRUE(isMenuItemEnabled(menu, editor::CMD_EDIT_CLEAR));
    // The selection's upper end equals the text length, so marking reached the last character.
    EXPECT_EQ(send(edit(frame), msg::MleQuerySelection, mlesel::Max),
              send(edit(frame), msg::MleQueryTextLength));
    testdrive::pressKey(edit(frame), 'u', 0, keyflag::Alt); // Unmark
    processPendingMessages();
    EXPECT_FALSE(isMenuItemEnabled(menu, editor::CMD_EDIT_CUT));
    testdrive::typeText(edit(frame), "y");
    EXPECT_TRUE(isMenuItemEnabled(menu, editor::CMD_EDIT_UNDO));
}

TEST_F(Editor, ClipboardCommandsByTheirKeys) {
    writeHost("A.1", crlfLines({"one", "two"}));
    const Window frame = open("A.1", false);
    const Window e = edit(frame);
    command(frame, editor::CMD_EDIT_MARK_ALL);
    testdrive::pressKey(e, 0, vkey::Insert, keyflag::Ctrl); // Copy
    processPendingMessages();
    // The control holds a line end as a single LF, so the file's 10 bytes are 8 characters here.
    // An empty clipboard becomes "" and fails the comparison.
    EXPECT_EQ(clipboardText().value_or(""), "one\ntwo\n");
    testdrive::pressKey(e, 0, vkey::Delete, keyflag::Shift); // Cut
    processPendingMessages();
    EXPECT_EQ(send(e, msg::MleQueryTextLength), 0);
    testdrive::pressKey(e, 0, vkey::Insert, keyflag::Shift); // Paste
    testdrive::pressKey(e, 0, vkey::Insert, keyflag::Shift);
    processPendingMessages();
    EXPECT_EQ(windowText(e), "one\ntwo\none\ntwo\n");
    // Undo takes back only the second of the two pastes.
    command(frame, editor::CMD_EDIT_UNDO);
    EXPECT_EQ(windowText(e), "one\ntwo\n");
    // Positions 0 to 4 cover "one" and its line end, so clearing them leaves "two\n".
    send(e, msg::MleSetSelection, 0, 4);
    testdrive::pressKey(e, 'd', 0, keyflag::Alt); // Clear
    processPendingMessages();
    EXPECT_EQ(windowText(e), "two\n");
    EXPECT_TRUE(isMenuItemEnabled(frameMenu(frame), editor::CMD_EDIT_PASTE));
}

TEST_F(Editor, TextBeyondTheCapacityIsReported) {
    // The text has no line ends, so its bytes and the control's characters are the same number,
    // one above the capacity.
    writeHost("BIG.TXT", std::string(static_cast<std::size_t>(kMleCapacity) + 1, 'b'));
    const Window frame = open("BIG.TXT", false);
    EXPECT_EQ(lastBoxText(), "Edit window capacity exceeded.");
    EXPECT_EQ(send(edit(frame), msg::MleQueryTextLength), kMleCapacity);
    const Window menu = frameMenu(frame);
    // The control holds one character less than the file. Saving is off, so the shortened text
    // cannot replace the complete one.
    EXPECT_FALSE(isMenuItemEnabled(menu, editor::CMD_EDIT_SAVE));
    EXPECT_FALSE(isMenuItemEnabled(menu, editor::CMD_EDIT_FILE));
    EXPECT_FALSE(isMenuItemEnabled(menu, editor::CMD_EDIT_SEND));
}

TEST_F(Editor, TextAtTheCapacityIsTaken) {
    // The limit is inclusive: exactly kMleCapacity characters load without a box and can be saved.
    writeHost("FULL.TXT", std::string(static_cast<std::size_t>(kMleCapacity), 'b'));
    const Window frame = open("FULL.TXT", false);
    EXPECT_TRUE(recordedMessageBoxes().empty());
    EXPECT_EQ(send(edit(frame), msg::MleQueryTextLength), kMleCapacity);
    EXPECT_TRUE(isMenuItemEnabled(frameMenu(frame), editor::CMD_EDIT_SAVE));
}

TEST_F(Editor, GetFileInsertsTheChosenFileAtTheCursor) {
    writeHost("A.1", kNewAppend);
    writeHost("QUOTE.TXT", crlfLines({"> quoted one", "> quoted two"}));
    const Window frame = open("A.1", true);
    bool shown = false;
    // Scripted before the command is sent, because the dialog runs inside that call. The flag
    // shows that the script ran, as its checks would otherwise be skipped unnoticed.
    testdrive::scriptDialog(FDLG_TEMPLATE, [&shown](Window dialog) {
        shown = true;
        EXPECT_EQ(desktopTitle(dialog), "Get File");
        EXPECT_EQ(itemText(dialog, kIdOk), "Get");
        setItemText(dialog, DID_FILENAME_ED, "C:\\APPENDS\\QUOTE.TXT");
        testdrive::clickButton(item(dialog, kIdOk));
    });
    command(frame, editor::CMD_EDIT_GET_FILE);
    EXPECT_TRUE(shown);
    EXPECT_EQ(send(edit(frame), msg::MleQueryChanged), 1);
    // Inserted at the cursor, then two lines up from its end.
    EXPECT_EQ(send(edit(frame), msg::MleQueryCursorLine), 4);
    key(frame, kF2);
    EXPECT_EQ(readHost("A.1"),
              crlfLines({"Subject: Printing", "Ref: Append at 12:34:56 on 92/09/15 GMT",
                         "Append: H1 H2 H3 X FORUM ", "", "> quoted one", "> quoted two", "",
                         "Ida Mertens"}));
    // Getting a file must not change which file the editor belongs to: F2 wrote A.1 and the title
    // still names it.
    EXPECT_EQ(desktopTitle(frame), "Edit append C:\\APPENDS\\A.1");
}

TEST_F(Editor, GetFileCancelledInsertsNothing) {
    writeHost("A.1", kNewAppend);
    const Window frame = open("A.1", true);
    testdrive::scriptDialog(FDLG_TEMPLATE,
                            [](Window dialog) { testdrive::clickButton(item(dialog, kIdCancel)); });
    command(frame, editor::CMD_EDIT_GET_FILE);
    // A cancelled dialog must leave the changed mark off too, or a later exit would ask about
    // saving.
    EXPECT_EQ(send(edit(frame), msg::MleQueryChanged), 0);
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

} // namespace

namespace {

// docs/talvorn-editor.png: TALVORN_EDITOR_PICTURE=<png> writes the editor
// on a new append with a few lines typed.
TEST_F(Editor, PictureOfANewAppend) {
    // The variable holds the output path. Without it the test is skipped, so ordinary runs write
    // no picture.
    const char* picture = std::getenv("TALVORN_EDITOR_PICTURE");
    if (picture == nullptr)
        GTEST_SKIP() << "TALVORN_EDITOR_PICTURE not set";
    writeHost("26122514.344", kNewAppend);
    const Window frame = open("26122514.344", true);
    for (const char* line : {"Both editors keep CR LF line ends; the second one",
                             "also wraps long lines at the window's width."}) {
        testdrive::typeText(edit(frame), line);
        key(frame, vkey::Newline);
    }
    EXPECT_TRUE(testdrive::grabToPng(frame, picture));
}

} // namespace
