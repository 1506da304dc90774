// Arbitrary bytes from a terminal on the TN3270 front: telnet negotiation,
// 3270 inbound records and IND$FILE transfers in structured fields.  Nothing
// may crash, hang or read or write outside its buffers.

#include "standins/hostsim/hostsim.h"
#include "standins/hostsim/tn3270_server.h"

#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// More than this is cut: the terminal's side of the pair is written at once.
constexpr std::size_t kLargestInput = 65536;

hostsim::Host& FuzzHost() {
    static hostsim::Host* host = [] {
        const std::string root = std::filesystem::temp_directory_path() / "hostsim3270-fuzz";
        std::filesystem::create_directories(root + "/disk");
        std::filesystem::create_directories(root + "/fora");
        hostsim::HostConfig config;
        config.diskDirectory = root + "/disk";
        config.foraDirectory = root + "/fora";
        config.konfexMs = config.listMs = config.deltaMs = 0;
        return new hostsim::Host(config);
    }();
    return *host;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static hostsim::ClientId next = 0x20000000;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return 0;
    }
    // The server's writes never wait for a reader that does not read.
    ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
    ::fcntl(pair[1], F_SETFL, O_NONBLOCK);
    const std::size_t n = size < kLargestInput ? size : kLargestInput;
    if (n > 0 && ::write(pair[1], data, n) < 0) {
        // a full socket buffer: what went in is served
    }
    ::shutdown(pair[1], SHUT_WR);
    std::atomic<bool> stopping{false};
    hostsim::ServeTn3270Connection(pair[0], FuzzHost(), 'A', next++, stopping);
    ::close(pair[0]);
    ::close(pair[1]);
    return 0;
}
