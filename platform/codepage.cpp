/*
 * Converts between the bytes of the PC code pages and Unicode, folds case by table, and turns the
 * formats of a POSIX locale into country settings. The tables for all three code pages are built
 * at the first look-up and only read after that. ToUtf8 reads them by byte, while FromUtf8 needs a
 * binary search by code point for characters outside ASCII. The code page of the process comes
 * from the environment once, and SetProcessCodePage can replace it later; CountryInfoFromLocale
 * copies the current one into its result.
 */
#include "platform/codepage.h"

#include "platform/codepage_tables.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr int kByteCount = 256;
constexpr unsigned char kFirstHighByte = 0x80;

// Code page 932: the single-byte half-width katakana 0xA1-0xDF are
// U+FF61-U+FF9F in order.
constexpr unsigned char kFirstKatakana = 0xA1;
constexpr unsigned char kLastKatakana = 0xDF;
constexpr char32_t kFirstHalfwidthKatakana = 0xFF61;

constexpr std::array<LeadByteRange, 2> kLeadBytes932 = {{{0x81, 0x9F}, {0xE0, 0xFC}}};

constexpr char32_t kReplacement = static_cast<char32_t>(kUnmappableCharacter);
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// dataOf passes its number through here, so a look-up with an unsupported code page uses the
// default instead of failing.
int effectiveCodePage(int codePage) {
    return IsSupportedCodePage(codePage) ? codePage : kDefaultCodePage;
}

// The simple upper case of the Latin letters the PC code pages hold:
// a-z and the Latin-1 small letters with accents (not the sharp s, the
// y with diaeresis whose capital lies outside Latin-1, or the dotless i).
char32_t latinUpper(char32_t c) {
    if (c >= U'a' && c <= U'z') {
        return c - (U'a' - U'A');
    }
    // 0xF7 is the division sign, and 0x20 below it lies the multiplication sign rather than a
    // capital. For the letters the distance holds: 0xE9 becomes 0xC9.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return c - 0x20;
    }
    return c;
}

// Everything one code page needs, built once from its Unicode table.
struct CodePageData {
    std::array<char32_t, kByteCount> toUnicode{};
    std::vector<std::pair<char32_t, unsigned char>> fromUnicode; // sorted by code point
    std::array<unsigned char, kByteCount> upper{};
};

CodePageData buildSingleByte(const codepage_tables::UpperHalf& upperHalf) {
    CodePageData data;
    for (int b = 0; b < kByteCount; ++b) {
        data.toUnicode[b] =
            b < kFirstHighByte ? static_cast<char32_t>(b) : upperHalf[b - kFirstHighByte];
        data.fromUnicode.emplace_back(data.toUnicode[b], static_cast<unsigned char>(b));
    }
    // Pairs sort by code point and then by byte, so where two bytes share a code point, the lower
    // byte comes first and is the one found. The upper-case pass below needs this order for its
    // binary search.
    std::sort(data.fromUnicode.begin(), data.fromUnicode.end());
    for (int b = 0; b < kByteCount; ++b) {
        data.upper[b] = static_cast<unsigned char>(b);
        char32_t upperCodePoint = latinUpper(data.toUnicode[b]);
        if (upperCodePoint == data.toUnicode[b]) {
            continue;
        }
        // Byte 0 is the lowest second member, so the search lands on the first pair with this code
        // point. A letter whose capital the code page lacks keeps its own byte.
        auto found =
            std::lower_bound(data.fromUnicode.begin(), data.fromUnicode.end(),
                             std::make_pair(upperCodePoint, static_cast<unsigned char>(0)));
        if (found != data.fromUnicode.end() && found->first == upperCodePoint) {
            data.upper[b] = found->second;
        }
    }
    return data;
}

CodePageData build932() {
    CodePageData data;
    for (int b = 0; b < kByteCount; ++b) {
        char32_t c = kReplacement;
        if (b < kFirstHighByte) {
            c = static_cast<char32_t>(b);
        } else if (b >= kFirstKatakana && b <= kLastKatakana) {
            // For example, 0xB1 is 0x10 past the first one and becomes U+FF71.
            c = kFirstHalfwidthKatakana + static_cast<char32_t>(b - kFirstKatakana);
        }
        data.toUnicode[b] = c;
        // High bytes without a character of their own, lead bytes among them, stay out of the
        // reverse table, so ByteOf never yields one of them.
        if (b < kFirstHighByte || c != kReplacement) {
            data.fromUnicode.emplace_back(c, static_cast<unsigned char>(b));
        }
        data.upper[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b);
    }
    std::sort(data.fromUnicode.begin(), data.fromUnicode.end());
    return data;
}

