// "Set Colors" and "Set Font".

#include "browser/app/option_dialogs.h"

#include "browser/app/app_ids.h"
#include "browser/app/app_resources.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/paint.h"

#include <cstdint>
#include <cstdio>

namespace talvorn {

using namespace winsys;
using browser::WindowSettings;

namespace {

// The sixteen buttons carry the ids ID_COLOUR_FIRST + 0 to ID_COLOUR_FIRST + 15, so a button's
// colour is its id less ID_COLOUR_FIRST.
constexpr int kColourCount = 16;
// A kind's number is its position in the list box, in kKindNames and in the arrays of InitColours
// and SetColours. A new kind has to go in at the same place in all of them.
constexpr int kTextKinds = 4;
constexpr const char* kKindNames[kTextKinds] = {"Plain Text", "Marked Text", "Message Text",
                                                "Append Header"};
constexpr int kNoFamily = 9999;  // stored when "Set" is pressed without a family chosen
constexpr int kSampleInset = 10; // pixels from the sample's lower left corner

// --- ColoursDialog -----------------------------------------------------------------

struct ColoursState {
    BrowseWindow* window = nullptr;
    int disabledButton = -1; // colour whose button is disabled
};
// Shared by ColoursProc and its helpers while the dialog runs, so it can serve one such dialog at
// a time. InitColours fills it, and ColoursDialog resets it afterwards so that no window pointer
// outlives the dialog.
ColoursState colours;

// Packs a colour pair into one list item handle, background in the high word and foreground in the
// low: foreground 1 on background 15 gives 0x000F0001. The masks matter for negative settings:
// without them a foreground of -1 would spread its sign bits over the background.
std::uint32_t KindHandle(int foreground, int background) {
    return (static_cast<std::uint32_t>(background & 0xFFFF) << 16) |
           static_cast<std::uint32_t>(foreground & 0xFFFF);
}
int ForegroundOf(std::uint32_t handle) {
    return static_cast<int>(handle & 0xFFFF);
}
int BackgroundOf(std::uint32_t handle) {
    return static_cast<int>(handle >> 16);
}

// With no kind selected the query gives a negative index, and the first kind, plain text, stands
// in for it. Callers can therefore use the result as an index without a check.
int SelectedKind(Window dialog) {
    const auto kind =
        static_cast<int>(sendItem(dialog, ID_COLOUR_KINDS, msg::ListQuerySelection, -1));
    return kind >= 0 && kind < kTextKinds ? kind : 0;
}

// The item handles hold the choices made so far. ChooseColour changes them there, and the window's
// settings stay as they were until SetColours reads them back, so Cancel has nothing to undo.
std::uint32_t HandleOfKind(Window dialog, int kind) {
    return static_cast<std::uint32_t>(
        sendItem(dialog, ID_COLOUR_KINDS, msg::ListQueryItemHandle, kind));
}

bool ForegroundChecked(Window dialog) {
    return sendItem(dialog, ID_COLOUR_FOREGROUND, msg::ButtonQueryCheck) == 1;
}

// Shows the pair through the sample control's own colours instead of drawing it; the control then
// has to be invalidated to appear in them.
void PaintSample(Window dialog, std::uint32_t handle) {
    const Window sample = item(dialog, ID_COLOUR_SAMPLE);
    setPresParamColour(sample, presparam::Foreground, ColourOfSetting(ForegroundOf(handle)));
    setPresParamColour(sample, presparam::Background, ColourOfSetting(BackgroundOf(handle)));
    invalidate(sample);
}

// The button of the colour the other side of the selected kind has cannot
// be chosen: a text would vanish in its own background.
void DisableOtherSide(Window dialog) {
    // With "Foreground" checked and a handle of 0x000F0001, the other side is background 15, so
    // button 15 is disabled and whichever was disabled before is enabled again.
    const std::uint32_t handle = HandleOfKind(dialog, SelectedKind(dialog));
    const int other = ForegroundChecked(dialog) ? BackgroundOf(handle) : ForegroundOf(handle);
    if (colours.disabledButton >= 0)
        enableItem(dialog, ID_COLOUR_FIRST + colours.disabledButton, true);
    // A setting outside 0 to 15 has no button. It is kept as -1 so that the next call does not try
    // to enable an id outside the grid.
    colours.disabledButton = other >= 0 && other < kColourCount ? other : -1;
    if (colours.disabledButton >= 0)
        enableItem(dialog, ID_COLOUR_FIRST + colours.disabledButton, false);
}

void InitColours(Window dialog, BrowseWindow& window) {
    // Has to come first: DisableOtherSide reads disabledButton, and -1 says that no button is
    // disabled yet.
    colours = ColoursState{&window, -1};
    CentreDialog(dialog);
    // Checked before DisableOtherSide runs, since that asks the radio button which side is being
    // edited.
    sendItem(dialog, ID_COLOUR_FOREGROUND, msg::ButtonSetCheck, 1);
    const WindowSettings& s = window.data.settings;
    const std::uint32_t handles[kTextKinds] = {
        KindHandle(s.PlainFg, s.PlainBg), KindHandle(s.MarkedFg, s.MarkedBg),
        KindHandle(s.MessageFg, s.MessageBg), KindHandle(s.HeaderFg, s.HeaderBg)};
    for (int kind = 0; kind < kTextKinds; ++kind) {
        sendItem(dialog, ID_COLOUR_KINDS, msg::ListInsertItem, listindex::End,
                 fromPointer(kKindNames[kind]));
        sendItem(dialog, ID_COLOUR_KINDS, msg::ListSetItemHandle, kind,
                 static_cast<MsgParam>(handles[kind]));
    }
    // The items and their handles are in place by now, because a selection may bring a ListSelect
    // back to ColoursProc, which reads the selected item's handle.
    sendItem(dialog, ID_COLOUR_KINDS, msg::ListSelectItem, 0, 1);
    PaintSample(dialog, handles[0]);
    DisableOtherSide(dialog);
}

// Replaces one half of the selected kind's handle and keeps the other. The disabled button stands
// for the half that stays, so DisableOtherSide need not run again: with 0x000F0001 and
// "Foreground" checked, colour 4 gives 0x000F0004 and button 15 remains disabled.
void ChooseColour(Window dialog, int colour) {
    const int kind = SelectedKind(dialog);
    std::uint32_t handle = HandleOfKind(dialog, kind);
    handle = ForegroundChecked(dialog) ? KindHandle(colour, BackgroundOf(handle))
                                       : KindHandle(ForegroundOf(handle), colour);
    sendItem(dialog, ID_COLOUR_KINDS, msg::ListSetItemHandle, kind, static_cast<MsgParam>(handle));
    PaintSample(dialog, handle);
}

// Takes over all four kinds, not just the selected one, since the user may have edited several
// before pressing "Set".
void SetColours(Window dialog, BrowseWindow& window) {
    WindowSettings& s = window.data.settings;
    int16_t* fields[kTextKinds][2] = {{&s.PlainFg, &s.PlainBg},
                                      {&s.MarkedFg, &s.MarkedBg},
                                      {&s.MessageFg, &s.MessageBg},
                                      {&s.HeaderFg, &s.HeaderBg}};
    for (int kind = 0; kind < kTextKinds; ++kind) {
        // The narrowing casts undo the masks of KindHandle: a stored -1 travels as 0xFFFF and
        // comes back as -1.
        const std::uint32_t handle = HandleOfKind(dialog, kind);
        *fields[kind][0] = static_cast<int16_t>(ForegroundOf(handle));
        *fields[kind][1] = static_cast<int16_t>(BackgroundOf(handle));
    }
    // The message window draws from its own colour parameters, so the new settings have to be
    // handed to it as well.
    setPresParamColour(window.hwndMessage, presparam::Foreground, ColourOfSetting(s.MessageFg));
    setPresParamColour(window.hwndMessage, presparam::Background, ColourOfSetting(s.MessageBg));
    // Both comparisons only tell the user about a clash between plain and marked text. The
    // settings are already stored, and the dialog ends with 1 either way.
    if (s.PlainFg == s.MarkedBg)
        ShowStringMessage(dialog, 18, nullptr);
    if (s.PlainBg == s.MarkedFg)
        ShowStringMessage(dialog, 19, nullptr);
    dismissDialog(dialog, 1);
}

void PaintColourButton(const UserButton& button, int colour) {
    // Leaves a border two pixels wide in the dialog's background. The right and top edges are
    // exclusive, hence the - 1 in the cross below: a button of 0,0 to 40,20 has an inner area of
    // 2,2 to 38,18 and diagonals ending at x 37 and y 17.
    const Rect inner{button.rect.left + 2, button.rect.bottom + 2, button.rect.right - 2,
                     button.rect.top - 2};
    button.painter->fillRect(button.rect, colour::DialogBackground);
    button.painter->fillRect(inner, ColourOfSetting(colour));
    button.painter->drawFrame(inner, button.disabled ? colour::PaleGray : colour::Black);
    if (button.disabled) {
        // A cross over the colour that cannot be chosen now.
        button.painter->drawLine({inner.left, inner.bottom}, {inner.right - 1, inner.top - 1},
                                 colour::DarkGray);
        button.painter->drawLine({inner.left, inner.top - 1}, {inner.right - 1, inner.bottom},
                                 colour::DarkGray);
    }
    // Comes last so that the colour, the frame and the cross are all inverted together.
    if (button.pressed)
        button.painter->invertRect(inner);
}

// Paint requests, radio buttons and the list arrive as Control messages, while a press of a colour
// button arrives as a Command like "Set" and "Cancel". Neither kind is passed on to
// defaultDialogProc.
MsgResult ColoursProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog:
        if (auto* window = toPointer<BrowseWindow>(mp2))
            InitColours(dialog, *window);
        return 0;
    case msg::Control: {
        const int id = lowWord(mp1);
        const int code = highWord(mp1);
        if (id >= ID_COLOUR_FIRST && id <= ID_COLOUR_LAST && code == notify::ButtonPaint) {
            if (auto* button = toPointer<UserButton>(mp2)) {
                PaintColourButton(*button, id - ID_COLOUR_FIRST);
                // 1 tells the control that its painting was done here; without a button structure
                // the answer is 0.
                return 1;
            }
            return 0;
        }
        if ((id == ID_COLOUR_FOREGROUND || id == ID_COLOUR_BACKGROUND) &&
            code == notify::ButtonClicked) {
            // The selected pair is unchanged, so the sample stays as it is; only the side that
            // must be blocked has switched.
            DisableOtherSide(dialog);
            return 0;
        }
        if (id == ID_COLOUR_KINDS && (code == notify::ListSelect || code == notify::ListEnter)) {
            DisableOtherSide(dialog);
            PaintSample(dialog, HandleOfKind(dialog, SelectedKind(dialog)));
            return 0;
        }
        return 0;
    }
    case msg::Command: {
        const int id = lowWord(mp1);
        if (id >= ID_COLOUR_FIRST && id <= ID_COLOUR_LAST) {
            ChooseColour(dialog, id - ID_COLOUR_FIRST);
            return 0;
        }
        // The window is null if InitDialog brought none, and "Set" then does nothing.
        if (id == ID_SET && colours.window != nullptr) {
            SetColours(dialog, *colours.window);
            return 0;
        }
        if (id == ID_CANCEL) {
            dismissDialog(dialog, 0);
            return 0;
        }
        return 0;
    }
    default:
        return defaultDialogProc(dialog, message, mp1, mp2);
    }
}

