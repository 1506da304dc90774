/*
 * Implements the steps a transfer program takes between its starter and HLLAPI. The semaphore must
 * be opened before the block is attached, because a failed attach clears it again. The HLLAPI
 * functions share one call state, so a library has to be bound before CallTransfer fills that
 * state and reads the return code from it.
 */
#include "transfer/transfer_program.h"

#include "hostlib/hllapi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace transfer {

platform::Rc TransferSide::OpenSemaphore(const hostlib::TransferNames& names) {
    const platform::Rc rc = platform::SystemSemaphore::Open(names.semaphore, semaphore_);
    if (rc == platform::kOk) {
        semaphore_.Set();
    }
    return rc;
}

platform::Rc TransferSide::AttachBlock(const hostlib::TransferNames& names) {
    const platform::Rc rc = platform::SharedMemory::Open(names.block, block_);
    if (rc == platform::kOk && block_.size() < hostlib::kResultBlockSize) {
        // Closing a block that is too small keeps a later Finish from writing into it.
        block_.Close();
        semaphore_.Clear();
        return platform::kInvalidData;
    }
    if (rc != platform::kOk) {
        semaphore_.Clear();
    }
    return rc;
}

int TransferSide::Finish(int code) {
    if (block_.valid()) {
        const std::uint16_t word = static_cast<std::uint16_t>(code);
        std::memcpy(block_.data(), &word, sizeof word);
    }
    // Clearing comes after the word is stored, since it releases the starter, which may read the
    // block at once.
    semaphore_.Clear();
    hostlib::FreeHllapi();
    std::fflush(stdout);
    return code;
}

int BindForTerminalType(const std::string& terminalType) {
    const hostlib::HllapiLibrary library = hostlib::LibraryForTerminalType(terminalType.c_str());
    if (hostlib::BindHllapi(hostlib::ModuleName(library)) != nullptr) {
        return 0;
    }
    std::fputs(hostlib::TransferBindFailureText(library).c_str(), stdout);
    return hostlib::TransferBindFailureExit(library);
}

int CallTransfer(std::uint16_t function, const std::string& parameter) {
    hostlib::HllapiCallState& s = hostlib::CallState();
    const std::size_t length = std::min(parameter.size(), hostlib::kMaxTransferParameter);
    // Removes what an earlier call left behind the new, perhaps shorter, parameter.
    std::memset(s.data, 0, hostlib::kMinimumDataArea);
    std::memcpy(s.data, parameter.data(), length);
    s.length = static_cast<std::int16_t>(length);
    // The state still holds the code of the previous call, which must not pass for the result of
    // this one.
    s.returnCode = 0;
    hostlib::CallHllapi(function);
    return s.returnCode;
}

bool AsksForHelp(int argc, char** argv) {
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

} // namespace transfer
