// Resources as data: string tables, accelerators, menus, pictures, fonts and
// dialog units.
#include "winsys/controls.h"
#include "winsys/core_internal.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/paint.h"
#include "winsys/resources.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <algorithm>

using namespace winsys;

namespace {

// Starts the library once for the tests of this suite. The tests outside it either need no windows
// or call initialise themselves.
class Resources : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(initialise()); }
};

TEST_F(Resources, StringTableGivesTextsByIdAndNothingForMissingOrEmptyOnes) {
    ResourceModule module;
    module.strings = {{1, "Not Enough Memory!"}, {2, ""}, {4, "Invalid Path %s."}};
    // value_or turns a missing text into "?", so that the comparison fails with a readable message
    // instead of reading an empty optional.
    EXPECT_EQ(loadString(module, 1).value_or("?"), "Not Enough Memory!");
    // An entry with an empty text gives the same answer as the id 3, which has no entry at all, so
    // a caller cannot tell them apart.
    EXPECT_FALSE(loadString(module, 2).has_value());
    EXPECT_FALSE(loadString(module, 3).has_value());
    // The last argument limits the length: "Invalid Path %s." is cut to its first 7 characters.
    EXPECT_EQ(loadString(module, 4, 7).value_or("?"), "Invalid");
}

TEST(Accelerators, KeysMatchTheirEntries) {
    // Character entries compare the typed character and virtual-key entries the key code, each
    // together with its modifiers. The first two entries differ in AnyCase, which decides whether
    // Ctrl+Shift+D may stand for Ctrl+D.
    const AccelTable table{256,
                           {
                               {accel::Char | accel::Control | accel::AnyCase, 'd', 290},
                               {accel::Char | accel::Control, 'a', 291},
                               {accel::Char, 'x', 292},
                               {accel::Char | accel::Shift, 'Y', 293},
                               {accel::VirtualKey, vkey::F1 + 2, 294},
                               {accel::VirtualKey | accel::Shift, vkey::Delete, 295},
                               {accel::VirtualKey | accel::Alt, vkey::Backspace, 296},
                           }};
    struct Case {
        int flags;
        int character;
        int virtualKey;
        // The command id of the matching entry, or 0 when no entry matches.
        int expected;
    };
    const int ch = keyflag::Char;
    const int vk = keyflag::VirtualKey;
    // Shift counts differently for the two kinds. For characters it shows in the letter itself:
    // 'X' misses the entry 'x'. For virtual keys it must agree exactly: Delete without Shift gives
    // 0 and with Shift 295. In the last case the key press carries both kinds; the table has
    // nothing for Space, so the character 'x' finds 292.
    const Case cases[] = {
        {ch | keyflag::Ctrl, 'd', 0, 290},
        {ch | keyflag::Ctrl | keyflag::Shift, 'D', 0, 290}, // either case
        {ch, 'd', 0, 0},                                    // Ctrl is part of the key
        {ch | keyflag::Ctrl, 'a', 0, 291},
        {ch | keyflag::Ctrl | keyflag::Shift, 'A', 0, 0}, // case matters here
        {ch, 'x', 0, 292},
        {ch | keyflag::Shift, 'X', 0, 0},
        {ch | keyflag::Alt, 'x', 0, 0},
        {ch | keyflag::Shift, 'Y', 0, 293},
        {vk, 0, vkey::F1 + 2, 294},
        {vk | keyflag::Ctrl, 0, vkey::F1 + 2, 0}, // extra modifiers do not match
        {vk | keyflag::Shift, 0, vkey::Delete, 295},
        {vk, 0, vkey::Delete, 0},
        {vk | keyflag::Alt, 0, vkey::Backspace, 296},
        {vk | ch, 'x', vkey::Space, 292},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchAccelerator(table, c.flags, c.character, c.virtualKey), c.expected)
            << "flags " << c.flags << " char " << c.character << " vkey " << c.virtualKey;
}

