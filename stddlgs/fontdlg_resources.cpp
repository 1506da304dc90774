// The font dialog's template 300 and its strings.

#include "stddlgs/fontdlg_internal.h"

#include "winsys/controls.h"
#include "winsys/message.h"

namespace stddlgs {

namespace {

using namespace winsys;

// Each label is 8 units high, so callers give only place and width. With Mnemonic, a ~ in the text
// would mark a shortcut letter; the labels below have none.
ControlTemplate label(int id, const char* text, int x, int y, int cx) {
    return {controlclass::Static,
            text,
            id,
            x,
            y,
            cx,
            8,
            style::Visible | staticstyle::Text | staticstyle::Mnemonic};
}

// AutoCheckBox flips the mark on a click without help from the dialog code. The height of 10
// equals the step between the stacked boxes below, so they touch without overlapping.
ControlTemplate checkBox(int id, const char* text, int x, int y, int cx) {
    return {controlclass::Button,
            text,
            id,
            x,
            y,
            cx,
            10,
            style::Visible | style::TabStop | buttonstyle::AutoCheckBox};
}

// The frame is only drawn: the controls inside it are separate entries, placed there by their own
// coordinates, and have to be moved along with it.
ControlTemplate groupBox(int id, const char* text, int x, int y, int cx, int cy) {
    return {controlclass::Static, text, id, x, y, cx, cy, style::Visible | staticstyle::GroupBox};
}

} // namespace

DialogTemplate FontDialogTemplate() {
    DialogTemplate dialog;
    dialog.id = FNTDLG_TEMPLATE;
    dialog.title = "Font";
    // y counts up from the bottom edge: the buttons sit at 4, and the top labels end at 97 + 8 =
    // 105, just inside the height of 106.
    dialog.cx = 240;
    dialog.cy = 106;
    dialog.frameFlags = frameflag::TitleBar | frameflag::SysMenu | frameflag::Border;
    const std::uint32_t visible = style::Visible;
    // The 60 units of a combo box include its drop-down list, so Name (37 to 97) and Style (17 to
    // 77) overlap on paper, and each label sits at its box's top edge. The order of entries is
    // also the tab order. Ok starts a group and is the only tab stop among the buttons; the arrow
    // keys reach the rest. The sample text ends at 23 + 31 = 54, below the frame's top at 62,
    // which leaves room for the caption.
    dialog.controls = {
        label(DID_NAME_PREFIX, "Name", 5, 97, 26),
        {controlclass::ComboBox, "", DID_NAME, 4, 37, 158, 60,
         visible | style::TabStop | combostyle::DropDownList},
        label(DID_STYLE_PREFIX, "Style", 5, 77, 26),
        {controlclass::ComboBox, "", DID_STYLE, 4, 17, 158, 60,
         visible | style::TabStop | combostyle::DropDownList},
        label(DID_SIZE_PREFIX, "Size", 170, 97, 22),
        {controlclass::ComboBox, "", DID_SIZE, 169, 37, 65, 60,
         visible | style::TabStop | combostyle::DropDown},
        checkBox(DID_DISPLAY_FILTER, "~Display", 180, 74, 50),
        checkBox(DID_PRINTER_FILTER, "~Printer", 180, 64, 50),
        groupBox(DID_EMPHASIS_GROUPBOX, "Emphasis", 169, 22, 65, 40),
        checkBox(DID_OUTLINE, "Out~line", 173, 44, 60),
        checkBox(DID_UNDERSCORE, "~Underline", 173, 34, 60),
        checkBox(DID_STRIKEOUT, "~Strikeout", 173, 24, 60),
        {controlclass::Button, "~Ok", kIdOk, 6, 4, 45, 14,
         visible | style::Group | style::TabStop | buttonstyle::Default},
        {controlclass::Button, "Cancel", kIdCancel, 52, 4, 45, 14, visible},
        {controlclass::Button, "Help", DID_FONT_HELP, 98, 4, 45, 14,
         visible | buttonstyle::Help | buttonstyle::NoPointerFocus},
        {controlclass::Button, "~Apply", DID_FONT_APPLY, 144, 4, 45, 14, visible},
        {controlclass::Button, "~Reset", DID_FONT_RESET, 190, 4, 45, 14, visible},
        groupBox(DID_SAMPLE_GROUPBOX, "Sample", 4, 22, 158, 40),
        {controlclass::Static, "abcdABCD", DID_SAMPLE, 5, 23, 156, 31,
         visible | staticstyle::Text | staticstyle::Centre | staticstyle::VCentre},
    };
    return dialog;
}

// Ids tell the strings apart, not their text: "Normal" stands for a weight, a width and a type.
// Within a run the id is a base plus an offset, so a new entry must not shift the others.
// ParseSize rejects blanks, so the default sizes have to be split before they are parsed.
std::vector<StringResource> FontDialogStrings() {
    return {
        {fontids::Sample, "abcdABCD"},
        {fontids::FirstShort + 0, " "},
        {fontids::FirstShort + 1, "0"},
        {fontids::FirstShort + 2, "9"},
        {fontids::FirstShort + 3, "."},
        {fontids::FirstShort + 4, " "},
        {fontids::FirstShort + 5, "+"},
        {fontids::FirstShort + 6, "*"},
        {fontids::FirstWeight + 0, "Ultra-Light"},
        {fontids::FirstWeight + 1, "Extra-Light"},
        {fontids::FirstWeight + 2, "Light"},
        {fontids::FirstWeight + 3, "Semi-Light"},
        {fontids::FirstWeight + 4, "Normal"},
        {fontids::FirstWeight + 5, "Semi-Bold"},
        {fontids::FirstWeight + 6, "Bold"},
        {fontids::FirstWeight + 7, "Extra-Bold"},
        {fontids::FirstWeight + 8, "Ultra-Bold"},
        {fontids::FirstWidth + 0, "Ultra-Condensed"},
        {fontids::FirstWidth + 1, "Extra-Condensed"},
        {fontids::FirstWidth + 2, "Condensed"},
        {fontids::FirstWidth + 3, "Semi-Condensed"},
        {fontids::FirstWidth + 4, "Normal"},
        {fontids::FirstWidth + 5, "Semi-Expanded"},
        {fontids::FirstWidth + 6, "Expanded"},
        {fontids::FirstWidth + 7, "Extra-Expanded"},
        {fontids::FirstWidth + 8, "Ultra-Expanded"},
        {fontids::FirstType + 0, "Normal"},
        {fontids::FirstType + 1, "Italic"},
        {fontids::FirstType + 2, "Oblique"},
        {fontids::FirstType + 3, "Rounded"},
        {fontids::DefaultSizes, "8 10 12 14 18 24"},
    };
}

} // namespace stddlgs
