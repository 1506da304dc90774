// Frame windows: native top-level windows whose title bar, system menu and
// minimise, maximise and close buttons the desktop's window manager draws;
// inside them the menu bar, client, scroll bars and the extra frame controls
// a program lays out itself; menus and accelerators.
#pragma once

#include "winsys/resources.h"
#include "winsys/types.h"
#include "winsys/window.h"

#include <string>
#include <vector>

namespace winsys {

// Ids of the standard frame controls.
namespace frameid {
constexpr int SysMenu = 0x8002;
constexpr int Menu = 0x8005;
constexpr int VertScroll = 0x8006;
constexpr int HorzScroll = 0x8007;
constexpr int Client = 0x8008;
} // namespace frameid

// Creates a frame with the standard controls frameFlags ask for (menu and
// accelerator table `resourceId` from module) and a client window of
// clientClass (empty: no client).  frameflag::TitleBar, SysMenu and MinMax
// ask the desktop for its title bar, system menu (with the close button)
// and minimise and maximise buttons; the title is the window's text, and
// what the desktop's decorations do arrives as msg::Close, msg::MinMaxFrame
// and msg::Activate.  The frame starts hidden unless
// windowStyle has style::Visible.  Returns the frame; the client is
// frameControl(frame, frameid::Client).  Frame and client are kNoWindow when
// the creation failed (the client refused msg::Create).
struct FrameWindows {
    Window frame = kNoWindow;
    Window client = kNoWindow;
};
FrameWindows createStandardFrame(Window parent, std::uint32_t windowStyle, std::uint32_t frameFlags,
                                 const std::string& clientClass, const std::string& title,
                                 std::uint32_t clientStyle, const ResourceModule* module,
                                 int resourceId);
Window frameControl(Window frame, int id);
// The frame a window belongs to (itself when it is a frame), or kNoWindow.
Window frameOf(Window window);

// Frame layout.  On every size change the frame sends itself
// msg::FormatFrame with mp1 = FrameLayout*; the default frame procedure
// fills in the standard controls (menu bar, scroll bars, client)
// and returns the count.  A program that replaced the frame procedure calls
// the old one first and then moves or adds placements (its own frame
// controls).  The frame then applies every placement.  Rectangles are in the
// frame's coordinates (origin lower left).
struct FramePlacement {
    Window window = kNoWindow;
    Rect rect;
    bool visible = true;
};
struct FrameLayout {
    Size frameSize;
    std::vector<FramePlacement> placements;
    FramePlacement* find(Window window);
};
// Width of a vertical (height of a horizontal) scroll bar, in pixels.
int scrollBarSize();
// Makes the frame lay itself out again (after showing or hiding a control).
void updateFrame(Window frame);
// Smallest size the frame can be sized to.
void setFrameMinimumSize(Window frame, Size size);

// Takes a system command away from a top-level window (frame or dialog):
// syscmd::Minimize, Maximize and Close remove the title-bar button the
// desktop shows for it, syscmd::Size fixes the window's size.  The command
// sent to the window still works.  False for no such window or command.
bool removeSystemCommand(Window window, int systemCommand);

// --- Menus ----------------------------------------------------------------
// The menu is the frame's frameid::Menu control; items are found by id at
// any depth.
Window frameMenu(Window frame);
// The system menu of a top-level window (frame or dialog), made on first
// use: a pull-down with id frameid::SysMenu holding the items syscmd::Restore,
// Move, Size, Minimize, Maximize and Close (system commands to the window);
// items a program inserts send their command.  The user opens it with the
// right mouse button on the window or Alt+Space.
Window systemMenu(Window window);
bool checkMenuItem(Window menu, int id, bool checked);
bool isMenuItemChecked(Window menu, int id);
bool enableMenuItem(Window menu, int id, bool enabled);
bool isMenuItemEnabled(Window menu, int id);
bool setMenuItemText(Window menu, int id, const std::string& text);
std::string menuItemText(Window menu, int id);
// Inserts an item into the pull-down with id pullDownId at position
// (-1: at the end).
bool insertMenuItem(Window menu, int pullDownId, int position, const MenuItemTemplate& item);
bool removeMenuItem(Window menu, int id);
bool menuItemExists(Window menu, int id);
// Ids of the items of a pull-down, in order (separators give 0).
std::vector<int> menuItemIds(Window menu, int pullDownId);
// Chooses the item as the user would (sends its command to the frame's
// client, source::Menu).  False when the item is missing or disabled.
bool chooseMenuItem(Window menu, int id);

// --- Accelerators -----------------------------------------------------------
// Keys of a frame or dialog (or of any window below it) are first matched
// against its accelerator table; a match sends msg::Command (or SysCommand, Help)
// with source::Accelerator to the client instead of msg::Char.
bool setAccelTable(Window frame, const AccelTable* table);
const AccelTable* accelTable(Window frame);
// The command an accelerator table gives for a key, or 0.
int matchAccelerator(const AccelTable& table, int keyFlags, int character, int virtualKey);

// --- Scroll bars ---------------------------------------------------------------
// Scroll bars are controls; these wrap their messages.  Their owner gets
// msg::VScroll / msg::HScroll with mp1 = the bar's id and mp2 = position,
// scroll code.
bool setScrollBar(Window bar, int position, int first, int last);
bool setScrollThumb(Window bar, int visible, int total);
int scrollPosition(Window bar);

} // namespace winsys
