/*
 * Lets processes share named memory blocks, system semaphores and event semaphores through POSIX
 * shared memory, and implements semaphores kept in a caller's record that sleep on a futex. A
 * named object starts with a header that holds its creator's pid and start time, so that a name
 * left by a dead process can be recognised and reused. Names are created, replaced and removed
 * under an exclusive NamespaceLock, while a plain open takes it shared. Waiting is cut into slices
 * of at most 100 ms, so that a waiter can notice when the process or thread it depends on has
 * ended.
 */
#include "platform/ipc.h"

#include "platform/ipc_internal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace ipc_detail {

std::uint32_t g_processId = 0;
// The initial-exec model reads the variable at a fixed offset from the thread pointer, without a
// call into the dynamic loader.
__thread std::uint32_t t_threadId __attribute__((tls_model("initial-exec"))) = 0;

namespace {
// A forked child is another process, and its only thread another thread.
void ForgetIdsAfterFork() {
    // The child starts with a copy of the parent's memory. With the old ids it would pass for the
    // parent's thread and could enter a semaphore that the parent holds.
    __atomic_store_n(&g_processId, 0, __ATOMIC_RELAXED);
    t_threadId = 0;
}
// The variable exists so that the handler is registered during static initialisation; the third
// argument is the one that runs in the child.
[[maybe_unused]] const int g_forkHandler = pthread_atfork(nullptr, nullptr, ForgetIdsAfterFork);
} // namespace

// Threads may get here at the same time; they store the same number, so a relaxed store is enough.
std::uint32_t FetchProcessId() {
    const auto pid = static_cast<std::uint32_t>(getpid());
    __atomic_store_n(&g_processId, pid, __ATOMIC_RELAXED);
    return pid;
}

std::uint32_t FetchThreadId() {
    t_threadId = static_cast<std::uint32_t>(gettid());
    return t_threadId;
}

} // namespace ipc_detail

// Processes find each other's objects only when this gives them the same text. Characters outside
// letters, digits, '-' and '_' turn into '_', so "a/b" and "a.b" both give "a_b". Without the
// variable the user id is part of the name, which keeps users apart.
std::string IpcNamespace() {
    const char* fromEnvironment = std::getenv("TALVORN_IPC_NAMESPACE");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
        std::string name;
        for (const char* p = fromEnvironment; *p != '\0'; ++p) {
            const char c = *p;
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '-' || c == '_';
            name += plain ? c : '_';
        }
        return name;
    }
    return "talvorn-" + std::to_string(getuid());
}

namespace ipc_detail {

namespace {

// Field 22 of /proc/<pid>/stat: the start time in clock ticks since boot.
// Also reports whether the process is a zombie, which counts as ended.
bool ReadProcessStat(std::uint32_t pid, std::uint64_t& startTime, bool& zombie) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    // The "e" opens the file close-on-exec, so a program started by another thread in the meantime
    // does not inherit it.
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
    // The search ran from the end because the command name may hold a ')' of its own; the last one
    // closes the field.
    if (field == nullptr) {
        return false;
    }
    field += 2; // ") " : now at field 3, the state
    zombie = *field == 'Z' || *field == 'X';
    // From field 3 it takes 19 steps over a blank to reach field 22. Text that ends earlier counts
    // as unreadable.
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

// The pid and the start time together name one process, even after the system has given the number
// to another. Pid 0, a missing process and a zombie give an empty stamp, which callers recognise
// by its pid of 0.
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
    // Read from /proc once and kept, since the start time of a process does not change.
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
    // Signal 0 sends nothing and just tests whether the pid exists. EPERM means that it does, but
    // belongs to another user.
    if (kill(static_cast<pid_t>(stamp.pid), 0) != 0 && errno != EPERM) {
        return false;
    }
    std::uint64_t startTime = 0;
    bool zombie = false;
    if (!ReadProcessStat(stamp.pid, startTime, zombie)) {
        return false;
    }
    // A different start time means that the pid now belongs to a later process and the stamped one
    // has ended.
    return !zombie && startTime == stamp.startTime;
}

// Builds "/namespace.kind.name". Upper case is folded to lower, so names differing in ASCII case
// mean the same object. Other characters, '%' included, are written as '%' and two hex digits,
// which keeps different names apart: kind "mem" and name "Queue/A1" in namespace "x" give
// "/x.mem.queue%2fa1".
std::string ShmName(std::string_view kind, std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string result = "/" + IpcNamespace() + "." + std::string(kind) + ".";
    for (const char raw : name) {
        char c = raw;
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (plain) {
            result += c;
        } else {
            // char may be signed; without the cast a byte such as 0xE4 would be negative and index
            // in front of kHex.
            const auto byte = static_cast<unsigned char>(c);
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 15];
        }
    }
    return result;
}

// The lock is an flock on a small shared memory object, which stays in place because unlinking it
// could leave two processes locking different objects under one name. Each instance opens the
// object anew, so two instances exclude each other even within one thread: taking a second one
// while holding an exclusive one waits for ever. A negative fd_ means that the lock was not
// obtained.
NamespaceLock::NamespaceLock(bool exclusive) {
    const std::string name = "/" + IpcNamespace() + ".lock";
    fd_ = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        return;
    }
    while (flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        // A signal may interrupt the wait; that is no failure, so the lock is asked for again.
        if (errno != EINTR) {
            close(fd_);
            fd_ = -1;
            return;
        }
    }
}

NamespaceLock::~NamespaceLock() {
    if (fd_ >= 0) {
        close(fd_); // closing drops the flock
    }
}

