// The file dialog's call, its dialog procedure, initialisation, ending and
// the OK button.  Each dialog keeps its state in a storage space of its own;
// the library-wide lock serialises initialisation across all processes.

#include "stddlgs/filedlg_internal.h"

#include "stddlgs/nls.h"

#include "platform/dosfs.h"
#include "platform/segments.h"
#include "stgpool/stgpool.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace stddlgs {

namespace {

using namespace winsys;

// Shows a file dialog for a caller who describes it in a FILEDIALOGREC and reads the outcome from
// the same record. WINFILEDLG puts the instance data in a new storage space, takes the init lock
// and loads the template; InitDialog then brings control to initialise, which ties record and
// instance to the window and releases the lock. OK, cancel and errors all finish in EndDialogWith,
// while the Destroy message ends the storage space. The record must therefore stay valid as long
// as the window, and no instance pointer may be used after destruction.
constexpr int kRecordPointer = 0;   // window word of the record
constexpr int kInstancePointer = 4; // window word of the instance data
// Compared with the caller's cbRecord, so a record of another layout is refused.
constexpr std::uint32_t kRecordSize = sizeof(FILEDIALOGREC);
constexpr std::uint32_t kWorkBuffer = 260;
// okMultiple reserves 8 bytes a name plus these 16, more than the 4-byte addresses and the closing
// zero take up.
constexpr std::uint32_t kListOverhead = 16;
constexpr std::uint32_t kListSlotBytes = 8;

// Kept per thread. It serves the one failure that has no record to report in, a null record
// pointer, and whatever SetLastErrorInfo is given.
thread_local std::uint32_t lastError = 0;
// True while this thread initialises a dialog and holds the library lock.
thread_local bool holdingInitLock = false;
// Set just around initialiseSteps. EndDialogWith reads it to know that a modeless dialog is still
// being loaded and must not be destroyed yet.
thread_local bool initialisingHere = false;
// The storage space the last destroyed dialog of this thread ended.
thread_local std::uint32_t endedSpace = 0;

// Lists handed out to callers of this process, by segment.
std::mutex listMutex;
// WINFREEFILEDLGLIST frees a segment only if it is found here, so a foreign address or a list
// already freed is refused.
std::set<platform::SegmentHandle> handedOutLists;

// Template modules programs made known for FD_CUSTOM.
std::mutex moduleMutex;
// A handle is the index here plus 1. Entries are never removed or moved, so handles stay valid.
std::vector<const ResourceModule*> templateModules;

// Record fields hold segmented addresses, not pointers. Address 0 means that the caller left the
// field out, and becomes a null pointer.
const char* farText(std::uint32_t address) {
    return address == 0 ? nullptr : static_cast<const char*>(platform::SegmentPointer(address));
}

const std::uint32_t* farArray(std::uint32_t address) {
    return address == 0 ? nullptr
                        : static_cast<const std::uint32_t*>(platform::SegmentPointer(address));
}

// The record's field is the address of a place that holds the procedure's pointer, not the
// procedure itself, hence the extra step. The pointer is copied bytewise, which needs no alignment
// of that place.
WindowProc userProcedure(const FILEDIALOGREC& record) {
    const void* slot =
        record.pfnUserProc == 0 ? nullptr : platform::SegmentPointer(record.pfnUserProc);
    WindowProc procedure = nullptr;
    if (slot != nullptr)
        std::memcpy(&procedure, slot, sizeof procedure);
    return procedure;
}

bool exactlyOneMode(std::uint32_t style) {
    // Comparing the two tests as truth values makes this an exclusive or: both flags set fails
    // just as neither does.
    return ((style & FD_OPEN) != 0) != ((style & FD_SAVE_AS) != 0);
}

// May be called more than once: the thread's own flag turns the second call into nothing.
// WINFILEDLG relies on this when loading fails, as it cannot tell whether initialise ran and
// released the lock already.
void releaseInitLock() {
    if (!holdingInitLock)
        return;
    // The initialising flag is cleared while the lock is still held, so the next holder cannot
    // have its own setting overwritten.
    SetInitialising(false);
    holdingInitLock = false;
    if (platform::FastSafeRamSem* lock = InitLock())
        platform::ReleaseFastSafeRamSem(lock);
}

int messageForCode(int code) {
    switch (code) {
    case 1:
    case kNameBadDrive:
        return ids::InvalidDrive;
    case kNameBadName:
        return ids::InvalidDriveOrDirectory;
    case kNameBadExtension:
        return ids::InvalidFile;
    case kNameBadNetwork:
        return ids::InvalidNetwork;
    case kNameAboveRoot:
    case kNameBadDirectory:
        return ids::InvalidDirectory;
    default:
        return ids::InvalidPath;
    }
}

// --- Initialisation steps

int checkTemplate(Window dialog) {
    if (item(dialog, kIdOk) == kNoWindow || item(dialog, kIdCancel) == kNoWindow)
        return FDERR_STYLE_OR_TEMPLATE;
    // Every identifier in this range must exist, so a custom template has to carry all of these
    // controls, even those it does not want to show.
    for (int id = DID_FILENAME_TXT; id <= DID_FILES_LB; ++id) {
        if (item(dialog, id) == kNoWindow)
            return FDERR_STYLE_OR_TEMPLATE;
    }
    // An extra list box of no size, made here so that templates need not contain it.
    createWindow(dialog, controlclass::ListBox, "", 0, 0, 0, 0, 0, dialog, kSortListId);
    return 0;
}

void putInTexts(Window dialog, const FILEDIALOGREC& record) {
    for (const int command : {syscmd::Size, syscmd::Minimize, syscmd::Maximize, syscmd::Restore})
        removeSystemCommand(dialog, command);
    if (const char* ok = farText(record.pszOkText))
        setItemText(dialog, kIdOk, ok);
    // A custom template keeps its own wording. The standard one is worded for opening and gets the
    // save texts here.
    if ((record.flStyle & FD_SAVE_AS) && !(record.flStyle & FD_CUSTOM)) {
        setWindowText(dialog, LibraryString(ids::SaveAsTitle));
        setItemText(dialog, DID_FILTER_TXT, LibraryString(ids::SaveAsType));
        setItemText(dialog, DID_FILENAME_TXT, LibraryString(ids::SaveAsName));
    }
    // Comes after the save texts so that the caller's caption wins over the library's title.
    if (const char* caption = farText(record.pszCaption))
        setWindowText(dialog, caption);
    showItem(dialog, DID_HELP_PB, (record.flStyle & FD_HELP_BUTTON) != 0);
    showItem(dialog, DID_APPLY_PB, (record.flStyle & FD_APPLY_BUTTON) != 0);
    sendItem(dialog, DID_FILENAME_ED, msg::EntrySetTextLimit, kDialogTextLimit);
}

// Sets szDrive and szDir to a drive (or network name) and its directory.
int takeDrive(Window dialog, FILEDLGINST& inst, const char* name) {
    SetText(inst.szDrive, name);
    int index = 0;
    bool present = false;
    if (LookUpDrive(inst, name, &index, &present) != 1) {
        SetText(inst.szDir, RememberedDirectory(inst, name));
        return 0;
    }
    if (CheckDriveReady(dialog, index) == 0)
        return FDERR_DRIVE_NOT_READY;
    inst.iCurDrive = static_cast<std::uint16_t>(index);
    // A directory already noted for this drive in the dialog's table comes first; otherwise the
    // drive's current directory is used.
    const char* remembered = SpaceAs<char>(inst.aDrive[index].pszCurDir);
    SetText(inst.szDir, remembered != nullptr ? remembered : CurrentDirOfDrive(index).c_str());
    RememberDirectory(inst, name, inst.szDir);
    return 0;
}

// True only if the network part makes up the whole text, so a network name followed by a directory
// or file does not pass.
bool isNetworkName(const char* text) {
    char net[kPathBuffer];
    return ValidateName(text) == 0 && ExtractParts(text, kPartNet, sizeof net, net) == 0 &&
           std::strcmp(net, text) == 0;
}

// Works from the weakest source to the strongest: first the record's initial drive or else the
// current one, then whatever parts szFileName itself contains. With initial drive C: and a file
// name that begins with D:, the dialog starts on D:.
int initialDriveAndName(Window dialog, FILEDLGINST& inst, FILEDIALOGREC& record) {
    if (const char* drive = farText(record.pszInitialDrive)) {
        int index = 0;
        bool present = false;
        const bool letter = LookUpDrive(inst, drive, &index, &present) == 1 && present;
        if (!letter && !isNetworkName(drive))
            return FDERR_INVALID_DRIVE;
        if (std::strlen(drive) >= kTextBuffer)
            return FDERR_INVALID_DRIVE;
        if (const int error = takeDrive(dialog, inst, drive); error != 0)
            return error;
    } else {
        const int current = platform::CurrentDrive();
        if (const int error = takeDrive(dialog, inst, inst.aDrive[current].szText); error != 0)
            return error;
    }

    // The caller's text is kept as given, because cancelling puts it back into the record. The
    // last byte is forced to zero in case the caller's field is not terminated.
    std::memcpy(inst.szStartName, record.szFileName, sizeof record.szFileName);
    inst.szStartName[sizeof inst.szStartName - 1] = '\0';
    char name[kPathBuffer];
    // The length is bounded for the same reason: an unterminated field must not be read past the
    // buffer size.
    CopyText(name, sizeof name, record.szFileName, strnlen(record.szFileName, kPathBuffer - 1));
    if (name[0] != '\0') {
        if (ValidateName(name) != 0)
            return FDERR_INVALID_FILENAME;
        char part[kPathBuffer];
        if (ExtractParts(name, kPartDriveOrNet, kTextBuffer, part) == 0) {
            if (const int error = takeDrive(dialog, inst, part); error != 0)
                return error;
        }
        // ExtractParts answers 0 when the part was found and 2 when it does not fit; any other
        // answer leaves the directory takeDrive chose.
        const int directory = ExtractParts(name, kPartDirectory, kTextBuffer, part);
        if (directory == 2)
            return FDERR_NAME_OVERFLOW;
        if (directory == 0)
            SetText(inst.szDir, part);
        if (ExtractParts(name, kPartName, kTextBuffer, part) == 0) {
            // A name with wildcards is a filter for the file list, not a file: *.TXT goes to
            // szPattern, while A.TXT goes to szFile.
            if (FindChar(part, '*') != kNoPosition || FindChar(part, '?') != kNoPosition)
                SetText(inst.szPattern, part);
            else
                SetText(inst.szFile, part);
        }
    }
    char full[kPathBuffer];
    // The directory may have come from the caller in relative form. Drive and directory are
    // joined, qualified as one path and split again, so that szDrive and szDir end up complete.
    const std::string current = std::string(inst.szDrive) + inst.szDir;
    if (current.size() + 1 > sizeof full)
        return FDERR_NAME_OVERFLOW;
    std::memcpy(full, current.c_str(), current.size() + 1);
    if (const int error = QualifyName(full, sizeof full, QualifyContextOf(inst)); error != 0)
        return error;
    char part[kPathBuffer];
    if (ExtractParts(full, kPartDriveOrNet, kTextBuffer, part) == 0)
        SetText(inst.szDrive, part);
    if (ExtractParts(full, kPartDirectory, kTextBuffer, part) != 0)
        return FDERR_INVALID_DRIVE;
    SetText(inst.szDir, part);
    RememberDirectory(inst, inst.szDrive, inst.szDir);
    return 0;
}

int initialTypes(FILEDLGINST& inst, const FILEDIALOGREC& record) {
    if (const char* type = farText(record.pszInitialType)) {
        if (std::strlen(type) >= kTextBuffer)
            return FDERR_INVALID_TYPE;
        SetText(inst.szType, type);
    }
    if (const std::uint32_t* list = farArray(record.papszTypeList)) {
        std::uint32_t count = 0;
        while (list[count] != 0) {
            // Counted before anything is added, so a list that is too long adds no types at all.
            // Exactly kMaxCallerTypes entries are still accepted.
            if (++count > kMaxCallerTypes)
                return FDERR_TOO_MANY_TYPES;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            if (const char* name = farText(list[i])) {
                if (AddType(inst, name) != 0)
                    return FDERR_OUT_OF_MEMORY;
            }
        }
        inst.ulCallerTypes = count;
    }
    // Must follow the additions, so that an initial type which is also in the caller's list can be
    // found and marked there.
    MarkType(inst, inst.szType, true);
    return 0;
}

// Fills the drive list from the caller's names, or from the system's drives if there is no list or
// it holds nothing but blank entries.
int fillDriveListFromRecord(Window dialog, FILEDLGINST& inst, const FILEDIALOGREC& record) {
    bool added = false;
    if (const std::uint32_t* list = farArray(record.papszDriveList)) {
        for (std::uint32_t i = 0; list[i] != 0; ++i) {
            const char* entry = farText(list[i]);
            if (entry == nullptr)
                continue;
            // Checked before the copy, since the name goes into a buffer of kTextBuffer bytes
            // including the closing zero.
            if (std::strlen(entry) >= kTextBuffer)
                return FDERR_INVALID_DRIVE;
            char name[kTextBuffer];
            SetText(name, entry);
            TrimBlanks(name, kTrimLeading | kTrimTrailing);
            if (name[0] == '\0')
                continue;
            AddDriveEntry(dialog, name, false, -1);
            added = true;
        }
    }
    if (!added)
        FillDriveList(dialog);
    // The current drive is added in either case, so it is in the list even if the caller did not
    // name it.
    AddDriveEntry(dialog, inst.szDrive, true, -1);
    if (inst.szDrivePrev[0] != '\0')
        AddDriveEntry(dialog, inst.szDrivePrev, false, -1);
    return 0;
}

// At the start there is no earlier choice, so the previous texts are set equal to the current
// ones. Restoring them then changes nothing.
void savePreviousTexts(FILEDLGINST& inst) {
    SetText(inst.szDirPrev, inst.szDir);
    SetText(inst.szFilePrev, inst.szFile);
    SetText(inst.szDrivePrev, inst.szDrive);
    SetText(inst.szTypePrev, inst.szType);
    SetText(inst.szPatternPrev, inst.szPattern);
}

// Runs the steps in an order they depend on and stops at the first error, which initialise passes
// to EndDialogWith. Controls are checked before they are used, drives are known before names are
// resolved, and the lists are filled last, from the finished state.
int initialiseSteps(Window dialog, FILEDLGINST& inst, FILEDIALOGREC& record) {
    if (const int error = checkTemplate(dialog); error != 0)
        return error;
    if (SpaceAllocate(inst, kWorkBuffer) == 0)
        return FDERR_OUT_OF_MEMORY;
    // Stays set while the controls are given their first contents and the caller's procedure sees
    // InitDialog; fsState is cleared just before the real refresh.
    inst.fsState |= kStateRefreshing;
    // The list box style is changed while the list is still empty, before any item or selection
    // exists.
    if (record.flStyle & FD_MULTIPLE)
        setWindowStyle(item(dialog, DID_FILES_LB), liststyle::MultipleSel, liststyle::MultipleSel);
    if (AllocateTypeTable(inst) != 0)
        return FDERR_OUT_OF_MEMORY;
    if (record.cbRecord != kRecordSize)
        return FDERR_RECORD_SIZE;
    if (!exactlyOneMode(record.flStyle))
        return FDERR_STYLE_OR_TEMPLATE;
    putInTexts(dialog, record);

    FillDriveTable(inst, (record.flStyle & FD_PRELOAD_VOLUMES) != 0);
    const int current = platform::CurrentDrive();
    if (CheckDriveReady(dialog, current) == 0)
        return FDERR_DRIVE_NOT_READY;
    if (const int error = initialDriveAndName(dialog, inst, record); error != 0)
        return error;
    if (inst.iCurDrive != 0)
        RefreshVolumeLabel(inst, inst.iCurDrive);
    if (const int error = initialTypes(inst, record); error != 0)
        return error;

    FillTypeList(dialog);
    // The entry field shows the file name if there is one and otherwise the pattern, and its text
    // is selected so that typing replaces it.
    setItemText(dialog, DID_FILENAME_ED, inst.szFile[0] != '\0' ? inst.szFile : inst.szPattern);
    sendItem(dialog, DID_FILENAME_ED, msg::EntrySetSelection, makeParam(0, kDialogTextLimit));
    if (const int error = fillDriveListFromRecord(dialog, inst, record); error != 0)
        return error;
    savePreviousTexts(inst);

    if ((record.flStyle & FD_SAVE_AS) && !(record.flStyle & FD_ENABLE_FILE_LIST))
        SubclassSaveAsFileList(dialog);
    SubclassDropDowns(dialog);

    if (record.flStyle & FD_CENTER)
        centreOnOwner(dialog, static_cast<Window>(inst.hwndOwner));
    else
        moveWindow(dialog, record.xPos, record.yPos);
    MeasureDirectoryFont(dialog);

    // The caller's procedure is put in front only now, so it finds the controls already filled.
    // Its InitDialog has mp2 0; when it passes that on, WINDEFFILEDLGPROC returns at once and does
    // not initialise a second time.
    if (const WindowProc procedure = userProcedure(record)) {
        subclassWindow(dialog, procedure);
        send(dialog, msg::InitDialog, 0, 0);
    }

    inst.fsState = 0;
    if (const int error = RefreshLists(dialog); error != 0)
        return error;
    SelectInList(dialog, DID_DIRECTORY_LB, "");
    return 0;
}

// Takes the record from PendingRecord, as the creation parameter mp2 has room only for the
// instance. Both are valid here because WINFILEDLG holds the lock from setting the record until
// this method releases it.
MsgResult initialise(Window dialog, MsgParam mp2) {
    if (Initialising())
        return 0;
    SetInitialising(true);
    const Pointer before = currentPointer();
    setPointer(systemPointer(SystemPointer::Wait));

    FILEDIALOGREC* record = PendingRecord();
    auto* inst = toPointer<FILEDLGINST>(mp2);
    // The window words are set before any step runs, since RecordOf and InstanceOf, and through
    // them EndDialogWith, depend on them.
    setWindowPointer(dialog, kRecordPointer, record);
    setWindowPointer(dialog, kInstancePointer, inst);
    RegisterDialog(dialog, platform::FarAddress(inst));
    setWindowId(dialog, record->idTemplate);
    // Old results are cleared because callers may use a record again, and WINFILEDLG takes a
    // nonzero lError after loading as a failed start.
    record->papszSelected = 0;
    record->lError = 0;
    record->lResult = 0;

    initialisingHere = true;
    const int error = initialiseSteps(dialog, *inst, *record);
    initialisingHere = false;
    if (error != 0)
        EndDialogWith(dialog, error);
    else if (record->flStyle & FD_MODELESS)
        showWindow(dialog, true);
    setPointer(before != 0 ? before : systemPointer(SystemPointer::Arrow));
    // Released as soon as the dialog is set up, not when it closes, so an open dialog does not
    // keep others from starting.
    releaseInitLock();
    return 0;
}

// --- Ending with OK

std::string fullName(const FILEDLGINST& inst, const char* name) {
    return std::string(inst.szDrive) + inst.szDir + name;
}

// Gives the chosen type's place in the caller's list, for saving only; opening and the "all files"
// type give -1. With a list of Text and Source, Source gives 1. A type found nowhere gives 2, the
// number of entries, unless it is the caller's initial type, which gives -1.
void setTypeIndex(const FILEDLGINST& inst, FILEDIALOGREC& record) {
    record.iTypeIndex = -1;
    const std::string allFiles = LibraryString(ids::AllFiles);
    if (!(record.flStyle & FD_SAVE_AS) || CompareNoCase(inst.szType, allFiles.c_str()) == 0)
        return;
    const std::uint32_t* list = farArray(record.papszTypeList);
    std::int16_t index = 0;
    for (; list != nullptr && list[index] != 0; ++index) {
        const char* name = farText(list[index]);
        if (name != nullptr && CompareNoCase(name, inst.szType) == 0) {
            record.iTypeIndex = index;
            return;
        }
    }
    const char* initial = farText(record.pszInitialType);
    record.iTypeIndex =
        initial != nullptr && CompareNoCase(initial, inst.szType) == 0 ? std::int16_t{-1} : index;
}

// An error while refreshing ends the dialog, so callers must look up the instance again before
// using it afterwards.
void refreshAndStay(Window dialog) {
    if (const int error = RefreshLists(dialog); error != 0)
        EndDialogWith(dialog, error);
}

void recordPosition(Window dialog, FILEDIALOGREC& record) {
    const Rect rect = windowRect(dialog);
    record.xPos = static_cast<std::int16_t>(rect.left);
    record.yPos = static_cast<std::int16_t>(rect.bottom);
}

// FD_MULTIPLE with files chosen in the list: every name validated, then one
// private segment with the array of addresses and the names behind it.
void okMultiple(Window dialog, FILEDLGINST& inst, FILEDIALOGREC& record,
                const std::vector<std::string>& names) {
    // Names are collected first and the segment is made only when all have been accepted, so a
    // refusal halfway leaves nothing to free and the record's results untouched.
    std::vector<std::string> full;
    std::uint32_t total = 0;
    for (const std::string& name : names) {
        const std::string qualified = fullName(inst, name.c_str());
        if (qualified.size() + 1 > kPathBuffer) {
            ShowNotification(dialog, ids::NameTooLong);
            return;
        }
        SetWithPrevious(inst.szFile, inst.szFilePrev, name.c_str());
        // A 0 from the caller's procedure refuses the name. The previous file text is put back and
        // the dialog stays open.
        if (send(dialog, FDLG_VALIDATE, fromPointer(qualified.c_str()), 1) == 0) {
            SetText(inst.szFile, inst.szFilePrev);
            refreshAndStay(dialog);
            return;
        }
        full.push_back(qualified);
        total += static_cast<std::uint32_t>(qualified.size() + 1);
    }
    const auto count = static_cast<std::uint32_t>(full.size());
    // For C:\A and C:\BC the names take 5 + 6 = 11 bytes with their closing zeros, so 8 * 2 + 11 +
    // 16 = 43 bytes are requested.
    const std::uint32_t bytes = kListSlotBytes * count + total + kListOverhead;
    platform::SegmentHandle handle = 0;
    if (bytes > platform::kSegmentMaxSize ||
        platform::AllocSegment(bytes, platform::kSegmentPrivate, &handle) != platform::kOk) {
        EndDialogWith(dialog, FDERR_OUT_OF_MEMORY);
        return;
    }
    auto* array =
        static_cast<std::uint32_t*>(platform::SegmentPointer(platform::MakeFarAddress(handle, 0)));
    // Names start behind the addresses and the closing zero. With two files the first is at offset
    // 3 * 4 = 12; if it takes 5 bytes, the second is at 17.
    std::uint32_t offset = (count + 1) * sizeof(std::uint32_t);
    for (std::uint32_t i = 0; i < count; ++i) {
        array[i] = platform::MakeFarAddress(handle, static_cast<std::uint16_t>(offset));
        std::memcpy(reinterpret_cast<char*>(array) + offset, full[i].c_str(), full[i].size() + 1);
        offset += static_cast<std::uint32_t>(full[i].size() + 1);
    }
    array[count] = 0;
    {
        // Entered in the set before the caller can see the address, so that WINFREEFILEDLGLIST
        // will accept it.
        std::lock_guard<std::mutex> lock(listMutex);
        handedOutLists.insert(handle);
    }
    // The first name is also given in szFileName, for callers that look only there.
    std::snprintf(record.szFileName, sizeof record.szFileName, "%s", full.front().c_str());
    setTypeIndex(inst, record);
    recordPosition(dialog, record);
    record.lResult = kIdOk;
    record.papszSelected = platform::MakeFarAddress(handle, 0);
    record.ulSelectedCount = count;
    EndDialogWith(dialog, 0);
}

std::vector<std::string> selectedFiles(Window dialog) {
    std::vector<std::string> names;
    const Window files = item(dialog, DID_FILES_LB);
    // Each query gives the next selected item after the index passed in, and a negative value when
    // there are no more.
    for (int index = static_cast<int>(send(files, msg::ListQuerySelection, listindex::First, 0));
         index >= 0; index = static_cast<int>(send(files, msg::ListQuerySelection, index, 0))) {
        char text[kPathBuffer] = "";
        send(files, msg::ListQueryItemText, makeParam(index, sizeof text), fromPointer(text));
        if (text[0] != '\0')
            names.emplace_back(text);
    }
    return names;
}

// Decides what the entered text means: a changed drive or directory, a new pattern or a finished
// choice. Drive and directory take effect even if the name then turns out to be only a pattern, in
// which case the lists are refreshed and the dialog stays.
void okPressed(Window dialog) {
    FILEDLGINST* inst = InstanceOf(dialog);
    FILEDIALOGREC* record = RecordOf(dialog);
    if (inst == nullptr || record == nullptr)
        return;
    if (record->flStyle & FD_MULTIPLE) {
        const std::vector<std::string> names = selectedFiles(dialog);
        // With nothing selected in the list, a multiple dialog goes on with the entry field like a
        // single one.
        if (!names.empty()) {
            okMultiple(dialog, *inst, *record, names);
            return;
        }
    }
    char text[kPathBuffer];
    SetText(text, itemText(dialog, DID_FILENAME_ED, kDialogTextLimit).c_str());
    TrimBlanks(text, kTrimLeading | kTrimTrailing);
    // Blank input changes nothing and just shows the lists anew.
    if (text[0] == '\0') {
        refreshAndStay(dialog);
        return;
    }
    int error = ValidateName(text);
    // Qualifying completes the text from the dialog's current drive and directory, so the parts
    // taken below come from a full path.
    if (error == 0)
        error = QualifyName(text, sizeof text, QualifyContextOf(*inst));
    if (error != 0) {
        ShowNotification(dialog, messageForCode(error));
        return;
    }

    char drive[kTextBuffer];
    char directory[kTextBuffer];
    char name[kTextBuffer];
    const int driveFound = ExtractParts(text, kPartDriveOrNet, sizeof drive, drive);
    const int directoryFound = ExtractParts(text, kPartDirectory, sizeof directory, directory);
    const int nameFound = ExtractParts(text, kPartName, sizeof name, name);
    // A part that does not fit is reported before any state is changed.
    if (driveFound == 2 || directoryFound == 2 || nameFound == 2) {
        ShowNotification(dialog, ids::NameTooLong);
        return;
    }
    if (driveFound == 0) {
        int index = 0;
        bool present = false;
        // Known as a drive but not present: the user is told and can correct the text, and the
        // dialog's drive stays as it was.
        if (LookUpDrive(*inst, drive, &index, &present) == 1 && !present) {
            ShowNotification(dialog, ids::DriveNotAvailable);
            return;
        }
        const int switched = SwitchDrive(dialog, drive);
        // Of SwitchDrive's answers, 2 ends the dialog with an error and 0 keeps it open without
        // going further; otherwise the new drive is in force.
        if (switched == 2) {
            EndDialogWith(dialog, FDERR_DRIVE_NOT_READY);
            return;
        }
        if (switched == 0)
            return;
        AddDriveEntry(dialog, drive, true, -1);
    }
    if (directoryFound == 0) {
        SetWithPrevious(inst->szDir, inst->szDirPrev, directory);
        RememberDirectory(*inst, inst->szDrive, inst->szDir);
        // The directory has been taken over, so the entry field keeps only the name part.
        setItemText(dialog, DID_FILENAME_ED, nameFound == 0 ? name : "");
    }
    // No name, or one with wildcards, cannot be the result. It becomes the pattern, the file text
    // is emptied and the user chooses from the new lists.
    if (nameFound != 0 || FindChar(name, '*') != kNoPosition ||
        FindChar(name, '?') != kNoPosition) {
        SetWithPrevious(inst->szPattern, inst->szPatternPrev, nameFound == 0 ? name : "");
        SetWithPrevious(inst->szFile, inst->szFilePrev, "");
        refreshAndStay(dialog);
        // The refresh may have ended the dialog and, if modeless, destroyed it. The instance is
        // therefore looked up again and the old pointer is not used.
        if (InstanceOf(dialog) != nullptr && nameFound != 0)
            SelectInList(dialog, DID_DIRECTORY_LB, "");
        return;
    }

    SetWithPrevious(inst->szFile, inst->szFilePrev, name);
    const std::string chosen = fullName(*inst, inst->szFile);
    if (chosen.size() + 1 > sizeof record->szFileName) {
        ShowNotification(dialog, ids::NameTooLong);
        return;
    }
    // The record is filled before validation, because the caller's procedure is handed the address
    // of the name in the record itself.
    std::memcpy(record->szFileName, chosen.c_str(), chosen.size() + 1);
    setTypeIndex(*inst, *record);
    recordPosition(dialog, *record);
    record->lResult = kIdOk;
    record->papszSelected = 0;
    record->ulSelectedCount = 1;
    if (send(dialog, FDLG_VALIDATE, fromPointer(record->szFileName), 0) != 0)
        EndDialogWith(dialog, 0);
    else
        refreshAndStay(dialog);
}

// --- The other messages

void destroyed(Window dialog) {
    FILEDLGINST* inst = InstanceOf(dialog);
    FILEDIALOGREC* record = RecordOf(dialog);
    // Cleared first, so that InstanceOf gives null for messages still to come and nobody reaches
    // into the space that ends below.
    setWindowPointer(dialog, kInstancePointer, nullptr);
    if (inst != nullptr) {
        // Both values are copied out because the instance lies in the very space that is about to
        // end.
        const std::uint32_t space = inst->hSpace;
        const Window owner = static_cast<Window>(inst->hwndOwner);
        STMTERMSTORAGESPACE(space);
        // Tells WINFILEDLG, if loading still fails after this, that the space is gone and must not
        // be ended twice.
        endedSpace = space;
        UnregisterDialog(dialog);
        // A modeless caller has long since returned from WINFILEDLG, so a command message tells
        // the owner that the record now holds the final result.
        if (record != nullptr && (record->flStyle & FD_MODELESS))
            send(owner, msg::Command, windowId(dialog), makeParam(source::FileDialog, 0));
    }
}

// Only the first press counts: releases, automatic repeats and composed characters are left to the
// default handling.
bool isPlainEnter(MsgParam mp1, MsgParam mp2) {
    const int flags = lowWord(mp1);
    return (flags & keyflag::VirtualKey) && highWord(mp2) == vkey::Newline &&
           !(flags & (keyflag::KeyUp | keyflag::PreviousDown | keyflag::Composite));
}

void closedFromSystemMenu(Window dialog) {
    if (FILEDIALOGREC* record = RecordOf(dialog))
        record->lResult = kIdCancel;
    EndDialogWith(dialog, 0);
}

} // namespace

