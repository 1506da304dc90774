// Fast-safe RAM semaphores: the out-of-line halves of request and release
// (the uncontended ones are inline in ipc.h).  Waiters sleep on the
// semaphore word; one whose slice ends looks whether the owner thread still
// runs and takes the semaphore over from a dead one.

#include "platform/ipc.h"

#include "platform/ipc_internal.h"

#include <cstring>

namespace platform {

using namespace ipc_detail;

namespace {

constexpr std::uint32_t kWaitersBit = 0x80000000u;
constexpr std::uint32_t kOwnerMask = 0x7FFFFFFFu;
constexpr std::uint16_t kMaxNesting = 0xFFFF;

bool ValidRecord(const FastSafeRamSem* sem) {
    return sem != nullptr && reinterpret_cast<std::uintptr_t>(sem) % 4 == 0 &&
           sem->cb == kFastSafeRamSemLength;
}

void BecomeOwner(FastSafeRamSem* sem, std::uint32_t me) {
    sem->ownerPid = static_cast<std::uint16_t>(ThisProcessId());
    sem->ownerTid = static_cast<std::uint16_t>(me);
    sem->nesting = 1;
}

} // namespace

void ipc_detail::WakeOneWaiter(std::uint32_t* word) {
    FutexWakeOne(word);
}

void InitFastSafeRamSem(FastSafeRamSem* sem) {
    std::memset(static_cast<void*>(sem), 0, sizeof *sem);
    sem->cb = kFastSafeRamSemLength;
}

Rc ipc_detail::RequestFastSafeRamSemSlow(FastSafeRamSem* sem, std::int32_t timeoutMs) {
    if (!ValidRecord(sem)) {
        return kInvalidParameter;
    }
    std::uint32_t* word = SemaphoreWord(sem);
    const std::uint32_t me = ThisThreadId();
    std::uint32_t current = __atomic_load_n(word, __ATOMIC_RELAXED);
    if ((current & kOwnerMask) == me) {
        if (sem->nesting == kMaxNesting) {
            return kTooManySemaphoreRequests;
        }
        ++sem->nesting;
        return kOk;
    }
    std::uint32_t free = 0;
    if (__atomic_compare_exchange_n(word, &free, me, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        BecomeOwner(sem, me);
        return kOk;
    }
    const WaitClock clock(timeoutMs);
    // Once this thread has waited it takes the word with the waiters bit, so
    // that its own release wakes whoever else may still wait.
    std::uint32_t taken = me;
    for (;;) {
        std::uint32_t expected = 0;
        if (__atomic_compare_exchange_n(word, &expected, taken, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            BecomeOwner(sem, me);
            return kOk;
        }
        current = expected;
        if ((current & kWaitersBit) == 0) {
            if (!__atomic_compare_exchange_n(word, &expected, current | kWaitersBit, false,
                                             __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
                continue;
            }
            current |= kWaitersBit;
        }
        const std::int32_t slice = clock.NextSlice();
        if (slice == 0) {
            return kSemaphoreTimeout;
        }
        const bool timedOut = FutexWait(word, current, slice);
        taken = me | kWaitersBit;
        if (!timedOut) {
            continue;
        }
        // The owner may have died holding it: take it over.
        expected = __atomic_load_n(word, __ATOMIC_RELAXED);
        const std::uint32_t owner = expected & kOwnerMask;
        if (owner != 0 && !ThreadAlive(owner) &&
            __atomic_compare_exchange_n(word, &expected, me | kWaitersBit, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            BecomeOwner(sem, me);
            return kSemaphoreOwnerDied;
        }
    }
}

Rc ipc_detail::ReleaseFastSafeRamSemSlow(FastSafeRamSem* sem) {
    if (!ValidRecord(sem)) {
        return kInvalidParameter;
    }
    std::uint32_t* word = SemaphoreWord(sem);
    const std::uint32_t me = ThisThreadId();
    if ((__atomic_load_n(word, __ATOMIC_RELAXED) & kOwnerMask) != me || sem->nesting == 0) {
        return kNotOwner;
    }
    if (--sem->nesting > 0) {
        return kOk;
    }
    sem->ownerPid = 0;
    sem->ownerTid = 0;
    if (__atomic_exchange_n(word, 0, __ATOMIC_RELEASE) & kWaitersBit) {
        FutexWakeOne(word);
    }
    return kOk;
}

} // namespace platform
