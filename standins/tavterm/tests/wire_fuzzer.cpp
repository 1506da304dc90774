// The terminal stand-in's socket wire protocol: any byte stream a client may
// send (requests of a header and data, cut anywhere, with any sizes) goes to
// a real socket server, and the client reads what comes back until the
// server closes the connection.  Checked besides crashes and sanitizer
// reports: the server always ends the connection, every answer is a whole
// header followed by at most the data the request allowed, and the server
// keeps accepting clients.

#include "standins/tavterm/servers.h"
#include "standins/tavterm/tests/fuzz_host.h"
#include "standins/tavterm/wire.h"
#include "standins/tavterm/wire_io.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using tavterm::fuzzing::Check;

// A client sends at most this much (the socket takes it whole, so the
// client never waits for the server while it writes).
constexpr std::size_t kMaxStreamBytes = 32 * 1024;
// The server is started anew after this many clients, so that stopping a
// server with clients' threads still to join is exercised too.
constexpr int kClientsPerServer = 256;

std::string SocketPathForFuzzing() {
    return tavterm::fuzzing::ScratchDirectory() + "/wire.sock";
}

tavterm::SocketServer* StartedServer() {
    static tavterm::SocketServer* server = nullptr;
    static int clients = 0;
    if (server != nullptr && ++clients < kClientsPerServer) {
        return server;
    }
    delete server;
    clients = 0;
    server = new tavterm::SocketServer(tavterm::fuzzing::FuzzHost());
    std::string error;
    Check(server->Start(SocketPathForFuzzing(), error));
    return server;
}

int Connect() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = SocketPathForFuzzing();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Check(fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    return fd;
}

// Everything the server sends until it closes the connection.
std::vector<unsigned char> ReadToEnd(int fd) {
    std::vector<unsigned char> received;
    unsigned char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return received;
        }
        received.insert(received.end(), buffer, buffer + n);
    }
}

// The answers must be whole: header, then no more data than kMaxWireData.
void CheckAnswers(const std::vector<unsigned char>& received, std::size_t requestsSent) {
    std::size_t at = 0;
    std::size_t answers = 0;
    while (at < received.size()) {
        tavterm::WireAnswer answer{};
        Check(received.size() - at >= sizeof answer);
        std::memcpy(&answer, received.data() + at, sizeof answer);
        at += sizeof answer;
        Check(answer.bytes <= tavterm::kMaxWireData && received.size() - at >= answer.bytes);
        at += answer.bytes;
        ++answers;
    }
    Check(answers <= requestsSent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size > kMaxStreamBytes) {
        return 0;
    }
    StartedServer();
    const int fd = Connect();
    Check(tavterm::WriteAll(fd, bytes, size));
    ::shutdown(fd, SHUT_WR);
    const std::vector<unsigned char> received = ReadToEnd(fd);
    ::close(fd);
    CheckAnswers(received, size / sizeof(tavterm::WireRequest));
    return 0;
}
