#pragma once
// What the communications package's HLLAPI library and the terminal stand-in
// say to each other over their Unix socket: one request, one answer per
// HLLAPI call, each a fixed header followed by data bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tavterm {

// Data bytes a request or an answer carries at most (the largest buffer a
// caller hands over, Query Sessions' 3 840).
inline constexpr std::uint16_t kMaxWireData = 3840;

struct WireRequest {
    std::uint16_t function;
    std::int16_t length;
    std::int16_t rc;
    std::uint16_t bytes;    // data bytes that follow
    std::uint16_t capacity; // bytes the answer may write into the caller's data
};

struct WireAnswer {
    std::int16_t length;
    std::int16_t rc;
    std::uint16_t bytes; // data bytes that follow, written from the start of the caller's data
};

// $XDG_RUNTIME_DIR/talvorn/tavterm/tavterm.sock (the runtime directory falls
// back to /tmp/talvorn-<uid>).
inline std::string SocketDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') {
        return std::string(runtime) + "/talvorn/tavterm";
    }
    return "/tmp/talvorn-" + std::to_string(static_cast<unsigned long>(getuid())) + "/tavterm";
}
inline std::string SocketPath() {
    return SocketDirectory() + "/tavterm.sock";
}

} // namespace tavterm
