#pragma once
// Pieces shared by the implementations of the cross-process objects (the
// ipc_*.cpp files, shared_memory.cpp, the semaphore files and segments.cpp).
// Not part of the layer's public interface.
//
// Every named object of a namespace is a file in the namespace's private
// directory /dev/shm/<namespace>/ (mode 0700), mapped into the processes that
// use it.  The directory and every file in it must belong to the calling
// user and be closed to everyone else; anything else is refused
// (kAccessDenied, and IpcRefusalText says why), so no other account can
// create, replace or read one of them.

#include "platform/errors.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform::ipc_detail {

// ---------------------------------------------------------------------------
// Processes (ipc_process.cpp)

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
// Whether the thread with this system-wide id still runs.
bool ThreadAlive(std::uint32_t tid);

// ---------------------------------------------------------------------------
// Waiting (ipc_wait.cpp)

// How often waiters look whether the process they wait for is still alive.
inline constexpr std::int32_t kLivenessSliceMs = 100;

// Sleeps while the 32-bit word (in memory that several processes may share)
// still holds `expected`, for at most `ms` milliseconds (kWaitForever: no
// limit).  Returns true when the time ran out.  Nothing of the waiter is
// kept in the shared memory, so a waiter that is killed here leaves the word
// as it was.
bool FutexWait(std::uint32_t* word, std::uint32_t expected, std::int32_t ms);
void FutexWakeOne(std::uint32_t* word);
void FutexWakeAll(std::uint32_t* word);

// CLOCK_MONOTONIC time now, and `ms` milliseconds from now.
timespec Now();
timespec DeadlineAfter(std::int32_t ms);
bool Before(const timespec& a, const timespec& b);

// A wait of `timeoutMs` (kWaitForever: no limit) cut into liveness slices.
class WaitClock {
public:
    explicit WaitClock(std::int32_t timeoutMs);
    // The next slice to sleep, at most kLivenessSliceMs; 0 when the time is up.
    std::int32_t NextSlice() const;

private:
    bool forever_;
    timespec deadline_;
};

// ---------------------------------------------------------------------------
// The namespace directory and its files (ipc_namespace.cpp)

// Where the namespace directories live.
inline constexpr const char* kShmRoot = "/dev/shm";

// "/dev/shm/<namespace>", the directory of this process's named objects.
std::string NamespacePath();

// Records why an object was refused, for IpcRefusalText; returns kAccessDenied.
Rc Refuse(const std::string& path, const std::string& reason);

// An open namespace directory, and its path for messages.
struct Directory {
    int fd = -1;
    std::string path;
};

// The open, locked namespace directory.  Openers of objects hold it shared,
// creators and removers exclusively, so no one sees a half-made object (the
// lock is an flock on the directory, which dies with its holder).  An
// exclusive holder removes the directory when it leaves it empty.
class Namespace {
public:
    enum class Use {
        Open,   // shared; a missing directory is not made
        Create, // exclusive; the directory is made when missing
        Change, // exclusive (to remove objects or update their bookkeeping)
    };

    Namespace() = default;
    ~Namespace();
    Namespace(const Namespace&) = delete;
    Namespace& operator=(const Namespace&) = delete;

    // Enters the directory `path` (this process's namespace unless told).
    // kOk; kFileNotFound when it does not exist (and `use` is not Create:
    // nothing is made then); kAccessDenied when it is refused.
    Rc Enter(Use use, const std::string& path = NamespacePath());
    const Directory& directory() const { return directory_; }
    // The path of a file in the directory; objects remember theirs, so they
    // are removed from the namespace they were made in.
    std::string PathOf(const std::string& fileName) const;

private:
    void Leave();

    Directory directory_;
    bool exclusive_ = false;
};

// The two halves of an object's path.
std::string DirectoryOf(const std::string& objectPath);
std::string FileOf(const std::string& objectPath);

// Creates a new file in the namespace directory, mode 0600 (kFileExists when
// the name is taken).  Opens an existing file without following a symbolic
// link (kFileNotFound when there is none).  Both refuse (kAccessDenied) a file
// that is not a plain file, not the caller's, or open to group or others.
Rc CreateFileIn(const Directory& directory, const std::string& fileName, int& fd);
Rc OpenFileIn(const Directory& directory, const std::string& fileName, int& fd);
// Removes the file, unless someone already replaced it (another inode).
void RemoveFileIn(const Directory& directory, const std::string& fileName, ino_t inode);

