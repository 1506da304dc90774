// Fast-safe RAM semaphores: the out-of-line halves of request and release
// (the uncontended ones are inline in ipc.h).  Waiters sleep on the
// semaphore word; one whose slice ends looks whether the owner thread still
// runs and takes the semaphore over from a dead one.
//
// Why a release by a plain store loses no wake-up.  The owner frees the word
// and then reads the waiter count; a waiter raises the count and then reads
// the word (its compare-and-swap, its futex wait).  Each side must see the
// other's write, or the waiter could sleep on a word that is already free
// while the owner saw no one to wake.  A processor may let the owner's read
// of the count pass its store to the word, so the waiter puts a barrier into
// the owner instead: between raising the count and reading the word it asks
// the system for a memory barrier in every running thread of every process
// registered for it (membarrier, global expedited).  Threads that do not
// run at that moment pass a full barrier when they are switched out and in.
// That barrier falls at some point of the owner's release:
//   - before the owner reads the count: the count was raised before the
//     barrier, so the owner sees it and wakes the waiter;
//   - after the owner has read the count: its store to the word came before
//     and is visible when the barrier returns, so the waiter sees the word
//     free (or owned anew) and does not sleep on the old owner.
// This holds only for owners in registered processes.  A process that
// could not register frees the word by an exchange, a full barrier of its
// own, so it and the waiter's atomic increment form a plain Dekker pair.
// The waiter keeps the count raised for its whole wait, so one barrier at
// the start serves every later round: any release after it reads the count
// after the barrier.

#include "platform/ipc.h"

#include "platform/ipc_internal.h"

#include <cstdlib>
#include <cstring>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

using namespace ipc_detail;

std::uint32_t ipc_detail::g_storeReleasePid = 0;

namespace {

constexpr std::uint16_t kMaxNesting = 0xFFFF;
// Set (to anything) in the environment, this process frees the word by an
// exchange and does not register for barriers.
constexpr const char* kByExchangeSwitch = "TALVORN_FSRSEM_BY_EXCHANGE";

// The process that last tried to register (a forked child tries again).
std::uint32_t g_registrationTriedPid = 0;

bool ValidRecord(const FastSafeRamSem* sem) {
    return sem != nullptr && reinterpret_cast<std::uintptr_t>(sem) % 4 == 0 &&
           sem->cb == kFastSafeRamSemLength;
}

void BecomeOwner(FastSafeRamSem* sem) {
    sem->nesting = 1;
}

long Membarrier(int command) {
    return syscall(SYS_membarrier, command, 0, 0);
}

// Once per process: registered, its releases may free the word by a store.
void RegisterForStoreRelease() {
    const std::uint32_t pid = ThisProcessId();
    if (__atomic_load_n(&g_registrationTriedPid, __ATOMIC_RELAXED) == pid) {
        return;
    }
    __atomic_store_n(&g_registrationTriedPid, pid, __ATOMIC_RELAXED);
    if (std::getenv(kByExchangeSwitch) != nullptr) {
        return;
    }
    const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
    if (supported > 0 && (supported & MEMBARRIER_CMD_GLOBAL_EXPEDITED) != 0 &&
        Membarrier(MEMBARRIER_CMD_REGISTER_GLOBAL_EXPEDITED) == 0) {
        __atomic_store_n(&g_storeReleasePid, pid, __ATOMIC_RELEASE);
    }
}

// Registered as the library loads, while the process most likely has one
// thread: registering a process with several threads waits for a grace
// period of the scheduler (milliseconds), which no start should pay.  A
// forked child registers on its first initialisation or release.
[[maybe_unused]] const bool g_registeredAtLoad = (RegisterForStoreRelease(), true);

// A waiter, counted in the record for as long as it waits.
class CountedWaiter {
public:
    explicit CountedWaiter(FastSafeRamSem* sem) : count_(WaiterCount(sem)) {
        __atomic_add_fetch(count_, 1, __ATOMIC_SEQ_CST);
        // Where the system has no such barrier no process registered, so
        // every release is an exchange.
        Membarrier(MEMBARRIER_CMD_GLOBAL_EXPEDITED);
    }
    ~CountedWaiter() { __atomic_sub_fetch(count_, 1, __ATOMIC_RELEASE); }
    CountedWaiter(const CountedWaiter&) = delete;
    CountedWaiter& operator=(const CountedWaiter&) = delete;

private:
    std::uint16_t* count_;
};

// The last release: frees the word and wakes one waiter if any is counted.
void FreeAndWake(FastSafeRamSem* sem) {
    std::uint32_t* word = SemaphoreWord(sem);
    if (!ReleasesByStore()) {
        ReleaseByExchange(sem);
        return;
    }
    __atomic_store_n(word, 0, __ATOMIC_RELEASE);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (__atomic_load_n(WaiterCount(sem), __ATOMIC_RELAXED) != 0) {
        FutexWakeOne(word);
    }
}

} // namespace

