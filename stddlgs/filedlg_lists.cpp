// The lists of the file dialog: the type table and type list, the drive
// list, the directory chain with its pictures, the file list filled through
// FDLG_FILTER, the control notifications with the deferred handling of the
// drop-down lists, and the read-only file list of save-as dialogs.

#include "stddlgs/filedlg_internal.h"

#include "stddlgs/nls.h"

#include "platform/dosfs.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/msgbox.h"
#include "winsys/paint.h"
#include "winsys/window.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace stddlgs {

namespace {

using namespace winsys;

// Capacity and limit grow together but the limit stays below the capacity: the first array holds
// 30 entries with a limit of 29, and one growth gives 60 entries with a limit of 58. Changing one
// step without the other could let AddType write past the array.
constexpr std::uint32_t kTypeArrayStep = 30 * sizeof(TypeEntry); // bytes
constexpr std::uint32_t kTypeLimitStep = 29;
constexpr std::size_t kTypeTextBuffer = 254; // at most 253 characters
constexpr int kDirIndent = 5;                // pixels per level
constexpr int kDirPictureX = 2;
constexpr int kDirTextOffset = 19;
// The picture's 2 pixels plus the 19 to the text, so that an item's width counts everything drawn
// left of its name.
constexpr int kDirItemExtra = 21;
// The 21 pixels of kDirItemExtra plus one indent of 5, because the width of a subdirectory is
// computed from cDirDepth although it is drawn one level deeper.
constexpr int kDirSubdirectoryExtra = 26;
constexpr int kGreyForeground = colour::DarkGray;

TypeTable* typeTable(const FILEDLGINST& inst) {
    return SpaceAs<TypeTable>(inst.pTypeTable);
}

TypeEntry* typeEntries(const TypeTable& table) {
    return SpaceAs<TypeEntry>(table.pEntries);
}

// An entry without a name reads as an empty string, so callers can compare it without a null test.
const char* typeName(const TypeEntry& entry) {
    const char* name = SpaceAs<char>(entry.pszName);
    return name != nullptr ? name : "";
}

bool hasWildcard(const char* text) {
    return FindChar(text, '*') != kNoPosition || FindChar(text, '?') != kNoPosition;
}

// Uses the font set on the list itself; if that text is missing or cannot be parsed, 9.Sans keeps
// the width and height calculations working.
FontSpec listFont(Window list) {
    FontSpec font;
    if (!parseFontText(presParam(list, presparam::Font), font))
        parseFontText("9.Sans", font);
    return font;
}

std::string itemTextOf(Window list, int index) {
    // The buffer starts out empty, so a query that writes nothing yields an empty string.
    char buffer[kPathBuffer] = "";
    send(list, msg::ListQueryItemText, makeParam(index, sizeof buffer), fromPointer(buffer));
    return buffer;
}

// The first item that begins with text (letter case ignored), or -1.
int findPrefix(Window list, const char* text) {
    const int found =
        static_cast<int>(send(list, msg::ListSearchString,
                              makeParam(listsearch::Prefix, listindex::First), fromPointer(text)));
    return found < 0 ? -1 : found;
}

void deselectAll(Window list) {
    send(list, msg::ListSelectItem, listindex::None, 0);
}

// The name part of the entry field's text.
std::string entryNamePart(Window dialog) {
    const std::string text = itemText(dialog, DID_FILENAME_ED, kDialogTextLimit);
    char name[kPathBuffer] = "";
    ExtractParts(text.c_str(), kPartName, sizeof name, name);
    return name;
}

// True while RefreshLists or AddDriveEntry changes the controls. The handlers test it so that
// selections made by the program are not taken for choices of the user.
bool refreshing(const FILEDLGINST& inst) {
    return (inst.fsState & kStateRefreshing) != 0;
}

// --- The directory chain

void fillDirectoryChain(Window dialog, FILEDLGINST& inst) {
    const Window list = item(dialog, DID_DIRECTORY_LB);
    const FontSpec font = listFont(list);
    send(list, msg::ListDeleteAll);
    std::string top = std::string(inst.szDrive) + "\\";
    int level = 0;
    int widest = 0;
    auto add = [&](const std::string& text) {
        const int index = static_cast<int>(
            send(list, msg::ListInsertItem, listindex::End, fromPointer(text.c_str())));
        // The item handle carries the level, which DrawDirectoryItem reads back to choose the
        // indent and the picture.
        send(list, msg::ListSetItemHandle, index, level);
        widest = std::max(widest, kDirIndent * level + textWidth(font, text) + kDirItemExtra);
        ++level;
    };
    add(top);
    // Each directory of szDir, without its separator.
    const char* dir = inst.szDir;
    // Position 0 is the leading backslash, already shown as part of the top item. Text after the
    // last backslash is not added, so szDir has to end with one.
    std::size_t start = 1;
    for (std::size_t i = 1; dir[i] != '\0'; i = NextChar(dir, i)) {
        // The step to the next character must be one byte long, which keeps a multi-byte character
        // from being taken for a separator.
        if (dir[i] == '\\' && NextChar(dir, i) == i + 1) {
            if (i > start)
                add(std::string(dir + start, i - start));
            start = i + 1;
        }
    }
    // The top item is added unconditionally, so level is at least 1 here. The result is also the
    // list index of the current directory.
    inst.cDirDepth = static_cast<std::uint16_t>(level - 1);
    inst.cxDirItem = static_cast<std::uint16_t>(widest);
}

// --- Scanning the directory

bool typeMode(const FILEDLGINST& inst, const FILEDIALOGREC& record) {
    // Type attributes are read from the files only in this mode: when the caller asked for types,
    // or when a type other than "all files" is chosen.
    const TypeTable* table = typeTable(inst);
    return (record.flStyle & FD_INCLUDE_TYPES) != 0 || (table != nullptr && table->fTypeChosen);
}

// Frees the names but keeps the array and its limit for refilling. fTypeChosen is left as it is,
// so a chosen type goes on filtering while scanDirectory rebuilds the table.
void emptyTypeTable(FILEDLGINST& inst) {
    TypeTable* table = typeTable(inst);
    if (table == nullptr)
        return;
    TypeEntry* entries = typeEntries(*table);
    for (std::uint32_t i = 0; entries != nullptr && i < table->cTypes; ++i)
        SpaceFree(inst, entries[i].pszName);
    table->cTypes = 0;
    table->iNext = 0;
}

// Fills the file list and, unless kStateKeepDirectories is set, appends the subdirectories below
// the chain. It returns 0 or an FDERR code. fillDirectoryChain must have run for the current
// szDir, because cDirDepth decides where the subdirectories go.
int scanDirectory(Window dialog, FILEDLGINST& inst, FILEDIALOGREC& record) {
    const bool keepDirectories = (inst.fsState & kStateKeepDirectories) != 0;
    const Window files = item(dialog, DID_FILES_LB);
    const Window directories = item(dialog, DID_DIRECTORY_LB);
    const Window sorter = item(dialog, kSortListId);
    send(files, msg::ListDeleteAll);
    if (!keepDirectories)
        send(sorter, msg::ListDeleteAll);

    const bool types = typeMode(inst, record);
    TypeTable* table = typeTable(inst);
    // Without types from the caller, the table is collected afresh from the files of each scan.
    // The chosen type goes back in first, marked again, because emptying the table dropped its
    // mark and DefaultFilter would otherwise match no type.
    if (inst.ulCallerTypes == 0 && types && table != nullptr) {
        emptyTypeTable(inst);
        const std::string allFiles = LibraryString(ids::AllFiles);
        if (CompareNoCase(inst.szType, allFiles.c_str()) != 0) {
            if (AddType(inst, inst.szType) != 0)
                return FDERR_OUT_OF_MEMORY;
            MarkType(inst, inst.szType, true);
        }
    }

    const std::string current = std::string(inst.szDrive) + inst.szDir;
    if (current.size() + 1 > sizeof record.szFileName)
        return FDERR_NAME_OVERFLOW;
    // The record holds the directory being scanned before the first FDLG_FILTER is sent, so a
    // filter procedure can read it there.
    std::memcpy(record.szFileName, current.c_str(), current.size() + 1);
    const std::string search = current + LibraryString(ids::SearchPattern);
    if (search.size() + 1 > kPathBuffer)
        return FDERR_NAME_OVERFLOW;

    int index = 0;
    bool present = false;
    // LookUpDrive answers 1 for an entry of the local drive table. Such a drive is checked before
    // the search starts, so that a drive that is not ready is reported instead of showing as an
    // empty directory.
    if (LookUpDrive(inst, inst.szDrive, &index, &present) == 1 &&
        CheckDriveReady(dialog, index) == 0)
        return FDERR_DRIVE_NOT_READY;

    const FontSpec font = listFont(directories);
    platform::FindHandle handle;
    platform::FileInfo found;
    // A search that fails (no files, no such directory) leaves the lists empty.
    for (platform::Rc rc = platform::FindFirst(search, platform::kAttrDirectory, handle, found);
         rc == platform::kOk; rc = platform::FindNext(handle, found)) {
        const std::string& name = found.name;
        // The chain already shows the current directory and those above it, so these two entries
        // would only duplicate them.
        if (name == "." || name == "..")
            continue;
        if ((found.attributes & platform::kAttrDirectory) == 0) {
            char typeText[kTypeTextBuffer] = "";
            if (types) {
                std::string text;
                // The type is read only in type mode; if it is not wanted or cannot be read,
                // typeText stays empty and the filter receives an empty string.
                if (platform::QueryTypeAttribute(current + name, text) == platform::kOk)
                    CopyText(typeText, sizeof typeText, text.c_str(), text.size());
                // AddType ignores names it already has, so many files of one type leave a single
                // entry.
                if (inst.ulCallerTypes == 0 && typeText[0] != '\0' && AddType(inst, typeText) != 0)
                    return FDERR_OUT_OF_MEMORY;
            }
            // The dialog procedure decides on each file; any answer other than 0 puts the name in
            // the list.
            if (send(dialog, FDLG_FILTER, fromPointer(name.c_str()), fromPointer(typeText)) != 0)
                send(files, msg::ListInsertItem, listindex::SortAscending,
                     fromPointer(name.c_str()));
        } else if (!keepDirectories) {
            // The sorter list holds nothing but the subdirectories, so the position it returns is
            // the rank among them. The directory list cannot sort for itself, as the chain on top
            // has to keep its order.
            const int position = static_cast<int>(send(
                sorter, msg::ListInsertItem, listindex::SortAscending, fromPointer(name.c_str())));
            // The chain takes the indexes 0 to cDirDepth. With a depth of 2, the first
            // subdirectory in sort order (position 0) goes to index 3.
            const int at = inst.cDirDepth + position + 1;
            const int inserted = static_cast<int>(
                send(directories, msg::ListInsertItem, at, fromPointer(name.c_str())));
            send(directories, msg::ListSetItemHandle, inserted, inst.cDirDepth + 1);
            const int width =
                textWidth(font, name) + kDirIndent * inst.cDirDepth + kDirSubdirectoryExtra;
            inst.cxDirItem = static_cast<std::uint16_t>(std::max<int>(inst.cxDirItem, width));
        }
    }
    handle.close();
    // The list is filled after the loop because the table is complete only once every file has
    // been seen.
    if (inst.ulCallerTypes == 0 && types)
        FillTypeList(dialog);
    return 0;
}

// --- Changing directory

void changeDirectory(Window dialog, FILEDLGINST& inst) {
    // Moves to the directory selected in the list: an item of the chain leads up or stays, an item
    // after it leads one level down. Failures of the drive or the refresh end the dialog, while a
    // path that is too long only shows a message.
    const Window list = item(dialog, DID_DIRECTORY_LB);
    const int selected = static_cast<int>(send(list, msg::ListQuerySelection, listindex::First, 0));
    if (selected < 0)
        return;
    std::string text = itemTextOf(list, selected);
    text.erase(0, text.find_first_not_of(' '));
    std::string directory;
    if (selected > inst.cDirDepth) {
        directory = std::string(inst.szDir) + text + "\\";
    } else {
        directory = "\\";
        for (int index = 1; index <= selected; ++index)
            directory += itemTextOf(list, index) + "\\";
    }
    // The length of drive, directory and terminating zero is tested before any state changes, so a
    // refused path leaves the dialog where it was.
    if (std::strlen(inst.szDrive) + directory.size() + 1 > kTextBuffer) {
        ShowNotification(dialog, ids::PathTooLong);
        return;
    }
    if (SwitchDrive(dialog, inst.szDrive) == 2) {
        EndDialogWith(dialog, FDERR_DRIVE_NOT_READY);
        return;
    }
    // The new directory and the pattern have to be stored before RefreshLists, which reads both
    // through the chain, the search and the filter.
    SetWithPrevious(inst.szDir, inst.szDirPrev, directory.c_str());
    RememberDirectory(inst, inst.szDrive, inst.szDir);
    TakePatternFromEntry(dialog);
    if (const int error = RefreshLists(dialog); error != 0) {
        EndDialogWith(dialog, error);
        return;
    }
    // An empty text makes SelectInList select the item of the current directory.
    SelectInList(dialog, DID_DIRECTORY_LB, "");
}

// --- Acting on the drop-down lists

void actOnDrive(Window dialog) {
    const Window combo = item(dialog, DID_DRIVE_CB);
    const int selected =
        static_cast<int>(send(combo, msg::ListQuerySelection, listindex::First, 0));
    if (selected < 0)
        return;
    std::string text = itemTextOf(combo, selected);
    // An item whose third character is a blank, such as C: followed by its label, is cut to C:.
    // Network names without a blank there are used whole.
    if (text.size() > 2 && text[2] == ' ')
        text.resize(2); // the volume label goes
    if (SwitchDrive(dialog, text.c_str()) == 2) {
        EndDialogWith(dialog, FDERR_DRIVE_NOT_READY);
        return;
    }
    // A wildcard still standing in the entry field becomes the pattern before the file list is
    // filled for the new drive.
    TakePatternFromEntry(dialog);
    if (const int error = RefreshLists(dialog); error != 0) {
        EndDialogWith(dialog, error);
        return;
    }
    SelectInList(dialog, DID_FILES_LB, entryNamePart(dialog).c_str());
    SelectInList(dialog, DID_DIRECTORY_LB, "");
}

// Makes the selected type the only marked one and refills the file list. The type, the marks and
// fTypeChosen must all be set before RefreshLists, because DefaultFilter reads the marks and
// scanDirectory restores the type from szType.
void actOnType(Window dialog, FILEDLGINST& inst) {
    const Window combo = item(dialog, DID_FILTER_CB);
    const int selected =
        static_cast<int>(send(combo, msg::ListQuerySelection, listindex::First, 0));
    if (selected < 0)
        return;
    const std::string text = itemTextOf(combo, selected);
    SetWithPrevious(inst.szType, inst.szTypePrev, text.c_str());
    ClearTypeMarks(inst);
    MarkType(inst, inst.szType, true);
    // Choosing the "all files" item clears the flag, which switches type matching off altogether.
    if (TypeTable* table = typeTable(inst))
        table->fTypeChosen = CompareNoCase(inst.szType, LibraryString(ids::AllFiles).c_str()) != 0;
    TakePatternFromEntry(dialog);
    // A change of type affects only the files, so the chain and the subdirectories stay.
    // RefreshLists clears the flag when it finishes.
    inst.fsState |= kStateKeepDirectories;
    if (const int error = RefreshLists(dialog); error != 0)
        EndDialogWith(dialog, error);
}

// A selection change in a drop-down list: acted on at once while the list
// is closed (or when the close asked for it), else kept for the close.
void dropDownSelected(Window dialog, FILEDLGINST& inst, int id) {
    // RefreshLists selects the current drive and type itself; acting on those selections would
    // start another change from inside the refresh.
    if (refreshing(inst))
        return;
    const bool showing = send(item(dialog, id), msg::ComboIsListShowing) != 0;
    if (showing && (inst.fsState & kStateActOnNext) == 0) {
        // The first change under an open list sets kStateChangePending, a later one
        // kStateFurtherPending. Only the latter makes dropDownClosed act, so browsing an open list
        // does not read a directory at each step.
        if (inst.fsState & kStateChangePending)
            inst.fsState |= kStateFurtherPending;
        else
            inst.fsState |= kStateChangePending;
        return;
    }
    // The request holds for one notification; left set, it would make the next change under an
    // open list act at once.
    inst.fsState &= ~kStateActOnNext;
    if (id == DID_DRIVE_CB)
        actOnDrive(dialog);
    else
        actOnType(dialog, inst);
}

void dropDownClosed(Window dialog, FILEDLGINST& inst, int id) {
    // dropDownProc reports the close before the class procedure carries it out, so the list may
    // still be showing. The notification is therefore posted for later, and kStateActOnNext lets
    // dropDownSelected act on it whatever the list's state.
    if (inst.fsState & kStateFurtherPending) {
        inst.fsState |= kStateActOnNext;
        post(dialog, msg::Control, makeParam(id, notify::ComboListSelect),
             static_cast<MsgParam>(item(dialog, id)));
    }
    inst.fsState &= ~(kStateChangePending | kStateFurtherPending);
}

// OK is enabled when the entry field has text or a file is selected. Cancel is a tab stop only
// while OK is disabled, which leaves a button the Tab key can reach.
void enableOk(Window dialog) {
    const bool entry = !itemText(dialog, DID_FILENAME_ED, kDialogTextLimit).empty();
    const bool file =
        send(item(dialog, DID_FILES_LB), msg::ListQuerySelection, listindex::First, 0) >= 0;
    const bool enabled = entry || file;
    enableItem(dialog, kIdOk, enabled);
    const Window cancel = item(dialog, kIdCancel);
    setWindowStyle(cancel, style::TabStop, enabled ? 0 : style::TabStop);
}

void entryChanged(Window dialog, FILEDLGINST& inst) {
    enableOk(dialog);
    // The program changes this text too, as fileSelected does. Only typing, with the focus in the
    // field, may clear the selections and replace the pattern.
    if (focusWindow() != item(dialog, DID_FILENAME_ED))
        return;
    deselectAll(item(dialog, DID_FILES_LB));
    deselectAll(item(dialog, DID_DIRECTORY_LB));
    const std::string name = entryNamePart(dialog);
    // A name without wildcards empties the pattern, which lets all names through at the next
    // refresh. The file list is not refilled here but only scrolled to the first match.
    if (hasWildcard(name.c_str()))
        SetWithPrevious(inst.szPattern, inst.szPatternPrev, name.c_str());
    else
        SetWithPrevious(inst.szPattern, inst.szPatternPrev, "");
    SelectInList(dialog, DID_FILES_LB, name.c_str());
}

void fileSelected(Window dialog, FILEDLGINST& inst) {
    enableOk(dialog);
    const Window files = item(dialog, DID_FILES_LB);
    // A selection made without the focus in the list must not overwrite what stands in the entry
    // field.
    if (focusWindow() != files)
        return;
    const int selected =
        static_cast<int>(send(files, msg::ListQuerySelection, listindex::First, 0));
    if (selected < 0)
        return;
    const std::string name = itemTextOf(files, selected);
    if (name.empty())
        return;
    deselectAll(item(dialog, DID_DIRECTORY_LB));
    // Setting the text may bring an entry change back to entryChanged. That stops at its focus
    // test, since the focus is in the file list, and so the file stays selected.
    setItemText(dialog, DID_FILENAME_ED, name);
    SetWithPrevious(inst.szFile, inst.szFilePrev, name.c_str());
    SetWithPrevious(inst.szPattern, inst.szPatternPrev, "");
}

// --- Subclasses

WindowProc comboClassProc = nullptr;
WindowProc listClassProc = nullptr;

// Turns the hiding of the list (mp1 of 0) into a notification for the dialog. It is sent, not
// posted, so dropDownClosed has finished before the class procedure closes the list. A control
// without an owner reports to its parent.
MsgResult dropDownProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::ComboShowList && mp1 == 0) {
        const Window owner = ownerOf(window) != kNoWindow ? ownerOf(window) : parentOf(window);
        send(owner, msg::Control, makeParam(windowId(window), kNotifyListClosed),
             static_cast<MsgParam>(window));
    }
    return callProc(comboClassProc, window, message, mp1, mp2);
}

