// The font dialog: devices and their markers, the flag pairs, styles with a
// foreign face, sizes and the size entry, Cancel, the caches and the errors.

#include "stddlgs/fontdlg.h"
#include "stddlgs/fontdlg_internal.h"
#include "stddlgs/stddlgs.h"
#include "stddlgs/tests/filedlg_fixture.h"

#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/font_devices.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace winsys;
using stddlgs::testing::CallerTexts;

// Twelve points in 16.16 fixed point, the size that record() asks for unless a test changes it.
constexpr std::int32_t kTwelvePoints = 12 << 16;

// Builds one face as a device would report it. Anything not set here stays zero, both axes share
// one resolution, and tenths is the nominal size in tenths of a point, so the default 120 is a 12
// point face. Weight and width are class 5, which the dialog treats as normal.
FontMetricsRecord font(const char* family, const char* face, bool outline, int resolution,
                       int tenths = 120, bool fixed = false) {
    FontMetricsRecord record{};
    std::snprintf(record.szFamilyname, sizeof record.szFamilyname, "%s", family);
    std::snprintf(record.szFacename, sizeof record.szFacename, "%s", face);
    record.fsDefn = outline ? kFontDefnOutline : 0;
    record.fsType = fixed ? kFontTypeFixed : 0;
    record.sXDeviceRes = static_cast<std::int16_t>(resolution);
    record.sYDeviceRes = static_cast<std::int16_t>(resolution);
    record.sNominalPointSize = static_cast<std::int16_t>(tenths);
    record.usWeightClass = 5;
    record.usWidthClass = 5;
    return record;
}

// The display: a bitmap family in three sizes, one made for another
// resolution, an outline family, a fixed-pitch bitmap family and a family
// whose one face is named otherwise.  The printer: the outline family and
// one of its own.
std::vector<FontMetricsRecord> displayFonts() {
    // The first three entries differ in nominal size alone and should merge into one face with the
    // sizes 8, 10 and 12. The expected lists in the tests below depend on this table, so a face
    // added here changes several of them.
    return {font("Helv", "Helv", false, 96, 80),
            font("Helv", "Helv", false, 96, 100),
            font("Helv", "Helv", false, 96, 120),
            font("Helv", "Helv Bold", false, 96, 100),
            font("Courier", "Courier", false, 120, 100, true),
            font("Mono Vane", "Mono Vane", false, 96, 100, true),
            font("Tms Rmn", "Tms Rmn", true, 96),
            font("Tms Rmn", "Tms Rmn Italic", true, 96),
            font("Marin", "Glasgow Script", true, 96)};
}

std::vector<FontMetricsRecord> printerFonts() {
    // Tms Rmn is also on the display, which makes it the one family marked with an asterisk; Lumen
    // Sans is on the printer alone and gets a plus sign.
    return {font("Tms Rmn", "Tms Rmn", true, 300), font("Lumen Sans", "Lumen Sans", true, 300)};
}

// What a caller's procedure saw of the private messages.
struct Seen {
    // The sizes in 16.16 fixed point, in the order in which the messages arrived.
    std::vector<std::int32_t> sizes;
    int familyChanges = 0;
};
// Lets the plain function watchingProc reach the running test's local record. Null means that
// nothing is recorded.
Seen* seen = nullptr;

// Takes note of the two messages and still passes each message on to the default procedure, so
// that watching does not change how the dialog behaves.
MsgResult watchingProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    if (seen != nullptr && message == FNTM_SIZE_CHANGED)
        seen->sizes.push_back(static_cast<std::int32_t>(mp2));
    if (seen != nullptr && message == FNTM_FAMILY_CHANGED)
        ++seen->familyChanges;
    return WINDEFFONTDLGPROC(dialog, message, mp1, mp2);
}

