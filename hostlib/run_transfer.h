#pragma once
// The starting side of a host file transfer: RunTransfer creates the result
// block and the semaphore of the transfer handshake, starts the transfer
// program (TVSENDR or TVRECVR) in a console session of its own, waits for
// its report in one-second slices while watching for Cancel, and returns
// the code the program reported.
//
// Results: 3 the transfer completed; the program's failure codes (28, 37,
// 38, 79, 91, 92, 95, 99); 79 also when the program could not be started or
// ended without reporting (killed); 93 the semaphore or 94 the block cannot
// be made (94 too while another transfer of the kind runs); 99 Cancel;
// 0 the program never reported within the 1 800 waits.

#include "hostlib/transfer_handshake.h"
#include "winsys/types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostlib {

// Waits of one second each before a silent program is given up.
inline constexpr int kTransferWaits = 1800;
inline constexpr int kTransferWaitMs = 1000;

// programPath is the DOS path of the program; the program gets the
// terminal type, then the parameters, as separate arguments (an empty one
// stays an argument).
std::uint16_t RunTransfer(winsys::Window dialog, const std::string& programPath,
                          const std::string& terminalType,
                          const std::vector<std::string>& parameters, const TransferNames& names);

// "START /C program terminal-type parameters...", as messages show it.
std::string TransferCommandText(const std::string& programPath, const std::string& terminalType,
                                const std::vector<std::string>& parameters);

namespace testing {
// Called with the process id of each transfer program started (nullptr: none).
void SetTransferStarted(std::function<void(int pid)> started);
// The number of one-second waits (0: kTransferWaits).
void SetTransferWaits(int waits);
} // namespace testing

} // namespace hostlib
