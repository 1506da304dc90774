#include "relay/relayh32.h"

#include "platform/ipc.h"
#include "relay/hllinfo.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace relay {
namespace {

// Two threads of one process never share the block; calls from different
// processes must not overlap (the callers keep to one call at a time).
std::mutex callLock;

// The terminal program's objects as this process has them open.  They are
// kept from one call to the next only while the terminal program that made
// them still runs (its alive semaphore is set), so a terminal program that
// ended is never talked to again and one started anew is found by the next
// call.  Opening the three objects for every call would cost several times
// the round trip itself.
struct TerminalObjects {
    platform::EventSemaphore hev1; // request semaphore
    platform::EventSemaphore hev2; // answer semaphore
    platform::SharedMemory block;
    platform::SystemSemaphore alive;

    void Close() {
        hev1.Close();
        hev2.Close();
        block.Close();
        alive.Close();
    }
};

TerminalObjects& Objects() {
    static TerminalObjects objects;
    return objects;
}

// Whether the terminal program that owns `alive` still runs: it keeps the
// semaphore set; a clear semaphore or a dead setter means it ended.
bool AliveIsSet(platform::SystemSemaphore& alive) {
    return alive.WaitUntilClear(0) == platform::kSemaphoreTimeout;
}

// Opens the request semaphore, the answer semaphore and the block, in that
// order, and the alive semaphore when there is one.  False when any of the
// three is missing or the terminal program that left them has ended.
bool OpenObjects(TerminalObjects& o) {
    o.Close();
    if (platform::EventSemaphore::Open(SemName1, o.hev1) != platform::kOk ||
        platform::EventSemaphore::Open(SemName2, o.hev2) != platform::kOk ||
        platform::SharedMemory::Open(SharedName1, o.block) != platform::kOk ||
        o.block.size() < kHllInfoSize) {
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

// Posts the request and waits for the answer.  False when the terminal
// program ended before it answered (the answer semaphore's maker is gone, or
// the terminal program says so).
bool SendIt(TerminalObjects& o) {
    o.hev1.Post();
    for (;;) {
        const platform::Rc rc = o.hev2.Wait(kAliveCheckMs);
        if (rc == platform::kOk) {
            break;
        }
        if (rc == platform::kSemaphoreOwnerDied || !TerminalStillRuns(o)) {
            return false;
        }
    }
    o.hev2.Reset();
    return true;
}

// One request through the objects in `o`: the caller's parameters and 1 920
// bytes of its data area go in, the answer comes back, the block is left
// zero.  False when the terminal program ended before it answered; the
// caller's parameters and data area are then as they were.
bool Exchange(TerminalObjects& o, std::uint16_t function, char* apistring, std::int16_t* papilen,
              std::int16_t* papiret) {
    auto* BaseAddress = static_cast<unsigned char*>(o.block.data());
    HllInfoView phllinfo{BaseAddress};

    // 2.-4. A clean block with the caller's parameters and data area.
    ZeroBlock(BaseAddress);
    phllinfo.setApifunc(function);
    phllinfo.setApilen(*papilen);
    phllinfo.setApiret(*papiret);
    std::memcpy(phllinfo.buffer(), apistring, kDataBytes);

    // 5. Hand the request over.
    if (!SendIt(o)) {
        ZeroBlock(BaseAddress);
        return false;
    }

    // 6.-8. The answer goes back to the caller; the block is left zero.
    std::memcpy(apistring, phllinfo.buffer(), kDataBytes);
    *papilen = phllinfo.apilen();
    *papiret = phllinfo.apiret();
    ZeroBlock(BaseAddress);
    return true;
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

    if (!Exchange(o, *pApi, apistring, papilen, papiret)) {
        // The terminal program ended without answering.  When the objects
        // were kept from an earlier call and the request was never taken,
        // they belonged to a terminal program killed since; one started
        // after it has objects of its own and gets the request.
        const bool untaken = kept && o.hev1.IsPosted();
        o.Close();
        if (!untaken || !OpenObjects(o) || !Exchange(o, *pApi, apistring, papilen, papiret)) {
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
