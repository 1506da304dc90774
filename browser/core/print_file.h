#pragma once
// The temporary print file of "Print append...": the lines of the append
// shown in one-append view, written to a file named after the forum with
// the extension ".PRT", in the current directory or else in the window's
// append directory.  The window program prints it and deletes it.

#include "browser/core/window_data.h"

#include <string>
#include <string_view>

namespace browser {

inline constexpr std::string_view kDefaultPrintName = "TALVORN";
inline constexpr std::string_view kPrintExtension = ".PRT";
inline constexpr std::size_t kMinPrintNameLength = 2;
inline constexpr std::size_t kMaxPrintAppendDir = 241; // characters of the append directory used
inline constexpr std::string_view kCannotOpenPrintFile =
    "Unable to open temporary print output file %s";

// The file name: the second blank-separated word of the appended-at prefix
// (the forum name), of file-name characters only (letters, digits and
// "_-$#@!&'(){}^~%"; everything else, a path separator or a dot above all,
// is left out), "TALVORN" when fewer than 2 remain; then ".PRT".
std::string PrintFileName(const BrowserWindowData& window);

enum class PrintFileResult {
    Written,    // the append's lines are in the file at path
    NoAppend,   // not in one-append view, or the append is empty
    CannotOpen, // neither place took the file (name: the file name)
};

// Writes the lines AppStart .. AppEnd - 1, each followed by a line feed.
// path receives the full DOS path of the file written.
PrintFileResult WriteAppendPrintFile(const BrowserWindowData& window, std::string& path,
                                     std::string& name);

} // namespace browser