TEST_F(Resources, MenuItemsKeepIdsTextsChecksAndEnabledState) {
    ResourceModule module;
    MenuTemplate menu{256, {}};
    MenuItemTemplate file{10, "~File", 0, {}, false};
    file.items = {{257, "View another ~file...\tCtrl+O", 0, {}, false},
                  menuSeparator(),
                  {258, "Cop~y append", menuattr::Disabled, {}, false},
                  {259, "Line ~numbers", menuattr::Checked, {}, false}};
    // Templates are copied into their parent, so the pull-down's items have to be complete before
    // this line.
    menu.items = {file};
    module.menus = {menu};
    const FrameWindows windows =
        createStandardFrame(kDesktopWindow, 0, frameflag::Menu, "", "menu test", 0, &module, 256);
    ASSERT_NE(windows.frame, kNoWindow);
    const Window bar = frameMenu(windows.frame);
    ASSERT_NE(bar, kNoWindow);
    // The text comes back as written in the template, with the tilde that marks the mnemonic and
    // the tab before the shortcut.
    EXPECT_EQ(menuItemText(bar, 257), "View another ~file...\tCtrl+O");
    EXPECT_FALSE(isMenuItemEnabled(bar, 258));
    EXPECT_TRUE(isMenuItemChecked(bar, 259));
    EXPECT_FALSE(chooseMenuItem(bar, 258)); // disabled
    // A separator has no id of its own and is listed as 0, so the positions in this list match
    // those in the menu.
    EXPECT_EQ(menuItemIds(bar, 10), (std::vector<int>{257, 0, 258, 259}));

    // Position -1 puts the item at the end and position 0 at the front. The list 257, 0, 258, 259
    // becomes 500, 257, 0, 258, 259, 501.
    ASSERT_TRUE(insertMenuItem(bar, 10, -1, {501, "~1. Untitled", 0, {}, false}));
    ASSERT_TRUE(insertMenuItem(bar, 10, 0, {500, "~Window", 0, {}, false}));
    EXPECT_EQ(menuItemIds(bar, 10), (std::vector<int>{500, 257, 0, 258, 259, 501}));
    // Found by its id through the bar, without naming the pull-down that holds it.
    ASSERT_TRUE(removeMenuItem(bar, 257));
    EXPECT_FALSE(menuItemExists(bar, 257));
    EXPECT_TRUE(setMenuItemText(bar, 501, "~1. FORUM.ONE"));
    EXPECT_EQ(menuItemText(bar, 501), "~1. FORUM.ONE");
    destroyWindow(windows.frame);
}

// A bar with a pull-down that holds a pull-down of its own.
ResourceModule NestedMenuModule() {
    // Completed first, because it is copied into the File pull-down below; items added to it
    // afterwards would not be in the module.
    MenuItemTemplate recent{30, "~Recent", 0, {}, false};
    recent.items = {{301, "~1. FORUM.ONE", 0, {}, false}, {302, "~2. FORUM.TWO", 0, {}, false}};
    MenuItemTemplate file{10, "~File", 0, {}, false};
    file.items = {{257, "View another ~file...\tCtrl+O", 0, {}, false},
                  menuSeparator(),
                  {258, "Cop~y append", menuattr::Disabled, {}, false},
                  {259, "Line ~numbers", menuattr::Checked, {}, false},
                  recent,
                  {260, "E~xit", 0, {}, false}};
    MenuItemTemplate window{20, "~Window", 0, {}, false};
    window.items = {{400, "(no windows)", menuattr::Disabled, {}, false}};
    ResourceModule module;
    // The ids 10, 20 and 30 name the pull-downs File, Window and Recent; insertions use them to
    // say where a new item goes.
    module.menus = {MenuTemplate{256, {file, window}}};
    return module;
}

// Every item of a pull-down as the toolkit shows it, pull-downs inside it
// after their title.
std::vector<std::string> ShownItems(const QMenu& pulldown) {
    std::vector<std::string> shown;
    for (const QAction* action : pulldown.actions()) {
        if (action->isSeparator()) {
            shown.push_back("-");
            continue;
        }
        // Gives one string for an item, such as "Cop&y append disabled" or "Line &numbers
        // checkable checked". A checkable item without its mark differs from one that can never
        // have a mark, because the toolkit keeps room for the mark.
        shown.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " disabled") +
                        (action->isCheckable() ? " checkable" : "") +
                        (action->isChecked() ? " checked" : ""));
        // Recurses into an inner pull-down and indents by two spaces a level, so its items cannot
        // be taken for items of the outer one.
        if (action->menu() != nullptr)
            for (const std::string& inner : ShownItems(*action->menu()))
                shown.push_back("  " + inner);
    }
    return shown;
}

std::vector<std::vector<std::string>> ShownPullDowns(Window bar) {
    std::vector<std::vector<std::string>> shown;
    // Gives null when the handle does not belong to a menu bar; the result is then empty.
    const auto* widget = qobject_cast<QMenuBar*>(detail::widgetOf(bar));
    if (widget == nullptr)
        return shown;
    for (const QAction* title : widget->actions())
        if (title->menu() != nullptr)
            shown.push_back(ShownItems(*title->menu()));
    return shown;
}

