#pragma once
// Small text and file helpers the host's parts share.

#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// The text in upper case, byte by byte.
std::string Upper(std::string_view text);

// The blank-separated words of a command or parameter string.
std::vector<std::string> Words(std::string_view text);

// The whole content of a file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& bytes);

} // namespace hostsim
