#pragma once
// Cross-process objects: named shared memory, named system semaphores, shared
// event semaphores and fast-safe RAM semaphores.
//
// Names are the desktop system's own ("\SHAREMEM\TVSENDR.MEM",
// "\sem\tvsendr.sem", "\sem32\rlyfhll"); they are folded to one case, so
// "\SHAREMEM\X" and "\sharemem\x" are the same object.  Every name lives in the
// namespace given by the environment variable TALVORN_IPC_NAMESPACE (default
// "talvorn-<uid>"), so parallel test runs never meet each other's objects.
//
// Named objects belong to the process that created them: the creator's Close
// (or destructor) removes the name; handles that other processes opened stay
// usable until they close them.  An object whose creator died without closing
// is reclaimed by the next Create of the same name.
//
// Named objects belong to their user alone.  The namespace is a directory
// (/dev/shm/<namespace>) that only the user may enter, and every object in it
// is the user's, mode 0600.  A namespace or object that another account made
// or could reach (another owner, group or other permission bits, a symbolic
// link, something that is not a directory or plain file) is refused: Create,
// Open and OpenOrCreate return kAccessDenied and IpcRefusalText() says which
// and why.  Waits keep nothing in shared memory that a killed process could
// leave behind to hang the others: a process may be killed at any point.  At
// most it leaves a waiter counted (an event waiter counted as sleeping, a
// fast-safe semaphore's waiter count one too high), which costs every later
// post or release a wake-up call that finds no one.

#include "platform/errors.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Identity of the calling process and thread as the system numbers them
// (thread ids are unique in the whole system).  Both are kept after the first
// call, so they are cheap enough for every semaphore request.
namespace ipc_detail {
extern std::uint32_t g_processId;
extern __thread std::uint32_t t_threadId __attribute__((tls_model("initial-exec")));
std::uint32_t FetchProcessId();
std::uint32_t FetchThreadId();
} // namespace ipc_detail

inline std::uint32_t ThisProcessId() {
    const std::uint32_t pid = __atomic_load_n(&ipc_detail::g_processId, __ATOMIC_RELAXED);
    return pid != 0 ? pid : ipc_detail::FetchProcessId();
}
inline std::uint32_t ThisThreadId() {
    const std::uint32_t tid = ipc_detail::t_threadId;
    return tid != 0 ? tid : ipc_detail::FetchThreadId();
}

// Waiting without a time limit.
inline constexpr std::int32_t kWaitForever = -1;
// Longest name after the "\SHAREMEM\" or "\SEM\" prefix.
inline constexpr std::size_t kMaxIpcName = 200;

// ---------------------------------------------------------------------------
// Named shared memory ("\SHAREMEM\name").
class SharedMemory {
public:
    SharedMemory() = default;
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    // Creates a zero-filled block of `size` bytes (1 or more).  Fails with
    // kAlreadyExists when a live process already created that name,
    // kInvalidName for a name without the "\SHAREMEM\" prefix.
    static Rc Create(std::string_view name, std::size_t size, SharedMemory& out);
    // Attaches to an existing block.  kFileNotFound when there is none.
    static Rc Open(std::string_view name, SharedMemory& out);
    // For data that processes share as equals (a library's common data):
    // attaches to the block, or creates it zero-filled when it does not exist
    // (`created` tells which).  Such a block lives while any process has it
    // open, whoever made it; processes that ended are not counted.
    // kInsufficientBuffer when an existing block is smaller than `size`.
    static Rc OpenOrCreate(std::string_view name, std::size_t size, SharedMemory& out,
                           bool* created = nullptr);

    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool valid() const { return data_ != nullptr; }
    bool isCreator() const { return creator_; }

    // Detaches; the creator also removes the name.
    void Close();

private:
    // Takes a mapped block of `size` data bytes as this object's.
    void Take(void* mapping, std::size_t mappingSize, std::uint64_t inode, std::size_t size,
              const std::string& objectName);

    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool creator_ = false;
    bool holder_ = false; // opened with OpenOrCreate
    std::string objectName_;
    std::uint64_t inode_ = 0;
};

// ---------------------------------------------------------------------------
// What a process holds of the shared block behind a named semaphore (system
// and event semaphores share its layout).  The creator removes the name when
// it lets go.
struct Block;
class SemaphoreHolder {
public:
    SemaphoreHolder(const SemaphoreHolder&) = delete;
    SemaphoreHolder& operator=(const SemaphoreHolder&) = delete;

