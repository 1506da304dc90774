#pragma once
// Font devices: what a program hands the font dialog as the presentation
// space of the display or of a printer.  A device names its fonts as the
// platform's 208-byte font metrics records, knows its font resolution, and
// measures a font for it.
//
// The display's fonts are the faces the window system draws (enumerateFonts
// in winsys/paint.h), at the screen's font resolution.  A printer prints the
// scalable faces of the same font database, which the printing system embeds
// in its output at the printer's resolution; bitmap faces are made for the
// screen's resolution, so their records carry that resolution and do not
// qualify for the printer.  A memory device holds the records a program
// gives it (fonts of a device the program describes itself).

#include "winsys/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace winsys {

inline constexpr std::size_t kFontNameBytes = 32;

// fsType bits.
inline constexpr std::uint16_t kFontTypeFixed = 0x0001;
// fsDefn bits.
inline constexpr std::uint16_t kFontDefnOutline = 0x0001;
// fsSelection bits.
inline constexpr std::uint16_t kFontSelItalic = 0x0001;

struct FontMetricsRecord {
    char szFamilyname[kFontNameBytes];
    char szFacename[kFontNameBytes];
    std::uint16_t idRegistry;
    std::uint16_t usCodePage;
    std::int32_t lEmHeight;
    std::int32_t lXHeight;
    std::int32_t lMaxAscender;
    std::int32_t lMaxDescender;
    std::int32_t lLowerCaseAscent;
    std::int32_t lLowerCaseDescent;
    std::int32_t lInternalLeading;
    std::int32_t lExternalLeading;
    std::int32_t lAveCharWidth;
    std::int32_t lMaxCharInc;
    std::int32_t lEmInc;
    std::int32_t lMaxBaselineExt;
    std::int16_t sCharSlope;
    std::int16_t sInlineDir;
    std::int16_t sCharRot;
    std::uint16_t usWeightClass;
    std::uint16_t usWidthClass;
    std::int16_t sXDeviceRes;
    std::int16_t sYDeviceRes;
    std::int16_t sFirstChar;
    std::int16_t sLastChar;
    std::int16_t sDefaultChar;
    std::int16_t sBreakChar;
    std::int16_t sNominalPointSize; // tenths of a point
    std::int16_t sMinimumPointSize;
    std::int16_t sMaximumPointSize;
    std::uint16_t fsType;
    std::uint16_t fsDefn;
    std::uint16_t fsSelection;
    std::uint16_t fsCapabilities;
    std::int32_t lSubscriptXSize;
    std::int32_t lSubscriptYSize;
    std::int32_t lSubscriptXOffset;
    std::int32_t lSubscriptYOffset;
    std::int32_t lSuperscriptXSize;
    std::int32_t lSuperscriptYSize;
    std::int32_t lSuperscriptXOffset;
    std::int32_t lSuperscriptYOffset;
    std::int32_t lUnderscoreSize;
    std::int32_t lUnderscorePosition;
    std::int32_t lStrikeoutSize;
    std::int32_t lStrikeoutPosition;
    std::int16_t sKerningPairs;
    std::int16_t sFamilyClass;
    std::int32_t lMatch;
};
static_assert(sizeof(FontMetricsRecord) == 208, "the font metrics record is 208 bytes");

using FontDevice = std::uint32_t; // 0 = none; handles mean something in their process only

FontDevice openDisplayFonts();
// The printer of that name, or the default printer for an empty name; with
// no printer installed, the printing system's file printer.  0 when a named
// printer does not exist.
FontDevice openPrinterFonts(const std::string& printerName);
// A device with the given resolution and fonts; its key names it to other
// processes (two memory devices with one key are taken to be the same).
FontDevice openMemoryFonts(const std::string& key, Size resolution,
                           const std::vector<FontMetricsRecord>& fonts);
void closeFontDevice(FontDevice device);
bool isFontDevice(FontDevice device);

// "DISPLAY", "PRINTER:" and the printer's name, or "MEMORY:" and the key.
std::string fontDeviceKey(FontDevice device);
Size fontDeviceResolution(FontDevice device);
// The device's fonts, at most `limit` of them into `out`; the result is the
// number of fonts the device has (which may exceed limit).
int queryDeviceFonts(FontDevice device, FontMetricsRecord* out, int limit);

// Metrics of a face at a size (tenths of a point) on the device, in device
// units; false when the device does not know the face.
bool measureDeviceFont(FontDevice device, const std::string& face, int tenths,
                       FontMetricsRecord& metrics);

} // namespace winsys
