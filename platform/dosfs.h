#pragma once
// The DOS file namespace of the platform layer.
//
// The suite names files by DOS paths: a drive letter, a colon and components
// separated by "\" or "/" ("C:\FORA\FORUM.FOR").  Drive letters map to host
// directories (the drive map); every component is looked up without regard to
// letter case and a new component keeps the case it was given.  Each process
// has a current drive and a current directory per drive.
//
// Every call returns one of the small result codes of platform/errors.h and
// never throws.  Paths are taken as std::string_view, so char arrays and
// std::string both fit; results come back as std::string, and as a
// NUL-terminated char buffer where the suite keeps fixed-size buffers
// (kBufferOverflow when it does not fit).

#include "platform/errors.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------
// Limits

inline constexpr std::size_t kMaxPath = 260;       // a full DOS path with its NUL
inline constexpr std::size_t kMaxVolumeLabel = 11; // characters of a volume label
inline constexpr int kDriveCount = 26;             // A: to Z:

// ---------------------------------------------------------------------------
// Drive map
//
// Sources, each overriding the one before it, letter by letter:
//   1. defaults: C: = $XDG_DATA_HOME/talvorn/c (created on first use), Z: = /
//   2. $XDG_CONFIG_HOME/talvorn/drives.conf, lines "C = /dir [| LABEL]",
//      "#" starts a comment, "D =" with no directory unmaps D:
//   3. TALVORN_DRIVES="C=/dir;D=/dir2|LABEL" (same forms, ';' between entries)
// Directories must be absolute; "~/" at the start stands for $HOME.

struct DriveMapping {
    char letter = 0;      // 'A'..'Z'
    std::string hostRoot; // absolute host directory, no trailing '/' except for "/"
    std::string label;    // volume label, may be empty
};

// Reads the drive map again from its sources; the current drive and
// directory are taken from the host working directory again and every other
// drive starts at its root.  The map is read on first use anyway.
void ReloadDriveMap();

// The mapped drives in letter order.
std::vector<DriveMapping> DriveMap();

// Bit 0 = A:, bit 1 = B:, ... bit 25 = Z: for every mapped letter.
std::uint32_t LogicalDriveMap();

// Drive numbers: 1 = A: ... 26 = Z:, 0 = the current drive.
// Letters are accepted in either case.
int DriveNumber(char letter); // 0 when not a letter

// Readiness of a drive: kOk, kInvalidDrive (15) when the letter is not
// mapped, kNotReady (21) when the mapped directory is missing,
// kSectorNotFound (27) when it exists but cannot be read as a directory.
Rc CheckDrive(int driveNumber);

// The host directory a drive maps to.
Rc DriveRoot(int driveNumber, std::string& hostRoot);

// Volume label of a drive (empty when none is configured).
Rc QueryVolumeLabel(int driveNumber, std::string& label);
Rc QueryVolumeLabel(int driveNumber, char* buffer, std::size_t size);

// ---------------------------------------------------------------------------
// Current drive and directories
//
// At first use the current drive and its directory come from the process's
// host working directory (as DosPathFromHost gives it); every other drive
// starts at its root.  Changing the current directory of the current drive
// also changes the host working directory, so programs started later and
// relative host paths agree with it.

int CurrentDrive(); // 1 = A:
Rc SetCurrentDrive(int driveNumber);

// The current directory of a drive without drive and leading backslash
// ("FORA\SUB"; "" for the root).  The buffer form fails with
// kBufferOverflow (111) when the text and its NUL do not fit; *needed (when
// given) receives the size that would fit.  Drive errors as CheckDrive.
Rc QueryCurrentDir(int driveNumber, std::string& dir);
Rc QueryCurrentDir(int driveNumber, char* buffer, std::size_t size, std::size_t* needed = nullptr);

// Makes an existing directory the current directory of its drive (the
// drive named in the path, or the current drive).  Does not change the
// current drive.
Rc ChangeDir(std::string_view dosPath);

// ---------------------------------------------------------------------------
// Paths

// Makes a DOS path absolute against the current drive and directory and
// removes "." and ".." components: "sub\..\x.txt" -> "C:\FORA\X.TXT" when
// C:\FORA is current (letter case is kept; only the drive letter is upper
// case).  ".." above the root is kPathNotFound; a network name (\\srv\share)
// is kBadNetPath; characters a DOS name cannot hold (< > | " and control
// characters) are kInvalidName.  Does not touch the file system except for
// the drive's current directory.
Rc QualifyPath(std::string_view dosPath, std::string& fullDosPath);
Rc QualifyPath(std::string_view dosPath, char* buffer, std::size_t size);