    bool valid() const { return block_ != nullptr; }
    void Close();

protected:
    SemaphoreHolder() = default;
    SemaphoreHolder(SemaphoreHolder&& other) noexcept;
    SemaphoreHolder& operator=(SemaphoreHolder&& other) noexcept;
    ~SemaphoreHolder();
    // Whether the block's flag (set, or posted) is up at this moment.
    bool FlagIsUp() const;
    // Creates or opens the block of a name that begins with `prefix`
    // (kInvalidName otherwise); `kind` keeps the two sorts of semaphore
    // apart, `existsRc` is the answer when a live process made it already.
    Rc CreateNamed(std::string_view name, std::string_view prefix, std::string_view kind,
                   Rc existsRc);
    Rc OpenNamed(std::string_view name, std::string_view prefix, std::string_view kind);

    Block* block_ = nullptr;
    bool creator_ = false;
    std::string objectName_;
    std::uint64_t inode_ = 0;
};

// ---------------------------------------------------------------------------
// Named system semaphore ("\SEM\name"): a flag that is set or clear.  One
// process sets it, another clears it, and anyone can wait until it is clear.
class SystemSemaphore : public SemaphoreHolder {
public:
    SystemSemaphore() = default;
    SystemSemaphore(SystemSemaphore&& other) noexcept = default;
    SystemSemaphore& operator=(SystemSemaphore&& other) noexcept = default;

    // Creates the semaphore, clear.  kAlreadyExists when a live process
    // already created that name; kInvalidName for a bad name.
    static Rc Create(std::string_view name, SystemSemaphore& out);
    // kNotFoundObject when no semaphore of that name exists.
    static Rc Open(std::string_view name, SystemSemaphore& out);

    Rc Set();
    Rc Clear();
    // Waits until the semaphore is clear: kOk at once when it is clear,
    // kSemaphoreTimeout when `timeoutMs` passed while it stayed set,
    // kSemaphoreOwnerDied (and the semaphore is cleared) when the process that
    // set it ended without clearing it.  kWaitForever waits without limit.
    Rc WaitUntilClear(std::int32_t timeoutMs);
    // Whether it is set at this moment.
    bool IsSet() const;
};

// ---------------------------------------------------------------------------
// Shared event semaphore ("\SEM32\name"): posted or reset; waiters wake when
// it is posted and it stays posted until someone resets it.
class EventSemaphore : public SemaphoreHolder {
public:
    EventSemaphore() = default;
    EventSemaphore(EventSemaphore&& other) noexcept = default;
    EventSemaphore& operator=(EventSemaphore&& other) noexcept = default;

    // kDuplicateName when a live process already created that name.
    static Rc Create(std::string_view name, bool posted, EventSemaphore& out);
    // kNotFoundObject when no event semaphore of that name exists.
    static Rc Open(std::string_view name, EventSemaphore& out);

    Rc Post();
    // Resets it; `postCount` (optional) receives the posts since the last reset.
    Rc Reset(std::uint32_t* postCount = nullptr);
    // kOk when posted (at once if it already is), kTimeout after `timeoutMs`,
    // kSemaphoreOwnerDied when the process that created it ended while this
    // waited (no one is left to post it; noticed within 100 ms).  The
    // creator's own wait without a time limit sleeps until a post wakes it.
    Rc Wait(std::int32_t timeoutMs);
    bool IsPosted() const;
};

// ---------------------------------------------------------------------------
// Fast-safe RAM semaphore: a 14-byte record that can live anywhere, also in
// memory shared between processes (a shareable segment, a named block).  It
// is a recursive lock: its owner thread may request it again and must
// release it as often.  Threads of different processes are serialised.
//
// Layout (all words little-endian, record 4-byte aligned so the semaphore
// word can be waited on):
//   0  cb          16-bit length, 14
//   2  reserved    0 (the owner's thread id names its process as well)
//   4  semaphore   32-bit: owner thread id (system-wide unique), 0 when free
//   8  waiters     16-bit count of the threads that wait for it
//  10  nesting     16-bit nesting count of the owner
//  12  client      16-bit word free for the user of the record
// A zeroed record with cb = 14 is a free semaphore.  When the owner thread
// dies holding it, the next requester takes it over and is told so.  A
// waiter that is killed while it waits leaves the count one too high; the
// only cost is a wake-up call that finds no one on each later release.
#pragma pack(push, 2)
struct FastSafeRamSem {
    std::uint16_t cb;
    std::uint16_t reserved;
    std::uint32_t semaphore;
    std::uint16_t waiters;
    std::uint16_t nesting;
    std::uint16_t client;
};
#pragma pack(pop)
static_assert(sizeof(FastSafeRamSem) == 14);

inline constexpr std::uint16_t kFastSafeRamSemLength = 14;

// Sets cb to 14 and everything else to 0.
void InitFastSafeRamSem(FastSafeRamSem* sem);

