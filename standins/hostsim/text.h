#pragma once
// Small text and file helpers the host's parts share.

#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// The text in upper case, byte by byte.
std::string Upper(std::string_view text);

// What separates words and is trimmed from commands: blank, tab, line
// feed, vertical tab, form feed and carriage return.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// The text without the white space at either end; "" when it holds nothing
// else.
std::string Trim(std::string_view text);

// The words of a command or parameter string, separated by white space.
std::vector<std::string> Words(std::string_view text);

// Lines of a text; CR LF, LF and CR all end a line, and a last line
// without an end counts when it is not empty.  PC text files may carry an
// end-of-file mark (0x1A), which Drop leaves out wherever it stands; a
// forum file keeps every byte.
enum class EndOfFileMark { Keep, Drop };
std::vector<std::string> SplitLines(std::string_view bytes, EndOfFileMark mark);

// The whole content of a file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& bytes);

} // namespace hostsim