// --- Shared helpers

FILEDLGINST* InstanceOf(Window dialog) {
    // Null before initialise has stored the pointer and again after destruction, so message
    // handlers must test for it.
    return static_cast<FILEDLGINST*>(windowPointer(dialog, kInstancePointer));
}

FILEDIALOGREC* RecordOf(Window dialog) {
    return static_cast<FILEDIALOGREC*>(windowPointer(dialog, kRecordPointer));
}

void SetText(char* buffer, const char* value) {
    CopyText(buffer, kTextBuffer, value, std::strlen(value));
}

void SetWithPrevious(char* current, char* previous, const char* value) {
    // When value is the current buffer itself, the previous text is left alone, as nothing
    // changes. Otherwise the old text is saved before it is overwritten.
    if (current != value)
        SetText(previous, current);
    SetText(current, value);
}

void ShowNotification(Window dialog, int stringId) {
    const FILEDIALOGREC* record = RecordOf(dialog);
    std::string title;
    if (record != nullptr && farText(record->pszCaption) != nullptr)
        title = farText(record->pszCaption);
    else
        title = LibraryString(record != nullptr && (record->flStyle & FD_SAVE_AS)
                                  ? ids::SaveAsNotification
                                  : ids::OpenNotification);
    messageBox(dialog, LibraryString(stringId), title, mb::Ok | mb::NoIcon | mb::Moveable);
}

