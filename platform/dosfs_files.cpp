// Files and directories of the DOS namespace: open files with share modes,
// information and attributes, delete, copy, move, create and remove
// directories, the type attribute.

#include "platform/dosfs.h"
#include "platform/dosfs_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace dosfs {
namespace {

// Carries out DOS file operations on host files. The functions that take a DOS path first resolve
// it to a host path, check the DOS rules (read-only flags, drive roots, share modes) and only then
// make the system call, whose errno becomes an Rc. OpenFile takes part in share modes through
// locks on the opened descriptor and hands that descriptor to a File, which owns it from then on.
// Deleting and overwriting ask the same locks whether another open denies writing. The DOS
// attributes are derived from the host mode and name, while the type text lives in an extended
// attribute.
constexpr char kTypeAttributeName[] = "user.TYPE";
constexpr std::size_t kCopyBufferSize = 64 * 1024;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Share modes are kept as open-file-description byte-range locks far beyond
// any data: each open holds a shared lock on the slots of the access it has
// and of the access it denies, and tests the opposite slots of everyone
// else.  The locks go away with the descriptor, also when a process dies.
constexpr off_t kShareLockBase = LLONG_MAX - 16;
// The values are byte offsets from kShareLockBase, one byte for each slot. They must be the same
// in all processes that share files, or their opens would not see each other.
enum ShareSlot : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

// ReadWrite satisfies both this test and WantsWrite, as each only rules out the opposite single
// access.
bool WantsRead(OpenAccess access) {
    return access != OpenAccess::Write;
}
bool WantsWrite(OpenAccess access) {
    return access != OpenAccess::Read;
}
bool DeniesRead(ShareMode share) {
    return share == ShareMode::DenyRead || share == ShareMode::DenyReadWrite;
}
bool DeniesWrite(ShareMode share) {
    return share == ShareMode::DenyWrite || share == ShareMode::DenyReadWrite;
}

// True when another open of the file holds the slot.
bool SlotHeldByOthers(int descriptor, ShareSlot slot) {
    struct flock lock {};
    // Asks whether a write lock could be placed. Holders keep read locks, which do not conflict
    // with each other but do conflict with this one, so any holder shows up. Locks of the same
    // open file description never conflict, so an open does not see itself.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareLockBase + slot;
    lock.l_len = 1;
    if (::fcntl(descriptor, F_OFD_GETLK, &lock) != 0) {
        return false;
    }
    // The kernel sets l_type to F_UNLCK when nothing stands in the way and otherwise describes the
    // lock it found.
    return lock.l_type != F_UNLCK;
}

bool HoldSlot(int descriptor, ShareSlot slot) {
    struct flock lock {};
    // A read lock, so that many opens can hold the same slot at once, for example several readers
    // on kHasRead.
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareLockBase + slot;
    lock.l_len = 1;
    return ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0;
}

// Serialises the test-and-take of share slots among all opens of one file.
class ShareGate {
public:
    // Without the gate, two opens could both test free slots and then both take conflicting ones.
    // flock locks are separate from the byte-range locks, so holding the gate does not show up in
    // the slot tests.
    explicit ShareGate(int descriptor) : descriptor_(descriptor) {
        while (::flock(descriptor_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                // No lock was obtained, so the destructor must not release one. The descriptor
                // itself belongs to the caller and is never closed here.
                descriptor_ = -1;
                break;
            }
        }
    }
    ~ShareGate() {
        if (descriptor_ >= 0) {
            ::flock(descriptor_, LOCK_UN);
        }
    }
    ShareGate(const ShareGate&) = delete;
    ShareGate& operator=(const ShareGate&) = delete;

private:
    int descriptor_;
};

// Checks the share modes of the other opens and records this one's.  A
// descriptor opened without read access cannot hold the locks; such opens
// (rare: write-only files) take part only as far as the test goes.
Rc EnterShare(int descriptor, OpenAccess access, ShareMode share) {
    ShareGate gate(descriptor);
    // Each side is tested against the other: what this open wants against what others deny, and
    // what it denies against what others have. If one open reads with DenyWrite, it holds kHasRead
    // and kDeniesWrite; a second open for writing then finds kDeniesWrite held and is refused.
    if ((WantsRead(access) && SlotHeldByOthers(descriptor, kDeniesRead)) ||
        (WantsWrite(access) && SlotHeldByOthers(descriptor, kDeniesWrite)) ||
        (DeniesRead(share) && SlotHeldByOthers(descriptor, kHasRead)) ||
        (DeniesWrite(share) && SlotHeldByOthers(descriptor, kHasWrite))) {
        return kSharingViolation;
    }
    // From here on other opens can see this one. The slots stay held until the open file
    // description is closed, which takes the last descriptor that refers to it.
    if (WantsRead(access)) {
        HoldSlot(descriptor, kHasRead);
    }
    if (WantsWrite(access)) {
        HoldSlot(descriptor, kHasWrite);
    }
    if (DeniesRead(share)) {
        HoldSlot(descriptor, kDeniesRead);
    }
    if (DeniesWrite(share)) {
        HoldSlot(descriptor, kDeniesWrite);
    }
    return kOk;
}

// True when some open of the host file denies writing to it.
bool WriteDenied(const std::string& hostPath) {
    // The slots can only be tested through a descriptor, so the file is opened briefly. O_NOFOLLOW
    // makes the open fail on a symbolic link, which counts as not denied: the callers remove or
    // replace the link itself and not the file behind it.
    const int descriptor = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        return false;
    }
    const bool denied = SlotHeldByOthers(descriptor, kDeniesWrite);
    ::close(descriptor);
    return denied;
}