namespace ipc_detail {
// The process whose releases free the semaphore word by a plain store (it
// is registered for system-wide memory barriers); 0 while none is.
extern std::uint32_t g_storeReleasePid;
Rc RequestFastSafeRamSemSlow(FastSafeRamSem* sem, std::int32_t timeoutMs);
Rc ReleaseFastSafeRamSemSlow(FastSafeRamSem* sem);
// Frees the word by an exchange and wakes a waiter if there is one; then
// registers this process for store releases if it has not tried yet.
void ReleaseByExchange(FastSafeRamSem* sem);
void WakeOneWaiter(std::uint32_t* word);
inline std::uint32_t* SemaphoreWord(FastSafeRamSem* sem) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(sem) +
                                            offsetof(FastSafeRamSem, semaphore));
}
inline std::uint16_t* WaiterCount(FastSafeRamSem* sem) {
    return reinterpret_cast<std::uint16_t*>(reinterpret_cast<char*>(sem) +
                                            offsetof(FastSafeRamSem, waiters));
}
// Whether this process releases by a plain store (see fast_safe_ram_sem.cpp).
inline bool ReleasesByStore() {
    return __atomic_load_n(&g_storeReleasePid, __ATOMIC_RELAXED) == ThisProcessId();
}
} // namespace ipc_detail

// kOk when the caller owns it (again); kSemaphoreTimeout after `timeoutMs`;
// kSemaphoreOwnerDied when it was taken over from a dead owner (the caller
// owns it then); kTooManySemaphoreRequests when nesting would overflow;
// kInvalidParameter for a record that is misaligned or whose cb is not 14.
// The uncontended request is taken inline; waiting is out of line.
inline Rc RequestFastSafeRamSem(FastSafeRamSem* sem, std::int32_t timeoutMs = kWaitForever) {
    if (sem != nullptr && reinterpret_cast<std::uintptr_t>(sem) % 4 == 0 &&
        sem->cb == kFastSafeRamSemLength) {
        const std::uint32_t me = ThisThreadId();
        std::uint32_t expected = 0;
        if (__atomic_compare_exchange_n(ipc_detail::SemaphoreWord(sem), &expected, me, false,
                                        __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
            sem->nesting = 1;
            return kOk;
        }
    }
    return ipc_detail::RequestFastSafeRamSemSlow(sem, timeoutMs);
}

// kOk; kNotOwner when the calling thread does not own it.  The last release
// of a registered process frees the word by a plain store and then looks at
// the waiter count; why no waiter can miss its wake-up is written down in
// fast_safe_ram_sem.cpp.
inline Rc ReleaseFastSafeRamSem(FastSafeRamSem* sem) {
    if (sem != nullptr && reinterpret_cast<std::uintptr_t>(sem) % 4 == 0 &&
        sem->cb == kFastSafeRamSemLength) {
        std::uint32_t* word = ipc_detail::SemaphoreWord(sem);
        // Only the owner touches the other fields.
        if (__atomic_load_n(word, __ATOMIC_RELAXED) == ThisThreadId() && sem->nesting == 1) {
            sem->nesting = 0;
            if (!ipc_detail::ReleasesByStore()) [[unlikely]] {
                ipc_detail::ReleaseByExchange(sem);
                return kOk;
            }
            __atomic_store_n(word, 0, __ATOMIC_RELEASE);
            // The count is read after the store (the compiler keeps the
            // order; the waiter's system-wide barrier orders the processor).
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (__atomic_load_n(ipc_detail::WaiterCount(sem), __ATOMIC_RELAXED) != 0) {
                ipc_detail::WakeOneWaiter(word);
            }
            return kOk;
        }
    }
    return ipc_detail::ReleaseFastSafeRamSemSlow(sem);
}

// The start time of a running process (clock ticks since boot, as the
// system counts them); 0 when no such process runs.  With the id it names
// one process for good: a recycled id comes with another start time.
std::uint64_t ProcessStartTime(std::uint32_t processId);

// Namespace prefix of this process's named objects (for messages and tests).
std::string IpcNamespace();

// One line for the user about the last named object this thread was refused
// (kAccessDenied from Create, Open or OpenOrCreate of a named object, or from
// AllocSegment): which file it is and why, e.g.
//   "/dev/shm/talvorn-1000 belongs to user 1001, not to you (user 1000)"
//   "/dev/shm/talvorn-1000/mem.hllmem can be used by other users (mode 0644);
//    only its owner may use it"
//   "/dev/shm/talvorn-1000/ev.rlyfhll is a symbolic link"
// Empty when nothing was refused yet.
std::string IpcRefusalText();

} // namespace platform
