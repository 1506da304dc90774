// The forum reader and the case-insensitive line search on the large sample
// forum, each against the limit a plain program reaches on the same bytes:
// for the reader a raw open/read/memchr split of the file (no suite code in
// it), for the search memmem over the file's bytes.  Every ratio is the
// median of pairs that alternate which side runs first (bench/paired.h).

#include "bench/paired.h"
#include "browser/core/findline.h"
#include "browser/core/reader.h"
#include "browser/core/window_data.h"
#include "platform/dosfs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace browser;

// Texts that no line of the forum holds, of common and rare letters, short
// and long.
constexpr const char* kAbsentTexts[] = {
    "quetzalcoatl's xylophone",
    "internet",
    "the station",
    "neat tart",
    "@",
    "the station near the internet and the neat tart are not here",
};

// The sample forum, or a generated one of the same size and shape when the
// samples are not there.
std::string FindOrWriteSampleForum();

const std::string& SampleForumHostPath() {
    static const std::string path = FindOrWriteSampleForum();
    return path;
}

std::string FindOrWriteSampleForum() {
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

std::string DosPathOf(const std::string& hostPath) {
    std::string dos;
    platform::DosPathFromHost(hostPath, dos);
    return dos;
}

// The first 100 KB of the sample forum, cut after a line end: the size at
// which the fixed cost of a load shows.
const std::string& SmallForumHostPath() {
    static const std::string path = [] {
        constexpr std::size_t kSmallBytes = 100 * 1024;
        std::ifstream in(SampleForumHostPath(), std::ios::binary);
        std::string bytes(kSmallBytes, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        bytes.resize(bytes.rfind('\n') + 1);
        std::filesystem::path small = std::filesystem::temp_directory_path() / "bench-small.for";
        std::ofstream(small, std::ios::binary | std::ios::trunc) << bytes;
        return small.string();
    }();
    return path;
}

struct LoadedForum {
    std::unique_ptr<BrowserWindowData> window = std::make_unique<BrowserWindowData>();
    ReadResult last = ReadResult::Ok;
};

// Reads a forum whole into the window, as a load does.
void ReadInto(LoadedForum& forum, const std::string& dosPath) {
    BrowserWindowData& d = *forum.window;
    std::snprintf(d.FileName, sizeof d.FileName, "%s", dosPath.c_str());
    forum.last = Reader(d, ReaderMode::Open);
    if (forum.last != ReadResult::Ok) {
        return;
    }
    ReadResult result;
    do {
        result = Reader(d, ReaderMode::ReadSegment);
    } while (result == ReadResult::Ok);
    Reader(d, ReaderMode::Close);
    forum.last = result;
}

LoadedForum ReadForum(const std::string& dosPath) {
    LoadedForum forum;
    ReadInto(forum, dosPath);
    return forum;
}

// The limit: the whole file read with open/read in 32 KB blocks straight
// into one buffer (kept between runs, so neither zero-filled nor grown) and
// split into lines with memchr, nothing of the suite on the way.
struct RawBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
};

std::size_t RawSplit(const std::string& hostPath, RawBuffer& buffer,
                     std::vector<const char*>& starts) {
    constexpr std::size_t kBlock = 32768;
    starts.clear();
    buffer.size = 0;
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    for (;;) {
        if (buffer.capacity - buffer.size < kBlock) {
            const std::size_t grown = std::max<std::size_t>(2 * buffer.capacity, 4 * kBlock);
            auto bigger = std::make_unique_for_overwrite<char[]>(grown);
            std::memcpy(bigger.get(), buffer.bytes.get(), buffer.size);
            buffer.bytes = std::move(bigger);
            buffer.capacity = grown;
        }
        const ssize_t got = ::read(fd, buffer.bytes.get() + buffer.size, kBlock);
        if (got <= 0) {
            break;
        }
        buffer.size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    const char* at = buffer.bytes.get();
    const char* end = at + buffer.size;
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

// A whole read of a forum against the raw split of the same file.
void ReadAgainstRawSplit(benchmark::State& state, const std::string& hostPath, const char* path,
                         double goal) {
    const std::string dosPath = DosPathOf(hostPath);
    RawBuffer buffer;
    std::vector<const char*> starts;
    bench::PairedRatio pairs;
    int lines = 0;
    // One window, loaded again and again, as a browse window is.
    LoadedForum forum;
    for (auto _ : state) {
        pairs.Pair([&] { ReadInto(forum, dosPath); },
                   [&] { benchmark::DoNotOptimize(RawSplit(hostPath, buffer, starts)); });
        lines = forum.window->LineCount;
        if (forum.last != ReadResult::Finished) {
            state.SkipWithError("the forum did not load whole");
            return;
        }
    }
    state.counters["lines"] = lines;
    state.counters["bytes"] = static_cast<double>(buffer.size);
    bench::Record(state, path, pairs, goal);
}

void BM_ReaderFullRead(benchmark::State& state) {
    ReadAgainstRawSplit(state, SampleForumHostPath(), "reader: whole read of 1.2 MB vs raw split",
                        1.5);
}
BENCHMARK(BM_ReaderFullRead)->Unit(benchmark::kMillisecond);

void BM_ReaderLoad100KB(benchmark::State& state) {
    ReadAgainstRawSplit(state, SmallForumHostPath(), "reader: load of 100 KB vs raw split", 2.0);
}
BENCHMARK(BM_ReaderLoad100KB)->Unit(benchmark::kMicrosecond);

// Case-insensitive search for a text in no line against memmem over the
// file's bytes.  Arg: the text's index in kAbsentTexts.
void BM_FindLineNothingFound(benchmark::State& state) {
    const char* text = kAbsentTexts[state.range(0)];
    LoadedForum forum = ReadForum(DosPathOf(SampleForumHostPath()));
    RawBuffer buffer;
    std::vector<const char*> starts;
    RawSplit(SampleForumHostPath(), buffer, starts);
    const std::size_t textLength = std::strlen(text);
    bench::PairedRatio pairs;
    for (auto _ : state) {
        int found = 0;
        const void* plain = nullptr;
        pairs.Pair(
            [&] {
                int column = -1;
                found = FindLine(*forum.window, text, false, false, 0, column);
            },
            [&] { plain = memmem(buffer.bytes.get(), buffer.size, text, textLength); });
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(plain);
        if (found != -1 || plain != nullptr) {
            state.SkipWithError("the absent text was found");
            return;
        }
    }
    state.SetLabel(text);
    const std::string shown =
        textLength <= 24 ? text : std::to_string(textLength) + " letters of common ones";
    bench::Record(state, "find: \"" + shown + "\" vs memmem", pairs, 2.0);
}
BENCHMARK(BM_FindLineNothingFound)
    ->DenseRange(0, static_cast<int>(std::size(kAbsentTexts)) - 1)
    ->Unit(benchmark::kMicrosecond);

} // namespace

TALVORN_BENCH_MAIN();
