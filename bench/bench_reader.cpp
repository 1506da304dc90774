// The forum reader and the case-insensitive line search on the large sample
// forum, each timed against a plain loop over the same bytes in the same
// run: a whole-file read split into lines with memchr, and a memmem scan.
// The "ratio" counter is reader (or search) time over plain time.

#include "browser/core/findline.h"
#include "browser/core/reader.h"
#include "browser/core/window_data.h"
#include "platform/dosfs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace browser;

// A text that no line of the forum holds.
constexpr const char kAbsentText[] = "quetzalcoatl's xylophone";

// The sample forum, or a generated one of the same size and shape when the
// samples are not there.
std::string SampleForumHostPath() {
    std::filesystem::path sample = TALVORN_SAMPLE_FORUM;
    if (std::filesystem::exists(sample)) {
        return sample.string();
    }
    std::filesystem::path generated = std::filesystem::temp_directory_path() / "bench-forum.for";
    std::ofstream out(generated, std::ios::binary | std::ios::trunc);
    for (int append = 0; append < 500; ++append) {
        out << "----- BIGTALK FORUM appended at 10:" << append % 60 << ":00 on 93/01/01 GMT\r\n"
            << "Subject: topic " << append % 40 << "\r\n";
        for (int line = 0; line < 29; ++line) {
            out << "A line of discussion text in the big forum, number " << line << " of append "
                << append << ".\r\n";
        }
    }
    return generated.string();
}

const std::string& ForumDosPath() {
    static const std::string path = [] {
        std::string dos;
        platform::DosPathFromHost(SampleForumHostPath(), dos);
        return dos;
    }();
    return path;
}

struct LoadedForum {
    std::unique_ptr<BrowserWindowData> window = std::make_unique<BrowserWindowData>();
    ReadResult last = ReadResult::Ok;
};

LoadedForum ReadForum() {
    LoadedForum forum;
    BrowserWindowData& d = *forum.window;
    std::snprintf(d.FileName, sizeof d.FileName, "%s", ForumDosPath().c_str());
    if (Reader(d, ReaderMode::Open) != ReadResult::Ok) {
        return forum;
    }
    ReadResult result;
    do {
        result = Reader(d, ReaderMode::ReadSegment);
    } while (result == ReadResult::Ok);
    Reader(d, ReaderMode::Close);
    forum.last = result;
    return forum;
}

// The plain way: read the whole file in 32 KB blocks into one buffer and
// record where every line starts.
std::size_t PlainSplit(std::string& buffer, std::vector<const char*>& starts) {
    platform::File file;
    platform::OpenMode mode;
    platform::OpenFile(ForumDosPath(), mode, file);
    buffer.clear();
    char block[kSegmentTextBytes];
    std::size_t got = 0;
    while (file.read(block, sizeof block, got) == platform::kOk && got > 0) {
        buffer.append(block, got);
    }
    starts.clear();
    const char* at = buffer.data();
    const char* end = at + buffer.size();
    while (at < end) {
        starts.push_back(at);
        const void* lineFeed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (lineFeed == nullptr) {
            break;
        }
        at = static_cast<const char*>(lineFeed) + 1;
    }
    return starts.size();
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

void BM_ReaderFullRead(benchmark::State& state) {
    std::string buffer;
    std::vector<const char*> starts;
    Clock::duration readerTime{};
    Clock::duration plainTime{};
    int lines = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        LoadedForum forum = ReadForum();
        Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(PlainSplit(buffer, starts));
        Clock::time_point t2 = Clock::now();
        readerTime += t1 - t0;
        plainTime += t2 - t1;
        lines = forum.window->LineCount;
        if (forum.last != ReadResult::Finished) {
            state.SkipWithError("the sample forum did not load whole");
            break;
        }
    }
    state.counters["lines"] = lines;
    state.counters["bytes"] = static_cast<double>(buffer.size());
    state.counters["ratio"] = Seconds(readerTime) / Seconds(plainTime);
}
BENCHMARK(BM_ReaderFullRead)->Unit(benchmark::kMillisecond);

void BM_FindLineNothingFound(benchmark::State& state) {
    LoadedForum forum = ReadForum();
    std::string buffer;
    std::vector<const char*> starts;
    PlainSplit(buffer, starts);
    const std::size_t needleLength = std::strlen(kAbsentText);
    Clock::duration searchTime{};
    Clock::duration plainTime{};
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        int column = -1;
        int found = FindLine(*forum.window, kAbsentText, false, false, 0, column);
        Clock::time_point t1 = Clock::now();
        const void* plain = memmem(buffer.data(), buffer.size(), kAbsentText, needleLength);
        Clock::time_point t2 = Clock::now();
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(plain);
        if (found != -1 || plain != nullptr) {
            state.SkipWithError("the absent text was found");
            break;
        }
        searchTime += t1 - t0;
        plainTime += t2 - t1;
    }
    state.counters["ratio"] = Seconds(searchTime) / Seconds(plainTime);
}
BENCHMARK(BM_FindLineNothingFound)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
