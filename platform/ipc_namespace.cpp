// The namespace of the named objects: a private directory under /dev/shm
// that only its user may use, the files in it, and the refusals of anything
// another account could have put there.

#include "platform/ipc.h"

#include "platform/ipc_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
thread_local std::string t_refusalText;
} // namespace

std::string IpcNamespace() {
    const char* fromEnvironment = std::getenv("TALVORN_IPC_NAMESPACE");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
        std::string name;
        for (const char* p = fromEnvironment; *p != '\0'; ++p) {
            const char c = *p;
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '-' || c == '_';
            name += plain ? c : '_';
        }
        return name;
    }
    return "talvorn-" + std::to_string(getuid());
}

std::string IpcRefusalText() {
    return t_refusalText;
}

namespace ipc_detail {

namespace {

// A directory removed by its last user just before this process locked it is
// entered again; more tries than this mean something else is wrong.
constexpr int kEnterAttempts = 1000;
constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr mode_t kGroupAndOtherBits = 0077;

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Refuses what `info` shows unless it is of the wanted type, belongs to the
// calling user and is closed to everyone else.
Rc CheckOwnedAndPrivate(const std::string& path, const struct stat& info, bool directory) {
    if (directory ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) {
        return Refuse(path, directory ? "is not a directory" : "is not a plain file");
    }
    if (info.st_uid != geteuid()) {
        return Refuse(path, "belongs to user " + std::to_string(info.st_uid) +
                                ", not to you (user " + std::to_string(geteuid()) + ")");
    }
    if ((info.st_mode & kGroupAndOtherBits) != 0) {
        return Refuse(path, "can be used by other users (mode " + ModeText(info.st_mode) +
                                "); only its owner may use it");
    }
    return kOk;
}

// Why `path` (at `dirFd`, or an absolute path with AT_FDCWD) could not be
// opened: a symbolic link, something else than wanted, or another user's.
Rc RefuseUnopenable(int dirFd, const char* name, const std::string& path, bool directory) {
    struct stat info {};
    if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return Refuse(path, "cannot be opened");
    }
    if (S_ISLNK(info.st_mode)) {
        return Refuse(path, "is a symbolic link");
    }
    const Rc rc = CheckOwnedAndPrivate(path, info, directory);
    return rc != kOk ? rc : Refuse(path, "cannot be opened (permission denied)");
}

// Closes the opened file `fd` again unless it is a plain file of the
// caller's, closed to everyone else.
Rc KeepIfPrivate(const Directory& directory, const std::string& fileName, int& fd) {
    struct stat info {};
    Rc rc = fstat(fd, &info) == 0 ? kOk : RcFromErrno(errno);
    if (rc == kOk) {
        rc = CheckOwnedAndPrivate(directory.path + "/" + fileName, info, false);
    }
    if (rc != kOk) {
        close(fd);
        fd = -1;
    }
    return rc;
}

bool IsRefusalErrno(int err) {
    return err == ELOOP || err == ENOTDIR || err == EACCES || err == EPERM;
}

} // namespace

std::string NamespacePath() {
    return std::string(kShmRoot) + "/" + IpcNamespace();
}

Rc Refuse(const std::string& path, const std::string& reason) {
    t_refusalText = path + " " + reason;
    return kAccessDenied;
}

std::string Namespace::PathOf(const std::string& fileName) const {
    return directory_.path + "/" + fileName;
}

std::string DirectoryOf(const std::string& objectPath) {
    return objectPath.substr(0, objectPath.rfind('/'));
}

std::string FileOf(const std::string& objectPath) {
    return objectPath.substr(objectPath.rfind('/') + 1);
}

Namespace::~Namespace() {
    Leave();
}

Rc Namespace::Enter(Use use, const std::string& path) {
    Leave();
    const bool exclusive = use != Use::Open;
    for (int attempt = 0; attempt < kEnterAttempts; ++attempt) {
        if (use == Use::Create && mkdir(path.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
            return RcFromErrno(errno);
        }
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) {
                if (use != Use::Create) {
                    return kFileNotFound;
                }
                continue; // its last user removed it just now
            }
            if (IsRefusalErrno(errno)) {
                return RefuseUnopenable(AT_FDCWD, path.c_str(), path, true);
            }
            return RcFromErrno(errno);
        }
        struct stat info {};
        if (fstat(fd, &info) != 0) {
            close(fd);
            return RcFromErrno(errno);
        }
        if (const Rc rc = CheckOwnedAndPrivate(path, info, true); rc != kOk) {
            close(fd);
            return rc;
        }
        while (flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                close(fd);
                return kGeneralFailure;
            }
        }
        // Removed by its last user between our open and our lock: it has no
        // links left, and a new one may stand under the name already.
        if (fstat(fd, &info) != 0 || info.st_nlink == 0) {
            close(fd);
            continue;
        }
        directory_ = {fd, path};
        exclusive_ = exclusive;
        return kOk;
    }
    return kGeneralFailure;
}

void Namespace::Leave() {
    if (directory_.fd < 0) {
        return;
    }
    // Nobody else holds the lock, so nobody is about to use the directory;
    // one who opened it already will see it removed and make it anew.
    if (exclusive_) {
        rmdir(directory_.path.c_str()); // fails while objects remain
    }
    close(directory_.fd); // closing drops the flock
    directory_ = {};
    exclusive_ = false;
}

Rc CreateFileIn(const Directory& directory, const std::string& fileName, int& fd) {
    fd = openat(directory.fd, fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                kFileMode);
    if (fd < 0) {
        return errno == EEXIST ? kFileExists : RcFromErrno(errno);
    }
    return KeepIfPrivate(directory, fileName, fd);
}

Rc OpenFileIn(const Directory& directory, const std::string& fileName, int& fd) {
    fd = openat(directory.fd, fileName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return kFileNotFound;
        }
        if (IsRefusalErrno(errno)) {
            return RefuseUnopenable(directory.fd, fileName.c_str(), directory.path + "/" + fileName,
                                    false);
        }
        return RcFromErrno(errno);
    }
    return KeepIfPrivate(directory, fileName, fd);
}

void RemoveFileIn(const Directory& directory, const std::string& fileName, ino_t inode) {
    struct stat info {};
    if (fstatat(directory.fd, fileName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        info.st_ino == inode) {
        unlinkat(directory.fd, fileName.c_str(), 0);
    }
}

std::string ObjectFileName(std::string_view kind, std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result = std::string(kind) + ".";
    for (const char raw : name) {
        char c = raw;
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '%' || byte < 0x20 || byte == 0x7f) {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 15];
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace ipc_detail

} // namespace platform
