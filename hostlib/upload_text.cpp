/*
 * Filters an append line by line and keeps the running counts from which valid judges it. AddLine
 * has to see every line in order before the answer of valid is final. TargetWords is a separate
 * step that splits a target into host words, forum name and modification words.
 */
#include "hostlib/upload_text.h"

#include "hostlib/words.h"

namespace hostlib {
namespace {

constexpr std::string_view kTargetTag = "Append:";
constexpr std::string_view kHeaderStart = "----- ";
constexpr std::string_view kModifiedStart = "..... ";
constexpr std::size_t kShortHostWordLength = 9;
constexpr std::size_t kModificationWordsLength = 59;
constexpr int kFirstModificationWord = 6;
constexpr int kLastModificationWord = 10;

bool Starts(std::string_view text, std::string_view prefix) {
    // A text shorter than the prefix gives a shorter substr and so no match.
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

bool UploadText::IsTargetLine(std::string_view line) {
    return Starts(line, kTargetTag);
}

std::string UploadText::AddLine(std::string_view line, bool ended) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (IsTargetLine(line)) {
        target_ = std::string(line.substr(kTargetTag.size(), kMaxTargetText));
        targetFound_ = true;
        // A later tag line replaces the target and starts the body count again from here.
        beforeTarget_ = copied_;
        return {};
    }
    std::string copy(line);
    if (Starts(copy, kHeaderStart) || Starts(copy, kModifiedStart)) {
        copy[0] = ' '; // the host would take it for an append header
    }
    // The line end counts one although CR LF is written, so "X" with its end adds 2.
    copied_ += copy.size() + (ended ? 1 : 0);
    if (ended) {
        copy += "\r\n";
    }
    return copy;
}

bool UploadText::valid() const {
    return targetFound_ && CountWords(target_) >= kTargetWords &&
           copied_ - beforeTarget_ >= kMinimumBodyCharacters;
}

AppendTarget TargetWords(const std::string& targetText) {
    AppendTarget t;
    t.hostWords[0] = WordN(targetText, 1);
    t.hostWords[1] = WordN(targetText, 2).substr(0, kShortHostWordLength);
    t.hostWords[2] = WordN(targetText, 3).substr(0, kShortHostWordLength);
    t.forumName = WordN(targetText, 4);
    std::string words;
    for (int n = kFirstModificationWord; n <= kLastModificationWord; ++n) {
        const std::string word = WordN(targetText, n);
        if (!word.empty()) {
            words += (words.empty() ? "" : " ") + word;
        }
    }
    // Only blanks separate words, so a CR or other control character at the end is still attached
    // to the last word.
    while (!words.empty() && static_cast<unsigned char>(words.back()) < 0x20) {
        words.pop_back();
    }
    t.modificationWords = words.substr(0, kModificationWordsLength);
    return t;
}

} // namespace hostlib