// Read-only means that nobody may write: 0444 is read-only, 0464 is not. Whether this process has
// the right to write is a separate matter that the system call decides.
bool ReadOnlyMode(mode_t mode) {
    return (mode & kWriteBits) == 0;
}

bool StatOk(const std::string& hostPath, struct stat& status) {
    return ::stat(hostPath.c_str(), &status) == 0;
}

// stat, or lstat for a dangling symbolic link.
bool StatEntry(const std::string& hostPath, struct stat& status) {
    return ::stat(hostPath.c_str(), &status) == 0 || ::lstat(hostPath.c_str(), &status) == 0;
}

// Resolves a path that must name an existing entry.
Rc ResolveExisting(std::string_view dosPath, ResolvedPath& resolved, struct stat& status) {
    DosPath path;
    Rc rc = ParseDosPath(dosPath, path);
    if (rc != kOk) {
        resolved = ResolvedPath{};
        return rc;
    }
    // The spelling as given is tried first and fills in status as well. Only if that fails is the
    // path searched with ResolveByWalk, and then status has to be read separately.
    if (ResolveAsSpelled(path, resolved, status)) {
        return kOk;
    }
    rc = ResolveByWalk(path, resolved);
    if (rc != kOk) {
        return rc;
    }
    if (!resolved.exists || !StatEntry(resolved.host, status)) {
        return kFileNotFound;
    }
    return kOk;
}

// A new entry may only be made in a directory that is not read-only.
Rc CheckParentWritable(const ResolvedPath& resolved) {
    struct stat parent {};
    if (!StatOk(resolved.parentHost, parent)) {
        return kPathNotFound;
    }
    return ReadOnlyMode(parent.st_mode) ? kAccessDenied : kOk;
}

int OpenFlags(const OpenMode& mode) {
    // An inheritable descriptor survives exec. The new program then shares the open file
    // description and with it the share locks, which last until both sides have closed it.
    int flags = mode.inheritable ? 0 : O_CLOEXEC;
    switch (mode.access) {
    case OpenAccess::Read:
        flags |= O_RDONLY;
        break;
    case OpenAccess::Write: // read access too, so the share locks can be held
    case OpenAccess::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    switch (mode.action) {
    case OpenAction::OpenExisting:
        break;
    case OpenAction::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    // CreateAlways has no O_TRUNC here, since that would empty the file during the open itself.
    // OpenFile cuts the file afterwards.
    case OpenAction::CreateAlways:
    case OpenAction::OpenOrCreate:
        flags |= O_CREAT;
        break;
    }
    return flags;
}

// Only the codes whose meaning differs for an open are handled here; the rest take the general
// mapping. ETXTBSY, a write to a running program, is the nearest thing to a sharing conflict.
Rc OpenErrno(int err) {
    switch (err) {
    case EISDIR:
        return kAccessDenied;
    case ETXTBSY:
        return kSharingViolation;
    case ELOOP:
        return kFileNotFound;
    default:
        return RcFromErrno(err);
    }
}

Rc CopyContents(int source, int target) {
    char buffer[kCopyBufferSize];
    while (true) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return kReadFault;
        }
        if (got == 0) {
            return kOk;
        }
        ssize_t done = 0;
        // A write may take fewer bytes than asked. If 65536 were read and 4096 written, done
        // becomes 4096 and the next round offers the remaining 61440.
        while (done < got) {
            const ssize_t put =
                ::write(target, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put < 0) {
                return errno == ENOSPC ? kDiskFull : kWriteFault;
            }
            done += put;
        }
    }
}

