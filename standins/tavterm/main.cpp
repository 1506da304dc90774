// tavterm: the terminal program standing in for the real one.  It owns the
// relay objects and the socket, and serves both against simulated host
// sessions.  With --headless it runs without a window (tests); otherwise a
// window shows each session's screen.
//
//   tavterm [--headless] [--session A:QZ]... [--disk DIR] [--fora DIR]
//           [--delta-file] [--tool-ms N] [--transfer-ms N]
//           [--busy-keys N] [--busy-rc 4|5] [--session-in-use N]
//           [--connect-rc 0|4] [--never-complete] [--status-text TEXT]
//           [--refuse-enter-on TEXT] [--accept-delay-ms N]
//           [--user ID] [--node NAME] [--screenshot FILE.png]
//           [--backend L:sim | L:tn3270:HOST:PORT | L:tn3270s:HOST:PORT]...

#include "standins/tavterm/s3270_session.h"
#include "standins/tavterm/screen_window.h"
#include "standins/tavterm/servers.h"
#include "standins/tavterm/wire.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An empty XDG_DATA_HOME counts as unset; the fallback is .local/share under HOME, or under /tmp
// when HOME is not set either.
std::string DataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] != '\0') {
        return data;
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.local/share";
}

constexpr const char* kUsage =
    "usage: tavterm [--headless] [--session L:QZ|QUARNET|DIALQRN|OTHER]...\n"
    "               [--disk DIR] [--fora DIR] [--delta-file]\n"
    "               [--tool-ms N] [--transfer-ms N]\n"
    "               [--busy-keys N] [--busy-rc 4|5] [--session-in-use N]\n"
    "               [--connect-rc 0|4] [--never-complete] [--status-text T]\n"
    "               [--refuse-enter-on T] [--accept-delay-ms N]\n"
    "               [--user ID] [--node NAME] [--screenshot FILE.png]\n"
    "               [--backend L:sim|L:tn3270[s]:HOST:PORT]...\n";

constexpr const char* kHelp =
    "The terminal program standing in for the real one: simulated host sessions\n"
    "served to RELAYH32 callers (through the relay block and its semaphores) and\n"
    "to EMUHLL16 callers (through a Unix socket in a private directory of the user\n"
    "under $XDG_RUNTIME_DIR/talvorn/tavterm, or /tmp/talvorn-UID/tavterm).\n"
    "It runs until SIGTERM, SIGINT or SIGHUP, or until its window is closed.\n"
    "\n"
    "  --headless          no window (for tests and scripts)\n"
    "  --session L:KIND    a session with the short name L (A-Z): QZ (a QZ host),\n"
    "                      QUARNET (a network menu), DIALQRN (a dial-in service) or\n"
    "                      OTHER (a non-host session); repeatable; default A:QZ\n"
    "  --disk DIR          the host disk (default $XDG_DATA_HOME/talvorn/host/disk)\n"
    "  --fora DIR          the host fora (default $XDG_DATA_HOME/talvorn/host/fora)\n"
    "  --delta-file        RQTGETDL names its delta in FORUM DELTA A, not on screen\n"
    "  --tool-ms N         time KONFEX, RQTLSTUP and RQTGETDL take (default 200)\n"
    "  --transfer-ms N     extra time every file transfer takes (default 0)\n"
    "  --user ID           the user logged on in every session (default TVUSER)\n"
    "  --node NAME         the host's node name (default QZHOST)\n"
    "  --screenshot FILE   write the window's picture to FILE.png when it ends\n"
    "  --backend L:sim     session L is the host simulator's (the default)\n"
    "  --backend L:tn3270:HOST:PORT\n"
    "                      session L is a real host's, reached over TN3270 through\n"
    "                      s3270 (which must be installed); L is one of the sessions\n"
    "  --backend L:tn3270s:HOST:PORT\n"
    "                      the same over TLS (the host's certificate is checked)\n"
    "\n"
    "Faults, for tests:\n"
    "  --busy-keys N       the next N Send Key calls are refused ...\n"
    "  --busy-rc 4|5       ... with 4 (host busy, default) or 5 (input inhibited)\n"
    "  --session-in-use N  the next N connects answer 11 (session in use)\n"
    "  --connect-rc 0|4    the return code of a successful connect (default 0)\n"
    "  --never-complete    RQTLSTUP and RQTGETDL never finish\n"
    "  --status-text T     T in place of RUNNING on QZ screens\n"
    "  --refuse-enter-on T Enter is refused (busy rc) while the input field holds T\n"
    "  --accept-delay-ms N KONFEX shows that it took a request only N ms later\n"
    "\n"
    "Exit status: 0 after a normal end, 1 when the relay objects or the socket\n"
    "cannot be made, 2 for a command line that is not understood.\n";