// --- FontDialog --------------------------------------------------------------------

struct FontState {
    BrowseWindow* window = nullptr;
    // An index into Process().fontTable, or kNoFamily until a family is selected. "Set" tests for
    // that value and then leaves the window's family and size alone.
    int family = kNoFamily; // chosen family index
    // An index into the chosen family's pointSizes, not a point size; -1 while none is selected.
    int size = -1;          // chosen size index
    int attributes = 0;
    // True while InitFont selects the window's family, so that ChooseFamily picks the saved size
    // instead of the first one.
    bool opening = false; // the selections of the opening step
};
// Lives as long as one run of the font dialog, under the same rule as colours: InitFont fills it
// and FontDialog resets it.
FontState fontChoice;

constexpr std::pair<int, int> kAttributeBoxes[] = {{ID_FONT_ITALIC, fontattr::Italic},
                                                   {ID_FONT_UNDERSCORE, fontattr::Underscore},
                                                   {ID_FONT_STRIKEOUT, fontattr::StrikeOut},
                                                   {ID_FONT_BOLD, fontattr::Bold}};

// Null for kNoFamily in a table of ordinary size, and for the negative index of an empty
// selection.
const FontFamilyEntry* ChosenFamily() {
    const auto& table = Process().fontTable;
    if (fontChoice.family < 0 || fontChoice.family >= static_cast<int>(table.size()))
        return nullptr;
    return &table[static_cast<std::size_t>(fontChoice.family)];
}