// The type is copied as far as possible and never fails the copy: if it cannot be read into the
// buffer or set on the target, the new file simply has none.
void CopyTypeAttribute(int source, int target) {
    char value[4096];
    const ssize_t length = ::fgetxattr(source, kTypeAttributeName, value, sizeof value);
    if (length >= 0) {
        (void)::fsetxattr(target, kTypeAttributeName, value, static_cast<std::size_t>(length), 0);
    }
}

// Closes a descriptor and removes a temporary file unless kept.
class TemporaryFile {
public:
    TemporaryFile(int descriptor, std::string path)
        : descriptor_(descriptor), path_(std::move(path)) {}
    ~TemporaryFile() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        if (!kept_) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    int descriptor() const { return descriptor_; }
    const std::string& path() const { return path_; }
    Rc closeAndKeep() {
        // Taken out before the close, so the destructor cannot close the same number again after
        // it may have been reused.
        const int descriptor = std::exchange(descriptor_, -1);
        // A close can report a delayed write error. kept_ then stays false, and the destructor
        // removes the file.
        if (::close(descriptor) != 0) {
            return kWriteFault;
        }
        kept_ = true;
        return kOk;
    }

private:
    int descriptor_;
    std::string path_;
    bool kept_ = false;
};

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

// Device and inode together identify a file, so two different paths to the same file compare
// equal.
bool SameEntry(const struct stat& left, const struct stat& right) {
    return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

} // namespace

// Type, name and mode contribute independently: a regular file ".setup" with mode 0444 gets
// archive, hidden and read-only. Devices, pipes and other special files count as system.
std::uint16_t AttributesOf(const struct stat& status, std::string_view hostName) {
    std::uint16_t attributes = kAttrNormal;
    if (S_ISDIR(status.st_mode)) {
        attributes |= kAttrDirectory;
    } else if (S_ISREG(status.st_mode)) {
        attributes |= kAttrArchive;
    } else {
        attributes |= kAttrSystem;
    }
    if (!hostName.empty() && hostName[0] == '.') {
        attributes |= kAttrHidden;
    }
    if (ReadOnlyMode(status.st_mode)) {
        attributes |= kAttrReadOnly;
    }
    return attributes;
}

void FillInfo(const struct stat& status, std::string_view hostName, FileInfo& info) {
    info.name = DosNameOf(hostName);
    info.attributes = AttributesOf(status, hostName);
    // Only regular files report a size; the st_size of a directory or a device says nothing about
    // readable data.
    info.size = S_ISREG(status.st_mode) ? static_cast<std::uint64_t>(status.st_size) : 0;
    info.lastWrite = status.st_mtime;
    std::tm local{};
    if (::localtime_r(&info.lastWrite, &local) != nullptr) {
        // tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become January
        // 2024.
        info.lastWriteLocal = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour,        local.tm_min,     local.tm_sec};
    } else {
        info.lastWriteLocal = {};
    }
}

} // namespace dosfs

// ---------------------------------------------------------------------------
// File

File::~File() {
    close();
}

// The source is left with -1, so its destructor has nothing to close and the descriptor keeps a
// single owner.
File::File(File&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), access_(other.access_) {}

File& File::operator=(File&& other) noexcept {
    // Without this test, assigning a File to itself would close its own descriptor.
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
        access_ = other.access_;
    }
    return *this;
}

