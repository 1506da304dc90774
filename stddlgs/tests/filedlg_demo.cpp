// Runs one open dialog on the name given (a DOS path, wildcards allowed)
// and prints what it returned: for people to look at the dialog, and for
// scripts/screenshot.
#include "stddlgs/stddlgs.h"

#include "platform/segments.h"
#include "winsys/window.h"

#include <cstdio>
#include <cstring>

namespace {

// The caption and OK text at far addresses, as a program passes them.
std::uint32_t farCopy(platform::SegmentHandle segment, std::uint16_t offset, const char* text) {
    const std::uint32_t address = platform::MakeFarAddress(segment, offset);
    std::memcpy(platform::SegmentPointer(address), text, std::strlen(text) + 1);
    return address;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: stddlgs_demo [DOS-PATH]\n"
                  "Runs one open file dialog on DOS-PATH (wildcards allowed) and prints\n"
                  "what it returned, for people to look at the dialog and for\n"
                  "scripts/screenshot.");
        return 0;
    }
    if (!winsys::initialise(&argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    platform::SegmentHandle segment = 0;
    if (platform::AllocSegment(256, platform::kSegmentShareable, &segment) != platform::kOk)
        return 1;
    FILEDIALOGREC record;
    std::memset(&record, 0, sizeof record);
    record.cbRecord = sizeof record;
    record.flStyle = FD_CENTER | FD_OPEN;
    record.pszCaption = farCopy(segment, 0, "Get File");
    record.pszOkText = farCopy(segment, 64, "Get");
    if (argc > 1)
        std::snprintf(record.szFileName, sizeof record.szFileName, "%s", argv[1]);
    const std::uint32_t result = WINFILEDLG(winsys::kDesktopWindow, winsys::kNoWindow, &record);
    std::printf("result %u lResult %d lError %d name %s\n", result, int{record.lResult},
                int{record.lError}, record.szFileName);
    platform::FreeSegment(segment);
    winsys::terminate();
    return 0;
}