// Lets the list be scrolled from the keyboard but not selected from: clicks and other keys sound
// the alarm and stop here, and messages other than these go to the class procedure.
MsgResult saveAsFileListProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::Button1Down:
    case msg::Button1DoubleClick:
        alarm(Alarm::Warning);
        return 1;
    case msg::Char: {
        const int flags = lowWord(mp1);
        // Key releases are swallowed silently, so one keystroke scrolls or sounds the alarm on the
        // press only.
        if (flags & keyflag::KeyUp)
            return 1;
        // A key that is no virtual key becomes 0 and ends in the default case with the alarm.
        const int key = (flags & keyflag::VirtualKey) ? highWord(mp2) : 0;
        int code = 0;
        switch (key) {
        case vkey::PageUp:
            code = scroll::PageUp;
            break;
        case vkey::PageDown:
            code = scroll::PageDown;
            break;
        case vkey::Up:
            code = scroll::LineUp;
            break;
        case vkey::Down:
            code = scroll::LineDown;
            break;
        // Tab keys reach the class procedure, as swallowing them here would keep the focus from
        // leaving the list.
        case vkey::Tab:
        case vkey::BackTab:
            return callProc(listClassProc, window, message, mp1, mp2);
        default:
            alarm(Alarm::Warning);
            return 1;
        }
        // The key becomes a scroll message to the list itself, with the scroll code in the high
        // word, and no selection moves.
        send(window, msg::VScroll, windowId(window), makeParam(0, code));
        return 1;
    }
    default:
        return callProc(listClassProc, window, message, mp1, mp2);
    }
}

} // namespace

