// The file dialog run as its callers run it: the record, the lists, the OK
// button's rules, Cancel, multiple selection and the modeless dialog.
#include "filedlg_fixture.h"

#include "platform/ipc.h"
#include "platform/process.h"
#include "winsys/controls.h"

#include <cstddef>
#include <sys/wait.h>
#include <unistd.h>

namespace stddlgs::testing {
namespace {

using namespace winsys;

// Callers lay this record out themselves, so its size and offsets are a fixed contract. The name
// buffer spans 310 - 50 = 260 bytes, and iTypeIndex fills the last two, 324 + 2 = 326. A member
// added, resized or padded shifts what follows it and fails here first.
TEST(FileDialogRecord, FieldsSitWhereCallersExpectThem) {
    EXPECT_EQ(sizeof(FILEDIALOGREC), 326u);
    EXPECT_EQ(offsetof(FILEDIALOGREC, hmodTemplate), 48u);
    EXPECT_EQ(offsetof(FILEDIALOGREC, szFileName), 50u);
    EXPECT_EQ(offsetof(FILEDIALOGREC, papszSelected), 310u);
    EXPECT_EQ(offsetof(FILEDIALOGREC, idTemplate), 318u);
    EXPECT_EQ(offsetof(FILEDIALOGREC, iTypeIndex), 324u);
}

// With no record there is no lError to fill in, so the code has to come from STDDLGS_LASTERROR
// instead.
TEST(FileDialogCall, NullRecordFailsWithErrorInformation) {
    EXPECT_EQ(WINFILEDLG(0, 0, nullptr), 0u);
    EXPECT_EQ(STDDLGS_LASTERROR(), FDERR_INFO_NULL_RECORD);
}

// The size must match exactly, so the cases try one byte less and one byte more than 326. The
// style must name one of open and save-as: both together fail, and so does FD_CENTER alone, which
// names neither.
TEST_F(FileDialogTest, RecordChecksGiveTheirErrorCodes) {
    struct Case {
        uint32_t size;
        uint32_t style;
        int32_t error;
    };
    const Case cases[] = {
        {325, FD_OPEN, FDERR_RECORD_SIZE},
        {327, FD_OPEN, FDERR_RECORD_SIZE},
        {326, FD_OPEN | FD_SAVE_AS, FDERR_STYLE_OR_TEMPLATE},
        {326, FD_CENTER, FDERR_STYLE_OR_TEMPLATE},
    };
    for (const Case& c : cases) {
        FILEDIALOGREC r = record(c.style, "C:\\*.FOR");
        r.cbRecord = c.size;
        // A marker in a field the checks have no business with. Finding it unchanged after the
        // call shows that a refused record keeps the caller's data.
        r.ulAppData = 0xCAFEF00D;
        EXPECT_EQ(WINFILEDLG(kDesktopWindow, kNoWindow, &r), 0u);
        // EXPECT_EQ takes its arguments by reference, so the record's numeric fields are handed
        // over as copies made with the braces, here and in the tests below.
        EXPECT_EQ(int32_t{r.lResult}, 0);
        EXPECT_EQ(int32_t{r.lError}, c.error) << "size " << c.size << " style " << c.style;
        EXPECT_EQ(uint32_t{r.ulAppData}, 0xCAFEF00Du);
    }
    // A record refused this early must not leave an entry on the registry of open dialogs.
    EXPECT_EQ(RegisteredDialogs(), 0);
}

// Each bad value makes WINFILEDLG return 0 with the reason in lError, before a user could act on a
// dialog. That is why the failing calls go straight to WINFILEDLG, while the one that succeeds is
// given a script that cancels.
TEST_F(FileDialogTest, InitialValuesThatAreNotValidEndTheDialog) {
    struct Case {
        std::string name;
        std::string drive;
        std::string type;
        int32_t error;
    };
    // Climbing above the root has two codes: a name that starts at the drive's root is an invalid
    // filename, while a relative one gives kNameAboveRoot. In the overflow case the directory part
    // is counted without "C:" but with its three backslashes: 1 + 126 + 1 + 126 + 1 = 255.
    const Case cases[] = {
        {"A|B.TXT", "", "", FDERR_INVALID_FILENAME},
        {"C:\\..\\X", "", "", FDERR_INVALID_FILENAME},
        {"", "Q:", "", FDERR_INVALID_DRIVE},
        {"", "", std::string(255, 'T'), FDERR_INVALID_TYPE},
        {"..\\..\\X", "", "", kNameAboveRoot},
        // A directory part of 255 characters does not fit its buffer.
        {"C:\\" + std::string(126, 'A') + "\\" + std::string(126, 'B') + "\\X", "", "",
         FDERR_NAME_OVERFLOW},
    };
    for (const Case& c : cases) {
        FILEDIALOGREC r = record(FD_OPEN, c.name.c_str());
        if (!c.drive.empty())
            r.pszInitialDrive = texts_.text(c.drive);
        if (!c.type.empty())
            r.pszInitialType = texts_.text(c.type);
        EXPECT_EQ(WINFILEDLG(kDesktopWindow, kNoWindow, &r), 0u) << c.name;
        EXPECT_EQ(int32_t{r.lError}, c.error) << c.name;
    }
    // A drive that is not ready, and the user gives up on it.
    {
        FILEDIALOGREC r = record(FD_OPEN);
        r.pszInitialDrive = texts_.text("D:");
        // The box is raised inside WINFILEDLG, so its answer has to be queued before the call.
        queueMessageBoxAnswer(mbid::Cancel);
        EXPECT_EQ(WINFILEDLG(kDesktopWindow, kNoWindow, &r), 0u);
        EXPECT_EQ(int32_t{r.lError}, FDERR_DRIVE_NOT_READY);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"Drive D: not ready."});
    }
    // A drive list entry of 255 characters.
    {
        FILEDIALOGREC r = record(FD_OPEN);
        r.papszDriveList = texts_.list({"C:", std::string(255, 'N')});
        EXPECT_EQ(WINFILEDLG(kDesktopWindow, kNoWindow, &r), 0u);
        EXPECT_EQ(int32_t{r.lError}, FDERR_INVALID_DRIVE);
    }
    // 254 characters is the longest type.
    FILEDIALOGREC r = record(FD_OPEN);
    // The accepted side of the limit: the table above shows that 255 characters fail with
    // FDERR_INVALID_TYPE.
    r.pszInitialType = texts_.text(std::string(254, 'T'));
    // The return value 1 says that the dialog ran, even though it was cancelled. Which button
    // ended it is told by lResult.
    EXPECT_EQ(run(r, [](Window dialog) { testdrive::clickButton(item(dialog, kIdCancel)); }), 1u);
    EXPECT_EQ(int32_t{r.lError}, 0);
}