// The items of a pull-down are made after the window's first paint; calls
// made before then must leave the menu as they leave one made at once, and
// answer as it does.
TEST_F(Resources, MenuCallsBeforeTheItemsAreMadeActAsOnMadeItems) {
    const ResourceModule module = NestedMenuModule();
    // Makes both frames from the same module, so a difference between them can come only from when
    // their items are made.
    const auto makeFrame = [&module] {
        return createStandardFrame(kDesktopWindow, style::Visible, frameflag::Menu, "", "menu test",
                                   0, &module, 256);
    };
    const FrameWindows made = makeFrame();
    const FrameWindows later = makeFrame();
    const Window madeBar = frameMenu(made.frame);
    const Window laterBar = frameMenu(later.frame);
    ASSERT_NE(madeBar, kNoWindow);
    ASSERT_NE(laterBar, kNoWindow);
    // Forces the items of this bar to be made now. The other bar is left untouched, so the calls
    // below reach it while it still has just its titles.
    EXPECT_FALSE(chooseMenuItem(madeBar, 258)); // any call the templates cannot answer
    const auto* laterWidget = qobject_cast<QMenuBar*>(detail::widgetOf(laterBar));
    ASSERT_NE(laterWidget, nullptr);
    ASSERT_EQ(laterWidget->actions().size(), 2); // the titles are there at once
    // The toolkit marks a mnemonic with an ampersand where the templates have a tilde.
    EXPECT_EQ(laterWidget->actions()[0]->text(), QStringLiteral("&File"));

    // Index 0 holds the answers of the bar with made items, index 1 those of the other.
    std::vector<std::string> answers[2];
    const Window bars[2] = {madeBar, laterBar};
    // Each bar gets the same calls in the same order. The order matters, as later answers depend
    // on earlier changes: item 301 is disabled before its state is asked for.
    for (int i = 0; i < 2; ++i) {
        const Window bar = bars[i];
        std::vector<std::string>& said = answers[i];
        const auto say = [&said](bool answer) { said.push_back(answer ? "yes" : "no"); };
        say(checkMenuItem(bar, 259, false)); // a checked item unchecked keeps room for a mark
        say(checkMenuItem(bar, 260, true));  // an unchecked one checked
        say(checkMenuItem(bar, 302, true));  // inside the inner pull-down
        // An id that is in neither bar. Its answer must agree too, just as the insertion into the
        // missing pull-down 77 below.
        say(checkMenuItem(bar, 999, true));  // no such item
        say(enableMenuItem(bar, 258, true));
        say(enableMenuItem(bar, 301, false));
        say(setMenuItemText(bar, 257, "View ~another file..."));
        // Empties the Window pull-down for a moment. 401 is then added at the end and 402 in front
        // of it, so 402 comes first in the result checked at the end.
        say(removeMenuItem(bar, 400));
        say(insertMenuItem(bar, 20, -1, {401, "~1. FORUM.ONE", menuattr::Checked, {}, false}));
        say(insertMenuItem(bar, 20, 0, {402, "~Tile", 0, {}, false}));
        say(insertMenuItem(bar, 30, 1, {303, "~3. FORUM.NEW", 0, {}, false}));
        say(insertMenuItem(bar, 77, 0, {304, "nowhere", 0, {}, false}));
        say(isMenuItemChecked(bar, 259));
        say(isMenuItemChecked(bar, 302));
        say(isMenuItemEnabled(bar, 258));
        say(isMenuItemEnabled(bar, 301));
        say(menuItemExists(bar, 400));
        say(menuItemExists(bar, 303));
        said.push_back(menuItemText(bar, 257));
        said.push_back(menuItemText(bar, 401));
        // Ids show the order of the items, including the 0 of a separator, which the single
        // questions above cannot show.
        for (int pulldown : {10, 20, 30})
            for (int id : menuItemIds(bar, pulldown))
                said.push_back(std::to_string(id));
    }
    // The made bar serves as the reference: the answers are compared with each other and not with
    // fixed values.
    EXPECT_EQ(answers[1], answers[0]);

    // Opening a pull-down makes its items.
    ASSERT_TRUE(testdrive::clickMenuBarItem(laterBar, 10));
    // The click takes effect while messages are processed, so the open menu has to be waited for.
    EXPECT_TRUE(processMessagesUntil([] { return testdrive::menuOpen(); }, 10000));
    // Compares what the toolkit really shows, after the comparison above covered the library's own
    // answers. Only File was clicked, but the Window pull-down is compared as well.
    EXPECT_EQ(ShownPullDowns(laterBar), ShownPullDowns(madeBar));
    // Index 1 is the Window pull-down. This checks the reference itself, since two bars that were
    // wrong in the same way would pass the comparison above.
    EXPECT_EQ(ShownPullDowns(madeBar)[1],
              (std::vector<std::string>{"&Tile", "&1. FORUM.ONE checkable checked"}));
    destroyWindow(made.frame);
    destroyWindow(later.frame);
}

