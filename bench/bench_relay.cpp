// One relay round trip (Copy Presentation Space to String through RELAYH32
// to a terminal in another process) against the plain round trip it is
// built on: 1 920 bytes through named shared memory and a pair of event
// semaphores between two processes.  Both servers run in child processes of
// this run; the ratio of the two times is printed at the end (goal: 2 or
// less).

#include "platform/ipc.h"
#include "relay/relayh32.h"
#include "standins/hostsim/hostsim.h"
#include "standins/tavterm/servers.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kPingBlock = "\\sharemem\\benchping";
constexpr const char* kPingRequest = "\\sem32\\benchpingreq";
constexpr const char* kPingAnswer = "\\sem32\\benchpingans";
constexpr std::size_t kBytes = 1920;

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

// Child: the plain echo, until the pipe closes.
[[noreturn]] void RunEcho(int quitPipe) {
    platform::SharedMemory block;
    platform::EventSemaphore request;
    platform::EventSemaphore answer;
    if (platform::SharedMemory::Create(kPingBlock, kBytes, block) != platform::kOk ||
        platform::EventSemaphore::Create(kPingRequest, false, request) != platform::kOk ||
        platform::EventSemaphore::Create(kPingAnswer, false, answer) != platform::kOk) {
        std::fprintf(stderr, "bench_relay: ping-pong objects cannot be created\n");
        _exit(1);
    }
    std::atomic<bool> stopping{false};
    std::thread echo([&] {
        char scratch[kBytes];
        for (;;) {
            request.Wait(platform::kWaitForever);
            request.Reset();
            if (stopping) {
                return;
            }
            // The server reads the request and writes an answer of the same size.
            std::memcpy(scratch, block.data(), kBytes);
            scratch[0] ^= 1;
            std::memcpy(block.data(), scratch, kBytes);
            answer.Post();
        }
    });
    char c;
    while (read(quitPipe, &c, 1) > 0) {
    }
    stopping = true;
    request.Post();
    echo.join();
    _exit(0);
}

void BM_SharedMemoryPingPong(benchmark::State& state) {
    platform::SharedMemory block;
    platform::EventSemaphore request;
    platform::EventSemaphore answer;
    while (platform::SharedMemory::Open(kPingBlock, block) != platform::kOk ||
           platform::EventSemaphore::Open(kPingRequest, request) != platform::kOk ||
           platform::EventSemaphore::Open(kPingAnswer, answer) != platform::kOk) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    char data[kBytes] = {};
    for (auto _ : state) {
        std::memcpy(block.data(), data, kBytes);
        request.Post();
        answer.Wait(platform::kWaitForever);
        answer.Reset();
        std::memcpy(data, block.data(), kBytes);
        benchmark::DoNotOptimize(data);
    }
}

void BM_RelayRoundTrip(benchmark::State& state) {
    char data[kBytes] = {'A'};
    std::uint16_t function = 1;
    std::int16_t length = 1;
    std::int16_t rc = 0;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        data[0] = 'A';
        function = 1;
        HLLAPI(&function, data, &length, &rc);
    } while (rc != 0);
    for (auto _ : state) {
        function = 8; // Copy Presentation Space to String
        length = static_cast<std::int16_t>(kBytes);
        rc = 1;
        HLLAPI(&function, data, &length, &rc);
        if (rc != 0) {
            state.SkipWithError("Copy Presentation Space failed");
            break;
        }
        benchmark::DoNotOptimize(data);
    }
}

// Several repetitions of each, compared by their medians, so that a busy
// machine disturbs the ratio less.
constexpr int kRepetitions = 7;
BENCHMARK(BM_SharedMemoryPingPong)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_RelayRoundTrip)->UseRealTime()->Repetitions(kRepetitions);

// Keeps each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                perIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;
};

} // namespace

int main(int argc, char** argv) {
    // Objects of this run only: a terminal program running on this machine
    // is not disturbed and does not answer here.
    const std::string space = "bench-relay-" + std::to_string(getpid());
    setenv("TALVORN_IPC_NAMESPACE", space.c_str(), 1);
    const std::string scratch = "/tmp/" + space;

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
        RunEcho(quit[0]);
    }
    close(quit[0]);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    close(quit[1]);
    waitpid(terminal, nullptr, 0);
    waitpid(echo, nullptr, 0);
    std::system(("rm -rf '" + scratch + "'").c_str());

    const auto plain = reporter.perIteration.find("BM_SharedMemoryPingPong");
    const auto relayed = reporter.perIteration.find("BM_RelayRoundTrip");
    if (plain != reporter.perIteration.end() && relayed != reporter.perIteration.end() &&
        plain->second > 0) {
        std::printf("relay round trip / shared-memory ping-pong (medians) = %.2f (goal: at most "
                    "2)\n",
                    relayed->second / plain->second);
    }
    return 0;
}