// While the dialog is up, szFileName in the caller's record is its working copy: the initial name
// is split, the directory staying in the record and the pattern going to the entry field. Cancel
// therefore has to put the whole name back, or the caller would find "C:\FORA\" in place of
// "C:\FORA\*.FOR".
TEST_F(FileDialogTest, CancelPutsTheInitialNameBack) {
    file("FORA/A.FOR");
    FILEDIALOGREC r = record(FD_CENTER | FD_OPEN, "C:\\FORA\\*.FOR");
    const uint32_t result = run(r, [&](Window dialog) {
        EXPECT_EQ(desktopTitle(dialog), "Open");
        EXPECT_EQ(RegisteredDialogs(), 1);
        // The script reads the caller's own record while the dialog is still running, which is why
        // the lambda captures r by reference.
        EXPECT_EQ(std::string(r.szFileName), "C:\\FORA\\");
        EXPECT_EQ(itemText(dialog, DID_FILENAME_ED), "*.FOR");
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(int32_t{r.lResult}, 2);
    EXPECT_EQ(int32_t{r.lError}, 0);
    EXPECT_STREQ(r.szFileName, "C:\\FORA\\*.FOR");
    EXPECT_EQ(RegisteredDialogs(), 0);
}

// The name is completed with the current directory but keeps the letters as typed: "talk.for"
// comes back in lower case although the file is TALK.FOR.
TEST_F(FileDialogTest, OkReturnsTheFullyQualifiedName) {
    file("FORA/TALK.FOR");
    file("FORA/NEWS.FOR");
    FILEDIALOGREC r = record(FD_CENTER | FD_OPEN, "C:\\FORA\\");
    r.pszCaption = texts_.text("Get File");
    r.pszOkText = texts_.text("Get");
    run(r, [&](Window dialog) {
        EXPECT_EQ(desktopTitle(dialog), "Get File");
        EXPECT_EQ(itemText(dialog, kIdOk), "Get");
        // The list is sorted by name; the files were created in the other order.
        EXPECT_EQ(items(dialog, DID_FILES_LB), (std::vector<std::string>{"NEWS.FOR", "TALK.FOR"}));
        // Help and Apply stay hidden unless FD_HELP_BUTTON and FD_APPLY_BUTTON ask for them.
        EXPECT_FALSE(isVisible(item(dialog, DID_HELP_PB)));
        EXPECT_FALSE(isVisible(item(dialog, DID_APPLY_PB)));
        pressOk(dialog, "talk.for");
    });
    EXPECT_EQ(int32_t{r.lResult}, 1);
    EXPECT_EQ(int32_t{r.lError}, 0);
    EXPECT_STREQ(r.szFileName, "C:\\FORA\\talk.for");
    EXPECT_EQ(uint32_t{r.ulSelectedCount}, 1u);
    // No type was chosen from a caller's list here, and -1 stands for that, since 0 could be taken
    // for an index.
    EXPECT_EQ(int16_t{r.iTypeIndex}, -1);
}

// The directory list holds the chain from the root to the current directory, followed by the
// current directory's children. At the root the chain is the single item "C:\".
TEST_F(FileDialogTest, AtTheRootTheChainIsOneItemFollowedByTheSubdirectories) {
    directory("FORA");
    directory("APPENDS");
    file("ROOT.TXT");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\");
    run(r, [&](Window dialog) {
        EXPECT_EQ(items(dialog, DID_DIRECTORY_LB),
                  (std::vector<std::string>{"C:\\", "APPENDS", "FORA"}));
        // Each item's handle carries its level. Both subdirectories are children of the root, so
        // both have 1, one more than cDirDepth.
        EXPECT_EQ(handles(dialog, DID_DIRECTORY_LB), (std::vector<long>{0, 1, 1}));
        EXPECT_EQ(InstanceOf(dialog)->cDirDepth, 0);
        EXPECT_EQ(items(dialog, DID_FILES_LB), std::vector<std::string>{"ROOT.TXT"});
        // The drive list shows the volume label.
        const auto drives = items(dialog, DID_DRIVE_CB);
        EXPECT_NE(std::find(drives.begin(), drives.end(), "C:  [FORA DISK]"), drives.end());
        testdrive::clickButton(item(dialog, kIdCancel));
    });
}

TEST_F(FileDialogTest, ThreeLevelsDeepTheChainLeadsBackUp) {
    directory("A/B/C/D");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\A\\B\\C\\");
    run(r, [&](Window dialog) {
        EXPECT_EQ(items(dialog, DID_DIRECTORY_LB),
                  (std::vector<std::string>{"C:\\", "A", "B", "C", "D"}));
        EXPECT_EQ(handles(dialog, DID_DIRECTORY_LB), (std::vector<long>{0, 1, 2, 3, 4}));
        EXPECT_EQ(InstanceOf(dialog)->cDirDepth, 3);
        select(dialog, DID_DIRECTORY_LB, 1);
        send(dialog, msg::Control, makeParam(DID_DIRECTORY_LB, notify::ListEnter),
             static_cast<MsgParam>(item(dialog, DID_DIRECTORY_LB)));
        EXPECT_STREQ(r.szFileName, "C:\\A\\");
        EXPECT_EQ(items(dialog, DID_DIRECTORY_LB), (std::vector<std::string>{"C:\\", "A", "B"}));
        // Into a subdirectory.
        select(dialog, DID_DIRECTORY_LB, 2);
        // The index refers to the rebuilt list, where 2 is "B". The same notification thus goes
        // down into a child as well as up the chain.
        send(dialog, msg::Control, makeParam(DID_DIRECTORY_LB, notify::ListEnter),
             static_cast<MsgParam>(item(dialog, DID_DIRECTORY_LB)));
        EXPECT_STREQ(r.szFileName, "C:\\A\\B\\");
        testdrive::clickButton(item(dialog, kIdCancel));
    });
}

// A recording painter: where the pictures and texts of directory items go.
class RecordingPainter : public Painter {
public:
    void setFont(const FontSpec& font) override { font_ = font; }
    const FontSpec& font() const override { return font_; }
    FontMetrics metrics() const override { return {}; }
    int textWidth(const std::string&) const override { return 0; }
    // Colours are kept in the order of the calls, so the first one is the item's background.
    void fillRect(const Rect&, int colour) override { fills.push_back(colour); }
    void drawText(int, int, const std::string&, int, int) override {}
    // Clipped text is the call that is recorded; drawText is ignored, so a change to that call
    // would leave textX at -1.
    void drawTextClipped(const Rect&, int x, int, const std::string& text, int, int) override {
        textX = x;
        this->text = text;
    }
    void invertRect(const Rect&) override {}
    void drawFrame(const Rect&, int) override {}
    void drawLine(Point, Point, int) override {}
    void drawBitmap(Bitmap, int, int) override {}
    void drawBitmapStretched(Bitmap, const Rect&) override {}
    void drawBitmapPart(Bitmap, const Rect&, int, int) override {}
    void drawPointer(std::uint32_t, int x, int) override { pointerX = x; }
    Rect updateRect() const override { return {}; }
    FontSpec font_;
    std::vector<int> fills;
    // -1 is a position the test does not expect, so a picture that is not drawn shows up as a
    // mismatch. The same holds for textX.
    int pointerX = -1;
    int textX = -1;
    std::string text;
};

// Each level moves the picture 5 to the right, starting at 2, and the text follows 19 after the
// picture. For the levels 0, 1 and 2 the pictures stand at 2, 7 and 12 and the texts at 21, 26 and
// 31.
TEST_F(FileDialogTest, DirectoryItemsAreIndentedByLevelWithTheirPictures) {
    directory("A/B");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\A\\");
    run(r, [&](Window dialog) {
        const Window list = item(dialog, DID_DIRECTORY_LB);
        for (int index = 0; index < 3; ++index) {
            RecordingPainter painter;
            // The index is passed a second time as the item's handle, that is its level; for C:\,
            // A and B the two are equal. Only the item at index 1 goes in as selected.
            OwnerItem owner{list, &painter, index, index, Rect{0, 0, 200, 16}, index == 1, false};
            EXPECT_EQ(send(dialog, msg::DrawItem, DID_DIRECTORY_LB, fromPointer(&owner)), 1);
            EXPECT_EQ(painter.pointerX, 5 * index + 2);
            EXPECT_EQ(painter.textX, 5 * index + 2 + 19);
            // The dialog paints the highlight itself, as the fill colour below shows, and hands
            // the item back with its selected flag cleared.
            EXPECT_FALSE(owner.selected);
            EXPECT_EQ(painter.fills.front(),
                      index == 1 ? colour::HighlightBackground : colour::DialogBackground);
        }
        // The first argument is the item's level and the second the depth of the current
        // directory, 1 for C:\A. The root, the current directory and a level below it each have a
        // picture of their own.
        EXPECT_EQ(DirectoryPicture(0, 1), 300);
        EXPECT_EQ(DirectoryPicture(1, 1), 302);
        EXPECT_EQ(DirectoryPicture(2, 1), 301);
        testdrive::clickButton(item(dialog, kIdCancel));
    });
}

// The search has to be continued until it is exhausted; stopping after the first batch would show
// fewer than 300 files. Counting from 1000 gives every name the same length.
TEST_F(FileDialogTest, ADirectoryWithMoreThanOneBatchOfEntriesIsListedWhole) {
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i)
        file("MANY/F" + std::to_string(1000 + i) + ".TXT");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\MANY\\");
    run(r, [&](Window dialog) {
        EXPECT_EQ(items(dialog, DID_FILES_LB).size(), std::size_t{kFiles});
        testdrive::clickButton(item(dialog, kIdCancel));
    });
}

TEST_F(FileDialogTest, OkWithAWildcardListsMatchingFilesAndStays) {
    file("W/A.TXT");
    file("W/B.TXT");
    file("W/C.FOR");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\W\\");
    run(r, [&](Window dialog) {
        pressOk(dialog, "*.TXT");
        // This is how the tests tell an OK that was acted on inside the dialog from one that ended
        // it.
        EXPECT_TRUE(isModalRunning(dialog));
        EXPECT_EQ(items(dialog, DID_FILES_LB), (std::vector<std::string>{"A.TXT", "B.TXT"}));
        EXPECT_STREQ(r.szFileName, "C:\\W\\");
        pressOk(dialog, "?.FOR");
        EXPECT_EQ(items(dialog, DID_FILES_LB), std::vector<std::string>{"C.FOR"});
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    // 2 is Cancel: the two earlier OK presses leave no trace in the result.
    EXPECT_EQ(int32_t{r.lResult}, 2);
}

// A trailing backslash marks the entry as a directory to change into, and "..\" goes back up in
// the same way. The last entry is a full path with a small drive letter, which comes back as "C:".
TEST_F(FileDialogTest, OkWithASubdirectoryChangesIntoItAndStays) {
    file("FORA/SUB/IN.FOR");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\FORA\\");
    run(r, [&](Window dialog) {
        pressOk(dialog, "SUB\\");
        EXPECT_TRUE(isModalRunning(dialog));
        EXPECT_STREQ(r.szFileName, "C:\\FORA\\SUB\\");
        EXPECT_EQ(items(dialog, DID_FILES_LB), std::vector<std::string>{"IN.FOR"});
        pressOk(dialog, "..\\");
        EXPECT_STREQ(r.szFileName, "C:\\FORA\\");
        pressOk(dialog, "c:\\FORA\\SUB\\IN.FOR");
    });
    EXPECT_EQ(int32_t{r.lResult}, 1);
    EXPECT_STREQ(r.szFileName, "C:\\FORA\\SUB\\IN.FOR");
}

// Each refused entry raises one box with an OK button and leaves the dialog usable for the next
// entry, so all cases can run in one dialog.
TEST_F(FileDialogTest, BadNamesAreShownAndTheDialogStays) {
    struct Case {
        const char* entry;
        const char* message;
    };
    // The dialog stands in C:\FORA, one level deep, so the second ".." of "..\..\..\X.TXT" already
    // passes the root. ".." and "C:\FORA\.." are refused because they lack the trailing backslash:
    // the last part is then taken as a file name. "AB:FILE" has two letters before the colon,
    // while "Q:X.TXT" is well formed but names a drive that is not there.
    const Case cases[] = {
        {"A|B.TXT", "Invalid drive, path, or file."},
        {"C:\\..\\X.TXT", "Invalid sub-directory name specified."},
        {"..\\..\\..\\X.TXT", "Invalid sub-directory name specified."},
        {"AB:FILE", "Invalid drive name specified."},
        {"C:\\\\SRV\\SHARE", "Invalid network identifier specified."},
        {"Q:X.TXT", "The specified drive is not available on your system."},
        {".TXT", "Invalid file name specified."},
        {"C:\\FORA\\..", "Invalid drive, path, or file."},
        {"..", "Invalid drive, path, or file."},
    };
    directory("FORA");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\FORA\\");
    run(r, [&](Window dialog) {
        for (const Case& c : cases) {
            // Without this, boxTexts would also hold the boxes of earlier cases, and front() would
            // return the first case's box each time.
            clearMessageBoxRecords();
            pressOk(dialog, c.entry);
            // An ASSERT, because front() below needs a record to exist. It returns from the
            // lambda, not from the test function.
            ASSERT_EQ(boxTexts(), std::vector<std::string>{c.message}) << c.entry;
            const MessageBoxRecord box = recordedMessageBoxes().front();
            EXPECT_EQ(box.title, "Open Dialog Notification");
            // The masks pick out the button and icon bits, so other flags on the box do not matter
            // here.
            EXPECT_EQ(box.flags & (mb::ButtonMask | mb::IconMask), mb::Ok | mb::NoIcon);
            EXPECT_TRUE(isModalRunning(dialog));
        }
        testdrive::clickButton(item(dialog, kIdCancel));
    });
}

// Retry tests the drive again, which is why the same text appears twice: the first box is answered
// with Retry, the second with Cancel. Both answers are queued first because the boxes come up
// while OK is being handled.
TEST_F(FileDialogTest, ADriveThatIsNotReadyAsksForRetryOrCancel) {
    file("FORA/A.FOR");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\FORA\\");
    run(r, [&](Window dialog) {
        queueMessageBoxAnswer(mbid::Retry);
        queueMessageBoxAnswer(mbid::Cancel);
        pressOk(dialog, "D:X.TXT");
        ASSERT_EQ(boxTexts(),
                  (std::vector<std::string>{"Drive D: not ready.", "Drive D: not ready."}));
        const MessageBoxRecord box = recordedMessageBoxes().front();
        EXPECT_EQ(box.title, "Open Dialog Notification");
        EXPECT_EQ(box.flags & (mb::ButtonMask | mb::IconMask), mb::RetryCancel | mb::IconHand);
        // Cancel keeps the dialog on the drive it was on.
        EXPECT_TRUE(isModalRunning(dialog));
        // The drive and directory may change only after the new drive has proved ready; otherwise
        // the dialog would be left on D: after Cancel.
        EXPECT_STREQ(r.szFileName, "C:\\FORA\\");
        EXPECT_STREQ(InstanceOf(dialog)->szDrive, "C:");
        testdrive::clickButton(item(dialog, kIdCancel));
    });
}

// The aNetDrive slots remember network names, and this one is longer than a slot can hold. It has
// to be left out of the slots, with no box shown, and still be used as the current drive. OK then
// ends the dialog, so no Cancel click is needed.
TEST_F(FileDialogTest, ANetworkNameTooLongForASlotIsStillSwitchedTo) {
    directory("FORA");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\FORA\\");
    run(r, [&](Window dialog) {
        pressOk(dialog, "\\\\FILESERVER\\PROJECTS\\X.TXT");
        EXPECT_TRUE(boxTexts().empty());
        for (const NetDriveEntry& slot : InstanceOf(dialog)->aNetDrive)
            EXPECT_EQ(slot.fUsed, 0);
    });
    EXPECT_EQ(int32_t{r.lResult}, 1);
    EXPECT_STREQ(r.szFileName, "\\\\FILESERVER\\PROJECTS\\X.TXT");
}

// "F3" matches F30.TXT to F39.TXT, and the first of them must become the top line. The list of 40
// leaves enough names after F30 for it to be scrolled that far up. The focus and the typed text
// stay as they are: the name is not completed for the user.
TEST_F(FileDialogTest, TypingTheStartOfANameScrollsTheFileListToIt) {
    for (int i = 0; i < 40; ++i)
        file("L/F" + std::to_string(10 + i) + ".TXT");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\L\\");
    run(r, [&](Window dialog) {
        const Window entry = item(dialog, DID_FILENAME_ED);
        activateWindow(dialog);
        setFocus(entry);
        // Activation and focus may take effect through queued messages, so the test pumps them
        // until the entry field has the focus before typing.
        processMessagesUntil([&] { return focusWindow() == entry; }, 10000);
        testdrive::typeText(entry, "F3");
        EXPECT_EQ(focusWindow(), entry);
        EXPECT_EQ(itemText(dialog, DID_FILENAME_ED), "F3");
        // A scroll that is still waiting in the queue has to be carried out before the top line is
        // read.
        processPendingMessages();
        EXPECT_EQ(sendItem(dialog, DID_FILES_LB, msg::ListQueryTopIndex),
                  indexOf(dialog, DID_FILES_LB, "F30.TXT"));
        EXPECT_TRUE(isEnabled(item(dialog, kIdOk)));
        testdrive::clickButton(item(dialog, kIdCancel));
    });
}

// While the list is dropped down, moving through it must not rescan the directory at each step.
// The new type is held back until Enter.
TEST_F(FileDialogTest, AChangeInAnOpenDropDownWaitsForEnter) {
    file("T/A.TXT");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\T\\");
    r.papszTypeList = texts_.list({"Plain Text", "Note"});
    run(r, [&](Window dialog) {
        const Window types = item(dialog, DID_FILTER_CB);
        send(types, msg::ComboShowList, 1, 0);
        // If the list were not open, the selection below would act at once and the test would
        // check a different path.
        ASSERT_NE(send(types, msg::ComboIsListShowing), 0);
        select(dialog, DID_FILTER_CB, indexOf(dialog, DID_FILTER_CB, "Note"));
        // The selection has moved to "Note", but the type in force and the file list are still the
        // old ones.
        EXPECT_STREQ(InstanceOf(dialog)->szType, "<All Files>");
        EXPECT_EQ(items(dialog, DID_FILES_LB), std::vector<std::string>{"A.TXT"});
        // Enter closes the list and acts on the change.
        send(dialog, msg::Control, makeParam(DID_FILTER_CB, notify::ComboEnter),
             static_cast<MsgParam>(types));
        // The change is carried out by a later message, so the test waits for szType to change.
        // A.TXT was created without a type and therefore drops out of the list, whether or not the
        // file system keeps type attributes.
        processMessagesUntil([&] { return InstanceOf(dialog)->szType[0] == 'N'; }, 10000);
        EXPECT_STREQ(InstanceOf(dialog)->szType, "Note");
        EXPECT_TRUE(items(dialog, DID_FILES_LB).empty());
        testdrive::clickButton(item(dialog, kIdCancel));
    });
}

// Filled by the window procedure below, which has no other way to report to the test. It outlives
// a single test, so it has to be cleared before use.
std::vector<Msg> ownerMessages;
MsgResult helpOwnerProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    ownerMessages.push_back(message);
    return defaultWindowProc(window, message, mp1, mp2);
}

// xPos and yPos work both ways: they go in as 40, 30 and come back as the place where the dialog
// stood when OK ended it, 60, 50. The test also follows the two optional buttons: Help is passed
// on to the owner window, and Apply leaves the dialog open.
TEST_F(FileDialogTest, ADialogNotCentredStandsWhereTheRecordSaysAndTellsWhereItWas) {
    directory("FORA");
    ASSERT_TRUE(registerClass("StddlgsHelpOwner", helpOwnerProc, 0, 16));
    const Window owner =
        createWindow(kDesktopWindow, "StddlgsHelpOwner", "owner", 0, 0, 0, 100, 100, kNoWindow, 2);
    FILEDIALOGREC r = record(FD_OPEN | FD_HELP_BUTTON | FD_APPLY_BUTTON, "C:\\FORA\\");
    r.xPos = 40;
    r.yPos = 30;
    ownerMessages.clear();
    // A script that was not called would skip its checks without failing, so the flag proves that
    // it ran.
    bool scripted = false;
    // The script is registered directly and WINFILEDLG called below, so that the call can be given
    // an owner window.
    testdrive::scriptDialog(FDLG_TEMPLATE, [&](Window dialog) {
        scripted = true;
        EXPECT_TRUE(isVisible(item(dialog, DID_HELP_PB)));
        EXPECT_TRUE(isVisible(item(dialog, DID_APPLY_PB)));
        send(dialog, msg::Help, 0, 0);
        testdrive::clickButton(item(dialog, DID_APPLY_PB));
        EXPECT_TRUE(isModalRunning(dialog));
        moveWindow(dialog, 60, 50);
        pressOk(dialog, "NEW.FOR");
    });
    EXPECT_EQ(WINFILEDLG(kDesktopWindow, owner, &r), 1u);
    EXPECT_TRUE(scripted);
    EXPECT_NE(std::find(ownerMessages.begin(), ownerMessages.end(), msg::Help),
              ownerMessages.end());
    EXPECT_EQ(int32_t{r.lResult}, 1);
    EXPECT_EQ(int16_t{r.xPos}, 60);
    EXPECT_EQ(int16_t{r.yPos}, 50);
    destroyWindow(owner);
}

// The limit is tried from both sides: 4096 names fail with FDERR_TOO_MANY_TYPES, and after one is
// taken away 4095 are accepted.
TEST_F(FileDialogTest, TheCallerMayGiveAtMost4095Types) {
    directory("FORA");
    std::vector<std::string> names;
    for (int i = 0; i < kMaxCallerTypes + 1; ++i)
        names.push_back("T" + std::to_string(10000 + i));
    FILEDIALOGREC r = record(FD_OPEN, "C:\\FORA\\");
    r.papszTypeList = texts_.list(names);
    EXPECT_EQ(WINFILEDLG(kDesktopWindow, kNoWindow, &r), 0u);
    EXPECT_EQ(int32_t{r.lError}, FDERR_TOO_MANY_TYPES);
    names.pop_back();
    // A separate store for the shorter list. It has to live until the dialog has ended, since the
    // record refers to the texts it holds.
    CallerTexts fewer;
    r = record(FD_OPEN, "C:\\FORA\\");
    r.papszTypeList = fewer.list(names);
    run(r, [&](Window dialog) {
        // One more than the caller gave: the "<All Files>" entry is added in front.
        EXPECT_EQ(sendItem(dialog, DID_FILTER_CB, msg::ListQueryItemCount), kMaxCallerTypes + 1);
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    EXPECT_EQ(int32_t{r.lError}, 0);
}

// Entries are trimmed, blank ones are dropped and the rest are sorted, so "  Z:  ", "   " and "C:"
// become two items with C: first. C: also gains its volume label.
TEST_F(FileDialogTest, TheDriveListOffersTheCallersDrives) {
    directory("FORA");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\FORA\\");
    r.papszDriveList = texts_.list({"  Z:  ", "   ", "C:"});
    run(r, [&](Window dialog) {
        EXPECT_EQ(items(dialog, DID_DRIVE_CB), (std::vector<std::string>{"C:  [FORA DISK]", "Z:"}));
        testdrive::clickButton(item(dialog, kIdCancel));
    });
}

TEST_F(FileDialogTest, EachDriveFailureHasItsMessage) {
    // The temporary stream is closed at the end of this statement, so the file is there before the
    // drives are mapped.
    std::ofstream(root_.string() + "-file") << "not a directory\n";
    // C: maps to a real directory, D: to a path that does not exist and E: to a plain file, which
    // yields a different failure for each. Q: is left out of the map altogether.
    setenv(
        "TALVORN_DRIVES",
        ("C=" + root_.string() + ";D=" + root_.string() + "-missing;E=" + root_.string() + "-file")
            .c_str(),
        1);
    // The map has to be read again after the variable has changed, and the current directory is
    // set again on the new C:.
    platform::ReloadDriveMap();
    platform::ChangeDir("C:\\");
    struct Case {
        int drive;
        const char* message;
    };
    // Drives are numbered from A: = 1, so 3 is C:, 4 is D:, 5 is E: and 17 is Q:. A null message
    // marks the drive that is ready.
    const Case cases[] = {
        {4, "Drive D: not ready."},
        {5, "Drive E: Disk Unreadable."},
        {17, "Drive Q: is an invalid drive name."},
        {3, nullptr},
    };
    FILEDIALOGREC r = record(FD_SAVE_AS, "C:\\");
    run(r, [&](Window dialog) {
        for (const Case& c : cases) {
            clearMessageBoxRecords();
            queueMessageBoxAnswer(mbid::Cancel);
            // 1 means ready. A drive that is not gives 0 after the user has answered the box with
            // Cancel.
            EXPECT_EQ(CheckDriveReady(dialog, c.drive), c.message == nullptr ? 1 : 0);
            if (c.message == nullptr) {
                EXPECT_TRUE(boxTexts().empty());
                continue;
            }
            ASSERT_EQ(boxTexts(), std::vector<std::string>{c.message});
            // The title follows the style: the dialogs opened with FD_OPEN say "Open" in this
            // place.
            EXPECT_EQ(recordedMessageBoxes().front().title, "Save As Dialog Notification");
        }
        clearMessageBoxRecords();
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    // The file lies beside root_, not inside it, so removing that directory would not take it
    // away.
    std::filesystem::remove(root_.string() + "-file");
}

// A caller's procedure that answers FDLG_VALIDATE with 0 refuses the name and keeps the dialog
// open. Other messages have to go on to WINDEFFILEDLGPROC, which does the dialog's actual work.
MsgResult rejectEveryName(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == FDLG_VALIDATE)
        return 0;
    return WINDEFFILEDLGPROC(dialog, message, mp1, mp2);
}

// By the time the caller's procedure refuses a name, OK has already processed the entry. Cancel
// must still return the name the caller passed in, not what the refused OK left in the record.
TEST_F(FileDialogTest, CancelAfterARejectedOkPutsTheInitialNameBack) {
    file("FORA/A.FOR");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\FORA\\A.FOR");
    r.pfnUserProc = texts_.procedure(rejectEveryName);
    run(r, [&](Window dialog) {
        pressOk(dialog, "A.FOR");
        EXPECT_TRUE(isModalRunning(dialog));
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    EXPECT_EQ(int32_t{r.lResult}, 2);
    EXPECT_STREQ(r.szFileName, "C:\\FORA\\A.FOR");
}

// Closing from the system menu gives the same lResult as Cancel but skips the step that restores
// the name. The record keeps the working directory "C:\FORA\", without the "*.*" it came in with.
TEST_F(FileDialogTest, ClosingFromTheSystemMenuDoesNotRestoreTheName) {
    directory("FORA");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\FORA\\*.*");
    run(r, [&](Window dialog) { send(dialog, msg::SysCommand, syscmd::Close, 0); });
    EXPECT_EQ(int32_t{r.lResult}, 2);
    EXPECT_STREQ(r.szFileName, "C:\\FORA\\");
}

std::vector<std::string> filteredNames;
// FDLG_FILTER passes the file's name in mp1; a nonzero answer lists the file and 0 leaves it out.
// Names are stored as strings of their own, so they can be compared after the dialog has gone.
MsgResult recordFilter(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == FDLG_FILTER) {
        filteredNames.emplace_back(toPointer<const char>(mp1));
        return toPointer<const char>(mp1)[0] != 'X';
    }
    return WINDEFFILEDLGPROC(dialog, message, mp1, mp2);
}

// Only files are put to the filter: SUB is in the directory list but not among the recorded names.
// XB.TXT was asked about and refused.
TEST_F(FileDialogTest, TheCallersFilterDecidesWhichFilesAreListed) {
    file("F/A.TXT");
    file("F/XB.TXT");
    directory("F/SUB");
    FILEDIALOGREC r = record(FD_OPEN, "C:\\F\\");
    r.pfnUserProc = texts_.procedure(recordFilter);
    filteredNames.clear();
    run(r, [&](Window dialog) {
        EXPECT_EQ(items(dialog, DID_FILES_LB), std::vector<std::string>{"A.TXT"});
        EXPECT_EQ(items(dialog, DID_DIRECTORY_LB), (std::vector<std::string>{"C:\\", "F", "SUB"}));
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    // The order in which files are put to the filter is not part of what is checked, so the names
    // are sorted first.
    std::sort(filteredNames.begin(), filteredNames.end());
    EXPECT_EQ(filteredNames, (std::vector<std::string>{"A.TXT", "XB.TXT"}));
}

// Without FD_FILTER_UNION a file has to match both the pattern and the type, which leaves
// NOTE.TXT. With it either is enough: "*.TXT" brings BARE, NOTE and PLAIN, and the type "Note"
// adds OTHER.FOR.
TEST_F(FileDialogTest, TheChosenTypeFiltersFilesWithAndWithoutUnion) {
    file("T/PLAIN.TXT", "Plain Text");
    file("T/NOTE.TXT", "Note");
    file("T/OTHER.FOR", "Note");
    file("T/BARE.TXT");
    if (!typesKept_)
        GTEST_SKIP() << "the file system keeps no type attributes";
    for (const bool unite : {false, true}) {
        FILEDIALOGREC r = record(FD_OPEN | (unite ? FD_FILTER_UNION : 0), "C:\\T\\*.TXT");
        r.papszTypeList = texts_.list({"Plain Text", "Note"});
        r.pszInitialType = texts_.text("Note");
        run(r, [&](Window dialog) {
            // The types are sorted behind "<All Files>", not kept in the caller's order.
            EXPECT_EQ(items(dialog, DID_FILTER_CB),
                      (std::vector<std::string>{"<All Files>", "Note", "Plain Text"}));
            if (unite)
                EXPECT_EQ(
                    items(dialog, DID_FILES_LB),
                    (std::vector<std::string>{"BARE.TXT", "NOTE.TXT", "OTHER.FOR", "PLAIN.TXT"}));
            else
                EXPECT_EQ(items(dialog, DID_FILES_LB), std::vector<std::string>{"NOTE.TXT"});
            // Back to every type: only the pattern counts.
            select(dialog, DID_FILTER_CB, 0);
            // OTHER.FOR drops out even with the union: it was listed for its type alone, and "<All
            // Files>" does not count as a type that matches.
            EXPECT_EQ(items(dialog, DID_FILES_LB),
                      (std::vector<std::string>{"BARE.TXT", "NOTE.TXT", "PLAIN.TXT"}));
            testdrive::clickButton(item(dialog, kIdCancel));
        });
    }
}

// With no list from the caller, the types come from the files in the directory. "Note" and "note"
// count as one, which gives three items with "<All Files>". Item 1 is not compared, so the test
// leaves open which of the two spellings is kept.
TEST_F(FileDialogTest, WithoutCallerTypesTheScanOffersTheTypesFound) {
    file("T/PLAIN.TXT", "Plain Text");
    file("T/NOTE.TXT", "Note");
    file("T/AGAIN.TXT", "note");
    if (!typesKept_)
        GTEST_SKIP() << "the file system keeps no type attributes";
    FILEDIALOGREC r = record(FD_OPEN | FD_INCLUDE_TYPES, "C:\\T\\");
    run(r, [&](Window dialog) {
        const auto types = items(dialog, DID_FILTER_CB);
        ASSERT_EQ(types.size(), 3u);
        EXPECT_EQ(types[0], "<All Files>");
        EXPECT_EQ(types[2], "Plain Text");
        testdrive::clickButton(item(dialog, kIdCancel));
    });
}

// In a save-as dialog the file list is there to look at: a click or a letter key beeps and selects
// nothing, while the cursor keys scroll. The 40 files make the list longer than its window, so
// that Down has somewhere to go.
TEST_F(FileDialogTest, ASaveAsFileListOnlyScrollsAndBeeps) {
    for (int i = 0; i < 40; ++i)
        file("S/F" + std::to_string(10 + i) + ".TXT");
    FILEDIALOGREC r = record(FD_SAVE_AS, "C:\\S\\");
    r.papszTypeList = texts_.list({"Plain Text", "Note"});
    run(r, [&](Window dialog) {
        EXPECT_EQ(desktopTitle(dialog), "Save as");
        EXPECT_EQ(itemText(dialog, DID_FILTER_TXT), "Save file as type:");
        EXPECT_EQ(itemText(dialog, DID_FILENAME_TXT), "Save as filename:");
        const Window files = item(dialog, DID_FILES_LB);
        // Alarms are counted from here, so that any recorded earlier do not matter.
        const std::size_t alarmsBefore = recordedAlarms().size();
        testdrive::mouseDown(files, 1, Point{10, 10});
        testdrive::mouseUp(files, 1, Point{10, 10});
        EXPECT_EQ(recordedAlarms().size(), alarmsBefore + 1);
        EXPECT_EQ(send(files, msg::ListQuerySelection, listindex::First, 0), listindex::None);
        setFocus(files);
        const MsgResult topBefore = send(files, msg::ListQueryTopIndex);
        testdrive::pressKey(files, 0, vkey::Down);
        EXPECT_GT(send(files, msg::ListQueryTopIndex), topBefore);
        EXPECT_EQ(send(files, msg::ListQuerySelection, listindex::First, 0), listindex::None);
        testdrive::pressKey(files, 'x');
        // The total is two, one for the click and one for this key, so the Down key in between
        // made no sound.
        EXPECT_EQ(recordedAlarms().size(), alarmsBefore + 2);
        select(dialog, DID_FILTER_CB, indexOf(dialog, DID_FILTER_CB, "Note"));
        pressOk(dialog, "NEW.TXT");
    });
    EXPECT_EQ(int32_t{r.lResult}, 1);
    EXPECT_STREQ(r.szFileName, "C:\\S\\NEW.TXT");
    // The type chosen before OK is reported to the caller, in contrast to the -1 of a dialog where
    // none was chosen.
    EXPECT_EQ(int16_t{r.iTypeIndex}, 1);
}

// With FD_MULTIPLE the result is a list allocated for the caller, who must give it back with
// WINFREEFILEDLGLIST. FOUR.TXT is left unselected and must not appear in it.
TEST_F(FileDialogTest, MultipleSelectionHandsBackAListToFree) {
    file("M/ONE.TXT");
    file("M/TWO.TXT");
    file("M/THREE.TXT");
    file("M/FOUR.TXT");
    FILEDIALOGREC r = record(FD_OPEN | FD_MULTIPLE, "C:\\M\\");
    run(r, [&](Window dialog) {
        for (const char* name : {"ONE.TXT", "THREE.TXT", "TWO.TXT"})
            select(dialog, DID_FILES_LB, indexOf(dialog, DID_FILES_LB, name));
        testdrive::clickButton(item(dialog, kIdOk));
    });
    ASSERT_EQ(int32_t{r.lResult}, 1);
    ASSERT_EQ(uint32_t{r.ulSelectedCount}, 3u);
    // papszSelected is a segment address, not a pointer, and so is each 32-bit entry of the array
    // it leads to. Both levels have to go through SegmentPointer before they can be read.
    const auto* array =
        static_cast<const std::uint32_t*>(platform::SegmentPointer(r.papszSelected));
    ASSERT_NE(array, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i)
        names.emplace_back(static_cast<const char*>(platform::SegmentPointer(array[i])));
    EXPECT_EQ(names,
              (std::vector<std::string>{"C:\\M\\ONE.TXT", "C:\\M\\THREE.TXT", "C:\\M\\TWO.TXT"}));
    // A zero entry follows the last name, so the list can also be walked without the count.
    EXPECT_EQ(array[3], 0u);
    // 0 means freed. A second call with the same address and an address that was not handed out as
    // a list both give 1, so the function has to recognise its own lists.
    EXPECT_EQ(WINFREEFILEDLGLIST(r.papszSelected), 0);
    EXPECT_EQ(WINFREEFILEDLGLIST(r.papszSelected), 1);
    EXPECT_EQ(WINFREEFILEDLGLIST(texts_.text("no list")), 1);
}

// The owner of a modeless dialog, told when it goes.
std::vector<MsgParam> ownerCommands;
// Each command adds two entries, mp1 and then mp2, so a vector of exactly two shows that the owner
// was told once.
MsgResult ownerProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Command) {
        ownerCommands.push_back(mp1);
        ownerCommands.push_back(mp2);
        return 0;
    }
    return defaultWindowProc(window, message, mp1, mp2);
}

// A modeless call returns the dialog's window at once instead of 1. The owner learns of its end
// from a Command message that carries the dialog's id and the source FileDialog.
TEST_F(FileDialogTest, AModelessDialogTellsItsOwnerWhenItIsDestroyed) {
    directory("FORA");
    ASSERT_TRUE(registerClass("StddlgsTestOwner", ownerProc, 0, 16));
    const Window owner =
        createWindow(kDesktopWindow, "StddlgsTestOwner", "owner", 0, 0, 0, 100, 100, kNoWindow, 1);
    ownerCommands.clear();
    FILEDIALOGREC r = record(FD_OPEN | FD_MODELESS, "C:\\FORA\\");
    // Without FD_CUSTOM this does not choose a template; it becomes the window's id and comes back
    // in the Command message.
    r.idTemplate = 77;
    const Window dialog = static_cast<Window>(WINFILEDLG(kDesktopWindow, owner, &r));
    ASSERT_NE(dialog, kNoWindow);
    EXPECT_TRUE(isVisible(dialog));
    EXPECT_EQ(windowId(dialog), 77);
    EXPECT_EQ(RegisteredDialogs(), 1);
    destroyWindow(dialog);
    EXPECT_EQ(ownerCommands, (std::vector<MsgParam>{77, makeParam(source::FileDialog, 0)}));
    EXPECT_EQ(RegisteredDialogs(), 0);

    // OK ends a modeless dialog too: it goes, and the owner hears of it.
    ownerCommands.clear();
    // The dialog writes lResult and the name into this record after WINFILEDLG has returned, so a
    // modeless caller must keep the record alive until the dialog is gone.
    FILEDIALOGREC chosen = record(FD_OPEN | FD_MODELESS, "C:\\FORA\\");
    const Window second = static_cast<Window>(WINFILEDLG(kDesktopWindow, owner, &chosen));
    ASSERT_NE(second, kNoWindow);
    pressOk(second, "NEW.FOR");
    // OK leaves the destruction to queued messages, so they have to run before the window can be
    // checked.
    processPendingMessages();
    EXPECT_FALSE(isWindow(second));
    EXPECT_EQ(int32_t{chosen.lResult}, 1);
    EXPECT_STREQ(chosen.szFileName, "C:\\FORA\\NEW.FOR");
    // The id is 0 because this record was given no idTemplate.
    EXPECT_EQ(ownerCommands, (std::vector<MsgParam>{0, makeParam(source::FileDialog, 0)}));
    destroyWindow(owner);
}

// A template has to contain the controls the dialog works with. One that exists but lacks the
// directory list gives FDERR_STYLE_OR_TEMPLATE; one that cannot be found gives FDERR_NO_DIALOG.
TEST_F(FileDialogTest, ACustomTemplateWithoutTheDirectoryListGivesThree) {
    // Copies the library's own template, so that the missing list is the one difference apart from
    // the id.
    static ResourceModule module = [] {
        ResourceModule m;
        m.name = "TEST";
        DialogTemplate dialog = LibraryResources().dialogs.front();
        dialog.id = 500;
        std::erase_if(dialog.controls,
                      [](const ControlTemplate& c) { return c.id == DID_DIRECTORY_LB; });
        m.dialogs = {dialog};
        return m;
    }();
    FILEDIALOGREC r = record(FD_OPEN | FD_CUSTOM);
    r.hmodTemplate = RegisterTemplateModule(module);
    r.idTemplate = 500;
    EXPECT_EQ(WINFILEDLG(kDesktopWindow, kNoWindow, &r), 0u);
    EXPECT_EQ(int32_t{r.lError}, FDERR_STYLE_OR_TEMPLATE);
    // A template the module does not have.
    r = record(FD_OPEN | FD_CUSTOM);
    r.hmodTemplate = RegisterTemplateModule(module);
    r.idTemplate = 501;
    EXPECT_EQ(WINFILEDLG(kDesktopWindow, kNoWindow, &r), 0u);
    EXPECT_EQ(int32_t{r.lError}, FDERR_NO_DIALOG);
    // The next dialog initialises as usual.
    r = record(FD_OPEN, "C:\\");
    // A start that failed halfway must not leave anything behind that holds up the next one, so an
    // ordinary dialog is run after the two failures.
    EXPECT_EQ(run(r, [](Window dialog) { testdrive::clickButton(item(dialog, kIdCancel)); }), 1u);
    EXPECT_EQ(int32_t{r.lResult}, 2);
}

// The child holds the initialisation lock for 300 ms and sets step to 2 just before letting go. If
// the dialog waited, its script sees 2; seeing 1 would mean it had started while the lock was
// held.
TEST_F(FileDialogTest, InitialisationWaitsWhileAnotherProcessHoldsTheLock) {
    ASSERT_NE(InitLock(), nullptr);
    platform::SharedMemory block;
    // Ordinary variables are copied by fork, so the child's progress has to pass through shared
    // memory.
    ASSERT_EQ(platform::SharedMemory::Create("\\SHAREMEM\\STDDLGS.TESTSTEP", sizeof(int), block),
              platform::kOk);
    auto* step = static_cast<int*>(block.data());
    const pid_t child = fork();
    if (child == 0) {
        platform::RequestFastSafeRamSem(InitLock());
        __atomic_store_n(step, 1, __ATOMIC_SEQ_CST);
        platform::Sleep(300);
        __atomic_store_n(step, 2, __ATOMIC_SEQ_CST);
        platform::ReleaseFastSafeRamSem(InitLock());
        // _exit ends the child without running the exit handlers and destructors it inherited from
        // the test process.
        _exit(0);
    }
    // Once the other process holds the lock, a dialog waits for it.
    for (int waited = 0; __atomic_load_n(step, __ATOMIC_SEQ_CST) == 0 && waited < 10000; ++waited)
        platform::Sleep(1);
    // 1 means that the lock is held right now. With 2 the child would be done with its wait, and
    // the dialog below would prove nothing.
    ASSERT_EQ(__atomic_load_n(step, __ATOMIC_SEQ_CST), 1);
    int stepSeen = 0;
    FILEDIALOGREC r = record(FD_OPEN, "C:\\");
    run(r, [&](Window dialog) {
        stepSeen = __atomic_load_n(step, __ATOMIC_SEQ_CST);
        testdrive::clickButton(item(dialog, kIdCancel));
    });
    EXPECT_EQ(stepSeen, 2);
    int status = 0;
    // Collects the child, which would otherwise remain as a zombie.
    EXPECT_EQ(waitpid(child, &status, 0), child);
}

// The child dies in the worst state: lock held, initialisation flagged as under way and a dialog
// on the registry. The next process has to take over the lock and clear up what was left, or no
// dialog could start again.
TEST_F(FileDialogTest, AProcessThatDiedHoldingTheLockLeavesNoOneStuck) {
    ASSERT_NE(InitLock(), nullptr);
    const pid_t child = fork();
    if (child == 0) {
        platform::RequestFastSafeRamSem(InitLock());
        SetInitialising(true);
        RegisterDialog(4242, 0);
        _exit(0); // dies holding the lock, with a dialog on the registry
    }
    int status = 0;
    // The child must be gone before the dialog starts; otherwise the lock would still have a
    // living owner.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    FILEDIALOGREC r = record(FD_OPEN, "C:\\");
    EXPECT_EQ(run(r,
                  [](Window dialog) {
                      // The one entry is this dialog's own, so the dead process's entry 4242 has
                      // been removed.
                      EXPECT_EQ(RegisteredDialogs(), 1);
                      testdrive::clickButton(item(dialog, kIdCancel));
                  }),
              1u);
    EXPECT_EQ(int32_t{r.lResult}, 2);
}

} // namespace
} // namespace stddlgs::testing
