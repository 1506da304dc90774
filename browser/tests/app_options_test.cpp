// "Set colors" and "Set fonts" as the user drives them: the disabled colour
// button of the other side, the warnings of clashing colours, the font
// lists and what "Set" and "Cancel" leave in the window.

#include "browser/tests/app_fixture.h"

#include "browser/app/option_dialogs.h"
#include "browser/app/product_info.h"
#include "platform/profile.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"

namespace talvorn::testing {
namespace {

using namespace winsys;

// The text is compared whole with what the message box showed, spelling included. It is expected
// when the plain foreground equals the marked background, 15 in these tests.
constexpr const char* kWarning18 = "Warning, Background Marked Text and Forground Text colors "
                                   "identical. This can cause highlighting conflicts.";
// The crosswise partner of the warning above: expected when the plain background equals the marked
// foreground, 9 in these tests.
constexpr const char* kWarning19 = "Warning, Foreground Marked Text and Background Text colors "
                                   "identical. This can cause higlighting conflicts.";

// Each test registers a script for a dialog id and then sends the command that opens the dialog.
// The script works the dialog while it is up and has to end by pressing a closing button; the
// checks after Command() read what the dialog left in the settings.
class OptionDialogs : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 2)))});
        // BoxTexts() is later read as the full list of warnings, so a box recorded while the
        // browser started must not count.
        clearMessageBoxRecords();
    }

    // The colour buttons that cannot be pressed now.
    static std::vector<int> DisabledColours(Window dialog) {
        // Holds colour numbers, not control ids: a disabled button ID_COLOUR_FIRST + 9 is reported
        // as 9. This relies on the button ids being consecutive and in colour order.
        std::vector<int> disabled;
        for (int id = ID_COLOUR_FIRST; id <= ID_COLOUR_LAST; ++id)
            if (!isEnabled(item(dialog, id)))
                disabled.push_back(id - ID_COLOUR_FIRST);
        return disabled;
    }

    // Reads a list box back entry by entry. Index and buffer size travel packed in one parameter,
    // and an entry has to fit the 64 bytes to compare equal with its full text.
    static std::vector<std::string> ListTexts(Window dialog, int id) {
        std::vector<std::string> texts;
        const auto count = static_cast<int>(sendItem(dialog, id, msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i) {
            char text[64] = {};
            sendItem(dialog, id, msg::ListQueryItemText, makeParam(i, sizeof text),
                     fromPointer(text));
            texts.emplace_back(text);
        }
        return texts;
    }

    // Gives the index of the selected entry counted from 0, or -1 when nothing is selected.
    static int Selected(Window dialog, int id) {
        return static_cast<int>(sendItem(dialog, id, msg::ListQuerySelection, -1));
    }
};

// For the selected kind, the button of the colour held by the side not being edited is disabled,
// so foreground and background of one kind cannot be made equal. The test walks through kinds and
// sides and follows which button that is.
TEST_F(OptionDialogs, TheButtonOfTheOtherSideIsAlwaysDisabled) {
    // Defaults: plain 1 on 0, marked 9 on 15, message 7 on 2, header 9 on 0.
    bool ran = false;
    // The script has to be registered before the command is sent. Its checks would go unnoticed if
    // the dialog never opened, which is why ran is asserted afterwards.
    testdrive::scriptDialog(DLG_COLOURS, [&](Window dialog) {
        ran = true;
        EXPECT_EQ(ListTexts(dialog, ID_COLOUR_KINDS),
                  (std::vector<std::string>{"Plain Text", "Marked Text", "Message Text",
                                            "Append Header"}));
        EXPECT_EQ(Selected(dialog, ID_COLOUR_KINDS), 0);
        EXPECT_EQ(sendItem(dialog, ID_COLOUR_FOREGROUND, msg::ButtonQueryCheck), 1);
        EXPECT_EQ(DisabledColours(dialog), std::vector<int>{0}); // plain text's background

        // Now the background is edited, so plain text's foreground, 1, becomes the disabled one.
        testdrive::clickButton(item(dialog, ID_COLOUR_BACKGROUND));
        EXPECT_EQ(DisabledColours(dialog), std::vector<int>{1});
        // Changing the kind keeps the side: the background is still edited, so the foreground of
        // marked text, 9, is disabled.
        sendItem(dialog, ID_COLOUR_KINDS, msg::ListSelectItem, 1, 1); // marked text
        EXPECT_EQ(DisabledColours(dialog), std::vector<int>{9});
        testdrive::clickButton(item(dialog, ID_COLOUR_FOREGROUND));
        EXPECT_EQ(DisabledColours(dialog), std::vector<int>{15});
        // The foreground side was chosen last and stays chosen, so the background of message text,
        // 2, is disabled.
        sendItem(dialog, ID_COLOUR_KINDS, msg::ListSelectItem, 2, 1); // message text
        EXPECT_EQ(DisabledColours(dialog), std::vector<int>{2});

        // The disabled button cannot be pressed; another one sets the side.
        testdrive::clickButton(item(dialog, ID_COLOUR_FIRST + 2));
        testdrive::clickButton(item(dialog, ID_COLOUR_FIRST + 4));
        // The item handle packs both colours of a kind, background in the high 16 bits and
        // foreground in the low ones: 2 * 65536 + 4 = 131076. The foreground went from 7 to 4 and
        // the background is still 2.
        EXPECT_EQ(sendItem(dialog, ID_COLOUR_KINDS, msg::ListQueryItemHandle, 2), (2 << 16) | 4);
        testdrive::clickButton(item(dialog, ID_SET));
    });
    Command(CMD_SET_COLOURS);
    ASSERT_TRUE(ran);
    const browser::WindowSettings& s = Data().settings;
    EXPECT_EQ(s.MessageFg, 4);
    EXPECT_EQ(s.MessageBg, 2);
    // The kinds that were only looked at keep their defaults.
    EXPECT_EQ(s.PlainFg, 1);
    EXPECT_EQ(s.MarkedBg, 15);
    EXPECT_TRUE(BoxTexts().empty());
}

