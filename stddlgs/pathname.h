#pragma once
// Path names as the file dialog takes them apart: a tokenizer that removes
// one element at a time from the end of a path, the validation of a name
// against the elements allowed before each element, the qualification of a
// relative name against a drive's remembered directory, and the extraction
// of a name's parts.  Separators are "\" and "/" alike.  Texts are
// NUL-terminated and may hold double-byte characters (see nls.h).

#include <cstddef>
#include <functional>

namespace stddlgs {

// Token kinds, as bits so that sets of kinds are masks.
inline constexpr int TK_EXT = 1;
inline constexpr int TK_NAME = 2;
inline constexpr int TK_DIR = 4;
inline constexpr int TK_PARENT = 8;
inline constexpr int TK_CURRENT = 16;
inline constexpr int TK_ROOT = 32;
inline constexpr int TK_NET = 64;
inline constexpr int TK_DRIVE = 128;
inline constexpr int TK_BAD = 256;
inline constexpr int TK_END = 512;
inline constexpr int TK_BADCOLON = 2048;

// ExtractParts masks.
inline constexpr int kPartName = TK_NAME | TK_EXT;
inline constexpr int kPartDirectory = TK_DIR | TK_PARENT | TK_CURRENT | TK_ROOT;
inline constexpr int kPartDrive = TK_DRIVE;
inline constexpr int kPartNet = TK_NET;
inline constexpr int kPartDriveOrNet = TK_DRIVE | TK_NET;
// With this bit ExtractParts stops at the first directory from the end.
inline constexpr int kPartStopAtDirectory = 1024;

inline constexpr std::size_t kNameBuffer = 255; // a drive, directory or name buffer
inline constexpr std::size_t kPathBuffer = 260; // a full path

// Characters a name may not hold: bar, less-than, greater-than, double quote.
inline constexpr const char* kForbiddenCharacters = "|<>\"";

// Validation and qualification results.
inline constexpr int kNameOk = 0;
inline constexpr int kNameAboveRoot = 5;
inline constexpr int kNameTooLong = 6;
inline constexpr int kNameBadExtension = 10;
inline constexpr int kNameBadName = 11;
inline constexpr int kNameBadDrive = 12;
inline constexpr int kNameBadDirectory = 13;
inline constexpr int kNameBadNetwork = 14;
inline constexpr int kNameMalformed = 15;
inline constexpr int kNameForbiddenCharacter = 16;

// Removes the last element of path (NUL-terminated, in a buffer of size
// bytes) and copies it into out (outSize bytes; cut at a character boundary
// when it does not fit).  1 with the element; 0 with kind TK_END, TK_BAD or
// TK_BADCOLON.  Directory elements keep their trailing separator.
int TakeLastElement(char* path, std::size_t size, char* out, std::size_t outSize, int* kind);

// 0 or an error code (10 to 16).
int ValidateName(const char* text);

// What qualification needs of the dialog: the current drive's name and the
// remembered directory of a drive (with a leading and a trailing "\"; "\"
// for a drive with none).
struct QualifyContext {
    const char* currentDrive = "";
    std::function<const char*(const char* driveName)> rememberedDirectory;
};

// Rewrites a validated text in place (buffer of size bytes) as an absolute
// name; a text without a drive stays without one, a bare file name stays as
// it is.  0, 5 (".." above the root), 6 (too long), 12 or 15.
int QualifyName(char* text, std::size_t size, const QualifyContext& context);

// out = the elements whose kinds are in mask, in their order.  0 when at
// least one was found, 1 when none, 2 when out would overflow.
int ExtractParts(const char* text, int mask, std::size_t size, char* out);

} // namespace stddlgs