Rc File::read(void* buffer, std::size_t size, std::size_t& bytesRead) {
    bytesRead = 0;
    if (descriptor_ < 0) {
        return kInvalidHandle;
    }
    // Needed because OpenFile opens write-only files with O_RDWR where it can; the system call
    // alone would let the read through.
    if (!dosfs::WantsRead(access_)) {
        return kAccessDenied;
    }
    while (true) {
        const ssize_t got = ::read(descriptor_, buffer, size);
        // Fewer bytes than asked is a success, and so is 0 at the end of the file; callers detect
        // the end by bytesRead.
        if (got >= 0) {
            bytesRead = static_cast<std::size_t>(got);
            return kOk;
        }
        if (errno != EINTR) {
            return errno == EBADF ? kAccessDenied : RcFromErrno(errno);
        }
    }
}

Rc File::write(const void* buffer, std::size_t size, std::size_t& bytesWritten) {
    bytesWritten = 0;
    if (descriptor_ < 0) {
        return kInvalidHandle;
    }
    if (!dosfs::WantsWrite(access_)) {
        return kAccessDenied;
    }
    const char* bytes = static_cast<const char*>(buffer);
    // Goes on until everything is written. After an error bytesWritten tells how much had already
    // reached the file.
    while (bytesWritten < size) {
        const ssize_t put = ::write(descriptor_, bytes + bytesWritten, size - bytesWritten);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return errno == ENOSPC  ? kDiskFull
                   : errno == EBADF ? kAccessDenied
                                    : RcFromErrno(errno);
        }
        bytesWritten += static_cast<std::size_t>(put);
    }
    return kOk;
}

// The result code does not tell why a seek failed: a position before the start and a descriptor
// that cannot seek both give kSeek. newPosition is left untouched then.
Rc File::seek(std::int64_t offset, SeekOrigin origin, std::uint64_t& newPosition) {
    if (descriptor_ < 0) {
        return kInvalidHandle;
    }
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    const off_t position = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
    if (position < 0) {
        return kSeek;
    }
    newPosition = static_cast<std::uint64_t>(position);
    return kOk;
}

Rc File::seek(std::int64_t offset, SeekOrigin origin) {
    std::uint64_t ignored = 0;
    return seek(offset, origin, ignored);
}

Rc File::setSize(std::uint64_t size) {
    if (descriptor_ < 0) {
        return kInvalidHandle;
    }
    if (!dosfs::WantsWrite(access_)) {
        return kAccessDenied;
    }
    if (::ftruncate(descriptor_, static_cast<off_t>(size)) != 0) {
        // ftruncate answers EINVAL or EBADF for a descriptor that cannot be resized, for example
        // one of a device.
        return errno == EINVAL || errno == EBADF ? kAccessDenied : RcFromErrno(errno);
    }
    return kOk;
}

Rc File::flush() {
    if (descriptor_ < 0) {
        return kInvalidHandle;
    }
    // EINVAL means that the object, such as a pipe or some devices, does not support syncing, so
    // there is nothing to flush and the call succeeds.
    return ::fsync(descriptor_) == 0 || errno == EINVAL ? kOk : RcFromErrno(errno);
}

Rc File::queryInfo(FileInfo& info) const {
    if (descriptor_ < 0) {
        return kInvalidHandle;
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        return RcFromErrno(errno);
    }
    // An open descriptor carries no name, so the hidden attribute, which depends on a leading dot,
    // is never set here.
    dosfs::FillInfo(status, "", info);
    return kOk;
}

Rc File::close() {
    if (descriptor_ < 0) {
        return kInvalidHandle;
    }
    // Cleared before the close, so that even a failed close is not tried again. A second call
    // returns kInvalidHandle, which the destructor ignores.
    const int descriptor = std::exchange(descriptor_, -1);
    return ::close(descriptor) == 0 ? kOk : kWriteFault;
}

