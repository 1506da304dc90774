#pragma once
// RELAYH32: the HLLAPI entry for the terminal program.  Each call is written
// into the terminal program's request block, the terminal program is woken
// through its request semaphore, and its answer is copied back when it posts
// the answer semaphore.  Nothing of a call is kept; the terminal program's
// objects stay open only while the program that made them runs.

#include <cstddef>
#include <cstdint>

namespace relay {

// Names of the terminal program's objects.
inline constexpr const char* SemName1 = "\\sem32\\rlyfhll";      // request: posted by the library
inline constexpr const char* SemName2 = "\\sem32\\rlythll";      // answer: posted by the terminal
inline constexpr const char* SharedName1 = "\\sharemem\\hllmem"; // the HLLINFO block

// Set while the terminal program runs; lets a waiting call notice that the
// terminal program ended without answering.
inline constexpr const char* kTerminalAliveName = "\\sem\\rlyalive";

// Layout of the request block, little-endian.
inline constexpr std::size_t kApiFuncOffset = 0;
inline constexpr std::size_t kApiLenOffset = 2;
inline constexpr std::size_t kApiRetOffset = 4;
inline constexpr std::size_t kBufferOffset = 6;
inline constexpr std::size_t kBufferSize = 65535;
inline constexpr std::size_t kHllInfoSize = kBufferOffset + kBufferSize; // 65 541
// Bytes of the caller's data area carried in each direction on every call.
inline constexpr std::size_t kDataBytes = 1920;

// Return code of a call when the terminal program's objects are missing, or
// when the terminal program ended while the call waited for its answer.
inline constexpr std::int16_t kTerminalNotAvailable = 5;

// How often a waiting call looks whether the terminal program still runs.
inline constexpr std::int32_t kAliveCheckMs = 250;

} // namespace relay

#define RELAY_EXPORT __attribute__((visibility("default")))

extern "C" {
// 32-bit entry: function number, data area (at least 1 920 bytes), length,
// return code.  Returns the status of the last close (0), or 5.
RELAY_EXPORT std::uint32_t HLLAPI32(std::uint16_t* pApi, char* apistring, std::int16_t* papilen,
                                    std::int16_t* papiret);
// The entries for 16-bit callers; all three do exactly what HLLAPI32 does.
RELAY_EXPORT std::uint16_t HLLAPI(std::uint16_t* pApi, char* apistring, std::int16_t* papilen,
                                  std::int16_t* papiret);
RELAY_EXPORT std::uint16_t HLLC(std::uint16_t* pApi, char* apistring, std::int16_t* papilen,
                                std::int16_t* papiret);
RELAY_EXPORT std::uint16_t CLIM(std::uint16_t* pApi, char* apistring, std::int16_t* papilen,
                                std::int16_t* papiret);
}
