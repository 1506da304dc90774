#pragma once
// STDDLGS: the standard font dialog, as its callers see it.
//
// The caller owns a FONTDIALOGREC.  hpsScreen and hpsPrinter are font
// devices (winsys/font_devices.h) standing for the presentation spaces of
// the display and the printer; pointer fields are far addresses as in the
// file dialog's record (stddlgs.h), pfnUserProc the address of a slot with
// the caller's procedure.

#include <cstdint>

extern "C" {

#pragma pack(push, 1)
struct FATTRS {
    uint16_t usRecordLength; // 56
    uint16_t fsSelection;
    int32_t lMatch;
    char szFacename[32];
    uint16_t idRegistry;
    uint16_t usCodePage;
    int32_t lMaxBaselineExt;
    int32_t lAveCharWidth;
    uint16_t fsType;
    uint16_t fsFontUse; // 4 outline, 2 otherwise
};

struct FONTDIALOGREC {
    uint32_t cbRecord; // must be 164
    uint32_t hpsScreen;
    uint32_t hpsPrinter;
    uint32_t pszCaption;
    uint32_t pszSample;
    uint32_t pszSizeList;
    uint32_t pfnUserProc;
    uint32_t pszFamily;  // in/out, cbFamily bytes
    int32_t fxPointSize; // 16.16
    uint32_t flStyle;    // FS_ flags
    uint32_t flOptions;  // FNTO_ bits
    uint32_t flType;     // 1 italic, 4 oblique, 16 rounded
    uint32_t flTypeMask;
    uint32_t flEmphasis; // 2 underline, 8 outline, 16 strikeout
    uint32_t flEmphasisMask;
    int32_t clrText;
    int32_t clrBackground;
    uint32_t ulAppData;
    int32_t lResult;
    int32_t lError;
    int32_t lEmHeight;
    int32_t lXHeight;
    int32_t lExternalLeading;
    uint16_t hmodTemplate;
    int16_t sNominalSize; // tenths of a point
    uint16_t usWeight;    // 1-9
    uint16_t usWidth;     // 1-9
    int16_t xPos;
    int16_t yPos;
    uint16_t idTemplate;
    uint16_t cbFamily;
    FATTRS fattrs;
};
#pragma pack(pop)

static_assert(sizeof(FATTRS) == 56, "the font attributes are 56 bytes");
static_assert(sizeof(FONTDIALOGREC) == 164, "the record is 164 bytes");

inline constexpr uint32_t FS_CENTER = 0x0001;
inline constexpr uint32_t FS_CUSTOM = 0x0002;
inline constexpr uint32_t FS_MIXED = 0x0004;
inline constexpr uint32_t FS_HELP_BUTTON = 0x0008;
inline constexpr uint32_t FS_APPLY_BUTTON = 0x0010;
inline constexpr uint32_t FS_RESET_BUTTON = 0x0020;
inline constexpr uint32_t FS_MODELESS = 0x0040;
inline constexpr uint32_t FS_NO_SYNTHESIZED = 0x0080;
inline constexpr uint32_t FS_BITMAP_ONLY = 0x0100;
inline constexpr uint32_t FS_OUTLINE_ONLY = 0x0200;
inline constexpr uint32_t FS_FIXED_ONLY = 0x0400;
inline constexpr uint32_t FS_PROPORTIONAL_ONLY = 0x0800;

// flOptions.
inline constexpr uint32_t FNTO_NO_DISPLAY = 0x1;
inline constexpr uint32_t FNTO_NO_PRINTER = 0x2;
inline constexpr uint32_t FNTO_ON_DISPLAY = 0x4;
inline constexpr uint32_t FNTO_ON_PRINTER = 0x8;

inline constexpr int32_t FNTERR_TEMPLATE = 3;
inline constexpr int32_t FNTERR_NO_CACHE = 4;
inline constexpr int32_t FNTERR_NO_DEVICE = 5;
inline constexpr int32_t FNTERR_OUT_OF_MEMORY = 7;
inline constexpr int32_t FNTERR_RECORD_SIZE = 10;
inline constexpr int32_t FNTERR_NO_DIALOG = 12;

inline constexpr uint16_t FNTDLG_TEMPLATE = 300;
inline constexpr int DID_NAME = 301;
inline constexpr int DID_STYLE = 302;
inline constexpr int DID_DISPLAY_FILTER = 303;
inline constexpr int DID_PRINTER_FILTER = 304;
inline constexpr int DID_SIZE = 305;
inline constexpr int DID_SAMPLE = 306;
inline constexpr int DID_OUTLINE = 307;
inline constexpr int DID_UNDERSCORE = 308;
inline constexpr int DID_STRIKEOUT = 309;
inline constexpr int DID_FONT_HELP = 310;
inline constexpr int DID_FONT_APPLY = 311;
inline constexpr int DID_FONT_RESET = 312;
inline constexpr int DID_NAME_PREFIX = 313;
inline constexpr int DID_STYLE_PREFIX = 314;
inline constexpr int DID_SIZE_PREFIX = 315;
inline constexpr int DID_SAMPLE_GROUPBOX = 316;
inline constexpr int DID_EMPHASIS_GROUPBOX = 317;

// Private messages, sent to the dialog window.
inline constexpr uint32_t FNTM_FAMILY_CHANGED = 0x1032;
inline constexpr uint32_t FNTM_SIZE_CHANGED = 0x1033;
inline constexpr uint32_t FNTM_STYLE_CHANGED = 0x1034;
inline constexpr uint32_t FNTM_PAINT_SAMPLE = 0x1036;
inline constexpr uint32_t FNTM_FILTER = 0x1037;

// Low word of FNTM_FILTER's mp2: which list; high word: the font's kind.
inline constexpr uint32_t FNTI_FAMILY = 0x0100;
inline constexpr uint32_t FNTI_STYLE = 0x0200;
inline constexpr uint32_t FNTI_SIZE = 0x0400;
inline constexpr uint32_t FNTI_BITMAP = 0x0001;
inline constexpr uint32_t FNTI_OUTLINE = 0x0002;
inline constexpr uint32_t FNTI_FIXED = 0x0004;
inline constexpr uint32_t FNTI_PROPORTIONAL = 0x0008;
inline constexpr uint32_t FNTI_SYNTHESIZED = 0x0010;

#pragma pack(push, 1)
struct STYLECHANGE {
    uint16_t usWeight;
    uint16_t usWeightOld;
    uint16_t usWidth;
    uint16_t usWidthOld;
    uint32_t flType;
    uint32_t flTypeOld;
    uint32_t flTypeMask;
    uint32_t flTypeMaskOld;
    uint32_t flEmphasis;
    uint32_t flEmphasisOld;
    uint32_t flEmphasisMask;
    uint32_t flEmphasisMaskOld;
};
#pragma pack(pop)
static_assert(sizeof(STYLECHANGE) == 40, "the style change record is 40 bytes");

// Runs a font dialog.  Modal: 1 when it ran, 0 on error.  Modeless: the
// dialog window, 0 on error.
uint32_t WINFONTDLG(uint32_t hwndParent, uint32_t hwndOwner, FONTDIALOGREC* pfntd);
intptr_t WINDEFFONTDLGPROC(uint32_t hwnd, uint32_t msg, intptr_t mp1, intptr_t mp2);
}
