#pragma once

// The block of the fast-safe RAM semaphore's hand-over timing tests, as the
// test and its child processes lay it out: {FastSafeRamSem at 0, held flag
// at 16, release time at 24, take time at 32}, times in nanoseconds of the
// monotonic clock (the same in every process).

#include "platform/ipc.h"

#include <chrono>
#include <cstdint>

struct TimedSemBlock {
    platform::FastSafeRamSem sem;
    std::uint16_t pad;
    std::uint32_t held;
    std::uint32_t reserved;
    std::uint64_t releasedAt;
    std::uint64_t takenAt;
};

inline std::uint64_t NowNs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}
