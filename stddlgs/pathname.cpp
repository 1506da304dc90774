/*
 * Takes a path apart from its end, one element at a time: TakeLastElement trims the text,
 * classifyLast decides what the last element is, and the path is shortened in place so that the
 * next call sees the rest. ValidateName, QualifyName and ExtractParts each run this loop on a
 * private copy in a Walk, so the caller's text is not consumed. Separators are looked for forward
 * from the start, because a byte seen from the end could be the second half of a double-byte
 * character.
 */
#include "stddlgs/pathname.h"

#include "stddlgs/nls.h"

#include <cstring>
#include <string>

namespace stddlgs {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isDelimiter(char c) {
    return c == ':' || c == '.' || isSeparator(c);
}

// True when the character at index is one byte long.
bool isSingleByte(const char* text, std::size_t index) {
    return NextChar(text, index) == index + 1;
}

// In some code pages the second byte of a double-byte character has the value of "\" (0x5C in
// Shift-JIS), so the byte counts only where a one-byte character starts.
bool isSingleSeparator(const char* text, std::size_t index) {
    return isSingleByte(text, index) && isSeparator(text[index]);
}

// True when text[start, end) is only dots.
bool allDots(const char* text, std::size_t start, std::size_t end) {
    for (std::size_t i = start; i < end; ++i) {
        if (text[i] != '.')
            return false;
    }
    return end > start;
}

bool componentIs(const char* text, std::size_t start, std::size_t end, const char* name) {
    const std::size_t length = std::strlen(name);
    return end - start == length && std::strncmp(text + start, name, length) == 0;
}

// The separator before index (a separator itself) closes a server name that
// two separators begin: the start of that network name, else kNoPosition.
std::size_t networkNameStart(const char* path, std::size_t separator) {
    // Finds the last separator in front of the given one; the server name lies between the two.
    // For "\\SRV\SHARE" and separator 5, before is 1 and first is 0, so the network name starts at
    // 0.
    std::size_t before = kNoPosition;
    for (std::size_t i = 0; i < separator; i = NextChar(path, i)) {
        if (isSingleSeparator(path, i))
            before = i;
    }
    if (before == kNoPosition || before == 0 || before + 1 == separator)
        return kNoPosition;
    for (std::size_t i = before + 1; i < separator; ++i) {
        if (path[i] == ':')
            return kNoPosition;
    }
    const std::size_t first = PrevChar(path, before);
    if (first != before - 1 || !isSeparator(path[first]))
        return kNoPosition;
    return first;
}

// A component at the start of the path, or after a drive, closed by a
// separator at end.
int classifyLeadingComponent(const char* path, std::size_t start, std::size_t end) {
    if (componentIs(path, start, end, ".."))
        return TK_PARENT;
    if (componentIs(path, start, end, "."))
        return TK_CURRENT;
    return TK_DIR;
}

// The kind of a text whose last character ends in "." (a name with its
// dot, or only dots: "." and ".." are no names).
int dottedKind(const char* path, std::size_t start, std::size_t end) {
    return allDots(path, start, end) ? TK_BAD : TK_NAME;
}

bool hasForbidden(const char* text, std::size_t start, std::size_t end) {
    for (std::size_t i = start; i < end; i = NextChar(text, i)) {
        if (isSingleByte(text, i) && std::strchr(kForbiddenCharacters, text[i]) != nullptr &&
            text[i] != '\0')
            return true;
    }
    return false;
}

struct Element {
    int kind = TK_END;
    std::size_t start = 0; // of the element
    std::size_t cut = 0;   // new length of the path
};

// Steps 2 to 5 of the tokenizer on a trimmed, non-empty path.
Element classifyLast(char* path, std::size_t length) {
    // After the loop last is the index where the final character starts, not that of its final
    // byte, so lastDelimiter == last means that the path ends in a delimiter.
    std::size_t last = 0;
    std::size_t lastDelimiter = kNoPosition;
    for (std::size_t i = 0; i < length; i = NextChar(path, i)) {
        if (isSingleByte(path, i) && isDelimiter(path[i]))
            lastDelimiter = i;
        last = i;
    }
    if (lastDelimiter == kNoPosition)
        return {TK_NAME, 0, 0};

    if (lastDelimiter != last) {
        const std::size_t start = lastDelimiter + 1;
        const char delimiter = path[lastDelimiter];
        // The dot stays behind in the path: "A.TXT" gives TK_EXT "TXT" and leaves "A.", which the
        // next call returns as a TK_NAME. Joining the two restores the text.
        if (delimiter == '.')
            return {TK_EXT, start, start};
        if (delimiter == ':')
            return {TK_NAME, start, start};
        const std::size_t net = networkNameStart(path, lastDelimiter);
        if (net != kNoPosition)
            return {TK_NET, net, net};
        return {TK_NAME, start, start};
    }

    // The path ends in its delimiter: find the ":" or separator before it.
    std::size_t previous = kNoPosition;
    // Dots are passed over here, so that "A.B." is one name and is not split at its inner dot.
    for (std::size_t i = 0; i < last; i = NextChar(path, i)) {
        if (isSingleByte(path, i) && (path[i] == ':' || isSeparator(path[i])))
            previous = i;
    }
    const char final = path[last];
    if (previous == kNoPosition) {
        if (final == ':') {
            if (last == 1)
                return {TK_DRIVE, 0, 0};
            return {TK_BADCOLON, 0, 0};
        }
        if (final == '.')
            return {dottedKind(path, 0, length), 0, 0};
        if (length == 1)
            return {TK_ROOT, 0, 0};
        return {classifyLeadingComponent(path, 0, last), 0, 0};
    }
    const std::size_t start = previous + 1;
    if (path[previous] == ':') {
        if (final == ':')
            return {TK_BAD, start, start};
        if (final == '.')
            return {dottedKind(path, start, length), start, start};
        if (last == start)
            return {TK_ROOT, start, start};
        return {classifyLeadingComponent(path, start, last), start, start};
    }
    if (final == '.')
        return {dottedKind(path, start, length), start, start};
    if (final == ':' || last == start)
        return {TK_BAD, start, start};
    // For "\\SRV\SHARE\" just the closing separator is taken; the remaining "\\SRV\SHARE" is the
    // next call's TK_NET.
    if (networkNameStart(path, previous) != kNoPosition)
        return {TK_ROOT, last, last}; // the separator after a share name
    // "." is not looked for here: ".\" further inside a path comes out as TK_DIR, and QualifyName
    // drops it by isCurrentComponent.
    if (componentIs(path, start, last, ".."))
        return {TK_PARENT, start, start};
    return {TK_DIR, start, start};
}

// A row of the validation table.
struct Rule {
    int kind;
    int allowedBefore;
    int error;
};

constexpr int kStart = TK_END;
// TK_BAD and TK_END have no row, so they end as kNameMalformed; the row for TK_BADCOLON lets that
// kind get past the missing-row test and be reported as a bad drive. TK_PARENT does not admit
// TK_ROOT: "C:\..\A" fails with kNameBadDirectory.
constexpr Rule kRules[] = {
    {TK_EXT, TK_NAME | kStart, kNameBadExtension},
    {TK_NAME, TK_DIR | TK_PARENT | TK_CURRENT | TK_ROOT | TK_DRIVE | kStart, kNameBadName},
    {TK_DIR, TK_DIR | TK_PARENT | TK_CURRENT | TK_ROOT | TK_DRIVE | kStart, kNameBadDirectory},
    {TK_ROOT, TK_NET | TK_DRIVE | kStart, kNameBadDrive},
    {TK_PARENT, TK_DIR | TK_PARENT | TK_CURRENT | TK_DRIVE | kStart, kNameBadDirectory},
    {TK_CURRENT, TK_DRIVE | kStart, kNameBadDrive},
    {TK_NET, kStart, kNameBadNetwork},
    {TK_DRIVE, kStart, kNameBadDrive},
    {TK_BADCOLON, kStart, kNameBadDrive},
};

const Rule* ruleFor(int kind) {
    for (const Rule& rule : kRules) {
        if (rule.kind == kind)
            return &rule;
    }
    return nullptr;
}

bool beginsWithTwoSeparators(const char* text) {
    return isSeparator(text[0]) && isSeparator(text[1]);
}

// A working copy of a text and a buffer for one element, both as large as
// the text, so no element is ever cut.
struct Walk {
    // element is sized from path, so path must stay declared before it: members are initialised in
    // declaration order. The NUL pushed onto path counts in path.size(), so TakeLastElement finds
    // a terminator within the size it is given.
    explicit Walk(const char* text) : path(text), element(path.size() + 1, '\0') {
        path.push_back('\0');
    }
    int take(int& kind) {
        return TakeLastElement(path.data(), path.size(), element.data(), element.size(), &kind);
    }
    const char* text() const { return element.data(); }
    std::string path;
    std::string element;
};

// Removes the last directory of a remembered directory ("\A\B\") count
// times; false when fewer are left.
bool reduceDirectory(std::string& directory, int count) {
    // "\X\Y\" with count 1 becomes "\X\": the search stops short of the closing separator, finds
    // the one at index 2 and keeps it.
    for (; count > 0; --count) {
        if (directory.size() <= 1)
            return false;
        std::size_t cut = 0;
        const std::size_t closing = directory.size() - 1;
        for (std::size_t i = 0; i < closing; i = NextChar(directory.c_str(), i)) {
            if (isSingleSeparator(directory.c_str(), i))
                cut = i;
        }
        directory.resize(cut + 1);
    }
    return true;
}

void normaliseSeparators(std::string& text) {
    for (std::size_t i = 0; i < text.size(); i = NextChar(text.c_str(), i)) {
        if (isSingleByte(text.c_str(), i) && text[i] == '/')
            text[i] = '\\';
    }
}

bool isCurrentComponent(const char* element) {
    return element[0] == '.' && isSeparator(element[1]) && element[2] == '\0';
}

} // namespace