// --- The type table

int AllocateTypeTable(FILEDLGINST& inst) {
    // If the table is allocated but its array is not, pTypeTable stays set with pEntries at 0.
    // emptyTypeTable allows for that state.
    inst.pTypeTable = SpaceAllocate(inst, sizeof(TypeTable));
    TypeTable* table = typeTable(inst);
    if (table == nullptr)
        return FDERR_OUT_OF_MEMORY;
    table->cLimit = kTypeLimitStep;
    table->cbArray = kTypeArrayStep;
    table->pEntries = SpaceAllocate(inst, kTypeArrayStep);
    return table->pEntries == 0 ? FDERR_OUT_OF_MEMORY : 0;
}

void FreeTypeTable(FILEDLGINST& inst) {
    TypeTable* table = typeTable(inst);
    if (table == nullptr)
        return;
    // The names are found through the array and the array through the table, so they are freed in
    // that order.
    emptyTypeTable(inst);
    SpaceFree(inst, table->pEntries);
    SpaceFree(inst, inst.pTypeTable);
}

// Returns 0 when the name was added and also when it is blank or already known, so an error means
// that no table or no memory was available.
int AddType(FILEDLGINST& inst, const char* text) {
    TypeTable* table = typeTable(inst);
    if (table == nullptr)
        return FDERR_OUT_OF_MEMORY;
    char name[kTextBuffer];
    CopyText(name, sizeof name, text, std::strlen(text));
    // Blanks are trimmed before the comparison, so names differing only in outer blanks or letter
    // case share one entry.
    TrimBlanks(name, kTrimLeading | kTrimTrailing);
    if (name[0] == '\0')
        return 0;
    TypeEntry* entries = typeEntries(*table);
    for (std::uint32_t i = 0; i < table->cTypes; ++i) {
        if (CompareNoCase(typeName(entries[i]), name) == 0)
            return 0;
    }
    // At 29 entries an array of 60 is allocated and the old one copied over. The old array is
    // freed only after the copy, so a failed allocation leaves the table as it was.
    if (table->cTypes >= table->cLimit) {
        const std::uint32_t grown = table->cbArray + kTypeArrayStep;
        const std::uint32_t address = SpaceAllocate(inst, grown);
        auto* larger = SpaceAs<TypeEntry>(address);
        if (larger == nullptr)
            return FDERR_OUT_OF_MEMORY;
        std::memcpy(larger, entries, table->cTypes * sizeof(TypeEntry));
        SpaceFree(inst, table->pEntries);
        table->pEntries = address;
        table->cbArray = grown;
        table->cLimit += kTypeLimitStep;
        entries = larger;
    }
    // The name is copied into the instance's space before the count goes up, so a failure here
    // adds no half-filled entry and the caller's text need not outlive the call.
    const std::uint32_t copy = SpaceCopy(inst, name);
    if (copy == 0)
        return FDERR_OUT_OF_MEMORY;
    entries[table->cTypes] = TypeEntry{copy, 0};
    ++table->cTypes;
    return 0;
}

