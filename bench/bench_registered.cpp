// Listing the registered fora: 280 registrations whose forum files all
// exist, listed from the loaded table as a refresh of the dialog does it,
// timed against 280 plain stat calls on the same files in the same run.
// Each listing is paired with one pass of stat calls, the two taken in turn
// first (so neither always finds the caches warmed by the other); "ratio" is
// the median of the paired ratios, goal at most 5, since single pairs vary
// with the speed of this shared machine.  "list_us" and "stat_us" are
// medians too.

#include "browser/core/registered.h"
#include "browser/core/settings.h"
#include "browser/core/ui_sink.h"
#include "platform/dosfs.h"
#include "platform/filestamp.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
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

double Microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One listing as a refresh does it.
Clock::duration TimeListing(RegisteredListing& listing, UiSink& ui) {
    const Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(LoadRegisteredList(Registered(), listing, false, ui));
    return Clock::now() - start;
}

// One stat call for each forum file.
Clock::duration TimeStats(const Scratch& scratch) {
    const Clock::time_point start = Clock::now();
    long bytes = 0;
    for (const std::string& path : scratch.hostPaths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0)
            bytes += static_cast<long>(info.st_size);
    }
    benchmark::DoNotOptimize(bytes);
    return Clock::now() - start;
}

void BM_ListRegisteredFora(benchmark::State& state) {
    const Scratch& scratch = Fora();
    RecordingUiSink ui;
    RegisteredListing listing;
    if (LoadRegisteredList(Registered(), listing, false, ui) != 1 || listing.forumCount != kFora) {
        state.SkipWithError("the registered fora did not load");
        return;
    }
    std::vector<double> lists;
    std::vector<double> stats;
    std::vector<double> ratios;
    bool listFirst = true;
    for (auto _ : state) {
        Clock::duration listTime{};
        Clock::duration statTime{};
        if (listFirst) {
            listTime = TimeListing(listing, ui);
            statTime = TimeStats(scratch);
        } else {
            statTime = TimeStats(scratch);
            listTime = TimeListing(listing, ui);
        }
        listFirst = !listFirst;
        lists.push_back(Microseconds(listTime));
        stats.push_back(Microseconds(statTime));
        ratios.push_back(Microseconds(listTime) / Microseconds(statTime));
    }
    if (listing.forumCount != kFora) {
        state.SkipWithError("the listing lost fora");
        return;
    }
    state.counters["fora"] = listing.forumCount;
    state.counters["list_us"] = Median(lists);
    state.counters["stat_us"] = Median(stats);
    state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_ListRegisteredFora)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
