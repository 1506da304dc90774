#pragma once
// Double-byte aware string helpers of the dialog library.
//
// The national-language state (the code page and its lead-byte ranges) is
// loaded once per library load; while the code page has no lead bytes every
// helper works byte by byte.  A lead byte counts together with the byte after
// it as one character, except when that byte is the terminating NUL: a text
// that ends in a lead byte ends in a one-byte character, so no walk ever
// steps past the terminator.

#include <cstddef>

namespace stddlgs {

inline constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

// Loads the process code page's tables; later calls do nothing.
void LoadNationalLanguage();
// Loads the tables of a given code page (tests; a program's own setting).
void LoadNationalLanguageFor(int codePage);
int NationalCodePage();
bool DoubleByteActive();
bool IsLeadByte(unsigned char byte);

// Index of the character after the one at index (the terminator stays put).
std::size_t NextChar(const char* text, std::size_t index);
// Index of the character before the one at index; kNoPosition at the start.
std::size_t PrevChar(const char* text, std::size_t index);

// Whole texts and at most n bytes; a-z equal A-Z, double-byte characters
// compare byte for byte.  Negative, 0 or positive.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, std::size_t n);

// Searches that never match inside a double-byte character.
std::size_t FindChar(const char* text, char wanted);
std::size_t FindSubstring(const char* text, const char* wanted);

inline constexpr int kTrimLeading = 1;
inline constexpr int kTrimTrailing = 2;
// Removes blanks (single ones and, with double-byte ranges, the double-byte
// blank 0x81 0x40) from the start and/or the end; blanks inside are kept.
void TrimBlanks(char* text, int flags);

// Number of leading characters that are in set; index of the first
// character that is in set (the text's length when none is).
std::size_t CountLeading(const char* text, const char* set);
std::size_t SpanTo(const char* text, const char* set);

// Copies text into out (size bytes with the NUL), cut at a character
// boundary when it does not fit.  False when it was cut.
bool CopyText(char* out, std::size_t size, const char* text, std::size_t length);

} // namespace stddlgs