// Sets or clears the mark DefaultFilter looks for. Letter case is ignored, and a text that is not
// in the table changes nothing.
void MarkType(FILEDLGINST& inst, const char* text, bool value) {
    TypeTable* table = typeTable(inst);
    if (table == nullptr)
        return;
    TypeEntry* entries = typeEntries(*table);
    for (std::uint32_t i = 0; i < table->cTypes; ++i) {
        if (CompareNoCase(typeName(entries[i]), text) == 0)
            entries[i].fSelected = value ? 1 : 0;
    }
}

void ClearTypeMarks(FILEDLGINST& inst) {
    TypeTable* table = typeTable(inst);
    if (table == nullptr)
        return;
    TypeEntry* entries = typeEntries(*table);
    for (std::uint32_t i = 0; i < table->cTypes; ++i)
        entries[i].fSelected = 0;
}

void FillTypeList(Window dialog) {
    FILEDLGINST* inst = InstanceOf(dialog);
    if (inst == nullptr)
        return;
    const std::string allFiles = LibraryString(ids::AllFiles);
    // An empty type stands for "all files", which is stored by name so that later comparisons with
    // that text succeed.
    if (inst->szType[0] == '\0')
        SetText(inst->szType, allFiles.c_str());
    const Window list = item(dialog, DID_FILTER_CB);
    send(list, msg::ListDeleteAll);
    if (TypeTable* table = typeTable(*inst)) {
        const TypeEntry* entries = typeEntries(*table);
        for (std::uint32_t i = 0; i < table->cTypes; ++i) {
            const char* name = typeName(entries[i]);
            // A name is left out if an item already begins with it, since the search is by prefix.
            if (findPrefix(list, name) < 0)
                send(list, msg::ListInsertItem, listindex::SortAscending, fromPointer(name));
        }
        table->fTypeChosen = CompareNoCase(inst->szType, allFiles.c_str()) != 0;
    }
    // Inserted at index 0 after the sorted items, so it heads the list whatever its place in the
    // alphabet would be.
    send(list, msg::ListInsertItem, 0, fromPointer(allFiles.c_str()));
    // A type that is not in the list falls back to item 0, the "all files" entry.
    const int chosen = findPrefix(list, inst->szType);
    send(list, msg::ListSelectItem, chosen < 0 ? 0 : chosen, 1);
}

