// Runs one font dialog on the display's and the default printer's fonts,
// starting at the family given (default "DejaVu Sans"), and prints what it
// returned: for people to look at the dialog, and for scripts/screenshot.
#include "stddlgs/fontdlg.h"

#include "platform/segments.h"
#include "winsys/font_devices.h"
#include "winsys/paint.h"
#include "winsys/window.h"

#include <cstdio>
#include <cstring>

namespace {

// Bounds the snprintf into the segment and goes into the record as cbFamily, so the two sizes must
// stay equal; the 256-byte segment has room for it.
constexpr std::uint16_t kFamilyBytes = 64;
// Point sizes are 16.16 fixed point: whole points sit in the upper 16 bits, so 12 points is
// 0x000C0000.
constexpr std::int32_t kTwelvePoints = 12 << 16;

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: stddlgs_fontdemo [FAMILY]\n"
                  "Runs one font dialog on FAMILY (default \"DejaVu Sans\") and prints what\n"
                  "it returned, for people to look at the dialog and for scripts/screenshot.");
        return 0;
    }
    if (!winsys::initialise(&argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    platform::SegmentHandle segment = 0;
    if (platform::AllocSegment(256, platform::kSegmentShareable, &segment) != platform::kOk)
        return 1;
    const std::uint32_t family = platform::MakeFarAddress(segment, 0);
    std::snprintf(static_cast<char*>(platform::SegmentPointer(family)), kFamilyBytes, "%s",
                  argc > 1 ? argv[1] : "DejaVu Sans");
    FONTDIALOGREC record;
    // The record is cleared first so that fields not set below reach the dialog as zero instead of
    // stack contents.
    std::memset(&record, 0, sizeof record);
    record.cbRecord = sizeof record;
    record.hpsScreen = winsys::openDisplayFonts();
    record.hpsPrinter = winsys::openPrinterFonts("");
    record.flStyle = FS_CENTER | FS_RESET_BUTTON;
    record.pszFamily = family;
    record.cbFamily = kFamilyBytes;
    record.fxPointSize = kTwelvePoints;
    record.usWeight = 5;
    record.usWidth = 5;
    record.clrText = winsys::colour::Black;
    record.clrBackground = winsys::colour::White;
    const std::uint32_t result = WINFONTDLG(winsys::kDesktopWindow, winsys::kNoWindow, &record);
    // The size is split into whole points and four decimals: 0x000A8000 gives 10 and 0x8000 *
    // 10000 / 65536 = 5000, printed as 10.5000. The largest product, 65535 * 10000, still fits in
    // 32 bits.
    std::printf("result %u lResult %d lError %d family %s size %d.%04d face %s\n", result,
                int{record.lResult}, int{record.lError},
                static_cast<const char*>(platform::SegmentPointer(family)),
                int{record.fxPointSize >> 16}, int{(record.fxPointSize & 0xFFFF) * 10000 / 65536},
                record.fattrs.szFacename);
    winsys::closeFontDevice(record.hpsScreen);
    winsys::closeFontDevice(record.hpsPrinter);
    platform::FreeSegment(segment);
    // A result of 1 means that the dialog ran, after Cancel as well as OK, so a script must read
    // the printed lResult to tell the two apart.
    return result == 1 ? 0 : 1;
}
