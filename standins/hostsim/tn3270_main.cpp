// hostsim3270: the simulated host behind a TN3270 front on the loopback
// interface, for a terminal program to reach like a real host.
//
//   hostsim3270 [--port N] [--session L:QZ|QUARNET|DIALQRN] [--disk DIR]
//               [--fora DIR] [--tool-ms N] [--user ID] [--node NAME]

#include "standins/hostsim/hostsim.h"
#include "standins/hostsim/tn3270_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>

namespace {

constexpr int kLargestPort = 65535;
// Ten minutes.
constexpr int kLargestMs = 600000;

constexpr const char* kUsage =
    "usage: hostsim3270 [--port N] [--session L:QZ|QUARNET|DIALQRN] [--disk DIR]\n"
    "                   [--fora DIR] [--tool-ms N] [--user ID] [--node NAME]\n";

constexpr const char* kHelp =
    "The simulated host with a TN3270 server on 127.0.0.1: every terminal that\n"
    "connects is shown the one host session and may transfer files with IND$FILE.\n"
    "It prints \"hostsim3270 listening on PORT\" when it is ready and runs until\n"
    "SIGTERM, SIGINT or SIGHUP.\n"
    "\n"
    "  --port N       the port (default 0: a free one, printed)\n"
    "  --session L:K  the session shown: its letter and kind (default A:QZ)\n"
    "  --disk DIR     the host disk (default $XDG_DATA_HOME/talvorn/host/disk)\n"
    "  --fora DIR     the host fora (default $XDG_DATA_HOME/talvorn/host/fora)\n"
    "  --tool-ms N    time KONFEX, RQTLSTUP and RQTGETDL take (default 200)\n"
    "  --user ID      the user logged on (default TVUSER)\n"
    "  --node NAME    the host's node name (default QZHOST)\n"
    "\n"
    "Exit status: 0 after a normal end, 1 when it cannot listen, 2 for a command\n"
    "line that is not understood.\n";

// An XDG_DATA_HOME that is set but empty counts as unset. Without HOME the path falls back to
// /tmp/.local/share.
std::string DataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] != '\0') {
        return data;
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.local/share";
}

bool Number(const char* text, int largest, int& value) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // The number must reach the end of the text, so "12x" and "" fail. A value too big for long
    // comes back from strtol as the largest long, which the upper limit rejects. `value` changes
    // only on success.
    if (end == text || *end != '\0' || n < 0 || n > largest) {
        return false;
    }
    value = static_cast<int>(n);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    hostsim::HostConfig config;
    config.diskDirectory = DataHome() + "/talvorn/host/disk";
    config.foraDirectory = DataHome() + "/talvorn/host/fora";
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value matches none of the branches that need one and
        // ends in the usage message, as does a port that Number refuses.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--port" && hasValue && Number(argv[i + 1], kLargestPort, port)) {
            ++i;
        } else if (arg == "--session" && hasValue) {
            hostsim::SessionSpec spec;
            // Sessions of a type other than 'H' are refused even when the text parses.
            if (!hostsim::ParseSessionSpec(argv[++i], spec) || spec.type != 'H') {
                std::fputs(kUsage, stderr);
                return 2;
            }
            // Replaces the list, so the last --session on the line is the one shown.
            config.sessions = {spec};
        } else if (arg == "--disk" && hasValue) {
            config.diskDirectory = argv[++i];
        } else if (arg == "--fora" && hasValue) {
            config.foraDirectory = argv[++i];
        } else if (arg == "--tool-ms" && hasValue) {
            int ms = 0;
            if (!Number(argv[++i], kLargestMs, ms)) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            // One option sets the three tool times together.
            config.konfexMs = config.listMs = config.deltaMs = ms;
        } else if (arg == "--user" && hasValue) {
            config.userId = argv[++i];
        } else if (arg == "--node" && hasValue) {
            config.nodeName = argv[++i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    // Threads inherit the signal mask, so the signals are blocked before the server starts its
    // own. Otherwise one could be delivered to such a thread and end the process by its default
    // action before sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The host is declared before the server that refers to it, so it is destroyed after it.
    hostsim::Host host(config);
    const char letter = config.sessions.empty() ? 'A' : config.sessions.front().letter;
    hostsim::Tn3270Server server(host, letter);
    std::string error;
    if (!server.Start(port, error)) {
        std::fprintf(stderr, "hostsim3270: %s\n", error.c_str());
        return 1;
    }
    std::printf("hostsim3270 listening on %d\n", server.port());
    // Output to a pipe is buffered in full; without the flush a program waiting for this line
    // would not see it. The port comes from the server because 0 lets the system choose.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Joins the server's threads while the host still exists; the server's destructor then has
    // nothing left to do.
    server.Stop();
    return 0;
}
