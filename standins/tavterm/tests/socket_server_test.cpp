// The terminal stand-in's socket server in this process: clients that come
// and go, one that stays, and a stop while one is connected.

#include "standins/hostsim/hostsim.h"
#include "standins/tavterm/servers.h"
#include "standins/tavterm/wire.h"
#include "standins/tavterm/wire_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A wait that did not end within this is taken to hang.
constexpr auto kHangLimit = std::chrono::seconds(60);
// Clients that connect, make a call and go, one after the other.
constexpr int kPassingClients = 50;

constexpr std::uint16_t kConnect = 1;
constexpr std::uint16_t kDisconnect = 2;
constexpr std::int16_t kInUse = 11;

// One connection to the server, closed when it goes.
class Connection {
public:
    explicit Connection(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Connection() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // The return code of one call with `text` as its data; -1 when the
    // server did not answer.
    int Call(std::uint16_t function, const std::string& text) {
        tavterm::WireRequest request{};
        request.function = function;
        request.length = static_cast<std::int16_t>(text.size());
        request.bytes = static_cast<std::uint16_t>(text.size());
        request.capacity = static_cast<std::uint16_t>(text.size());
        tavterm::WireAnswer answer{};
        char data[tavterm::kMaxWireData];
        if (!tavterm::WriteAll(fd_, &request, sizeof request) ||
            !tavterm::WriteAll(fd_, text.data(), text.size()) ||
            !tavterm::ReadAll(fd_, &answer, sizeof answer) || answer.bytes > sizeof data ||
            !tavterm::ReadAll(fd_, data, answer.bytes)) {
            return -1;
        }
        return answer.rc;
    }

    // Whether the server closed this connection (it reads end of stream).
    bool ClosedByServer() {
        char byte = 0;
        return ::recv(fd_, &byte, 1, 0) == 0;
    }

private:
    int fd_ = -1;
};

bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class SocketServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/socket-server";
        std::filesystem::remove_all(root);
        hostsim::HostConfig config;
        config.diskDirectory = root + "/disk";
        config.foraDirectory = root + "/fora";
        host = std::make_unique<hostsim::Host>(config);
        server = std::make_unique<tavterm::SocketServer>(*host);
        path = root + "/server/tavterm.sock";
        std::string error;
        ASSERT_TRUE(server->Start(path, error)) << error;
    }

    std::unique_ptr<hostsim::Host> host;
    std::unique_ptr<tavterm::SocketServer> server;
    std::string path;
};

TEST_F(SocketServerTest, ThreadsOfClientsThatWentAwayAreJoinedAndAStayingClientKeepsItsOwn) {
    auto staying = std::make_unique<Connection>(path);
    ASSERT_TRUE(staying->connected());
    ASSERT_EQ(staying->Call(kConnect, "A"), 0);
    for (int i = 0; i < kPassingClients; ++i) {
        Connection passing(path);
        ASSERT_TRUE(passing.connected());
        ASSERT_EQ(passing.Call(kConnect, "A"), kInUse) << "client " << i;
    }
    EXPECT_TRUE(WaitUntil([&] { return server->ClientThreads() == 1; }))
        << server->ClientThreads() << " client threads kept";
    // The staying client is still served, and its thread is joined once it
    // goes too.
    EXPECT_EQ(staying->Call(kDisconnect, ""), 0);
    EXPECT_EQ(staying->Call(kConnect, "A"), 0);
    staying.reset();
    EXPECT_TRUE(WaitUntil([&] { return server->ClientThreads() == 0; }))
        << server->ClientThreads() << " client threads kept";
    // The session it held is free for the next client.
    Connection next(path);
    EXPECT_EQ(next.Call(kConnect, "A"), 0);
}

TEST_F(SocketServerTest, StopEndsTheConnectionsOfClientsStillThereAndJoinsAllThreads) {
    // The first client's thread may still be running or ended when the
    // stop comes; either way it is joined.
    {
        Connection gone(path);
        ASSERT_NE(gone.Call(kDisconnect, ""), -1);
    }
    Connection staying(path);
    ASSERT_NE(staying.Call(kDisconnect, ""), -1);
    server->Stop();
    EXPECT_EQ(server->ClientThreads(), 0u);
    EXPECT_TRUE(staying.ClosedByServer());
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