// The warnings do not hold Set back: the clashing colours are stored all the same. When both
// clashes occur, the box about the marked background comes first.
TEST_F(OptionDialogs, ClashingColoursAreWarnedAboutAndStayAsChosen) {
    struct Case {
        int plainFg;
        int plainBg;
        std::vector<std::string> warnings;
    };
    // Marked text stays 9 on 15.
    const Case cases[] = {
        {15, 0, {kWarning18}},
        {3, 9, {kWarning19}},
        {15, 9, {kWarning18, kWarning19}},
        {3, 4, {}},
    };
    // The browser is started once, so every case begins with the plain colours the case before it
    // left: 1 on 0, then 15 on 0, 3 on 9 and 15 on 9.
    for (const Case& c : cases) {
        clearMessageBoxRecords();
        testdrive::scriptDialog(DLG_COLOURS, [&](Window dialog) {
            // The button of the old background may be the one wanted: set
            // the background first when it is free.
            testdrive::clickButton(item(dialog, ID_COLOUR_BACKGROUND));
            // This press works only if the wanted background differs from the foreground left by
            // the case before, whose button is disabled. The table keeps to that: 0 against 1, 9
            // against 15, 9 against 3, 4 against 15. A new case has to fit in the same way.
            testdrive::clickButton(item(dialog, ID_COLOUR_FIRST + c.plainBg));
            testdrive::clickButton(item(dialog, ID_COLOUR_FOREGROUND));
            testdrive::clickButton(item(dialog, ID_COLOUR_FIRST + c.plainFg));
            testdrive::clickButton(item(dialog, ID_SET));
        });
        Command(CMD_SET_COLOURS);
        EXPECT_EQ(BoxTexts(), c.warnings) << c.plainFg << " on " << c.plainBg;
        EXPECT_EQ(Data().settings.PlainFg, c.plainFg);
        EXPECT_EQ(Data().settings.PlainBg, c.plainBg);
    }
}