// Gives each test a fresh pair of in-memory devices and the helpers to drive a dialog. A test
// builds a record with record(), hands it to run() with a script that acts on the open dialog, and
// then checks what was written back. Modeless dialogs are opened by calling WINFONTDLG directly.
class FontDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(initialise());
        // The names matter: the cache tests look these devices up as MEMORY:TESTDISPLAY and
        // MEMORY:TESTPRINTER. The sizes are resolutions, and a bitmap face made for another one is
        // not listed.
        display_ = openMemoryFonts("TESTDISPLAY", Size{96, 96}, displayFonts());
        printer_ = openMemoryFonts("TESTPRINTER", Size{300, 300}, printerFonts());
        // Message box records and dialog scripts live outside the fixture, so what an earlier test
        // left behind is dropped before this one counts or scripts anything.
        clearMessageBoxRecords();
        testdrive::clearDialogScripts();
    }
    void TearDown() override {
        testdrive::clearDialogScripts();
        closeFontDevice(display_);
        closeFontDevice(printer_);
        // The pointer refers to a local of the test body, which is gone by the time TearDown runs.
        seen = nullptr;
    }

    // Returns a valid record for a 12 point, normal weight and width request on both devices. The
    // whole record is cleared first, so a test sets just the fields it is about, and optional ones
    // such as pfnUserProc and pszSizeList start as zero.
    FONTDIALOGREC record(const std::string& family, std::uint32_t style = FS_CENTER) {
        FONTDIALOGREC r;
        std::memset(&r, 0, sizeof r);
        r.cbRecord = sizeof r;
        r.hpsScreen = display_;
        r.hpsPrinter = printer_;
        r.flStyle = style;
        r.cbFamily = kFamilyBytes;
        std::string buffer = family;
        // Padded with zero bytes to the full length, because the dialog writes chosen families
        // back into this buffer and may use as many bytes as cbFamily states.
        buffer.resize(kFamilyBytes, '\0');
        r.pszFamily = texts_.text(buffer);
        r.fxPointSize = kTwelvePoints;
        r.usWeight = 5;
        r.usWidth = 5;
        r.clrText = colour::Black;
        r.clrBackground = colour::White;
        return r;
    }

    // Runs a modal dialog: the script is registered for the template first, since WINFONTDLG does
    // not return until the dialog has ended. The script must therefore end the dialog itself, with
    // ok(), cancel() or a close command. Capturing locals by reference is fine because the script
    // is dropped again before returning.
    std::uint32_t run(FONTDIALOGREC& r, const std::function<void(Window)>& script) {
        bool ran = false;
        testdrive::scriptDialog(FNTDLG_TEMPLATE, [&](Window dialog) {
            ran = true;
            script(dialog);
        });
        const std::uint32_t result = WINFONTDLG(kDesktopWindow, kNoWindow, &r);
        // A call that failed may never have opened a dialog, so the script has to have run only
        // when the call reports success.
        if (r.lError == 0 && result != 0) {
            EXPECT_TRUE(ran);
        }
        testdrive::clearDialogScripts();
        return result;
    }

    // Reads a list's entries in display order, with the marker character in front of each. The
    // first parameter packs the index with the buffer size, so texts are cut to what 128 bytes
    // hold.
    static std::vector<std::string> items(Window dialog, int id) {
        std::vector<std::string> texts;
        const int count = static_cast<int>(sendItem(dialog, id, msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i) {
            char text[128] = "";
            sendItem(dialog, id, msg::ListQueryItemText, makeParam(i, sizeof text),
                     fromPointer(text));
            texts.emplace_back(text);
        }
        return texts;
    }
    // Selects the first entry that equals the text exactly, marker included: "*Tms Rmn" is found
    // and "Tms Rmn" is not. A missing entry marks the test as failed but lets the script go on, so
    // that it still reaches the call that ends the dialog.
    static void choose(Window dialog, int id, const std::string& text) {
        const auto list = items(dialog, id);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i] == text) {
                sendItem(dialog, id, msg::ListSelectItem, static_cast<MsgParam>(i), 1);
                return;
            }
        }
        ADD_FAILURE() << "no item " << text;
    }
    // Gives 0 for a clear box, 1 for a checked one and 2 for an indeterminate one.
    static int check(Window dialog, int id) {
        return static_cast<int>(sendItem(dialog, id, msg::ButtonQueryCheck));
    }
    static void ok(Window dialog) { testdrive::clickButton(item(dialog, kIdOk)); }
    static void cancel(Window dialog) { testdrive::clickButton(item(dialog, kIdCancel)); }
    // Reads the caller's buffer through the record's address, so a script can call it while the
    // dialog is open to see what has been written so far.
    std::string family(const FONTDIALOGREC& r) {
        return static_cast<const char*>(platform::SegmentPointer(r.pszFamily));
    }

    static constexpr std::uint16_t kFamilyBytes = 40;
    FontDevice display_ = 0;
    FontDevice printer_ = 0;
    CallerTexts texts_;
};

// Checks the marker in front of each family: a blank for the display alone, a plus for the printer
// alone, an asterisk for both. The order follows the names and not the markers, and the four Helv
// faces make one entry.
TEST_F(FontDialogTest, FamiliesCarryTheMarkerOfTheirDevices) {
    FONTDIALOGREC r = record("Helv");
    std::vector<std::string> families;
    ASSERT_EQ(run(r,
                  [&](Window dialog) {
                      families = items(dialog, DID_NAME);
                      cancel(dialog);
                  }),
              1u);
    // Courier is made for another resolution than the display's.
    EXPECT_EQ(families, (std::vector<std::string>{" Helv", "+Lumen Sans", " Marin", " Mono Vane",
                                                  "*Tms Rmn"}));
    // Cancel shows in lResult as 2, while the call itself still returned 1.
    EXPECT_EQ(r.lResult, 2);
}

// With no display device, that box must be disabled and clear, and Tms Rmn changes its marker from
// an asterisk to a plus because one device is left to offer it.
TEST_F(FontDialogTest, APrinterOnlyRecordDisablesTheDisplayBox) {
    FONTDIALOGREC r = record("Tms Rmn");
    r.hpsScreen = 0;
    // This and the two values below start as the opposite of what is expected or as impossible
    // states, so a script that never ran cannot pass.
    bool displayEnabled = true;
    int displayCheck = -1;
    int printerCheck = -1;
    std::vector<std::string> families;
    ASSERT_EQ(run(r,
                  [&](Window dialog) {
                      displayEnabled = isEnabled(item(dialog, DID_DISPLAY_FILTER));
                      displayCheck = check(dialog, DID_DISPLAY_FILTER);
                      printerCheck = check(dialog, DID_PRINTER_FILTER);
                      families = items(dialog, DID_NAME);
                      ok(dialog);
                  }),
              1u);
    EXPECT_FALSE(displayEnabled);
    EXPECT_EQ(displayCheck, 0);
    EXPECT_EQ(printerCheck, 1);
    EXPECT_EQ(families, (std::vector<std::string>{"+Lumen Sans", "+Tms Rmn"}));
    EXPECT_EQ(r.flOptions & (FNTO_ON_DISPLAY | FNTO_ON_PRINTER), FNTO_ON_PRINTER);
    EXPECT_EQ(family(r), "Tms Rmn");
}