Rc OpenFile(std::string_view dosPath, const OpenMode& mode, File& file) {
    // Whatever the caller's File held is closed first, even if this open then fails.
    file.close();
    dosfs::DosPath path;
    Rc rc = dosfs::ParseDosPath(dosPath, path);
    if (rc != kOk) {
        return rc;
    }
    // A path found as spelled comes with its stat; only one found by the
    // walk is asked again.
    dosfs::ResolvedPath resolved;
    struct stat status {};
    bool exists = dosfs::ResolveAsSpelled(path, resolved, status);
    if (!exists) {
        rc = dosfs::ResolveByWalk(path, resolved);
        if (rc != kOk) {
            return rc;
        }
        exists = resolved.exists && dosfs::StatOk(resolved.host, status);
    }
    if (resolved.names.empty()) {
        return kAccessDenied; // the root of a drive
    }
    if (exists) {
        // A pipe or socket would block the open or never end: only files and
        // devices are opened.
        if (S_ISDIR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
            return kAccessDenied;
        }
        // Checked before the read-only test, so CreateNew on a read-only file reports that it
        // exists.
        if (mode.action == OpenAction::CreateNew) {
            return kFileExists;
        }
        // Tested here because the kernel would let a privileged process open a file without write
        // bits for writing.
        if (dosfs::WantsWrite(mode.access) && dosfs::ReadOnlyMode(status.st_mode)) {
            return kAccessDenied;
        }
    } else {
        if (mode.action == OpenAction::OpenExisting) {
            return kFileNotFound;
        }
        // Reached only for a new file, whose directory must exist and must not be read-only.
        rc = dosfs::CheckParentWritable(resolved);
        if (rc != kOk) {
            return rc;
        }
    }
    int descriptor = ::open(resolved.host.c_str(), dosfs::OpenFlags(mode), 0666);
    // A file may allow writing but not reading, and then O_RDWR fails. The second try asks for
    // writing alone, at the price that the open cannot hold its share locks.
    if (descriptor < 0 && errno == EACCES && mode.access == OpenAccess::Write) {
        int flags = (dosfs::OpenFlags(mode) & ~O_RDWR) | O_WRONLY;
        descriptor = ::open(resolved.host.c_str(), flags, 0666);
    }
    if (descriptor < 0) {
        return dosfs::OpenErrno(errno);
    }
    // Owns the descriptor from here on, so the error returns below close it and release any locks.
    // The caller's File gets it only after every step has succeeded.
    File opened(descriptor, mode.access);
    rc = dosfs::EnterShare(descriptor, mode.access, mode.share);
    if (rc != kOk) {
        return rc;
    }
    // Truncate only once the share modes allow writing.
    if (mode.action == OpenAction::CreateAlways && ::ftruncate(descriptor, 0) != 0) {
        return RcFromErrno(errno);
    }
    file = std::move(opened);
    return kOk;
}

// ---------------------------------------------------------------------------
// Information and attributes

Rc QueryPathInfo(std::string_view dosPath, FileInfo& info) {
    info = FileInfo{};
    dosfs::ResolvedPath resolved;
    struct stat status {};
    const Rc rc = dosfs::ResolveExisting(dosPath, resolved, status);
    if (rc != kOk) {
        return rc;
    }
    // The root of a drive has no last component; an empty name keeps it from being marked hidden.
    dosfs::FillInfo(status, resolved.names.empty() ? "" : resolved.names.back(), info);
    return kOk;
}

bool PathExists(std::string_view dosPath) {
    FileInfo info;
    return QueryPathInfo(dosPath, info) == kOk;
}

Rc SetReadOnly(std::string_view dosPath, bool readOnly) {
    dosfs::ResolvedPath resolved;
    struct stat status {};
    const Rc rc = dosfs::ResolveExisting(dosPath, resolved, status);
    if (rc != kOk) {
        return rc;
    }
    const mode_t permissions = status.st_mode & 07777;
    // Setting the flag removes all three write bits, 0664 to 0444. Clearing it gives write access
    // back to the owner only, 0444 to 0644, since the former group and other bits are not
    // recorded.
    const mode_t wanted = readOnly ? permissions & ~dosfs::kWriteBits : permissions | S_IWUSR;
    if (wanted != permissions && ::chmod(resolved.host.c_str(), wanted) != 0) {
        return RcFromErrno(errno);
    }
    return kOk;
}

