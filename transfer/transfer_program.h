#pragma once
// What TVSENDR and TVRECVR share: the transfer program's side of the
// handshake with its starter, and the HLLAPI transfer call.
//
// A transfer program opens the starter's semaphore and takes its setting
// over, so that a starter waiting on it learns at once when the program
// ends without clearing it (killed); it then attaches the result block.
// Every path after that ends in Finish: the code goes into the block's
// word, the semaphore is cleared, the HLLAPI library is freed.

#include "hostlib/transfer_handshake.h"
#include "platform/ipc.h"

#include <string>

namespace transfer {

class TransferSide {
public:
    // Opens the semaphore and sets it as this process's own.
    platform::Rc OpenSemaphore(const hostlib::TransferNames& names);
    // Attaches the result block; on failure the semaphore is cleared.
    platform::Rc AttachBlock(const hostlib::TransferNames& names);
    // Reports `code` through the block (when attached), clears the semaphore,
    // frees the HLLAPI library; returns `code` as the exit code.
    int Finish(int code);

private:
    platform::SystemSemaphore semaphore_;
    platform::SharedMemory block_;
};

// Binds the library the terminal type selects; on failure prints the
// console line and gives the exit code (37 or 38), else 0.
int BindForTerminalType(const std::string& terminalType);

// Calls Send File (90) or Receive File (91) with the parameter string and a
// return code preset to 0; returns the return code.
int CallTransfer(std::uint16_t function, const std::string& parameter);

// Whether the first argument asks for the usage text.
bool AsksForHelp(int argc, char** argv);

} // namespace transfer
