#pragma once
// One request in the relay block as the terminal program serves it: the
// function, length and return code and the data its caller wrote are read
// from the block, the call runs on the host, and the length, return code and
// data go back into the block.  The function word is never written, and
// nothing past the first `relay::kCallBytes` of the block (the three words
// and the 1 920 data bytes), which the server tells the caller with the
// answer.

#include "relay/hllinfo.h"
#include "standins/hostsim/hostsim.h"

namespace tavterm {

inline void AnswerRelayRequest(hostsim::Host& host, hostsim::ClientId client,
                               unsigned char* block) {
    relay::HllInfoView info{block};
    std::int16_t length = info.apilen();
    std::int16_t rc = info.apiret();
    host.Call(client, info.apifunc(), info.buffer(), relay::kDataBytes, length, rc);
    info.setApilen(length);
    info.setApiret(rc);
}

} // namespace tavterm
