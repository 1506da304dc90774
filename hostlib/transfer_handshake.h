#pragma once
// The handshake between a starter (TVUPLD, TVDNLOAD) and the transfer
// program it starts (TVSENDR, TVRECVR) for one host file transfer: a 2-byte
// result block in named shared memory and a system semaphore.
//
// The starter creates both, sets the semaphore and starts the program; the
// program opens the semaphore, takes its setting over (so that the starter
// learns of its end even when it is killed), attaches the block, makes the
// transfer, writes its result code into the block's word and clears the
// semaphore.  The starter waits for the clear in one-second slices.

#include <cstddef>
#include <cstdint>

namespace hostlib {

// The named objects of one kind of transfer.
struct TransferNames {
    const char* block;
    const char* semaphore;
};
inline constexpr TransferNames kSendTransfer{"\\SHAREMEM\\TVSENDR.MEM", "\\sem\\tvsendr.sem"};
inline constexpr TransferNames kReceiveTransfer{"\\SHAREMEM\\TVRECVR.MEM", "\\sem\\tvrecvr.sem"};

// The result block: one 16-bit word, 0 until the program reports.
inline constexpr std::size_t kResultBlockSize = 2;

// Result codes of the transfer programs (also their exit codes) and of the
// starting side.
enum TransferResult : std::uint16_t {
    kTransferNotReported = 0,
    kTransferComplete = 3,
    kTransferPcFileUnreadable = 28,
    kTransferRelayMissing = 37,
    kTransferEmulinkMissing = 38,
    kTransferFailed = 79,
    kTransferSemaphoreUnopened = 91,
    kTransferBlockUnattached = 92,
    kTransferSemaphoreUncreated = 93,
    kTransferBlockUnallocated = 94,
    kTransferNameTooLong = 95,
    kTransferSyntax = 99,
    kTransferCancelled = 99,
};

// Longest PC file name the HLLAPI transfer parameter takes.
inline constexpr std::size_t kMaxTransferFileName = 89;
// Longest transfer parameter string.
inline constexpr std::size_t kMaxTransferParameter = 255;

} // namespace hostlib
