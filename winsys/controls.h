// Built-in control classes, their style bits and the records of owner-drawn
// items.  Controls are windows: programs talk to them with the messages of
// message.h (send(item, msg::ListInsertItem, ...)) and hear from them through
// msg::Control notifications to their owner.
#pragma once

#include "winsys/paint.h"
#include "winsys/types.h"

#include <cstdint>

namespace winsys {

// Class names of the built-in controls (usable with createWindow).
namespace controlclass {
constexpr const char* Frame = "#frame";
constexpr const char* Static = "#static";
constexpr const char* Button = "#button";
constexpr const char* Entry = "#entry";
constexpr const char* ListBox = "#listbox";
constexpr const char* ComboBox = "#combobox";
constexpr const char* ScrollBar = "#scrollbar";
constexpr const char* Mle = "#mle";
constexpr const char* Menu = "#menu";
constexpr const char* Dialog = "#dialog";
} // namespace controlclass

// Static text and rectangles (low bits select the kind).
namespace staticstyle {
constexpr std::uint32_t Text = 0x0001;
constexpr std::uint32_t GroupBox = 0x0002;
constexpr std::uint32_t Icon = 0x0003;
constexpr std::uint32_t Bitmap = 0x0004;
constexpr std::uint32_t FrameRect = 0x0007; // a rectangle outline
constexpr std::uint32_t HalftoneRect = 0x0008;
constexpr std::uint32_t BackgroundRect = 0x000A;
constexpr std::uint32_t Kind = 0x007F; // mask
// Alignment of text (with Text).
constexpr std::uint32_t Left = 0x0000;
constexpr std::uint32_t Centre = 0x0100;
constexpr std::uint32_t Right = 0x0200;
constexpr std::uint32_t Top = 0x0000;
constexpr std::uint32_t VCentre = 0x0400;
constexpr std::uint32_t Bottom = 0x0800;
constexpr std::uint32_t WordBreak = 0x4000;
constexpr std::uint32_t Mnemonic = 0x2000;
} // namespace staticstyle

namespace buttonstyle {
constexpr std::uint32_t PushButton = 0x0000;
constexpr std::uint32_t CheckBox = 0x0001;
constexpr std::uint32_t AutoCheckBox = 0x0002;
constexpr std::uint32_t RadioButton = 0x0003;
constexpr std::uint32_t AutoRadioButton = 0x0004;
constexpr std::uint32_t ThreeState = 0x0005;
constexpr std::uint32_t AutoThreeState = 0x0006;
constexpr std::uint32_t UserButton = 0x0007; // owner-drawn: notify::ButtonPaint
constexpr std::uint32_t Kind = 0x000F;       // mask
constexpr std::uint32_t Help = 0x0100;       // sends msg::Help instead of msg::Command
constexpr std::uint32_t SysCommand = 0x0200;
constexpr std::uint32_t Default = 0x0400;
constexpr std::uint32_t NoPointerFocus = 0x0800;
constexpr std::uint32_t NoBorder = 0x1000;
constexpr std::uint32_t NoCursorSelect = 0x2000;
} // namespace buttonstyle

namespace entrystyle {
constexpr std::uint32_t Left = 0x0000;
constexpr std::uint32_t Centre = 0x0001;
constexpr std::uint32_t Right = 0x0002;
constexpr std::uint32_t AutoScroll = 0x0004;
constexpr std::uint32_t Margin = 0x0008;
constexpr std::uint32_t AutoTab = 0x0010;
constexpr std::uint32_t ReadOnly = 0x0020;
constexpr std::uint32_t Command = 0x0040;
constexpr std::uint32_t Unreadable = 0x0080; // passwords
} // namespace entrystyle

namespace liststyle {
constexpr std::uint32_t MultipleSel = 0x0001;
constexpr std::uint32_t OwnerDraw = 0x0002;
constexpr std::uint32_t NoAdjustPos = 0x0004;
constexpr std::uint32_t HorzScroll = 0x0008;
constexpr std::uint32_t ExtendedSel = 0x0010;
} // namespace liststyle

// An editable combination box has its entry field as a child window with
// this id (for subclassing it or limiting its text).
constexpr int kComboEntryId = 0x029B;

namespace combostyle {
constexpr std::uint32_t Simple = 0x0001;
constexpr std::uint32_t DropDown = 0x0002;     // entry field with a drop-down list
constexpr std::uint32_t DropDownList = 0x0004; // list only, no editing
} // namespace combostyle

namespace scrollstyle {
constexpr std::uint32_t Horizontal = 0x0000;
constexpr std::uint32_t Vertical = 0x0001;
} // namespace scrollstyle

namespace mlestyle {
constexpr std::uint32_t Border = 0x0002;
constexpr std::uint32_t VScroll = 0x0004;
constexpr std::uint32_t HScroll = 0x0008;
constexpr std::uint32_t ReadOnly = 0x0010;
constexpr std::uint32_t WordWrap = 0x0020;
constexpr std::uint32_t IgnoreTab = 0x0040;
} // namespace mlestyle

// The multi-line edit holds at most this many characters (a line end counts
// as one), whatever text limit is set; text beyond it is cut off where it
// came in and the owner gets notify::MleOverflow.
constexpr int kMleCapacity = 2 * 1024 * 1024;

// Text in and out of a multi-line edit is code-page bytes with CR LF line
// ends.  msg::MleImport takes CR LF, a lone LF or a lone CR as one line end.
// msg::MleExport copies up to count bytes of that form, from byte position
// (counted in the CR LF form) on, into buffer and advances position by the
// bytes copied; a CR LF may be split between two exports.
struct MleExportRequest {
    char* buffer = nullptr;
    int position = 0;
    int count = 0;
};

// Owner-drawn list items: mp2 of msg::DrawItem.  The owner draws with
// painter into rect (the item's rectangle in the list's coordinates) and
// returns 1; 0 lets the list draw the text itself.  Clearing selected and
// selectedBefore stops the list from adding its own highlighting.
struct OwnerItem {
    Window list = kNoWindow;
    Painter* painter = nullptr;
    int item = 0;
    std::intptr_t itemHandle = 0;
    Rect rect;
    bool selected = false;
    bool selectedBefore = false;
};

// Items added to the end of a list in one message: mp2 of
// msg::ListInsertItems, an array of mp1 of them.  The answer is how many
// were added (fewer when the list is full).
struct ListItem {
    const char* text = nullptr;
    std::intptr_t handle = 0;
};

// Owner-drawn buttons: mp2 of the notify::ButtonPaint control message.
struct UserButton {
    Window button = kNoWindow;
    Painter* painter = nullptr;
    Rect rect;
    bool pressed = false;
    bool pressedBefore = false;
    bool disabled = false;
};

} // namespace winsys