TEST_F(Resources, PicturesKeepTheirColoursAndTransparency) {
    const std::string path = ::testing::TempDir() + "/colours.png";
    QImage drawn(4, 2, QImage::Format_ARGB32);
    // Five pixels are opaque; the others have the alpha values 0, 128 and 64, so full and partial
    // transparency are both covered.
    const QRgb pixels[] = {qRgba(255, 0, 0, 255),    qRgba(0, 128, 255, 255),   qRgba(0, 0, 0, 0),
                           qRgba(12, 34, 56, 128),   qRgba(255, 255, 255, 255), qRgba(1, 2, 3, 255),
                           qRgba(200, 100, 50, 255), qRgba(0, 255, 0, 64)};
    // Fills the picture row by row: pixel 5 goes to column 1 of row 1.
    for (int i = 0; i < 8; ++i)
        drawn.setPixel(i % 4, i / 4, pixels[i]);
    ASSERT_TRUE(drawn.save(QString::fromStdString(path), "PNG"));
    ResourceModule module;
    module.pictures = {{996, path}};
    const Bitmap bitmap = loadBitmap(module, 996);
    ASSERT_NE(bitmap, 0u);
    // Both pictures are brought to the same format first, since pixel values are comparable only
    // then.
    const QImage read = detail::bitmapImage(bitmap)->convertToFormat(QImage::Format_ARGB32);
    // The toolkit's own reading of the same file is the reference.
    const QImage reference =
        QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(read.size(), reference.size());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const QRgb got = read.pixel(x, y);
            const QRgb want = reference.pixel(x, y);
            EXPECT_EQ(qAlpha(got), qAlpha(want)) << x << "," << y;
            // Colours are compared for opaque pixels alone. A format that stores colours
            // multiplied by their alpha rounds them, so a translucent pixel may come back slightly
            // changed although its alpha is exact.
            if (qAlpha(want) == 255) {
                EXPECT_EQ(got, want) << x << "," << y;
            }
        }
    EXPECT_TRUE(destroyBitmap(bitmap));
}

