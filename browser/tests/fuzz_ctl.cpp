// libFuzzer: random control files through the parser.  Besides crashes and
// sanitizer reports, the limits of what a control file can set are checked.

#include "browser/core/control_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    browser::ControlFileData control;
    std::string path;
    // A small capacity too, as a caller with a short buffer would pass.
    const std::size_t capacity = size % 2 == 0 ? browser::kForaServerPathLength : 7;
    bool seen = browser::ParseControlText(text, control, path, capacity);

    if (path.size() > capacity || path.find('|') != std::string::npos || (!seen && !path.empty())) {
        std::abort();
    }
    if (control.HostServerCount < 0 || control.HostServerCount > browser::kHostServersUsed ||
        control.HostType.size() > browser::kHostTypeLength) {
        std::abort();
    }
    for (const std::string& entry : control.HostServers) {
        if (entry.size() > browser::kHostServerLength) {
            std::abort();
        }
    }
    for (char c : control.HostType) {
        if (c >= 'a' && c <= 'z') {
            std::abort();
        }
    }
    return 0;
}