// The file name of an object in the namespace directory ("<kind>.<name>",
// the name folded to lower case; '/', '%' and control characters %-escaped).
std::string ObjectFileName(std::string_view kind, std::string_view name);

// ---------------------------------------------------------------------------
// Named objects with a header (ipc_objects.cpp)

inline constexpr std::uint32_t kObjectMagic = 0x54564f42; // "TVOB"

// Every named object starts with this header.  The namespace lock makes the
// creator the only one who sees the object before the header is complete.
struct ObjectHeader {
    std::uint32_t magic;
    std::uint32_t headerSize;
    std::uint64_t dataSize;
    ProcessStamp creator;
    std::uint32_t sharedLifetime; // 1: lives while any holder has it open
    std::uint32_t holderSlots;    // holder table behind the data
    std::uint8_t reserved[24];
};
static_assert(sizeof(ObjectHeader) == 64);

// A mapped named object: header, then `dataSize` bytes.
struct MappedObject {
    void* base = nullptr;
    std::size_t length = 0;
    ino_t inode = 0;
};

std::size_t MappingLength(std::size_t dataSize);
// Where the holder table of a common block begins.
std::size_t HolderTableOffset(std::size_t dataSize);
ObjectHeader* HeaderOf(const MappedObject& object);
void* DataOf(const MappedObject& object);
void Unmap(MappedObject& object);

// The part of a name behind its prefix (matched without regard to case, '/'
// standing for '\'), or empty when it is not a valid name.
std::string_view NameBehind(std::string_view name, std::string_view prefix);

// Creates a new zero-filled object of `dataSize` bytes (and a holder table
// of `holderSlots`, for a common block); the caller holds the namespace
// exclusively.  A leftover of a dead creator is removed first; `existsRc`
// when a live one has the name, kAccessDenied when the file there is refused.
Rc CreateObject(const Namespace& space, const std::string& fileName, std::size_t dataSize,
                Rc existsRc, MappedObject& object, std::uint32_t holderSlots = 0);
// Maps an existing object; `missingRc` when there is none (or it is not one).
Rc OpenObject(const Namespace& space, const std::string& fileName, Rc missingRc,
              MappedObject& object);
// Removes the object at `objectPath` (taking its namespace exclusively).
void RemoveObjectName(const std::string& objectPath, ino_t inode);

// Whether the object's creator still runs (or, for a common block, any
// holder); the caller holds the namespace exclusively.
bool ObjectIsLive(const MappedObject& object);

// The holder table of a common block: one slot per process, its `reserved`
// word counting that process's open handles.  The caller holds the namespace
// exclusively.
// Drops holders that died; returns how many live ones remain.
int PruneHolders(const MappedObject& object);
// Counts one more handle of this process; false when the table is full.
bool AddHolder(const MappedObject& object);
void DropHolder(const MappedObject& object);

} // namespace platform::ipc_detail

namespace platform {

// ---------------------------------------------------------------------------
// The shared block of a named semaphore (named_semaphore.cpp)

// One 64-bit state word, changed only by atomic operations, so no process
// ever holds a lock on it and one killed at any instruction leaves a whole
// state behind.  What its bits mean is each kind's own (system_semaphore.cpp,
// event_semaphore.cpp); bit 0 is the flag (set, or posted).  Every change a
// waiter waits for changes the low half, which is the futex word.
struct Block {
    std::uint64_t state;
};

namespace ipc_detail {

static_assert(std::endian::native == std::endian::little,
              "the futex word is the low half of the state word");

inline constexpr std::uint64_t kFlagBit = 1;

inline std::uint64_t LoadState(const Block* block) {
    return __atomic_load_n(&block->state, __ATOMIC_SEQ_CST);
}
inline std::uint32_t* FutexWordOf(Block* block) {
    return reinterpret_cast<std::uint32_t*>(&block->state);
}
inline std::uint32_t LowHalf(std::uint64_t state) {
    return static_cast<std::uint32_t>(state);
}
inline std::uint32_t HighHalf(std::uint64_t state) {
    return static_cast<std::uint32_t>(state >> 32);
}

// The process that created the semaphore (from the object header).
ProcessStamp CreatorOf(const Block* block);

} // namespace ipc_detail

} // namespace platform
