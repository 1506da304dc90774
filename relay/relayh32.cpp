#include "relay/relayh32.h"

#include "platform/ipc.h"
#include "relay/call_lock.h"
#include "relay/hllinfo.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>

// One call at a time in the whole namespace: a caller holds the call lock
// (a fast-safe RAM semaphore in the terminal program's lock block) from
// before it writes the block until it has taken its answer out, and a
// caller that dies holding it leaves it to the next one, who is told so.
// The lock block's state word says how far the call in the block got (see
// call_lock.h), so the next caller knows what a dead one left:
//
//   caller died                          state     the next caller
//   before it wrote Requested            Idle      nothing to mend but the
//                                                  block, which it zeroes
//                                                  (as after every dead
//                                                  caller); it resets the
//                                                  answer semaphore as every
//                                                  call does
//   after Requested, before or after     Requested withdraws it (Requested
//   posting, the terminal not woken yet            -> Idle); the terminal's
//                                                  Requested -> Taken then
//                                                  fails and it skips the post
//   while the terminal carries it out    Taken     waits for that answer, so
//                                                  the terminal never writes
//                                                  it over a new request
//   after the answer, before or after    Answered  the answer is there (its
//   resetting the answer semaphore                 post may be gone already):
//                                                  no wait, reset, Idle
//   after Idle, before releasing         Idle      nothing to mend
//
// Withdrawing and taking are both compare-and-swaps out of Requested, so
// exactly one of them wins.  Request posts coalesce and may be stale; the
// terminal resets the request semaphore before it tries Requested -> Taken,
// and a caller stores Requested before it posts, so a reset that swallows a
// caller's post is always followed by a take that sees its request.  A
// stale post finds Idle, Taken or Answered (skipped) or a later caller's
// complete request (served, and that caller's own post is then stale).  The
// answer semaphore is only posted after Answered, and a caller resets it
// before it stores Requested, so the only post it can wake on is the answer
// to its own request; it still looks at the state before it reads the block.

namespace relay {
namespace {

// Calls from threads of this process also go one at a time through the
// objects this process keeps open.
std::mutex callLock;

// The terminal program's objects as this process has them open.  They are
// kept from one call to the next only while the terminal program that made
// them still runs (its alive semaphore is set), so a terminal program that
// ended is never talked to again and one started anew is found by the next
// call.  Opening the objects for every call would cost several times the
// round trip itself.
struct TerminalObjects {
    platform::EventSemaphore hev1; // request semaphore
    platform::EventSemaphore hev2; // answer semaphore
    platform::SharedMemory block;
    platform::SharedMemory lockBlock;
    platform::SystemSemaphore alive;

    CallLock& lock() const { return *static_cast<CallLock*>(lockBlock.data()); }

