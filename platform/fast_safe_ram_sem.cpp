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
//
// Why a record biased to its owner is never held twice.  Biased to T, the
// record is held while `reserved` is not 0, and only T writes `reserved`.
// T's request stores 1 into it and then reads the waiter count and the word
// again; it owns the record only when the count is 0 and the word is still
// biased to it, and otherwise gives the claim up (stores 0, wakes) and takes
// the slow path.  A revoker R raises the count, asks for the barrier, and
// only then reads `reserved`; it takes the record (compare-and-swap of the
// word to kNoBias | R) only while `reserved` is 0.  The barrier falls at
// some point of T's request:
//   - after T's store of 1: R reads 1 (or a later value of T's) and waits,
//     and T's release, which comes after the barrier, sees the count and
//     wakes R; if R reads the 0 of a release, T's next claim comes after
//     the barrier, which is the second case;
//   - before it: T's reads see R's raised count and T gives up, or they see
//     a count R lowered again when it was done, and R lowers it only after
//     its compare-and-swap (release order; T's reads are acquire), so T sees
//     the word changed and gives up.
// Looking at the word as well closes the second case: a revoker that had
// taken the record and left while T was switched out between its first
// look at the word and its store would otherwise let T in beside it.  R
// waits for T's release on the record's first 32-bit word (cb and
// `reserved`), which every claim, give-up and release of T changes; a
// futex wait compares it with the value R read, so no wake-up falls between
// R's look and its sleep.  T's release wakes every revoker (the bias goes
// once, so this is rare).  A biased owner that dies holding the record
// leaves `reserved` standing: a waiter whose slice ends finds T gone, takes
// the record over by the compare-and-swap and only then clears `reserved`
// (T can no longer write it).  The owner's side is only safe in a process
// registered for the barrier, so only such a process gives a record back
// biased, and only a thread that did so has its bias key (t_biasKey) set
// and claims a biased record without a locked instruction; a thread
// without the key that finds a record biased to its own id (a dead
// thread's id reused, in a forked child or an unregistered process) treats
// it as anyone else's, and takes it over if the claim still stands.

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

// The record's first 32-bit word: cb and the biased owner's nesting count.
std::uint32_t* FirstWord(FastSafeRamSem* sem) {
    return reinterpret_cast<std::uint32_t*>(sem);
}

std::uint16_t BiasedNestingOf(std::uint32_t firstWord) {
    return static_cast<std::uint16_t>(firstWord >> 16);
}

bool IsFree(std::uint32_t word) {
    return word == 0 || word == kNoBias;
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
        // every release is an exchange and no record is biased.
        Membarrier(MEMBARRIER_CMD_GLOBAL_EXPEDITED);
    }
    ~CountedWaiter() { __atomic_sub_fetch(count_, 1, __ATOMIC_RELEASE); }
    CountedWaiter(const CountedWaiter&) = delete;
    CountedWaiter& operator=(const CountedWaiter&) = delete;

private:
    std::uint16_t* count_;
};

// Gives the word back as `freeValue` by an exchange (a full barrier) and
// wakes a waiter if there is one; then registers this process for store
// releases if it has not tried yet.
void ReleaseByExchange(FastSafeRamSem* sem, std::uint32_t freeValue) {
    std::uint32_t* word = SemaphoreWord(sem);
    __atomic_exchange_n(word, freeValue, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(WaiterCount(sem), __ATOMIC_SEQ_CST) != 0) {
        FutexWakeOne(word);
    }
    RegisterForStoreRelease();
}

// The biased owner's last release.
void GiveBackBiased(FastSafeRamSem* sem) {
    __atomic_store_n(BiasedNesting(sem), 0, __ATOMIC_RELEASE);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (__atomic_load_n(WaiterCount(sem), __ATOMIC_RELAXED) != 0) {
        WakeRevokers(sem);
    }
}

// What a look at the record while waiting for it came to.
enum class Look {
    Taken,     // the caller owns it now
    TakenOver, // the caller took it over from a dead owner
    Changed,   // the word changed under the look: look again
    Wait,      // held: sleep on `waitWord` while it holds `waitValue`
};

struct Sighting {
    Look look;
    std::uint32_t* waitWord = nullptr;
    std::uint32_t waitValue = 0;
};

