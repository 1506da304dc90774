// The browser's start with a fast start (a forum of about 1.2 MB whose stored
// position is an append in its middle, and as a second case its last
// append) against the start of a plain Qt Widgets program that paints the
// same first page, both as whole processes; and a full scroll of that forum
// from top to bottom by Page Down, per page.
#include "bench/paired.h"
#include "browser/app/app_ids.h"
#include "browser/app/browse_window.h"
#include "platform/dosfs.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "winsys/message.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kForum = "C:\\FORA\\TOOLERY\\BIGTALK.FOR";
// Appends of the sample forum (505 of them): one in the middle, and one
// past the end, which positions at the last.
constexpr int kMiddleAppend = 250;
constexpr int kPastTheLastAppend = 600;

std::string BinDirectory() {
    return platform::ProgramDirectory() + "/";
}

fs::path SetupRoot() {
    return fs::temp_directory_path() / "talvorn-bench";
}

fs::path ForumHostPath() {
    return SetupRoot() / "c" / "FORA" / "TOOLERY" / "BIGTALK.FOR";
}

// The byte offset of append `append` (from 1; the last one when the forum
// has fewer), found by its header line.
long long AppendOffset(int append) {
    std::ifstream in(ForumHostPath(), std::ios::binary);
    std::string line;
    long long offset = 0;
    long long found = 0;
    int seen = 0;
    while (std::getline(in, line)) {
        if (line.rfind("----- ", 0) == 0 && line.find(" appended at ") != std::string::npos) {
            found = offset;
            if (++seen == append) {
                break;
            }
        }
        offset += static_cast<long long>(line.size()) + 1;
    }
    return found;
}

// A scratch drive C: with the sample fora and a reading position at
// append `append` of the big forum.
void PrepareSetup(int append = kPastTheLastAppend) {
    static int prepared = 0;
    if (prepared == append)
        return;
    prepared = append;
    const fs::path root = SetupRoot();
    fs::remove_all(root);
    fs::create_directories(root / "c");
    fs::create_directories(root / "config");
    fs::create_directories(root / "data");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    fs::path samples = fs::path(TALVORN_SOURCE_DIR) / "samples" / "fora";
    fs::copy(samples, root / "c" / "FORA", fs::copy_options::recursive);
    setenv("TALVORN_DRIVES", ("C=" + (root / "c").string()).c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("DPATH", "C:\\FORA", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TALVORN_TEST", "1", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    platform::ReloadDriveMap();
    int exitCode = 0;
    platform::RunProgram(BinDirectory() + "tvdemo", {kForum, std::to_string(append)}, 60000,
                         exitCode);
}

constexpr int kRunLimitMs = 60000;

// Starts a program and times it from before the start to the moment it
// says on its standard output that it has painted (both programs do so
// just before they end), waiting on the pipe without polling so that the
// time is exact; the program's ending is not timed (on this machine it
// varies by milliseconds with what its other threads were doing).  A
// program that has not painted after kRunLimitMs is killed; its time is
// then negative, as it is when the program ends without saying so.
double RunMs(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int said[2];
    if (pipe2(said, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, said[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const auto start = Clock::now();
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(said[1]);
    if (error != 0) {
        close(said[0]);
        return -1;
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::milliseconds(kRunLimitMs), [&] { return done; }))
            kill(pid, SIGKILL);
    });
    char first = 0;
    ssize_t got = 0;
    while ((got = read(said[0], &first, 1)) < 0 && errno == EINTR) {
    }
    const auto painted = Clock::now();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(said[0]);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    if (got != 1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(painted - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double RunPlain(long long offset) {
    return RunMs(BinDirectory() + "talvorn_plain_window",
                 {ForumHostPath().string(), std::to_string(offset)});
}

double RunBrowser() {
    setenv("TALVORN_EXIT_ON_FIRST_APPEND", "1", 1);
    const double ms = RunMs(BinDirectory() + "talvorn", {kForum});
    unsetenv("TALVORN_EXIT_ON_FIRST_APPEND");
    return ms;
}

// Both starts in one run, alternating which goes first, so that both see
// the same machine; one untimed start of each first fills the caches.  The
// ratio is the median of the ratios of the two starts of each pair, which
// run back to back.  Arg: the append of the stored position.
void BM_StartToFirstPaintedAppend(benchmark::State& state) {
    const int append = static_cast<int>(state.range(0));
    PrepareSetup(append);
    const long long offset = AppendOffset(append);
    if (RunPlain(offset) < 0 || RunBrowser() < 0) {
        state.SkipWithError("a program did not start and end by itself");
        return;
    }
    std::vector<double> plain;
    std::vector<double> browser;
    bench::PairedRatio pairs;
    for (auto _ : state) {
        const bool plainFirst = pairs.OursFirstNext() == false;
        const double first = plainFirst ? RunPlain(offset) : RunBrowser();
        const double second = plainFirst ? RunBrowser() : RunPlain(offset);
        const double plainMs = plainFirst ? first : second;
        const double browserMs = plainFirst ? second : first;
        if (plainMs < 0 || browserMs < 0) {
            state.SkipWithError("a program did not start and end by itself");
            return;
        }
        plain.push_back(plainMs);
        browser.push_back(browserMs);
        pairs.Add(browserMs, plainMs);
        state.SetIterationTime(browserMs / 1000.0);
    }
    state.counters["plain_ms"] = Median(plain);
    state.counters["talvorn_ms"] = Median(browser);
    bench::Record(state,
                  append == kMiddleAppend ? "start: middle append vs plain Qt program"
                                          : "start: last append vs plain Qt program",
                  pairs, 1.3);
}
BENCHMARK(BM_StartToFirstPaintedAppend)
    ->Arg(kMiddleAppend)
    ->Arg(kPastTheLastAppend)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(61);

// Ctrl+Home, then Page Down until the end of the forum; time per page.
void BM_FullScrollByPageDown(benchmark::State& state) {
    PrepareSetup();
    winsys::initialise();
    winsys::setMessageBoxesScripted(true);
    if (!talvorn::StartBrowser("C:\\TALVORN\\TALVORN.EXE", {kForum})) {
        state.SkipWithError("the browser did not start");
        return;
    }
    winsys::processMessagesUntil(
        [] {
            auto* w = talvorn::WindowOf(talvorn::Process().WindowTable[0]);
            return w != nullptr && w->data.AnalysisState.load() == 0 && w->data.LineCount > 0;
        },
        30000);
    talvorn::BrowseWindow& window = *talvorn::WindowOf(talvorn::Process().WindowTable[0]);
    if (window.data.OneAppend)
        talvorn::HandleCommand(window, talvorn::CMD_ONE_APPEND); // the whole forum
    winsys::setWindowPos(window.hwndFrame, 60, 60, 820, 600);
    winsys::processPendingMessages();
    long pages = 0;
    for (auto _ : state) {
        winsys::testdrive::pressKey(window.hwndClient, 0, winsys::vkey::Home,
                                    winsys::keyflag::Ctrl);
        winsys::processPendingMessages();
        while (window.data.TopLine < window.data.TopMax) {
            winsys::testdrive::pressKey(window.hwndClient, 0, winsys::vkey::PageDown);
            winsys::processPendingMessages();
            ++pages;
        }
    }
    state.counters["pages"] = benchmark::Counter(static_cast<double>(pages) / state.iterations());
    state.counters["per_page"] = benchmark::Counter(
        static_cast<double>(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    talvorn::ShutDownBrowser();
}
BENCHMARK(BM_FullScrollByPageDown)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

TALVORN_BENCH_MAIN();
