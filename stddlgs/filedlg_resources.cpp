// The library's resources: the file dialog template 256, the directory list
// pointers 300 to 302 and the string table.

#include "stddlgs/filedlg_internal.h"
#include "stddlgs/fontdlg_internal.h"

#include "winsys/controls.h"

namespace stddlgs {

namespace {

using namespace winsys;

// Builds the library's resource module in memory and looks up strings in it. fileDialogTemplate
// lays out the file dialog, using text for its labels, and makeResources joins it with the font
// dialog's template, the directory pictures and the strings of both dialogs. LibraryResources runs
// that assembly on its first call and hands out the same constant module afterwards. LibraryString
// goes through it, so the first string asked for also builds the templates.
ControlTemplate text(int id, const char* label, int x, int y, int cx) {
    return {controlclass::Static,
            label,
            id,
            x,
            y,
            cx,
            8,
            style::Visible | staticstyle::Text | staticstyle::Mnemonic};
}

// Coordinates count upwards from the bottom edge: the buttons stand at y 4 and the top label at
// 115, which with its height of 8 ends at 123, just inside the dialog's 124. A combo box's height
// takes in its opened list, so the one at y 40 with height 53 reaches 93, where its label begins,
// and its lower part shares space with the list boxes.
DialogTemplate fileDialogTemplate() {
    DialogTemplate dialog;
    dialog.id = FDLG_TEMPLATE;
    dialog.title = "Open";
    dialog.cx = 278;
    dialog.cy = 124;
    dialog.frameFlags = frameflag::TitleBar | frameflag::SysMenu | frameflag::DialogBorder;
    const std::uint32_t visible = style::Visible;
    dialog.controls = {
        text(DID_FILENAME_TXT, "Open filename:", 5, 115, 100),
        {controlclass::Entry, "", DID_FILENAME_ED, 5, 105, 265, 8,
         visible | style::TabStop | entrystyle::AutoScroll | entrystyle::Margin, "",
         kDialogTextLimit},
        text(DID_FILTER_TXT, "Type of file:", 5, 93, 88),
        {controlclass::ComboBox, "", DID_FILTER_CB, 4, 40, 160, 53,
         visible | style::TabStop | combostyle::DropDownList},
        text(DID_DRIVE_TXT, "Drive:", 167, 93, 50),
        {controlclass::ComboBox, "", DID_DRIVE_CB, 166, 40, 107, 53,
         visible | style::TabStop | combostyle::DropDownList},
        text(DID_FILES_TXT, "File:", 5, 71, 32),
        {controlclass::ListBox, "", DID_FILES_LB, 4, 22, 132, 51,
         visible | style::TabStop | liststyle::HorzScroll},
        text(DID_DIRECTORY_TXT, "Directory:", 142, 71, 51),
        {controlclass::ListBox, "", DID_DIRECTORY_LB, 141, 22, 132, 51,
         visible | style::TabStop | liststyle::OwnerDraw | liststyle::HorzScroll},
        {controlclass::Button, "~Ok", kIdOk, 6, 4, 50, 14,
         visible | style::Group | style::TabStop | buttonstyle::Default},
        {controlclass::Button, "Cancel", kIdCancel, 60, 4, 50, 14, visible},
        {controlclass::Button, "Help", DID_HELP_PB, 114, 4, 50, 14,
         visible | buttonstyle::Help | buttonstyle::NoPointerFocus},
        {controlclass::Button, "~Apply", DID_APPLY_PB, 168, 4, 50, 14, visible},
    };
    return dialog;
}

// Both dialogs share this one module, so a new dialog's template and strings have to be added here
// before LibraryResources can offer them.
ResourceModule makeResources() {
    ResourceModule module;
    module.name = "STDDLGS";
    module.dialogs = {fileDialogTemplate(), FontDialogTemplate()};
    // The same three ids and image paths stand in the pointer table and in the picture table
    // below. Change an id or a path in both, or the two tables will show different images for one
    // id.
    module.pointers = {{kPictureAbove, ":/stddlgs/dir300.png", 0, 0},
                       {kPictureSubdirectory, ":/stddlgs/dir301.png", 0, 0},
                       {kPictureCurrent, ":/stddlgs/dir302.png", 0, 0}};
    module.pictures = {{kPictureAbove, ":/stddlgs/dir300.png"},
                       {kPictureSubdirectory, ":/stddlgs/dir301.png"},
                       {kPictureCurrent, ":/stddlgs/dir302.png"}};
    // Backslashes are doubled for the C++ literal, so ParentPrefix is three characters long.
    // Spaces count as well: LabelOpen starts with two. The markers %1 and %2 must survive a change
    // of wording; DiskError has both, the other drive messages that use markers have %1 alone.
    module.strings = {
        {ids::AllFiles, "<All Files>"},
        {ids::CurrentPrefix, ".\\"},
        {ids::ParentPrefix, "..\\"},
        {ids::Separator, "\\"},
        {ids::SearchPattern, "*.*"},
        {ids::Blank, " "},
        {ids::DriveSeparator, ":"},
        {ids::Dot, "."},
        {ids::DriveLetters, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {ids::CurrentPrefixOther, "./"},
        {ids::ParentPrefixOther, "../"},
        {ids::OtherSeparator, "/"},
        {ids::Parent, ".."},
        {ids::WildOne, "?"},
        {ids::WildAny, "*"},
        {ids::SaveAsTitle, "Save as"},
        {ids::SaveAsType, "Save file as type:"},
        {ids::SaveAsName, "Save as filename:"},
        {ids::LabelOpen, "  ["},
        {ids::LabelClose, "]"},
        {ids::Forbidden, "|<>\""},
        {ids::InvalidDrive, "Invalid drive name specified."},
        {ids::InvalidDriveOrDirectory, "Invalid drive or sub-directory name specified."},
        {ids::InvalidFile, "Invalid file name specified."},
        {ids::InvalidPath, "Invalid drive, path, or file."},
        {ids::InvalidNetwork, "Invalid network identifier specified."},
        {ids::InvalidDirectory, "Invalid sub-directory name specified."},
        {ids::DriveNotAvailable, "The specified drive is not available on your system."},
        {ids::NameTooLong, "Fully qualified filename is too long."},
        {ids::OpenNotification, "Open Dialog Notification"},
        {ids::PathTooLong, "Path too long."},
        {ids::SaveAsNotification, "Save As Dialog Notification"},
        {ids::DriveNotReady, "Drive %1 not ready."},
        {ids::DriveLocked, "Drive %1 Locked or in use."},
        {ids::DiskUnreadable, "Drive %1 Disk Unreadable."},
        {ids::DiskError, "Drive %1 Disk Error.  ID = %2."},
        {ids::DriveInvalid, "Drive %1 is an invalid drive name."},
        {ids::InsertDiskette, "Insert the diskette for Drive %1"},
        {ids::SelectOkWhenReady, "Select OK when ready."},
    };
    // The font strings join the same table and are looked up by id alone, so their ids must not
    // collide with those above. The texts are moved out, which leaves the container they came from
    // with unspecified contents.
    for (StringResource& text : FontDialogStrings())
        module.strings.push_back(std::move(text));
    return module;
}

} // namespace

// The function-local static is built once even when several threads make the first call together,
// and the reference stays good until the program's static objects are destroyed.
const ResourceModule& LibraryResources() {
    static const ResourceModule module = makeResources();
    return module;
}

// An id that is not in the table gives an empty string, not an error. The result is the caller's
// own copy, so it must be kept in a variable while its c_str() is in use.
std::string LibraryString(int id) {
    return loadString(LibraryResources(), id).value_or(std::string());
}

} // namespace stddlgs