// FNTO_NO_DISPLAY clears the box but leaves it enabled, unlike a record without a display device,
// so the user can still bring the display's fonts in.
TEST_F(FontDialogTest, TheDisplayBoxStartsClearWhenAskedAndRefillsWhenClicked) {
    FONTDIALOGREC r = record("Helv");
    r.flOptions = FNTO_NO_DISPLAY;
    bool displayEnabled = false;
    std::vector<std::string> before;
    std::vector<std::string> after;
    run(r, [&](Window dialog) {
        displayEnabled = isEnabled(item(dialog, DID_DISPLAY_FILTER));
        before = items(dialog, DID_NAME);
        testdrive::clickButton(item(dialog, DID_DISPLAY_FILTER));
        after = items(dialog, DID_NAME);
        // The display box was checked by the first click, so these two clicks clear both boxes,
        // and with no device chosen the family list must be empty.
        testdrive::clickButton(item(dialog, DID_PRINTER_FILTER));
        testdrive::clickButton(item(dialog, DID_DISPLAY_FILTER));
        EXPECT_TRUE(items(dialog, DID_NAME).empty());
        cancel(dialog);
    });
    EXPECT_TRUE(displayEnabled);
    EXPECT_EQ(before, (std::vector<std::string>{"+Lumen Sans", "+Tms Rmn"}));
    EXPECT_EQ(after, (std::vector<std::string>{" Helv", "+Lumen Sans", " Marin", " Mono Vane",
                                               "*Tms Rmn"}));
}