    void Close() {
        hev1.Close();
        hev2.Close();
        block.Close();
        lockBlock.Close();
        alive.Close();
    }
};

TerminalObjects& Objects() {
    static TerminalObjects objects;
    return objects;
}

// With the process id, tells this process from a later one that gets the
// same id: the moment of its first call.
std::uint64_t ProcessStamp() {
    static const std::uint64_t stamp =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return stamp;
}

// Whether the terminal program that owns `alive` still runs: it keeps the
// semaphore set; a clear semaphore or a dead setter means it ended.
bool AliveIsSet(platform::SystemSemaphore& alive) {
    return alive.WaitUntilClear(0) == platform::kSemaphoreTimeout;
}

// Opens the request semaphore, the answer semaphore, the block and the call
// lock, in that order, and the alive semaphore when there is one.  False
// when any of the four is missing or the terminal program that left them
// has ended.
bool OpenObjects(TerminalObjects& o) {
    o.Close();
    if (platform::EventSemaphore::Open(SemName1, o.hev1) != platform::kOk ||
        platform::EventSemaphore::Open(SemName2, o.hev2) != platform::kOk ||
        platform::SharedMemory::Open(SharedName1, o.block) != platform::kOk ||
        o.block.size() < kHllInfoSize ||
        platform::SharedMemory::Open(kCallLockName, o.lockBlock) != platform::kOk ||
        o.lockBlock.size() < sizeof(CallLock)) {
        o.Close();
        return false;
    }
    if (platform::SystemSemaphore::Open(kTerminalAliveName, o.alive) == platform::kOk &&
        !AliveIsSet(o.alive)) {
        o.Close();
        return false;
    }
    return true;
}

// Leaves the whole block zero.  It is zero between calls except for what a
// call wrote, so the bytes are looked at first and written only where they
// are not zero already: writing all 65 541 bytes twice per call would cost
// more than the round trip itself.
void ZeroBlock(unsigned char* block) {
    constexpr std::size_t kChunk = 4096;
    static const unsigned char zeros[kChunk] = {};
    for (std::size_t at = 0; at < kHllInfoSize; at += kChunk) {
        const std::size_t n = std::min(kChunk, kHllInfoSize - at);
        if (std::memcmp(block + at, zeros, n) != 0) {
            std::memset(block + at, 0, n);
        }
    }
}

// Leaves the whole block zero after a call that was answered.  Past what
// the call and its answer wrote the block is still zero: when the terminal
// said how far its answer reached, only that much is zeroed (looking at
// the rest would cost more than the round trip); otherwise the whole block
// is looked at.
void ZeroAnsweredBlock(unsigned char* block, const CallLock& lock) {
    // A 16-bit extent never reaches past the block.
    static_assert(std::numeric_limits<decltype(lock.answerExtent)>::max() < kHllInfoSize);
    const std::size_t extent = lock.answerExtent;
    if (extent == kExtentNotSaid) {
        ZeroBlock(block);
        return;
    }
    std::memset(block, 0, std::max<std::size_t>(extent, kCallBytes));
}

// Kept objects are used while the alive semaphore is set.  A terminal
// program that ended cleared it; one that was killed left it set, and the
// wait for its answer finds out (TerminalStillRuns).  Asking whether the
// setter still runs costs more than the round trip, so it is left to the
// wait.
bool ObjectsUsable(TerminalObjects& o) {
    return o.block.valid() && o.alive.valid() && o.alive.IsSet();
}

// Whether the terminal program is still there to answer.  Without an alive
// semaphore the request semaphore's name tells: the terminal program
// removes it when it ends.
bool TerminalStillRuns(TerminalObjects& o) {
    if (o.alive.valid()) {
        return AliveIsSet(o.alive);
    }
    platform::EventSemaphore probe;
    return platform::EventSemaphore::Open(SemName1, probe) == platform::kOk;
}

// The call lock held for the length of one call.
class CallLockHold {
public:
    CallLockHold(const CallLockHold&) = delete;
    CallLockHold& operator=(const CallLockHold&) = delete;
    explicit CallLockHold(CallLock& lock) : lock_(lock) {}
    ~CallLockHold() {
        if (held_) {
            platform::ReleaseFastSafeRamSem(&lock_.lock);
        }
    }

    enum class Result { Held, HeldAfterDeadOwner, TerminalGone };