TEST_F(Resources, PicturesComeFromFilesAndMissingOnesGiveNoBitmap) {
    const std::string path = ::testing::TempDir() + "/picture996.png";
    QImage image(12, 7, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    ResourceModule module;
    // 997 has an entry whose file does not exist, and 998, used below, has no entry. Both must
    // give 0 as the bitmap.
    module.pictures = {{996, path}, {997, ::testing::TempDir() + "/missing.png"}};
    module.pointers = {{479, path, 1, 1}};
    const Bitmap bitmap = loadBitmap(module, 996);
    ASSERT_NE(bitmap, 0u);
    EXPECT_EQ(bitmapSize(bitmap).cx, 12);
    EXPECT_EQ(bitmapSize(bitmap).cy, 7);
    EXPECT_TRUE(destroyBitmap(bitmap));
    EXPECT_EQ(loadBitmap(module, 997), 0u);
    EXPECT_EQ(loadBitmap(module, 998), 0u);
    // A picture whose name says PNG but which is not one is still read.
    const std::string misnamed = ::testing::TempDir() + "/picture995.png";
    // Writes BMP data under a name that ends in .png, so a reader that trusts the ending would
    // fail on it.
    ASSERT_TRUE(image.save(QString::fromStdString(misnamed), "BMP"));
    // Added after the module was first used, and still found: the module's list is looked at on
    // each load.
    module.pictures.push_back({995, misnamed});
    const Bitmap other = loadBitmap(module, 995);
    ASSERT_NE(other, 0u);
    EXPECT_EQ(bitmapSize(other).cx, 12);
    EXPECT_TRUE(destroyBitmap(other));
    const Pointer pointer = loadPointer(module, 479);
    ASSERT_NE(pointer, 0u);
    setPointer(pointer);
    EXPECT_EQ(currentPointer(), pointer);
    // Another pointer is made current before the loaded one is destroyed, so that the current
    // pointer never names a destroyed one.
    setPointer(systemPointer(SystemPointer::Arrow));
    EXPECT_TRUE(destroyPointer(pointer));
}

TEST(Fonts, FontTextsParse) {
    struct Case {
        const char* text;
        bool ok;
        int size;
        const char* face;
    };
    // A valid text is a size above zero, a dot and a face that is not empty. The face may hold
    // spaces, as in "12.System VIO". The failing cases each lack one part or have a size that is
    // no positive number.
    const Case cases[] = {
        {"10.Courier", true, 10, "Courier"},
        {"8.Helv", true, 8, "Helv"},
        {"12.System VIO", true, 12, "System VIO"},
        {"Courier", false, 0, ""},
        {".Courier", false, 0, ""},
        {"10.", false, 0, ""},
        {"x1.Courier", false, 0, ""},
        {"0.Courier", false, 0, ""},
    };
    for (const Case& c : cases) {
        FontSpec font;
        EXPECT_EQ(parseFontText(c.text, font), c.ok) << c.text;
        // After a failed parse the contents of font are not looked at, so nothing is promised
        // about them.
        if (c.ok) {
            EXPECT_EQ(font.pointSize, c.size);
            EXPECT_EQ(font.face, c.face);
            // Writing the parsed font out again must give the very text it came from.
            EXPECT_EQ(fontText(font), c.text);
        }
    }
}

TEST_F(Resources, FontsAreEnumeratedWithMetricsThatGrowWithSize) {
    const std::vector<FontFace> faces = enumerateFonts();
    ASSERT_FALSE(faces.empty());
    for (const FontFace& face : faces)
        EXPECT_FALSE(face.family.empty());
    const FontMetrics small = fontMetrics(FontSpec{"Courier", 8, 0});
    // The same face at 18 instead of 8 points, so that the size is the one difference between the
    // two metrics.
    const FontMetrics large = fontMetrics(FontSpec{"Courier", 18, 0});
    EXPECT_GT(large.maxBaselineExtent, small.maxBaselineExtent);
    EXPECT_GT(small.averageCharWidth, 0);
    EXPECT_TRUE(small.fixedPitch); // Courier asks for a fixed-pitch face
    const int four = textWidth(FontSpec{"Courier", 10, 0}, "abcd");
    const int two = textWidth(FontSpec{"Courier", 10, 0}, "ab");
    // With equal advances four characters are twice as wide as two. A difference of 1 is allowed
    // because each width may have been rounded.
    EXPECT_NEAR(four, 2 * two, 1);
}

// Every face listed is drawn as itself when a FontSpec names it, in its
// weight and slant, and is bold when the database calls its style bold;
// the generic families that only stand for the face the system
// configuration picks are not listed.
TEST_F(Resources, EveryEnumeratedFaceResolvesToItself) {
    const std::vector<FontFace> faces = enumerateFonts();
    for (const FontFace& face : faces) {
        const QString family = detail::toQt(face.family);
        // The face name is the family, one separating character and the style: "DejaVu Sans Bold"
        // in the family "DejaVu Sans" has its style from position 12 on. Where both names are
        // equal there is no style, and substr must not be called, as its start would lie past the
        // end of the text.
        const QString style = detail::toQt(
            face.face == face.family ? std::string() : face.face.substr(face.family.size() + 1));
        // QFontInfo tells which font the toolkit really draws with, while a QFont only repeats
        // what was asked for.
        const QFontInfo drawn(detail::toQtFont(FontSpec{face.face, 10, 0}));
        // The face name begins with the family drawn (fonts that carry two
        // family names, "DejaVu Sans" and "DejaVu Sans Condensed", give
        // two names to one face, and either may be reported).
        const std::string drawnFamily = detail::fromQt(drawn.family());
        EXPECT_EQ(face.face.compare(0, drawnFamily.size(), drawnFamily), 0)
            << face.face << " drawn in " << drawnFamily;
        // Anything that is not upright counts as italic here, so an oblique face does too.
        EXPECT_EQ(drawn.style() != QFont::StyleNormal, face.italic) << face.face;
        // Without a style name there is nothing to ask the database for; such a face just must not
        // claim to be bold.
        if (style.isEmpty()) {
            EXPECT_FALSE(face.bold) << face.face;
            continue;
        }
        EXPECT_EQ(face.bold, QFontDatabase::bold(family, style)) << face.face;
        // The database's own font for this family and style, at the same 10 points, is the
        // reference for weight and slant.
        const QFontInfo listed(QFontDatabase::font(family, style, 10));
        EXPECT_EQ(drawn.weight(), listed.weight()) << face.face;
        EXPECT_EQ(drawn.style(), listed.style()) << face.face;
    }
    for (const char* generic : {"Monospace", "Sans Serif", "Serif"})
        EXPECT_TRUE(std::none_of(faces.begin(), faces.end(), [&](const FontFace& face) {
            // Compares the whole family name, so a real family whose name merely contains "Serif"
            // is still allowed.
            return face.family == generic;
        })) << generic;
}

// A name of no face of the system that asks for fixed pitch is drawn in a
// face whose characters measure one advance, the advance text is laid out
// at: a thousand characters are a thousand advances wide, not a thousand
// rounded average widths.
TEST_F(Resources, FixedPitchNamesGetAFaceThatMeasuresFixedPitch) {
    const std::string fixed = fixedPitchFace();
    ASSERT_FALSE(fixed.empty());
    EXPECT_TRUE(fontMetrics(FontSpec{fixed, 10, 0}).fixedPitch);
    // Names that need not exist on the system. Each is asked for by name and must still end in a
    // fixed-pitch face.
    for (const char* name : {"Courier", "System VIO", "Monospace"}) {
        const FontSpec spec{name, 10, 0};
        const FontMetrics metrics = fontMetrics(spec);
        EXPECT_TRUE(metrics.fixedPitch) << name;
        EXPECT_GT(metrics.charAdvance, 0) << name;
        // A thousand characters make a rounding error visible: an advance of 8.4 taken as 8 would
        // be 400 pixels off, while 1 is allowed.
        EXPECT_NEAR(textWidth(spec, std::string(1000, 'x')), 1000 * metrics.charAdvance, 1.0)
            << name;
        // In a proportional face 'W' is wider than 'x', so the same width for both shows that the
        // face really is fixed.
        EXPECT_NEAR(textWidth(spec, std::string(1000, 'W')), 1000 * metrics.charAdvance, 1.0)
            << name;
    }
    // The counter-check: a metric that called every face fixed would pass the loop above.
    EXPECT_FALSE(fontMetrics(FontSpec{"Helv", 10, 0}).fixedPitch);
}

TEST_F(Resources, DialogUnitsFollowTheDialogFont) {
    const Size base = dialogUnitBase();
    ASSERT_GT(base.cx, 0);
    ASSERT_GT(base.cy, 0);
    // The base is the size of 4 horizontal and 8 vertical units. The rectangle is left 4, bottom
    // 8, right 44, top 24, so its edges come to 1 and 11 times the base width and 1 and 3 times
    // the base height.
    const Rect pixels = dialogUnitsToPixels(Rect{4, 8, 44, 24});
    EXPECT_EQ(pixels.left, base.cx);
    EXPECT_EQ(pixels.bottom, base.cy);
    EXPECT_EQ(pixels.right, 11 * base.cx);
    EXPECT_EQ(pixels.top, 3 * base.cy);
    // A larger dialog font gives larger units, so the same template makes a larger dialog.
    EXPECT_GT(dialogUnitBase("14.Helv").cy, base.cy);
}

TEST(Colours, StandardIndexesGiveTheirColours) {
    // Values are red, green and blue from the high byte to the low one: 0x0000FF is blue.
    EXPECT_EQ(rgbOfColour(colour::White), 0xFFFFFFu);
    EXPECT_EQ(rgbOfColour(colour::Black), 0x000000u);
    EXPECT_EQ(rgbOfColour(colour::Blue), 0x0000FFu);
    EXPECT_EQ(rgbOfColour(colour::DarkBlue), 0x000080u);
    EXPECT_EQ(rgbOfColour(colour::PaleGray), 0xCCCCCCu);
}

} // namespace