// Each flag alone narrows the list, but both flags of a pair together exclude nothing. If they
// were applied one after the other, bitmap-only and outline-only would leave an empty list.
TEST_F(FontDialogTest, FlagsFilterTheFamiliesAndBothOfAPairListAll) {
    const std::vector<std::string> all = {" Helv", "+Lumen Sans", " Marin", " Mono Vane",
                                          "*Tms Rmn"};
    const struct {
        std::uint32_t flags;
        std::vector<std::string> families;
    } cases[] = {
        {FS_BITMAP_ONLY, {" Helv", " Mono Vane"}},
        {FS_OUTLINE_ONLY, {"+Lumen Sans", " Marin", "*Tms Rmn"}},
        {FS_FIXED_ONLY, {" Mono Vane"}},
        {FS_BITMAP_ONLY | FS_OUTLINE_ONLY, all},
        {FS_FIXED_ONLY | FS_PROPORTIONAL_ONLY, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        FONTDIALOGREC r = record("Helv", FS_CENTER | c.flags);
        std::vector<std::string> families;
        run(r, [&](Window dialog) {
            families = items(dialog, DID_NAME);
            cancel(dialog);
        });
        EXPECT_EQ(families, c.families);
    }
}

// Marin's one face is called Glasgow Script, so no style name can be derived from the family name.
// The full face name is listed instead, no bold or italic variants are added, and OK must return
// that name and not "Marin".
TEST_F(FontDialogTest, AForeignFaceIsShownBetweenAngleBracketsWithoutSynthesizedStyles) {
    FONTDIALOGREC r = record("Marin");
    std::vector<std::string> styles;
    ASSERT_EQ(run(r,
                  [&](Window dialog) {
                      styles = items(dialog, DID_STYLE);
                      ok(dialog);
                  }),
              1u);
    EXPECT_EQ(styles, (std::vector<std::string>{" <<Glasgow Script>>"}));
    EXPECT_STREQ(r.fattrs.szFacename, "Glasgow Script");
    EXPECT_EQ(r.fattrs.fsFontUse, 4);
}

// Tms Rmn has a normal face on both devices, hence the asterisk, and an italic one on the display
// alone, hence the blank. The other two styles are synthesized and vanish with FS_NO_SYNTHESIZED.
TEST_F(FontDialogTest, StylesOfAFamilyWithSynthesizedOnesUnlessRefused) {
    const struct {
        std::uint32_t flags;
        std::vector<std::string> styles;
    } cases[] = {
        // The display's italic face is listed before the synthesized style.
        {FS_CENTER, {"*Bold", "*Bold Italic", " Italic", "*Normal"}},
        {FS_CENTER | FS_NO_SYNTHESIZED, {" Italic", "*Normal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        FONTDIALOGREC r = record("Tms Rmn", c.flags);
        std::vector<std::string> styles;
        run(r, [&](Window dialog) {
            styles = items(dialog, DID_STYLE);
            cancel(dialog);
        });
        EXPECT_EQ(styles, c.styles);
    }
}

// An outline face offers a standard list or the caller's own, which is sorted by value with
// duplicates removed: "24 9 10.5 9" becomes 9, 10.5, 24. A bitmap face offers the sizes its device
// has, here 80, 100 and 120 tenths.
TEST_F(FontDialogTest, SizesOfOutlineAndBitmapFaces) {
    const struct {
        const char* family;
        const char* sizeList;
        std::vector<std::string> sizes;
    } cases[] = {
        {"Tms Rmn", nullptr, {"8", "10", "12", "14", "18", "24"}},
        {"Tms Rmn", "24 9 10.5 9", {"9", "10.5", "24"}},
        {"Helv", nullptr, {"8", "10", "12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        FONTDIALOGREC r = record(c.family);
        if (c.sizeList != nullptr)
            r.pszSizeList = texts_.text(c.sizeList);
        std::vector<std::string> sizes;
        run(r, [&](Window dialog) {
            sizes = items(dialog, DID_SIZE);
            cancel(dialog);
        });
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST_F(FontDialogTest, ABitmapFaceWithoutTheRecordsSizeTakesItsFirstSize) {
    FONTDIALOGREC r = record("Helv");
    // Helv has 8, 10 and 12 points but not 11. The dialog falls back to the first entry, 8, and
    // not to the nearest one, and OK returns it both in 16.16 and as 80 tenths.
    r.fxPointSize = 11 << 16;
    std::string entry;
    run(r, [&](Window dialog) {
        entry = itemText(dialog, DID_SIZE);
        ok(dialog);
    });
    EXPECT_EQ(entry, "8");
    EXPECT_EQ(r.fxPointSize, 8 << 16);
    EXPECT_EQ(r.sNominalSize, 80);
}

// 10.5 points is 10 * 65536 + 32768 = 0x000A8000. The size must reach the caller's procedure in
// that form while typing goes on, and the record at OK.
TEST_F(FontDialogTest, Typing10Point5SendsTheSizeInSixteenSixteen) {
    Seen watched;
    seen = &watched;
    FONTDIALOGREC r = record("Tms Rmn");
    r.pfnUserProc = texts_.procedure(watchingProc);
    int alarmsAfterLetter = 0;
    run(r, [&](Window dialog) {
        // Keys have to go to the entry field inside the combo box, not to the combo box itself.
        const Window entry = childWithId(item(dialog, DID_SIZE), kComboEntryId);
        setItemText(dialog, DID_SIZE, "");
        // Emptied after the entry text is replaced, so that a message caused by the replacement is
        // not taken for one caused by typing.
        watched.sizes.clear();
        setFocus(entry);
        clearMessageBoxRecords();
        testdrive::typeText(entry, "10.5");
        testdrive::typeText(entry, "x.");
        // Counted before OK so that nothing the closing dialog does can add to it. Both keys of
        // "x." are refused, which leaves 10.5 in the entry.
        alarmsAfterLetter = static_cast<int>(recordedAlarms().size());
        ok(dialog);
    });
    // Stops the test here when no message arrived, since back() must not be called on an empty
    // vector.
    ASSERT_FALSE(watched.sizes.empty());
    EXPECT_EQ(watched.sizes.back(), 0x000A8000);
    EXPECT_EQ(r.fxPointSize, 0x000A8000);
    EXPECT_EQ(alarmsAfterLetter, 2); // the letter and a second decimal point
}

TEST_F(FontDialogTest, CancelLeavesTheRecordAndTheFamilyAsGiven) {
    FONTDIALOGREC r = record("Helv");
    // The dialog starts with underscore on, so the click in the script turns it off, and Cancel
    // has to undo that too.
    r.flEmphasis = 2;
    FONTDIALOGREC given = r;
    const std::string before = family(r);
    std::string during;
    run(r, [&](Window dialog) {
        choose(dialog, DID_NAME, "*Tms Rmn");
        choose(dialog, DID_SIZE, "18");
        // Shows that a choice goes into the caller's buffer at once, which is why Cancel must
        // restore the old name and cannot simply leave the buffer alone.
        during = family(r);
        testdrive::clickButton(item(dialog, DID_UNDERSCORE));
        cancel(dialog);
    });
    EXPECT_EQ(during, "Tms Rmn");
    EXPECT_EQ(family(r), before);
    // The result and the dialog's position are the fields Cancel may change. They are brought into
    // line so that the comparison covers each remaining byte of the record.
    given.lResult = 2;
    given.xPos = r.xPos;
    given.yPos = r.yPos;
    EXPECT_EQ(std::memcmp(&given, &r, sizeof r), 0);
}

// Closing by system command must give the same result as the button, including the return of Helv
// to the buffer after Mono Vane was chosen.
TEST_F(FontDialogTest, CloseFromTheSystemMenuActsAsCancel) {
    FONTDIALOGREC r = record("Helv");
    run(r, [&](Window dialog) {
        choose(dialog, DID_NAME, " Mono Vane");
        send(dialog, msg::SysCommand, syscmd::Close, 0);
    });
    EXPECT_EQ(r.lResult, 2);
    EXPECT_EQ(family(r), "Helv");
}

// Walks through a full choice and checks the fields derived from it. The family comes first
// because the style and size lists are refilled for it, and "*Bold" is a style of Tms Rmn on both
// devices.
TEST_F(FontDialogTest, OkKeepsTheChoice) {
    Seen watched;
    seen = &watched;
    FONTDIALOGREC r = record("Helv");
    r.pfnUserProc = texts_.procedure(watchingProc);
    run(r, [&](Window dialog) {
        choose(dialog, DID_NAME, "*Tms Rmn");
        choose(dialog, DID_STYLE, "*Bold");
        choose(dialog, DID_SIZE, "14");
        testdrive::clickButton(item(dialog, DID_STRIKEOUT));
        ok(dialog);
    });
    EXPECT_EQ(r.lResult, 1);
    EXPECT_EQ(family(r), "Tms Rmn");
    // The family is on both devices, so both flags come back, matching the asterisk in the list.
    EXPECT_EQ(r.flOptions & (FNTO_ON_DISPLAY | FNTO_ON_PRINTER), FNTO_ON_DISPLAY | FNTO_ON_PRINTER);
    EXPECT_EQ(r.usWeight, 7);
    EXPECT_EQ(r.fxPointSize, 14 << 16);
    // Strikeout is bit 16. It must be set in the emphasis and in the mask, where the mask tells
    // that the emphasis bit holds a definite choice.
    EXPECT_EQ(r.flEmphasis & 16u, 16u);
    EXPECT_EQ(r.flEmphasisMask & 16u, 16u);
    // Neither device has a face of this name. It is put together from the family and the
    // synthesized style.
    EXPECT_STREQ(r.fattrs.szFacename, "Tms Rmn Bold");
    EXPECT_EQ(r.fattrs.usRecordLength, 56);
    EXPECT_EQ(r.sNominalSize, 140);
    EXPECT_GT(watched.familyChanges, 0);
}

TEST_F(FontDialogTest, MixedEmphasisBoxesShowIndeterminateOutsideTheMask) {
    FONTDIALOGREC r = record("Helv", FS_CENTER | FS_MIXED);
    r.flEmphasis = 2;
    // The mask says which emphasis bits are known. Underscore, 2, is known and on, so its box is
    // checked; strikeout, 16, is known and off, so its box is clear; outline is not in the mask
    // and shows as indeterminate, state 2.
    r.flEmphasisMask = 2 | 16;
    int states[3] = {-1, -1, -1};
    run(r, [&](Window dialog) {
        states[0] = check(dialog, DID_OUTLINE);
        states[1] = check(dialog, DID_UNDERSCORE);
        states[2] = check(dialog, DID_STRIKEOUT);
        cancel(dialog);
    });
    EXPECT_EQ(states[0], 2);
    EXPECT_EQ(states[1], 1);
    EXPECT_EQ(states[2], 0);
}

TEST_F(FontDialogTest, OutOfRangeClassesCountAsNormal) {
    // Classes run from 1 to 9, so 0 lies below the range and 10 and 50 above it. Each is replaced
    // by 5 without an error, and the face name gains no weight or width word.
    for (const std::uint16_t weight : {0, 10, 50}) {
        SCOPED_TRACE(weight);
        FONTDIALOGREC r = record("Tms Rmn");
        r.usWeight = weight;
        r.usWidth = weight;
        run(r, [&](Window dialog) { ok(dialog); });
        EXPECT_EQ(r.lError, 0);
        EXPECT_EQ(r.usWeight, 5);
        EXPECT_EQ(r.usWidth, 5);
        EXPECT_STREQ(r.fattrs.szFacename, "Tms Rmn");
    }
}

// Calls the name builder directly with a zeroed instance that holds just the three words needed.
// Weight and width classes count from 1, so weight 9 reads entry 8 and width 1 reads entry 0,
// while flType 1 reads entry 1.
TEST_F(FontDialogTest, TheFaceNameStaysWithinItsBytes) {
    stddlgs::FONTDLGINST inst{};
    std::snprintf(inst.aszWeight[8], sizeof inst.aszWeight[8], "Ultra-Bold");
    std::snprintf(inst.aszWidth[0], sizeof inst.aszWidth[0], "Ultra-Condensed");
    std::snprintf(inst.aszType[1], sizeof inst.aszType[1], "Italic");
    FONTDIALOGREC r = record("System Proportional");
    r.usWeight = 9;
    r.usWidth = 1;
    r.flType = 1;
    const std::string face = stddlgs::CurrentFaceName(inst, r);
    // The family takes 19 characters, a blank and "Ultra-Bold" bring it to 30, and the next blank
    // is the 31st. The cut falls there, so the expected name ends in a blank.
    EXPECT_EQ(face,
              std::string("System Proportional Ultra-Bold Ultra-Condensed Italic").substr(0, 31));
}

TEST_F(FontDialogTest, TheChosenFamilyIsCutToTheCallersBuffer) {
    FONTDIALOGREC r = record("Lumen");
    // Six bytes hold five characters and the terminating zero, so "Lumen Sans" comes back as
    // "Lumen". The buffer behind it is longer; the dialog has to respect the stated size.
    r.cbFamily = 6;
    run(r, [&](Window dialog) {
        choose(dialog, DID_NAME, "+Lumen Sans");
        ok(dialog);
    });
    EXPECT_EQ(family(r), "Lumen");
}

// Caches are counted per device and not per dialog: two open dialogs that share a display but not
// a printer give the display two users and each printer one. Ending a dialog, by OK or by Cancel,
// gives up exactly its own uses.
TEST_F(FontDialogTest, EveryDialogCountsAUseOfItsDevicesCaches) {
    const FontDevice otherPrinter =
        openMemoryFonts("OTHERPRINTER", Size{600, 600}, {font("Tms Rmn", "Tms Rmn", true, 600)});
    FONTDIALOGREC first = record("Helv", FS_CENTER | FS_MODELESS);
    FONTDIALOGREC second = record("Helv", FS_CENTER | FS_MODELESS);
    second.hpsPrinter = otherPrinter;
    // A modeless call returns the dialog's window at once, so both dialogs can be open together.
    // The records must stay alive until their dialogs have ended.
    const Window one = WINFONTDLG(kDesktopWindow, kNoWindow, &first);
    ASSERT_NE(one, kNoWindow);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTDISPLAY"), 1);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTPRINTER"), 1);
    const Window two = WINFONTDLG(kDesktopWindow, kNoWindow, &second);
    ASSERT_NE(two, kNoWindow);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTDISPLAY"), 2);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTPRINTER"), 1);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:OTHERPRINTER"), 1);
    // Each dialog lists its own printer's fonts.
    EXPECT_EQ(items(two, DID_NAME),
              (std::vector<std::string>{" Helv", " Marin", " Mono Vane", "*Tms Rmn"}));
    send(one, msg::Command, kIdOk, 0);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTDISPLAY"), 1);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTPRINTER"), 0);
    send(two, msg::Command, kIdCancel, 0);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTDISPLAY"), 0);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:OTHERPRINTER"), 0);
    closeFontDevice(otherPrinter);
}

