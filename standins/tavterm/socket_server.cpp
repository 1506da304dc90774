#include "standins/tavterm/servers.h"
#include "standins/tavterm/socket_directory.h"
#include "standins/tavterm/wire.h"
#include "standins/tavterm/wire_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tavterm {
namespace {

constexpr mode_t kSocketMode = 0600;
// How often the accept loop looks whether it is to stop, and joins the
// threads of clients that went away.
constexpr int kAcceptPollMs = 200;

// Makes the directories above `path` that are missing.
void MakeDirectory(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return;
    }
    const std::string directory = path.substr(0, slash);
    MakeDirectory(directory);
    ::mkdir(directory.c_str(), kPrivateDirectoryMode);
}

} // namespace

bool SocketServer::Start(const std::string& path, std::string& error) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        error = "socket path too long: " + path;
        return false;
    }
    if (path == SocketPath()) {
        // The directories above the private two are the runtime directory
        // or /tmp; the private two are made and checked one by one.
        MakeDirectory(SocketDirectory().substr(0, SocketDirectory().rfind('/')));
        const std::string problem = SocketDirectoriesProblem(DirectoryUse::Make);
        if (!problem.empty()) {
            error = problem + "; the socket is not made there";
            return false;
        }
    } else {
        MakeDirectory(path);
    }
    // A socket left by a terminal that did not end cleanly is replaced; a
    // live one answers a connect and is kept.
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ::close(probe);
        ::close(listenFd_);
        listenFd_ = -1;
        error = "another terminal program serves " + path;
        return false;
    }
    ::close(probe);
    ::unlink(path.c_str());
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        error = "cannot listen at " + path + ": " + std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    ::chmod(path.c_str(), kSocketMode);
    path_ = path;
    stopping_ = false;
    acceptThread_ = std::thread([this] { Accept(); });
    return true;
}

void SocketServer::Stop() {
    if (!acceptThread_.joinable()) {
        return;
    }
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const Client& client : clients_) {
            if (!client.ended) {
                ::shutdown(client.fd, SHUT_RDWR);
            }
        }
    }
    // No thread is started any more: the list is only changed by the
    // threads marking themselves ended.
    for (Client& client : clients_) {
        client.thread.join();
    }
    clients_.clear();
    ::unlink(path_.c_str());
}

std::size_t SocketServer::ClientThreads() {
    std::lock_guard<std::mutex> guard(lock_);
    return clients_.size();
}

void SocketServer::Accept() {
    hostsim::ClientId nextClient = 1000;
    while (!stopping_) {
        JoinEndedClients();
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kAcceptPollMs) <= 0) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Only programs of the same user reach the sessions.
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        std::lock_guard<std::mutex> guard(lock_);
        Client& client = clients_.emplace_back(fd);
        const hostsim::ClientId id = nextClient++;
        client.thread = std::thread([this, &client, id] { Serve(client, id); });
    }
}

// The threads of clients that went away are joined, so a long session
// keeps threads only for the clients still connected.  A thread marks
// itself ended under the lock as its last use of it, so it can be joined
// with the lock held; each client stays in the list until it is erased.
void SocketServer::JoinEndedClients() {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto at = clients_.begin(); at != clients_.end();) {
        if (at->ended) {
            at->thread.join();
            at = clients_.erase(at);
        } else {
            ++at;
        }
    }
}

void SocketServer::Serve(Client& client, hostsim::ClientId id) {
    const int fd = client.fd;
    std::vector<unsigned char> data(kMaxWireData);
    for (;;) {
        WireRequest request{};
        if (!ReadAll(fd, &request, sizeof request) || request.bytes > kMaxWireData ||
            request.capacity > kMaxWireData || !ReadAll(fd, data.data(), request.bytes)) {
            break;
        }
        std::fill(data.begin() + request.bytes, data.end(), 0);
        std::int16_t length = request.length;
        std::int16_t rc = request.rc;
        const std::size_t capacity = std::max<std::size_t>(request.capacity, request.bytes);
        const std::size_t wrote =
            host_.Call(id, request.function, data.data(), capacity, length, rc);
        WireAnswer answer{length, rc, static_cast<std::uint16_t>(std::min(wrote, capacity))};
        if (!WriteAll(fd, &answer, sizeof answer) || !WriteAll(fd, data.data(), answer.bytes)) {
            break;
        }
    }
    host_.ClientGone(id);
    std::lock_guard<std::mutex> guard(lock_);
    ::close(fd);
    client.ended = true;
}

} // namespace tavterm