Rc SetLastWrite(std::string_view dosPath, std::time_t lastWrite) {
    dosfs::ResolvedPath resolved;
    struct stat status {};
    const Rc rc = dosfs::ResolveExisting(dosPath, resolved, status);
    if (rc != kOk) {
        return rc;
    }
    // UTIME_OMIT leaves the access time as it is; the second element sets the modification time to
    // whole seconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {lastWrite, 0}};
    if (::utimensat(AT_FDCWD, resolved.host.c_str(), times, 0) != 0) {
        return RcFromErrno(errno);
    }
    return kOk;
}

// ---------------------------------------------------------------------------
// Operations

Rc DeleteFile(std::string_view dosPath) {
    dosfs::ResolvedPath resolved;
    struct stat status {};
    const Rc rc = dosfs::ResolveExisting(dosPath, resolved, status);
    if (rc != kOk) {
        return rc;
    }
    // The host would allow both: unlink asks for write permission on the directory and not on the
    // file. The read-only rule of DOS therefore has to be enforced here.
    if (S_ISDIR(status.st_mode) || dosfs::ReadOnlyMode(status.st_mode)) {
        return kAccessDenied;
    }
    // Only regular files are tested, because the test opens the file, and opening a pipe for
    // reading would wait for a writer.
    if (S_ISREG(status.st_mode) && dosfs::WriteDenied(resolved.host)) {
        return kSharingViolation;
    }
    if (::unlink(resolved.host.c_str()) != 0) {
        return RcFromErrno(errno);
    }
    return kOk;
}

Rc CopyFile(std::string_view sourceDosPath, std::string_view targetDosPath, bool overwrite) {
    dosfs::ResolvedPath source;
    struct stat sourceStatus {};
    Rc rc = dosfs::ResolveExisting(sourceDosPath, source, sourceStatus);
    if (rc != kOk) {
        return rc;
    }
    if (!S_ISREG(sourceStatus.st_mode)) {
        return kAccessDenied;
    }
    dosfs::ResolvedPath target;
    rc = dosfs::Resolve(targetDosPath, target);
    if (rc != kOk) {
        return rc;
    }
    if (target.names.empty()) {
        return kAccessDenied;
    }
    struct stat targetStatus {};
    if (target.exists && dosfs::StatOk(target.host, targetStatus)) {
        // Source and target may be one file under two paths; copying a file onto itself is
        // refused.
        if (!S_ISREG(targetStatus.st_mode) || dosfs::SameEntry(sourceStatus, targetStatus)) {
            return kAccessDenied;
        }
        if (!overwrite) {
            return kFileExists;
        }
        // The rename at the end would replace a read-only file without asking, as it needs rights
        // on the directory only.
        if (dosfs::ReadOnlyMode(targetStatus.st_mode)) {
            return kAccessDenied;
        }
        if (dosfs::WriteDenied(target.host)) {
            return kSharingViolation;
        }
    }
    rc = dosfs::CheckParentWritable(target);
    if (rc != kOk) {
        return rc;
    }

    File sourceFile;
    // DenyWrite keeps other opens that respect the share modes from changing the source during the
    // copy, and fails if one already has it open for writing.
    rc = OpenFile(sourceDosPath, {OpenAccess::Read, ShareMode::DenyWrite, OpenAction::OpenExisting},
                  sourceFile);
    if (rc != kOk) {
        return rc;
    }
    // The copy is built in the target's directory, so the final rename stays on one file system
    // and replaces the target in a single step. A copy that fails halfway leaves the old target
    // untouched.
    std::string pattern = dosfs::JoinHost(target.parentHost, ".copy-XXXXXX");
    // mkostemp writes the chosen name back into pattern, which is why the string is handed to
    // TemporaryFile only afterwards.
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return RcFromErrno(errno);
    }
    dosfs::TemporaryFile temporary(descriptor, pattern);
    rc = dosfs::CopyContents(sourceFile.descriptor(), temporary.descriptor());
    if (rc != kOk) {
        return rc;
    }
    // Done before fchmod: setting a user attribute needs write permission on the file, which the
    // mode of a read-only source would take away.
    dosfs::CopyTypeAttribute(sourceFile.descriptor(), temporary.descriptor());
    (void)::fchmod(temporary.descriptor(), sourceStatus.st_mode & 07777);
    // Applied after the contents, because each write would set the modification time anew.
    const struct timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
    (void)::futimens(temporary.descriptor(), times);
    // The data has to reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (::fsync(temporary.descriptor()) != 0 && errno != EINVAL) {
        return kWriteFault;
    }
    // Needed for the rename and the clean-up below: once the file is kept, the destructor no
    // longer removes it.
    const std::string temporaryPath = temporary.path();
    rc = temporary.closeAndKeep();
    if (rc != kOk) {
        ::unlink(temporaryPath.c_str());
        return rc;
    }
    // The new copy keeps the target's spelling when it replaces a file.
    if (::rename(temporaryPath.c_str(), target.host.c_str()) != 0) {
        const Rc renameRc = RcFromErrno(errno);
        ::unlink(temporaryPath.c_str());
        return renameRc;
    }
    return kOk;
}