TEST_F(FontDialogTest, AModelessDialogTellsItsOwnerWhenItEnds) {
    // Static because the window procedure below captures nothing and could not reach an ordinary
    // local. It is cleared at the start, as its contents would survive into a repeated run of the
    // test.
    static std::vector<std::pair<int, int>> commands;
    commands.clear();
    registerClass("FontOwner", [](Window w, Msg m, MsgParam mp1, MsgParam mp2) -> MsgResult {
        if (m == msg::Command)
            commands.emplace_back(lowWord(mp1), lowWord(mp2));
        return defaultWindowProc(w, m, mp1, mp2);
    });
    const Window owner =
        createWindow(kDesktopWindow, "FontOwner", "", 0, 0, 0, 10, 10, kNoWindow, 0);
    FONTDIALOGREC r = record("Helv", FS_CENTER | FS_MODELESS);
    // The owner gets this number back in its command message, which tells it which dialog has
    // ended.
    r.idTemplate = 77;
    const Window dialog = WINFONTDLG(kDesktopWindow, owner, &r);
    ASSERT_NE(dialog, kNoWindow);
    EXPECT_TRUE(isVisible(dialog));
    ok(dialog);
    // The checks below wait until pending messages are handled, so that the dialog's destruction
    // and the message to the owner are complete.
    processPendingMessages();
    EXPECT_FALSE(isWindow(dialog));
    EXPECT_EQ(r.lResult, 1);
    // Comparing the whole list also proves that the owner was told once and not twice.
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{77, source::FontDialog}}));
    destroyWindow(owner);
}

