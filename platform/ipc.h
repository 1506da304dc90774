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
//   2  reserved    16-bit nesting count of the thread the record is biased
//                  to (0 in every other state; see below)
//   4  semaphore   32-bit: owner thread id (system-wide unique, below 2^22)
//                  and two flag bits, kBiased and kNoBias
//   8  waiters     16-bit count of the threads that wait for it
//  10  nesting     16-bit nesting count of the owner (not biased)
//  12  client      16-bit word free for the user of the record
// A zeroed record with cb = 14 is a free semaphore.  When the owner thread
// dies holding it, the next requester takes it over and is told so.  A
// waiter that is killed while it waits leaves the count one too high; the
// only cost is a wake-up call that finds no one on each later release.
//
// The semaphore word:
//   0                 free
//   T                 held by thread T
//   kBiased | T       biased to T: T holds it while `reserved` is not 0, and
//                     only T writes `reserved` (its nesting count); T takes
//                     and gives it back without a locked instruction
//   kNoBias           free, and never biased again
//   kNoBias | T       held by thread T
// A record taken from 0 is given back biased to its owner (by a process that
// releases by a plain store); the first other thread that wants it takes the
// bias away for good (kNoBias), so threads that take turns pay the locked
// instruction of the classic request and no revocation per turn.  Why the
// owner and a revoker cannot both hold it is written down in
// fast_safe_ram_sem.cpp.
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
// The flag bits of the semaphore word, and the owner's thread id under them.
inline constexpr std::uint32_t kBiased = 0x80000000u;
inline constexpr std::uint32_t kNoBias = 0x40000000u;
inline constexpr std::uint32_t kThreadMask = ~(kBiased | kNoBias);
// Never a semaphore word: the bias key of a thread that may not claim a
// record without a locked instruction.
inline constexpr std::uint32_t kNoBiasKey = kBiased | kNoBias;

// The process whose releases free the semaphore word by a plain store (it
// is registered for system-wide memory barriers); 0 while none is.
extern std::uint32_t g_storeReleasePid;
// The semaphore word of a record biased to the calling thread: kBiased and
// the thread's id, set when the thread first gives a record back biased
// (only in a process that releases by store); until then, and in a forked
// child, kNoBiasKey.
extern __thread std::uint32_t t_biasKey __attribute__((tls_model("initial-exec")));

Rc RequestFastSafeRamSemSlow(FastSafeRamSem* sem, std::int32_t timeoutMs);
Rc ReleaseFastSafeRamSemSlow(FastSafeRamSem* sem);
// The biased owner's claim found a waiter (or its bias taken away): gives
// the claim up, wakes whoever waits to take the bias away, and requests the
// record the slow way.
Rc BackOffAndRequest(FastSafeRamSem* sem, std::int32_t timeoutMs);
// The last release of a record held in the classic way (as `seen`), when it
// is given back biased or by an exchange.
void FreeAndWake(FastSafeRamSem* sem, std::uint32_t seen);
void WakeOneWaiter(std::uint32_t* word);
// Wakes the threads that wait for the biased owner's release.
void WakeRevokers(FastSafeRamSem* sem);
inline std::uint32_t* SemaphoreWord(FastSafeRamSem* sem) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(sem) +
                                            offsetof(FastSafeRamSem, semaphore));
}
inline std::uint16_t* WaiterCount(FastSafeRamSem* sem) {
    return reinterpret_cast<std::uint16_t*>(reinterpret_cast<char*>(sem) +
                                            offsetof(FastSafeRamSem, waiters));
}
inline std::uint16_t* BiasedNesting(FastSafeRamSem* sem) {
    return reinterpret_cast<std::uint16_t*>(reinterpret_cast<char*>(sem) +
                                            offsetof(FastSafeRamSem, reserved));
}
// Whether this process releases by a plain store (see fast_safe_ram_sem.cpp).
inline bool ReleasesByStore() {
    return __atomic_load_n(&g_storeReleasePid, __ATOMIC_RELAXED) == ThisProcessId();
}
// The thread that holds the semaphore at this moment, 0 when none does.
std::uint32_t OwnerOf(FastSafeRamSem* sem);
} // namespace ipc_detail