TEST_F(OptionDialogs, CancelLeavesTheColours) {
    testdrive::scriptDialog(DLG_COLOURS, [&](Window dialog) {
        // The dialog opens on the foreground of plain text, so this press changes that colour
        // inside the dialog only.
        testdrive::clickButton(item(dialog, ID_COLOUR_FIRST + 5));
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_SET_COLOURS);
    EXPECT_EQ(Data().settings.PlainFg, 1);
    EXPECT_EQ(Data().settings.PlainBg, 0);
}

TEST_F(OptionDialogs, TheFontDialogStartsFromTheWindowsFontAndSetMakesTheNewOne) {
    // The families and sizes depend on the machine, so the expected list texts are built from the
    // table instead of being written out.
    const auto& table = Process().fontTable;
    ASSERT_FALSE(table.empty());
    // Set before the dialog opens, since the check boxes are filled from the settings.
    Data().settings.FontAttrs = 1 | 32; // italic, bold
    bool ran = false;
    testdrive::scriptDialog(DLG_FONT, [&](Window dialog) {
        ran = true;
        std::vector<std::string> families;
        for (const FontFamilyEntry& entry : table)
            families.push_back(entry.family);
        EXPECT_EQ(ListTexts(dialog, ID_FONT_FAMILIES), families);
        EXPECT_EQ(Selected(dialog, ID_FONT_FAMILIES), 0);
        std::vector<std::string> sizes;
        for (int points : table[0].pointSizes)
            sizes.push_back(std::to_string(points) + " Pts");
        EXPECT_EQ(ListTexts(dialog, ID_FONT_SIZES), sizes);
        // Sizes are chosen by index into the family's pointSizes, not by points; 2 is the index
        // the settings start with.
        EXPECT_EQ(Selected(dialog, ID_FONT_SIZES), 2);
        EXPECT_EQ(sendItem(dialog, ID_FONT_ITALIC, msg::ButtonQueryCheck), 1);
        EXPECT_EQ(sendItem(dialog, ID_FONT_BOLD, msg::ButtonQueryCheck), 1);
        EXPECT_EQ(sendItem(dialog, ID_FONT_UNDERSCORE, msg::ButtonQueryCheck), 0);

        sendItem(dialog, ID_FONT_SIZES, msg::ListSelectItem, 0, 1);
        // A click toggles the box. Bold was on and goes off, underscore was off and goes on, so 1
        // | 32 ends as 1 | 2 while italic stays.
        testdrive::clickButton(item(dialog, ID_FONT_BOLD));
        testdrive::clickButton(item(dialog, ID_FONT_UNDERSCORE));
        testdrive::clickButton(item(dialog, ID_SET));
    });
    Command(CMD_SET_FONTS);
    ASSERT_TRUE(ran);
    EXPECT_EQ(Data().settings.FontFamily, 0);
    EXPECT_EQ(Data().settings.FontSize, 0);
    EXPECT_EQ(Data().settings.FontAttrs, 1 | 2);
    // The open window has to take the new font at once, not just the settings: size index 0
    // becomes the first point size of the table here.
    EXPECT_EQ(Main().font.pointSize, table[0].pointSizes[0]);
    EXPECT_EQ(Main().font.attributes, 1 | 2);
}

TEST_F(OptionDialogs, AnotherFamilyListsItsSizesAndSelectsTheFirst) {
    const auto& table = Process().fontTable;
    // The script selects and reads entry 1 of the table, which needs a second family.
    if (table.size() < 2)
        GTEST_SKIP() << "one fixed-pitch family on this machine";
    testdrive::scriptDialog(DLG_FONT, [&](Window dialog) {
        sendItem(dialog, ID_FONT_FAMILIES, msg::ListSelectItem, 1, 1);
        EXPECT_EQ(ListTexts(dialog, ID_FONT_SIZES).size(), table[1].pointSizes.size());
        // The size index 2 from the settings is not carried over to the new family, whose list may
        // be shorter.
        EXPECT_EQ(Selected(dialog, ID_FONT_SIZES), 0);
        testdrive::clickButton(item(dialog, ID_SET));
    });
    Command(CMD_SET_FONTS);
    EXPECT_EQ(Data().settings.FontFamily, 1);
    EXPECT_EQ(Data().settings.FontSize, 0);
}

TEST_F(OptionDialogs, AFamilyNoLongerInTheTableStartsWithNothingChosenAndSetKeepsIt) {
    // An index past the end of the table, as a stored setting may hold when the fonts have
    // changed.
    Data().settings.FontFamily = 700;
    testdrive::scriptDialog(DLG_FONT, [&](Window dialog) {
        EXPECT_EQ(Selected(dialog, ID_FONT_FAMILIES), -1);
        EXPECT_TRUE(ListTexts(dialog, ID_FONT_SIZES).empty());
        testdrive::clickButton(item(dialog, ID_SET));
    });
    Command(CMD_SET_FONTS);
    // With no family selected, Set must not write the -1 of the empty selection, and the size
    // index keeps its 2 as well.
    EXPECT_EQ(Data().settings.FontFamily, 700);
    EXPECT_EQ(Data().settings.FontSize, 2);
}

TEST_F(OptionDialogs, CancelLeavesTheFont) {
    testdrive::scriptDialog(DLG_FONT, [&](Window dialog) {
        sendItem(dialog, ID_FONT_SIZES, msg::ListSelectItem, 0, 1);
        testdrive::clickButton(item(dialog, ID_FONT_ITALIC));
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_SET_FONTS);
    EXPECT_EQ(Data().settings.FontSize, 2);
    EXPECT_EQ(Data().settings.FontAttrs, 0);
}

TEST_F(OptionDialogs, ProductInformationAndItsPictureWindow) {
    bool ran = false;
    // Declared outside the script because the handle is needed again after the box has closed.
    Window picture = kNoWindow;
    testdrive::scriptDialog(DLG_PRODUCT_INFO, [&](Window box) {
        ran = true;
        EXPECT_EQ(itemText(box, ID_PRODUCT_VERSION), "Talvorn v3.70");
        EXPECT_EQ(presParam(item(box, ID_PRODUCT_TITLE), presparam::Font), "14.Tms Rmn");
        EXPECT_EQ(presParam(item(box, ID_PRODUCT_CREDITS), presparam::Font), "10.Tms Rmn");
        EXPECT_EQ(PictureWindow(), kNoWindow);

        // A double-click with either button opens the picture window, once.
        testdrive::mouseDoubleClick(box, 2, Point{4, 4});
        picture = PictureWindow();
        ASSERT_NE(picture, kNoWindow);
        EXPECT_EQ(windowText(picture), "Author");
        const Rect place = windowRect(picture);
        EXPECT_EQ(place.width(), 160);
        EXPECT_EQ(place.height(), 250);
        // The other button is used while the picture is open: the same handle must come back, not
        // a second window.
        testdrive::mouseDoubleClick(box, 1, Point{4, 4});
        EXPECT_EQ(PictureWindow(), picture);
        // Its timer shows the other picture on every tick.
        send(frameControl(picture, frameid::Client), msg::Timer, 1, 0);
        testdrive::clickButton(item(box, ID_PRODUCT_CLOSE));
    });
    Command(CMD_PRODUCT_INFO);
    ASSERT_TRUE(ran);
    // Closing the box takes the picture window with it, and PictureWindow() forgets the handle.
    EXPECT_FALSE(isWindow(picture));
    EXPECT_EQ(PictureWindow(), kNoWindow);
}

// The pictures of docs/: TALVORN_OPTIONS_PICTURE=<directory> writes them.
TEST_F(OptionDialogs, PicturesOfTheColourAndFontDialogs) {
    const char* directory = std::getenv("TALVORN_OPTIONS_PICTURE");
    if (directory == nullptr)
        GTEST_SKIP() << "TALVORN_OPTIONS_PICTURE is not set";
    const std::string out(directory);
    testdrive::scriptDialog(DLG_COLOURS, [&](Window dialog) {
        sendItem(dialog, ID_COLOUR_KINDS, msg::ListSelectItem, 1, 1);
        // The condition is never true, so messages are handled for the full time limit and the
        // dialog can paint itself before it is grabbed.
        processMessagesUntil([] { return false; }, 200);
        testdrive::grabToPng(dialog, out + "/talvorn-colours.png");
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_SET_COLOURS);
    testdrive::scriptDialog(DLG_FONT, [&](Window dialog) {
        processMessagesUntil([] { return false; }, 200);
        testdrive::grabToPng(dialog, out + "/talvorn-font.png");
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    Command(CMD_SET_FONTS);
}

// Derives straight from BrowserTest because OptionDialogs already starts the browser in SetUp, too
// early for a test that has to write the profile first.
class LogoAtStart : public BrowserTest {};

TEST_F(LogoAtStart, TheBoxStaysForTheLogoTimeAndClosesItself) {
    platform::UserProfile().writeString("WX_ControlPanel", "LogoDisplayTime", "300");
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 2)))});
    // Removed as soon as Start has read it, so that the logo time does not stay behind in the
    // profile.
    platform::UserProfile().deleteApplication("WX_ControlPanel");
    const Window box = Process().logoDialog;
    ASSERT_NE(box, kNoWindow);
    EXPECT_TRUE(isVisible(box));
    EXPECT_EQ(ownerOf(box), Main().hwndClient);
    // Returns as soon as the box is gone. The limit is far above the logo time of 300, so a slow
    // machine does not fail the test.
    processMessagesUntil([] { return Process().logoDialog == kNoWindow; }, 20000);
    EXPECT_EQ(Process().logoDialog, kNoWindow);
    EXPECT_FALSE(isWindow(box));
}

TEST_F(LogoAtStart, NoLogoTimeNoBox) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 2)))});
    EXPECT_EQ(Process().logoDialog, kNoWindow);
}

} // namespace
} // namespace talvorn::testing
