#include "relay/relayh32.h"

#include "platform/ipc.h"
#include "relay/hllinfo.h"

#include <cstring>
#include <mutex>

namespace relay {
namespace {

// Two threads of one process never share the block; calls from different
// processes must not overlap (the callers keep to one call at a time).
std::mutex callLock;

// Whether the terminal program is still there to answer.  Its alive
// semaphore is set while it runs; a clear semaphore or a dead setter means it
// ended.  Without that semaphore the request semaphore's name tells: the
// terminal program removes it when it ends.
bool TerminalStillRuns(platform::SystemSemaphore& alive) {
    if (alive.valid()) {
        return alive.WaitUntilClear(0) == platform::kSemaphoreTimeout;
    }
    platform::EventSemaphore probe;
    return platform::EventSemaphore::Open(SemName1, probe) == platform::kOk;
}

// Posts the request and waits for the answer.  False when the terminal
// program ended before it answered.
bool SendIt(platform::EventSemaphore& hev1, platform::EventSemaphore& hev2) {
    hev1.Post();
    // The alive semaphore is opened only once an answer takes a while, so
    // that quick calls cost no more than the three objects of the call.
    platform::SystemSemaphore alive;
    bool aliveOpened = false;
    while (hev2.Wait(kAliveCheckMs) != platform::kOk) {
        if (!aliveOpened) {
            platform::SystemSemaphore::Open(kTerminalAliveName, alive);
            aliveOpened = true;
        }
        if (!TerminalStillRuns(alive)) {
            return false;
        }
    }
    hev2.Reset();
    return true;
}

} // namespace
} // namespace relay

using namespace relay;

extern "C" std::uint32_t HLLAPI32(std::uint16_t* pApi, char* apistring, std::int16_t* papilen,
                                  std::int16_t* papiret) {
    std::lock_guard<std::mutex> guard(callLock);

    // 1. Open the terminal program's objects; any of them missing: 5.
    platform::EventSemaphore hev1;
    platform::EventSemaphore hev2;
    platform::SharedMemory block;
    if (platform::EventSemaphore::Open(SemName1, hev1) != platform::kOk ||
        platform::EventSemaphore::Open(SemName2, hev2) != platform::kOk ||
        platform::SharedMemory::Open(SharedName1, block) != platform::kOk ||
        block.size() < kHllInfoSize) {
        *papiret = kTerminalNotAvailable;
        return static_cast<std::uint32_t>(kTerminalNotAvailable);
    }
    auto* BaseAddress = static_cast<unsigned char*>(block.data());
    HllInfoView phllinfo{BaseAddress};

    // 2.-4. A clean block with the caller's parameters and data area.
    std::memset(BaseAddress, 0, kHllInfoSize);
    phllinfo.setApifunc(*pApi);
    phllinfo.setApilen(*papilen);
    phllinfo.setApiret(*papiret);
    std::memcpy(phllinfo.buffer(), apistring, kDataBytes);

    // 5. Hand the request over.
    if (!SendIt(hev1, hev2)) {
        // The terminal program ended without answering: the caller's data
        // area and length stay as they were.
        std::memset(BaseAddress, 0, kHllInfoSize);
        *papiret = kTerminalNotAvailable;
        return static_cast<std::uint32_t>(kTerminalNotAvailable);
    }

    // 6.-8. The answer goes back to the caller; the block is left zero.
    std::memcpy(apistring, phllinfo.buffer(), kDataBytes);
    *papilen = phllinfo.apilen();
    *papiret = phllinfo.apiret();
    std::memset(BaseAddress, 0, kHllInfoSize);

    // 9. Close the request semaphore, then the answer semaphore.
    hev1.Close();
    hev2.Close();
    block.Close();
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
