#pragma once
// Pieces shared by the implementations of the cross-process objects
// (ipc.cpp, segments.cpp).  Not part of the layer's public interface.

#include "platform/errors.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::ipc_detail {

// A process as recorded in shared memory: its id and its start time, so a
// recycled process id is not mistaken for the process that left the record.
struct ProcessStamp {
    std::uint32_t pid;
    std::uint32_t reserved;
    std::uint64_t startTime;
};
static_assert(sizeof(ProcessStamp) == 16);

ProcessStamp StampOfThisProcess();
// The stamp of another live process; pid 0 when it does not exist.
ProcessStamp StampOfProcess(std::uint32_t pid);
bool IsAlive(const ProcessStamp& stamp);

// The POSIX shm name ("/<namespace>.<kind>.<name>") of an object.
std::string ShmName(std::string_view kind, std::string_view name);

// Holds the namespace's creation lock (an flock, so it dies with its holder)
// for as long as the object lives.  Creators hold it exclusively, openers
// shared, so no one sees a half-made object.
class NamespaceLock {
public:
    explicit NamespaceLock(bool exclusive);
    ~NamespaceLock();
    NamespaceLock(const NamespaceLock&) = delete;
    NamespaceLock& operator=(const NamespaceLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Locks a robust process-shared mutex, repairing it when its owner died.
void LockRobust(void* mutex);
void UnlockRobust(void* mutex);
// Initialises a robust process-shared mutex in shared memory.
bool InitRobustMutex(void* mutex);

} // namespace platform::ipc_detail
