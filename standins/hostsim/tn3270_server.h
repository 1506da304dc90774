#pragma once
// The host's TN3270 front: a telnet server on the loopback interface that
// shows one session of the host as a 3270 terminal screen.  Every connection
// negotiates TERMINAL-TYPE, END-OF-RECORD and BINARY and is then a client
// of the host connected to the session: the screen goes out as an
// Erase/Write whenever it changes, and what the terminal sends (an AID, the
// cursor and the modified input field) is entered on the session.  IND$FILE
// commands entered there run the host's file transfer through structured
// fields (see dft.h).

#include "standins/hostsim/hostsim.h"

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace hostsim {

// Serves one accepted telnet connection `fd` as a terminal on session
// `letter` until the terminal goes, the connection fails or `stopping` is
// set.  The caller closes `fd`.
void ServeTn3270Connection(int fd, Host& host, char letter, ClientId client,
                           const std::atomic<bool>& stopping);

class Tn3270Server {
public:
    Tn3270Server(Host& host, char letter) : host_(host), letter_(letter) {}
    ~Tn3270Server() { Stop(); }
    Tn3270Server(const Tn3270Server&) = delete;
    Tn3270Server& operator=(const Tn3270Server&) = delete;

    // Listens on 127.0.0.1:`port` (0: a free port).  False with `error` set
    // when it cannot.
    bool Start(int port, std::string& error);
    // The port it listens on.
    int port() const { return port_; }
    void Stop();

private:
    void Accept();
    Host& host_;
    char letter_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex lock_;
    std::list<std::thread> connections_;
};

} // namespace hostsim
