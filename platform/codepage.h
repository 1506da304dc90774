#pragma once
// Code pages and country information.
//
// Forum and append text is bytes in a PC code page.  Code pages 850 and 437
// convert to and from Unicode exactly, all 256 bytes (bytes 0x00-0x7F are
// ASCII and the C0 controls).  Code page 932 is known for its double-byte
// lead-byte ranges; its text converts only for ASCII and the single-byte
// half-width katakana, every double-byte character becomes '?' (one per
// character) and characters it cannot show become '?' on the way back.
//
// The process code page comes from TALVORN_CODEPAGE (850, 437 or 932);
// 850 when it is unset or names another code page.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kCodePage437 = 437;
inline constexpr int kCodePage850 = 850;
inline constexpr int kCodePage932 = 932;
inline constexpr int kDefaultCodePage = kCodePage850;

inline constexpr char kUnmappableCharacter = '?';

// True for 437, 850 and 932.
bool IsSupportedCodePage(int codePage);

// The process code page (read once from TALVORN_CODEPAGE).
int ProcessCodePage();

// Sets the process code page (unsupported values give 850); tests and a
// program's own setting use it.
void SetProcessCodePage(int codePage);

// --- Conversion

// The Unicode code point of one byte.  For 932, lead bytes and bytes
// without a single-byte meaning give U+003F '?'.
char32_t CodePointOf(unsigned char byte, int codePage);

// The byte of a code point; -1 when the code page has none.
int ByteOf(char32_t codePoint, int codePage);

// Text in a code page to UTF-8.  A NUL byte is kept.
std::string ToUtf8(std::string_view text, int codePage);
inline std::string ToUtf8(std::string_view text) {
    return ToUtf8(text, ProcessCodePage());
}

// UTF-8 to a code page.  Characters the code page lacks and malformed
// UTF-8 sequences become kUnmappableCharacter.
std::string FromUtf8(std::string_view utf8, int codePage);
inline std::string FromUtf8(std::string_view utf8) {
    return FromUtf8(utf8, ProcessCodePage());
}

// --- Letter case

// A 256-byte table that maps every byte to its upper-case form in the code
// page (a byte without one maps to itself).  It is the fold table for
// case-insensitive searches: two single-byte characters are equal ignoring
// case when their table entries are equal.  For 932 only a-z change.
const unsigned char* UpperCaseTable(int codePage);

unsigned char ToUpper(unsigned char byte, int codePage);

// Upper-cases text in place.  With a double-byte code page the trail byte
// of a double-byte character is left alone.
void ToUpperInPlace(std::string& text, int codePage);
void ToUpperInPlace(char* text, int codePage); // NUL-terminated
std::string ToUpper(std::string_view text, int codePage);
inline std::string ToUpper(std::string_view text) {
    return ToUpper(text, ProcessCodePage());
}

// Orders two texts byte by byte through the fold table of the code page:
// negative, 0 or positive; a text that is the start of the other is first.
int CompareIgnoringCase(std::string_view a, std::string_view b, int codePage);
inline int CompareIgnoringCase(std::string_view a, std::string_view b) {
    return CompareIgnoringCase(a, b, ProcessCodePage());
}

// --- Double-byte character sets

struct LeadByteRange {
    unsigned char first;
    unsigned char last; // inclusive
};

// The lead-byte ranges of a code page; empty for single-byte code pages.
// 932: 0x81-0x9F and 0xE0-0xFC.
std::span<const LeadByteRange> LeadByteRanges(int codePage);

bool IsLeadByte(unsigned char byte, int codePage);

// --- Country information

enum class DateOrder { MonthDayYear = 0, DayMonthYear = 1, YearMonthDay = 2 };

struct CountryInfo {
    int country = 1; // country code
    int codePage = kDefaultCodePage;
    DateOrder dateOrder = DateOrder::MonthDayYear;
    char dateSeparator = '/';
    char timeSeparator = ':';
    char decimalSeparator = '.';
    char thousandsSeparator = ',';
    char listSeparator = ',';
    bool clock24 = false; // false: 12-hour clock with AM/PM
};

// Country information from the user's locale (LC_TIME for the date and time
// fields, LC_NUMERIC for the separators); fields the locale does not give in
// a single byte keep the defaults above.  codePage is ProcessCodePage().
CountryInfo QueryCountryInfo();

// The rule QueryCountryInfo applies to a locale's fields: a date format
// such as "%d.%m.%Y" (order and separator), a time format such as
// "%I:%M:%S %p" (separator, 12- or 24-hour clock), the decimal and the
// thousands separator texts.  Null or empty fields keep the defaults.
CountryInfo CountryInfoFromLocale(const char* dateFormat, const char* timeFormat,
                                  const char* decimalSeparator, const char* thousandsSeparator);

} // namespace platform
