/*
 * Builds a file name from the window's appended-at prefix, then writes the lines of the shown
 * append under it. The name is set before any check, so the caller has it for a message even when
 * nothing is written. A failure in the current directory, whether in qualifying, opening, writing
 * or closing, leads to a second try in the append directory. The window is only read, so its
 * prefix and line range must be set beforehand.
 */
#include "browser/core/print_file.h"

#include "browser/core/reader.h"
#include "platform/dosfs.h"

#include <cstring>

namespace browser {

namespace {

constexpr std::string_view kNameSymbols = "_-$#@!&'(){}^~%";

// The ranges are plain ASCII, so accented letters (bytes from 128 up) are dropped whatever the
// code page.
bool IsFileNameCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9')) {
        return true;
    }
    return kNameSymbols.find(c) != std::string_view::npos;
}

std::string_view SecondWord(std::string_view text) {
    std::size_t start = text.find_first_not_of(' ');
    // A failed search passes npos on, since find must not start from it; "----- TALK appended at"
    // gives "TALK", "-----" alone gives an empty view.
    start = start == std::string_view::npos ? start : text.find(' ', start);
    start = start == std::string_view::npos ? start : text.find_first_not_of(' ', start);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find(' ', start);
    return text.substr(start, end == std::string_view::npos ? end : end - start);
}

platform::Rc WriteLines(const BrowserWindowData& window, const std::string& path) {
    platform::File file;
    platform::OpenMode mode;
    mode.access = platform::OpenAccess::Write;
    mode.share = platform::ShareMode::DenyWrite;
    mode.action = platform::OpenAction::CreateAlways;
    platform::Rc rc = platform::OpenFile(path, mode, file);
    if (rc != platform::kOk) {
        return rc;
    }
    std::string text;
    for (int line = window.AppStart; line < window.AppEnd; ++line) {
        text += LineText(window, line);
        text += '\n';
    }
    std::size_t written = 0;
    rc = file.write(text.data(), text.size(), written);
    // Closed even after a failed write; the write's error takes precedence over the one from
    // closing.
    const platform::Rc closed = file.close();
    if (rc == platform::kOk) {
        rc = closed;
    }
    if (rc != platform::kOk) {
        // No partial file stays behind; a failed open returned earlier and deletes nothing.
        platform::DeleteFile(path);
    }
    return rc;
}

} // namespace

std::string PrintFileName(const BrowserWindowData& window) {
    std::string name;
    for (char c : SecondWord(window.AppendedAtPrefix)) {
        if (IsFileNameCharacter(c)) {
            name += c;
        }
    }
    // "A/" keeps one character and falls back to the default, "A/B" becomes "AB".
    if (name.size() < kMinPrintNameLength) {
        name = kDefaultPrintName;
    }
    return name + std::string(kPrintExtension);
}

PrintFileResult WriteAppendPrintFile(const BrowserWindowData& window, std::string& path,
                                     std::string& name) {
    name = PrintFileName(window);
    path.clear();
    if (!window.OneAppend || window.AppStart == window.AppEnd) {
        return PrintFileResult::NoAppend;
    }
    // The current directory first, then the append directory.
    std::string candidate;
    if (platform::QualifyPath(name, candidate) == platform::kOk &&
        WriteLines(window, candidate) == platform::kOk) {
        path = candidate;
        return PrintFileResult::Written;
    }
    // The length is capped, so the scan stops there even without a NUL.
    const std::size_t dirLength = strnlen(window.settings.AppendDir, kMaxPrintAppendDir);
    candidate = std::string(window.settings.AppendDir, dirLength) + "\\" + name;
    std::string qualified;
    if (platform::QualifyPath(candidate, qualified) == platform::kOk &&
        WriteLines(window, qualified) == platform::kOk) {
        path = qualified;
        return PrintFileResult::Written;
    }
    return PrintFileResult::CannotOpen;
}

} // namespace browser
