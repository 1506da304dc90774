// The subject list of the large sample forum (about 1.2 MB), from the
// refresh to the painted list: the worker's pass over the forum, the answer
// to the dialog, the list box filled, laid out and painted.  Each build is
// paired with one pass of the line search over the same forum (a
// case-sensitive search for a text no line holds, as the list's own search
// for "Subject:" is case-sensitive), run just before or just after it, in
// turn; "ratio" is the median of the paired ratios (single pairs vary with
// the speed of this shared machine), goal at most 3, and the row of the
// closing table of all benchmarks.  "subjects_ms" and "findline_ms" are
// medians.

#include "bench/paired.h"
#include "browser/app/app_ids.h"
#include "browser/app/browse_window.h"
#include "browser/app/subject_dialog.h"
#include "browser/core/findline.h"
#include "browser/core/subjects.h"
#include "platform/dosfs.h"
#include "winsys/dialog.h"
#include "winsys/message.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kForum = "C:\\BIGTALK.FOR";
constexpr const char* kAbsentText = "quetzalcoatl's xylophone";
constexpr int kWaitLimitMs = 30000;
constexpr double kGoal = 3.0;

// A scratch drive C: holding the sample forum, and private settings.
void PrepareSetup() {
    const fs::path root = fs::temp_directory_path() / "talvorn-bench-subjects";
    fs::remove_all(root);
    for (const char* sub : {"c/TALVORN", "config", "data", "runtime"})
        fs::create_directories(root / sub);
    fs::permissions(root / "runtime", fs::perms::owner_all);
    fs::copy_file(TALVORN_SAMPLE_FORUM, root / "c" / "BIGTALK.FOR");
    setenv("TALVORN_DRIVES", ("C=" + (root / "c").string()).c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TALVORN_TEST", "1", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    platform::ReloadDriveMap();
}

// Handles messages, without sleeping between rounds, until done (the
// start only).
bool Spin(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::milliseconds(kWaitLimitMs);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        winsys::processPendingMessages();
    }
    return true;
}

// The dialog's procedure, watched: the message loop ends once the dialog
// has handled the worker's answer, so the wait for it is the loop's own.
// It also counts the items drawn since that answer: the list is shown once
// its items have been drawn.
winsys::WindowProc dialogProc = nullptr;
int itemsDrawn = 0;
winsys::MsgResult WatchDialog(winsys::Window dialog, winsys::Msg message, winsys::MsgParam mp1,
                              winsys::MsgParam mp2) {
    const winsys::MsgResult result = winsys::callProc(dialogProc, dialog, message, mp1, mp2);
    if (message == winsys::msg::DrawItem)
        itemsDrawn += 1;
    if (message == talvorn::UM_WORKDONE) {
        itemsDrawn = 0;
        winsys::postQuit(0);
    }
    return result;
}

double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_SubjectListAgainstOneFindLinePass(benchmark::State& state) {
    PrepareSetup();
    winsys::initialise();
    winsys::setMessageBoxesScripted(true);
    if (!talvorn::StartBrowser("C:\\TALVORN\\TALVORN.EXE", {kForum})) {
        state.SkipWithError("the browser did not start");
        return;
    }
    talvorn::BrowseWindow* window = nullptr;
    Spin([&] {
        window = talvorn::WindowOf(talvorn::Process().WindowTable[0]);
        return window != nullptr && window->data.AnalysisState.load() == 0 &&
               window->data.LineCount > 0;
    });
    talvorn::HandleCommand(*window, talvorn::CMD_SUBJECT_LIST);
    browser::BrowserWindowData& d = window->data;
    if (!Spin([&] { return d.SubjectsValid == 1; })) {
        state.SkipWithError("the subject list was not built");
        return;
    }
    const winsys::Window dialog = window->hwndSubjectDlg;
    const winsys::Window list = winsys::item(dialog, talvorn::ID_SUBJECT_LIST);

    dialogProc = winsys::subclassWindow(dialog, WatchDialog);
    // One refresh, timed from the button to the list on the screen: the
    // list lays out and paints its new items a round of messages after the
    // answer, and the clock stops only once they are drawn, so each refresh
    // pays for its own paint (and not the one before it).
    bool shown = true;
    const auto refresh = [&] {
        const auto start = Clock::now();
        winsys::send(dialog, winsys::msg::Command, talvorn::ID_SUBJECT_REFRESH,
                     winsys::makeParam(winsys::source::PushButton, 0));
        winsys::runMessageLoop();
        shown = Spin([] { return itemsDrawn > 0; });
        return Ms(Clock::now() - start);
    };
    const auto search = [&] {
        const auto start = Clock::now();
        int column = -1;
        const int found = browser::FindLine(d, kAbsentText, true, false, d.FirstLine, column);
        benchmark::DoNotOptimize(found);
        return Ms(Clock::now() - start);
    };
    bench::PairedRatio pairs;
    std::vector<double> subjects;
    std::vector<double> searches;
    std::vector<double> builds;
    for (auto _ : state) {
        // Which of the pair goes first alternates, so that neither always
        // finds the forum in the cache the other left.
        const bool subjectsFirst = pairs.OursFirstNext();
        double searchMs = subjectsFirst ? 0 : search();
        const double subjectMs = refresh();
        if (subjectsFirst)
            searchMs = search();
        if (d.SubjectsValid != 1 || !shown) {
            state.SkipWithError("the subject list was not shown");
            break;
        }
        subjects.push_back(subjectMs);
        searches.push_back(searchMs);
        pairs.Add(subjectMs, searchMs);
        // The list alone, on this thread, for the record.
        const auto b0 = Clock::now();
        benchmark::DoNotOptimize(browser::BuildSubjectList(d, false));
        builds.push_back(Ms(Clock::now() - b0));
    }
    state.counters["items"] =
        static_cast<double>(winsys::send(list, winsys::msg::ListQueryItemCount));
    state.counters["lines"] = d.LineCount;
    state.counters["subjects_ms"] = Median(subjects);
    state.counters["findline_ms"] = Median(searches);
    state.counters["build_ms"] = Median(builds);
    bench::Record(state, "subjects: BIGTALK.FOR list shown vs FindLine", pairs, kGoal);

    talvorn::ShutDownBrowser();
}
BENCHMARK(BM_SubjectListAgainstOneFindLinePass)->Unit(benchmark::kMillisecond)->Iterations(61);

} // namespace

TALVORN_BENCH_MAIN();