Rc MoveFile(std::string_view sourceDosPath, std::string_view targetDosPath) {
    dosfs::DosPath sourcePath;
    dosfs::DosPath targetPath;
    Rc rc = dosfs::ParseDosPath(sourceDosPath, sourcePath);
    if (rc == kOk) {
        rc = dosfs::ParseDosPath(targetDosPath, targetPath);
    }
    if (rc != kOk) {
        return rc;
    }
    // Decided by drive letter alone, even if both drives lie on the same host file system.
    if (sourcePath.drive != targetPath.drive) {
        return kNotSameDevice;
    }
    dosfs::ResolvedPath source;
    rc = dosfs::Resolve(sourcePath, source);
    if (rc != kOk) {
        return rc;
    }
    struct stat sourceStatus {};
    if (source.names.empty()) {
        return kAccessDenied;
    }
    // lstat, because rename moves a symbolic link itself and not the file it points to.
    if (!source.exists || ::lstat(source.host.c_str(), &sourceStatus) != 0) {
        return kFileNotFound;
    }
    dosfs::ResolvedPath target;
    rc = dosfs::Resolve(targetPath, target);
    if (rc != kOk) {
        return rc;
    }
    if (target.names.empty()) {
        return kAccessDenied;
    }
    std::string targetHost = target.host;
    struct stat targetStatus {};
    if (target.exists && ::lstat(target.host.c_str(), &targetStatus) == 0) {
        // An existing target is acceptable only if it is the source itself, as when "readme.txt"
        // is renamed to "README.TXT" and the lookup finds the same file. Any other entry is never
        // overwritten.
        if (!dosfs::SameEntry(sourceStatus, targetStatus)) {
            return kAccessDenied;
        }
        // Only the spelling of the name changes.
        targetHost = dosfs::JoinHost(target.parentHost, target.givenName);
        if (targetHost == source.host) {
            return kOk;
        }
        return ::rename(source.host.c_str(), targetHost.c_str()) == 0 ? kOk : RcFromErrno(errno);
    }
    // RENAME_NOREPLACE makes the kernel refuse if the target has appeared since the lookup above,
    // where a plain rename would replace it.
    if (::renameat2(AT_FDCWD, source.host.c_str(), AT_FDCWD, targetHost.c_str(),
                    RENAME_NOREPLACE) == 0) {
        return kOk;
    }
    if (errno == EINVAL || errno == ENOSYS) {
        // No RENAME_NOREPLACE on this file system (or a move into itself).
        struct stat existing {};
        // Stands in for the missing flag by looking for the target just before the plain rename.
        if (::lstat(targetHost.c_str(), &existing) == 0) {
            return kAccessDenied;
        }
        if (::rename(source.host.c_str(), targetHost.c_str()) == 0) {
            return kOk;
        }
        // EINVAL from the plain rename means that a directory was to be moved into its own
        // subtree.
        return errno == EINVAL ? kAccessDenied : RcFromErrno(errno);
    }
    return errno == EEXIST ? kAccessDenied : RcFromErrno(errno);
}

Rc MakeDir(std::string_view dosPath) {
    dosfs::ResolvedPath resolved;
    Rc rc = dosfs::Resolve(dosPath, resolved);
    if (rc != kOk) {
        return rc;
    }
    if (resolved.exists) {
        return kAccessDenied;
    }
    rc = dosfs::CheckParentWritable(resolved);
    if (rc != kOk) {
        return rc;
    }
    if (::mkdir(resolved.host.c_str(), 0777) != 0) {
        // EEXIST can still come up when the name was created after the lookup; it gives the same
        // result as the test above.
        return errno == EEXIST ? kAccessDenied : RcFromErrno(errno);
    }
    return kOk;
}

