// The identity of processes and threads: the ids the semaphores record, and
// the stamps (id plus start time) that tell whether a recorded process still
// runs.

#include "platform/ipc.h"

#include "platform/ipc_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace platform::ipc_detail {

std::uint32_t g_processId = 0;
__thread std::uint32_t t_threadId __attribute__((tls_model("initial-exec"))) = 0;
__thread std::uint32_t t_biasKey __attribute__((tls_model("initial-exec"))) = kNoBiasKey;

namespace {
// A forked child is another process, and its only thread another thread.
void ForgetIdsAfterFork() {
    __atomic_store_n(&g_processId, 0, __ATOMIC_RELAXED);
    t_threadId = 0;
    t_biasKey = kNoBiasKey;
}
[[maybe_unused]] const int g_forkHandler = pthread_atfork(nullptr, nullptr, ForgetIdsAfterFork);

// Field 22 of /proc/<pid>/stat: the start time in clock ticks since boot.
// Also reports whether the process is a zombie, which counts as ended.
bool ReadProcessStat(std::uint32_t pid, std::uint64_t& startTime, bool& zombie) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    FILE* file = std::fopen(path, "re");
    if (file == nullptr) {
        return false;
    }
    char buffer[1024];
    const std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[length] = '\0';
    // The command name is in parentheses and may itself hold blanks.
    const char* field = std::strrchr(buffer, ')');
    if (field == nullptr) {
        return false;
    }
    field += 2; // ") " : now at field 3, the state
    zombie = *field == 'Z' || *field == 'X';
    for (int index = 3; index < 22; ++index) {
        field = std::strchr(field, ' ');
        if (field == nullptr) {
            return false;
        }
        ++field;
    }
    startTime = std::strtoull(field, nullptr, 10);
    return true;
}

} // namespace

std::uint32_t FetchProcessId() {
    const auto pid = static_cast<std::uint32_t>(getpid());
    __atomic_store_n(&g_processId, pid, __ATOMIC_RELAXED);
    return pid;
}

std::uint32_t FetchThreadId() {
    t_threadId = static_cast<std::uint32_t>(gettid());
    return t_threadId;
}

ProcessStamp StampOfProcess(std::uint32_t pid) {
    ProcessStamp stamp{};
    std::uint64_t startTime = 0;
    bool zombie = false;
    if (pid != 0 && ReadProcessStat(pid, startTime, zombie) && !zombie) {
        stamp.pid = pid;
        stamp.startTime = startTime;
    }
    return stamp;
}

ProcessStamp StampOfThisProcess() {
    static const ProcessStamp stamp = StampOfProcess(ThisProcessId());
    // After a fork the child is a different process.
    if (stamp.pid != ThisProcessId()) {
        return StampOfProcess(ThisProcessId());
    }
    return stamp;
}

bool IsAlive(const ProcessStamp& stamp) {
    if (stamp.pid == 0) {
        return false;
    }
    if (kill(static_cast<pid_t>(stamp.pid), 0) != 0 && errno != EPERM) {
        return false;
    }
    std::uint64_t startTime = 0;
    bool zombie = false;
    if (!ReadProcessStat(stamp.pid, startTime, zombie)) {
        return false;
    }
    return !zombie && startTime == stamp.startTime;
}

bool ThreadAlive(std::uint32_t tid) {
    if (kill(static_cast<pid_t>(tid), 0) != 0 && errno != EPERM) {
        return false;
    }
    return StampOfProcess(tid).pid != 0; // not a zombie
}

} // namespace platform::ipc_detail

namespace platform {

std::uint64_t ProcessStartTime(std::uint32_t processId) {
    const ipc_detail::ProcessStamp stamp = ipc_detail::StampOfProcess(processId);
    return stamp.pid == 0 ? 0 : stamp.startTime;
}

} // namespace platform