    // Waits for the lock as long as its holder calls; TerminalGone when the
    // terminal program ended meanwhile.
    Result Take(TerminalObjects& o) {
        for (;;) {
            const platform::Rc rc = platform::RequestFastSafeRamSem(&lock_.lock, kAliveCheckMs);
            if (rc == platform::kOk || rc == platform::kSemaphoreOwnerDied) {
                held_ = true;
                return rc == platform::kOk ? Result::Held : Result::HeldAfterDeadOwner;
            }
            if (rc != platform::kSemaphoreTimeout || !TerminalStillRuns(o)) {
                return Result::TerminalGone;
            }
        }
    }

private:
    CallLock& lock_;
    bool held_ = false;
};

// Waits until the answer to the request in the block stands there.  False
// when the terminal program ended before it answered (the answer
// semaphore's maker is gone, or the terminal program says so).
bool WaitForAnswer(TerminalObjects& o) {
    CallLock& lock = o.lock();
    for (;;) {
        if (LoadState(lock) == CallState::Answered) {
            return true;
        }
        const platform::Rc rc = o.hev2.Wait(kAliveCheckMs);
        if (rc == platform::kOk) {
            if (LoadState(lock) != CallState::Answered) {
                o.hev2.Reset(); // not an answer to this request
            }
            continue;
        }
        if (rc == platform::kSemaphoreOwnerDied || !TerminalStillRuns(o)) {
            return false;
        }
    }
}

// What a caller that died holding the lock left in the block is cleared
// away (the table at the top of this file).  False when the terminal
// program ended while this waited for the answer to the dead caller's
// request.
bool ClearLeftCall(TerminalObjects& o) {
    CallLock& lock = o.lock();
    if (ChangeState(lock, CallState::Requested, CallState::Idle)) {
        return true; // withdrawn before the terminal took it
    }
    const CallState state = LoadState(lock);
    if (state == CallState::Idle) {
        return true;
    }
    if (state == CallState::Taken && !WaitForAnswer(o)) {
        return false;
    }
    o.hev2.Reset();
    StoreState(lock, CallState::Idle);
    return true;
}

enum class Outcome {
    Answered,  // the answer went back to the caller
    NotTaken,  // the terminal program was gone before it took the request
    Unanswered // it ended after it took the request, without answering
};

// One request through the objects in `o`: the caller's parameters and 1 920
// bytes of its data area go in, the answer comes back, the block is left
// zero.  When the terminal program ended before it answered, the caller's
// parameters and data area are as they were.
Outcome Exchange(TerminalObjects& o, std::uint16_t function, char* apistring, std::int16_t* papilen,
                 std::int16_t* papiret) {
    auto* BaseAddress = static_cast<unsigned char*>(o.block.data());
    HllInfoView phllinfo{BaseAddress};
    CallLock& lock = o.lock();

    // One call at a time; what a dead caller left is cleared first.  Every
    // call leaves the block zero before it stores Idle and releases the
    // lock, so only after a caller that died is there anything to zero.
    CallLockHold hold(lock);
    const CallLockHold::Result taken = hold.Take(o);
    if (taken == CallLockHold::Result::TerminalGone) {
        return Outcome::NotTaken;
    }
    if (taken == CallLockHold::Result::HeldAfterDeadOwner || LoadState(lock) != CallState::Idle) {
        if (!ClearLeftCall(o)) {
            return Outcome::NotTaken;
        }
        ZeroBlock(BaseAddress);
    }

    // 2.-4. A clean block with the caller's parameters and data area.
    o.hev2.Reset();
    lock.answerExtent = kExtentNotSaid;
    phllinfo.setApifunc(function);
    phllinfo.setApilen(*papilen);
    phllinfo.setApiret(*papiret);
    std::memcpy(phllinfo.buffer(), apistring, kDataBytes);
    lock.callerPid = platform::ThisProcessId();
    lock.callerStamp = ProcessStamp();

    // 5. Hand the request over (sendit).
    StoreState(lock, CallState::Requested);
    o.hev1.Post();
    if (!WaitForAnswer(o)) {
        const bool withdrawn = ChangeState(lock, CallState::Requested, CallState::Idle);
        ZeroBlock(BaseAddress);
        return withdrawn ? Outcome::NotTaken : Outcome::Unanswered;
    }
    o.hev2.Reset();

    // 6.-8. The answer goes back to the caller; the block is left zero.
    std::memcpy(apistring, phllinfo.buffer(), kDataBytes);
    *papilen = phllinfo.apilen();
    *papiret = phllinfo.apiret();
    ZeroAnsweredBlock(BaseAddress, lock);
    StoreState(lock, CallState::Idle);
    return Outcome::Answered;
}

std::uint32_t NotAvailable(std::int16_t* papiret) {
    *papiret = kTerminalNotAvailable;
    return static_cast<std::uint32_t>(kTerminalNotAvailable);
}

} // namespace
} // namespace relay

using namespace relay;

extern "C" std::uint32_t HLLAPI32(std::uint16_t* pApi, char* apistring, std::int16_t* papilen,
                                  std::int16_t* papiret) {
    std::lock_guard<std::mutex> guard(callLock);

    // 1. The terminal program's objects; any of them missing: 5, and the
    //    caller's data area and length stay as they were.
    TerminalObjects& o = Objects();
    const bool kept = ObjectsUsable(o);
    if (!kept && !OpenObjects(o)) {
        return NotAvailable(papiret);
    }

    const Outcome outcome = Exchange(o, *pApi, apistring, papilen, papiret);
    if (outcome != Outcome::Answered) {
        // The terminal program ended without answering.  When the objects
        // were kept from an earlier call and the request was never taken,
        // they belonged to a terminal program killed since; one started
        // after it has objects of its own and gets the request.
        const bool untaken = kept && outcome == Outcome::NotTaken;
        o.Close();
        if (!untaken || !OpenObjects(o) ||
            Exchange(o, *pApi, apistring, papilen, papiret) != Outcome::Answered) {
            o.Close();
            return NotAvailable(papiret);
        }
    }

    // 9. Objects whose terminal program cannot be watched are not kept.
    if (!o.alive.valid()) {
        o.Close();
    }
    return 0;
}

extern "C" std::uint16_t HLLAPI(std::uint16_t* pApi, char* apistring, std::int16_t* papilen,
                                std::int16_t* papiret) {
    return static_cast<std::uint16_t>(HLLAPI32(pApi, apistring, papilen, papiret));
}

extern "C" std::uint16_t HLLC(std::uint16_t* pApi, char* apistring, std::int16_t* papilen,
                              std::int16_t* papiret) {
    return static_cast<std::uint16_t>(HLLAPI32(pApi, apistring, papilen, papiret));
}

extern "C" std::uint16_t CLIM(std::uint16_t* pApi, char* apistring, std::int16_t* papilen,
                              std::int16_t* papiret) {
    return static_cast<std::uint16_t>(HLLAPI32(pApi, apistring, papilen, papiret));
}
