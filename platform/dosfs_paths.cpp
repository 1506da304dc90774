// DOS paths: qualification, case-insensitive lookup on the host, host paths
// back to DOS paths, module and path searches, wildcards.

#include "platform/codepage.h"
#include "platform/dosfs.h"
#include "platform/dosfs_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace dosfs {
namespace {

// Turns DOS path text into host paths and back, and builds the module search, the path search and
// wildcard matching on that. ParseDosPath makes a drive and components from text, using the
// current drive and directories; Resolve then looks them up on the host, first as spelled and then
// component by component ignoring case. DosPathFromHost goes the other way, by choosing the mapped
// drive whose root holds the host path. Results depend on the process code page: HostNameOf and
// DosNameOf convert names with it, and splitting and folding use it to step over double-byte
// characters.
constexpr std::size_t kMaxComponent = 255;
constexpr int kDriveC = 3;
constexpr char kExeSuffix[] = ".EXE";
constexpr char kDllSuffix[] = ".DLL";
constexpr char kModulePathVariable[] = "LIBPATH";
// Blanks around a directory of a list and around a module name.
constexpr std::string_view kNameBlanks = " \t";

// Both slashes are accepted on input; FormatDosPath writes only the backslash.
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Folds ASCII letters only, whatever the locale or code page. That is enough for the fixed
// suffixes; file names go through FoldName instead.
unsigned char FoldCase(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (FoldCase(static_cast<unsigned char>(left[i])) !=
            FoldCase(static_cast<unsigned char>(right[i]))) {
            return false;
        }
    }
    return true;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    // The size test comes first because the subtraction would wrap for a text shorter than the
    // suffix. A text that is just the suffix counts as ending with it.
    return text.size() >= suffix.size() &&
           EqualIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

// Characters no DOS name can hold.
bool IsForbiddenInPath(unsigned char c) {
    // The colon and the wildcards are left out because callers differ on them: SplitDosComponents
    // refuses ':' but lets wildcards through, while IsDosWritableName refuses them all.
    return c < 0x20 || c == '<' || c == '>' || c == '|' || c == '"';
}

bool HasWildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool LstatOk(const std::string& hostPath, struct stat& status) {
    // lstat, so that a symbolic link with a missing target still counts as an entry.
    return ::lstat(hostPath.c_str(), &status) == 0;
}

bool IsDirectory(const std::string& hostPath) {
    struct stat status {};
    // Follows links, so a link to a directory passes; a missing path or a failed stat gives false.
    return ::stat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsRegularFile(const std::string& hostPath) {
    struct stat status {};
    return ::stat(hostPath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsExecutableFile(const std::string& hostPath) {
    struct stat status {};
    // One execute bit of the three is enough; whether this process may run the file is not asked.
    return ::stat(hostPath.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Held by a unique_ptr, which closes the directory on every return and does not call this for a
// null pointer from a failed opendir.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// What an entry is, as far as it is known without following a symbolic link.
enum class EntryKind { Directory, Other, Unknown };

EntryKind KindOfMode(mode_t mode) {
    // An lstat mode says nothing about where a link leads, so the answer is put off until
    // LeadsToDirectory needs it.
    if (S_ISLNK(mode)) {
        return EntryKind::Unknown;
    }
    return S_ISDIR(mode) ? EntryKind::Directory : EntryKind::Other;
}

EntryKind KindOfDirectoryEntry(unsigned char type) {
    switch (type) {
    case DT_DIR:
        return EntryKind::Directory;
    case DT_LNK:
    // Some file systems do not report entry types, so this value must be handled like a link and
    // not as "no directory".
    case DT_UNKNOWN:
        return EntryKind::Unknown;
    default:
        return EntryKind::Other;
    }
}

// True when the entry at hostPath, of the kind found, leads to a directory;
// only a link or an entry of unknown kind is looked at again.
bool LeadsToDirectory(const std::string& hostPath, EntryKind kind) {
    // Saves the walk a stat for each component whose kind is already certain.
    return kind == EntryKind::Unknown ? IsDirectory(hostPath) : kind == EntryKind::Directory;
}

struct MatchedEntry {
    std::string name;
    EntryKind kind = EntryKind::Unknown;
};

// Entries of a directory whose names equal dosName ignoring case, in byte
// order of their names.
std::vector<MatchedEntry> MatchingEntries(const std::string& directory, std::string_view dosName) {
    std::vector<MatchedEntry> matches;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) {
        // A directory that cannot be opened gives an empty list, which callers cannot tell from
        // one without a match.
        return matches;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (SameNameIgnoringCase(dosName, name)) {
            matches.push_back({std::string(name), KindOfDirectoryEntry(entry->d_type)});
        }
    }
    // readdir gives no fixed order, so without the sort the choice between two spellings could
    // change from run to run. "FORUM" comes before "Forum", because 'O' is 0x4F and 'o' is 0x6F.
    std::sort(matches.begin(), matches.end(),
              [](const MatchedEntry& a, const MatchedEntry& b) { return a.name < b.name; });
    return matches;
}

// The host entry a DOS name stands for in a directory: the exact spelling
// when it exists, else the first entry that equals it ignoring case.  kind
// receives what the entry is, as far as the look-up saw it.
bool FindEntry(const std::string& directory, std::string_view dosName, std::string& actual,
               EntryKind& kind) {
    const std::string exact = HostNameOf(dosName);
    struct stat status {};
    // The exact name needs one lstat and no directory scan, and it wins over spellings that sort
    // before it.
    if (LstatOk(JoinHost(directory, exact), status)) {
        actual = exact;
        kind = KindOfMode(status.st_mode);
        return true;
    }
    auto matches = MatchingEntries(directory, dosName);
    // On failure actual and kind keep the caller's values.
    if (matches.empty()) {
        return false;
    }
    actual = std::move(matches.front().name);
    kind = matches.front().kind;
    return true;
}

// For callers that test the entry's type themselves afterwards.
bool FindEntry(const std::string& directory, std::string_view dosName, std::string& actual) {
    EntryKind kind = EntryKind::Unknown;
    return FindEntry(directory, dosName, actual, kind);
}

// NAME.EXE also stands for an executable file "name".
bool FindExecutable(const std::string& directory, std::string_view dosName, std::string& actual) {
    // The name must be longer than the suffix, since ".EXE" alone leaves no base to look for.
    // "FORUM.EXE" has 9 characters and leaves the 5 of "FORUM".
    if (dosName.size() <= std::strlen(kExeSuffix) || !EndsWithIgnoringCase(dosName, kExeSuffix)) {
        return false;
    }
    const std::string_view base = dosName.substr(0, dosName.size() - std::strlen(kExeSuffix));
    for (const auto& candidate : MatchingEntries(directory, base)) {
        // Candidates come in byte order and the first executable one wins. A plain data file or a
        // directory called "forum" is passed over.
        if (IsExecutableFile(JoinHost(directory, candidate.name))) {
            actual = candidate.name;
            return true;
        }
    }
    return false;
}

std::string WorkingDirectory() {
    char buffer[PATH_MAX];
    // The fallback keeps the result absolute, which DosPathFromHost needs when it puts this before
    // a relative path.
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

std::vector<std::string> SplitHostPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        // Empty parts are dropped, so "/a//b/" gives "a" and "b". The path "/" gives no parts at
        // all, and as a drive root it therefore holds every path.
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// The path with symbolic links resolved in the longest part that exists;
// the rest (names not yet created) is appended as it is.
std::string RealPathOfExistingPart(const std::string& absolute) {
    // Cuts names off the end until realpath succeeds. If "/a/b" links to "/c" and "new" does not
    // exist in it, "/a/b/new" fails, "/new" moves to missing, "/a/b" gives "/c", and the result is
    // "/c/new".
    std::string existing = absolute;
    std::string missing;
    while (true) {
        char real[PATH_MAX];
        if (::realpath(existing.c_str(), real) != nullptr) {
            // When only the root exists, real is "/" and the joined text starts with two slashes;
            // normalising reduces them to one.
            return NormaliseHostPath(std::string(real) + missing);
        }
        const auto slash = existing.rfind('/');
        // Nothing is left to cut, so the path goes back unchanged. This is what ends the loop when
        // even "/" cannot be resolved.
        if (slash == std::string::npos || existing == "/") {
            return absolute;
        }
        missing = existing.substr(slash) + missing;
        // A slash at position 0 means the parent is the root, which would otherwise become an
        // empty string.
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
}

// The drive whose root holds a normalised host path: C: when it does, else
// the deepest root.  rest receives the components below that root.
// With realRoots the roots are compared with their symbolic links resolved.
int DriveHolding(const std::string& hostPath, std::vector<std::string>& rest, bool realRoots) {
    const auto pathParts = SplitHostPath(hostPath);
    int bestDrive = 0;
    std::size_t bestDepth = 0;
    for (const auto& mapping : DriveMap()) {
        const auto rootParts =
            SplitHostPath(realRoots ? RealPathOfExistingPart(mapping.hostRoot) : mapping.hostRoot);
        // The sizes are compared first because std::equal reads as many path parts as the root
        // has. Comparing whole parts keeps a root "/data" from claiming "/database".
        if (rootParts.size() > pathParts.size() ||
            !std::equal(rootParts.begin(), rootParts.end(), pathParts.begin())) {
            continue;
        }
        const int drive = DriveNumber(mapping.letter);
        // With C: at "/srv" and D: at "/srv/d", the path "/srv/d/x" goes to C: whichever mapping
        // comes first. Without C: the deeper root wins, and of two equally deep roots the earlier
        // mapping stays.
        const bool better = bestDrive == 0 || drive == kDriveC ||
                            (bestDrive != kDriveC && rootParts.size() > bestDepth);
        if (better) {
            bestDrive = drive;
            bestDepth = rootParts.size();
        }
    }
    // 0 means that no root holds the path; rest is then left alone.
    if (bestDrive != 0) {
        rest.assign(pathParts.begin() + static_cast<std::ptrdiff_t>(bestDepth), pathParts.end());
    }
    return bestDrive;
}

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        // Empty parts are kept, so "a;;b" gives three parts and an empty text gives one.
        // DirectoryListDosPaths drops the blank ones.
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Splits the text after the drive at its separators, never inside a
// double-byte character (whose second byte may have the code of "\").
Rc SplitDosComponents(std::string_view text, std::vector<std::string>& parts) {
    const int codePage = ProcessCodePage();
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte at the very end has no partner and is handled as a single character.
        if (i + 1 < text.size() && IsLeadByte(c, codePage)) {
            current += text.substr(i, 2);
            ++i;
            continue;
        }
        // ParseDosPath has already cut the drive prefix off, so a colon found here is out of
        // place.
        if (IsForbiddenInPath(c) || c == ':') {
            return kInvalidName;
        }
        if (IsSeparator(text[i])) {
            // Empty components are kept: "\A" gives "" and "A". ParseDosPath skips the empty ones.
            parts.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it must be cleared before it
            // collects the next component.
            current.clear();
            continue;
        }
        current += text[i];
    }
    parts.push_back(std::move(current));
    return kOk;
}

// The upper-case form of a DOS name in the process code page, second bytes
// of double-byte characters left alone.
std::string FoldName(std::string_view name) {
    const int codePage = ProcessCodePage();
    const unsigned char* upper = UpperCaseTable(codePage);
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (i + 1 < name.size() && IsLeadByte(c, codePage)) {
            // The second byte may have the code of a lower-case letter; folding it would turn the
            // pair into another character.
            folded += name.substr(i, 2);
            ++i;
            continue;
        }
        folded += static_cast<char>(upper[c]);
    }
    return folded;
}

// A name that can be written as one component of a DOS path.
bool IsDosWritableName(std::string_view dosName) {
    const int codePage = ProcessCodePage();
    for (std::size_t i = 0; i < dosName.size(); ++i) {
        const auto c = static_cast<unsigned char>(dosName[i]);
        if (i + 1 < dosName.size() && IsLeadByte(c, codePage)) {
            ++i;
            continue;
        }
        // A host name may contain these characters, but in a DOS path they would be read as
        // separators, a drive or wildcards. '/' needs no test, because it cannot occur in a host
        // name.
        if (IsForbiddenInPath(c) || c == '\\' || c == ':' || c == '*' || c == '?') {
            return false;
        }
    }
    return true;
}

bool IsAscii(std::string_view text) {
    // Used to skip conversion where it would change nothing. An empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Host names are UTF-8 where the code page converts both ways; with a
// double-byte code page the bytes are kept as they are.
bool ConvertsNames() {
    return ProcessCodePage() != kCodePage932;
}

// Glob match with '*' and '?' of two folded texts.
bool Glob(std::string_view pattern, std::string_view name) {
    // On a mismatch the match goes back to the last '*' and lets it take one more character. For
    // "A*C" and "ABCC" the star first takes "B", the first C matches, one character is left over,
    // and the star grows to "BC" so that the last C ends both texts.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            // Only the latest star is remembered: what came before it has matched already, and
            // this star can take whatever an earlier one would have taken more.
            starName = n;
        } else if (starPattern != std::string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing, so "A*" matches "A"; other pattern text left over means
    // no match.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// One part (name or extension) of a name edited through a pattern part.
std::string EditPart(std::string_view source, std::string_view pattern) {
    // position is the place in source that the next pattern character stands for. "FORUM" through
    // "?A*" takes F, puts A in place of O, then appends "RUM" from position 2, which gives
    // "FARUM".
    std::string result;
    std::size_t position = 0;
    for (const char c : pattern) {
        if (c == '?') {
            // Past the end of the source a '?' adds nothing, so the result can be shorter than the
            // pattern.
            if (position < source.size()) {
                result += source[position];
            }
            ++position;
        } else if (c == '*') {
            if (position < source.size()) {
                result.append(source.substr(position));
            }
            // The star uses up the source, so a '?' after it adds nothing while literal characters
            // are still written.
            position = source.size();
        } else {
            result += c;
            ++position;
        }
    }
    return result;
}

} // namespace

std::string HostNameOf(std::string_view dosName) {
    if (IsAscii(dosName) || !ConvertsNames()) {
        return std::string(dosName);
    }
    return ToUtf8(dosName);
}

std::string DosNameOf(std::string_view hostName) {
    if (IsAscii(hostName) || !ConvertsNames()) {
        return std::string(hostName);
    }
    return FromUtf8(hostName);
}

// The length test turns shorter host names away before any conversion. The rest is compared in the
// process code page, after the host name is converted to it.
bool SameNameIgnoringCase(std::string_view dosName, std::string_view hostName) {
    // A converted name is never longer than its UTF-8 form.
    return dosName.size() <= hostName.size() && FoldName(dosName) == FoldName(DosNameOf(hostName));
}

std::string JoinHost(const std::string& directory, const std::string& name) {
    // An empty directory gives the bare name, without a leading slash.
    if (directory.empty() || directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

// Works on the text alone: ".." removes the part before it even where that part is a symbolic
// link. The result begins with "/" even for relative input, so callers make the path absolute
// first.
std::string NormaliseHostPath(std::string_view hostPath) {
    std::vector<std::string> parts;
    for (auto& part : SplitHostPath(hostPath)) {
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            // ".." at the root is ignored, so "/../a" is "/a".
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string result;
    for (const auto& part : parts) {
        result += "/" + part;
    }
    return result.empty() ? std::string("/") : result;
}

// Builds the absolute form without looking the named entry up. With the current directory C:\WORK,
// "..\DATA\X." starts from WORK, drops it for "..", then adds DATA and X. After an error path may
// hold only part of the result.
Rc ParseDosPath(std::string_view text, DosPath& path) {
    path = DosPath{};
    if (text.empty()) {
        return kPathNotFound;
    }
    path.drive = CurrentDrive();
    std::string_view rest = text;
    if (text.size() >= 2 && text[1] == ':') {
        path.drive = DriveNumber(text[0]);
        // 0 is DriveNumber's answer for something that is not a drive letter.
        if (path.drive == 0) {
            return kInvalidDrive;
        }
        rest = text.substr(2);
    }
    std::vector<std::string> parts;
    const Rc rc = SplitDosComponents(rest, parts);
    if (rc != kOk) {
        return rc;
    }
    // Equal data pointers mean that no drive prefix was cut off. "\\SERVER\X" is therefore a
    // network path, while after a drive, as in "C:\\X", the doubled separator counts as one.
    // Forbidden characters have been reported before this.
    if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1]) &&
        rest.data() == text.data()) {
        return kBadNetPath;
    }
    // "C:X" starts at the current directory of C:, but "C:\X" starts at the root.
    if (rest.empty() || !IsSeparator(rest[0])) {
        path.components = CurrentDirComponents(path.drive);
    }
    for (auto& component : parts) {
        // Leading, doubled and trailing separators leave empty components.
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            // Going above the root is an error here, unlike in NormaliseHostPath.
            if (path.components.empty()) {
                return kPathNotFound;
            }
            path.components.pop_back();
            continue;
        }
        // A name keeps no trailing blanks or dots ("FORUM." is FORUM).
        const auto kept = component.find_last_not_of(" .");
        // Nothing but blanks and dots, such as "...". The names "." and ".." must be handled
        // before this test, which would refuse them.
        if (kept == std::string::npos) {
            return kInvalidName;
        }
        component.erase(kept + 1);
        // Measured after trimming, so dropped dots and blanks do not count towards the limit.
        if (component.size() > kMaxComponent) {
            return kFilenameExceedsRange;
        }
        path.components.push_back(std::move(component));
    }
    return kOk;
}

// Expects a drive number from 1 up. Drive 3 with A and B gives "C:\A\B"; without components the
// result is the root "C:\", the one case that ends in a backslash.
std::string FormatDosPath(const DosPath& path) {
    std::string text;
    text += static_cast<char>('A' + path.drive - 1);
    text += ":\\";
    for (std::size_t i = 0; i < path.components.size(); ++i) {
        if (i > 0) {
            text += '\\';
        }
        text += path.components[i];
    }
    return text;
}

bool ResolveAsSpelled(const DosPath& path, ResolvedPath& resolved, struct stat& status) {
    // A path without components is the drive root, which the walk answers after checking the
    // drive.
    if (path.components.empty() ||
        std::any_of(path.components.begin(), path.components.end(),
                    [](const std::string& c) { return HasWildcard(c); })) {
        return false;
    }
    std::string root;
    std::string label;
    if (!MappedDrive(path.drive, root, label)) {
        return false;
    }
    // Built aside and moved out on success, so a failed try leaves resolved as it was. status may
    // have been written even then.
    ResolvedPath spelled;
    std::string host = root;
    for (const std::string& component : path.components) {
        spelled.parentHost = host;
        spelled.names.push_back(HostNameOf(component));
        host = JoinHost(host, spelled.names.back());
    }
    // The whole path leads somewhere, so the root is a directory the walk
    // could enter and every component on the way one too; the root must
    // still be readable for the drive to be ready.
    if (::stat(host.c_str(), &status) != 0 || ::access(root.c_str(), R_OK | X_OK) != 0) {
        return false;
    }
    spelled.host = std::move(host);
    // The names were found as spelled, so the given name and the last host name are the same here.
    spelled.givenName = spelled.names.back();
    spelled.exists = true;
    resolved = std::move(spelled);
    return true;
}

Rc ResolveByWalk(const DosPath& path, ResolvedPath& resolved) {
    resolved = ResolvedPath{};
    std::string host;
    const Rc rc = ReadyDriveRoot(path.drive, host);
    if (rc != kOk) {
        return rc;
    }
    // For the root the loop below does not run, so host and parentHost both stay the drive's root,
    // and it exists.
    resolved.parentHost = host;
    resolved.exists = true;
    for (std::size_t i = 0; i < path.components.size(); ++i) {
        const std::string& component = path.components[i];
        const bool last = i + 1 == path.components.size();
        if (HasWildcard(component)) {
            // After an error resolved holds whatever was set so far, with exists possibly true, so
            // callers must check the return code first.
            return kInvalidName;
        }
        std::string actual;
        EntryKind kind = EntryKind::Unknown;
        // The executable form is tried last, so a real "FORUM.EXE" wins over "forum". It counts
        // for the final component only, since it cannot be a directory on the way.
        const bool found = FindEntry(host, component, actual, kind) ||
                           (last && FindExecutable(host, component, actual));
        if (!found && !last) {
            return kPathNotFound;
        }
        // A missing last component is no error: the path keeps the given spelling, so a caller can
        // create the entry there.
        if (!found) {
            actual = HostNameOf(component);
            resolved.exists = false;
        }
        resolved.parentHost = host;
        host = JoinHost(host, actual);
        // Without this test a file in the middle of a path would be searched like an empty
        // directory.
        if (!last && !LeadsToDirectory(host, kind)) {
            return kPathNotFound;
        }
        resolved.names.push_back(actual);
        if (last) {
            // givenName keeps what was asked for and names what was found: for "FORUM.EXE" found
            // as "forum" they differ.
            resolved.givenName = HostNameOf(component);
        }
    }
    resolved.host = host;
    return kOk;
}

Rc Resolve(const DosPath& path, ResolvedPath& resolved) {
    struct stat status {};
    if (ResolveAsSpelled(path, resolved, status)) {
        return kOk;
    }
    return ResolveByWalk(path, resolved);
}

Rc Resolve(std::string_view dosPath, ResolvedPath& resolved) {
    DosPath path;
    const Rc rc = ParseDosPath(dosPath, path);
    if (rc != kOk) {
        // Cleared so that a result from an earlier call does not remain after a parse error.
        resolved = ResolvedPath{};
        return rc;
    }
    return Resolve(path, resolved);
}

Rc ResolveDirectory(std::string_view dosPath, FollowLinks follow, DosPath& path,
                    ResolvedPath& resolved) {
    Rc rc = ParseDosPath(dosPath, path);
    if (rc != kOk) {
        return rc;
    }
    rc = Resolve(path, resolved);
    if (rc != kOk) {
        return rc;
    }
    // Resolve also succeeds when the last component is missing, so its kOk is not enough.
    if (!resolved.exists) {
        return kPathNotFound;
    }
    struct stat status {};
    // Resolve hands back no stat record, so the entry is looked at again. lstat describes the link
    // itself, which the directory test then refuses.
    const int statRc = follow == FollowLinks::Yes ? ::stat(resolved.host.c_str(), &status)
                                                  : ::lstat(resolved.host.c_str(), &status);
    return statRc == 0 && S_ISDIR(status.st_mode) ? kOk : kPathNotFound;
}

std::string Trim(std::string_view text, std::string_view blanks) {
    const auto first = text.find_first_not_of(blanks);
    // Without this return a text of blanks only would pass npos to substr, which throws. Blanks
    // inside the text are kept.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

Rc CopyOut(const std::string& text, char* buffer, std::size_t size) {
    // The size must include the NUL: 8 characters need a buffer of 9. A null buffer also counts as
    // too small and is not written to.
    if (buffer == nullptr || text.size() + 1 > size) {
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
        return kBufferOverflow;
    }
    text.copy(buffer, text.size());
    // std::string::copy does not add the NUL.
    buffer[text.size()] = '\0';
    return kOk;
}

std::vector<std::string> DirectoryListDosPaths(std::string_view value) {
    std::vector<std::string> directories;
    // A list that starts with '/' and has no ';' is read as host directories separated by ':'.
    // Other lists are split at ';', because ':' belongs to their drive letters: "/opt/a:/opt/b"
    // and "C:\A;D:\B" both give two entries.
    const bool hostList =
        !value.empty() && value[0] == '/' && value.find(';') == std::string_view::npos;
    for (const auto& entry : Split(value, hostList ? ':' : ';')) {
        const std::string trimmed = Trim(entry, kNameBlanks);
        if (trimmed.empty()) {
            continue;
        }
        if (!hostList) {
            directories.push_back(trimmed);
            continue;
        }
        std::string dosPath;
        // A host directory that no drive can express is left out without an error.
        if (DosPathFromHost(trimmed, dosPath) == kOk) {
            directories.push_back(dosPath);
        }
    }
    return directories;
}

} // namespace dosfs

// The file itself is not looked up, so the result may name something that does not exist. A path
// that does not parse gives an empty string.
Rc QualifyPath(std::string_view dosPath, std::string& fullDosPath) {
    dosfs::DosPath path;
    const Rc rc = dosfs::ParseDosPath(dosPath, path);
    fullDosPath = rc == kOk ? dosfs::FormatDosPath(path) : std::string();
    return rc;
}

Rc QualifyPath(std::string_view dosPath, char* buffer, std::size_t size) {
    std::string full;
    const Rc rc = QualifyPath(dosPath, full);
    // The buffer is left as it was here; only CopyOut writes to it.
    if (rc != kOk) {
        return rc;
    }
    return dosfs::CopyOut(full, buffer, size);
}

// Also succeeds when only the last component is missing, so it can give the path of a file yet to
// be created.
Rc HostPath(std::string_view dosPath, std::string& hostPath) {
    dosfs::ResolvedPath resolved;
    const Rc rc = dosfs::Resolve(dosPath, resolved);
    hostPath = rc == kOk ? resolved.host : std::string();
    return rc;
}

Rc DosPathFromHost(std::string_view hostPath, std::string& dosPath) {
    dosPath.clear();
    if (hostPath.empty()) {
        return kPathNotFound;
    }
    std::string absolute = hostPath[0] == '/'
                               ? std::string(hostPath)
                               : dosfs::JoinHost(dosfs::WorkingDirectory(), std::string(hostPath));
    // DriveHolding compares part by part, so "." and ".." must be gone before it runs.
    absolute = dosfs::NormaliseHostPath(absolute);
    std::vector<std::string> rest;
    int drive = dosfs::DriveHolding(absolute, rest, false);
    // C: found from the spelling is final. Any other answer is checked once more with links
    // resolved on both sides.
    if (drive != dosfs::kDriveC) {
        // The path may reach a mapped root (C: first of all) through a
        // symbolic link.
        std::vector<std::string> realRest;
        const int realDrive =
            dosfs::DriveHolding(dosfs::RealPathOfExistingPart(absolute), realRest, true);
        // The second answer replaces the first only when there was none or when it is C:;
        // otherwise the drive found by spelling stays. If C: is at "/srv/c" and "/home/c" links
        // there, "/home/c/x" becomes "C:\x".
        if (drive == 0 || realDrive == dosfs::kDriveC) {
            drive = realDrive;
            rest = std::move(realRest);
        }
    }
    if (drive == 0) {
        return kPathNotFound;
    }
    dosfs::DosPath path{drive, {}};
    for (const auto& name : rest) {
        std::string dosName = dosfs::DosNameOf(name);
        // One name that DOS cannot write, such as "a:b", fails the whole path, and dosPath stays
        // empty because it is set last.
        if (!dosfs::IsDosWritableName(dosName)) {
            return kInvalidName;
        }
        path.components.push_back(std::move(dosName));
    }
    dosPath = dosfs::FormatDosPath(path);
    return kOk;
}

std::string ProgramPath() {
    char buffer[PATH_MAX];
    // readlink adds no NUL, so the string is built from the returned length; a failure gives an
    // empty string.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string ProgramDirectory() {
    const std::string program = ProgramPath();
    const auto slash = program.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // A program directly in the root keeps "/" as its directory, not an empty string.
    return slash == 0 ? std::string("/") : program.substr(0, slash);
}

// A name with a drive or separator is looked for in that place only. A bare name is searched for
// in the LIBPATH directories, then the program's directory, then two library directories relative
// to it; the first regular file wins.
Rc FindModule(std::string_view moduleName, std::string& hostPath) {
    hostPath.clear();
    std::string name = dosfs::Trim(moduleName, dosfs::kNameBlanks);
    if (name.empty()) {
        return kModuleNotFound;
    }
    // A path names the file itself (or the module's library file beside it).
    if (name.find_first_of(":\\/") != std::string::npos) {
        dosfs::ResolvedPath resolved;
        if (dosfs::Resolve(name, resolved) != kOk) {
            return kModuleNotFound;
        }
        // Resolve may succeed for a missing file, and the entry may be a directory; both go on to
        // the library name.
        if (resolved.exists && dosfs::IsRegularFile(resolved.host)) {
            hostPath = resolved.host;
            return kOk;
        }
        std::string base = resolved.givenName;
        if (dosfs::EndsWithIgnoringCase(base, dosfs::kDllSuffix)) {
            base.erase(base.size() - std::strlen(dosfs::kDllSuffix));
        }
        std::string actual;
        // "C:\BIN\FORUM.DLL" leaves the base "FORUM" and looks for "libFORUM.so" in the same
        // directory ignoring case, so "libforum.so" is found. The base is empty for a drive root,
        // which has no given name.
        if (!base.empty() && dosfs::FindEntry(resolved.parentHost, "lib" + base + ".so", actual) &&
            dosfs::IsRegularFile(dosfs::JoinHost(resolved.parentHost, actual))) {
            hostPath = dosfs::JoinHost(resolved.parentHost, actual);
            return kOk;
        }
        return kModuleNotFound;
    }
    if (dosfs::EndsWithIgnoringCase(name, dosfs::kDllSuffix)) {
        name.erase(name.size() - std::strlen(dosfs::kDllSuffix));
    }
    // ".DLL" alone is empty by now. Wildcards are refused here because FindEntry does not test for
    // them.
    if (name.empty() || name.find_first_of("*?") != std::string::npos) {
        return kModuleNotFound;
    }
    std::string fileName = "lib" + name + ".so";
    // Lower case lets FindEntry hit the usual spelling with its first lstat; other spellings are
    // still found by its scan.
    std::transform(fileName.begin(), fileName.end(), fileName.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    });

    std::vector<std::string> directories;
    if (const char* libPath = std::getenv(dosfs::kModulePathVariable); libPath != nullptr) {
        for (const auto& dosDirectory : dosfs::DirectoryListDosPaths(libPath)) {
            dosfs::ResolvedPath resolved;
            // Entries that do not resolve or do not exist are skipped, and the search goes on.
            if (dosfs::Resolve(dosDirectory, resolved) == kOk && resolved.exists) {
                directories.push_back(resolved.host);
            }
        }
    }
    const std::string programDirectory = ProgramDirectory();
    // With an empty program directory the relative paths below would turn into "/lib" and its
    // subdirectory.
    if (!programDirectory.empty()) {
        directories.push_back(programDirectory);
        directories.push_back(dosfs::NormaliseHostPath(programDirectory + "/../lib/talvorn"));
        directories.push_back(dosfs::NormaliseHostPath(programDirectory + "/../lib"));
    }
    for (const auto& directory : directories) {
        std::string actual;
        if (dosfs::FindEntry(directory, fileName, actual) &&
            dosfs::IsRegularFile(dosfs::JoinHost(directory, actual))) {
            hostPath = dosfs::JoinHost(directory, actual);
            return kOk;
        }
    }
    return kModuleNotFound;
}

namespace {

// The qualified DOS path of fileName in directory when a file is there.
bool FileIn(std::string_view directory, std::string_view fileName, std::string& found) {
    std::string candidate(directory);
    // No separator is put after a colon, because "C:" with "X" means the current directory of C:
    // and "C:\X" the root. An empty directory leaves the file name alone, which is then relative
    // to the current directory.
    if (!candidate.empty() && candidate.back() != '\\' && candidate.back() != '/' &&
        candidate.back() != ':') {
        candidate += '\\';
    }
    candidate += fileName;
    dosfs::DosPath path;
    if (dosfs::ParseDosPath(candidate, path) != kOk) {
        return false;
    }
    dosfs::ResolvedPath resolved;
    if (dosfs::Resolve(path, resolved) != kOk || !resolved.exists ||
        !dosfs::IsRegularFile(resolved.host)) {
        return false;
    }
    // Formatted from the parsed path, so the caller gets the spelling it asked for, not the one on
    // the host.
    found = dosfs::FormatDosPath(path);
    return true;
}

bool IsAbsoluteDosName(std::string_view name) {
    // "C:X" counts too, although it depends on a current directory, because no directory can be
    // put in front of a drive letter.
    return (name.size() >= 2 && name[1] == ':') || (!name.empty() && dosfs::IsSeparator(name[0]));
}

} // namespace

Rc SearchPath(std::string_view variable, std::string_view fileName, bool currentDirFirst,
              std::string& foundDosPath) {
    foundDosPath.clear();
    if (fileName.empty()) {
        return kFileNotFound;
    }
    if (IsAbsoluteDosName(fileName)) {
        // A name with its own place is tried there alone; the variable is not read.
        return FileIn("", fileName, foundDosPath) ? kOk : kFileNotFound;
    }
    if (currentDirFirst && FileIn("", fileName, foundDosPath)) {
        return kOk;
    }
    // getenv needs a terminating NUL, which a string_view does not promise.
    const std::string name(variable);
    const char* value = std::getenv(name.c_str());
    // An unset variable gives the same result as a list without the file.
    if (value == nullptr) {
        return kFileNotFound;
    }
    for (const auto& directory : dosfs::DirectoryListDosPaths(value)) {
        if (FileIn(directory, fileName, foundDosPath)) {
            return kOk;
        }
    }
    return kFileNotFound;
}

Rc SearchPath(std::string_view variable, std::string_view fileName, bool currentDirFirst,
              char* buffer, std::size_t size) {
    std::string found;
    const Rc rc = SearchPath(variable, fileName, currentDirFirst, found);
    if (rc != kOk) {
        // The buffer becomes an empty string on failure when it has room for one.
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
        return rc;
    }
    return dosfs::CopyOut(found, buffer, size);
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) {
        return false;
    }
    // "*.*" must be taken out before Glob, which would demand a dot in the name.
    if (pattern == "*.*" || pattern == "*") {
        return true;
    }
    const std::string foldedPattern = dosfs::FoldName(pattern);
    const std::string foldedName = dosfs::FoldName(name);
    if (dosfs::Glob(foldedPattern, foldedName)) {
        return true;
    }
    const bool nameHasDot = name.find('.') != std::string_view::npos;
    // "FORUM.*" also matches FORUM, and "FORUM." matches only names without an extension.
    if (!nameHasDot && pattern.size() >= 2 && (pattern.ends_with(".*") || pattern.back() == '.')) {
        // FoldName keeps the length, so the cut counted on the pattern fits its folded form:
        // "FORUM.*" loses 2 characters and "FORUM." loses 1, and "FORUM" is left to match.
        const auto cut = pattern.back() == '.' ? 1 : 2;
        return dosfs::Glob(std::string_view(foldedPattern).substr(0, foldedPattern.size() - cut),
                           foldedName);
    }
    return false;
}

std::string EditName(std::string_view sourceName, std::string_view pattern) {
    std::string result;
    const auto patternDot = pattern.find('.');
    if (patternDot == std::string_view::npos) {
        // A pattern without a dot edits the whole name, extension included.
        result = dosfs::EditPart(sourceName, pattern);
    } else {
        // The source is split at its last dot but the pattern at its first. "A.B.C" through
        // "*.BAK" has the base "A.B" and becomes "A.B.BAK".
        const auto sourceDot = sourceName.rfind('.');
        const std::string_view sourceBase = sourceName.substr(0, sourceDot);
        const std::string_view sourceExtension = sourceDot == std::string_view::npos
                                                     ? std::string_view()
                                                     : sourceName.substr(sourceDot + 1);
        result = dosfs::EditPart(sourceBase, pattern.substr(0, patternDot)) + "." +
                 dosfs::EditPart(sourceExtension, pattern.substr(patternDot + 1));
    }
    // The dot is joined in even when the extension is empty: "FORUM" through "*.*" gives "FORUM.",
    // which is cut back to "FORUM".
    while (!result.empty() && result.back() == '.') {
        result.pop_back();
    }
    return result;
}

} // namespace platform
