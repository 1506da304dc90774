// Posting one append through the TN3270 path against the simulator path:
// sending the append file (Send File) and running KONFEX until the host
// says it is complete.  The simulator path makes the calls on the simulated
// host itself; the TN3270 path makes them on a host whose session is a
// real host's, reached through s3270 and the simulated host's TN3270 server
// on loopback.  The relay in front is the same for both and is left out.
// KONFEX takes no time of its own here.  The ratio of the two medians is
// printed at the end.

#include "standins/hostsim/hostsim.h"
#include "standins/hostsim/tn3270_server.h"
#include "standins/tavterm/s3270_session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr hostsim::ClientId kClient = 7;
constexpr auto kPostLimit = std::chrono::seconds(60);
constexpr const char* kForumText =
    "----- BENCH FORUM appended at 10:11:12 on 26/12/01 GMT\nHello\n";

fs::path Scratch() {
    static const fs::path path =
        fs::temp_directory_path() / ("bench-tn3270-" + std::to_string(getpid()));
    return path;
}

hostsim::HostConfig Config() {
    hostsim::HostConfig config;
    config.diskDirectory = (Scratch() / "disk").string();
    config.foraDirectory = (Scratch() / "fora").string();
    config.konfexMs = 0;
    return config;
}

std::int16_t Call(hostsim::Host& host, std::uint16_t function, const std::string& text,
                  std::int16_t& length) {
    static char data[3840];
    std::memset(data, 0, sizeof data);
    std::memcpy(data, text.data(), text.size());
    std::int16_t rc = 0;
    host.Call(kClient, function, reinterpret_cast<unsigned char*>(data), sizeof data, length, rc);
    return rc;
}

std::int16_t Call(hostsim::Host& host, std::uint16_t function, const std::string& text) {
    std::int16_t length = static_cast<std::int16_t>(text.size());
    return Call(host, function, text, length);
}

// One append sent and posted; false when a step failed.
bool PostOne(hostsim::Host& host) {
    const std::string pcFile = (Scratch() / "BENCH.APP").string();
    if (Call(host, hostsim::kSendFile, pcFile + " A:BENCH APPEND A (ASCII CRLF LRECL 98") != 3 ||
        Call(host, hostsim::kSendKey, "@CKONFEX SENDTO QZHOST BENCHCONF TVUSER APPEND BENCH@E") !=
            0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kPostLimit;
    for (;;) {
        std::int16_t length = 16;
        if (Call(host, hostsim::kSearch, "KONFEX complete.", length) == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Post(benchmark::State& state, hostsim::Host& host) {
    if (Call(host, hostsim::kConnect, "A") != 0) {
        state.SkipWithError("the session does not connect");
        return;
    }
    for (auto _ : state) {
        if (!PostOne(host)) {
            state.SkipWithError("an append was not posted");
            break;
        }
    }
    Call(host, hostsim::kDisconnect, "");
}

hostsim::Host* simulated = nullptr; // serves the simulator path and the TN3270 server
hostsim::Host* terminal = nullptr;  // session A through s3270

void BM_PostAppendSimulator(benchmark::State& state) {
    Post(state, *simulated);
}

void BM_PostAppendTn3270(benchmark::State& state) {
    Post(state, *terminal);
}

BENCHMARK(BM_PostAppendSimulator)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PostAppendTn3270)->Unit(benchmark::kMillisecond)->Repetitions(3);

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
    if (std::system("command -v s3270 >/dev/null 2>&1") != 0) {
        std::printf("bench_tn3270: s3270 is not installed; nothing measured\n");
        return 0;
    }
    fs::create_directories(Scratch() / "disk");
    fs::create_directories(Scratch() / "fora");
    std::ofstream(Scratch() / "fora" / "BENCH.FOR") << kForumText;
    std::ofstream(Scratch() / "BENCH.APP", std::ios::binary)
        << "A line of the benchmark's append\r\nand a second one\r\n";
    int exitCode = 0;
    {
        // The simulator path uses session B of the simulated host; its
        // TN3270 server shows session A.
        hostsim::HostConfig config = Config();
        config.sessions = {{'A', 'H', "HOSTA", hostsim::HostKind::Qz},
                           {'B', 'H', "HOSTB", hostsim::HostKind::Qz}};
        hostsim::Host host(config);
        hostsim::Tn3270Server server(host, 'A');
        std::string error;
        if (!server.Start(0, error)) {
            std::fprintf(stderr, "bench_tn3270: %s\n", error.c_str());
            return 1;
        }
        hostsim::Host remoteHost(Config());
        remoteHost.SetRemote('A', std::make_shared<tavterm::S3270Session>(
                                      "127.0.0.1:" + std::to_string(server.port())));
        hostsim::HostConfig simConfig = Config();
        simConfig.sessions = {{'A', 'H', "HOSTA", hostsim::HostKind::Qz}};
        hostsim::Host simHost(simConfig);
        simulated = &simHost;
        terminal = &remoteHost;

        benchmark::Initialize(&argc, argv);
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const auto sim = reporter.perIteration.find("BM_PostAppendSimulator");
        const auto tn = reporter.perIteration.find("BM_PostAppendTn3270");
        if (sim != reporter.perIteration.end() && tn != reporter.perIteration.end() &&
            sim->second > 0) {
            std::printf("posting one append: TN3270 path / simulator path (medians) = %.1f\n",
                        tn->second / sim->second);
        } else {
            exitCode = 1;
        }
        server.Stop();
    }
    fs::remove_all(Scratch());
    return exitCode;
}
