// Work a window's first picture does not need (the items of its pull-down
// menus, the process's registration on the bus): it runs just after the
// first paint of any window of the process, behind it on the message queue,
// or at the latest a short while after it was deferred when nothing paints
// (a process whose windows stay hidden).  Whoever needs the result sooner
// does the work itself at that moment; each piece of work does nothing when
// it is done already.
#include "winsys/core_internal.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace winsys::detail {

namespace {

// Long enough for a program's first window to paint on a loaded machine,
// short enough that a process with hidden windows registers soon.
constexpr int kDeferredWorkLatestMs = 50;

struct DeferredWork {
    std::vector<std::function<void()>> waiting;
    bool painted = false;     // a window of the process has painted
    bool runPosted = false;   // a run of the waiting work is on the queue
    bool latestArmed = false; // the timer for processes that never paint
};

DeferredWork& deferred() {
    static DeferredWork work;
    return work;
}

void runWaitingWork() {
    DeferredWork& work = deferred();
    work.runPosted = false;
    std::vector<std::function<void()>> due = std::move(work.waiting);
    work.waiting.clear();
    for (const std::function<void()>& piece : due)
        piece();
}

void postRun() {
    DeferredWork& work = deferred();
    if (work.runPosted || work.waiting.empty() || QCoreApplication::instance() == nullptr)
        return;
    work.runPosted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), runWaitingWork);
}

} // namespace

void deferPastFirstPaint(std::function<void()> piece) {
    DeferredWork& work = deferred();
    work.waiting.push_back(std::move(piece));
    if (work.painted) {
        postRun();
        return;
    }
    if (!work.latestArmed && QCoreApplication::instance() != nullptr) {
        work.latestArmed = true;
        QTimer::singleShot(kDeferredWorkLatestMs, QCoreApplication::instance(), [] {
            deferred().latestArmed = false;
            runWaitingWork();
        });
    }
}

void notePainted() {
    DeferredWork& work = deferred();
    if (work.painted)
        return;
    work.painted = true;
    postRun();
}

} // namespace winsys::detail