// --- The drive list

int AddDriveEntry(Window dialog, const char* name, bool select, int replace) {
    // Adds or updates one entry and returns its index, or -1 without an instance. An index in
    // replace overwrites that item, kReplaceOwnEntry overwrites the item beginning with name, and
    // -1 adds the name unless it is already there.
    FILEDLGINST* inst = InstanceOf(dialog);
    if (inst == nullptr)
        return -1;
    const Window list = item(dialog, DID_DRIVE_CB);
    std::string text = name;
    int index = 0;
    bool flag = false;
    const int kind = LookUpDrive(*inst, name, &index, &flag);
    if (kind == 1) {
        if (const char* label = SpaceAs<char>(inst->aDrive[index].pszLabel))
            text += LibraryString(ids::LabelOpen) + label + LibraryString(ids::LabelClose);
    } else if (kind == 0 && std::strlen(name) < kNetNameBuffer) {
        // A network name joins the first free slot; one longer than a slot
        // holds is offered in the list all the same.
        for (NetDriveEntry& slot : inst->aNetDrive) {
            // With no free slot left, the loop ends without storing the name, which still goes
            // into the list below.
            if (slot.fUsed == 0) {
                SetText(slot.szName, name);
                slot.fUsed = 1;
                break;
            }
        }
    }
    int position = replace;
    if (replace == kReplaceOwnEntry)
        position = findPrefix(list, name);
    if (position >= 0) {
        send(list, msg::ListSetItemText, position, fromPointer(text.c_str()));
    } else {
        // Reached when there is nothing to overwrite. An entry already beginning with the name
        // keeps its text, and its index is returned.
        position = findPrefix(list, name);
        if (position < 0)
            position = static_cast<int>(send(list, msg::ListInsertItem, listindex::SortAscending,
                                             fromPointer(text.c_str())));
    }
    if (select) {
        // Selecting it here is no choice of the user's to act on.
        const std::uint16_t state = inst->fsState;
        inst->fsState |= kStateRefreshing;
        send(list, msg::ListSelectItem, position, 1);
        // The saved state is put back instead of clearing the flag, so that a call made during a
        // refresh does not end the refresh's protection.
        inst->fsState = state;
    }
    return position;
}

