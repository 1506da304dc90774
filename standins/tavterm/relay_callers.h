#pragma once
// The processes that make relay calls.  Each is a client of the host of its
// own, so a session it connected is its own, and when it ends without
// disconnecting its sessions are released for others.  A caller is known by
// the process id and stamp its calls leave in the call lock block; whether
// it still runs is told by the process's start time, read once when it is
// first seen, so a later process with the same id is not taken for it.

#include "standins/hostsim/hostsim.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace tavterm {

// Host client of relay calls that name no caller process.
inline constexpr hostsim::ClientId kRelayClient = 1;
// Relay callers are numbered from here on (socket clients from 1 000).
inline constexpr hostsim::ClientId kFirstRelayCaller = 0x40000000;

class RelayCallers {
public:
    // The host client of the caller (`pid`, `stamp`).  A caller seen for the
    // first time gets a client of its own; the clients of callers that have
    // ended since are then added to `ended`, for their sessions to be
    // released.
    hostsim::ClientId ClientOf(std::uint32_t pid, std::uint64_t stamp,
                               std::vector<hostsim::ClientId>& ended);
    // Whether `client` is a relay caller that has ended (it is forgotten
    // then).  False for every other client.
    bool HasEnded(hostsim::ClientId client);

private:
    struct Caller {
        std::uint32_t pid;
        std::uint64_t stamp;
        std::uint64_t startTime; // 0: ended when first seen
        hostsim::ClientId client;
    };
    std::mutex lock_;
    std::vector<Caller> callers_;
    hostsim::ClientId next_ = kFirstRelayCaller;
};

} // namespace tavterm