// The result becomes main's exit status, and the text goes to stderr so that it does not mix with
// what a script reads from stdout.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int Help() {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
}

// Takes a decimal number from 0 to 600000 that fills the whole text, so 12x and an empty text are
// refused. A number too large for long comes back from strtol as LONG_MAX and fails the range
// test. On false the value keeps what it had.
bool Number(const char* text, int& value) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 0 || n > 600000) {
        return false;
    }
    value = static_cast<int>(n);
    return true;
}

// "L:sim", "L:tn3270:HOST:PORT" or "L:tn3270s:HOST:PORT" (TLS); the
// address is given to s3270 as it takes it ("L:" before it for TLS).
bool ParseBackend(const std::string& text, char& letter, std::string& address) {
    // The shortest text that passes has a letter, a colon and one character of the kind; b:sim
    // gives the letter B.
    if (text.size() < 3 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const std::string kind = text.substr(2);
    constexpr std::string_view kTn3270 = "tn3270:";
    constexpr std::string_view kTn3270Tls = "tn3270s:";
    if (kind == "sim") {
        // An empty address stands for the simulator; main leaves such a session without a remote.
        address.clear();
        return true;
    }
    // rfind with position 0 tests for a prefix only. The colon in the prefix keeps tn3270s: from
    // matching here.
    if (kind.rfind(kTn3270, 0) == 0) {
        address = kind.substr(kTn3270.size());
        return tavterm::ValidHostAddress(address);
    }
    if (kind.rfind(kTn3270Tls, 0) == 0) {
        address = kind.substr(kTn3270Tls.size());
        // The address is checked before L: is put in front, because ValidHostAddress allows no
        // colon in the host part. From b:tn3270s:host:992 come the letter B and the address
        // L:host:992.
        const bool valid = tavterm::ValidHostAddress(address);
        address = "L:" + address;
        return valid;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    bool headless = false;
    std::string screenshot;
    hostsim::HostConfig config;
    hostsim::Faults faults;
    int number = 0;
    // There is one entry per letter, so a later --backend for the same session replaces the
    // earlier one.
    std::map<char, std::string> backends; // session letter -> HOST:PORT
    config.diskDirectory = DataHome() + "/talvorn/host/disk";
    config.foraDirectory = DataHome() + "/talvorn/host/fora";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches none of the branches and ends in
        // Usage().
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            // Help wins over whatever follows it, but a mistake before it has already ended in
            // Usage().
            return Help();
        } else if (arg == "--headless") {
            headless = true;
        } else if (arg == "--session" && hasValue) {
            hostsim::SessionSpec spec;
            if (!hostsim::ParseSessionSpec(argv[++i], spec)) {
                return Usage();
            }
            config.sessions.push_back(spec);
        } else if (arg == "--backend" && hasValue) {
            char letter = 0;
            std::string address;
            if (!ParseBackend(argv[++i], letter, address)) {
                return Usage();
            }
            backends[letter] = address;
        } else if (arg == "--disk" && hasValue) {
            config.diskDirectory = argv[++i];
        } else if (arg == "--fora" && hasValue) {
            config.foraDirectory = argv[++i];
        } else if (arg == "--delta-file") {
            config.deltaNameOnScreen = false;
        } else if (arg == "--tool-ms" && hasValue) {
            int ms = 0;
            if (!Number(argv[++i], ms)) {
                return Usage();
            }
            config.konfexMs = config.listMs = config.deltaMs = ms;
        } else if (arg == "--transfer-ms" && hasValue) {
            if (!Number(argv[++i], config.transferMs)) {
                return Usage();
            }
        } else if (arg == "--busy-keys" && hasValue && Number(argv[++i], number)) {
            // Number() is part of the condition: when it refuses the value, arg still holds the
            // option's name, which no later branch matches, so the chain ends in Usage(). The
            // other branches with Number() in their condition work the same way.
            faults.busyKeys = number;
        } else if (arg == "--busy-rc" && hasValue && Number(argv[++i], number)) {
            faults.busyRc = static_cast<std::int16_t>(number);
        } else if (arg == "--session-in-use" && hasValue && Number(argv[++i], number)) {
            faults.sessionInUse = number;
        } else if (arg == "--connect-rc" && hasValue && Number(argv[++i], number)) {
            faults.connectRc = static_cast<std::int16_t>(number);
        } else if (arg == "--user" && hasValue) {
            config.userId = argv[++i];
        } else if (arg == "--node" && hasValue) {
            config.nodeName = argv[++i];
        } else if (arg == "--screenshot" && hasValue) {
            screenshot = argv[++i];
        } else if (arg == "--never-complete") {
            faults.toolNeverCompletes = true;
        } else if (arg == "--status-text" && hasValue) {
            faults.statusText = argv[++i];
        } else if (arg == "--refuse-enter-on" && hasValue) {
            faults.refuseEnterOn = argv[++i];
        } else if (arg == "--accept-delay-ms" && hasValue && Number(argv[++i], number)) {
            faults.acceptDelayMs = number;
        } else {
            return Usage();
        }
    }

    // SIGTERM and SIGINT are taken by one thread, so every other thread runs
    // on undisturbed and the objects are removed on the way out.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    // Threads inherit the signal mask of the thread that creates them, so this must come before
    // the host and the servers are made. A thread started earlier would have the signals
    // unblocked, and one of them could end the whole process before the objects are removed.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    hostsim::Host host(config);
    // The faults are in place before either server takes a call, so the first connect or key
    // already meets them.
    host.SetFaults(faults);
    const std::vector<char> letters = host.SessionLetters();
    for (const auto& [letter, address] : backends) {
        // The check goes by the letters the host reports, not by the --session options. A backend
        // for another letter ends the program before anything is served.
        if (std::find(letters.begin(), letters.end(), letter) == letters.end()) {
            std::fprintf(stderr, "tavterm: --backend names session %c, which is not one\n", letter);
            return 2;
        }
        if (!address.empty()) {
            // S3270Session::Run starts the emulator process when a command needs it, so an address
            // that cannot be reached does not show here.
            host.SetRemote(letter, std::make_shared<tavterm::S3270Session>(address));
        }
    }
    tavterm::RelayServer relayServer(host);
    const platform::Rc rc = relayServer.Start();
    // When Start() fails it has already closed whatever it had created, so nothing of the relay is
    // left to undo here.
    if (rc != platform::kOk) {
        std::fprintf(stderr,
                     "tavterm: cannot create the relay objects (rc %d); is another "
                     "terminal program running?\n",
                     rc);
        return 1;
    }
    tavterm::SocketServer socketServer(host);
    std::string error;
    if (!socketServer.Start(tavterm::SocketPath(), error)) {
        std::fprintf(stderr, "tavterm: %s\n", error.c_str());
        return 1;
    }
    // Printed only once both servers have started, so a script can wait for this line before it
    // connects. The flush matters when stdout is a pipe or a file, where the line would otherwise
    // stay in the buffer.
    std::printf("tavterm ready\n");
    std::fflush(stdout);

    int exitCode = 0;
    if (headless) {
        int signal = 0;
        // sigwait needs the signals blocked, as they are since pthread_sigmask. It takes one of
        // the three and returns, and the program goes on to an orderly end with status 0.
        sigwait(&stopSignals, &signal);
    } else {
        // The window is handed the blocked signal set, since main itself does not wait for the
        // signals on this path.
        exitCode = tavterm::RunScreenWindow(argc, argv, host, stopSignals, screenshot);
    }
    // The servers are stopped while the host still exists, because the relay thread calls into it.
    // The relay's Stop() wakes that thread with a post, joins it and only then closes the shared
    // objects.
    socketServer.Stop();
    relayServer.Stop();
    return exitCode;
}
