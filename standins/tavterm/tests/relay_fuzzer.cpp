// The relay block as the terminal program reads it: any bytes a caller may
// leave in the block (function, length, return code, data) are served on the
// host.  Checked besides crashes and sanitizer reports: the block is exactly
// as large as the relay library maps it, the function word is never written
// and nothing past the 1 920 data bytes changes.

#include "standins/tavterm/relay_request.h"
#include "standins/tavterm/servers.h"
#include "standins/tavterm/tests/fuzz_host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using tavterm::fuzzing::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    hostsim::Host& host = tavterm::fuzzing::FuzzHost();
    std::vector<unsigned char> block(relay::kHllInfoSize, 0);
    std::memcpy(block.data(), bytes, std::min(size, block.size()));
    const std::uint16_t function = relay::ReadU16(block.data() + relay::kApiFuncOffset);
    const std::vector<unsigned char> before = block;

    tavterm::AnswerRelayRequest(host, tavterm::kRelayClient, block.data());

    Check(relay::ReadU16(block.data() + relay::kApiFuncOffset) == function);
    const std::size_t dataEnd = relay::kBufferOffset + relay::kDataBytes;
    Check(std::equal(block.begin() + dataEnd, block.end(), before.begin() + dataEnd));
    return 0;
}