void FillDriveList(Window dialog) {
    FILEDLGINST* inst = InstanceOf(dialog);
    if (inst == nullptr)
        return;
    send(item(dialog, DID_DRIVE_CB), msg::ListDeleteAll);
    // Slot 0 is passed over; the drives are looked up from slot 1 on.
    for (int drive = 1; drive < kDriveSlots; ++drive) {
        if (inst->aDrive[drive].fPresent != 0)
            AddDriveEntry(dialog, inst->aDrive[drive].szText, false, -1);
    }
}

// Scrolls a list to the first item beginning with text and returns 1 if there is one. Only the
// directory list also gets a selection; in other lists the item is just brought to the top.
int SelectInList(Window dialog, int controlId, const char* text) {
    FILEDLGINST* inst = InstanceOf(dialog);
    const Window list = item(dialog, controlId);
    const bool directories = controlId == DID_DIRECTORY_LB;
    int found = text[0] != '\0' ? findPrefix(list, text) : -1;
    int top = found >= 0 ? found : 0;
    // Without a text, the directory list goes to the current directory, whose index equals
    // cDirDepth.
    if (directories && text[0] == '\0' && inst != nullptr)
        top = inst->cDirDepth;
    // An empty or shorter list is not scrolled, as the index would lie past its end.
    if (send(list, msg::ListQueryItemCount) > top)
        send(list, msg::ListSetTopIndex, top);
    if (directories)
        send(list, msg::ListSelectItem, top, 1);
    return found >= 0 ? 1 : 0;
}