namespace {

// System commands reach the frame itself: restore, minimise, maximise, close.
TEST(Frames, SystemCommandsChangeTheFramesState) {
    // Other tests in this program call initialise as well, so a repeated call has to succeed.
    ASSERT_TRUE(initialise());
    const FrameWindows windows = createStandardFrame(kDesktopWindow, style::Visible,
                                                     frameflag::TitleBar, "", "f", 0, nullptr, 1);
    ASSERT_NE(windows.frame, kNoWindow);
    send(windows.frame, msg::SysCommand, syscmd::Maximize);
    // The state is read after the pending messages are handled, as the toolkit may finish the
    // change there.
    processPendingMessages();
    EXPECT_EQ(frameState(windows.frame), FrameState::Maximised);
    send(windows.frame, msg::SysCommand, syscmd::Restore);
    processPendingMessages();
    EXPECT_EQ(frameState(windows.frame), FrameState::Normal);
    destroyWindow(windows.frame);
}

} // namespace

namespace {

TEST(Frames, SystemCommandsCanBeTakenAway) {
    ASSERT_TRUE(initialise());
    const FrameWindows windows =
        createStandardFrame(kDesktopWindow, style::Visible, frameflag::TitleBar | frameflag::MinMax,
                            "", "f", 0, nullptr, 1);
    ASSERT_TRUE(removeSystemCommand(windows.frame, syscmd::Minimize));
    // Taking a command away must not hide the frame or otherwise carry the command out.
    EXPECT_TRUE(isVisible(windows.frame));
    const Rect before = windowRect(windows.frame);
    ASSERT_TRUE(removeSystemCommand(windows.frame, syscmd::Size));
    // No such command exists, so there is nothing to remove and the answer is false.
    EXPECT_FALSE(removeSystemCommand(windows.frame, 12345));
    // Asks for 50 pixels more. Without the Size command the frame keeps its old width.
    sizeWindow(windows.frame, before.width() + 50, before.height());
    EXPECT_EQ(windowRect(windows.frame).width(), before.width());
    destroyWindow(windows.frame);
}

} // namespace

