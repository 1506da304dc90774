#pragma once
// The terminal stand-in's two doors to its host sessions: the relay block
// with its event semaphores (RELAYH32's callers) and the Unix socket (the
// communications package's HLLAPI library).

#include "platform/errors.h"
#include "platform/ipc.h"
#include "standins/hostsim/hostsim.h"
#include "standins/tavterm/relay_callers.h"

#include <atomic>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace tavterm {

class RelayServer {
public:
    explicit RelayServer(hostsim::Host& host) : host_(host) {}
    ~RelayServer() { Stop(); }
    // Creates the call lock, the request block, both event semaphores
    // (reset) and the alive semaphore (set), then serves requests on a
    // thread of its own.
    platform::Rc Start();
    // Stops serving and removes the objects.
    void Stop();

private:
    void Serve();
    hostsim::Host& host_;
    RelayCallers callers_;
    platform::SharedMemory lockBlock_;
    platform::SharedMemory block_;
    platform::EventSemaphore request_;
    platform::EventSemaphore answer_;
    platform::SystemSemaphore alive_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class SocketServer {
public:
    explicit SocketServer(hostsim::Host& host) : host_(host) {}
    ~SocketServer() { Stop(); }
    // Listens at `path` (its directory is created, mode 0700).  False with
    // `error` set when it cannot.
    bool Start(const std::string& path, std::string& error);
    void Stop();
    // The client threads kept: those of connected clients, and those of
    // clients that went away and whose threads are not joined yet (the
    // accept loop joins them within a poll interval).
    std::size_t ClientThreads();

private:
    // One connection, served on a thread of its own until the peer goes.
    struct Client {
        explicit Client(int descriptor) : fd(descriptor) {}
        int fd;
        bool ended = false; // its thread is done and may be joined
        std::thread thread;
    };
    void Accept();
    void JoinEndedClients();
    void Serve(Client& client, hostsim::ClientId id);
    hostsim::Host& host_;
    std::string path_;
    int listenFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex lock_;
    std::list<Client> clients_;
};

} // namespace tavterm