void ipc_detail::WakeOneWaiter(std::uint32_t* word) {
    FutexWakeOne(word);
}

void ipc_detail::ReleaseByExchange(FastSafeRamSem* sem) {
    std::uint32_t* word = SemaphoreWord(sem);
    __atomic_exchange_n(word, 0, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(WaiterCount(sem), __ATOMIC_SEQ_CST) != 0) {
        FutexWakeOne(word);
    }
    RegisterForStoreRelease();
}

void InitFastSafeRamSem(FastSafeRamSem* sem) {
    std::memset(static_cast<void*>(sem), 0, sizeof *sem);
    sem->cb = kFastSafeRamSemLength;
    RegisterForStoreRelease();
}

Rc ipc_detail::RequestFastSafeRamSemSlow(FastSafeRamSem* sem, std::int32_t timeoutMs) {
    if (!ValidRecord(sem)) {
        return kInvalidParameter;
    }
    std::uint32_t* word = SemaphoreWord(sem);
    const std::uint32_t me = ThisThreadId();
    std::uint32_t expected = __atomic_load_n(word, __ATOMIC_RELAXED);
    if (expected == me) {
        if (sem->nesting == kMaxNesting) {
            return kTooManySemaphoreRequests;
        }
        ++sem->nesting;
        return kOk;
    }
    expected = 0;
    if (__atomic_compare_exchange_n(word, &expected, me, false, __ATOMIC_ACQUIRE,
                                    __ATOMIC_RELAXED)) {
        BecomeOwner(sem);
        return kOk;
    }
    const WaitClock clock(timeoutMs);
    if (clock.NextSlice() == 0) {
        return kSemaphoreTimeout;
    }
    const CountedWaiter counted(sem);
    for (;;) {
        expected = 0;
        if (__atomic_compare_exchange_n(word, &expected, me, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
            BecomeOwner(sem);
            return kOk;
        }
        const std::int32_t slice = clock.NextSlice();
        if (slice == 0) {
            return kSemaphoreTimeout;
        }
        // Sleeps only while the owner seen still holds it.
        if (!FutexWait(word, expected, slice)) {
            continue;
        }
        // The owner may have died holding it: take it over.
        const std::uint32_t owner = __atomic_load_n(word, __ATOMIC_SEQ_CST);
        expected = owner;
        if (owner != 0 && !ThreadAlive(owner) &&
            __atomic_compare_exchange_n(word, &expected, me, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
            BecomeOwner(sem);
            return kSemaphoreOwnerDied;
        }
    }
}

Rc ipc_detail::ReleaseFastSafeRamSemSlow(FastSafeRamSem* sem) {
    if (!ValidRecord(sem)) {
        return kInvalidParameter;
    }
    if (__atomic_load_n(SemaphoreWord(sem), __ATOMIC_RELAXED) != ThisThreadId() ||
        sem->nesting == 0) {
        return kNotOwner;
    }
    if (--sem->nesting > 0) {
        return kOk;
    }
    FreeAndWake(sem);
    return kOk;
}

} // namespace platform
