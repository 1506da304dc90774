#pragma once
// Pieces of the DOS file namespace shared by its source files.

#include "platform/dosfs.h"

#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace platform::dosfs {

// A qualified DOS path: a drive number (1 = A:) and its components below
// the root, without "." or "..".
struct DosPath {
    int drive = 0;
    std::vector<std::string> components;
};

// Where a DOS path leads on the host.
struct ResolvedPath {
    std::string host;               // host path of the whole DOS path
    std::string parentHost;         // host path of the directory that holds it
    std::string givenName;          // last component as given (host spelling)
    std::vector<std::string> names; // host names of the components, in order
    bool exists = false;            // the last component was found
};

// --- Drives and current directories (dosfs_drives.cpp)

// A copy of one drive's mapping; false when the letter is not mapped.
bool MappedDrive(int driveNumber, std::string& hostRoot, std::string& label);

// The host root of a drive that is ready, or the drive's error.
Rc ReadyDriveRoot(int driveNumber, std::string& hostRoot);

// The current directory of a drive as DOS components.
std::vector<std::string> CurrentDirComponents(int driveNumber);

// --- Paths (dosfs_paths.cpp)

Rc ParseDosPath(std::string_view text, DosPath& path);
std::string FormatDosPath(const DosPath& path);

// Looks the components up on the host.  Every directory on the way must
// exist; the last component may be missing (exists is false then).
Rc Resolve(const DosPath& path, ResolvedPath& resolved);
Rc Resolve(std::string_view dosPath, ResolvedPath& resolved);

// The two ways Resolve goes.  ResolveAsSpelled takes a path whose every
// component is on the host as spelled (the usual case: the suite looks up
// the names it wrote) with one stat of the whole path, which status
// receives; false when that does not lead to an entry on a ready drive (or
// a component has a wildcard), and then the walk decides.  ResolveByWalk
// looks each component up ignoring case: the exact spelling, else the first
// match in byte order; both give the same answer where the first succeeds.
bool ResolveAsSpelled(const DosPath& path, ResolvedPath& resolved, struct stat& status);
Rc ResolveByWalk(const DosPath& path, ResolvedPath& resolved);

// Parses and resolves a DOS path that must name an existing directory
// (kPathNotFound otherwise).  With FollowLinks::No a symbolic link to a
// directory is not one.
enum class FollowLinks { Yes, No };
Rc ResolveDirectory(std::string_view dosPath, FollowLinks follow, DosPath& path,
                    ResolvedPath& resolved);

// Host name of a DOS name component and back (code page to UTF-8).
std::string HostNameOf(std::string_view dosName);
std::string DosNameOf(std::string_view hostName);

// True when a DOS name and a host name are the same name ignoring case.
bool SameNameIgnoringCase(std::string_view dosName, std::string_view hostName);

std::string JoinHost(const std::string& directory, const std::string& name);

// Lexically normalised absolute host path ("/a/./b/../c" -> "/a/c").
std::string NormaliseHostPath(std::string_view hostPath);

// The text without the given blank characters at either end.
std::string Trim(std::string_view text, std::string_view blanks);

// Copies text with its terminating NUL into a caller's buffer; an empty
// string and kBufferOverflow when it does not fit.
Rc CopyOut(const std::string& text, char* buffer, std::size_t size);

// Host directories of a list in an environment variable (see SearchPath).
std::vector<std::string> DirectoryListDosPaths(std::string_view value);

// --- Files (dosfs_files.cpp)

// Attributes of a stat record for an entry called name.
std::uint16_t AttributesOf(const struct stat& status, std::string_view hostName);
void FillInfo(const struct stat& status, std::string_view hostName, FileInfo& info);

} // namespace platform::dosfs
