// Message numbers, notification codes and key codes of the window system.
// The numbers are fixed: programs, templates and tests use them as they stand.
#pragma once

#include "winsys/types.h"

namespace winsys {

namespace msg {
constexpr Msg Null = 0x0000;
constexpr Msg Create = 0x0001; // mp1: creation data, mp2: unused; non-zero result refuses
constexpr Msg Destroy = 0x0002;
constexpr Msg Enable = 0x0004; // mp1: new state
constexpr Msg Show = 0x0005;   // mp1: new state
constexpr Msg Move = 0x0006;
constexpr Msg Size = 0x0007;     // mp1: old cx, cy; mp2: new cx, cy
constexpr Msg Activate = 0x000D; // top-level windows: mp1 1 activated, 0 deactivated
constexpr Msg SetFocus = 0x000F; // mp1: other window, mp2: 1 gaining, 0 losing
constexpr Msg Command = 0x0020;  // mp1: command id; mp2: low source, high 1 when by mouse
constexpr Msg SysCommand = 0x0021;
constexpr Msg Help = 0x0022;
constexpr Msg Paint = 0x0023;
constexpr Msg Timer = 0x0024; // mp1: timer id
constexpr Msg Close = 0x0029;
constexpr Msg Quit = 0x002A;
constexpr Msg PresParamChanged = 0x002F;
constexpr Msg Control = 0x0030; // mp1: low control id, high notification; mp2: depends
constexpr Msg VScroll = 0x0031; // mp1: scroll bar id; mp2: low position, high scroll code
constexpr Msg HScroll = 0x0032;
constexpr Msg InitMenu = 0x0033;
constexpr Msg DrawItem = 0x0036; // mp1: control id; mp2: OwnerItem*; result 1 = drawn
constexpr Msg MeasureItem =
    0x0037; // mp1: control id; mp2: item index; result: low height, high width
constexpr Msg InitDialog = 0x003B; // mp1: focus window; mp2: creation parameters
constexpr Msg SubstituteString = 0x003C;
constexpr Msg FormatFrame = 0x0041; // mp1: FrameLayout*; result: number of placements
constexpr Msg QueryFrameControlCount = 0x0059;
constexpr Msg MinMaxFrame = 0x0046; // mp1: new state (FrameState)
constexpr Msg EraseBackground = 0x004F;
constexpr Msg MouseMove = 0x0070; // mp1: position (fromPoint); mp2: low hit-test, high key flags
constexpr Msg Button1Down = 0x0071;
constexpr Msg Button1Up = 0x0072;
constexpr Msg Button1DoubleClick = 0x0073;
constexpr Msg Button2Down = 0x0074;
constexpr Msg Button2Up = 0x0075;
constexpr Msg Button2DoubleClick = 0x0076;
constexpr Msg Button3Down = 0x0077;
constexpr Msg Button3Up = 0x0078;
constexpr Msg Button3DoubleClick = 0x0079;
constexpr Msg Char =
    0x007A; // mp1: low key flags, byte 2 repeat, byte 3 scan; mp2: low char, high vkey
constexpr Msg SaveApplication = 0x003E;
constexpr Msg User = 0x1000; // first application message (4096)

// Button control messages.
constexpr Msg ButtonClick = 0x0120;
constexpr Msg ButtonQueryCheckIndex = 0x0121;
constexpr Msg ButtonQueryHighlight = 0x0122;
constexpr Msg ButtonSetHighlight = 0x0123;
constexpr Msg ButtonQueryCheck = 0x0124; // result 0, 1, or 2 (indeterminate)
constexpr Msg ButtonSetCheck = 0x0125;   // mp1: 0, 1 or 2; result: previous state
constexpr Msg ButtonSetDefault = 0x0126;

// Entry field messages.
constexpr Msg EntryQueryChanged = 0x0140;
constexpr Msg EntryQuerySelection = 0x0141; // result: low first, high past last
constexpr Msg EntrySetSelection = 0x0142;   // mp1: low first, high past last
constexpr Msg EntrySetTextLimit = 0x0143;
constexpr Msg EntryCut = 0x0144;
constexpr Msg EntryCopy = 0x0145;
constexpr Msg EntryClear = 0x0146;
constexpr Msg EntryPaste = 0x0147;
constexpr Msg EntrySetFirstChar = 0x0149;
constexpr Msg EntryQueryReadOnly = 0x014A;
constexpr Msg EntrySetReadOnly = 0x014B;

// List box messages (also understood by combination boxes for their list).
constexpr Msg ListQueryItemCount = 0x0160;
constexpr Msg ListInsertItem = 0x0161; // mp1: index or ListIndex::End/SortAscending..; mp2: text
constexpr Msg ListSetTopIndex = 0x0162;
constexpr Msg ListDeleteItem = 0x0163;
constexpr Msg ListSelectItem = 0x0164;     // mp1: index; mp2: 1 select, 0 deselect
constexpr Msg ListQuerySelection = 0x0165; // mp1: ListIndex::First or index after which to look
constexpr Msg ListSetItemText = 0x0166;
constexpr Msg ListQueryItemTextLength = 0x0167;
constexpr Msg ListQueryItemText = 0x0168; // mp1: low index, high buffer size; mp2: buffer
constexpr Msg ListSetItemHandle = 0x0169;
constexpr Msg ListQueryItemHandle = 0x016A;
constexpr Msg ListSearchString = 0x016B; // mp1: low SearchFlags, high start index; mp2: text
constexpr Msg ListSetItemHeight = 0x016C;
constexpr Msg ListQueryTopIndex = 0x016D;
constexpr Msg ListDeleteAll = 0x016E;
constexpr Msg ListInsertItems = 0x016F; // mp1: count; mp2: ListItem[count], added at the end

// Combination box messages.
constexpr Msg ComboShowList = 0x0170; // mp1: 1 show, 0 hide
constexpr Msg ComboHighlight = 0x0171;
constexpr Msg ComboIsListShowing = 0x0172;

// Scroll bar messages.
constexpr Msg ScrollSetBar = 0x01A0; // mp1: position; mp2: low first, high last
constexpr Msg ScrollSetPosition = 0x01A1;
constexpr Msg ScrollQueryPosition = 0x01A2;
constexpr Msg ScrollQueryRange = 0x01A3;
constexpr Msg ScrollSetThumbSize = 0x01A6; // mp1: low visible, high total

// Multi-line edit messages.
constexpr Msg MleSetTextLimit = 0x01B0; // mp1: limit, -1 for none
constexpr Msg MleQueryTextLimit = 0x01B1;
constexpr Msg MleSetReadOnly = 0x01B8;
constexpr Msg MleQueryReadOnly = 0x01B9;
constexpr Msg MleQueryChanged = 0x01BA;
constexpr Msg MleSetChanged = 0x01BB;
constexpr Msg MleQueryLineCount = 0x01BC;
constexpr Msg MleSetWrap = 0x01B6; // mp1: 1 wrap at the window's width, 0 no wrapping
constexpr Msg MleQueryWrap = 0x01B7;
constexpr Msg MleQueryTextLength = 0x01C0;
constexpr Msg MleQueryCursorLine = 0x01C1;   // result: line of the cursor, from 0
constexpr Msg MleQueryCursorColumn = 0x01C2; // result: column of the cursor, from 0
constexpr Msg MleImport = 0x01C4; // mp1: bytes, mp2: count; inserted at the cursor (see controls.h)
constexpr Msg MleExport = 0x01C5; // mp1: MleExportRequest*; result: bytes copied
constexpr Msg MleInsert = 0x01C9; // mp1: text that replaces the selection
constexpr Msg MleSetSelection = 0x01CA;   // mp1: anchor, mp2: cursor
constexpr Msg MleQuerySelection = 0x01CB; // mp1: MleSelection value
constexpr Msg MleQueryUndo = 0x01CD;
constexpr Msg MleUndo = 0x01CE;
constexpr Msg MleResetUndo = 0x01CF; // nothing left to undo
constexpr Msg MleCut = 0x01D4;
constexpr Msg MleCopy = 0x01D5;
constexpr Msg MlePaste = 0x01D6;
constexpr Msg MleClear = 0x01D7;
constexpr Msg MleDisableRefresh = 0x01D8;
constexpr Msg MleEnableRefresh = 0x01D9;
} // namespace msg

// Sources of a command message (low word of mp2).
namespace source {
constexpr int Other = 0;
constexpr int PushButton = 1;
constexpr int Menu = 2;
constexpr int Accelerator = 3;
constexpr int FontDialog = 4;
constexpr int FileDialog = 5;
} // namespace source

// System commands (mp1 of msg::SysCommand).
namespace syscmd {
constexpr int Size = 0x8000;
constexpr int Move = 0x8001;
constexpr int Minimize = 0x8002;
constexpr int Maximize = 0x8003;
constexpr int Close = 0x8004;
constexpr int Restore = 0x8008;
} // namespace syscmd

// Control notification codes (high word of mp1 of msg::Control).
namespace notify {
constexpr int ButtonClicked = 1;
constexpr int ButtonDoubleClicked = 2;
constexpr int ButtonPaint = 3; // owner-drawn button: mp2 is a UserButton*
constexpr int EntrySetFocus = 1;
constexpr int EntryKillFocus = 2;
constexpr int EntryChange = 4;
constexpr int EntryScroll = 8;
constexpr int EntryOverflow = 0x20;
constexpr int ListSelect = 1;
constexpr int ListSetFocus = 2;
constexpr int ListKillFocus = 3;
constexpr int ListScroll = 4;
constexpr int ListEnter = 5;
constexpr int ComboEntryChange = 1;
constexpr int ComboEntryScroll = 2;
constexpr int ComboMemoryError = 3;
constexpr int ComboListSelect = 4;
constexpr int ComboListScroll = 5;
constexpr int ComboShowList = 6;
constexpr int ComboEnter = 7;
constexpr int MleOverflow = 1;
constexpr int MleChange = 6;
constexpr int MleSetFocus = 7;
constexpr int MleKillFocus = 8;
constexpr int MleSelectionChange = 0x10; // the cursor moved or the selection changed
} // namespace notify

// Scroll codes (high word of mp2 of the scroll messages).
namespace scroll {
constexpr int LineUp = 1;
constexpr int LineDown = 2;
constexpr int LineLeft = 1;
constexpr int LineRight = 2;
constexpr int PageUp = 3;
constexpr int PageDown = 4;
constexpr int PageLeft = 3;
constexpr int PageRight = 4;
constexpr int SliderTrack = 5;
constexpr int SliderPosition = 6;
constexpr int EndScroll = 7;
} // namespace scroll

// mp1 of msg::MleQuerySelection.
namespace mlesel {
constexpr int Anchor = 1;
constexpr int Cursor = 2;
constexpr int Min = 3;
constexpr int Max = 4;
} // namespace mlesel

// Special list indexes.
namespace listindex {
constexpr int End = -1;
constexpr int SortAscending = -2;
constexpr int SortDescending = -3;
constexpr int First = -1;       // ListQuerySelection: start from the top
constexpr int None = -1;        // result: nothing selected / not found
constexpr int MemoryError = -2; // ListInsertItem: the list is full
constexpr int Error = -3;
// Items a list box holds at most.
constexpr int kMaxItems = 32767;
} // namespace listindex

// ListSearchString flags.
namespace listsearch {
constexpr int Substring = 0x0001;
constexpr int Prefix = 0x0002;
constexpr int CaseSensitive = 0x0004;
} // namespace listsearch

// Key flags of msg::Char (low word of mp1).
namespace keyflag {
constexpr int Char = 0x0001;
constexpr int VirtualKey = 0x0002;
constexpr int ScanCode = 0x0004;
constexpr int Shift = 0x0008;
constexpr int Ctrl = 0x0010;
constexpr int Alt = 0x0020;
constexpr int KeyUp = 0x0040;
constexpr int PreviousDown = 0x0080;
constexpr int LoneKey = 0x0100;
constexpr int DeadKey = 0x0200;
constexpr int Composite = 0x0400;
constexpr int InvalidComposite = 0x0800;
} // namespace keyflag

// Virtual keys (high word of mp2 of msg::Char).
namespace vkey {
constexpr int Button1 = 0x01;
constexpr int Button2 = 0x02;
constexpr int Button3 = 0x03;
constexpr int Break = 0x04;
constexpr int Backspace = 0x05;
constexpr int Tab = 0x06;
constexpr int BackTab = 0x07;
constexpr int Newline = 0x08;
constexpr int Shift = 0x09;
constexpr int Ctrl = 0x0A;
constexpr int Alt = 0x0B;
constexpr int AltGraf = 0x0C;
constexpr int Pause = 0x0D;
constexpr int CapsLock = 0x0E;
constexpr int Esc = 0x0F;
constexpr int Space = 0x10;
constexpr int PageUp = 0x11;
constexpr int PageDown = 0x12;
constexpr int End = 0x13;
constexpr int Home = 0x14;
constexpr int Left = 0x15;
constexpr int Up = 0x16;
constexpr int Right = 0x17;
constexpr int Down = 0x18;
constexpr int PrintScreen = 0x19;
constexpr int Insert = 0x1A;
constexpr int Delete = 0x1B;
constexpr int ScrollLock = 0x1C;
constexpr int NumLock = 0x1D;
constexpr int Enter = 0x1E; // keypad enter
constexpr int SysRq = 0x1F;
constexpr int F1 = 0x20; // F1 .. F24 follow in order
constexpr int F24 = 0x37;
} // namespace vkey

// Standard command ids of dialog buttons.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Mouse message hit-test / key state (high word of mp2 of mouse messages).
namespace mousekey {
constexpr int Shift = 0x0008;
constexpr int Ctrl = 0x0010;
constexpr int Alt = 0x0020;
} // namespace mousekey

} // namespace winsys