Rc RemoveDir(std::string_view dosPath) {
    dosfs::DosPath path;
    dosfs::ResolvedPath resolved;
    // FollowLinks::No, in contrast to ChangeDir, as the entry named by the path is the one to be
    // removed.
    const Rc rc = dosfs::ResolveDirectory(dosPath, dosfs::FollowLinks::No, path, resolved);
    if (rc != kOk) {
        return rc;
    }
    if (path.components.empty()) {
        return kAccessDenied; // the root of a drive
    }
    const auto current = dosfs::CurrentDirComponents(path.drive);
    // The host would remove an empty current directory, but DOS does not allow it. The component
    // counts are compared first, so current[i] and resolved.names[i] are both in range in the
    // loop.
    bool isCurrent = current.size() == resolved.names.size();
    for (std::size_t i = 0; isCurrent && i < current.size(); ++i) {
        isCurrent = dosfs::SameNameIgnoringCase(current[i], resolved.names[i]);
    }
    if (isCurrent) {
        return kCurrentDirectory;
    }
    if (::rmdir(resolved.host.c_str()) != 0) {
        return errno == ENOTEMPTY || errno == EEXIST ? kDirectoryNotEmpty : RcFromErrno(errno);
    }
    return kOk;
}

// ---------------------------------------------------------------------------
// The type attribute

Rc QueryTypeAttribute(std::string_view dosPath, std::string& typeText) {
    typeText.clear();
    dosfs::ResolvedPath resolved;
    struct stat status {};
    const Rc rc = dosfs::ResolveExisting(dosPath, resolved, status);
    if (rc != kOk) {
        return rc;
    }
    // With a null buffer and size 0, getxattr returns only the length, which sets the size of the
    // string for the second call.
    const ssize_t length = ::getxattr(resolved.host.c_str(), dosfs::kTypeAttributeName, nullptr, 0);
    if (length <= 0) {
        // No attribute, or a file system without them: the file has no type.
        return length == 0 || errno == ENODATA || errno == ENOTSUP ? kOk : RcFromErrno(errno);
    }
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t got =
        ::getxattr(resolved.host.c_str(), dosfs::kTypeAttributeName, value.data(), value.size());
    if (got < 0) {
        return errno == ENODATA || errno == ENOTSUP ? kOk : RcFromErrno(errno);
    }
    // The value may have become shorter between the two calls, so the string is cut to what was
    // really read.
    value.resize(static_cast<std::size_t>(got));
    // A stored value may carry a terminating zero: "Text" followed by a zero byte has length 5 and
    // is returned as the 4 characters "Text".
    if (const auto nul = value.find('\0'); nul != std::string::npos) {
        value.erase(nul);
    }
    typeText = std::move(value);
    return kOk;
}

Rc SetTypeAttribute(std::string_view dosPath, std::string_view typeText) {
    dosfs::ResolvedPath resolved;
    struct stat status {};
    const Rc rc = dosfs::ResolveExisting(dosPath, resolved, status);
    if (rc != kOk) {
        return rc;
    }
    int result = 0;
    // An empty text removes the attribute instead of storing an empty value, and removing one that
    // is not there counts as success.
    if (typeText.empty()) {
        result = ::removexattr(resolved.host.c_str(), dosfs::kTypeAttributeName);
        if (result != 0 && errno == ENODATA) {
            return kOk;
        }
    } else {
        result = ::setxattr(resolved.host.c_str(), dosfs::kTypeAttributeName, typeText.data(),
                            typeText.size(), 0);
    }
    if (result == 0) {
        return kOk;
    }
    // A file system without extended attributes gives kNotSupported here, although
    // QueryTypeAttribute treats the same case as a file without a type: reading can go on, but a
    // lost type must be reported.
    return errno == ENOTSUP ? kNotSupported : errno == EPERM ? kAccessDenied : RcFromErrno(errno);
}

} // namespace platform