void RepaintSample(Window dialog) {
    if (fontChoice.size >= 0)
        invalidate(item(dialog, ID_FONT_SAMPLE));
}

// Selecting the same family again keeps the chosen size. For a new one the size list is rebuilt,
// and the size is set by the ListSelect notification that follows the selection at the end.
void ChooseFamily(Window dialog, int family) {
    if (family == fontChoice.family)
        return;
    fontChoice.family = family;
    fontChoice.size = -1;
    sendItem(dialog, ID_FONT_SIZES, msg::ListDeleteAll);
    const FontFamilyEntry* entry = ChosenFamily();
    if (entry == nullptr)
        return;
    for (int points : entry->pointSizes) {
        char text[16];
        // Sixteen bytes hold even the longest int: eleven characters, four for " Pts" and the
        // closing NUL.
        std::snprintf(text, sizeof text, "%d Pts", points);
        sendItem(dialog, ID_FONT_SIZES, msg::ListInsertItem, listindex::End, fromPointer(text));
    }
    // A saved index may not exist in this family: with FontSize 5 and three sizes nothing is
    // selected, size stays -1, and "Set" then keeps the window's family and size.
    const int wanted = fontChoice.opening ? fontChoice.window->data.settings.FontSize : 0;
    if (wanted >= 0 && wanted < static_cast<int>(entry->pointSizes.size()))
        sendItem(dialog, ID_FONT_SIZES, msg::ListSelectItem, wanted, 1);
}