namespace {

// The announced state together with the frame's rectangle at the moment the message came; a
// rectangle read later could not show which came first.
std::vector<std::pair<int, Rect>> toldStates;
// The frame's former procedure, as returned by subclassWindow. stateListener passes each message
// on to it, so the frame behaves as before and is merely watched.
WindowProc frameClassProc = nullptr;
MsgResult stateListener(Window frame, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::MinMaxFrame)
        toldStates.push_back({static_cast<int>(mp1), windowRect(frame)});
    return callProc(frameClassProc, frame, message, mp1, mp2);
}

// A frame hears that it is about to be maximised while it still has its
// restored size, and keeps that size for afterwards.
TEST(Frames, FrameIsToldBeforeItsStateChanges) {
    ASSERT_TRUE(initialise());
    const FrameWindows windows =
        createStandardFrame(kDesktopWindow, 0, frameflag::TitleBar, "", "f", 0, nullptr, 1);
    // Sized while hidden, so the frame has a known width of 300 before it is first shown.
    setWindowPos(windows.frame, 40, 40, 300, 200);
    showWindow(windows.frame, true);
    frameClassProc = subclassWindow(windows.frame, stateListener);
    // Drops what placing the listener may have recorded, so that the counts below start from zero.
    toldStates.clear();
    ASSERT_TRUE(maximiseWindow(windows.frame));
    processPendingMessages();
    ASSERT_EQ(toldStates.size(), 1u);
    EXPECT_EQ(toldStates[0].first, static_cast<int>(FrameState::Maximised));
    // Still 300 when the message came, so the frame had not been enlarged yet.
    EXPECT_EQ(toldStates[0].second.width(), 300);
    EXPECT_EQ(restoredWindowRect(windows.frame).width(), 300);
    ASSERT_TRUE(restoreWindow(windows.frame));
    processPendingMessages();
    // One more entry: restoring announces itself once, just as maximising did.
    ASSERT_EQ(toldStates.size(), 2u);
    EXPECT_EQ(toldStates[1].first, static_cast<int>(FrameState::Normal));
    EXPECT_EQ(windowRect(windows.frame).width(), 300);
    destroyWindow(windows.frame);
}

} // namespace