const CodePageData& dataOf(int codePage) {
    // All three are built on the first call, whichever is asked for, and the language lets only
    // one thread build each. The references returned stay valid until the program ends.
    static const CodePageData data437 = buildSingleByte(codepage_tables::kUpperHalf437);
    static const CodePageData data850 = buildSingleByte(codepage_tables::kUpperHalf850);
    static const CodePageData data932 = build932();
    switch (effectiveCodePage(codePage)) {
    case kCodePage437:
        return data437;
    case kCodePage932:
        return data932;
    default:
        return data850;
    }
}

// U+00E9 falls into the two-byte branch: 0xC3 holds its upper bits and 0xA9 the lower six. The
// code point is not checked here.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[pos]; advances pos past it.  A
// malformed sequence (bad lead byte, missing or bad continuation byte,
// overlong form, surrogate, beyond U+10FFFF) gives kReplacement and
// advances by one byte, so the next character is still read.
char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    // The lowest code point that needs this length. 0xC0 0x80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, smallest = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is passed over: after a stray 0xC3 a letter A is still read as A.
            ++pos;
            return kReplacement;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < smallest || c > kMaxCodePoint || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return c;
}

int codePageFromEnvironment() {
    const char* value = std::getenv("TALVORN_CODEPAGE");
    if (value == nullptr || *value == '\0') {
        return kDefaultCodePage;
    }
    char* end = nullptr;
    long number = std::strtol(value, &end, 10);
    // strtol stops at the first character that is no digit, so "850x" counts as unset, as does a
    // text with no number in it.
    if (*end != '\0') {
        return kDefaultCodePage;
    }
    return effectiveCodePage(static_cast<int>(number));
}

std::atomic<int>& processCodePage() {
    // The environment is read once, at first use; later changes to the variable have no effect.
    // The atomic lets threads read and set the number at the same time.
    static std::atomic<int> codePage{codePageFromEnvironment()};
    return codePage;
}

} // namespace

bool IsSupportedCodePage(int codePage) {
    return codePage == kCodePage437 || codePage == kCodePage850 || codePage == kCodePage932;
}

int ProcessCodePage() {
    return processCodePage().load();
}

void SetProcessCodePage(int codePage) {
    processCodePage().store(effectiveCodePage(codePage));
}

char32_t CodePointOf(unsigned char byte, int codePage) {
    return dataOf(codePage).toUnicode[byte];
}

int ByteOf(char32_t codePoint, int codePage) {
    const auto& table = dataOf(codePage).fromUnicode;
    auto found = std::lower_bound(table.begin(), table.end(),
                                  std::make_pair(codePoint, static_cast<unsigned char>(0)));
    if (found == table.end() || found->first != codePoint) {
        return -1;
    }
    return found->second;
}

std::string ToUtf8(std::string_view text, int codePage) {
    const CodePageData& data = dataOf(codePage);
    bool doubleByte = !LeadByteRanges(codePage).empty();
    std::string out;
    out.reserve(text.size());
    // Bytes the code page maps to the same ASCII character go over in runs.
    const auto asItself = [&data](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && data.toUnicode[byte] == byte;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (asItself(text[i])) {
            std::size_t end = i + 1;
            while (end < text.size() && asItself(text[end])) {
                ++end;
            }
            out.append(text.substr(i, end - i));
            i = end - 1;
            continue;
        }
        auto byte = static_cast<unsigned char>(text[i]);
        // Tested before the table is used, since a trail byte can have an ASCII value: 0x83 0x5C
        // has to become one replacement character and not one followed by a backslash.
        if (doubleByte && IsLeadByte(byte, codePage)) {
            // One '?' for the whole double-byte character (or a lead byte
            // cut off at the end of the text).
            out += kUnmappableCharacter;
            if (i + 1 < text.size()) {
                ++i;
            }
            continue;
        }
        appendUtf8(out, data.toUnicode[byte]);
    }
    return out;
}