// The host path a DOS path names.  Every existing component is matched
// without regard to case (an exact match wins); components that do not
// exist keep the given case, so a new file keeps the name it was given.
// A last component NAME.EXE that has no match also finds an executable file
// "name".  The drive must be ready.  A missing directory on the way is
// kPathNotFound; the last component need not exist.
Rc HostPath(std::string_view dosPath, std::string& hostPath);

// The DOS path of a host path (a program's command-line argument):
// relative paths are taken against the host working directory; a path under
// a mapped drive's root becomes a path on that drive (C: preferred, then the
// deepest root, so "/home/u/f.for" is "Z:\home\u\f.for" with Z: = /).
// kPathNotFound when no drive holds it; kInvalidName for a name with a
// backslash in it.
Rc DosPathFromHost(std::string_view hostPath, std::string& dosPath);

// This program's executable (/proc/self/exe) and its directory (host
// paths, no trailing '/').
std::string ProgramPath();
std::string ProgramDirectory();

// Turns a module name into the host path of a loadable file: "RELAYH32"
// (or "relayh32.dll") becomes librelayh32.so, searched without regard to
// case along LIBPATH (';'-separated DOS paths or ':'-separated host paths),
// then the program directory, then the install library directory
// (<program directory>/../lib/talvorn and <program directory>/../lib).
// The current directory is never searched.  A name with a drive or a
// separator is taken as a DOS path of the file itself.
// kModuleNotFound (126) when nothing is found.
Rc FindModule(std::string_view moduleName, std::string& hostPath);

// Looks for a file along the directories listed in an environment variable
// (DPATH, PATH).  Entries are DOS paths separated by ';'; a value that starts
// with '/' and has no ';' is a list of host directories separated by ':'.
// With currentDirFirst the current directory is tried first.  The result is
// the qualified DOS path of the first match.  kFileNotFound when no
// directory holds it (also when the variable is unset).
Rc SearchPath(std::string_view variable, std::string_view fileName, bool currentDirFirst,
              std::string& foundDosPath);
Rc SearchPath(std::string_view variable, std::string_view fileName, bool currentDirFirst,
              char* buffer, std::size_t size);

// True when a name matches a DOS wildcard pattern ("*.FOR", "A?C.*",
// "*.*"), ignoring case.  "*.*" and "*" match every name.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// DOS wildcard name editing, the rule a copy with a wildcard target uses:
// editing "FORUM.FOR" through "*.BAK" gives "FORUM.BAK", through "?X*.*"
// gives "FX" + "RUM.FOR".  Trailing dots the rule leaves are removed.
std::string EditName(std::string_view sourceName, std::string_view pattern);

// ---------------------------------------------------------------------------
// File information

inline constexpr std::uint16_t kAttrNormal = 0x00;
inline constexpr std::uint16_t kAttrReadOnly = 0x01; // no write permission
inline constexpr std::uint16_t kAttrHidden = 0x02;   // name begins with '.'
inline constexpr std::uint16_t kAttrSystem = 0x04;   // not a regular file or directory
inline constexpr std::uint16_t kAttrDirectory = 0x10;
inline constexpr std::uint16_t kAttrArchive = 0x20; // every regular file

// A point in local time as the file system's date and time fields hold it.
struct DosDateTime {
    int year = 0; // full year, e.g. 2026
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct FileInfo {
    std::string name;             // host name of the entry (case as stored)
    std::uint16_t attributes = 0; // kAttr* bits
    std::uint64_t size = 0;       // bytes (0 for directories)
    std::time_t lastWrite = 0;    // mtime
    DosDateTime lastWriteLocal;   // mtime in local time
};

// Information about a file or directory.
Rc QueryPathInfo(std::string_view dosPath, FileInfo& info);

// True when the path names an existing file or directory.
bool PathExists(std::string_view dosPath);

// Sets or clears the read-only attribute (write permission bits).
Rc SetReadOnly(std::string_view dosPath, bool readOnly);

// Sets the last-write time (tests and copies use it).
Rc SetLastWrite(std::string_view dosPath, std::time_t lastWrite);

// ---------------------------------------------------------------------------
// Open files

enum class OpenAccess { Read, Write, ReadWrite };

// What other opens of the same file are refused while this one is open.
// Honoured between every open made through this layer, in this and other
// processes; programs outside the suite are not held back.
enum class ShareMode { DenyNone, DenyWrite, DenyRead, DenyReadWrite };

enum class OpenAction {
    OpenExisting, // kFileNotFound when missing
    CreateNew,    // kFileExists when present
    CreateAlways, // create, or truncate an existing file
    OpenOrCreate, // open, creating a missing file
};

struct OpenMode {
    OpenAccess access = OpenAccess::Read;
    ShareMode share = ShareMode::DenyNone;
    OpenAction action = OpenAction::OpenExisting;
    bool inheritable = false; // passed to started programs
};

enum class SeekOrigin { Begin, Current, End };

// An open file; closed when destroyed.  Movable, not copyable.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }

