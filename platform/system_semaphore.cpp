// Named system semaphores ("\SEM\name"): a flag one process sets and another
// clears, with waits until it is clear.
//
// State word (see Block), changed only atomically:
//   bit 0        set
//   bits 1..31   the setter's process id
//   bits 32..63  the low 32 bits of the setter's start time, so a recycled
//                process id is not taken for the setter
// A clear semaphore is 0.  Waiters sleep on the low half while it is set;
// Clear makes it 0 and wakes them all.

#include "platform/ipc.h"

#include "platform/ipc_internal.h"

namespace platform {

using namespace ipc_detail;

namespace {

constexpr std::string_view kSystemSemaphorePrefix = "\\SEM\\";
constexpr std::string_view kSystemSemaphoreKind = "sem";

std::uint64_t SetBy(const ProcessStamp& setter) {
    return std::uint64_t{static_cast<std::uint32_t>(setter.startTime)} << 32 |
           std::uint64_t{setter.pid} << 1 | kFlagBit;
}

bool SetterAlive(std::uint64_t state) {
    const ProcessStamp now = StampOfProcess(LowHalf(state) >> 1);
    return now.pid != 0 && static_cast<std::uint32_t>(now.startTime) == HighHalf(state);
}

} // namespace

Rc SystemSemaphore::Create(std::string_view name, SystemSemaphore& out) {
    return out.CreateNamed(name, kSystemSemaphorePrefix, kSystemSemaphoreKind, kAlreadyExists);
}

Rc SystemSemaphore::Open(std::string_view name, SystemSemaphore& out) {
    return out.OpenNamed(name, kSystemSemaphorePrefix, kSystemSemaphoreKind);
}

Rc SystemSemaphore::Set() {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    __atomic_store_n(&block_->state, SetBy(StampOfThisProcess()), __ATOMIC_SEQ_CST);
    return kOk;
}

Rc SystemSemaphore::Clear() {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    if (__atomic_exchange_n(&block_->state, 0, __ATOMIC_SEQ_CST) != 0) {
        FutexWakeAll(FutexWordOf(block_));
    }
    return kOk;
}

Rc SystemSemaphore::WaitUntilClear(std::int32_t timeoutMs) {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    const WaitClock clock(timeoutMs);
    for (;;) {
        std::uint64_t state = LoadState(block_);
        if ((state & kFlagBit) == 0) {
            return kOk;
        }
        if (!SetterAlive(state)) {
            // Set by a process that ended without clearing it.  Only this
            // setting is cleared: a Set or Clear meanwhile stands.
            if (__atomic_compare_exchange_n(&block_->state, &state, 0, false, __ATOMIC_SEQ_CST,
                                            __ATOMIC_SEQ_CST)) {
                FutexWakeAll(FutexWordOf(block_));
                return kSemaphoreOwnerDied;
            }
            continue;
        }
        const std::int32_t slice = clock.NextSlice();
        if (slice == 0) {
            return kSemaphoreTimeout;
        }
        FutexWait(FutexWordOf(block_), LowHalf(state), slice);
    }
}

bool SystemSemaphore::IsSet() const {
    return FlagIsUp();
}

} // namespace platform