// Process-shared lets the mutex work from several mappings. Robust makes the next locker get
// EOWNERDEAD when a holder dies, where an ordinary mutex would stay locked. This must be done
// before another process can reach the mutex.
bool InitRobustMutex(void* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const int result = pthread_mutex_init(static_cast<pthread_mutex_t*>(mutex), &attributes);
    pthread_mutexattr_destroy(&attributes);
    return result == 0;
}

// After EOWNERDEAD this thread owns the mutex, but has to mark it consistent before unlocking;
// otherwise later lock calls would fail with ENOTRECOVERABLE.
void LockRobust(void* mutex) {
    auto* m = static_cast<pthread_mutex_t*>(mutex);
    if (pthread_mutex_lock(m) == EOWNERDEAD) {
        // The holder died inside a short critical section of plain flag
        // updates; the state is still usable.
        pthread_mutex_consistent(m);
    }
}

void UnlockRobust(void* mutex) {
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex));
}

} // namespace ipc_detail

using namespace ipc_detail;

namespace {

constexpr std::uint32_t kObjectMagic = 0x54564f42; // "TVOB"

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

// Holders of a block opened with OpenOrCreate: one slot per process, its
// `reserved` word counting that process's open handles.
constexpr std::uint32_t kHolderSlots = 64;

// Rounds the data up to a multiple of 16 so that the stamps behind it are aligned: 100 bytes of
// data take 112, and the table starts at 64 + 112 = 176.
std::size_t HolderTableOffset(std::size_t dataSize) {
    return sizeof(ObjectHeader) + (dataSize + 15) / 16 * 16;
}

// The prefix has to be given in upper case with backslashes, since just the name is folded:
// "/sharemem/x" matches "\SHAREMEM\". A name that is no longer than the prefix fails, so a match
// leaves at least one character behind it.
bool HasPrefix(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = name[i];
        if (c == '/') {
            c = '\\';
        }
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The part of a name behind its prefix, or empty when it is not a valid name.
std::string_view NameBehind(std::string_view name, std::string_view prefix) {
    if (!HasPrefix(name, prefix)) {
        return {};
    }
    std::string_view rest = name.substr(prefix.size());
    // A NUL inside the name is refused. The empty result can serve as the error because HasPrefix
    // has already ruled out an empty rest.
    if (rest.size() > kMaxIpcName || rest.find('\0') != std::string_view::npos) {
        return {};
    }
    return rest;
}

// A mapped named object: header, then `dataSize` bytes.
struct MappedObject {
    // There is no destructor: whoever receives a filled object must call Unmap or hand the mapping
    // on to a longer-lived owner. The inode tells later whether the name still leads to this same
    // object.
    void* base = nullptr;
    std::size_t length = 0;
    ino_t inode = 0;
};

std::size_t MappingLength(std::size_t dataSize) {
    return sizeof(ObjectHeader) + dataSize;
}

// The object is emptied afterwards, so a second call does nothing.
void Unmap(MappedObject& object) {
    if (object.base != nullptr) {
        munmap(object.base, object.length);
    }
    object = {};
}

// Maps an open shm object whose header is complete.
Rc MapExisting(int fd, MappedObject& object) {
    // The caller may close fd afterwards, as a mapping outlives its descriptor. kInvalidData is
    // kept apart from system errors because callers treat it as the sign of an unfinished
    // leftover.
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return RcFromErrno(errno);
    }
    // The length is checked before the header is read, since touching pages behind the end of the
    // object raises SIGBUS. An object is still empty when its creator died before ftruncate.
    if (static_cast<std::size_t>(info.st_size) < sizeof(ObjectHeader)) {
        return kInvalidData;
    }
    const auto length = static_cast<std::size_t>(info.st_size);
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        return RcFromErrno(errno);
    }
    const auto* header = static_cast<const ObjectHeader*>(base);
    // CreateObject writes the magic last, so a zero here shows a header that was not completed.
    // The mapping may be longer than header and data because a holder table can follow.
    if (header->magic != kObjectMagic || MappingLength(header->dataSize) > length) {
        munmap(base, length);
        return kInvalidData;
    }
    object.base = base;
    object.length = length;
    object.inode = info.st_ino;
    return kOk;
}

// Meaningful just for objects whose holderSlots is not 0; otherwise the address lies at or behind
// the end of the data.
ProcessStamp* HoldersOf(const MappedObject& object) {
    const auto* header = static_cast<const ObjectHeader*>(object.base);
    return reinterpret_cast<ProcessStamp*>(static_cast<char*>(object.base) +
                                           HolderTableOffset(header->dataSize));
}

// Drops holders that died; returns how many live ones remain.  The caller
// holds the namespace lock exclusively.
int PruneHolders(const MappedObject& object) {
    const auto* header = static_cast<const ObjectHeader*>(object.base);
    // A table that does not fit the mapping is not touched; the result 0 lets the object count as
    // abandoned.
    if (HolderTableOffset(header->dataSize) + header->holderSlots * sizeof(ProcessStamp) >
        object.length) {
        return 0;
    }
    ProcessStamp* holders = HoldersOf(object);
    int live = 0;
    for (std::uint32_t i = 0; i < header->holderSlots; ++i) {
        if (holders[i].pid == 0) {
            continue;
        }
        if (IsAlive(holders[i])) {
            ++live;
        } else {
            // Frees the slot of a process that ended without closing, so that AddHolder can use it
            // again.
            holders[i] = {};
        }
    }
    return live;
}

