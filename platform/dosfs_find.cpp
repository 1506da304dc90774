// Find first / next: the entries of one directory that match a wildcard
// pattern and an attribute filter.

#include "platform/dosfs.h"
#include "platform/dosfs_internal.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace platform {
namespace {

// Lists one host directory under DOS rules and hands the matches out one at a time. FindFirst
// splits the pattern, resolves the directory, then collects, filters and sorts the matching
// entries into the handle in one go and returns the first through FindNext. Later FindNext calls
// step through that stored list, so changes on disk after FindFirst do not show. A handle answers
// FindNext only between a FindFirst that found something and its close.
constexpr std::uint16_t kSelectiveAttributes = kAttrHidden | kAttrSystem | kAttrDirectory;
constexpr char kAllFiles = '*';

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Splits a pattern path into its directory and its last component.
void SplitPattern(std::string_view dosPattern, std::string& directory, std::string& pattern) {
    const auto separator = dosPattern.find_last_of("\\/");
    if (separator != std::string_view::npos) {
        // The separator stays with the directory, so "C:\*.TXT" gives "C:\", the root, and not
        // "C:", the drive's current directory.
        directory = std::string(dosPattern.substr(0, separator + 1));
        pattern = std::string(dosPattern.substr(separator + 1));
    } else if (dosPattern.size() >= 2 && dosPattern[1] == ':') {
        directory = std::string(dosPattern.substr(0, 2));
        pattern = std::string(dosPattern.substr(2));
    } else {
        directory.clear();
        pattern = std::string(dosPattern);
    }
    // MatchesPattern refuses an empty pattern, so "C:\DIR\" gets one that lists everything.
    if (pattern.empty()) {
        pattern.assign(1, kAllFiles);
    }
}

Rc ResolveDirectory(const std::string& dosDirectory, std::string& hostDirectory) {
    dosfs::DosPath path;
    dosfs::ResolvedPath resolved;
    const Rc rc =
        dosfs::ResolveDirectory(dosDirectory.empty() ? std::string_view(".") : dosDirectory,
                                dosfs::FollowLinks::Yes, path, resolved);
    if (rc != kOk) {
        return rc;
    }
    hostDirectory = resolved.host;
    return kOk;
}

} // namespace

void FindHandle::close() {
    open_ = false;
    entries_.clear();
    next_ = 0;
}

Rc FindFirst(std::string_view dosPattern, std::uint16_t attributeFilter, FindHandle& handle,
             FileInfo& found) {
    handle.close();
    found = FileInfo{};
    std::string directory;
    std::string pattern;
    SplitPattern(dosPattern, directory, pattern);
    for (unsigned char c : pattern) {
        // Wildcards pass. A colon still here was not part of the drive prefix, as in "C:A:B".
        if (c < 0x20 || c == '<' || c == '>' || c == '|' || c == '"' || c == ':') {
            return kInvalidName;
        }
    }
    std::string hostDirectory;
    const Rc rc = ResolveDirectory(directory, hostDirectory);
    if (rc != kOk) {
        return rc;
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(hostDirectory.c_str()));
    if (!dir) {
        return errno == EACCES ? kAccessDenied : kPathNotFound;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string dosName = dosfs::DosNameOf(name);
        if (!MatchesPattern(pattern, dosName)) {
            continue;
        }
        const std::string hostPath = dosfs::JoinHost(hostDirectory, std::string(name));
        struct stat status {};
        // stat follows a link to its target's data; lstat keeps a link whose target is gone in the
        // list.
        if (::stat(hostPath.c_str(), &status) != 0 && ::lstat(hostPath.c_str(), &status) != 0) {
            continue; // removed while we looked
        }
        FileInfo info;
        dosfs::FillInfo(status, name, info);
        // An entry is dropped when it has one of these three attributes and the filter lacks it;
        // its other attributes do not matter.
        if ((info.attributes & kSelectiveAttributes & ~attributeFilter) != 0) {
            continue;
        }
        handle.entries_.push_back(std::move(info));
    }
    std::sort(handle.entries_.begin(), handle.entries_.end(),
              [](const FileInfo& left, const FileInfo& right) { return left.name < right.name; });
    if (handle.entries_.empty()) {
        // The handle stays closed here, so a following FindNext gives kInvalidHandle.
        return kNoMoreFiles;
    }
    handle.open_ = true;
    return FindNext(handle, found);
}

Rc FindNext(FindHandle& handle, FileInfo& found) {
    if (!handle.open_) {
        return kInvalidHandle;
    }
    if (handle.next_ >= handle.entries_.size()) {
        return kNoMoreFiles;
    }
    found = handle.entries_[handle.next_++];
    return kOk;
}

} // namespace platform
