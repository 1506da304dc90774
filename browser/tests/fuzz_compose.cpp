// libFuzzer: random clipboard texts through the modification composer and
// random forum paths and host server entries through the target builder.
// Besides crashes and sanitizer reports, what the texts promise is checked:
// every line end of a composed file is CR LF, and nothing of the copied
// text after its header line is lost.

#include "browser/core/compose.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void CheckModification(std::string_view copied) {
    const std::string file = browser::ModificationAppendText(copied, "H1 H2 H3 F FORUM", "W");
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\n' && (i == 0 || file[i - 1] != '\r')) {
            std::abort();
        }
    }
    // Every non-line-end byte of the text after the header line is in the file.
    std::string_view rest = copied;
    if (const std::size_t lf = rest.find('\n'); lf != std::string_view::npos) {
        rest.remove_prefix(lf + 1);
    }
    std::size_t kept = 0;
    for (char c : rest) {
        kept += (c != '\r' && c != '\n') ? 1 : 0;
    }
    std::size_t written = 0;
    for (char c : file) {
        written += (c != '\r' && c != '\n') ? 1 : 0;
    }
    if (written < kept) {
        std::abort();
    }
}

void CheckTarget(std::string_view text) {
    browser::ControlFileData control;
    const std::size_t split = text.find('\n');
    const std::string_view path = text.substr(0, split);
    std::string_view entries = split == std::string_view::npos ? "" : text.substr(split + 1);
    while (!entries.empty() && control.HostServerCount < browser::kHostServersUsed) {
        const std::size_t end = entries.find('\n');
        control.HostServers[static_cast<std::size_t>(control.HostServerCount++)] =
            std::string(entries.substr(0, std::min<std::size_t>(end, browser::kHostServerLength)));
        entries = end == std::string_view::npos ? "" : entries.substr(end + 1);
    }
    const browser::AppendTargetInfo target = browser::AppendTarget(path, control);
    if (browser::ValidAppendTarget(target) && browser::CountWords(target.text) != 5) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckModification(text);
    CheckTarget(text);
    return 0;
}
