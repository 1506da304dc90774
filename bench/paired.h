#pragma once
// Paired timing for the benchmarks: each pair times our side and the limit
// it is measured against back to back, alternating which goes first, and
// the ratio of a benchmark is the median of the ratios of its pairs.  Each
// benchmark records its row (path, ratio, goal); the program prints them
// after its runs and appends them to the file named by TALVORN_BENCH_TABLE,
// from which `make bench` prints one table at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

template <typename Work> double SecondsOf(Work&& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class PairedRatio {
public:
    // One pair: ours and the limit, the first of them alternating.
    template <typename Ours, typename Limit> void Pair(Ours&& ours, Limit&& limit) {
        double oursSeconds = 0;
        double limitSeconds = 0;
        if (ratios_.size() % 2 == 0) {
            oursSeconds = SecondsOf(ours);
            limitSeconds = SecondsOf(limit);
        } else {
            limitSeconds = SecondsOf(limit);
            oursSeconds = SecondsOf(ours);
        }
        Add(oursSeconds, limitSeconds);
    }

    // A pair timed by the caller.
    void Add(double oursSeconds, double limitSeconds) {
        if (limitSeconds > 0) {
            ratios_.push_back(oursSeconds / limitSeconds);
        }
    }

    bool OursFirstNext() const { return ratios_.size() % 2 == 0; }
    std::size_t Pairs() const { return ratios_.size(); }
    double Median() const { return Quantile(0.5); }
    // The middle four fifths of the pairs lie between these two.
    double Low() const { return Quantile(0.1); }
    double High() const { return Quantile(0.9); }

private:
    double Quantile(double q) const {
        if (ratios_.empty()) {
            return 0;
        }
        std::vector<double> sorted = ratios_;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t at =
            std::min(sorted.size() - 1, static_cast<std::size_t>(q * (sorted.size() - 1) + 0.5));
        return sorted[at];
    }

    std::vector<double> ratios_;
};

struct Row {
    double ratio = 0;
    double low = 0;
    double high = 0;
    std::size_t pairs = 0;
    double goal = 0; // 0: no goal, shown for information
};

inline std::map<std::string, Row>& Rows() {
    static std::map<std::string, Row> rows;
    return rows;
}

// Sets the benchmark's counters and keeps its row (the last run of a
// benchmark, the one Google Benchmark reports, is the row kept).
inline void Record(benchmark::State& state, const std::string& path, const PairedRatio& pairs,
                   double goal) {
    state.counters["ratio"] = pairs.Median();
    state.counters["ratio_p10"] = pairs.Low();
    state.counters["ratio_p90"] = pairs.High();
    state.counters["goal"] = goal;
    Rows()[path] = Row{pairs.Median(), pairs.Low(), pairs.High(), pairs.Pairs(), goal};
}

inline void PrintRows() {
    const char* tableFile = std::getenv("TALVORN_BENCH_TABLE");
    std::FILE* table = tableFile != nullptr ? std::fopen(tableFile, "a") : nullptr;
    for (const auto& [path, row] : Rows()) {
        std::printf("%-44s ratio %6.2fx (p10 %.2f, p90 %.2f, %zu pairs)  goal %s\n", path.c_str(),
                    row.ratio, row.low, row.high, row.pairs,
                    row.goal > 0 ? (std::to_string(row.goal).substr(0, 4) + "x").c_str() : "-");
        if (table != nullptr) {
            std::fprintf(table, "%s\t%.3f\t%.3f\t%.3f\t%.2f\n", path.c_str(), row.ratio, row.low,
                         row.high, row.goal);
        }
    }
    if (table != nullptr) {
        std::fclose(table);
    }
}

inline int Main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRows();
    return 0;
}

} // namespace bench

#define TALVORN_BENCH_MAIN()                                                                       \
    int main(int argc, char** argv) {                                                              \
        return bench::Main(argc, argv);                                                            \
    }
