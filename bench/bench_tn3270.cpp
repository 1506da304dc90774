// Posting one append through the TN3270 path against the simulator path:
// sending the append file (Send File) and running KONFEX until the host
// says it is complete.  The simulator path makes the calls on the simulated
// host itself; the TN3270 path makes them on a host whose session is a
// real host's, reached through s3270 and the simulated host's TN3270 server
// on loopback.  The relay in front is the same for both and is left out.
// KONFEX takes no time of its own here.  The median of the ratios of
// alternating pairs is printed at the end.

#include "standins/hostsim/hostsim.h"
#include "standins/hostsim/tn3270_server.h"
#include "standins/tavterm/s3270_session.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr hostsim::ClientId kClient = 7;
constexpr auto kPostLimit = std::chrono::seconds(60);
constexpr int kPairs = 61;
// Short against both paths' postings, so the wait for "KONFEX complete."
// does not round the simulator's posting up to a sleep.
constexpr auto kPollInterval = std::chrono::microseconds(20);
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
        std::this_thread::sleep_for(kPollInterval);
    }
}

// The time of one posting in milliseconds; negative when a step failed.
double PostMs(hostsim::Host& host) {
    const auto start = std::chrono::steady_clock::now();
    if (!PostOne(host)) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

hostsim::Host* simulated = nullptr; // the simulator path
hostsim::Host* terminal = nullptr;  // session A through s3270
double pairRatio = 0;               // what the benchmark measured, for the last line

// Both paths in one run, in pairs that alternate which goes first, after
// one untimed posting on each (it starts s3270 and connects it).  The
// counters are medians; ratio is the median of the ratios of the two
// postings of each pair, which run back to back: on a shared machine whose
// speed drifts, a pair sees the same machine where two separate medians
// need not.
void BM_PostAppendTn3270AgainstSimulator(benchmark::State& state) {
    if (Call(*simulated, hostsim::kConnect, "A") != 0 ||
        Call(*terminal, hostsim::kConnect, "A") != 0) {
        state.SkipWithError("a session does not connect");
        return;
    }
    if (PostMs(*simulated) < 0 || PostMs(*terminal) < 0) {
        state.SkipWithError("an append was not posted");
        return;
    }
    std::vector<double> sim;
    std::vector<double> tn3270;
    std::vector<double> ratios;
    for (auto _ : state) {
        const bool simulatorFirst = sim.size() % 2 == 0;
        const double first = PostMs(simulatorFirst ? *simulated : *terminal);
        const double second = PostMs(simulatorFirst ? *terminal : *simulated);
        const double simMs = simulatorFirst ? first : second;
        const double tnMs = simulatorFirst ? second : first;
        if (simMs <= 0 || tnMs < 0) {
            state.SkipWithError("an append was not posted");
            break;
        }
        sim.push_back(simMs);
        tn3270.push_back(tnMs);
        ratios.push_back(tnMs / simMs);
        state.SetIterationTime(tnMs / 1000.0);
    }
    Call(*simulated, hostsim::kDisconnect, "");
    Call(*terminal, hostsim::kDisconnect, "");
    state.counters["sim_ms"] = Median(sim);
    state.counters["tn3270_ms"] = Median(tn3270);
    state.counters["ratio"] = pairRatio = Median(ratios);
}
BENCHMARK(BM_PostAppendTn3270AgainstSimulator)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kPairs);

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
        benchmark::RunSpecifiedBenchmarks();
        if (pairRatio > 0) {
            std::printf("posting one append: TN3270 path / simulator path (median of %d "
                        "alternating pairs) = %.1f\n",
                        kPairs, pairRatio);
        } else {
            exitCode = 1;
        }
        server.Stop();
    }
    fs::remove_all(Scratch());
    return exitCode;
}