void InitFont(Window dialog, BrowseWindow& window) {
    fontChoice = FontState{&window};
    CentreDialog(dialog);
    for (const FontFamilyEntry& entry : Process().fontTable)
        sendItem(dialog, ID_FONT_FAMILIES, msg::ListInsertItem, listindex::End,
                 fromPointer(entry.family.c_str()));
    const WindowSettings& s = window.data.settings;
    // The bits are gathered along with the check marks, because FontProc later flips single bits
    // and relies on both starting out equal.
    for (const auto& [id, bit] : kAttributeBoxes) {
        const bool on = (s.FontAttrs & bit) != 0;
        sendItem(dialog, id, msg::ButtonSetCheck, on ? 1 : 0);
        if (on)
            fontChoice.attributes |= bit;
    }
    // The flag has an effect only if the list reports the selection while sendItem is still
    // running, so it encloses just that call.
    fontChoice.opening = true;
    if (s.FontFamily >= 0 && s.FontFamily < static_cast<int>(Process().fontTable.size()))
        sendItem(dialog, ID_FONT_FAMILIES, msg::ListSelectItem, s.FontFamily, 1);
    fontChoice.opening = false;
}

// The sample in the window's plain text colours and the chosen font.
void PaintFontSample(const UserButton& area) {
    const BrowseWindow& window = *fontChoice.window;
    const WindowSettings& s = window.data.settings;
    // Filled before the checks, so that without a valid family and size the area is blank.
    area.painter->fillRect(area.rect, ColourOfSetting(s.PlainBg));
    const FontFamilyEntry* entry = ChosenFamily();
    if (entry == nullptr || fontChoice.size < 0 ||
        fontChoice.size >= static_cast<int>(entry->pointSizes.size()))
        return;
    area.painter->setFont(FontSpec{entry->face,
                                   entry->pointSizes[static_cast<std::size_t>(fontChoice.size)],
                                   fontChoice.attributes});
    area.painter->drawText(area.rect.left + kSampleInset, area.rect.bottom + kSampleInset, "Sample",
                           ColourOfSetting(s.PlainFg));
}

