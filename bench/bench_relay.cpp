// One relay round trip (Copy Presentation Space to String through RELAYH32
// to a terminal in another process) against the raw limit it is built on: a
// ping-pong of the same 1 920 bytes each way through shared memory and a
// pair of process-shared POSIX semaphores, nothing of the suite in it.  Both
// are measured free and with every process and thread pinned to one CPU (so
// that software cost shows rather than wake-up latency).  Every ratio is the
// median of pairs that alternate which side runs first (bench/paired.h).

#include "bench/paired.h"
#include "platform/ipc.h"
#include "relay/relayh32.h"
#include "standins/hostsim/hostsim.h"
#include "standins/tavterm/servers.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBytes = 1920;
constexpr int kTripsPerSide = 64; // round trips of each side in one pair

// Child: the terminal with one QZ session, until the pipe closes.
[[noreturn]] void RunTerminal(int quitPipe, const std::string& scratch) {
    hostsim::HostConfig config;
    config.diskDirectory = scratch + "/disk";
    config.foraDirectory = scratch + "/fora";
    {
        hostsim::Host host(config);
        tavterm::RelayServer server(host);
        if (server.Start() != platform::kOk) {
            std::fprintf(stderr, "bench_relay: relay objects cannot be created\n");
            _exit(1);
        }
        char c;
        while (read(quitPipe, &c, 1) > 0) {
        }
    }
    _exit(0);
}

// The raw ping-pong's shared page, mapped before the fork.
struct PingPong {
    sem_t request;
    sem_t answer;
    bool stopping;
    char block[kBytes];
};

PingPong* MapPingPong() {
    void* page =
        mmap(nullptr, sizeof(PingPong), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        return nullptr;
    }
    auto* ping = static_cast<PingPong*>(page);
    sem_init(&ping->request, 1, 0);
    sem_init(&ping->answer, 1, 0);
    ping->stopping = false;
    return ping;
}

// Child: the raw echo, as the terminal serves a request: it reads the
// request's bytes and writes an answer of the same size.
[[noreturn]] void RunEcho(PingPong* ping) {
    char scratch[kBytes];
    for (;;) {
        while (sem_wait(&ping->request) != 0) {
        }
        if (ping->stopping) {
            _exit(0);
        }
        std::memcpy(scratch, ping->block, kBytes);
        scratch[0] ^= 1;
        std::memcpy(ping->block, scratch, kBytes);
        sem_post(&ping->answer);
    }
}

void RawRoundTrips(PingPong* ping, char* data, int trips) {
    for (int i = 0; i < trips; ++i) {
        std::memcpy(ping->block, data, kBytes);
        sem_post(&ping->request);
        while (sem_wait(&ping->answer) != 0) {
        }
        std::memcpy(data, ping->block, kBytes);
        benchmark::DoNotOptimize(data);
    }
}

bool RelayRoundTrips(char* data, int trips) {
    for (int i = 0; i < trips; ++i) {
        std::uint16_t function = 8; // Copy Presentation Space to String
        std::int16_t length = static_cast<std::int16_t>(kBytes);
        std::int16_t rc = 1;
        HLLAPI(&function, data, &length, &rc);
        if (rc != 0) {
            return false;
        }
        benchmark::DoNotOptimize(data);
    }
    return true;
}

bool ConnectSessionA(char* data) {
    std::uint16_t function = 1; // Connect Presentation Space
    std::int16_t length = 1;
    std::int16_t rc = 1;
    data[0] = 'A';
    HLLAPI(&function, data, &length, &rc);
    return rc == 0;
}

PingPong* g_ping = nullptr;
std::vector<pid_t> g_children;
cpu_set_t g_allCpus;

// Every thread of the process.
void SetAffinityOfProcess(pid_t pid, const cpu_set_t& cpus) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid > 0) {
            sched_setaffinity(tid, sizeof cpus, &cpus);
        }
    }
    closedir(dir);
}

void SetAffinityOfAll(const cpu_set_t& cpus) {
    SetAffinityOfProcess(getpid(), cpus);
    for (pid_t child : g_children) {
        SetAffinityOfProcess(child, cpus);
    }
}

void RelayAgainstRaw(benchmark::State& state, bool pinned) {
    cpu_set_t cpus = g_allCpus;
    if (pinned) {
        CPU_ZERO(&cpus);
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &g_allCpus)) {
            ++first;
        }
        CPU_SET(first, &cpus);
    }
    SetAffinityOfAll(cpus);
    char data[kBytes] = {};
    // Connected to session A once the terminal's session is up.
    for (int tries = 0; !ConnectSessionA(data); ++tries) {
        if (tries == 500) {
            state.SkipWithError("the terminal does not answer");
            SetAffinityOfAll(g_allCpus);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bench::PairedRatio pairs;
    bool ok = true;
    for (auto _ : state) {
        pairs.Pair([&] { ok = RelayRoundTrips(data, kTripsPerSide) && ok; },
                   [&] { RawRoundTrips(g_ping, data, kTripsPerSide); });
        if (!ok) {
            state.SkipWithError("Copy Presentation Space failed");
            break;
        }
    }
    SetAffinityOfAll(g_allCpus);
    bench::Record(state,
                  pinned ? "relay: round trip pinned vs raw ping-pong"
                         : "relay: round trip free vs raw ping-pong",
                  pairs, pinned ? 1.5 : 0);
}

void BM_RelayFree(benchmark::State& state) {
    RelayAgainstRaw(state, false);
}
void BM_RelayPinned(benchmark::State& state) {
    RelayAgainstRaw(state, true);
}
BENCHMARK(BM_RelayFree)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayPinned)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Objects of this run only: a terminal program running on this machine
    // is not disturbed and does not answer here.
    const std::string space = "bench-relay-" + std::to_string(getpid());
    setenv("TALVORN_IPC_NAMESPACE", space.c_str(), 1);
    const std::string scratch = "/tmp/" + space;
    sched_getaffinity(0, sizeof g_allCpus, &g_allCpus);
    g_ping = MapPingPong();
    if (g_ping == nullptr) {
        return 1;
    }

    int quit[2];
    if (pipe(quit) != 0) {
        return 1;
    }
    const pid_t terminal = fork();
    if (terminal == 0) {
        close(quit[1]);
        RunTerminal(quit[0], scratch);
    }
    const pid_t echo = fork();
    if (echo == 0) {
        close(quit[1]);
        RunEcho(g_ping);
    }
    close(quit[0]);
    g_children = {terminal, echo};

    const int result = bench::Main(argc, argv);

    close(quit[1]);
    g_ping->stopping = true;
    sem_post(&g_ping->request);
    waitpid(terminal, nullptr, 0);
    waitpid(echo, nullptr, 0);
    std::system(("rm -rf '" + scratch + "'").c_str());
    return result;
}