TEST_F(FontDialogTest, ErrorsOfTheCall) {
    // Without a record there is no lError to fill in, so the reason has to be fetched with
    // STDDLGS_LASTERROR.
    EXPECT_EQ(WINFONTDLG(kDesktopWindow, kNoWindow, nullptr), 0u);
    EXPECT_EQ(STDDLGS_LASTERROR(), 0x1208u);

    FONTDIALOGREC size = record("Helv");
    // A cbRecord that is not the record's size is refused with error 10.
    size.cbRecord = 163;
    EXPECT_EQ(WINFONTDLG(kDesktopWindow, kNoWindow, &size), 0u);
    EXPECT_EQ(size.lError, 10);

    FONTDIALOGREC none = record("Helv");
    // One device is enough, as the printer-only test shows, but with neither there is nothing to
    // list and the call fails. A missing family buffer gives the same error, 5.
    none.hpsScreen = none.hpsPrinter = 0;
    EXPECT_EQ(WINFONTDLG(kDesktopWindow, kNoWindow, &none), 0u);
    EXPECT_EQ(none.lError, 5);

    FONTDIALOGREC noFamily = record("Helv");
    noFamily.pszFamily = 0;
    EXPECT_EQ(WINFONTDLG(kDesktopWindow, kNoWindow, &noFamily), 0u);
    EXPECT_EQ(noFamily.lError, 5);
    // Failed calls must leave nothing behind: no registered dialog and no use of a font cache.
    EXPECT_EQ(stddlgs::RegisteredDialogs(), 0);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTDISPLAY"), 0);
}

// Reset has to restore three things together: the family in the caller's buffer, the selection in
// the list and the size. The size is checked through the record after OK.
TEST_F(FontDialogTest, ResetPutsTheStartingChoiceBack) {
    FONTDIALOGREC r = record("Helv", FS_CENTER | FS_RESET_BUTTON);
    std::string familyAfterReset;
    std::string selectedAfterReset;
    bool resetShown = false;
    run(r, [&](Window dialog) {
        resetShown = isVisible(item(dialog, DID_FONT_RESET));
        choose(dialog, DID_NAME, "*Tms Rmn");
        choose(dialog, DID_SIZE, "24");
        testdrive::clickButton(item(dialog, DID_FONT_RESET));
        familyAfterReset = family(r);
        const int index =
            static_cast<int>(sendItem(dialog, DID_NAME, msg::ListQuerySelection, listindex::First));
        // With no selection the index would be negative and become a huge unsigned number. The
        // checked access then throws instead of reading outside the vector.
        selectedAfterReset = items(dialog, DID_NAME).at(static_cast<std::size_t>(index));
        ok(dialog);
    });
    EXPECT_TRUE(resetShown);
    EXPECT_EQ(familyAfterReset, "Helv");
    EXPECT_EQ(selectedAfterReset, " Helv");
    EXPECT_EQ(r.fxPointSize, kTwelvePoints);
    EXPECT_EQ(r.lResult, 1);
}

