// Following "Ref:" lines: a forum of any text is read whole, an append of it
// is put on screen (one-append view or not) and its reference is followed,
// then the view goes back.  Checked besides crashes and sanitizer reports: a
// reference leads to a header line of the forum or nowhere, and the return
// stack gives back the line it was at.

#include "browser/core/findline.h"
#include "browser/core/navigation.h"
#include "browser/core/prefixes.h"
#include "browser/core/reader.h"
#include "browser/core/references.h"
#include "browser/core/ui_sink.h"
#include "browser/core/window_data.h"
#include "browser/tests/fuzz_scratch.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

using browser::fuzzing::Check;

constexpr int kFollowSteps = 4;

std::string ForumHostPath() {
    return browser::fuzzing::ScratchDirectory() + "/c/REFS.FOR";
}

void ReadWhole(browser::BrowserWindowData& window) {
    browser::ReadResult result = browser::ReadResult::Ok;
    while (result == browser::ReadResult::Ok) {
        result = browser::Reader(window, browser::ReaderMode::ReadSegment);
    }
    browser::Reader(window, browser::ReaderMode::Close);
    browser::HeaderPrefixes(window);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool ready = (browser::fuzzing::SetUpScratchDrive(), true);
    (void)ready;
    constexpr std::size_t kHeader = 2; // view and top line
    if (size < kHeader) {
        return 0;
    }
    {
        std::ofstream out(ForumHostPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes + kHeader),
                  static_cast<std::streamsize>(size - kHeader));
    }
    browser::NullUiSink ui;
    auto window = std::make_unique<browser::BrowserWindowData>();
    browser::BrowserWindowData& d = *window;
    d.Ui = &ui;
    std::strcpy(d.FileName, "C:\\REFS.FOR");
    if (browser::Reader(d, browser::ReaderMode::Open) != browser::ReadResult::Ok) {
        return 0;
    }
    ReadWhole(d);
    if (d.LineCount <= d.FirstLine) {
        return 0;
    }
    d.TopLine = d.FirstLine + bytes[1] % (d.LineCount - d.FirstLine);
    browser::SetOneAppendView(d, (bytes[0] & 1) != 0);

    for (int step = 0; step < kFollowSteps; ++step) {
        const int header = browser::FollowReference(d);
        if (header != -1) {
            Check(header >= d.FirstLine && header < d.LineCount);
            Check(std::strncmp(browser::LineText(d, header), d.AppendedAtPrefix,
                               std::strlen(d.AppendedAtPrefix)) == 0);
        }
        const int before = d.OneAppend ? d.AppStart : d.TopLine;
        const int depth = d.RefDepth;
        if (browser::FollowRefMessage(d, false) == -1) {
            break;
        }
        Check(d.RefDepth == depth + 1 && d.RefStack[d.RefDepth - 1] == before);
    }
    while (d.RefDepth > 0) {
        const int depth = d.RefDepth;
        browser::FollowRefMessage(d, true);
        Check(d.RefDepth == depth - 1);
    }
    return 0;
}
