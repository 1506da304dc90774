#pragma once
// What the parts of the font dialog share: the instance data kept in the
// dialog's storage space, the font lists of its devices and the resources.

#include "stddlgs/fontdlg.h"
#include "stddlgs/fontdlg_size.h"

#include "winsys/font_devices.h"
#include "winsys/resources.h"
#include "winsys/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stddlgs {

inline constexpr std::size_t kFontInstanceBytes = 949;
inline constexpr int kShortTexts = 7;
inline constexpr int kClasses = 9; // weight and width classes 1-9
inline constexpr int kTypeNames = 4;
inline constexpr std::size_t kShortBytes = 3;
inline constexpr std::size_t kWeightBytes = 23;
inline constexpr std::size_t kWidthBytes = 31;
inline constexpr std::size_t kTypeBytes = 15;
inline constexpr std::size_t kSizeListBytes = 35;
inline constexpr std::size_t kFaceBytes = 32;
inline constexpr int kFamilySortList = 3;
inline constexpr int kStyleSortList = 4;
inline constexpr std::uint16_t kClassNormal = 5;
inline constexpr std::uint16_t kFontKindOutline = 0x200;

namespace fontids {
inline constexpr int Sample = 350;
inline constexpr int FirstShort = 351;  // 351-357
inline constexpr int FirstWeight = 358; // 358-366
inline constexpr int FirstWidth = 367;  // 367-375
inline constexpr int FirstType = 376;   // 376-379
inline constexpr int DefaultSizes = 380;
} // namespace fontids

// Short texts, by position.
inline constexpr int kShortBlank = 0;
inline constexpr int kShortDot = 3;
inline constexpr int kShortPrinterMark = 5;
inline constexpr int kShortBothMark = 6;

// Natural alignment: the fields are used in place.
struct FONTDLGINST {
    std::uint32_t hSpace;
    std::uint32_t hwndOwner;
    char aszShort[kShortTexts][kShortBytes];
    char aszWeight[kClasses][kWeightBytes];
    char aszWidth[kClasses][kWidthBytes];
    char aszType[kTypeNames][kTypeBytes];
    char szDefaultSizes[kSizeListBytes];
    std::uint16_t fsFontKind;
    std::uint16_t fsState;
    FONTDIALOGREC SavedRecord;
    // The whole family buffer (cbFamily bytes) as the caller gave it, in
    // the dialog's space: a family text of any length comes back whole.
    std::uint32_t pSavedFamily;
    std::uint16_t fSynthStyle;
    char szSynthStyle[kFaceBytes];
};
static_assert(sizeof(FONTDLGINST) <= kFontInstanceBytes);

inline constexpr int kFontRecordPointer = 0;   // window word of the record
inline constexpr int kFontInstancePointer = 4; // window word of the instance data
inline constexpr int kSizeTextLimit = 10;
inline constexpr int kDeviceCount = 2;
inline constexpr int kDisplay = 0;
inline constexpr int kPrinter = 1;

// fsState bits.
inline constexpr std::uint16_t kFontStateFilling = 0x01;
inline constexpr std::uint16_t kFontStateChangePending = 0x02;
inline constexpr std::uint16_t kFontStateFurtherPending = 0x04;
inline constexpr std::uint16_t kFontStateActOnNext = 0x08;
// Notification the drop-down subclasses send when their list closes.
inline constexpr int kFontNotifyListClosed = 8;

// --- The dialog (fontdlg.cpp)

const char* FarText(std::uint32_t address);
FONTDLGINST* FontInstanceOf(winsys::Window dialog);
FONTDIALOGREC* FontRecordOf(winsys::Window dialog);
// Ends the dialog: error 0 after OK or Cancel (lResult already set).
void EndFontDialog(winsys::Window dialog, int error);

// --- Font caches (fontdlg_cache.cpp)

// Holds (and refills) the caches of the record's devices for the dialog;
// false when they could not be had.
bool HoldFontCaches(winsys::Window dialog, const FONTDIALOGREC& record);
void ReleaseFontCaches(winsys::Window dialog);
// The dialog's copy of a device's fonts (kDisplay or kPrinter).
std::vector<winsys::FontMetricsRecord> DeviceFontsOf(winsys::Window dialog, int which);
// Dialogs of the desktop that hold the cache of a device (by its key).
int FontCacheUsers(const std::string& deviceKey);

// --- Lists, matching and the sample (fontdlg_lists.cpp)

void SetEmphasisBoxes(winsys::Window dialog, const FONTDIALOGREC& record);
void SubclassFontControls(winsys::Window dialog);
void FillFamilies(winsys::Window dialog);
winsys::MsgResult FontControlNotification(winsys::Window dialog, winsys::MsgParam mp1,
                                          winsys::MsgParam mp2);
void SizeChanged(winsys::Window dialog, std::int32_t size);
void StyleChanged(winsys::Window dialog, const STYLECHANGE* change);
void PaintSample(winsys::Window dialog, winsys::Window sample);
winsys::MsgResult DefaultFontFilter(winsys::Window dialog, winsys::MsgParam mp2);
// The face name of the current choice (at most 31 bytes).
std::string CurrentFaceName(const FONTDLGINST& inst, const FONTDIALOGREC& record);

winsys::DialogTemplate FontDialogTemplate();
std::vector<winsys::StringResource> FontDialogStrings();

} // namespace stddlgs