// kOk when the caller owns it (again); kSemaphoreTimeout after `timeoutMs`;
// kSemaphoreOwnerDied when it was taken over from a dead owner (the caller
// owns it then); kTooManySemaphoreRequests when nesting would overflow;
// kInvalidParameter for a record that is misaligned or whose cb is not 14.
// The uncontended request is taken inline (without a locked instruction
// when the record is biased to the caller); nesting and waiting are out of
// line.
[[gnu::always_inline]] inline Rc RequestFastSafeRamSem(FastSafeRamSem* sem,
                                                       std::int32_t timeoutMs = kWaitForever) {
    using namespace ipc_detail;
    if (sem != nullptr && reinterpret_cast<std::uintptr_t>(sem) % 4 == 0 &&
        sem->cb == kFastSafeRamSemLength) {
        std::uint32_t* word = SemaphoreWord(sem);
        std::uint32_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
        if (seen == t_biasKey) {
            // Biased to this thread: claim it, then look for a thread that
            // came to take the bias away (see fast_safe_ram_sem.cpp).
            if (__atomic_load_n(BiasedNesting(sem), __ATOMIC_RELAXED) == 0) {
                __atomic_store_n(BiasedNesting(sem), 1, __ATOMIC_RELAXED);
                std::atomic_signal_fence(std::memory_order_seq_cst);
                if (__atomic_load_n(WaiterCount(sem), __ATOMIC_ACQUIRE) == 0 &&
                    __atomic_load_n(word, __ATOMIC_ACQUIRE) == seen) [[likely]] {
                    return kOk;
                }
                return BackOffAndRequest(sem, timeoutMs);
            }
        } else if ((seen == 0 || seen == kNoBias) &&
                   __atomic_compare_exchange_n(word, &seen, seen | ThisThreadId(), false,
                                               __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
            sem->nesting = 1;
            return kOk;
        }
    }
    return RequestFastSafeRamSemSlow(sem, timeoutMs);
}

// kOk; kNotOwner when the calling thread does not own it.  The last release
// of a registered process frees the word (or the biased claim) by a plain
// store and then looks at the waiter count; why no waiter can miss its
// wake-up is written down in fast_safe_ram_sem.cpp.
[[gnu::always_inline]] inline Rc ReleaseFastSafeRamSem(FastSafeRamSem* sem) {
    using namespace ipc_detail;
    if (sem != nullptr && reinterpret_cast<std::uintptr_t>(sem) % 4 == 0 &&
        sem->cb == kFastSafeRamSemLength) {
        std::uint32_t* word = SemaphoreWord(sem);
        const std::uint32_t seen = __atomic_load_n(word, __ATOMIC_RELAXED);
        // Only the owner touches the nesting counts.
        if (seen == t_biasKey) {
            if (__atomic_load_n(BiasedNesting(sem), __ATOMIC_RELAXED) == 1) {
                __atomic_store_n(BiasedNesting(sem), 0, __ATOMIC_RELEASE);
                std::atomic_signal_fence(std::memory_order_seq_cst);
                if (__atomic_load_n(WaiterCount(sem), __ATOMIC_RELAXED) != 0) {
                    WakeRevokers(sem);
                }
                return kOk;
            }
        } else if ((seen & ~kNoBias) == ThisThreadId() && sem->nesting == 1) {
            sem->nesting = 0;
            // Taken from 0, it is given back biased to this thread (out of
            // line); a process that is not registered gives it back by an
            // exchange.
            if (seen != (kNoBias | ThisThreadId()) || !ReleasesByStore()) [[unlikely]] {
                FreeAndWake(sem, seen);
                return kOk;
            }
            __atomic_store_n(word, kNoBias, __ATOMIC_RELEASE);
            // The count is read after the store (the compiler keeps the
            // order; the waiter's system-wide barrier orders the processor).
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (__atomic_load_n(WaiterCount(sem), __ATOMIC_RELAXED) != 0) {
                WakeOneWaiter(word);
            }
            return kOk;
        }
    }
    return ReleaseFastSafeRamSemSlow(sem);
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
