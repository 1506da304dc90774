#pragma once
// Blank-separated words of host texts and append targets.

#include <string>
#include <string_view>

namespace hostlib {

// Words separated by runs of blanks; leading blanks are skipped.
int CountWords(std::string_view text);
// The n-th word (from 1); empty when there are fewer.
std::string WordN(std::string_view text, int n);
// The characters from word `first` to word `last` (from 1), where every
// `separator` character is a word boundary of its own, including the
// separator that follows word `last`.
std::string CopyWords(char separator, int first, int last, std::string_view text);

} // namespace hostlib
