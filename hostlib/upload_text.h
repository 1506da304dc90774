#pragma once
// The text of an append file made ready for the host conference, one line
// at a time: the "Append:" line is taken out (its text is the target), a
// line the host would take for an append header ("----- ", "..... ") gets
// a blank in place of its first character, every line ends in CR LF.  Only
// the start of a line is looked at, however long the line is.

#include <cstddef>
#include <string>
#include <string_view>

namespace hostlib {

// An append is valid when its target has at least five words and at least
// four characters follow the "Append:" line.
inline constexpr int kTargetWords = 5;
inline constexpr std::size_t kMinimumBodyCharacters = 4;
inline constexpr std::size_t kMaxTargetText = 255;

class UploadText {
public:
    // One line of the append without its line end (a CR before the LF is
    // taken off); `ended` when a line end followed it.  Returns the text to
    // write into the upload file (empty for the "Append:" line).
    std::string AddLine(std::string_view line, bool ended);

    // Whether a line is the "Append:" line.
    static bool IsTargetLine(std::string_view line);

    bool valid() const;
    const std::string& target() const { return target_; }

private:
    std::string target_;
    bool targetFound_ = false;
    std::size_t copied_ = 0;       // characters of the copied lines, a line end counting one
    std::size_t beforeTarget_ = 0; // of those, before the "Append:" line
};

// Calls `line(text, ended)` for every line of `text` (LF-ended; a last line
// without an end counts when it is not empty).  Stops when `line` returns
// false; returns whether it ran to the end.
template <typename LineFunction> bool ForEachLine(std::string_view text, LineFunction line) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        const bool ended = newline != std::string_view::npos;
        const std::size_t end = ended ? newline : text.size();
        if (!line(text.substr(at, end - at), ended)) {
            return false;
        }
        at = ended ? newline + 1 : text.size();
    }
    return true;
}

struct AppendTarget {
    std::string hostWords[3];
    std::string forumName;
    std::string modificationWords;
};

// The words of an "Append:" target text: words 1-3 the host words (words 2
// and 3 at most 9 characters), word 4 the forum name, words 6-10 the
// modification words joined by single blanks (at most 59 characters).
AppendTarget TargetWords(const std::string& targetText);

} // namespace hostlib
