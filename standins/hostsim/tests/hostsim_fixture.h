#pragma once
// A host in a scratch directory and a client that calls it the way the
// terminal stand-in does (1 920-byte data area).

#include "platform/dosfs.h"
#include "standins/hostsim/hostsim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace hostsim::testing {

// What the host does in the background (a tool that runs for a while) is
// waited for up to this; a wait that takes longer is taken to hang.
inline constexpr std::chrono::milliseconds kHangLimit{60000};

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A scratch tree: pc/ is drive C:, disk/ the host disk, fora/ the host fora.
inline std::filesystem::path ScratchRoot(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path root =
        std::filesystem::path(runtime ? runtime : "/tmp") / ("hostsim-" + name);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "pc");
    std::filesystem::create_directories(root / "fora");
    setenv("TALVORN_DRIVES", ("C=" + (root / "pc").string()).c_str(), 1);
    platform::ReloadDriveMap();
    return root;
}

struct Client {
    Host& host;
    ClientId id = 1;

    std::int16_t Call(std::uint16_t function, const std::string& in, std::int16_t& length,
                      std::int16_t rc = 0, std::string* out = nullptr) {
        unsigned char data[1920] = {};
        std::memcpy(data, in.data(), std::min<std::size_t>(in.size(), sizeof data));
        const std::size_t wrote = host.Call(id, function, data, sizeof data, length, rc);
        if (out != nullptr) {
            out->assign(reinterpret_cast<char*>(data), wrote);
        }
        return rc;
    }
    std::int16_t Connect(char letter) {
        std::int16_t length = 0;
        return Call(kConnect, std::string(1, letter), length);
    }
    std::int16_t Keys(const std::string& keys) {
        std::int16_t length = static_cast<std::int16_t>(keys.size());
        return Call(kSendKey, keys, length);
    }
    // 1-based position, 0 when not found.
    int Search(const std::string& text) {
        std::int16_t length = static_cast<std::int16_t>(text.size());
        return Call(kSearch, text, length) == 0 ? length : 0;
    }
    std::int16_t Transfer(std::uint16_t function, const std::string& parameter) {
        std::int16_t length = static_cast<std::int16_t>(parameter.size());
        return Call(function, parameter, length);
    }
    // Waits until the text shows on the connected session's screen; false
    // when it did not within `limit`.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit = kHangLimit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Search(text) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

} // namespace hostsim::testing
