// Waiting on a word in shared memory: futex waits and wakes, and the clock
// that cuts a wait into liveness slices.

#include "platform/ipc.h"

#include "platform/ipc_internal.h"

#include <cerrno>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::ipc_detail {

// Shared futexes (not FUTEX_PRIVATE_FLAG): the word may be mapped by several
// processes.  A sleep without a time limit sets no timer.
bool FutexWait(std::uint32_t* word, std::uint32_t expected, std::int32_t ms) {
    const timespec relative{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    return syscall(SYS_futex, word, FUTEX_WAIT, expected, ms < 0 ? nullptr : &relative, nullptr,
                   0) != 0 &&
           errno == ETIMEDOUT;
}

void FutexWakeOne(std::uint32_t* word) {
    syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void FutexWakeAll(std::uint32_t* word) {
    syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

timespec DeadlineAfter(std::int32_t ms) {
    timespec deadline = Now();
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A wait without a time limit reads no clock.
WaitClock::WaitClock(std::int32_t timeoutMs)
    : forever_(timeoutMs < 0), deadline_(timeoutMs < 0 ? timespec{} : DeadlineAfter(timeoutMs)) {}

std::int32_t WaitClock::NextSlice() const {
    if (forever_) {
        return kLivenessSliceMs;
    }
    const timespec now = Now();
    if (!Before(now, deadline_)) {
        return 0;
    }
    // Rounded up, so a wait never ends a little before its time.
    const long left = (deadline_.tv_sec - now.tv_sec) * 1000L +
                      (deadline_.tv_nsec - now.tv_nsec + 999999L) / 1000000L;
    return static_cast<std::int32_t>(left < kLivenessSliceMs ? left : kLivenessSliceMs);
}

} // namespace platform::ipc_detail
