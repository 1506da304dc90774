#include "hostlib/run_transfer.h"

#include "hostlib/host_session.h"
#include "platform/ipc.h"
#include "platform/process.h"
#include "winsys/msgbox.h"

#include <cstdio>
#include <cstring>

namespace hostlib {
namespace {

std::function<void(int)>& StartedHook() {
    static std::function<void(int)> hook;
    return hook;
}

int& WaitsSetting() {
    static int waits = 0;
    return waits;
}

void ShowBox(const std::string& text) {
    ShowProgramMessage(text);
}

// Whether a transfer of this kind is running: its semaphore is set by a
// live process (the transfer program takes the setting over when it starts,
// so this holds even when its starter has died).  A semaphore left set by a
// dead process is cleared here.
bool TransferRunning(const TransferNames& names) {
    platform::SystemSemaphore existing;
    if (platform::SystemSemaphore::Open(names.semaphore, existing) != platform::kOk) {
        return false;
    }
    return existing.WaitUntilClear(0) == platform::kSemaphoreTimeout;
}

enum class WaitEnd { Reported, Cancelled, EndedSilently, Expired };

// Step 6: up to the set number of one-second waits, each after a look for
// Cancel.  A program that ended without clearing the semaphore (it was
// killed) ends the wait at once.
WaitEnd WaitForReport(platform::SystemSemaphore& semaphore, platform::ChildProcess& child) {
    const int waits = WaitsSetting() > 0 ? WaitsSetting() : kTransferWaits;
    for (int i = 0; i < waits; ++i) {
        if (CheckCancel() != 0) {
            return WaitEnd::Cancelled;
        }
        const platform::Rc rc = semaphore.WaitUntilClear(kTransferWaitMs);
        if (rc == platform::kOk) {
            return WaitEnd::Reported;
        }
        if (rc == platform::kSemaphoreOwnerDied) {
            return WaitEnd::EndedSilently;
        }
        // The program ended before it took the semaphore over.
        if (child.isValid() && !child.isRunning()) {
            return semaphore.WaitUntilClear(0) == platform::kOk ? WaitEnd::Reported
                                                                : WaitEnd::EndedSilently;
        }
    }
    return WaitEnd::Expired;
}

} // namespace

std::string TransferCommandText(const std::string& programPath, const std::string& terminalType,
                                const std::vector<std::string>& parameters) {
    std::vector<std::string> arguments{terminalType};
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    platform::StartOptions options;
    options.console = true;
    return platform::StartCommandText(options, programPath, arguments);
}

std::uint16_t RunTransfer(winsys::Window dialog, const std::string& programPath,
                          const std::string& terminalType,
                          const std::vector<std::string>& parameters, const TransferNames& names) {
    WatchForCancel(dialog);
    char text[512];
    // 1.-2. The result block, word 0; none while a transfer of this kind runs.
    platform::SharedMemory block;
    platform::Rc rc = TransferRunning(names)
                          ? platform::kAlreadyExists
                          : platform::SharedMemory::Create(names.block, kResultBlockSize, block);
    if (rc != platform::kOk) {
        std::snprintf(text, sizeof text, "Error %d allocating shared memory %s", rc, names.block);
        ShowStatus(dialog, text);
        return kTransferBlockUnallocated;
    }
    std::memset(block.data(), 0, kResultBlockSize);

    // 3.-4. The semaphore, set before the program starts.
    platform::SystemSemaphore semaphore;
    rc = platform::SystemSemaphore::Create(names.semaphore, semaphore);
    if (rc != platform::kOk) {
        std::snprintf(text, sizeof text, "Error %d creating semaphore %s", rc, names.semaphore);
        ShowStatus(dialog, text);
        ShowBox(text);
        return kTransferSemaphoreUncreated;
    }
    semaphore.Set();

    // 5. Start the program; one that cannot be started reports at once.
    std::vector<std::string> arguments{terminalType};
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    platform::StartOptions options;
    options.console = true;
    platform::ChildProcess child;
    rc = platform::StartProgram(options, programPath, arguments, &child);
    if (rc != platform::kOk) {
        const std::string command = TransferCommandText(programPath, terminalType, parameters);
        std::snprintf(text, sizeof text, "RC= %d from %s", rc, command.c_str());
        ShowBox(text);
        return kTransferFailed;
    }
    if (StartedHook()) {
        StartedHook()(child.pid());
    }
    // The process watched is the program itself only when its console goes
    // to a log; in a terminal emulator it is the emulator's.
    if (child.consoleLog().empty()) {
        child.detach();
    }

    // 6. Wait for the report.
    const WaitEnd end = WaitForReport(semaphore, child);
    if (end == WaitEnd::Cancelled) {
        return kTransferCancelled;
    }

    // 7. The word is the result.
    std::uint16_t result = 0;
    std::memcpy(&result, block.data(), sizeof result);
    if (end == WaitEnd::EndedSilently && result == kTransferNotReported) {
        std::snprintf(text, sizeof text, "%s ended without reporting a result",
                      programPath.c_str());
        ShowStatus(dialog, text);
        return kTransferFailed;
    }
    return result;
}

namespace testing {

void SetTransferStarted(std::function<void(int pid)> started) {
    StartedHook() = std::move(started);
}

void SetTransferWaits(int waits) {
    WaitsSetting() = waits;
}

} // namespace testing

} // namespace hostlib