MsgResult FontProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog:
        if (auto* window = toPointer<BrowseWindow>(mp2))
            InitFont(dialog, *window);
        return 0;
    case msg::Control: {
        const int id = lowWord(mp1);
        const int code = highWord(mp1);
        if (id == ID_FONT_SAMPLE && code == notify::ButtonPaint) {
            if (auto* area = toPointer<UserButton>(mp2); area != nullptr && fontChoice.window) {
                PaintFontSample(*area);
                return 1;
            }
            return 0;
        }
        if (id == ID_FONT_FAMILIES && code == notify::ListSelect) {
            ChooseFamily(dialog, static_cast<int>(sendItem(dialog, ID_FONT_FAMILIES,
                                                           msg::ListQuerySelection, -1)));
            return 0;
        }
        if (id == ID_FONT_SIZES && code == notify::ListSelect) {
            fontChoice.size =
                static_cast<int>(sendItem(dialog, ID_FONT_SIZES, msg::ListQuerySelection, -1));
            RepaintSample(dialog);
            return 0;
        }
        for (const auto& [box, bit] : kAttributeBoxes) {
            if (id == box && code == notify::ButtonClicked) {
                // The boxes check and uncheck themselves, so flipping the bit at each click keeps
                // it in step with the box.
                fontChoice.attributes ^= bit;
                RepaintSample(dialog);
            }
        }
        return 0;
    }
    case msg::Command:
        if (lowWord(mp1) == ID_SET && fontChoice.window != nullptr) {
            WindowSettings& s = fontChoice.window->data.settings;
            // A family or size never chosen keeps the window's own.
            if (fontChoice.family != kNoFamily && fontChoice.size >= 0) {
                s.FontFamily = static_cast<int16_t>(fontChoice.family);
                s.FontSize = static_cast<int16_t>(fontChoice.size);
            }
            // Stored even when family and size are kept, so a change of attributes alone takes
            // effect. Bits without a box were not gathered in InitFont and are dropped here.
            s.FontAttrs = static_cast<int16_t>(fontChoice.attributes);
            dismissDialog(dialog, 1);
            return 0;
        }
        if (lowWord(mp1) == ID_CANCEL) {
            dismissDialog(dialog, 0);
            return 0;
        }
        return 0;
    default:
        return defaultDialogProc(dialog, message, mp1, mp2);
    }
}

} // namespace

// Returns 1 after "Set" and 0 after "Cancel" or any other result of runDialog, so callers can test
// for a change of settings.
int ColoursDialog(BrowseWindow& window) {
    const MsgResult result =
        runDialog(kDesktopWindow, window.hwndFrame, ColoursProc, Resources(), DLG_COLOURS, &window);
    // Runs after the dialog has ended by whatever way, and drops the pointer to the window.
    colours = ColoursState{};
    return result == 1 ? 1 : 0;
}

int FontDialog(BrowseWindow& window) {
    const MsgResult result =
        runDialog(kDesktopWindow, window.hwndFrame, FontProc, Resources(), DLG_FONT, &window);
    fontChoice = FontState{};
    return result == 1 ? 1 : 0;
}