// Ends the dialog with an error code, or normally with 0 or -1, which both give lError 0. A normal
// end keeps the lResult the caller of this method has set beforehand; an error clears it.
void EndDialogWith(Window dialog, int code) {
    FILEDLGINST* inst = InstanceOf(dialog);
    FILEDIALOGREC* record = RecordOf(dialog);
    if (inst == nullptr || record == nullptr)
        return;
    record->lError = code == -1 ? 0 : code;
    if (record->lError != 0)
        record->lResult = 0;
    inst->fsState |= kStateEnding;
    FreeTypeTable(*inst);
    if (record->flStyle & FD_MODELESS) {
        showWindow(dialog, false);
        // A dialog that fails while it is being made is destroyed by its
        // maker, once the window system has finished loading it.
        if (!initialisingHere)
            destroyWindow(dialog);
        return;
    }
    // Only ends the modal loop. The window itself is destroyed by RunCreatedDialog.
    dismissDialog(dialog, record->lResult);
}

} // namespace stddlgs

using namespace stddlgs;
using namespace winsys;

// Returns a handle for hmodTemplate, the same one if the module is already known. Only the address
// is kept, so the module must outlive every dialog made from it.
uint16_t RegisterTemplateModule(const ResourceModule& module) {
    std::lock_guard<std::mutex> lock(moduleMutex);
    for (std::size_t i = 0; i < templateModules.size(); ++i) {
        if (templateModules[i] == &module)
            return static_cast<uint16_t>(i + 1);
    }
    templateModules.push_back(&module);
    return static_cast<uint16_t>(templateModules.size());
}

