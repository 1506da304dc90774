/*
 * Scans a text once from the left, without changing it, to count or cut out words; a blank is the
 * only separator except in CopyWords, which is given its own.
 */
#include "hostlib/words.h"

namespace hostlib {

int CountWords(std::string_view text) {
    int count = 0;
    bool inWord = false;
    for (char c : text) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

std::string WordN(std::string_view text, int n) {
    int count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') {
            ++i;
        }
        // The length test keeps blanks at the end of the text from counting as a word.
        if (i > start && ++count == n) {
            return std::string(text.substr(start, i - start));
        }
    }
    return "";
}

std::string CopyWords(char separator, int first, int last, std::string_view text) {
    // Word k (from 1) starts after the (k-1)-th separator character.
    std::string out;
    int word = 1;
    for (char c : text) {
        if (word >= first && word <= last) {
            out += c;
        }
        // The separator was copied above before being counted, so the one ending word `last` is
        // kept.
        if (c == separator) {
            ++word;
            if (word > last) {
                break;
            }
        }
    }
    return out;
}

} // namespace hostlib
