// Menu and accelerator table 312 of the editor.
#include "editor/editor.h"
#include "editor/editor_internal.h"

#include "winsys/message.h"

namespace editor {

using namespace winsys;

namespace {

// A leaf of the menu: the empty list means that no pull-down opens from it, so choosing it yields
// the command id.
MenuItemTemplate Item(int id, const char* text) {
    return MenuItemTemplate{id, text, 0, {}, false};
}

// The list is taken by value and moved into the entry, so a caller can write the items in place.
MenuItemTemplate PullDown(int id, const char* text, std::vector<MenuItemTemplate> items) {
    return MenuItemTemplate{id, text, 0, std::move(items), false};
}

// Pull-downs of the menu bar.
constexpr int kMenuFile = 380;
constexpr int kMenuEdit = 381;
constexpr int kMenuOptions = 382;

// The key names after the tabs are display text. The keys themselves work through
// EditorAccelerators, so a changed key has to be changed in both functions.
MenuTemplate EditorMenu() {
    MenuTemplate menu;
    menu.id = kEditorResource;
    menu.items = {
        PullDown(kMenuFile, "~File",
                 {Item(CMD_EDIT_GET_FILE, "~Get file..."), Item(CMD_EDIT_SAVE, "~Save\tF2"),
                  Item(CMD_EDIT_FILE, "~File (save & quit)\tF4"),
                  Item(CMD_EDIT_SEND, "Send appends to host\tF5"), menuSeparator(),
                  Item(CMD_EDIT_EXIT, "E~xit\tF3")}),
        PullDown(kMenuEdit, "~Edit",
                 {Item(CMD_EDIT_UNDO, "~Undo"), menuSeparator(),
                  Item(CMD_EDIT_CUT, "Cu~t to clipboard\tShift+Del"),
                  Item(CMD_EDIT_COPY, "~Copy to clipboard\tCtrl+Ins"),
                  Item(CMD_EDIT_PASTE, "~Paste from clipboard\tShift+Ins"),
                  Item(CMD_EDIT_CLEAR, "Cl~ear (delete marked area)\tAlt+D"), menuSeparator(),
                  Item(CMD_EDIT_MARK_ALL, "Mark ~all"), Item(CMD_EDIT_UNMARK, "~Unmark\tAlt+U")}),
        PullDown(kMenuOptions, "~Options", {Item(CMD_EDIT_WORD_WRAP, "~Word wrap")}),
    };
    return menu;
}

// The flags in shift are joined to VirtualKey; with the default 0 the entry is for the bare key.
AccelEntry Key(int virtualKey, int command, std::uint16_t shift = 0) {
    return AccelEntry{static_cast<std::uint16_t>(accel::VirtualKey | shift),
                      static_cast<std::uint16_t>(virtualKey), static_cast<std::uint16_t>(command)};
}
// AnyCase lets the entry match both d and D, so Caps Lock does not disable Alt+D.
AccelEntry AltChar(char key, int command) {
    return AccelEntry{accel::Char | accel::Alt | accel::AnyCase, static_cast<std::uint16_t>(key),
                      static_cast<std::uint16_t>(command)};
}
// Counts from 1: FunctionKey(4) is F1 + 4 - 1, the code of F4. This relies on the function keys
// having consecutive codes.
constexpr int FunctionKey(int n) {
    return vkey::F1 + n - 1;
}

// The table carries the same id as the menu and the picture, because OpenEditor passes
// createStandardFrame a single resource id for the frame.
AccelTable EditorAccelerators() {
    AccelTable table;
    table.id = kEditorResource;
    table.entries = {
        Key(FunctionKey(2), CMD_EDIT_SAVE),
        Key(FunctionKey(4), CMD_EDIT_FILE),
        Key(FunctionKey(5), CMD_EDIT_SEND),
        Key(FunctionKey(3), CMD_EDIT_EXIT),
        Key(vkey::Delete, CMD_EDIT_CUT, accel::Shift),
        Key(vkey::Insert, CMD_EDIT_COPY, accel::Control),
        Key(vkey::Insert, CMD_EDIT_PASTE, accel::Shift),
        AltChar('d', CMD_EDIT_CLEAR),
        AltChar('u', CMD_EDIT_UNMARK),
    };
    return table;
}

} // namespace

// Built on the first call and kept until the process ends, so the address OpenEditor hands to
// createStandardFrame stays valid while editors are open.
const ResourceModule& EditorResources() {
    static const ResourceModule module = [] {
        ResourceModule m;
        m.name = "EDITOR";
        m.menus = {EditorMenu()};
        m.accelerators = {EditorAccelerators()};
        m.pictures = {{kEditorResource, "talvorn-res/edit312.png"}};
        return m;
    }();
    return module;
}

} // namespace editor