namespace {

uint32_t failWith(FILEDIALOGREC& record, int32_t error) {
    record.lResult = 0;
    record.lError = error;
    return 0;
}

} // namespace

// Returns 1 after a modal dialog, the window for a modeless one, and 0 if it could not be shown,
// with the reason in the record. A modal dialog that was cancelled also gives 1; lResult tells the
// difference.
extern "C" uint32_t WINFILEDLG(uint32_t hwndParent, uint32_t hwndOwner, FILEDIALOGREC* pfild) {
    if (pfild == nullptr) {
        lastError = FDERR_INFO_NULL_RECORD;
        return 0;
    }
    lastError = 0;
    LoadNationalLanguage();

    const uint32_t space = STMINITSTORAGESPACE(0, nullptr);
    if (space == 0)
        return failWith(*pfild, FDERR_OUT_OF_MEMORY);
    const uint32_t address = STMALLOCATESTORAGE(space, kInstanceBytes);
    auto* inst = static_cast<FILEDLGINST*>(StgPointer(address));
    if (inst == nullptr) {
        // Up to the loading of the dialog this function owns the space and must end it on each way
        // out; later the Destroy message does so.
        STMTERMSTORAGESPACE(space);
        return failWith(*pfild, FDERR_OUT_OF_MEMORY);
    }
    inst->hSpace = space;
    inst->hwndOwner = hwndOwner;
    endedSpace = 0;

    platform::FastSafeRamSem* lock = InitLock();
    if (lock == nullptr) {
        STMTERMSTORAGESPACE(space);
        return failWith(*pfild, FDERR_NO_DIALOG);
    }
    // The pending record is a single place, so it may be set only with the lock held. A second
    // caller waits here until the first dialog has been initialised.
    platform::RequestFastSafeRamSem(lock);
    holdingInitLock = true;
    SetPendingRecord(pfild);
    SetInitialising(false);

    const Window dialog = LoadDialogOfTemplate(hwndParent, hwndOwner, WINDEFFILEDLGPROC, inst,
                                               FDLG_TEMPLATE, (pfild->flStyle & FD_CUSTOM) != 0,
                                               pfild->hmodTemplate, pfild->idTemplate);
    if (dialog == kNoWindow) {
        releaseInitLock();
        // If the window was made and destroyed again during loading, destroyed has already ended
        // this space.
        if (endedSpace != space)
            STMTERMSTORAGESPACE(space);
        return failWith(*pfild, FDERR_NO_DIALOG);
    }
    // lError is read after loading, so it shows whether initialise failed.
    return RunCreatedDialog(dialog, pfild->lError, (pfild->flStyle & FD_MODELESS) != 0);
}

