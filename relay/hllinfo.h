#pragma once
// Reading and writing the fields of the HLLINFO request block.  Shared by the
// library and by whatever serves the block (the terminal program stand-in).

#include "relay/relayh32.h"

#include <cstdint>

namespace relay {

inline std::uint16_t ReadU16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void WriteU16(unsigned char* p, std::uint16_t value) {
    p[0] = static_cast<unsigned char>(value & 0xFF);
    p[1] = static_cast<unsigned char>(value >> 8);
}

struct HllInfoView {
    unsigned char* base;

    std::uint16_t apifunc() const { return ReadU16(base + kApiFuncOffset); }
    std::int16_t apilen() const { return static_cast<std::int16_t>(ReadU16(base + kApiLenOffset)); }
    std::int16_t apiret() const { return static_cast<std::int16_t>(ReadU16(base + kApiRetOffset)); }
    void setApifunc(std::uint16_t v) { WriteU16(base + kApiFuncOffset, v); }
    void setApilen(std::int16_t v) {
        WriteU16(base + kApiLenOffset, static_cast<std::uint16_t>(v));
    }
    void setApiret(std::int16_t v) {
        WriteU16(base + kApiRetOffset, static_cast<std::uint16_t>(v));
    }
    unsigned char* buffer() const { return base + kBufferOffset; }
};

} // namespace relay
