#pragma once
// What the browser's fuzz targets share: a scratch C: drive of this process
// (on a memory file system when there is one, as profiles are written for
// every input), the user profile's directory inside it and the browser's
// profile file C:\TALVORN.INI open.

#include "browser/core/settings.h"
#include "platform/dosfs.h"
#include "platform/profile.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace browser::fuzzing {

inline void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The scratch directory, removed at exit (kept on the heap, so it outlives
// the exit handler that removes it).
inline const std::string& ScratchDirectory() {
    static const std::string* directory = [] {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "browser-fuzz-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] {
            platform::CloseUserProfile();
            ForaProfile().close();
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDirectory(), ignored);
        });
        return new std::string(pattern);
    }();
    return *directory;
}

// C: is the scratch directory's c/ and the user profile lives in its
// config/.  Only C: is mapped.  The current directory is left alone: moving
// it would move the host working directory, under the fuzzer's relative
// corpus paths.
inline void SetUpScratchDrive() {
    const std::string& root = ScratchDirectory();
    std::filesystem::create_directories(root + "/c");
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("TALVORN_DRIVES", ("C=" + root + "/c;Z=").c_str(), 1);
    ::unsetenv("DPATH");
    ::setenv("PATH", "C:\\", 1);
    platform::ReloadDriveMap();
    platform::CloseUserProfile();
}

// The browser's profile file C:\TALVORN.INI, open.
inline void OpenScratchForaProfile() {
    Check(OpenForaProfile(Settings(), "C:\\TALVORN.INI") == platform::kOk);
}

// Removes every application of a profile.
inline void EmptyProfile(platform::Profile& profile) {
    const std::string names = profile.applicationNames();
    for (std::size_t at = 0; at < names.size() && names[at] != '\0';) {
        const std::size_t end = names.find('\0', at);
        profile.deleteApplication(std::string_view(names).substr(at, end - at));
        at = end + 1;
    }
}

} // namespace browser::fuzzing
