// The browser's start with a fast start (a forum of about 1.2 MB whose stored
// position lies in its second half) against the start of the smallest
// windowed program, both as whole processes; and a full scroll of that
// forum from top to bottom by Page Down, per page.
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

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kForum = "C:\\FORA\\PCTOOLS\\BIGTALK.FOR";
constexpr const char* kSecondHalfAppend = "600";

std::string BinDirectory() {
    return platform::ProgramDirectory() + "/";
}

// A scratch drive C: with the sample fora and a reading position in the
// second half of the big forum.
void PrepareSetup() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const fs::path root = fs::temp_directory_path() / "talvorn-bench";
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
    platform::RunProgram(BinDirectory() + "tvdemo", {kForum, kSecondHalfAppend}, 60000, exitCode);
}

double RunMs(const std::string& program, const std::vector<std::string>& args) {
    int exitCode = 0;
    const auto start = Clock::now();
    platform::RunProgram(program, args, 60000, exitCode);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Both starts in one run, alternating, so that both see the same machine.
void BM_StartToFirstPaintedAppend(benchmark::State& state) {
    PrepareSetup();
    double bare = 0;
    double browser = 0;
    for (auto _ : state) {
        const double bareMs = RunMs(BinDirectory() + "talvorn_bare_window", {});
        setenv("TALVORN_EXIT_ON_FIRST_APPEND", "1", 1);
        const double browserMs = RunMs(BinDirectory() + "talvorn", {kForum});
        unsetenv("TALVORN_EXIT_ON_FIRST_APPEND");
        bare += bareMs;
        browser += browserMs;
        state.SetIterationTime(browserMs / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bare / n;
    state.counters["talvorn_ms"] = browser / n;
    state.counters["ratio"] = browser / bare;
}
BENCHMARK(BM_StartToFirstPaintedAppend)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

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

BENCHMARK_MAIN();