void TakePatternFromEntry(Window dialog) {
    FILEDLGINST* inst = InstanceOf(dialog);
    if (inst == nullptr)
        return;
    const std::string name = entryNamePart(dialog);
    // A name without wildcards leaves the pattern in force, unlike in entryChanged, where it
    // clears it.
    if (hasWildcard(name.c_str()))
        SetWithPrevious(inst->szPattern, inst->szPatternPrev, name.c_str());
}

// --- Refreshing

int RefreshLists(Window dialog) {
    // Brings the drive, directory, file and type lists into line with the instance and returns 0
    // or the error of the scan. Callers set szDrive, szDir, szType and szPattern beforehand.
    FILEDLGINST* inst = InstanceOf(dialog);
    FILEDIALOGREC* record = RecordOf(dialog);
    if (inst == nullptr || record == nullptr)
        return FDERR_OUT_OF_MEMORY;
    // A call that arrives during a refresh returns at once with success, which prevents recursion
    // through the notifications.
    if (refreshing(*inst))
        return 0;
    inst->fsState |= kStateRefreshing;
    const Pointer before = currentPointer();
    setPointer(systemPointer(SystemPointer::Wait));

    const Window drives = item(dialog, DID_DRIVE_CB);
    const int drive = findPrefix(drives, inst->szDrive);
    if (drive >= 0)
        send(drives, msg::ListSelectItem, drive, 1);
    const Window files = item(dialog, DID_FILES_LB);
    const Window directories = item(dialog, DID_DIRECTORY_LB);
    // Painting is held back while the lists are emptied and refilled, which would otherwise
    // flicker.
    enableUpdate(files, false);
    enableUpdate(directories, false);
    if ((inst->fsState & kStateKeepDirectories) == 0)
        fillDirectoryChain(dialog, *inst);
    // The error is kept rather than returned here, so that painting, the pointer and the state
    // flags are restored on failure too.
    const int error = scanDirectory(dialog, *inst, *record);

    enableUpdate(files, true);
    enableUpdate(directories, true);
    setPointer(before != 0 ? before : systemPointer(SystemPointer::Arrow));
    inst->fsState &= ~(kStateRefreshing | kStateKeepDirectories);
    return error;
}

MsgResult DefaultFilter(Window dialog, const char* name, const char* type) {
    FILEDLGINST* inst = InstanceOf(dialog);
    FILEDIALOGREC* record = RecordOf(dialog);
    if (inst == nullptr || record == nullptr)
        return 0;
    // An empty pattern matches every name.
    bool nameMatch = inst->szPattern[0] == '\0';
    if (!nameMatch) {
        // A name matches if editing it with the pattern leaves it unchanged, letter case aside.
        // Should the editing turn README into README., the added dot is dropped again; a name that
        // itself ends in a dot keeps it.
        std::string edited = platform::EditName(name, inst->szPattern);
        if (!edited.empty() && edited.back() == '.' && std::strlen(name) > 0 &&
            name[std::strlen(name) - 1] != '.')
            edited.pop_back();
        nameMatch = CompareNoCase(edited.c_str(), name) == 0;
    }
    bool typeMatch = true;
    const TypeTable* table = typeTable(*inst);
    // Types count only once one is chosen; then a file needs the name of a marked entry, and a
    // file without a type fails.
    if (table != nullptr && table->fTypeChosen) {
        typeMatch = false;
        const TypeEntry* entries = typeEntries(*table);
        for (std::uint32_t i = 0; i < table->cTypes; ++i) {
            if (entries[i].fSelected && CompareNoCase(typeName(entries[i]), type) == 0)
                typeMatch = true;
        }
    }
    // A union needs a chosen type; with none, the pattern alone decides.
    if ((record->flStyle & FD_FILTER_UNION) && table != nullptr && table->fTypeChosen)
        return nameMatch || typeMatch ? 1 : 0;
    return nameMatch && typeMatch ? 1 : 0;
}

// --- Drawing the directory list

void MeasureDirectoryFont(Window dialog) {
    FILEDLGINST* inst = InstanceOf(dialog);
    if (inst == nullptr)
        return;
    const FontMetrics metrics = fontMetrics(listFont(item(dialog, DID_DIRECTORY_LB)));
    // The item height covers the font's tallest line, and the descender is what DrawDirectoryItem
    // adds to the bottom edge to find the baseline.
    inst->cyItem = static_cast<std::uint16_t>(metrics.maxBaselineExtent);
    inst->cyDescender = static_cast<std::uint16_t>(metrics.descender);
}