// Counts one more handle of this process; false when the table is full.
bool AddHolder(const MappedObject& object) {
    // The caller holds the namespace lock exclusively, because the table has no lock of its own.
    const auto* header = static_cast<const ObjectHeader*>(object.base);
    ProcessStamp* holders = HoldersOf(object);
    const ProcessStamp me = StampOfThisProcess();
    ProcessStamp* empty = nullptr;
    // The walk goes on past an empty slot, as this process may already have a slot further back;
    // taking the first empty one at once could give it two.
    for (std::uint32_t i = 0; i < header->holderSlots; ++i) {
        if (holders[i].pid == me.pid && holders[i].startTime == me.startTime) {
            ++holders[i].reserved;
            return true;
        }
        if (holders[i].pid == 0 && empty == nullptr) {
            empty = &holders[i];
        }
    }
    if (empty == nullptr) {
        return false;
    }
    *empty = me;
    empty->reserved = 1;
    return true;
}

// Undoes one AddHolder: after two opens the first call lowers the count to 1 and the second frees
// the slot. A forked child has another stamp, so closing an inherited handle leaves the parent's
// count alone. The caller holds the namespace lock exclusively.
void DropHolder(const MappedObject& object) {
    const auto* header = static_cast<const ObjectHeader*>(object.base);
    ProcessStamp* holders = HoldersOf(object);
    const ProcessStamp me = StampOfThisProcess();
    for (std::uint32_t i = 0; i < header->holderSlots; ++i) {
        if (holders[i].pid == me.pid && holders[i].startTime == me.startTime) {
            if (--holders[i].reserved == 0) {
                holders[i] = {};
            }
            return;
        }
    }
}

// A block with a holder table lives as long as one of its holders, even after its creator has
// ended; other objects live as long as their creator. Counting holders also clears dead slots, so
// this needs the exclusive namespace lock.
bool ObjectIsLive(const MappedObject& object) {
    const auto* header = static_cast<const ObjectHeader*>(object.base);
    return header->sharedLifetime != 0 ? PruneHolders(object) > 0 : IsAlive(header->creator);
}

// Whether the object under `shmName` was made by a process that is still alive.
// An unreadable object counts as live, so nothing is removed by mistake.
bool ExistingObjectIsLive(const std::string& shmName) {
    const int fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    MappedObject object;
    const Rc rc = MapExisting(fd, object);
    close(fd);
    if (rc != kOk) {
        // Under the exclusive lock nobody can still be working on an invalid header, so such an
        // object is abandoned. Other errors say nothing about its creator and count as live.
        return rc != kInvalidData;
    }
    const bool live = ObjectIsLive(object);
    Unmap(object);
    return live;
}

// Creates a new object of `dataSize` bytes; the caller holds the namespace
// lock exclusively.  A leftover of a dead creator is removed first.
Rc CreateObject(const std::string& shmName, std::size_t dataSize, Rc existsRc, MappedObject& object,
                std::uint32_t holderSlots = 0) {
    // O_EXCL makes the test for an existing name and its creation one step. Mode 0600 limits the
    // object to the same user.
    int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        if (ExistingObjectIsLive(shmName)) {
            return existsRc;
        }
        // This removes just the name; processes that still have the old object mapped keep their
        // memory.
        shm_unlink(shmName.c_str());
        fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        return errno == EEXIST ? existsRc : RcFromErrno(errno);
    }
    const std::size_t length =
        holderSlots == 0 ? MappingLength(dataSize)
                         : HolderTableOffset(dataSize) + holderSlots * sizeof(ProcessStamp);
    // Growing the object fills it with zeros, so the magic starts out invalid and the slots of the
    // holder table empty. EFBIG and EINVAL point to a size that is too large, which is reported as
    // a lack of memory.
    if (ftruncate(fd, static_cast<off_t>(length)) != 0) {
        const Rc rc = errno == EFBIG || errno == EINVAL ? kNotEnoughMemory : RcFromErrno(errno);
        close(fd);
        shm_unlink(shmName.c_str());
        return rc;
    }
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    struct stat info {};
    // The inode has to be read before the descriptor is closed; RemoveNameLocked compares it
    // later.
    fstat(fd, &info);
    close(fd);
    if (base == MAP_FAILED) {
        // Without this the unfinished object would stay behind under its name.
        shm_unlink(shmName.c_str());
        return kNotEnoughMemory;
    }
    auto* header = static_cast<ObjectHeader*>(base);
    header->headerSize = sizeof(ObjectHeader);
    header->dataSize = dataSize;
    header->creator = StampOfThisProcess();
    header->sharedLifetime = holderSlots != 0 ? 1 : 0;
    header->holderSlots = holderSlots;
    // Written after the other fields: if the process dies before this line, MapExisting rejects
    // the object and the next creator replaces it.
    header->magic = kObjectMagic;
    object.base = base;
    object.length = length;
    object.inode = info.st_ino;
    return kOk;
}

// An object without a valid header is reported like a missing one. Whether the creator still lives
// is not looked at here, so an object left by a dead process can still be opened.
Rc OpenObject(const std::string& shmName, Rc missingRc, MappedObject& object) {
    const int fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return errno == ENOENT ? missingRc : RcFromErrno(errno);
    }
    const Rc rc = MapExisting(fd, object);
    close(fd);
    return rc == kInvalidData ? missingRc : rc;
}