std::string FromUtf8(std::string_view utf8, int codePage) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Below kFirstHighByte every code page has the same characters as
        // UTF-8, one byte each: the text's own byte, without a look-up.
        const auto lead = static_cast<unsigned char>(utf8[pos]);
        if (lead < kFirstHighByte) {
            out += static_cast<char>(lead);
            ++pos;
            continue;
        }
        int byte = ByteOf(decodeUtf8(utf8, pos), codePage);
        out += byte < 0 ? kUnmappableCharacter : static_cast<char>(byte);
    }
    return out;
}

// The pointer leads to 256 entries in static tables, so it stays valid and is not the caller's to
// free.
const unsigned char* UpperCaseTable(int codePage) {
    return dataOf(codePage).upper.data();
}

unsigned char ToUpper(unsigned char byte, int codePage) {
    return dataOf(codePage).upper[byte];
}

void ToUpperInPlace(char* text, int codePage) {
    if (text == nullptr) {
        return;
    }
    const unsigned char* upper = UpperCaseTable(codePage);
    bool doubleByte = !LeadByteRanges(codePage).empty();
    for (char* p = text; *p != '\0'; ++p) {
        auto byte = static_cast<unsigned char>(*p);
        if (doubleByte && IsLeadByte(byte, codePage)) {
            // A lead byte right before the terminator: stepping over a trail byte here would carry
            // p past the end of the text.
            if (p[1] == '\0') {
                break;
            }
            ++p; // the trail byte stays as it is
            continue;
        }
        *p = static_cast<char>(upper[byte]);
    }
}

void ToUpperInPlace(std::string& text, int codePage) {
    const unsigned char* upper = UpperCaseTable(codePage);
    bool doubleByte = !LeadByteRanges(codePage).empty();
    // Works by length, so a zero byte inside the text does not end it; a lead byte at the very end
    // makes i pass size() and the loop stop.
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (doubleByte && IsLeadByte(byte, codePage)) {
            ++i; // the trail byte stays as it is
            continue;
        }
        text[i] = static_cast<char>(upper[byte]);
    }
}

std::string ToUpper(std::string_view text, int codePage) {
    std::string out(text);
    ToUpperInPlace(out, codePage);
    return out;
}

int CompareIgnoringCase(std::string_view a, std::string_view b, int codePage) {
    const unsigned char* fold = UpperCaseTable(codePage);
    const std::size_t length = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char x = fold[static_cast<unsigned char>(a[i])];
        const unsigned char y = fold[static_cast<unsigned char>(b[i])];
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // With equal beginnings the shorter text comes first, so "AB" against "abc" gives -1. The
    // order is by folded byte value and not by a language's sorting rules.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty span marks a code page without lead bytes, which is how the conversions skip the
// double-byte handling. The span for 932 points at a constant array and does not expire.
std::span<const LeadByteRange> LeadByteRanges(int codePage) {
    if (codePage == kCodePage932) {
        return kLeadBytes932;
    }
    return {};
}

bool IsLeadByte(unsigned char byte, int codePage) {
    for (const LeadByteRange& range : LeadByteRanges(codePage)) {
        if (byte >= range.first && byte <= range.last) {
            return true;
        }
    }
    return false;
}

// --- Country information

namespace {

// A separator of several bytes, such as a no-break space in UTF-8, fails this test, as does an
// empty one; CountryInfoFromLocale tells the two apart for thousands.
bool isSingleByteText(const char* text) {
    return text != nullptr && text[0] != '\0' && text[1] == '\0' &&
           static_cast<unsigned char>(text[0]) < kFirstHighByte;
}

// Expands the composite conversions a locale's formats may use.
std::string expandFormat(const char* format) {
    // fieldsOf only understands single conversions, so "%D" has to become "%m/%d/%y" before the
    // order and the separator can be told.
    std::string out;
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] != '\0') {
            char conversion = p[1];
            // Skip the E and O modifiers ("%Ey", "%OH").
            if ((conversion == 'E' || conversion == 'O') && p[2] != '\0') {
                ++p;
                conversion = p[1];
            }
            switch (conversion) {
            case 'D':
                out += "%m/%d/%y";
                break;
            case 'F':
                out += "%Y-%m-%d";
                break;
            case 'T':
                out += "%H:%M:%S";
                break;
            case 'R':
                out += "%H:%M";
                break;
            case 'r':
                out += "%I:%M:%S %p";
                break;
            default:
                out += '%';
                out += conversion;
            }
            ++p;
            continue;
        }
        out += *p;
    }
    return out;
}

// The fields of a format in order ('d', 'm', 'y', 'H', 'I', 'M', ...) and
// the first separator character found between two fields.
struct FormatFields {
    std::string fields;
    // Stays 0 when no separator was found, and the caller then keeps its default.
    char separator = 0;
};

