// Listing the registered fora: 280 registrations whose forum files all
// exist, listed from the loaded table as a refresh of the dialog does it,
// timed against 280 plain stat calls on the same files in the same run.
// The "ratio" counter is listing time over stat time.

#include "browser/core/registered.h"
#include "browser/core/settings.h"
#include "browser/core/ui_sink.h"
#include "platform/dosfs.h"
#include "platform/filestamp.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace browser;

constexpr int kFora = kMaxRegisteredFora;
constexpr int kForumBytes = 4096;

struct Scratch {
    std::filesystem::path root;
    std::vector<std::string> hostPaths;
};

// A C: drive in a scratch directory with 280 fora in 14 conferences, each
// registered in the profile file as read to its last append.
const Scratch& Fora() {
    static const Scratch scratch = [] {
        Scratch s;
        s.root = std::filesystem::temp_directory_path() / "bench-registered";
        std::filesystem::remove_all(s.root);
        std::filesystem::create_directories(s.root);
        setenv("TALVORN_DRIVES", ("C=" + s.root.string()).c_str(), 1);
        platform::ReloadDriveMap();
        ForaProfile().open("C:\\BENCH.INI");
        for (int i = 0; i < kFora; ++i) {
            const std::string conference = "CONF" + std::to_string(i % 14);
            const std::string forum = "FORUM" + std::to_string(i) + ".FOR";
            std::filesystem::create_directories(s.root / conference);
            const std::filesystem::path host = s.root / conference / forum;
            std::ofstream(host, std::ios::binary) << std::string(kForumBytes, 'x');
            s.hostPaths.push_back(host.string());
            const std::string name = "C:\\" + conference + "\\" + forum;
            std::string stamp;
            platform::FileStamp(name, stamp);
            ForaProfile().writeString(name, "TopAppDate", "10:00:00 on 93/06/10");
            ForaProfile().writeString(name, "IsLastAppend", "1");
            ForaProfile().writeString(name, "LastWriteDate", stamp);
        }
        return s;
    }();
    return scratch;
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

void BM_ListRegisteredFora(benchmark::State& state) {
    const Scratch& scratch = Fora();
    RecordingUiSink ui;
    RegisteredListing listing;
    if (LoadRegisteredList(Registered(), listing, false, ui) != 1 || listing.forumCount != kFora) {
        state.SkipWithError("the registered fora did not load");
        return;
    }
    Clock::duration listTime{};
    Clock::duration statTime{};
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(LoadRegisteredList(Registered(), listing, false, ui));
        Clock::time_point t1 = Clock::now();
        long bytes = 0;
        for (const std::string& path : scratch.hostPaths) {
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0)
                bytes += static_cast<long>(info.st_size);
        }
        Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(bytes);
        listTime += t1 - t0;
        statTime += t2 - t1;
    }
    state.counters["fora"] = listing.forumCount;
    state.counters["ratio"] = Seconds(listTime) / Seconds(statTime);
}
BENCHMARK(BM_ListRegisteredFora)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