// Removes the name, unless someone already replaced the object under it.
void RemoveNameLocked(const std::string& shmName, ino_t inode) {
    // The name may have been removed and created again since the caller mapped its object.
    // Comparing inodes keeps a late Close from removing the successor; the exclusive lock keeps
    // the name from changing between the test and the unlink.
    const int fd = shm_open(shmName.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    const bool same = fstat(fd, &info) == 0 && info.st_ino == inode;
    close(fd);
    if (same) {
        shm_unlink(shmName.c_str());
    }
}

// Takes the namespace lock itself, so a caller that already holds it has to use RemoveNameLocked,
// or it would wait for itself.
void RemoveName(const std::string& shmName, ino_t inode) {
    NamespaceLock lock(true);
    RemoveNameLocked(shmName, inode);
}

void* DataOf(const MappedObject& object) {
    return static_cast<char*>(object.base) + sizeof(ObjectHeader);
}

// Absolute CLOCK_MONOTONIC time `ms` milliseconds from now.
timespec DeadlineAfter(std::int32_t ms) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += ms / 1000;
    now.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // Both parts are below one second, so one carry is enough: 1500 ms after 10.7 s gives 11 s and
    // 1,200,000,000 ns, which becomes 12.2 s.
    if (now.tv_nsec >= 1000000000L) {
        now.tv_sec += 1;
        now.tv_nsec -= 1000000000L;
    }
    return now;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// How often waiters look whether the process they wait for is still alive.
constexpr std::int32_t kLivenessSliceMs = 100;

} // namespace

// ---------------------------------------------------------------------------
// Shared memory

namespace {
// Upper case and backslashes, as HasPrefix expects of a prefix.
constexpr std::string_view kSharedMemoryPrefix = "\\SHAREMEM\\";
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept {
    *this = std::move(other);
}

// Closes what this handle had, then takes over the other's state. The other is left with a null
// mapping, so its destructor neither unmaps nor removes anything.
SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        Close();
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        creator_ = std::exchange(other.creator_, false);
        holder_ = std::exchange(other.holder_, false);
        objectName_ = std::move(other.objectName_);
        // A moved-from string may still hold text, so it is emptied explicitly.
        other.objectName_.clear();
        inode_ = std::exchange(other.inode_, 0);
    }
    return *this;
}

SharedMemory::~SharedMemory() {
    Close();
}

Rc SharedMemory::Create(std::string_view name, std::size_t size, SharedMemory& out) {
    // Comes before the NamespaceLock below because Close may take that lock itself. It also means
    // that the old block is given up even when the call then fails.
    out.Close();
    const std::string_view rest = NameBehind(name, kSharedMemoryPrefix);
    if (rest.empty()) {
        return kInvalidName;
    }
    if (size == 0) {
        return kInvalidParameter;
    }
    const std::string shmName = ShmName("mem", rest);
    NamespaceLock lock(true);
    if (!lock.held()) {
        return kGeneralFailure;
    }
    MappedObject object;
    const Rc rc = CreateObject(shmName, size, kAlreadyExists, object);
    if (rc != kOk) {
        return rc;
    }
    out.Take(object.base, object.length, object.inode, size, shmName);
    // Makes Close remove the name, so the block cannot be opened any more once its creator has
    // closed it; existing mappings go on working.
    out.creator_ = true;
    return kOk;
}

Rc SharedMemory::Open(std::string_view name, SharedMemory& out) {
    out.Close();
    const std::string_view rest = NameBehind(name, kSharedMemoryPrefix);
    if (rest.empty()) {
        return kInvalidName;
    }
    // Creators hold the lock exclusively until the header is complete, so waiting for it keeps an
    // unfinished object out of sight.
    NamespaceLock lock(false);
    MappedObject object;
    const std::string shmName = ShmName("mem", rest);
    const Rc rc = OpenObject(shmName, kFileNotFound, object);
    if (rc != kOk) {
        return rc;
    }
    // The size comes from the header, since the caller does not state one. Neither creator_ nor
    // holder_ is set, so closing this handle just unmaps.
    out.Take(object.base, object.length, object.inode,
             static_cast<const ObjectHeader*>(object.base)->dataSize, shmName);
    return kOk;
}

// Joins a live block or makes a new one that lasts until its last live holder closes it. A live
// block that is too small gives kInsufficientBuffer, and one whose processes have all ended is
// replaced.
Rc SharedMemory::OpenOrCreate(std::string_view name, std::size_t size, SharedMemory& out,
                              bool* created) {
    out.Close();
    if (created != nullptr) {
        *created = false;
    }
    const std::string_view rest = NameBehind(name, kSharedMemoryPrefix);
    if (rest.empty()) {
        return kInvalidName;
    }
    if (size == 0) {
        return kInvalidParameter;
    }
    const std::string shmName = ShmName("mem", rest);
    // Exclusive from the start: looking and creating have to be one step, or two processes could
    // both find nothing. ObjectIsLive and AddHolder also write to the table under this lock.
    NamespaceLock lock(true);
    if (!lock.held()) {
        return kGeneralFailure;
    }
    MappedObject object;
    if (OpenObject(shmName, kFileNotFound, object) == kOk) {
        const auto* header = static_cast<const ObjectHeader*>(object.base);
        if (ObjectIsLive(object)) {
            // A block made by Create has no holder table. It can be joined too, but the handle
            // then behaves like one from Open and its creator decides when the name goes.
            const bool shared = header->sharedLifetime != 0;
            if (header->dataSize < size) {
                Unmap(object);
                return kInsufficientBuffer;
            }
            if (shared && !AddHolder(object)) {
                Unmap(object);
                return kNotEnoughMemory;
            }
            // A larger block is accepted and its real size passed on: asking for 100 bytes of a
            // 4096-byte block gives a size of 4096.
            out.Take(object.base, object.length, object.inode, header->dataSize, shmName);
            out.holder_ = shared;
            return kOk;
        }
        // Left by processes that all ended.
        Unmap(object);
        shm_unlink(shmName.c_str());
    }
    const Rc rc = CreateObject(shmName, size, kAlreadyExists, object, kHolderSlots);
    if (rc != kOk) {
        return rc;
    }
    // Cannot fail, because the table is new and its 64 slots are empty.
    AddHolder(object);
    out.Take(object.base, object.length, object.inode, size, shmName);
    out.holder_ = true;
    if (created != nullptr) {
        *created = true;
    }
    return kOk;
}