// While the list is dropped down, moving through it must not touch the caller's buffer. After two
// choices it still holds Helv, and closing the list applies the last one, Mono Vane.
TEST_F(FontDialogTest, AChangeWhileTheFamilyListIsOpenActsWhenItCloses) {
    FONTDIALOGREC r = record("Helv");
    std::string whileOpen;
    std::string afterClose;
    run(r, [&](Window dialog) {
        sendItem(dialog, DID_NAME, msg::ComboShowList, 1);
        choose(dialog, DID_NAME, " Marin");
        choose(dialog, DID_NAME, " Mono Vane");
        whileOpen = family(r);
        sendItem(dialog, DID_NAME, msg::ComboShowList, 0);
        // Lets whatever the closing list has queued take effect before the buffer is read.
        processPendingMessages();
        afterClose = family(r);
        ok(dialog);
    });
    EXPECT_EQ(whileOpen, "Helv");
    EXPECT_EQ(afterClose, "Mono Vane");
}

// The entry must not accept sizes that no bitmap has, so a digit, Backspace and Delete are each
// refused with an alarm. Three keys give three alarms, and the starting 12 stays in place.
TEST_F(FontDialogTest, WithBitmapOnlyASizeCanOnlyBePicked) {
    FONTDIALOGREC r = record("Helv", FS_CENTER | FS_BITMAP_ONLY);
    std::string entryText;
    int alarms = 0;
    run(r, [&](Window dialog) {
        const Window entry = childWithId(item(dialog, DID_SIZE), kComboEntryId);
        setFocus(entry);
        clearMessageBoxRecords();
        testdrive::typeText(entry, "1");
        testdrive::pressKey(entry, 0, vkey::Backspace);
        testdrive::pressKey(entry, 0, vkey::Delete);
        entryText = itemText(dialog, DID_SIZE);
        alarms = static_cast<int>(recordedAlarms().size());
        cancel(dialog);
    });
    EXPECT_EQ(entryText, "12");
    EXPECT_EQ(alarms, 3);
}

// A caller's filter sees every family with its kind and may refuse it.
MsgResult noMonoProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    // The low word of the second parameter tells what is being offered and the high word its kind.
    // Returning 0 refuses the entry; everything else, other filter questions included, goes to the
    // default procedure.
    if (message == FNTM_FILTER && (lowWord(mp2) & FNTI_FAMILY) && (highWord(mp2) & FNTI_FIXED))
        return 0;
    return WINDEFFONTDLGPROC(dialog, message, mp1, mp2);
}

// Mono Vane is the one family missing from the usual list. Courier is fixed-pitch too, but its
// resolution already keeps it out.
TEST_F(FontDialogTest, ACallersFilterRefusesFamilies) {
    FONTDIALOGREC r = record("Helv");
    r.pfnUserProc = texts_.procedure(noMonoProc);
    std::vector<std::string> families;
    run(r, [&](Window dialog) {
        families = items(dialog, DID_NAME);
        cancel(dialog);
    });
    EXPECT_EQ(families, (std::vector<std::string>{" Helv", "+Lumen Sans", " Marin", "*Tms Rmn"}));
}

// Uses the real display and default printer instead of the in-memory devices, so it checks
// properties that hold for any font set and names no particular font.
TEST_F(FontDialogTest, ThePrinterOffersTheScalableFacesAtItsResolution) {
    const FontDevice screen = openDisplayFonts();
    const FontDevice printer = openPrinterFonts("");
    ASSERT_NE(printer, 0u);
    EXPECT_EQ(openPrinterFonts("NO SUCH PRINTER 77"), 0u);
    EXPECT_EQ(fontDeviceKey(screen), "DISPLAY");
    // A search that may match at position 0 alone, which makes this a test for the prefix.
    EXPECT_EQ(fontDeviceKey(printer).rfind("PRINTER:", 0), 0u);
    const Size resolution = fontDeviceResolution(printer);
    EXPECT_GT(resolution.cx, fontDeviceResolution(screen).cx);
    // The first call, with no buffer, returns the number of fonts; the second one below fills a
    // vector of that size.
    std::vector<FontMetricsRecord> fonts(
        static_cast<std::size_t>(queryDeviceFonts(printer, nullptr, 0)));
    ASSERT_FALSE(fonts.empty());
    queryDeviceFonts(printer, fonts.data(), static_cast<int>(fonts.size()));
    for (const FontMetricsRecord& f : fonts) {
        EXPECT_EQ(f.fsDefn & kFontDefnOutline, kFontDefnOutline) << f.szFacename;
        EXPECT_EQ(f.sXDeviceRes, resolution.cx);
    }
    FontMetricsRecord metrics{};
    ASSERT_TRUE(measureDeviceFont(printer, fonts[0].szFacename, 120, metrics));
    FontMetricsRecord onScreen{};
    ASSERT_TRUE(measureDeviceFont(screen, fonts[0].szFacename, 120, onScreen));
    // Both were measured at 120 tenths, or 12 points, so the em is larger on the device with more
    // pixels per inch.
    EXPECT_GT(metrics.lEmHeight, onScreen.lEmHeight);
    closeFontDevice(screen);
    closeFontDevice(printer);
}