DialogTemplate ColoursDialogTemplate() {
    constexpr std::uint32_t kVisible = style::Visible;
    constexpr std::uint32_t kTab = style::TabStop;
    constexpr std::uint32_t kGroup = style::Group;
    constexpr std::uint32_t kPush = kVisible | kTab | buttonstyle::PushButton;
    DialogTemplate d;
    d.id = DLG_COLOURS;
    d.title = "Set Colors";
    d.cx = 236;
    d.cy = 136;
    // "Background" has no Group style, which keeps it in one group with "Foreground", so checking
    // one clears the other.
    d.controls = {
        {controlclass::ListBox, "", ID_COLOUR_KINDS, 8, 64, 90, 64, kVisible | kTab | kGroup},
        {controlclass::Button, "Foreground", ID_COLOUR_FOREGROUND, 8, 48, 90, 10,
         kVisible | kTab | kGroup | buttonstyle::AutoRadioButton},
        {controlclass::Button, "Background", ID_COLOUR_BACKGROUND, 8, 36, 90, 10,
         kVisible | buttonstyle::AutoRadioButton},
        {controlclass::Static, "Sample Text", ID_COLOUR_SAMPLE, 108, 36, 120, 20,
         kVisible | staticstyle::Text | staticstyle::Centre | staticstyle::VCentre},
        {controlclass::Button, "Set", ID_SET, 8, 6, 50, 14, kPush | kGroup | buttonstyle::Default},
        {controlclass::Button, "Cancel", ID_CANCEL, 64, 6, 50, 14, kPush},
    };
    // Four rows of four colour buttons, colour 0 at the top left.
    for (int colour = 0; colour < kColourCount; ++colour) {
        const int column = colour % 4;
        const int row = colour / 4;
        // Y grows upwards, so later rows subtract: colour 6 is in column 2, row 1, at x 168 and y
        // 94. The first button alone has TabStop and Group, which makes the grid one stop for the
        // Tab key with the arrow keys moving inside it.
        d.controls.push_back({controlclass::Button, "", ID_COLOUR_FIRST + colour, 108 + column * 30,
                              110 - row * 16, 28, 15,
                              kVisible | (colour == 0 ? kTab | kGroup : 0u) |
                                  buttonstyle::UserButton | buttonstyle::NoPointerFocus});
    }
    return d;
}

DialogTemplate FontDialogTemplate() {
    constexpr std::uint32_t kVisible = style::Visible;
    constexpr std::uint32_t kTab = style::TabStop;
    constexpr std::uint32_t kGroup = style::Group;
    constexpr std::uint32_t kLabel = kVisible | staticstyle::Text | staticstyle::VCentre;
    constexpr std::uint32_t kPush = kVisible | kTab | buttonstyle::PushButton;
    constexpr std::uint32_t kCheck = kVisible | kTab | buttonstyle::AutoCheckBox;
    DialogTemplate d;
    d.id = DLG_FONT;
    d.title = "Set Font";
    d.cx = 250;
    d.cy = 150;
    // The sample is a user button so that FontProc is asked to paint it; without TabStop the Tab
    // key passes it by. "Italic" opens the group that the other three attribute boxes belong to.
    d.controls = {
        {controlclass::Static, "Font", ID_FONT_FAMILY_LABEL, 8, 136, 120, 8, kLabel},
        {controlclass::ListBox, "", ID_FONT_FAMILIES, 8, 72, 130, 62, kVisible | kTab | kGroup},
        {controlclass::Static, "Size", ID_FONT_SIZE_LABEL, 146, 136, 60, 8, kLabel},
        {controlclass::ListBox, "", ID_FONT_SIZES, 146, 72, 96, 62, kVisible | kTab | kGroup},
        {controlclass::Button, "Italic", ID_FONT_ITALIC, 8, 56, 60, 10, kCheck | kGroup},
        {controlclass::Button, "Underscore", ID_FONT_UNDERSCORE, 72, 56, 60, 10, kCheck},
        {controlclass::Button, "Strike-out", ID_FONT_STRIKEOUT, 8, 44, 60, 10, kCheck},
        {controlclass::Button, "Bold", ID_FONT_BOLD, 72, 44, 60, 10, kCheck},
        {controlclass::Button, "", ID_FONT_SAMPLE, 146, 26, 96, 40,
         kVisible | buttonstyle::UserButton | buttonstyle::NoPointerFocus},
        {controlclass::Button, "Set", ID_SET, 8, 6, 50, 14, kPush | kGroup | buttonstyle::Default},
        {controlclass::Button, "Cancel", ID_CANCEL, 64, 6, 50, 14, kPush},
    };
    return d;
}

} // namespace talvorn