// The handle must be empty, as its old values are overwritten without being released. From here on
// it owns the mapping. The mapping size is kept beside the data size because munmap needs the full
// length, with header and table.
void SharedMemory::Take(void* mapping, std::size_t mappingSize, std::uint64_t inode,
                        std::size_t size, const std::string& objectName) {
    const MappedObject object{mapping, mappingSize, static_cast<ino_t>(inode)};
    mapping_ = mapping;
    mappingSize_ = mappingSize;
    data_ = DataOf(object);
    size_ = size;
    objectName_ = objectName;
    inode_ = inode;
}

void SharedMemory::Close() {
    if (mapping_ == nullptr) {
        return;
    }
    if (holder_) {
        // One lock spans dropping, counting and removing, so that no process can join a block
        // whose name is about to go. It ends with this scope, before RemoveName below might take a
        // lock of its own.
        NamespaceLock lock(true);
        MappedObject object{mapping_, mappingSize_, static_cast<ino_t>(inode_)};
        DropHolder(object);
        // Holders that crashed are pruned first, so the last live process removes the name even
        // when others left without closing.
        if (PruneHolders(object) == 0) {
            RemoveNameLocked(objectName_, static_cast<ino_t>(inode_));
        }
        holder_ = false;
    }
    if (creator_) {
        RemoveName(objectName_, static_cast<ino_t>(inode_));
    }
    // Comes after the holder work, which still reads and writes the mapped table.
    munmap(mapping_, mappingSize_);
    mapping_ = nullptr;
    mappingSize_ = 0;
    data_ = nullptr;
    size_ = 0;
    creator_ = false;
    objectName_.clear();
}

// ---------------------------------------------------------------------------
// System and event semaphores share one block layout.

struct Block {
    // Guards the fields behind `changed`. Both lie in shared memory and work from several
    // processes because InitBlock sets them up that way.
    pthread_mutex_t mutex;
    // Broadcast when waiters can go on: by Clear for a system semaphore and by Post for an event.
    pthread_cond_t changed;
    std::uint32_t isSet;     // system semaphore set / event posted
    std::uint32_t postCount; // posts since the last reset
    ProcessStamp setter;     // who set the system semaphore
};

namespace {

constexpr std::string_view kSystemSemaphorePrefix = "\\SEM\\";
constexpr std::string_view kEventSemaphorePrefix = "\\SEM32\\";

// Has to run before another process can open the block, because locking a mutex that is not set up
// is undefined.
bool InitBlock(Block* block) {
    if (!InitRobustMutex(&block->mutex)) {
        return false;
    }
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    // The deadlines of DeadlineAfter are monotonic times. Against the default real-time clock they
    // would normally lie far in the past and waits would end at once.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    const int result = pthread_cond_init(&block->changed, &attributes);
    pthread_condattr_destroy(&attributes);
    return result == 0;
}

// The namespace lock is held until InitBlock has finished, so OpenBlock cannot hand out a block
// with an unfinished mutex. After success the block pointer stands for the mapping, and CloseBlock
// has to release it.
Rc CreateBlock(std::string_view kind, std::string_view rest, Rc existsRc, Block*& block,
               std::string& shmName, std::uint64_t& inode) {
    shmName = ShmName(kind, rest);
    NamespaceLock lock(true);
    if (!lock.held()) {
        return kGeneralFailure;
    }
    MappedObject object;
    const Rc rc = CreateObject(shmName, sizeof(Block), existsRc, object);
    if (rc != kOk) {
        return rc;
    }
    block = static_cast<Block*>(DataOf(object));
    if (!InitBlock(block)) {
        Unmap(object);
        shm_unlink(shmName.c_str());
        block = nullptr;
        return kGeneralFailure;
    }
    inode = object.inode;
    return kOk;
}

Rc OpenBlock(std::string_view kind, std::string_view rest, Block*& block) {
    NamespaceLock lock(false);
    MappedObject object;
    const Rc rc = OpenObject(ShmName(kind, rest), kNotFoundObject, object);
    if (rc != kOk) {
        return rc;
    }
    // CloseBlock later unmaps by sizeof(Block), so an object of another size cannot be used and
    // counts as not found.
    if (static_cast<const ObjectHeader*>(object.base)->dataSize != sizeof(Block)) {
        Unmap(object);
        return kNotFoundObject;
    }
    block = static_cast<Block*>(DataOf(object));
    return kOk;
}

// Steps back 64 bytes from the data to the header, which is right just for a pointer obtained
// through DataOf.
ProcessStamp CreatorOf(const Block* block) {
    return reinterpret_cast<const ObjectHeader*>(reinterpret_cast<const char*>(block) -
                                                 sizeof(ObjectHeader))
        ->creator;
}

// When the creator closes, the name goes, but processes that have the block open can go on using
// their mapping.
void CloseBlock(Block*& block, bool creator, std::string& shmName, std::uint64_t inode) {
    if (block == nullptr) {
        return;
    }
    if (creator) {
        RemoveName(shmName, static_cast<ino_t>(inode));
    }
    // munmap needs the start of the mapping, which lies one header in front of the block.
    munmap(reinterpret_cast<char*>(block) - sizeof(ObjectHeader), MappingLength(sizeof(Block)));
    block = nullptr;
    shmName.clear();
}

// Waits on the block's condition until `deadline` or at most one liveness
// slice.  Returns false when the deadline has passed.
bool WaitSlice(Block* block, bool forever, const timespec& deadline) {
    // The caller holds the mutex; the wait gives it up while asleep and takes it again before
    // returning. A timeout of 250 ms is thus slept as about 100, 100 and 50 ms.
    timespec until = DeadlineAfter(kLivenessSliceMs);
    if (!forever && Before(deadline, until)) {
        until = deadline;
    }
    const int result = pthread_cond_timedwait(&block->changed, &block->mutex, &until);
    // Taking the mutex again can report a dead holder just as in LockRobust, and needs the same
    // repair.
    if (result == EOWNERDEAD) {
        pthread_mutex_consistent(&block->mutex);
    }
    // The result speaks of time alone, not of whether there was a wake-up, so callers have to look
    // at isSet again.
    return forever || Before(Now(), deadline);
}

} // namespace