TEST_F(FontDialogTest, ACustomTemplateWithoutTheStyleListGivesThree) {
    // Copies the standard template and takes the style list out, leaving a template that is found
    // but lacks a control the dialog requires. It is built once, on the first run.
    static ResourceModule module = [] {
        ResourceModule m;
        m.name = "TEST";
        DialogTemplate dialog = stddlgs::FontDialogTemplate();
        dialog.id = 600;
        std::erase_if(dialog.controls, [](const ControlTemplate& c) { return c.id == DID_STYLE; });
        m.dialogs = {dialog};
        return m;
    }();
    FONTDIALOGREC r = record("Helv", FS_CENTER | FS_CUSTOM);
    r.hmodTemplate = RegisterTemplateModule(module);
    r.idTemplate = 600;
    EXPECT_EQ(WINFONTDLG(kDesktopWindow, kNoWindow, &r), 0u);
    EXPECT_EQ(r.lError, 3);
    // A fresh record, so that the error left by the first call cannot be mistaken for that of the
    // second. The module holds template 600 and no 601, which gives error 12 for a template that
    // is not found.
    r = record("Helv", FS_CENTER | FS_CUSTOM);
    r.hmodTemplate = RegisterTemplateModule(module);
    r.idTemplate = 601;
    EXPECT_EQ(WINFONTDLG(kDesktopWindow, kNoWindow, &r), 0u);
    EXPECT_EQ(r.lError, 12);
    // Both failed calls must have given back their uses of the caches.
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTDISPLAY"), 0);
    // The next dialog initialises as usual.
    r = record("Helv");
    EXPECT_EQ(run(r, [](Window dialog) { cancel(dialog); }), 1u);
    EXPECT_EQ(r.lResult, 2);
}

// Cache uses are counted across processes. A process that ends without giving up its use must drop
// out of the count, or the cache would never be released.
TEST_F(FontDialogTest, AProcessKilledHoldingACacheIsNotCounted) {
    FONTDIALOGREC first = record("Helv", FS_CENTER | FS_MODELESS);
    const Window dialog = WINFONTDLG(kDesktopWindow, kNoWindow, &first);
    ASSERT_NE(dialog, kNoWindow);
    const pid_t child = fork();
    if (child == 0) {
        // The child takes uses under a number of its own and must see two users, the parent's
        // dialog and itself. It leaves by _exit, which runs no destructors or exit handlers, so
        // its uses are never given back in the normal way.
        FONTDIALOGREC other = first;
        const bool held = stddlgs::HoldFontCaches(4242, other);
        _exit(held && stddlgs::FontCacheUsers("MEMORY:TESTDISPLAY") == 2 ? 0 : 1);
    }
    int status = 0;
    // The child must be gone before the count is read again, otherwise it could still rightly be
    // counted.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTDISPLAY"), 1);
    send(dialog, msg::Command, kIdCancel, 0);
    EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTDISPLAY"), 0);
    // A cache made again after it was forgotten serves the next dialog.
    FONTDIALOGREC next = record("Helv");
    std::vector<std::string> families;
    run(next, [&](Window d) {
        EXPECT_EQ(stddlgs::FontCacheUsers("MEMORY:TESTDISPLAY"), 1);
        families = items(d, DID_NAME);
        cancel(d);
    });
    // All five families are there, so the rebuilt caches were filled again and not just counted.
    EXPECT_EQ(families.size(), 5u);
}

// Covers both directions of the conversion. 8.25 is 8 * 65536 + 16384 = 0x00084000, a missing
// whole part counts as 0, and 9999 is accepted while 10000 is not. A valid text needs at least one
// digit and at most one decimal point.
TEST(FontSizeText, ParsesAndShowsSizes) {
    const struct {
        const char* text;
        bool valid;
        std::int32_t size;
    } cases[] = {
        {"10.5", true, 0x000A8000},
        {"12", true, 12 << 16},
        {"8.25", true, 0x00084000},
        {".5", true, 0x8000},
        {"9999", true, 9999 << 16},
        {"10000", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"1x", false, 0},
        {"1.2.3", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t size = 0;
        EXPECT_EQ(stddlgs::ParseSize(c.text, size), c.valid);
        // For a refused text the size in the table has no meaning, so what ParseSize leaves in its
        // output is not checked.
        if (c.valid) {
            EXPECT_EQ(size, c.size);
        }
    }
    // Back to text, the fraction shows no more digits than it needs, and a whole size has no
    // decimal point.
    EXPECT_EQ(stddlgs::SizeText(0x000A8000), "10.5");
    EXPECT_EQ(stddlgs::SizeText(12 << 16), "12");
    EXPECT_EQ(stddlgs::SizeText(0x00084000), "8.25");
}

} // namespace