int TakeLastElement(char* path, std::size_t size, char* out, std::size_t outSize, int* kind) {
    if (outSize > 0)
        out[0] = '\0';
    *kind = TK_END;
    if (size == 0)
        return 0;
    // Trimming is repeated on each call, since a cut can bring a blank to the end: taking the root
    // off "\\S\SH \" does so.
    TrimBlanks(path, kTrimLeading | kTrimTrailing);
    const std::size_t length = strnlen(path, size);
    if (length == 0 || length == size)
        return 0;
    const Element element = classifyLast(path, length);
    if (element.kind == TK_BADCOLON) {
        path[0] = '\0';
        *kind = TK_BADCOLON;
        return 0;
    }
    *kind = hasForbidden(path, element.start, length) ? TK_BAD : element.kind;
    CopyText(out, outSize, path + element.start, length - element.start);
    path[element.cut] = '\0';
    return *kind == TK_BAD ? 0 : 1;
}

int ValidateName(const char* text) {
    if (hasForbidden(text, 0, std::strlen(text)))
        return kNameForbiddenCharacter;
    Walk walk(text);
    int kind = TK_END;
    walk.take(kind);
    for (;;) {
        const Rule* rule = ruleFor(kind);
        if (rule == nullptr)
            return kNameMalformed;
        if (kind == TK_BADCOLON)
            return kNameBadDrive;
        int before = TK_END;
        walk.take(before);
        if (before == TK_BADCOLON)
            return kNameBadDrive;
        // The row of the following element judges before, so a malformed element is reported with
        // its successor's error: "A:B:C" gives up the name "C", then finds TK_BAD in "A:B:" and
        // returns kNameBadName.
        if ((rule->allowedBefore & before) == 0) {
            if (rule->error == kNameBadDrive && beginsWithTwoSeparators(text))
                return kNameBadNetwork;
            return rule->error;
        }
        if (before == TK_END)
            return kNameOk;
        kind = before;
    }
}