    // Reads up to size bytes; bytesRead 0 at the end of the file.  A file
    // opened for writing only cannot be read (kAccessDenied), and one opened
    // for reading only cannot be written or resized.
    Rc read(void* buffer, std::size_t size, std::size_t& bytesRead);
    // Writes all size bytes or fails (kDiskFull when the disk is full).
    Rc write(const void* buffer, std::size_t size, std::size_t& bytesWritten);
    Rc seek(std::int64_t offset, SeekOrigin origin, std::uint64_t& newPosition);
    Rc seek(std::int64_t offset, SeekOrigin origin);
    Rc setSize(std::uint64_t size);
    Rc flush();
    Rc queryInfo(FileInfo& info) const;
    Rc close();

    // The host descriptor (for the layer's own use, e.g. handing it to a
    // started program); -1 when closed.
    int descriptor() const { return descriptor_; }

private:
    friend Rc OpenFile(std::string_view dosPath, const OpenMode& mode, File& file);
    File(int descriptor, OpenAccess access) : descriptor_(descriptor), access_(access) {}
    int descriptor_ = -1;
    OpenAccess access_ = OpenAccess::Read;
};

// Opens a file.  A conflicting share mode is kSharingViolation (32);
// a directory, a pipe or socket, a read-only file opened for writing, or a
// new file in a read-only directory is kAccessDenied.  CreateAlways
// truncates only after the share check has passed.
Rc OpenFile(std::string_view dosPath, const OpenMode& mode, File& file);

// ---------------------------------------------------------------------------
// File and directory operations

// Deletes a file.  A directory or a read-only file is kAccessDenied; a file
// that an open denies writing to is kSharingViolation.
Rc DeleteFile(std::string_view dosPath);

// Copies a file with its last-write time, permissions and type attribute.
// The target is written under a temporary name and renamed over, so a failed
// copy leaves no half file.  An existing target without overwrite is
// kFileExists; a directory as source or target, or a copy onto itself, is
// kAccessDenied.
Rc CopyFile(std::string_view sourceDosPath, std::string_view targetDosPath, bool overwrite = false);

// Renames or moves a file or directory on one drive.  Never replaces an
// existing target (kAccessDenied); only the letter case of a name may be
// changed in place.  Another drive is kNotSameDevice.
Rc MoveFile(std::string_view sourceDosPath, std::string_view targetDosPath);

// Creates one directory (its parent must exist).  An existing name is
// kAccessDenied.
Rc MakeDir(std::string_view dosPath);

// Removes an empty directory: kDirectoryNotEmpty when it is not empty,
// kCurrentDirectory when it is the current directory of its drive.
Rc RemoveDir(std::string_view dosPath);

// ---------------------------------------------------------------------------
// Find first / next
//
// The pattern is a DOS path whose last component may hold wildcards.  Files
// that are normal, read-only or archive always match; hidden, system and
// directory entries only when their bits are in the attribute filter.
// "." and ".." are never returned.  kNoMoreFiles (18) when nothing (more)
// matches; a missing directory is kPathNotFound.

class FindHandle {
public:
    FindHandle() = default;
    FindHandle(FindHandle&&) noexcept = default;
    FindHandle& operator=(FindHandle&&) noexcept = default;
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    bool isOpen() const { return open_; }
    void close();

private:
    friend Rc FindFirst(std::string_view, std::uint16_t, FindHandle&, FileInfo&);
    friend Rc FindNext(FindHandle&, FileInfo&);
    bool open_ = false;
    std::vector<FileInfo> entries_;
    std::size_t next_ = 0;
};

Rc FindFirst(std::string_view dosPattern, std::uint16_t attributeFilter, FindHandle& handle,
             FileInfo& found);
Rc FindNext(FindHandle& handle, FileInfo& found);

// ---------------------------------------------------------------------------
// The ".TYPE" extended attribute, kept as the host attribute user.TYPE.
// The value is the type text (for example "Plain Text").

// The type text of a file; empty when it has none or when its file system
// keeps no extended attributes.
Rc QueryTypeAttribute(std::string_view dosPath, std::string& typeText);
// Sets the type text (empty removes it).  kNotSupported when the file
// system cannot keep it.
Rc SetTypeAttribute(std::string_view dosPath, std::string_view typeText);

} // namespace platform
