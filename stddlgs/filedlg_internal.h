#pragma once
// What the parts of the file dialog share: the instance data kept in each
// dialog's own storage space, the library-wide data common to every process,
// the resource ids and the operations one part calls in another.

#include "stddlgs/pathname.h"
#include "stddlgs/stddlgs.h"

#include "platform/ipc.h"
#include "winsys/resources.h"
#include "winsys/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace stddlgs {

inline constexpr std::size_t kTextBuffer = 255;
inline constexpr int kDriveSlots = 27; // entry 0 unused, 1 = A: ... 26 = Z:
inline constexpr int kNetSlots = 20;
inline constexpr std::size_t kNetNameBuffer = 21; // at most 20 characters
inline constexpr std::size_t kDriveTextBuffer = 7;
inline constexpr std::size_t kInstanceBytes = 4127;
inline constexpr int kSortListId = 3;
inline constexpr int kMaxCallerTypes = 4095;
inline constexpr int kDialogTextLimit = 260;

// fsState bits.
inline constexpr std::uint16_t kStateRefreshing = 0x01;
inline constexpr std::uint16_t kStateKeepDirectories = 0x02;
inline constexpr std::uint16_t kStateEnding = 0x04;
inline constexpr std::uint16_t kStateChangePending = 0x08;
inline constexpr std::uint16_t kStateFurtherPending = 0x10;
inline constexpr std::uint16_t kStateActOnNext = 0x20;

// Notification the drop-down subclasses send when their list closes.
inline constexpr int kNotifyListClosed = 8;

// Pointers of the directory list.
inline constexpr int kPictureAbove = 300;
inline constexpr int kPictureSubdirectory = 301;
inline constexpr int kPictureCurrent = 302;

// Resource strings.
namespace ids {
inline constexpr int AllFiles = 1000;
inline constexpr int CurrentPrefix = 1001;
inline constexpr int ParentPrefix = 1002;
inline constexpr int Separator = 1003;
inline constexpr int SearchPattern = 1004;
inline constexpr int Blank = 1005;
inline constexpr int DriveSeparator = 1006;
inline constexpr int Dot = 1007;
inline constexpr int DriveLetters = 1008;
inline constexpr int CurrentPrefixOther = 1009;
inline constexpr int ParentPrefixOther = 1010;
inline constexpr int OtherSeparator = 1011;
inline constexpr int Parent = 1012;
inline constexpr int WildOne = 1013;
inline constexpr int WildAny = 1014;
inline constexpr int SaveAsTitle = 1016;
inline constexpr int SaveAsType = 1017;
inline constexpr int SaveAsName = 1018;
inline constexpr int LabelOpen = 1024;
inline constexpr int LabelClose = 1025;
inline constexpr int Forbidden = 1027;
inline constexpr int InvalidDrive = 1100;
inline constexpr int InvalidDriveOrDirectory = 1101;
inline constexpr int InvalidFile = 1102;
inline constexpr int InvalidPath = 1103;
inline constexpr int InvalidNetwork = 1104;
inline constexpr int InvalidDirectory = 1105;
inline constexpr int DriveNotAvailable = 1106;
inline constexpr int NameTooLong = 1107;
inline constexpr int OpenNotification = 1108;
inline constexpr int PathTooLong = 1109;
inline constexpr int SaveAsNotification = 1110;
inline constexpr int DriveNotReady = 1122;
inline constexpr int DriveLocked = 1123;
inline constexpr int DiskUnreadable = 1124;
inline constexpr int DiskError = 1125;
inline constexpr int DriveInvalid = 1126;
inline constexpr int InsertDiskette = 1127;
inline constexpr int SelectOkWhenReady = 1128;
} // namespace ids

// Natural alignment: the fields are used in place, by reference.
struct DriveEntry {
    char szText[kDriveTextBuffer];
    std::uint16_t fPresent;
    std::uint32_t pszCurDir; // far address in the dialog's space, or 0
    std::uint32_t pszLabel;
};

struct NetDriveEntry {
    char szName[kNetNameBuffer];
    std::uint16_t fUsed;
    std::uint32_t pszCurDir;
};

struct FILEDLGINST {
    std::uint32_t hSpace;
    std::uint32_t hwndOwner;
    char szDir[kTextBuffer];
    char szDirPrev[kTextBuffer];
    char szFile[kTextBuffer];
    char szFilePrev[kTextBuffer];
    char szDrive[kTextBuffer];
    char szDrivePrev[kTextBuffer];
    char szType[kTextBuffer];
    char szTypePrev[kTextBuffer];
    char szPattern[kTextBuffer];
    char szPatternPrev[kTextBuffer];
    char szStartName[kPathBuffer];
    std::uint32_t pTypeTable;
    std::uint32_t ulCallerTypes;
    DriveEntry aDrive[kDriveSlots];
    NetDriveEntry aNetDrive[kNetSlots];
    std::uint16_t iCurDrive;
    std::uint16_t cDirDepth;
    std::uint16_t fsState;
    std::uint16_t iMsgDrive;
    char szMsgCode[6];
    std::uint16_t cyItem;
    std::uint16_t cyDescender;
    std::uint16_t cxDirItem;
};

struct TypeTable {
    std::uint16_t fTypeChosen;
    std::uint32_t cTypes;
    std::uint32_t cLimit;
    std::uint32_t iNext;
    std::uint32_t cbArray;
    std::uint32_t pEntries;
};

struct TypeEntry {
    std::uint32_t pszName;
    std::uint16_t fSelected;
};

static_assert(sizeof(FILEDLGINST) <= kInstanceBytes);

