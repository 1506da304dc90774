// Resources as data: a program (or a library) describes its string table,
// menus, accelerator tables, pictures, pointers and dialog templates in a
// ResourceModule and hands it to the calls that load them.
#pragma once

#include "winsys/paint.h"
#include "winsys/types.h"
#include "winsys/window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace winsys {

struct StringResource {
    int id = 0;
    std::string text;
};

// Menu item attributes.
namespace menuattr {
constexpr std::uint16_t NoDismiss = 0x0020;
constexpr std::uint16_t Checked = 0x2000;
constexpr std::uint16_t Disabled = 0x4000;
} // namespace menuattr

// A menu item: a command (id, text, attributes), a pull-down (text and
// items) or a separator.  "~" in the text marks the mnemonic; "\t" separates
// the text from the key shown on the right.
struct MenuItemTemplate {
    int id = 0;
    std::string text;
    std::uint16_t attributes = 0;
    std::vector<MenuItemTemplate> items; // non-empty: a pull-down
    bool separator = false;
};
MenuItemTemplate menuSeparator();

struct MenuTemplate {
    int id = 0;
    std::vector<MenuItemTemplate> items;
};

// Accelerator flags.
namespace accel {
constexpr std::uint16_t Char = 0x0001;
constexpr std::uint16_t VirtualKey = 0x0002;
constexpr std::uint16_t Shift = 0x0008;
constexpr std::uint16_t Control = 0x0010;
constexpr std::uint16_t Alt = 0x0020;
constexpr std::uint16_t LoneKey = 0x0040;
constexpr std::uint16_t SysCommand = 0x0100;
constexpr std::uint16_t Help = 0x0200;
// A character key that matches either letter case.
constexpr std::uint16_t AnyCase = 0x1000;
} // namespace accel

struct AccelEntry {
    std::uint16_t flags = 0;
    std::uint16_t key = 0; // character or vkey value
    std::uint16_t command = 0;
};

struct AccelTable {
    int id = 0;
    std::vector<AccelEntry> entries;
};

// A picture (bitmap) or pointer by id: a PNG file in the toolkit's resource
// system (":/prefix/name.png") or a path relative to the program directory.
struct PictureResource {
    int id = 0;
    std::string source;
};
struct PointerResource {
    int id = 0;
    std::string source;
    int hotX = 0; // hot spot, from the lower left corner
    int hotY = 0;
};

// One control of a dialog template.  Position and size are in dialog units
// (x, y of the lower left corner, from the dialog's lower left corner).
struct ControlTemplate {
    std::string className; // controlclass::...
    std::string text;
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t style = 0; // window style | class style bits
    std::string font{};      // presentation parameter, e.g. "10.Courier"; empty: dialog's
    int textLimit = 0;       // entry fields: 0 keeps the default limit (32)
};

// Frame creation flags (frames and dialog templates).
namespace frameflag {
constexpr std::uint32_t TitleBar = 0x00000001;
constexpr std::uint32_t SysMenu = 0x00000002;
constexpr std::uint32_t Menu = 0x00000004;
constexpr std::uint32_t SizeBorder = 0x00000008;
constexpr std::uint32_t MinButton = 0x00000010;
constexpr std::uint32_t MaxButton = 0x00000020;
constexpr std::uint32_t MinMax = MinButton | MaxButton;
constexpr std::uint32_t VertScroll = 0x00000040;
constexpr std::uint32_t HorzScroll = 0x00000080;
constexpr std::uint32_t DialogBorder = 0x00000100;
constexpr std::uint32_t Border = 0x00000200;
constexpr std::uint32_t ShellPosition = 0x00000400;
constexpr std::uint32_t TaskList = 0x00000800;
constexpr std::uint32_t Icon = 0x00004000;
constexpr std::uint32_t AccelTable = 0x00008000;
constexpr std::uint32_t SystemModal = 0x00010000;
constexpr std::uint32_t StandardWindow =
    TitleBar | SysMenu | Menu | SizeBorder | MinMax | ShellPosition | TaskList | Icon | AccelTable;
} // namespace frameflag

struct DialogTemplate {
    int id = 0;
    std::string title;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::uint32_t frameFlags = frameflag::TitleBar | frameflag::SysMenu | frameflag::DialogBorder;
    std::uint32_t style = 0; // style::Visible: shown when loaded
    std::string font;        // empty: the standard dialog font
    std::vector<ControlTemplate> controls;
};

// Everything a program or library brings along.  The module must outlive the
// windows made from it (a static object).
struct ResourceModule {
    std::string name; // for messages
    std::vector<StringResource> strings;
    std::vector<MenuTemplate> menus;
    std::vector<AccelTable> accelerators;
    std::vector<PictureResource> pictures;
    std::vector<PointerResource> pointers;
    std::vector<DialogTemplate> dialogs;

    const StringResource* findString(int id) const;
    const MenuTemplate* findMenu(int id) const;
    const AccelTable* findAccelTable(int id) const;
    const PictureResource* findPicture(int id) const;
    const PointerResource* findPointer(int id) const;
    const DialogTemplate* findDialog(int id) const;
};

// String table: the text, or nothing when the id is not in the table (an
// empty entry counts as missing).  maxLength cuts the text (0: no limit).
std::optional<std::string> loadString(const ResourceModule& module, int id, int maxLength = 0);

// Pictures and pointers; 0 when the id or its file is missing.
Bitmap loadBitmap(const ResourceModule& module, int id);
Pointer loadPointer(const ResourceModule& module, int id);
bool destroyPointer(Pointer pointer);

// A bitmap drawn from a PNG image in memory.
Bitmap bitmapFromPng(const unsigned char* data, std::size_t size);

// Dialog units of the standard dialog font: pixels per 4 horizontal and
// 8 vertical units.
Size dialogUnitBase(const std::string& font = std::string());
Rect dialogUnitsToPixels(const Rect& units, const std::string& font = std::string());

} // namespace winsys