// Takes the word from `seen` to `value` (the caller becomes the owner).
bool Take(std::uint32_t* word, std::uint32_t seen, std::uint32_t value) {
    return __atomic_compare_exchange_n(word, &seen, value, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST);
}

// Clears the nesting count a dead biased owner left (after the record was
// taken from it, so no one else writes it) and wakes the threads that still
// sleep on it, to look again.
void ClearDeadClaim(FastSafeRamSem* sem) {
    __atomic_store_n(BiasedNesting(sem), 0, __ATOMIC_RELEASE);
    FutexWakeAll(FirstWord(sem));
}

// One look of a counted waiter (the barrier is behind it) at a record
// biased to `seen`'s thread: it takes the bias away while the biased owner
// does not hold it, and otherwise waits for the owner's release.  A thread
// of an unregistered process that finds its own id here finds a dead
// thread's claim (it never claims a biased record itself).
Sighting LookAtBiased(FastSafeRamSem* sem, std::uint32_t seen, std::uint32_t me) {
    std::uint32_t* word = SemaphoreWord(sem);
    const std::uint32_t first = __atomic_load_n(FirstWord(sem), __ATOMIC_SEQ_CST);
    if (BiasedNestingOf(first) == 0 || (seen & kThreadMask) == me) {
        if (!Take(word, seen, kNoBias | me)) {
            return {Look::Changed};
        }
        BecomeOwner(sem);
        if (BiasedNestingOf(first) == 0) {
            return {Look::Taken};
        }
        ClearDeadClaim(sem);
        return {Look::TakenOver};
    }
    return {Look::Wait, FirstWord(sem), first};
}

// One look of a counted waiter at the record; `seen` is its word.
Sighting LookAt(FastSafeRamSem* sem, std::uint32_t seen, std::uint32_t me) {
    std::uint32_t* word = SemaphoreWord(sem);
    if (IsFree(seen)) {
        if (!Take(word, seen, seen | me)) {
            return {Look::Changed};
        }
        BecomeOwner(sem);
        return {Look::Taken};
    }
    if ((seen & kBiased) != 0) {
        return LookAtBiased(sem, seen, me);
    }
    return {Look::Wait, word, seen};
}

// After a slice slept out: takes the record over when the thread that holds
// it (as `seen`) is gone.
bool TakeOverFromDead(FastSafeRamSem* sem, std::uint32_t seen, std::uint32_t me) {
    const std::uint32_t owner = seen & kThreadMask;
    if (owner == 0 || ThreadAlive(owner)) {
        return false;
    }
    if ((seen & kBiased) != 0) {
        // Given back before it ended: taken without a takeover on the next look.
        if (__atomic_load_n(BiasedNesting(sem), __ATOMIC_SEQ_CST) == 0 ||
            !Take(SemaphoreWord(sem), seen, kNoBias | me)) {
            return false;
        }
        ClearDeadClaim(sem);
    } else if (!Take(SemaphoreWord(sem), seen, (seen & kNoBias) | me)) {
        return false;
    }
    BecomeOwner(sem);
    return true;
}

// The requests of the owner itself: a nested one (kOk, or
// kTooManySemaphoreRequests at the limit); kNotOwner when the caller does
// not hold the record.
Rc RequestAgain(FastSafeRamSem* sem, std::uint32_t seen, std::uint32_t me) {
    if (seen == t_biasKey) {
        const std::uint16_t nesting = __atomic_load_n(BiasedNesting(sem), __ATOMIC_RELAXED);
        if (nesting == 0) {
            return kNotOwner;
        }
        if (nesting == kMaxNesting) {
            return kTooManySemaphoreRequests;
        }
        __atomic_store_n(BiasedNesting(sem), nesting + 1, __ATOMIC_RELAXED);
        return kOk;
    }
    if ((seen & ~kNoBias) == me && sem->nesting != 0) {
        if (sem->nesting == kMaxNesting) {
            return kTooManySemaphoreRequests;
        }
        ++sem->nesting;
        return kOk;
    }
    return kNotOwner;
}

} // namespace

void ipc_detail::WakeOneWaiter(std::uint32_t* word) {
    FutexWakeOne(word);
}