extern "C" intptr_t WINDEFFILEDLGPROC(uint32_t hwnd, uint32_t message, intptr_t mp1, intptr_t mp2) {
    const Window dialog = hwnd;
    switch (message) {
    case msg::InitDialog:
        // An InitDialog without an instance is the one sent on to a caller's procedure, not the
        // one that creates the dialog.
        if (mp2 == 0)
            return 0;
        return initialise(dialog, mp2);
    case msg::Destroy:
        destroyed(dialog);
        break;
    case msg::Command:
        switch (lowWord(mp1)) {
        case kIdOk:
            okPressed(dialog);
            return 0;
        case kIdCancel:
            // Cancelling restores the file name the caller passed in, since a refused OK may have
            // changed it in the record.
            if (FILEDIALOGREC* record = RecordOf(dialog)) {
                record->lResult = kIdCancel;
                if (FILEDLGINST* inst = InstanceOf(dialog))
                    std::memcpy(record->szFileName, inst->szStartName, sizeof record->szFileName);
            }
            EndDialogWith(dialog, 0);
            return 0;
        case DID_APPLY_PB:
            // Apply has no action of its own here. A caller's procedure, being in front, sees the
            // command first.
            return 0;
        default:
            break;
        }
        break;
    case msg::SysCommand:
        if (lowWord(mp1) == syscmd::Close) {
            closedFromSystemMenu(dialog);
            return 0;
        }
        break;
    case msg::Close:
        closedFromSystemMenu(dialog);
        return 0;
    case msg::Help:
        if (FILEDLGINST* inst = InstanceOf(dialog))
            send(static_cast<Window>(inst->hwndOwner), msg::Help, mp1, mp2);
        return 0;
    case msg::Control:
        return ControlNotification(dialog, mp1, mp2);
    case msg::DrawItem:
        if (lowWord(mp1) == DID_DIRECTORY_LB)
            return DrawDirectoryItem(dialog, mp2);
        break;
    case msg::MeasureItem:
        if (lowWord(mp1) == DID_DIRECTORY_LB) {
            if (const FILEDLGINST* inst = InstanceOf(dialog))
                return makeParam(inst->cyItem, inst->cxDirItem);
        }
        return 0;
    case msg::SubstituteString:
        if (const FILEDLGINST* inst = InstanceOf(dialog)) {
            // The remainder keeps the index inside the drive table whatever iMsgDrive holds.
            if (mp1 == 1)
                return fromPointer(inst->aDrive[inst->iMsgDrive % kDriveSlots].szText);
            if (mp1 == 2)
                return fromPointer(inst->szMsgCode);
        }
        return 0;
    case msg::EraseBackground:
        return 1;
    case msg::Char:
        // Enter in the file name field acts as OK, whichever button is the default.
        if (isPlainEnter(mp1, mp2) && focusWindow() == item(dialog, DID_FILENAME_ED)) {
            okPressed(dialog);
            return 1;
        }
        break;
    case FDLG_FILTER:
        return DefaultFilter(dialog, toPointer<const char>(mp1), toPointer<const char>(mp2));
    case FDLG_VALIDATE:
        // Accepts each name. A caller's procedure can answer 0 itself to refuse one.
        return 1;
    default:
        break;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

extern "C" uint16_t WINFREEFILEDLGLIST(uint32_t papszSelected) {
    const platform::SegmentHandle handle = platform::HandleOf(papszSelected);
    {
        std::lock_guard<std::mutex> lock(listMutex);
        // The address must be the start of a list, and it is struck off under the lock before
        // being freed, so of two calls with the same list only one frees it.
        if (platform::OffsetOf(papszSelected) != 0 || handedOutLists.erase(handle) == 0)
            return 1;
    }
    return platform::FreeSegment(handle) == platform::kOk ? 0 : 1;
}

extern "C" uint32_t STDDLGS_LASTERROR() {
    return lastError;
}

namespace stddlgs {

void SetLastErrorInfo(std::uint32_t info) {
    lastError = info;
}

const ResourceModule* TemplateModule(std::uint16_t handle) {
    std::lock_guard<std::mutex> lock(moduleMutex);
    // Handle 0 and numbers not yet given out yield null, which LoadDialogOfTemplate turns into a
    // failed load.
    return handle == 0 || handle > templateModules.size() ? nullptr : templateModules[handle - 1];
}

Window LoadDialogOfTemplate(Window parent, Window owner, WindowProc proc, void* instance,
                            int libraryTemplate, bool custom, std::uint16_t hmodTemplate,
                            int customTemplate) {
    const ResourceModule* module = custom ? TemplateModule(hmodTemplate) : &LibraryResources();
    const int templateId = custom ? customTemplate : libraryTemplate;
    const DialogTemplate* dialogTemplate =
        module != nullptr ? module->findDialog(templateId) : nullptr;
    if (dialogTemplate == nullptr)
        return kNoWindow;
    return loadDialogFromTemplate(parent, owner, proc, *dialogTemplate, module, instance);
}

// Finishes what loading began. A dialog that failed during initialisation is destroyed here, once
// loading is over; a modeless one is handed back still open; a modal one runs until dismissed and
// is then destroyed.
std::uint32_t RunCreatedDialog(Window dialog, std::int32_t lError, bool modeless) {
    if (lError != 0) {
        destroyWindow(dialog);
        return 0;
    }
    if (modeless)
        return dialog;
    processDialog(dialog);
    destroyWindow(dialog);
    return 1;
}

} // namespace stddlgs