// "%d.%m.%Y" gives the fields "dmy" and the separator '.'. Month names count as the month.
FormatFields fieldsOf(const std::string& format) {
    FormatFields result;
    bool afterField = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            char conversion = format[++i];
            switch (conversion) {
            case 'd':
            case 'e':
                result.fields += 'd';
                break;
            case 'm':
            case 'b':
            case 'B':
            case 'h':
                result.fields += 'm';
                break;
            case 'y':
            case 'Y':
            case 'C':
                result.fields += 'y';
                break;
            default:
                // Kept as they are, so minutes ('M') stay distinct from months and the 12-hour 'I'
                // and 'l' can be recognised later.
                result.fields += conversion;
            }
            afterField = true;
            continue;
        }
        // Only a character right after a field counts, and a blank there is not taken, so "%d %b
        // %Y" yields no separator.
        if (afterField && result.separator == 0 && format[i] != ' ') {
            result.separator = format[i];
        }
        afterField = false;
    }
    return result;
}

} // namespace

CountryInfo CountryInfoFromLocale(const char* dateFormat, const char* timeFormat,
                                  const char* decimalSeparator, const char* thousandsSeparator) {
    CountryInfo info;
    info.codePage = ProcessCodePage();

    if (dateFormat != nullptr && *dateFormat != '\0') {
        FormatFields date = fieldsOf(expandFormat(dateFormat));
        auto day = date.fields.find('d');
        auto month = date.fields.find('m');
        auto year = date.fields.find('y');
        // All three fields have to be present; otherwise the order stays at its default.
        // "%m/%d/%y" puts month, day and year at 0, 1 and 2, fails both tests and ends as
        // MonthDayYear.
        if (day != std::string::npos && month != std::string::npos && year != std::string::npos) {
            if (year < month && month < day) {
                info.dateOrder = DateOrder::YearMonthDay;
            } else if (day < month) {
                info.dateOrder = DateOrder::DayMonthYear;
            } else {
                info.dateOrder = DateOrder::MonthDayYear;
            }
        }
        // The format is scanned byte by byte, so a separator outside ASCII would arrive here as
        // only its first byte.
        if (date.separator != 0 && static_cast<unsigned char>(date.separator) < kFirstHighByte) {
            info.dateSeparator = date.separator;
        }
    }

    if (timeFormat != nullptr && *timeFormat != '\0') {
        FormatFields time = fieldsOf(expandFormat(timeFormat));
        info.clock24 = time.fields.find('I') == std::string::npos &&
                       time.fields.find('l') == std::string::npos;
        if (time.separator != 0 && static_cast<unsigned char>(time.separator) < kFirstHighByte) {
            info.timeSeparator = time.separator;
        }
    }

    if (isSingleByteText(decimalSeparator)) {
        info.decimalSeparator = decimalSeparator[0];
    }
    if (isSingleByteText(thousandsSeparator)) {
        info.thousandsSeparator = thousandsSeparator[0];
    } else if (thousandsSeparator != nullptr && thousandsSeparator[0] != '\0') {
        info.thousandsSeparator = ' '; // a space character outside ASCII
    }
    // A number would be ambiguous if both were alike. A decimal comma gets a dot here and, below,
    // a semicolon between list items, as in 1.234,5;2,5.
    if (info.thousandsSeparator == info.decimalSeparator) {
        info.thousandsSeparator = info.decimalSeparator == ',' ? '.' : ',';
    }
    info.listSeparator = info.decimalSeparator == ',' ? ';' : ',';
    return info;
}

CountryInfo QueryCountryInfo() {
    // The empty name takes the locale from the environment without changing the global locale of
    // the process. An unknown locale there gives null, and "C" is tried instead.
    locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    }
    if (locale == static_cast<locale_t>(nullptr)) {
        return CountryInfoFromLocale(nullptr, nullptr, nullptr, nullptr);
    }
    CountryInfo info =
        CountryInfoFromLocale(nl_langinfo_l(D_FMT, locale), nl_langinfo_l(T_FMT, locale),
                              nl_langinfo_l(RADIXCHAR, locale), nl_langinfo_l(THOUSEP, locale));
    // The strings of nl_langinfo_l belong to the locale, so it may be freed only once they have
    // been read.
    freelocale(locale);
    return info;
}

} // namespace platform