SemaphoreHolder::SemaphoreHolder(SemaphoreHolder&& other) noexcept {
    *this = std::move(other);
}

// The moved-from holder ends with a null block and creator_ false, so closing it leaves the name
// alone.
SemaphoreHolder& SemaphoreHolder::operator=(SemaphoreHolder&& other) noexcept {
    if (this != &other) {
        Close();
        block_ = std::exchange(other.block_, nullptr);
        creator_ = std::exchange(other.creator_, false);
        objectName_ = std::move(other.objectName_);
        other.objectName_.clear();
        inode_ = std::exchange(other.inode_, 0);
    }
    return *this;
}

SemaphoreHolder::~SemaphoreHolder() {
    Close();
}

void SemaphoreHolder::Close() {
    CloseBlock(block_, creator_, objectName_, inode_);
    creator_ = false;
    inode_ = 0;
}

// The answer can be out of date as soon as the mutex is released, so it suits a look at the state
// but not a decision that must hold. A handle without a block gives false.
bool SemaphoreHolder::FlagIsUp() const {
    if (block_ == nullptr) {
        return false;
    }
    LockRobust(&block_->mutex);
    const bool up = block_->isSet != 0;
    UnlockRobust(&block_->mutex);
    return up;
}

Rc SemaphoreHolder::CreateNamed(std::string_view name, std::string_view prefix,
                                std::string_view kind, Rc existsRc) {
    Close();
    const std::string_view rest = NameBehind(name, prefix);
    if (rest.empty()) {
        return kInvalidName;
    }
    const Rc rc = CreateBlock(kind, rest, existsRc, block_, objectName_, inode_);
    // Set on success alone, so that a failed create cannot make Close remove a name that another
    // process owns.
    creator_ = rc == kOk;
    return rc;
}

Rc SemaphoreHolder::OpenNamed(std::string_view name, std::string_view prefix,
                              std::string_view kind) {
    Close();
    const std::string_view rest = NameBehind(name, prefix);
    if (rest.empty()) {
        return kInvalidName;
    }
    // Close has left creator_ false, so a handle opened here does not remove the name when it
    // closes.
    return OpenBlock(kind, rest, block_);
}

Rc SystemSemaphore::Create(std::string_view name, SystemSemaphore& out) {
    // The kind becomes part of the object name, so a system semaphore and an event semaphore with
    // the same rest of a name stay separate objects.
    return out.CreateNamed(name, kSystemSemaphorePrefix, "sem", kAlreadyExists);
}

Rc SystemSemaphore::Open(std::string_view name, SystemSemaphore& out) {
    return out.OpenNamed(name, kSystemSemaphorePrefix, "sem");
}

Rc SystemSemaphore::Set() {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    LockRobust(&block_->mutex);
    // Setting neither waits nor reports that the flag was already up; the latest caller becomes
    // the setter. Nobody is woken, since waiters wait for the flag to go down.
    block_->isSet = 1;
    // WaitUntilClear needs this stamp to tell a flag still in use from one left by a dead process.
    block_->setter = StampOfThisProcess();
    UnlockRobust(&block_->mutex);
    return kOk;
}

// It is not checked who calls: a process other than the setter can clear the semaphore too.
Rc SystemSemaphore::Clear() {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    LockRobust(&block_->mutex);
    block_->isSet = 0;
    block_->setter = {};
    pthread_cond_broadcast(&block_->changed);
    UnlockRobust(&block_->mutex);
    return kOk;
}

// Waits without setting the semaphore for the caller, so another process may set it before the
// caller acts. A negative timeout waits without limit, and 0 just looks.
Rc SystemSemaphore::WaitUntilClear(std::int32_t timeoutMs) {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    const bool forever = timeoutMs < 0;
    const timespec deadline = DeadlineAfter(forever ? 0 : timeoutMs);
    Rc rc = kOk;
    LockRobust(&block_->mutex);
    while (block_->isSet != 0) {
        // Tested before the timeout, so that even a call with timeout 0 discovers a dead setter.
        if (!IsAlive(block_->setter)) {
            // Set by a process that ended without clearing it.
            block_->isSet = 0;
            block_->setter = {};
            // The flag is now down, so the other waiters can go on as well; they see an ordinary
            // clear.
            pthread_cond_broadcast(&block_->changed);
            rc = kSemaphoreOwnerDied;
            break;
        }
        if (!forever && timeoutMs == 0) {
            rc = kSemaphoreTimeout;
            break;
        }
        // The flag is tested once more because it may have been cleared just as the time ran out,
        // which counts as success.
        if (!WaitSlice(block_, forever, deadline) && block_->isSet != 0) {
            rc = kSemaphoreTimeout;
            break;
        }
    }
    UnlockRobust(&block_->mutex);
    return rc;
}

