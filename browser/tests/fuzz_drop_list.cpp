// Drop lists from other windows and programs: any block is split into its
// entries, and each entry is resolved to the file it opens (a forum name on
// the fora server path, or a path).  Checked besides crashes and sanitizer
// reports: the entries are the non-empty lines of the block after its header
// up to its first NUL, and a path resolved is one that can be opened.

#include "browser/core/navigation_open.h"
#include "browser/core/ui_sink.h"
#include "browser/tests/fuzz_scratch.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using browser::fuzzing::Check;

// Entries resolved for one block, at most (each is a file look-up).
constexpr std::size_t kMaxResolved = 16;
constexpr const char* kForaServerPath = "C:\\SERVER";

void WriteFora() {
    const std::string c = browser::fuzzing::ScratchDirectory() + "/c";
    std::filesystem::create_directories(c + "/SERVER");
    std::ofstream(c + "/SERVER/TEA.FOR", std::ios::binary) << "x\r\n";
    std::ofstream(c + "/PLAIN.FOR", std::ios::binary) << "x\r\n";
}

// The entries as the drop list rule gives them, counted independently.
std::size_t ExpectedEntries(const char* block, std::size_t size) {
    if (size <= browser::kDropListHeaderBytes) {
        return 0;
    }
    std::string list(block + browser::kDropListHeaderBytes, size - browser::kDropListHeaderBytes);
    list = list.substr(0, list.find('\0'));
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string entry = list.substr(start, end - start);
        if (!entry.empty() && entry != "\t") {
            ++count;
        }
        start = end + 1;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool ready = (browser::fuzzing::SetUpScratchDrive(), WriteFora(), true);
    (void)ready;
    // The block exactly as large as it came, so a read past it is seen.
    std::vector<char> block(bytes, bytes + size);
    const char* data = block.empty() ? nullptr : block.data();
    const std::vector<browser::DropEntry> entries = browser::ParseDropList(data, block.size());
    Check(entries.size() == ExpectedEntries(data, block.size()));

    browser::NullUiSink ui;
    for (std::size_t i = 0; i < entries.size() && i < kMaxResolved; ++i) {
        const browser::DropEntry& entry = entries[i];
        Check(!entry.text.empty() && entry.text.find('\n') == std::string::npos &&
              entry.text.find('\0') == std::string::npos);
        const std::optional<std::string> path =
            browser::ResolveDropEntry(entry, kForaServerPath, ui);
        if (entry.isForum) {
            Check(browser::ForumPathFromName(kForaServerPath, entry.text).size() <=
                  browser::kMaxForumPath);
        }
        if (path) {
            platform::FileInfo info;
            Check(platform::QueryPathInfo(*path, info) == platform::kOk);
        }
    }
    return 0;
}