namespace {

std::vector<std::pair<Msg, int>> dialogCommands;
// Records the command id from the low word of mp1 and returns without calling the default
// procedure. That keeps the dialog open when Close is chosen below, so the test can go on using
// it.
MsgResult commandRecorder(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Command || message == msg::Help || message == msg::SysCommand) {
        dialogCommands.push_back({message, lowWord(mp1)});
        return 0;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

// A dialog as a program's main window: items at the top of its system menu
// and an accelerator table of its own.
TEST(DialogMenus, SystemMenuItemsAndAcceleratorsOfADialog) {
    ASSERT_TRUE(initialise());
    DialogTemplate dialogTemplate;
    dialogTemplate.id = 300;
    dialogTemplate.cx = 100;
    dialogTemplate.cy = 60;
    dialogTemplate.style = style::Visible;
    // One focusable button, which later serves as the target of the key press.
    dialogTemplate.controls = {{controlclass::Button, "List", 350, 4, 4, 40, 14,
                                style::Visible | style::TabStop | buttonstyle::Default}};
    const Window dialog =
        loadDialogFromTemplate(kDesktopWindow, kNoWindow, commandRecorder, dialogTemplate, nullptr);
    const Window menu = systemMenu(dialog);
    ASSERT_NE(menu, kNoWindow);
    // A second request gives the same menu, so items inserted through one handle are there for the
    // other.
    EXPECT_EQ(systemMenu(dialog), menu);
    // The three insertions use the positions 0, 1 and 2 and so stand in front of the menu's own
    // items, of which at least one must remain for the size check below.
    ASSERT_TRUE(insertMenuItem(menu, frameid::SysMenu, 0, {1998, "~Help", 0, {}, false}));
    ASSERT_TRUE(insertMenuItem(menu, frameid::SysMenu, 1, {302, "~About", 0, {}, false}));
    ASSERT_TRUE(insertMenuItem(menu, frameid::SysMenu, 2, menuSeparator()));
    const std::vector<int> ids = menuItemIds(menu, frameid::SysMenu);
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(ids[0], 1998);
    EXPECT_EQ(ids[1], 302);
    EXPECT_EQ(ids[2], 0);
    ASSERT_TRUE(removeMenuItem(menu, syscmd::Maximize));
    EXPECT_FALSE(menuItemExists(menu, syscmd::Maximize));

    dialogCommands.clear();
    ASSERT_TRUE(chooseMenuItem(menu, 302));
    // A system command chosen from the same menu arrives as SysCommand, whereas the program's own
    // item 302 arrives as Command.
    ASSERT_TRUE(chooseMenuItem(menu, syscmd::Close));
    ASSERT_EQ(dialogCommands.size(), 2u);
    EXPECT_EQ(dialogCommands[0], std::make_pair(msg::Command, 302));
    EXPECT_EQ(dialogCommands[1], std::make_pair(msg::SysCommand, syscmd::Close));

    // Static because the dialog is given its address; a local table would have to outlive the
    // dialog.
    static const AccelTable keys{0,
                                 {{accel::VirtualKey, vkey::F1, 1998},
                                  {accel::VirtualKey | accel::Shift, vkey::F1 + 2, 354}}};
    ASSERT_TRUE(setAccelTable(dialog, &keys));
    dialogCommands.clear();
    setFocus(item(dialog, 350));
    // The key goes to the button, not to the dialog, so the dialog's table must also cover its
    // controls. Shift belongs to the entry, so it has to be pressed too.
    testdrive::pressKey(item(dialog, 350), 0, vkey::F1 + 2, keyflag::Shift);
    // Exactly one command: the key was turned into 354 and did not trigger the default button as
    // well.
    ASSERT_EQ(dialogCommands.size(), 1u);
    EXPECT_EQ(dialogCommands[0], std::make_pair(msg::Command, 354));
    destroyWindow(dialog);
    // The system menu belongs to the dialog and is destroyed along with it.
    EXPECT_FALSE(isWindow(menu));
}

} // namespace

namespace {

// A modeless dialog goes with its owner, unless it was handed to the object
// window first (the registered fora list survives the window that opened it).
TEST(DialogOwners, DialogGoesWithItsOwnerUnlessHandedOver) {
    ASSERT_TRUE(initialise());
    DialogTemplate dialogTemplate;
    dialogTemplate.id = 700;
    dialogTemplate.cx = 80;
    dialogTemplate.cy = 40;
    dialogTemplate.style = style::Visible;
    auto makeFrame = [] {
        return createStandardFrame(kDesktopWindow, style::Visible, frameflag::TitleBar, "", "f", 0,
                                   nullptr, 1)
            .frame;
    };
    const Window first = makeFrame();
    // The second argument is the owner; the parent is the desktop, so only the ownership ties the
    // dialog to the frame.
    const Window goes =
        loadDialogFromTemplate(kDesktopWindow, first, defaultDialogProc, dialogTemplate, nullptr);
    destroyWindow(first);
    processPendingMessages();
    EXPECT_FALSE(isWindow(goes));

    const Window second = makeFrame();
    const Window stays =
        loadDialogFromTemplate(kDesktopWindow, second, defaultDialogProc, dialogTemplate, nullptr);
    showWindow(stays, false);
    // Must happen before the frame is destroyed, because ownership is what decides whether the
    // dialog goes too.
    setOwner(stays, kObjectWindow);
    destroyWindow(second);
    processPendingMessages();
    ASSERT_TRUE(isWindow(stays));
    // The handle alone is not enough: the toolkit's widget behind it must also have survived the
    // frame.
    ASSERT_NE(testdrive::toolkitWidget(stays), nullptr);
    ASSERT_TRUE(showWindow(stays, true));
    EXPECT_TRUE(isVisible(stays));
    destroyWindow(stays);
}

} // namespace