bool SystemSemaphore::IsSet() const {
    return FlagIsUp();
}

Rc EventSemaphore::Create(std::string_view name, bool posted, EventSemaphore& out) {
    const Rc rc = out.CreateNamed(name, kEventSemaphorePrefix, "ev", kDuplicateName);
    if (rc == kOk && posted) {
        // Starting out posted is not counted as a post, so the first Reset can report 0.
        out.block_->isSet = 1;
    }
    return rc;
}

Rc EventSemaphore::Open(std::string_view name, EventSemaphore& out) {
    return out.OpenNamed(name, kEventSemaphorePrefix, "ev");
}

// The flag stays up until Reset, so waiters that arrive later pass as well. Further posts change
// just the count.
Rc EventSemaphore::Post() {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    LockRobust(&block_->mutex);
    block_->isSet = 1;
    ++block_->postCount;
    pthread_cond_broadcast(&block_->changed);
    UnlockRobust(&block_->mutex);
    return kOk;
}

// Reading the count and zeroing it happen under one lock, so a post falls either before or after
// the reset: after three posts the first call reports 3 and a second one 0.
Rc EventSemaphore::Reset(std::uint32_t* postCount) {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    LockRobust(&block_->mutex);
    if (postCount != nullptr) {
        *postCount = block_->postCount;
    }
    block_->isSet = 0;
    block_->postCount = 0;
    UnlockRobust(&block_->mutex);
    return kOk;
}

Rc EventSemaphore::Wait(std::int32_t timeoutMs) {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    const bool forever = timeoutMs < 0;
    const timespec deadline = DeadlineAfter(forever ? 0 : timeoutMs);
    Rc rc = kOk;
    // Read without the mutex, as the creator is written once before the block can be opened.
    const ProcessStamp creator = CreatorOf(block_);
    LockRobust(&block_->mutex);
    while (block_->isSet == 0) {
        // With timeout 0 the first half decides and nothing sleeps. Otherwise a post that arrives
        // just as the time runs out still counts as success.
        if ((!forever && timeoutMs == 0) ||
            (!WaitSlice(block_, forever, deadline) && block_->isSet == 0)) {
            rc = kTimeout;
            break;
        }
        // The process that created the semaphore, and serves it, has ended:
        // nobody is left to post it, so waiting on would hang.
        if (block_->isSet == 0 && creator.pid != ThisProcessId() && !IsAlive(creator)) {
            // The flag was tested first, so a post made before the creator ended is still
            // honoured. The creator's own threads skip this check.
            rc = kSemaphoreOwnerDied;
            break;
        }
    }
    UnlockRobust(&block_->mutex);
    return rc;
}

bool EventSemaphore::IsPosted() const {
    return FlagIsUp();
}

// ---------------------------------------------------------------------------
// Fast-safe RAM semaphores

