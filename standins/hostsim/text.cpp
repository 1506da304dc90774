/*
 * Provides the stateless string and file helpers for handling commands and text files. Results are
 * new strings, so they stay valid after the viewed input is gone.
 */
#include "standins/hostsim/text.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace hostsim {

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // toupper is undefined for negative values, which a plain char above 0x7F may have; hence
        // the cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return "";
    }
    const std::size_t last = text.find_last_not_of(kWhiteSpace);
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = text.find_first_not_of(kWhiteSpace);
    while (start != std::string_view::npos) {
        const std::size_t end = text.find_first_of(kWhiteSpace, start);
        // For the last word `end` may be npos: substr then stops at the end of the text and the
        // next search returns npos, which ends the loop.
        words.emplace_back(text.substr(start, end - start));
        start = text.find_first_not_of(kWhiteSpace, end);
    }
    return words;
}

std::vector<std::string> SplitLines(std::string_view bytes, EndOfFileMark mark) {
    constexpr char kEndOfFileMark = '\x1a';
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // CR LF counts as one end, so "a\r\n\r\nb" gives "a", "" and "b".
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
        } else if (c != kEndOfFileMark || mark == EndOfFileMark::Keep) {
            line += c;
        }
    }
    // With Drop, a lone 0x1A after the last line end adds no line.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    // `bytes` keeps its old content when the file cannot be opened.
    bytes = all.str();
    return true;
}

} // namespace hostsim
