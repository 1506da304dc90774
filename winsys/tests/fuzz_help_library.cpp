// Help library files of any content, read from a file as a program reads its
// help.  Checked besides crashes and sanitizer reports: a library that loads
// has panels whose ids, titles, index terms and links are within their
// limits, its contents and help-for-help panels exist, its index is sorted
// without regard to case, and a refused file names its fault.

#include "winsys/help_library.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The file the library is read from, removed at exit (kept on the heap, so
// it outlives the exit handler that removes it).
const std::string& LibraryPath() {
    static const std::string* path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "help-fuzz-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(LibraryPath()).parent_path(),
                                        ignored);
        });
        return new std::string(pattern + "/FUZZ.HLP");
    }();
    return *path;
}

bool ValidId(int id) {
    return id >= winsys::kMinHelpPanelId && id <= winsys::kMaxHelpPanelId;
}

std::string Lowered(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

void CheckPanel(const winsys::HelpPanel& panel) {
    Check(ValidId(panel.id));
    Check(!panel.title.empty() && panel.title.size() <= winsys::kMaxHelpTitleLength);
    for (const std::string& term : panel.indexTerms) {
        Check(!term.empty() && term.size() <= winsys::kMaxHelpTitleLength);
    }
    for (const winsys::HelpParagraph& paragraph : panel.paragraphs) {
        for (const winsys::HelpSpan& span : paragraph.spans) {
            Check(span.linkPanel == 0 || ValidId(span.linkPanel));
        }
    }
}

void CheckLibrary(const winsys::HelpLibrary& library) {
    Check(library.title().size() <= winsys::kMaxHelpTitleLength);
    const std::vector<int> ids = library.panelIds();
    Check(!ids.empty());
    for (int id : ids) {
        const winsys::HelpPanel* panel = library.panel(id);
        Check(panel != nullptr && panel->id == id);
        CheckPanel(*panel);
    }
    Check(library.contentsPanel() == 0 || library.panel(library.contentsPanel()) != nullptr);
    Check(library.helpForHelpPanel() == 0 || library.panel(library.helpForHelpPanel()) != nullptr);
    const std::vector<winsys::HelpIndexEntry> index = library.index();
    for (std::size_t i = 1; i < index.size(); ++i) {
        Check(!(Lowered(index[i].term) < Lowered(index[i - 1].term)));
    }
    for (const winsys::HelpIndexEntry& entry : index) {
        Check(library.panel(entry.panel) != nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    {
        std::ofstream out(LibraryPath(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    winsys::HelpLibrary library;
    const winsys::HelpLoadResult result = library.load(LibraryPath());
    if (result == winsys::HelpLoadResult::Ok) {
        CheckLibrary(library);
    } else {
        Check(result == winsys::HelpLoadResult::Invalid && !library.error().empty());
    }
    // The same text parsed again by a library that held one gives the same.
    winsys::HelpLibrary again;
    again.parse("@panel 1\nold\n");
    Check(again.parse(text) == result);
    return 0;
}