// With a depth of 2, levels 0 and 1 are above the current directory, level 2 is the current one
// and level 3 a subdirectory.
int DirectoryPicture(int level, int depth) {
    if (level < depth)
        return kPictureAbove;
    return level == depth ? kPictureCurrent : kPictureSubdirectory;
}

// Draws one item of the directory list and returns 1, or 0 if there is no instance or nothing to
// paint with.
MsgResult DrawDirectoryItem(Window dialog, MsgParam mp2) {
    FILEDLGINST* inst = InstanceOf(dialog);
    auto* owner = toPointer<OwnerItem>(mp2);
    if (inst == nullptr || owner == nullptr || owner->painter == nullptr)
        return 0;
    const int level = static_cast<int>(owner->itemHandle);
    const int picture = DirectoryPicture(level, inst->cDirDepth);
    const int background = owner->selected ? colour::HighlightBackground : colour::DialogBackground;
    const int foreground = owner->selected ? colour::HighlightForeground : colour::WindowText;
    // The flags are cleared only after the colours are chosen from them; the highlight is painted
    // here as part of the background.
    owner->selected = false;
    owner->selectedBefore = false;
    Painter& painter = *owner->painter;
    painter.fillRect(owner->rect, background);
    const int x = owner->rect.left + kDirIndent * level + kDirPictureX;
    // Coordinates grow upwards, so the baseline lies above the bottom edge by the height of the
    // descender.
    const int y = owner->rect.bottom + inst->cyDescender;
    // The picture is loaded for each drawing and destroyed at the end. If it cannot be loaded, the
    // name is still drawn in its usual place.
    const Pointer pointer = loadPointer(LibraryResources(), picture);
    if (pointer != 0)
        painter.drawPointer(pointer, x, owner->rect.bottom + 1);
    const std::string text = itemTextOf(owner->list, owner->item);
    painter.drawTextClipped(owner->rect, x + kDirTextOffset, y, text, foreground, background);
    destroyPointer(pointer);
    return 1;
}

// --- Notifications

MsgResult ControlNotification(Window dialog, MsgParam mp1, MsgParam mp2) {
    FILEDLGINST* inst = InstanceOf(dialog);
    // Once the dialog is ending, late notifications must not start another refresh.
    if (inst == nullptr || (inst->fsState & kStateEnding) != 0)
        return 0;
    (void)mp2;
    const int id = lowWord(mp1);
    const int code = highWord(mp1);
    switch (id) {
    case DID_FILENAME_ED:
        if (code == notify::EntryChange && !refreshing(*inst))
            entryChanged(dialog, *inst);
        break;
    case DID_DRIVE_CB:
    case DID_FILTER_CB:
        if (code == notify::ComboListSelect) {
            dropDownSelected(dialog, *inst, id);
        } else if (code == notify::ComboEnter &&
                   send(item(dialog, id), msg::ComboIsListShowing) != 0) {
            // The toolkit also tells of a choice once its list has closed and
            // the change was acted on; only an open list has one pending.
            inst->fsState |= kStateFurtherPending;
            // This hide message passes through dropDownProc, which sends kNotifyListClosed, and
            // dropDownClosed then posts the selection to act on. The flag has to be set before
            // this call, because all but the posted part happens inside it.
            send(item(dialog, id), msg::ComboShowList, 0, 0);
        } else if (code == kNotifyListClosed) {
            dropDownClosed(dialog, *inst, id);
        }
        break;
    case DID_DIRECTORY_LB:
        // Selecting a directory drops the file selection, but only with the focus here, since
        // SelectInList also selects in this list.
        if (code == notify::ListSelect && focusWindow() == item(dialog, DID_DIRECTORY_LB))
            deselectAll(item(dialog, DID_FILES_LB));
        else if (code == notify::ListEnter)
            changeDirectory(dialog, *inst);
        break;
    case DID_FILES_LB:
        if (code == notify::ListSelect && !refreshing(*inst))
            fileSelected(dialog, *inst);
        else if (code == notify::ListEnter)
            send(dialog, msg::Command, kIdOk, makeParam(source::Other, 0));
        // Opening a file from the list takes the same path as the OK button.
        break;
    default:
        break;
    }
    return 0;
}

void SubclassSaveAsFileList(Window dialog) {
    const Window files = item(dialog, DID_FILES_LB);
    setPresParamColour(files, presparam::Foreground, kGreyForeground);
    const WindowProc previous = subclassWindow(files, saveAsFileListProc);
    // The first procedure is kept. If the same list were subclassed again, previous would be
    // saveAsFileListProc, and storing it would make that procedure call itself without end.
    if (listClassProc == nullptr)
        listClassProc = previous;
}

void SubclassDropDowns(Window dialog) {
    // Both drop-down lists share one saved procedure, so they have to be controls of the same
    // window class.
    for (const int id : {DID_DRIVE_CB, DID_FILTER_CB}) {
        const WindowProc previous = subclassWindow(item(dialog, id), dropDownProc);
        if (comboClassProc == nullptr)
            comboClassProc = previous;
    }
}

} // namespace stddlgs
