#pragma once
// STDDLGS: the standard file dialog, as its callers see it.
//
// The caller owns a FILEDIALOGREC, fills in what it wants and reads back the
// result.  Pointer fields are 32-bit handle:offset addresses of shareable
// segments, as every program of the suite passes them.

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
    uint32_t pfnUserProc;    // caller's dialog procedure, or 0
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

// Runs a file dialog.  Modal: 1 when it ran (whatever button ended it), 0 on
// error.  Modeless: the dialog window, 0 on error.
uint32_t WINFILEDLG(uint32_t hwndParent, uint32_t hwndOwner, FILEDIALOGREC* pfild);

// Frees a multiple-selection list; 0 when released, 1 otherwise.
uint16_t WINFREEFILEDLGLIST(uint32_t papszSelected);

// The error information the last failing call left in this thread.
uint32_t STDDLGS_LASTERROR();
}