int QualifyName(char* text, std::size_t size, const QualifyContext& context) {
    Walk walk(text);
    std::string result;
    // Counts the ".." elements not yet matched with a directory in front of them. In
    // "C:A\..\B.TXT" the ".." raises it to 1 and "A\" cancels it; "C:..\B.TXT" leaves 1, which
    // shortens a remembered "\X\Y\" and gives "C:\X\B.TXT".
    int pending = 0;
    bool rooted = false;
    bool hasDirectories = false;
    // The current drive serves to look up the remembered directory; a drive goes into the result
    // only when the text itself names one.
    std::string drive = context.currentDrive;
    int kind = TK_END;
    for (bool walking = true; walking;) {
        walk.take(kind);
        switch (kind) {
        case TK_EXT:
        case TK_NAME:
            result.insert(0, walk.text());
            break;
        case TK_DIR:
            hasDirectories = true;
            // Tested before pending, or "." would use up a "..": in "A\.\..\B" the ".." has to
            // cancel "A\".
            if (isCurrentComponent(walk.text()))
                break; // "." names the directory it is in
            if (pending > 0)
                --pending;
            else
                result.insert(0, walk.text());
            break;
        case TK_PARENT:
            hasDirectories = true;
            ++pending;
            break;
        case TK_CURRENT:
            hasDirectories = true;
            break;
        case TK_ROOT:
            if (pending > 0)
                return kNameAboveRoot;
            rooted = true;
            result.insert(0, walk.text());
            break;
        case TK_NET:
            rooted = true;
            drive = walk.text();
            walking = false;
            break;
        case TK_DRIVE:
            drive = walk.text();
            walking = false;
            break;
        case TK_END:
            walking = false;
            break;
        case TK_BADCOLON:
            return kNameBadDrive;
        default:
            return pending > 0 ? kNameAboveRoot : kNameMalformed;
        }
    }
    // A relative name starts in the drive's remembered directory, less the
    // ".." that climbed out of the text itself.
    if (!rooted && hasDirectories) {
        // Without a callback, or with nothing remembered, the root is the base. A text with no
        // directory part skips this block, so "C:A.TXT" stays as it is.
        const char* remembered =
            context.rememberedDirectory ? context.rememberedDirectory(drive.c_str()) : nullptr;
        std::string base = remembered != nullptr && remembered[0] != '\0' ? remembered : "\\";
        if (!reduceDirectory(base, pending))
            return kNameAboveRoot;
        result.insert(0, base);
    } else if (pending > 0) {
        return kNameAboveRoot;
    }
    if (kind == TK_DRIVE || kind == TK_NET)
        result.insert(0, drive);
    normaliseSeparators(result);
    if (result.size() + 1 > size)
        return kNameTooLong;
    // The first write to text, so the error returns above leave it unchanged.
    std::memcpy(text, result.c_str(), result.size() + 1);
    return kNameOk;
}

int ExtractParts(const char* text, int mask, std::size_t size, char* out) {
    Walk walk(text);
    std::string result;
    bool found = false;
    int kind = TK_END;
    // A malformed element ends the loop just as the start of the text does; what was collected
    // until then is still returned.
    while (walk.take(kind) == 1) {
        if ((kind & mask) == 0)
            continue;
        found = true;
        result.insert(0, walk.text());
        // Reached only for a selected kind, so stopping needs TK_DIR in the mask too: "C:\A\B\X"
        // then gives "B\".
        if ((mask & kPartStopAtDirectory) && kind == TK_DIR)
            break;
    }
    // Cleared before the failing returns, so out is empty on 1 and 2; with size 0 it is not
    // touched.
    if (size > 0)
        out[0] = '\0';
    if (!found)
        return 1;
    if (result.size() + 1 > size)
        return 2;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return 0;
}

} // namespace stddlgs
