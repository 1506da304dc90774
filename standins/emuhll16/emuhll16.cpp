// The communications package's HLLAPI library, standing in: every call goes
// to the terminal stand-in's sessions over its Unix socket.  One connection
// per process, opened on the first call and again after the terminal
// program was restarted.

#include "standins/tavterm/socket_directory.h"
#include "standins/tavterm/wire.h"
#include "standins/tavterm/wire_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Return code when the terminal program does not answer: a system error.
constexpr std::int16_t kSystemError = 9;
constexpr std::size_t kDataArea = 1920;

std::mutex callLock;
int connection = -1;

int Connect() {
    const std::string path = tavterm::SocketPath();
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path || !tavterm::SocketDirectoryIsPrivate()) {
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // Only a terminal program of the same user gets what is typed.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Data bytes a function reads from the caller, and bytes it may write back.
void DataSizes(std::uint16_t function, std::int16_t length, std::size_t& in, std::size_t& out) {
    const std::size_t declared = length > 0 ? static_cast<std::size_t>(length) : 0;
    in = 0;
    out = 0;
    switch (function) {
    case 1: // Connect: the short name
        in = 1;
        break;
    case 3:  // Send Key
    case 6:  // Search Presentation Space
    case 9:  // Set Session Parameters
    case 90: // Send File
    case 91: // Receive File
        in = std::min(declared, kDataArea);
        break;
    case 8:  // Copy Presentation Space to String
    case 10: // Query Sessions
        out = std::min<std::size_t>(declared, tavterm::kMaxWireData);
        break;
    default:
        break;
    }
}

bool Exchange(const tavterm::WireRequest& request, const char* data, tavterm::WireAnswer& answer,
              char* reply) {
    return tavterm::WriteAll(connection, &request, sizeof request) &&
           tavterm::WriteAll(connection, data, request.bytes) &&
           tavterm::ReadAll(connection, &answer, sizeof answer) &&
           answer.bytes <= request.capacity && tavterm::ReadAll(connection, reply, answer.bytes);
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::uint16_t
HLLAPI(std::uint16_t* function, char* data, std::int16_t* length, std::int16_t* rc) {
    std::lock_guard<std::mutex> guard(callLock);
    std::size_t in = 0;
    std::size_t out = 0;
    DataSizes(*function, *length, in, out);
    const tavterm::WireRequest request{*function, *length, *rc, static_cast<std::uint16_t>(in),
                                       static_cast<std::uint16_t>(out)};
    tavterm::WireAnswer answer{};
    char reply[tavterm::kMaxWireData];
    // A connection that broke (the terminal program was restarted) is
    // opened once more before the call fails.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (connection < 0) {
            connection = Connect();
        }
        if (connection >= 0 && Exchange(request, data, answer, reply)) {
            std::memcpy(data, reply, answer.bytes);
            *length = answer.length;
            *rc = answer.rc;
            return static_cast<std::uint16_t>(answer.rc);
        }
        if (connection >= 0) {
            ::close(connection);
            connection = -1;
        }
    }
    *rc = kSystemError;
    return static_cast<std::uint16_t>(kSystemError);
}
