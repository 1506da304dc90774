/*
 * Builds the table of user-interface data that windows and dialogs draw on: strings, the main
 * menu, the accelerator table, dialog templates, pictures and a pointer. Small helpers turn short
 * calls into menu items and key entries, larger functions gather these into a menu, a key table or
 * a dialog, and MakeResources joins the parts into one module. Resources builds that module on its
 * first call and hands out the same object afterwards. The menu and CommandAvailable read one list
 * of later commands, so a disabled item and the refusal to run it stay in step.
 */
#include "browser/app/app_resources.h"

#include "browser/app/app_ids.h"
#include "browser/app/find_commands.h"
#include "browser/app/option_dialogs.h"
#include "browser/app/print_dialog.h"
#include "browser/app/product_info.h"
#include "browser/app/registered_dialog.h"
#include "browser/app/subject_dialog.h"
#include "browser/core/ui_sink.h"
#include "winsys/controls.h"
#include "winsys/message.h"

#include <algorithm>
#include <array>

namespace talvorn {

using namespace winsys;

namespace {

// Last id, included, that MakeResources asks StringTableText for. A text added with id 20 stays
// out of the module until this number is raised.
constexpr int kStringTableLastId = 19;

// Commands of features that come later (none at present).
constexpr std::array<int, 0> kLaterCommands{};

// Sets the disabled attribute when the id is in kLaterCommands. With the list empty the search
// finds nothing and each item gets attribute 0.
MenuItemTemplate Item(int id, const char* text) {
    const bool later =
        std::find(kLaterCommands.begin(), kLaterCommands.end(), id) != kLaterCommands.end();
    return MenuItemTemplate{id, text, later ? menuattr::Disabled : std::uint16_t{0}, {}, false};
}

MenuItemTemplate PullDown(int id, const char* text, std::vector<MenuItemTemplate> items) {
    return MenuItemTemplate{id, text, 0, std::move(items), false};
}

// The order in these lists is the order on screen. A tilde marks the letter that picks an item,
// and the text after a tab shows its key. That text is only a label: keys are bound in
// MainAccelerators, so changing a key means editing both places. CMD_VIEW_ANOTHER_FILE stands
// under two headings and runs the same code from either.
MenuTemplate MainMenu() {
    MenuTemplate menu;
    menu.id = kMainResource;
    menu.items = {
        PullDown(MENU_FILE, "~File",
                 {Item(CMD_VIEW_ANOTHER_FILE, "~View another file\tF4"),
                  Item(CMD_NEW_WINDOW, "New ~window...\tF5"), menuSeparator(),
                  Item(CMD_COPY_APPEND, "Cop~y append\tCtrl+Ins"),
                  Item(CMD_COPY_MARKED, "C~opy marked text\tSh+Ins"), menuSeparator(),
                  Item(CMD_PRINT_APPEND, "~Print append..."),
                  Item(CMD_PRINT_FORUM, "Print ~forum..."), menuSeparator(),
                  Item(CMD_CLOSE, "~Close\tF3"), Item(CMD_EXIT, "E~xit")}),
        PullDown(MENU_SEARCH, "~Search",
                 {Item(CMD_FIND, "~Find...\tF"), Item(CMD_FIND_NEXT, "Find next\tCtrl+F"),
                  Item(CMD_SCROLL_TO_FOUND, "Scroll to found text\tSpace")}),
        PullDown(MENU_NAVIGATE, "~Navigate",
                 {Item(CMD_PREVIOUS_APPEND, "Go to previous ~Append\tSh+Enter"),
                  Item(CMD_NEXT_APPEND, "Go to next ~append\tEnter"),
                  Item(CMD_FOLLOW_REFERENCE, "Go to previous ~Reference\tR"),
                  Item(CMD_RETURN_REFERENCE, "Return to ~referencing append\tr"),
                  Item(CMD_SUBJECT_BACKWARD, "Follow ~Subject backward\tS"),
                  Item(CMD_SUBJECT_FORWARD, "Follow ~subject forward\ts"), menuSeparator(),
                  Item(CMD_BEGINNING, "Go to beginning of forum\tCtrl-Home"),
                  Item(CMD_END, "Go to end of forum\tCtrl-End"),
                  Item(CMD_SUBJECT_LIST, "Go to list of subjects...\tF9"),
                  Item(CMD_GO_TO_LINE, "Go to ~line number...\tCtrl+L "),
                  Item(CMD_LAST_MARKED, "Go to last ~Marked text...\tM "),
                  Item(CMD_BOOKMARK_LIST, "Go to bookmark list...\tCtrl-B"),
                  Item(CMD_CLEAR_BOOKMARKS, "Clear all bookmarks..."), menuSeparator(),
                  Item(CMD_REFRESH, "Refresh current forum\tF6"),
                  Item(CMD_ONE_APPEND, "View one append at a time\tCtrl+O")}),
        PullDown(MENU_FORA, "F~ora",
                 {Item(CMD_VIEW_ANOTHER_FILE, "List available fora...\tF4"),
                  Item(CMD_LIST_REGISTERED, "List registered fora...\tF11"), menuSeparator(),
                  Item(CMD_DOWNLOAD, "Download fora or files from host...\tCtrl-D"),
                  Item(CMD_SEND_APPENDS, "Send appends to host...\tCtrl-S"), menuSeparator(),
                  Item(CMD_CREATE_APPEND, "Create append for current forum...\tCtrl-A"),
                  Item(CMD_MODIFY_APPEND, "Modify current append...\tCtrl-M")}),
        PullDown(MENU_OPTIONS, "O~ptions",
                 {Item(CMD_SET_COLOURS, "Set colors"), Item(CMD_SET_FONTS, "Set fonts"),
                  Item(CMD_LINE_NUMBERS, "Line numbers\tCtrl+N"),
                  Item(CMD_BEEP, "Beep on messages"),
                  Item(CMD_SCROLL_ACROSS, "Scrolling across appends"),
                  Item(CMD_NEW_FORUM_ON_LAST, "New forum on last append"),
                  Item(CMD_AUTO_REFRESH, "Auto-refresh registered fora list"), menuSeparator(),
                  Item(CMD_SET_PROFILE_FILE, "Set registered fora filename..."),
                  Item(CMD_SET_DEFAULTS, "Set installation defaults..."),
                  Item(CMD_SAVE_SETTINGS, "Save Settings")}),
        // The pull-down is filled with the open windows; its placeholder
        // item is taken out when a window is made.
        PullDown(MENU_WINDOW, "~Window", {Item(MENU_WINDOW_PLACEHOLDER, "")}),
        PullDown(MENU_HELP, "~Help",
                 {Item(CMD_HELP_FOR_HELP, "~Help for help..."),
                  Item(CMD_EXTENDED_HELP, "~Extended help..."),
                  Item(CMD_KEYS_HELP, "~Keys help..."), Item(CMD_HELP_INDEX, "Help ~index..."),
                  menuSeparator(), Item(CMD_PRODUCT_INFO, "~Product information")}),
    };
    return menu;
}

// Without AnyCase the character must match the case as typed. That lets 'S' follow a subject
// backward while 's' follows it forward; a command that should ignore case needs two entries, as
// CMD_FIND has with 'F' and 'f'.
AccelEntry Char(char key, int command) {
    return AccelEntry{accel::Char, static_cast<std::uint16_t>(key),
                      static_cast<std::uint16_t>(command)};
}
// AnyCase makes one lower-case entry enough, with Caps Lock on or off. The Control flag keeps
// Ctrl+F, which finds the next match, apart from the plain 'f' entry.
AccelEntry CtrlChar(char key, int command) {
    return AccelEntry{accel::Char | accel::Control | accel::AnyCase,
                      static_cast<std::uint16_t>(key), static_cast<std::uint16_t>(command)};
}
// The shift argument adds a modifier flag, and 0 stands for the key alone. Joining the flags
// widens them to int, so the result is cast back: braces refuse a narrowing conversion.
AccelEntry Key(int virtualKey, int command, std::uint16_t shift = 0) {
    return AccelEntry{static_cast<std::uint16_t>(accel::VirtualKey | shift),
                      static_cast<std::uint16_t>(virtualKey), static_cast<std::uint16_t>(command)};
}
// Counts from 1 and relies on the function key codes running on without a gap: FunctionKey(4) is
// F1 + 4 - 1, three codes past F1, which is F4.
constexpr int FunctionKey(int n) {
    return vkey::F1 + n - 1;
}

// Several keys may lead to one command, each through an entry of its own. Of the plain letters
// only R and S change meaning with case. The two Insert entries differ in nothing but the modifier
// and the command, so without the modifiers they would collide.
AccelTable MainAccelerators() {
    AccelTable table;
    table.id = kMainResource;
    table.entries = {
        Key(FunctionKey(4), CMD_VIEW_ANOTHER_FILE),
        Key(FunctionKey(5), CMD_NEW_WINDOW),
        Key(vkey::Insert, CMD_COPY_APPEND, accel::Control),
        Key(vkey::Insert, CMD_COPY_MARKED, accel::Shift),
        Key(FunctionKey(3), CMD_CLOSE),
        Char('F', CMD_FIND),
        Char('f', CMD_FIND),
        Char('/', CMD_FIND),
        CtrlChar('f', CMD_FIND_NEXT),
        Key(vkey::Space, CMD_SCROLL_TO_FOUND),
        CtrlChar('n', CMD_LINE_NUMBERS),
        Key(vkey::Enter, CMD_PREVIOUS_APPEND, accel::Shift),
        Char('P', CMD_PREVIOUS_APPEND),
        Char('p', CMD_PREVIOUS_APPEND),
        Key(vkey::Newline, CMD_NEXT_APPEND),
        Key(vkey::Enter, CMD_NEXT_APPEND),
        Char('N', CMD_NEXT_APPEND),
        Char('n', CMD_NEXT_APPEND),
        Char('R', CMD_FOLLOW_REFERENCE),
        Key(FunctionKey(7), CMD_FOLLOW_REFERENCE),
        Char('r', CMD_RETURN_REFERENCE),
        Key(FunctionKey(8), CMD_RETURN_REFERENCE),
        Key(vkey::Esc, CMD_RETURN_REFERENCE),
        Char('S', CMD_SUBJECT_BACKWARD),
        Char('s', CMD_SUBJECT_FORWARD),
        Key(FunctionKey(9), CMD_SUBJECT_LIST),
        CtrlChar('l', CMD_GO_TO_LINE),
        Char('L', CMD_GO_TO_LINE),
        Char('l', CMD_GO_TO_LINE),
        Char('M', CMD_LAST_MARKED),
        Char('m', CMD_LAST_MARKED),
        CtrlChar('b', CMD_BOOKMARK_LIST),
        Key(FunctionKey(6), CMD_REFRESH),
        CtrlChar('r', CMD_REFRESH),
        CtrlChar('o', CMD_ONE_APPEND),
        Key(FunctionKey(11), CMD_LIST_REGISTERED),
        CtrlChar('d', CMD_DOWNLOAD),
        CtrlChar('s', CMD_SEND_APPENDS),
        CtrlChar('a', CMD_CREATE_APPEND),
        CtrlChar('m', CMD_MODIFY_APPEND),
        Key(FunctionKey(1), CMD_EXTENDED_HELP),
        Key(FunctionKey(1), CMD_EXTENDED_HELP, accel::Shift),
    };
    return table;
}

// --- Dialog templates (dialog units, origin lower left).

constexpr std::uint32_t kVisible = style::Visible;
constexpr std::uint32_t kTab = style::TabStop;
constexpr std::uint32_t kGroup = style::Group;
constexpr std::uint32_t kLabel = kVisible | staticstyle::Text | staticstyle::VCentre;
constexpr std::uint32_t kEntry =
    kVisible | kTab | kGroup | entrystyle::Margin | entrystyle::AutoScroll;
constexpr std::uint32_t kPush = kVisible | kTab | buttonstyle::PushButton;
// Opens the button group and is the button that Enter presses. It goes on the first button of a
// dialog, and no second button there should have it; kPush buttons that follow join its group.
constexpr std::uint32_t kDefaultPush = kPush | kGroup | buttonstyle::Default;

// A larger y is higher up: the buttons at y 6 form the bottom row, the entry covers 30 to 40 and
// the label 50 to 60 of a height of 70. FileDialog runs this dialog when the standard one fails.
DialogTemplate NewFilenameDialog() {
    DialogTemplate d;
    d.id = DLG_NEW_FILENAME;
    d.title = "Enter New Filename";
    d.cx = 260;
    d.cy = 70;
    d.controls = {
        {controlclass::Static, "Current File :", ID_NEW_FILENAME_CURRENT, 8, 50, 244, 10, kLabel},
        {controlclass::Entry, "", ID_NEW_FILENAME_ENTRY, 10, 30, 240, 10, kEntry, "", 255},
        {controlclass::Button, "Browse", ID_NEW_FILENAME_BROWSE, 8, 6, 56, 14, kDefaultPush},
        {controlclass::Button, "Cancel", ID_CANCEL, 70, 6, 56, 14, kPush},
    };
    return d;
}

DialogTemplate ProfileFileDialogTemplate() {
    DialogTemplate d;
    d.id = DLG_PROFILE_FILE;
    d.title = "Set The Profile Filename";
    d.cx = 270;
    d.cy = 110;
    d.controls = {
        {controlclass::Static,
         "The profile file keeps where you stopped reading in every forum and is the list of "
         "your registered fora.",
         ID_PROFILE_EXPLANATION, 8, 78, 254, 24, kLabel | staticstyle::WordBreak},
        {controlclass::Static, "Profile File:", ID_PROFILE_LABEL, 8, 58, 56, 10, kLabel},
        {controlclass::Entry, "", ID_PROFILE_ENTRY, 68, 58, 192, 10, kEntry, "", 255},
        {controlclass::Static, "", ID_PROFILE_MESSAGE, 8, 32, 254, 18,
         kLabel | staticstyle::WordBreak},
        {controlclass::Button, "Set", ID_SET, 8, 6, 56, 14, kDefaultPush},
        {controlclass::Button, "Cancel", ID_CANCEL, 70, 6, 56, 14, kPush},
    };
    return d;
}

// Four rows 16 units apart, y 126 down to 78, sit above the box, which reaches from 28 to 70. Only
// the first radio button has the tab stop and group styles: the second belongs to its group, which
// is why choosing one clears the other. A further choice must follow directly and leave the group
// style out.
DialogTemplate DefaultsDialogTemplate() {
    DialogTemplate d;
    d.id = DLG_DEFAULTS;
    d.title = "Set Defaults";
    d.cx = 320;
    d.cy = 150;
    // The entry texts stand until the window has values of its own.
    d.controls = {
        {controlclass::Static, "Editor FileSpec:", 710, 8, 126, 146, 10, kLabel},
        {controlclass::Entry, "C:\\HALVAR\\E.EXE", ID_DEFAULTS_EDITOR, 160, 126, 152, 10, kEntry,
         "", 79},
        {controlclass::Static, "SubDir for Append Files", 711, 8, 110, 146, 10, kLabel},
        {controlclass::Entry, "C:\\APPENDS", ID_DEFAULTS_APPEND_DIR, 160, 110, 152, 10, kEntry, "",
         79},
        {controlclass::Static, "Append Signature Text", 712, 8, 94, 146, 10, kLabel},
        {controlclass::Entry, "", ID_DEFAULTS_SIGNATURE, 160, 94, 152, 10, kEntry, "", 79},
        {controlclass::Static, "SubDir for Downloaded Fora Files", 713, 8, 78, 146, 10, kLabel},
        {controlclass::Entry, "C:\\HALVARBBS", ID_DEFAULTS_FORA_DIR, 160, 78, 152, 10, kEntry, "",
         79},
        {controlclass::Static, "Connection", 714, 8, 28, 304, 42, kVisible | staticstyle::GroupBox},
        {controlclass::Button, "TAV TERM", ID_DEFAULTS_TAVTERM, 16, 46, 120, 10,
         kVisible | kTab | kGroup | buttonstyle::AutoRadioButton},
        {controlclass::Button, "Halvar Emulink", ID_DEFAULTS_EMULINK, 16, 34, 120, 10,
         kVisible | buttonstyle::AutoRadioButton},
        {controlclass::Button, "Set", ID_SET, 8, 6, 56, 14, kDefaultPush},
        {controlclass::Button, "Cancel", ID_CANCEL, 70, 6, 56, 14, kPush},
        {controlclass::Button, "Help", ID_DEFAULTS_HELP, 256, 6, 56, 14, kPush | buttonstyle::Help},
    };
    return d;
}

// The entry takes 5 characters, so 99999 is the largest number that can be typed. The OK button
// carries ID_SET, which is the id GoToLineProc tests for.
DialogTemplate GoToLineDialog() {
    DialogTemplate d;
    d.id = DLG_GO_TO_LINE;
    d.title = "Go To Forum Line";
    d.cx = 150;
    d.cy = 56;
    d.controls = {
        {controlclass::Static, "Line number:", ID_GO_TO_LINE_LABEL, 8, 34, 60, 10, kLabel},
        {controlclass::Entry, "", ID_GO_TO_LINE_ENTRY, 72, 34, 68, 10, kEntry, "", 5},
        {controlclass::Button, "OK", ID_SET, 8, 6, 56, 14, kDefaultPush},
        {controlclass::Button, "Cancel", ID_CANCEL, 70, 6, 56, 14, kPush},
    };
    return d;
}

// Runs once, from Resources. A menu, key table or dialog that is not added here cannot be found
// through Resources, even when the function that builds its template exists.
ResourceModule MakeResources() {
    ResourceModule module;
    module.name = "TALVORN";
    // An id whose text is empty is left out, so a gap in the numbering adds no entry to the
    // module.
    for (int id = 1; id <= kStringTableLastId; ++id) {
        const std::string_view text = browser::StringTableText(id);
        if (!text.empty())
            module.strings.push_back({id, std::string(text)});
    }
    module.menus = {MainMenu()};
    module.accelerators = {MainAccelerators()};
    module.pictures = {{kPictureDragButton, "talvorn-res/drag996.png"},
                       {kPictureHomeReleased, "talvorn-res/home998.png"},
                       {kPictureHomePressed, "talvorn-res/home999.png"},
                       {kPictureAuthorFirst, "talvorn-res/author200.png"},
                       {kPictureAuthorSecond, "talvorn-res/author201.png"}};
    module.pointers = {{kMarkPointer, "talvorn-res/mark479.png", 3, 16}};
    module.dialogs = {
        NewFilenameDialog(),     ProfileFileDialogTemplate(), DefaultsDialogTemplate(),
        GoToLineDialog(),        FindDialogTemplate(),        BookmarksDialogTemplate(),
        SubjectDialogTemplate(), PrintDialogTemplate(),       RegisteredDialogTemplate(),
        ColoursDialogTemplate(), FontDialogTemplate(),        ProductInfoTemplate()};
    return module;
}

} // namespace

// The module is built on the first call, C++ lets only one thread build it, and the reference
// stays valid while the program runs. Building it this late also avoids the undefined order in
// which globals of different source files are set up.
const ResourceModule& Resources() {
    static const ResourceModule module = MakeResources();
    return module;
}

// HandleCommand asks this before it runs a command, which also stops one that comes from a key and
// not from the menu. Ids missing from the list count as available, unknown ones included.
bool CommandAvailable(int command) {
    return std::find(kLaterCommands.begin(), kLaterCommands.end(), command) == kLaterCommands.end();
}

} // namespace talvorn