// --- The dialog's storage space (filedlg_space.cpp)

// A pointer in this process for an address in the space (null for 0).
void* SpacePointer(std::uint32_t address);
template <typename T> T* SpaceAs(std::uint32_t address) {
    return static_cast<T*>(SpacePointer(address));
}
// A copy of text in the space; 0 when the space is full.
std::uint32_t SpaceCopy(const FILEDLGINST& inst, const char* text);
void SpaceFree(const FILEDLGINST& inst, std::uint32_t& address);
std::uint32_t SpaceAllocate(const FILEDLGINST& inst, std::uint32_t size);

// --- Library-wide data (filedlg_shared.cpp)

// The data segment shared by all processes; null when it cannot be had.
struct SharedData;
SharedData* LibraryData();
platform::FastSafeRamSem* InitLock();
void SetPendingRecord(FILEDIALOGREC* record);
FILEDIALOGREC* PendingRecord();
bool Initialising();
void SetInitialising(bool initialising);
// The dialog registry.
bool RegisterDialog(winsys::Window dialog, std::uint32_t instance);
void UnregisterDialog(winsys::Window dialog);
// Dialogs of this process on the registry (tests).
int RegisteredDialogs();

// --- Resources (filedlg_resources.cpp)

const winsys::ResourceModule& LibraryResources();
std::string LibraryString(int id);

// --- Per-dialog access (filedlg.cpp)

// The error information STDDLGS_LASTERROR gives this thread.
void SetLastErrorInfo(std::uint32_t info);
// A module made known with RegisterTemplateModule; null for none.
const winsys::ResourceModule* TemplateModule(std::uint16_t handle);
// The dialog of template `libraryTemplate` of the library's resources, or
// with `custom` of template `customTemplate` of the caller's module
// `hmodTemplate`; kNoWindow when there is no such template or it fails.
winsys::Window LoadDialogOfTemplate(winsys::Window parent, winsys::Window owner,
                                    winsys::WindowProc proc, void* instance, int libraryTemplate,
                                    bool custom, std::uint16_t hmodTemplate, int customTemplate);
// The end of a call that created its dialog: 0 when the dialog's
// initialisation left an error (`lError`), the dialog itself when modeless,
// else 1 after running it modal; the dialog is destroyed unless modeless.
std::uint32_t RunCreatedDialog(winsys::Window dialog, std::int32_t lError, bool modeless);

FILEDLGINST* InstanceOf(winsys::Window dialog);
FILEDIALOGREC* RecordOf(winsys::Window dialog);
void EndDialogWith(winsys::Window dialog, int code);
// A message box for a user error, titled as the dialog's notifications are.
void ShowNotification(winsys::Window dialog, int stringId);
// Saves a current text in its previous buffer and sets the new value.
void SetWithPrevious(char* current, char* previous, const char* value);
void SetText(char* buffer, const char* value);

// --- Drives (filedlg_drives.cpp)

// 1: a drive letter (index 1-26, present flag); 2: a network slot (index,
// used flag); 0: neither.
int LookUpDrive(const FILEDLGINST& inst, const char* text, int* index, bool* flag);
// 1 when the drive can be used, 0 when the user gave up.
int CheckDriveReady(winsys::Window dialog, int drive);
// 1 switched, 0 not switched (the previous drive kept), 2 no usable drive.
int SwitchDrive(winsys::Window dialog, const char* name);
// "\" + the drive's current directory + "\" ("\" alone when empty or too long).
std::string CurrentDirOfDrive(int drive);
// The remembered directory of a drive or network name ("\" when none).
const char* RememberedDirectory(const FILEDLGINST& inst, const char* driveName);
void RememberDirectory(FILEDLGINST& inst, const char* driveName, const char* directory);
QualifyContext QualifyContextOf(const FILEDLGINST& inst);
// Reads a drive's volume label; true when the stored one changed.
bool RefreshVolumeLabel(FILEDLGINST& inst, int drive);
void FillDriveTable(FILEDLGINST& inst, bool preloadVolumes);

// --- Lists (filedlg_lists.cpp)

int RefreshLists(winsys::Window dialog);
int AllocateTypeTable(FILEDLGINST& inst);
void FreeTypeTable(FILEDLGINST& inst);
int AddType(FILEDLGINST& inst, const char* text);
void MarkType(FILEDLGINST& inst, const char* text, bool value);
void ClearTypeMarks(FILEDLGINST& inst);
void FillTypeList(winsys::Window dialog);
void FillDriveList(winsys::Window dialog);
// replace: -1 inserts in order, kReplaceOwnEntry rewrites the entry that
// begins with the name, else the position to write over.
inline constexpr int kReplaceOwnEntry = -2;
int AddDriveEntry(winsys::Window dialog, const char* name, bool select, int replace);
winsys::MsgResult DefaultFilter(winsys::Window dialog, const char* name, const char* type);
int SelectInList(winsys::Window dialog, int controlId, const char* text);
// The pointer of a directory item at a level of a chain depth deep.
int DirectoryPicture(int level, int depth);
winsys::MsgResult DrawDirectoryItem(winsys::Window dialog, winsys::MsgParam mp2);
winsys::MsgResult ControlNotification(winsys::Window dialog, winsys::MsgParam mp1,
                                      winsys::MsgParam mp2);
void SubclassSaveAsFileList(winsys::Window dialog);
void SubclassDropDowns(winsys::Window dialog);
// Takes a wildcard name part of the entry field into szPattern.
void TakePatternFromEntry(winsys::Window dialog);
void MeasureDirectoryFont(winsys::Window dialog);

} // namespace stddlgs