namespace {

// The word is 0 while the semaphore is free. Otherwise the low 31 bits hold the owner's thread id,
// and this top bit says that the release must wake somebody.
constexpr std::uint32_t kWaitersBit = 0x80000000u;
constexpr std::uint32_t kOwnerMask = 0x7FFFFFFFu;
constexpr std::uint16_t kMaxNesting = 0xFFFF;

bool ValidRecord(const FastSafeRamSem* sem) {
    // The null test has to come first. The address must be a multiple of 4 because the kernel
    // refuses a misaligned futex word.
    return sem != nullptr && reinterpret_cast<std::uintptr_t>(sem) % 4 == 0 &&
           sem->cb == kFastSafeRamSemLength;
}

// Waits (shared futex: the word may be in memory of several processes) while
// the word still holds `expected`, for at most `ms` milliseconds.
// Returns true when the time ran out.
bool FutexWait(std::uint32_t* word, std::uint32_t expected, std::int32_t ms) {
    // FUTEX_WAIT takes a time span here, unlike the absolute deadlines used elsewhere.
    timespec relative{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // The call also fails when the word no longer holds `expected` or a signal arrives. These
    // count as not timed out, and the caller looks at the word again.
    return syscall(SYS_futex, word, FUTEX_WAIT, expected, &relative, nullptr, 0) != 0 &&
           errno == ETIMEDOUT;
}

void FutexWakeOne(std::uint32_t* word) {
    syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// Whether the thread with this system-wide id still runs.
bool ThreadAlive(std::uint32_t tid) {
    // On Linux kill and /proc/<id>/stat accept thread ids as well as process ids, which is why
    // StampOfProcess works here.
    if (kill(static_cast<pid_t>(tid), 0) != 0 && errno != EPERM) {
        return false;
    }
    return StampOfProcess(tid).pid != 0; // not a zombie
}

// Called right after the word has been taken. The ids are cut to 16 bits, so 70000 is stored as
// 4464; ownership is therefore decided by the word and not by these two fields.
void BecomeOwner(FastSafeRamSem* sem, std::uint32_t me) {
    sem->ownerPid = static_cast<std::uint16_t>(ThisProcessId());
    sem->ownerTid = static_cast<std::uint16_t>(me);
    sem->nesting = 1;
}

} // namespace

void ipc_detail::WakeOneWaiter(std::uint32_t* word) {
    FutexWakeOne(word);
}

// A zero word means free. Running this on a semaphore in use would wipe out its owner and the
// waiters bit.
void InitFastSafeRamSem(FastSafeRamSem* sem) {
    std::memset(static_cast<void*>(sem), 0, sizeof *sem);
    sem->cb = kFastSafeRamSemLength;
}

// Tries in turn a nested request, a free word and a wait. Both kOk and kSemaphoreOwnerDied leave
// the caller as owner, who then has to release; the second warns that the data guarded by the
// semaphore may be half changed.
Rc ipc_detail::RequestFastSafeRamSemSlow(FastSafeRamSem* sem, std::int32_t timeoutMs) {
    if (!ValidRecord(sem)) {
        return kInvalidParameter;
    }
    std::uint32_t* word = SemaphoreWord(sem);
    const std::uint32_t me = ThisThreadId();
    // Relaxed is enough for the nesting test, since this thread's id is in the word just when this
    // thread put it there.
    std::uint32_t current = __atomic_load_n(word, __ATOMIC_RELAXED);
    if ((current & kOwnerMask) == me) {
        if (sem->nesting == kMaxNesting) {
            return kTooManySemaphoreRequests;
        }
        ++sem->nesting;
        return kOk;
    }
    std::uint32_t free = 0;
    // Acquire pairs with the release in ReleaseFastSafeRamSemSlow, so the new owner sees what the
    // previous one wrote.
    if (__atomic_compare_exchange_n(word, &free, me, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        BecomeOwner(sem, me);
        return kOk;
    }
    const bool forever = timeoutMs < 0;
    const timespec deadline = DeadlineAfter(forever ? 0 : timeoutMs);
    // Once this thread has waited it takes the word with the waiters bit, so
    // that its own release wakes whoever else may still wait.
    std::uint32_t taken = me;
    for (;;) {
        std::uint32_t expected = 0;
        if (__atomic_compare_exchange_n(word, &expected, taken, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            BecomeOwner(sem, me);
            return kOk;
        }
        // A failed exchange has stored the word's real value in `expected`.
        current = expected;
        if ((current & kWaitersBit) == 0) {
            // The bit has to stand before this thread sleeps, or the owner would release without
            // waking it. If the word changed meanwhile, it may be free, so the loop starts over.
            if (!__atomic_compare_exchange_n(word, &expected, current | kWaitersBit, false,
                                             __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
                continue;
            }
            current |= kWaitersBit;
        }
        std::int32_t slice = kLivenessSliceMs;
        if (!forever) {
            const timespec now = Now();
            // Tested after an attempt to take the word, so timeout 0 still gets a free semaphore.
            // The bit set above may then stand without a waiter, which costs the owner one
            // needless wake.
            if (!Before(now, deadline)) {
                return kSemaphoreTimeout;
            }
            // The added 1 rounds up: with 0.4 ms left the division gives 0, and a slice of 0 would
            // make the loop spin until the deadline.
            const long left = (deadline.tv_sec - now.tv_sec) * 1000L +
                              (deadline.tv_nsec - now.tv_nsec) / 1000000L + 1;
            slice = static_cast<std::int32_t>(left < slice ? left : slice);
        }
        const bool timedOut = FutexWait(word, current, slice);
        taken = me | kWaitersBit;
        // Somebody woke this thread or the word changed, so it tries again at once, without the
        // costly look at the owner.
        if (!timedOut) {
            continue;
        }
        // The owner may have died holding it: take it over.
        expected = __atomic_load_n(word, __ATOMIC_RELAXED);
        const std::uint32_t owner = expected & kOwnerMask;
        // The exchange succeeds just if the word still names the same dead owner, so one of
        // several waiters wins. BecomeOwner then replaces the dead thread's nesting count with 1.
        if (owner != 0 && !ThreadAlive(owner) &&
            __atomic_compare_exchange_n(word, &expected, me | kWaitersBit, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            BecomeOwner(sem, me);
            return kSemaphoreOwnerDied;
        }
    }
}

Rc ipc_detail::ReleaseFastSafeRamSemSlow(FastSafeRamSem* sem) {
    if (!ValidRecord(sem)) {
        return kInvalidParameter;
    }
    std::uint32_t* word = SemaphoreWord(sem);
    const std::uint32_t me = ThisThreadId();
    // Just the owning thread may release; another thread of the same process gets kNotOwner as
    // well.
    if ((__atomic_load_n(word, __ATOMIC_RELAXED) & kOwnerMask) != me || sem->nesting == 0) {
        return kNotOwner;
    }
    // An inner release lowers the count and keeps the word: after two requests, the second release
    // is the one that frees it.
    if (--sem->nesting > 0) {
        return kOk;
    }
    // Cleared while the word is still held, because after the exchange a new owner may already be
    // writing these fields.
    sem->ownerPid = 0;
    sem->ownerTid = 0;
    // The exchange frees the word and fetches the waiters bit in one step, so a bit set at the
    // last moment is not lost. Waking one is enough, since a thread that has waited takes the word
    // with the bit set and so wakes the next one in turn.
    if (__atomic_exchange_n(word, 0, __ATOMIC_RELEASE) & kWaitersBit) {
        FutexWakeOne(word);
    }
    return kOk;
}

} // namespace platform
