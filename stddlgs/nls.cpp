/*
 * Walks, compares, searches, trims and copies zero-terminated text that may mix one-byte and
 * two-byte characters. Loading a code page fills one shared table of lead bytes, which NextChar
 * reads to step over a whole character; the searches, trims and cuts build on that step, so they
 * do not take a trail byte for a character. Until a load has run the table is empty and each byte
 * counts as one character. Positions and lengths are in bytes.
 */
#include "stddlgs/nls.h"

#include "platform/codepage.h"

#include <atomic>
#include <cstring>

namespace stddlgs {

namespace {

constexpr unsigned char kDoubleByteBlankLead = 0x81;
constexpr unsigned char kDoubleByteBlankTrail = 0x40;

struct NationalLanguage {
    int codePage = platform::kDefaultCodePage;
    bool leadBytes[256] = {};
    bool doubleByte = false;
};

NationalLanguage national;
std::atomic<bool> loaded{false};

bool isLetterByte(unsigned char byte) {
    return byte >= 'a' && byte <= 'z';
}

// Only a to z fold; accented letters compare by their byte value in every code page.
unsigned char foldSingle(unsigned char byte) {
    return isLetterByte(byte) ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

bool inSet(const char* set, char c) {
    for (; *set != '\0'; ++set) {
        if (*set == c)
            return true;
    }
    return false;
}

// True when the character at index is the double-byte blank.
bool isDoubleByteBlank(const char* text, std::size_t index) {
    // The second byte is read only after the first has matched 0x81, so the read stays within the
    // terminator.
    return national.doubleByte && static_cast<unsigned char>(text[index]) == kDoubleByteBlankLead &&
           static_cast<unsigned char>(text[index + 1]) == kDoubleByteBlankTrail;
}

} // namespace

void LoadNationalLanguageFor(int codePage) {
    NationalLanguage tables;
    // A fresh local table keeps lead bytes of a previously loaded code page from lingering.
    tables.codePage =
        platform::IsSupportedCodePage(codePage) ? codePage : platform::kDefaultCodePage;
    for (const platform::LeadByteRange& range : platform::LeadByteRanges(tables.codePage)) {
        for (int byte = range.first; byte <= range.last; ++byte)
            tables.leadBytes[byte] = true;
        tables.doubleByte = true;
    }
    national = tables;
    loaded.store(true);
}

// A code page already set through LoadNationalLanguageFor stays in force.
void LoadNationalLanguage() {
    if (!loaded.load())
        LoadNationalLanguageFor(platform::ProcessCodePage());
}

int NationalCodePage() {
    return national.codePage;
}

bool DoubleByteActive() {
    return national.doubleByte;
}

bool IsLeadByte(unsigned char byte) {
    return national.leadBytes[byte];
}

// At the terminator the index stays put, which PrevChar and CopyText use to detect the end. A lead
// byte right before the terminator counts as one byte, so a step of two cannot jump over it.
std::size_t NextChar(const char* text, std::size_t index) {
    if (text[index] == '\0')
        return index;
    if (IsLeadByte(static_cast<unsigned char>(text[index])) && text[index + 1] != '\0')
        return index + 2;
    return index + 1;
}

std::size_t PrevChar(const char* text, std::size_t index) {
    if (index == 0)
        return kNoPosition;
    // Lead and trail bytes overlap, so only a walk from the start knows
    // where the character before index begins.
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = NextChar(text, at);
        // If 0x81 is a lead byte, the bytes 0x81 0x41 0x42 give 2 for index 3 and 0 for index 2.
        if (next >= index || next == at)
            return at;
        at = next;
    }
}

int CompareNoCaseN(const char* a, const char* b, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        // Trail bytes can look like letters, so they are compared unfolded: 0x81 0x61 and 0x81
        // 0x41 differ. A pair that n cuts after its lead byte counts as equal.
        if (IsLeadByte(ca) && ca == cb && a[i + 1] != '\0') {
            // Both texts hold the same lead byte: the trail bytes decide.
            if (i + 1 < n && a[i + 1] != b[i + 1])
                return static_cast<unsigned char>(a[i + 1]) - static_cast<unsigned char>(b[i + 1]);
            i += 2;
            continue;
        }
        const int difference = foldSingle(ca) - foldSingle(cb);
        if (difference != 0 || ca == '\0')
            return difference;
        ++i;
    }
    return 0;
}

int CompareNoCase(const char* a, const char* b) {
    // The largest size_t means no limit; the terminator ends the loop.
    return CompareNoCaseN(a, b, static_cast<std::size_t>(-1));
}

std::size_t FindChar(const char* text, char wanted) {
    for (std::size_t i = 0; text[i] != '\0'; i = NextChar(text, i)) {
        if (text[i] == wanted && NextChar(text, i) == i + 1)
            return i;
    }
    return kNoPosition;
}

std::size_t FindSubstring(const char* text, const char* wanted) {
    const std::size_t length = std::strlen(wanted);
    for (std::size_t i = 0; text[i] != '\0'; i = NextChar(text, i)) {
        if (std::strncmp(text + i, wanted, length) == 0)
            return i;
    }
    // Empty text skips the loop, so an empty wanted needs this case to be found at 0 there too.
    return length == 0 ? 0 : kNoPosition;
}

void TrimBlanks(char* text, int flags) {
    if (flags & kTrimTrailing) {
        std::size_t end = std::strlen(text);
        while (end > 0) {
            const std::size_t last = PrevChar(text, end);
            if (text[last] != ' ' && !(end - last == 2 && isDoubleByteBlank(text, last)))
                break;
            end = last;
        }
        text[end] = '\0';
    }
    if (flags & kTrimLeading) {
        std::size_t start = 0;
        while (text[start] == ' ' || isDoubleByteBlank(text, start))
            start = NextChar(text, start);
        // Source and target overlap, hence memmove; the extra 1 carries the terminator along.
        std::memmove(text, text + start, std::strlen(text + start) + 1);
    }
}

// Only one-byte characters count, so the result is also the offset of the first character outside
// set.
std::size_t CountLeading(const char* text, const char* set) {
    std::size_t count = 0;
    for (std::size_t i = 0; text[i] != '\0'; i = NextChar(text, i)) {
        if (NextChar(text, i) != i + 1 || !inSet(set, text[i]))
            break;
        ++count;
    }
    return count;
}

// Without a match the result is the length of text, not kNoPosition: for the set "," the text
// "ab,c" gives 2 and "abc" gives 3.
std::size_t SpanTo(const char* text, const char* set) {
    std::size_t i = 0;
    for (; text[i] != '\0'; i = NextChar(text, i)) {
        if (NextChar(text, i) == i + 1 && inSet(set, text[i]))
            return i;
    }
    return i;
}

// False means that the text did not fit whole. With size 0 nothing is written, not even a
// terminator.
bool CopyText(char* out, std::size_t size, const char* text, std::size_t length) {
    if (size == 0)
        return length == 0;
    if (length < size) {
        std::memmove(out, text, length);
        out[length] = '\0';
        return true;
    }
    // Cut where a whole character ends.
    std::size_t cut = 0;
    // One byte stays free for the terminator. With size 4 and the bytes a, b, 0x81, 0x40, the pair
    // would end at 4, past the limit of 3, so out gets "ab".
    for (std::size_t at = 0; at < length;) {
        const std::size_t next = NextChar(text, at);
        if (next == at || next > size - 1)
            break;
        cut = at = next;
    }
    std::memmove(out, text, cut);
    out[cut] = '\0';
    return false;
}

} // namespace stddlgs
