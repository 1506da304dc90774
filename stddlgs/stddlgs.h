#pragma once
// STDDLGS: the standard file dialog, as its callers see it.
//
// The caller owns a FILEDIALOGREC, fills in what it wants and reads back the
// result.  Pointer fields are 32-bit handle:offset addresses of segments the
// calling process can reach (platform/segments.h), as every program of the
// suite passes them.  A procedure cannot be named by such an address, so
// pfnUserProc holds the address of an 8-byte slot in which the caller keeps
// its procedure (a winsys::WindowProc); the procedure runs on the caller's
// thread.  The dialog runs on the calling thread, which must be the window
// thread of the process.

#include <cstdint>

extern "C" {

#pragma pack(push, 1)
struct FILEDIALOGREC {
    uint32_t cbRecord;       // must be sizeof(FILEDIALOGREC), 326
    uint32_t flStyle;        // FD_ flags
    uint32_t ulAppData;      // the caller's; never touched
    int32_t lResult;         // out: 1 OK, 2 Cancel, 0 ended by an error
    int32_t lError;          // out: 0 or one of the FDERR_ codes
    uint32_t pszCaption;     // title, or 0 for the template's
    uint32_t pszOkText;      // text of the OK button, or 0
    uint32_t pfnUserProc;    // slot holding the caller's dialog procedure, or 0
    uint32_t pszInitialType; // initial file type, or 0
    uint32_t papszTypeList;  // 0-terminated array of type names, or 0
    uint32_t pszInitialDrive;
    uint32_t papszDriveList;
    uint16_t hmodTemplate;
    char szFileName[260];
    uint32_t papszSelected; // out: multiple selection list, or 0
    uint32_t ulSelectedCount;
    uint16_t idTemplate;
    int16_t xPos;
    int16_t yPos;
    int16_t iTypeIndex;
};
#pragma pack(pop)

static_assert(sizeof(FILEDIALOGREC) == 326, "the record is 326 bytes");

inline constexpr uint32_t FD_CENTER = 0x0001;
inline constexpr uint32_t FD_CUSTOM = 0x0002;
inline constexpr uint32_t FD_FILTER_UNION = 0x0004;
inline constexpr uint32_t FD_HELP_BUTTON = 0x0008;
inline constexpr uint32_t FD_APPLY_BUTTON = 0x0010;
inline constexpr uint32_t FD_PRELOAD_VOLUMES = 0x0020;
inline constexpr uint32_t FD_MODELESS = 0x0040;
inline constexpr uint32_t FD_INCLUDE_TYPES = 0x0080;
inline constexpr uint32_t FD_OPEN = 0x0100;
inline constexpr uint32_t FD_SAVE_AS = 0x0200;
inline constexpr uint32_t FD_MULTIPLE = 0x0400;
inline constexpr uint32_t FD_ENABLE_FILE_LIST = 0x0800;

inline constexpr int32_t FDERR_NONE = 0;
inline constexpr int32_t FDERR_STYLE_OR_TEMPLATE = 3;
inline constexpr int32_t FDERR_INVALID_DRIVE = 4;
inline constexpr int32_t FDERR_INVALID_TYPE = 5;
inline constexpr int32_t FDERR_INVALID_FILENAME = 6;
inline constexpr int32_t FDERR_OUT_OF_MEMORY = 7;
inline constexpr int32_t FDERR_NAME_OVERFLOW = 8;
inline constexpr int32_t FDERR_TOO_MANY_TYPES = 9;
inline constexpr int32_t FDERR_RECORD_SIZE = 10;
inline constexpr int32_t FDERR_NO_DIALOG = 12;
inline constexpr int32_t FDERR_DRIVE_NOT_READY = 13;

// Error information a null record leaves for the window system.
inline constexpr uint32_t FDERR_INFO_NULL_RECORD = 0x1208;

// The library's own dialog template, and the ids of its controls.
inline constexpr uint16_t FDLG_TEMPLATE = 256;
inline constexpr int DID_FILENAME_TXT = 257;
inline constexpr int DID_FILENAME_ED = 258;
inline constexpr int DID_DRIVE_TXT = 259;
inline constexpr int DID_DRIVE_CB = 260;
inline constexpr int DID_FILTER_TXT = 261;
inline constexpr int DID_FILTER_CB = 262;
inline constexpr int DID_DIRECTORY_TXT = 263;
inline constexpr int DID_DIRECTORY_LB = 264;
inline constexpr int DID_FILES_TXT = 265;
inline constexpr int DID_FILES_LB = 266;
inline constexpr int DID_HELP_PB = 267;
inline constexpr int DID_APPLY_PB = 268;

// Private messages, sent to the dialog window (so a caller's procedure
// sees them first).  FDLG_FILTER: mp1 a found file's name, mp2 its type
// text; non-zero lists the file.  FDLG_VALIDATE: mp1 a fully qualified
// chosen name, mp2 1 for one name of a multiple selection; non-zero accepts.
inline constexpr uint32_t FDLG_FILTER = 0x1028;
inline constexpr uint32_t FDLG_VALIDATE = 0x1029;

// Runs a file dialog.  Modal: 1 when it ran (whatever button ended it), 0 on
// error.  Modeless: the dialog window, 0 on error.
uint32_t WINFILEDLG(uint32_t hwndParent, uint32_t hwndOwner, FILEDIALOGREC* pfild);

// The dialog procedure; a caller's procedure passes what it does not handle
// on to it.  The record is the dialog's first window pointer (index 0).
intptr_t WINDEFFILEDLGPROC(uint32_t hwnd, uint32_t msg, intptr_t mp1, intptr_t mp2);

// Frees a multiple-selection list; 0 when released, 1 otherwise.
uint16_t WINFREEFILEDLGLIST(uint32_t papszSelected);

// The error information the last failing call left in this thread.
uint32_t STDDLGS_LASTERROR();
}

namespace winsys {
struct ResourceModule;
}

// The module handle a program gives in hmodTemplate (with FD_CUSTOM) for a
// dialog template of its own resources; the module must outlive its dialogs.
uint16_t RegisterTemplateModule(const winsys::ResourceModule& module);
