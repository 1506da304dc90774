#pragma once
// The host the terminal stand-in's fuzz targets serve: every session kind,
// its disk and fora in a scratch directory, tools that finish at once, and no
// PC drive mapped, so a file transfer named in a request fails before it
// reads or writes a PC file (the targets look at the requests, not at
// transfers; those have their own tests).

#include "platform/dosfs.h"
#include "standins/hostsim/hostsim.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tavterm::fuzzing {

inline void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// A fresh scratch directory of this process, removed at exit (kept on the
// heap, so it outlives the exit handler that removes it).
inline const std::string& ScratchDirectory() {
    static const std::string* directory = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavterm-fuzz-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchDirectory(), ignored);
        });
        return new std::string(pattern);
    }();
    return *directory;
}

inline hostsim::Host& FuzzHost() {
    static hostsim::Host* host = [] {
        const std::string& root = ScratchDirectory();
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("TALVORN_DRIVES", "C=;Z=", 1);
        platform::ReloadDriveMap();
        std::filesystem::create_directories(root + "/fora");
        hostsim::HostConfig config;
        config.sessions = {{'A', 'H', "HOSTA", hostsim::HostKind::Qz},
                           {'B', 'H', "HOSTB", hostsim::HostKind::Dial},
                           {'C', 'H', "HOSTC", hostsim::HostKind::Quarnet},
                           {'P', 'P', "PRINTER", hostsim::HostKind::Qz}};
        config.diskDirectory = root + "/disk";
        config.foraDirectory = root + "/fora";
        config.konfexMs = config.listMs = config.deltaMs = 0;
        return new hostsim::Host(config);
    }();
    return *host;
}

} // namespace tavterm::fuzzing
