#pragma once
// The directory of the terminal stand-in's socket and the one above it
// belong to the user alone: each a real directory (a link is not followed),
// owned by the user, with no access for group or others.  Whoever could
// enter or replace them could take the socket's place and read what the
// user types.  For both ends of the socket (the terminal and the HLLAPI
// library that calls it).

#include "standins/tavterm/wire.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavterm {

inline constexpr mode_t kPrivateDirectoryMode = 0700;

enum class DirectoryUse { Make, Find };

// "" when `path` is a private directory of this user, else what is wrong
// with it.  With DirectoryUse::Make a missing directory is made and the
// user's own directory closed to others.
inline std::string PrivateDirectoryProblem(const std::string& path, DirectoryUse use) {
    if (use == DirectoryUse::Make && ::mkdir(path.c_str(), kPrivateDirectoryMode) != 0 &&
        errno != EEXIST) {
        return "cannot make the directory " + path + ": " + std::strerror(errno);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            return path + " is not a directory (a link or another file is in its place)";
        }
        return "cannot open the directory " + path + ": " + std::strerror(errno);
    }
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0) {
        problem = "cannot look at the directory " + path + ": " + std::strerror(errno);
    } else if (info.st_uid != ::getuid()) {
        problem = path + " belongs to another user";
    } else if ((info.st_mode & 077) != 0 &&
               (use == DirectoryUse::Find || ::fchmod(fd, kPrivateDirectoryMode) != 0)) {
        problem = path + " is open to other users (its mode must be 0700)";
    }
    ::close(fd);
    return problem;
}

// The two directories that must be private: the socket's and its parent
// ($XDG_RUNTIME_DIR/talvorn, or /tmp/talvorn-<uid> in the shared /tmp).
inline std::string SocketDirectoriesProblem(DirectoryUse use) {
    const std::string directory = SocketDirectory();
    const std::string parent = directory.substr(0, directory.rfind('/'));
    std::string problem = PrivateDirectoryProblem(parent, use);
    if (problem.empty()) {
        problem = PrivateDirectoryProblem(directory, use);
    }
    return problem;
}

// Whether the socket's directories are the user's alone.
inline bool SocketDirectoryIsPrivate() {
    return SocketDirectoriesProblem(DirectoryUse::Find).empty();
}

} // namespace tavterm