void ipc_detail::WakeRevokers(FastSafeRamSem* sem) {
    FutexWakeAll(FirstWord(sem));
}

Rc ipc_detail::BackOffAndRequest(FastSafeRamSem* sem, std::int32_t timeoutMs) {
    __atomic_store_n(BiasedNesting(sem), 0, __ATOMIC_RELEASE);
    FutexWakeAll(FirstWord(sem));
    return RequestFastSafeRamSemSlow(sem, timeoutMs);
}

// Gives the word back: biased to this thread when it was taken from 0 (and
// this process releases by store), free of bias otherwise.
void ipc_detail::FreeAndWake(FastSafeRamSem* sem, std::uint32_t seen) {
    if (!ReleasesByStore()) {
        ReleaseByExchange(sem, seen & kNoBias);
        return;
    }
    std::uint32_t* word = SemaphoreWord(sem);
    const std::uint32_t me = seen & kThreadMask;
    std::uint32_t freed = kNoBias;
    if (seen == me) {
        t_biasKey = kBiased | me;
        freed = t_biasKey;
    }
    __atomic_store_n(word, freed, __ATOMIC_RELEASE);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (__atomic_load_n(WaiterCount(sem), __ATOMIC_RELAXED) != 0) {
        FutexWakeOne(word);
    }
}

std::uint32_t ipc_detail::OwnerOf(FastSafeRamSem* sem) {
    const std::uint32_t seen = __atomic_load_n(SemaphoreWord(sem), __ATOMIC_ACQUIRE);
    if ((seen & kBiased) != 0 && __atomic_load_n(BiasedNesting(sem), __ATOMIC_ACQUIRE) == 0) {
        return 0;
    }
    return seen & kThreadMask;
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
    std::uint32_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
    if (const Rc again = RequestAgain(sem, seen, me); again != kNotOwner) {
        return again;
    }
    if (IsFree(seen) && __atomic_compare_exchange_n(word, &seen, seen | me, false, __ATOMIC_ACQUIRE,
                                                    __ATOMIC_RELAXED)) {
        BecomeOwner(sem);
        return kOk;
    }
    // A biased record may be free to take; only a counted waiter may say so,
    // also when it must not wait.
    const WaitClock clock(timeoutMs);
    if ((seen & kBiased) == 0 && clock.NextSlice() == 0) {
        return kSemaphoreTimeout;
    }
    const CountedWaiter counted(sem);
    for (;;) {
        seen = __atomic_load_n(word, __ATOMIC_SEQ_CST);
        const Sighting sighting = LookAt(sem, seen, me);
        if (sighting.look == Look::Taken) {
            return kOk;
        }
        if (sighting.look == Look::TakenOver) {
            return kSemaphoreOwnerDied;
        }
        if (sighting.look == Look::Changed) {
            continue;
        }
        const std::int32_t slice = clock.NextSlice();
        if (slice == 0) {
            return kSemaphoreTimeout;
        }
        // Sleeps only while the owner seen still holds it.
        if (FutexWait(sighting.waitWord, sighting.waitValue, slice) &&
            TakeOverFromDead(sem, seen, me)) {
            return kSemaphoreOwnerDied;
        }
    }
}

Rc ipc_detail::ReleaseFastSafeRamSemSlow(FastSafeRamSem* sem) {
    if (!ValidRecord(sem)) {
        return kInvalidParameter;
    }
    const std::uint32_t me = ThisThreadId();
    const std::uint32_t seen = __atomic_load_n(SemaphoreWord(sem), __ATOMIC_RELAXED);
    if (seen == t_biasKey) {
        const std::uint16_t nesting = __atomic_load_n(BiasedNesting(sem), __ATOMIC_RELAXED);
        if (nesting == 0) {
            return kNotOwner;
        }
        if (nesting > 1) {
            __atomic_store_n(BiasedNesting(sem), nesting - 1, __ATOMIC_RELAXED);
            return kOk;
        }
        GiveBackBiased(sem);
        return kOk;
    }
    if ((seen & ~kNoBias) != me || sem->nesting == 0) {
        return kNotOwner;
    }
    if (--sem->nesting > 0) {
        return kOk;
    }
    FreeAndWake(sem, seen);
    return kOk;
}

} // namespace platform
