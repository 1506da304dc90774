#include "platform/segments.h"

#include "platform/ipc.h"
#include "platform/ipc_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace segments_detail {
std::atomic<std::uint8_t> g_access[kMaxSegmentHandle + 1] = {};
} // namespace segments_detail

using namespace ipc_detail;

namespace {

// The segment range starts here in every process.  The address lies far
// from where the system puts programs, heaps, libraries and stacks (and
// outside the shadow areas of the address sanitizer).
constexpr std::uintptr_t kSegmentBaseAddress = segments_detail::kBaseAddress;
constexpr std::size_t kSegmentCount = std::size_t{kMaxSegmentHandle} + 1;
constexpr std::size_t kRangeLength = kSegmentCount * kSegmentMaxSize;
constexpr std::uint32_t kTableMagic = 0x54565354; // "TVST"
constexpr int kMaxHolders = 16;

enum class EntryState : std::uint32_t { Free = 0, Used = 1 };

struct Entry {
    std::uint32_t state;
    std::uint32_t flags;
    std::uint32_t size; // read without the lock by SegmentPointer
    std::uint32_t generation;
    ProcessStamp holders[kMaxHolders]; // pid 0: empty slot
};

// The system-wide table of one namespace.
struct Table {
    std::uint32_t magic;
    std::uint32_t nextHandle; // where the search for a free handle starts
    std::uint32_t generation;
    std::uint32_t reserved;
    pthread_mutex_t mutex;
    Entry entries[kSegmentCount];
};

// What this process knows: which segments it has mapped, and of which
// generation.  `access` is read without a lock on the fast path.  The
// namespace directory stays open for the segments' files (it is never
// removed while the table is in it, and the table is never removed).
struct LocalState {
    std::mutex attachMutex;
    Table* table = nullptr;
    Directory directory;
    std::uint32_t mappedGeneration[kSegmentCount] = {};
};

LocalState g_local;
char* g_base = nullptr;

void ForgetAccessAfterFork() {
    // The child inherits the mappings but none of the parent's access.
    for (auto& flag : segments_detail::g_access) { // NOLINT
        flag.store(0, std::memory_order_relaxed);
    }
}

// Reserved early, before anything else can land in the range.
__attribute__((constructor)) void ReserveSegmentRange() {
    void* wanted = reinterpret_cast<void*>(kSegmentBaseAddress);
    void* got = mmap(wanted, kRangeLength, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == wanted) {
        g_base = static_cast<char*>(got);
    } else if (got != MAP_FAILED) {
        munmap(got, kRangeLength); // an old kernel ignored the flag
    }
    pthread_atfork(nullptr, nullptr, ForgetAccessAfterFork);
}

char* SlotAddress(SegmentHandle handle) {
    return g_base + std::size_t{handle} * kSegmentMaxSize;
}

std::string SegmentFileName(SegmentHandle handle, std::uint32_t generation) {
    return ObjectFileName("seg", std::to_string(handle) + "." + std::to_string(generation));
}

bool InitRobustMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const int result = pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return result == 0;
}

// Maps the table file, made now or by an earlier process; `fresh` when made now.
Table* MapTable(int fd, bool fresh) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || (static_cast<std::size_t>(info.st_size) < sizeof(Table) &&
                                  ftruncate(fd, sizeof(Table)) != 0)) {
        return nullptr;
    }
    void* mapped = mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    auto* table = static_cast<Table*>(mapped);
    // A table whose maker died before finishing it is made again (the
    // namespace lock keeps everyone else out meanwhile).
    if (fresh || table->magic != kTableMagic) {
        if (!fresh) {
            // A fresh object reads as zeros already; leave its pages untouched.
            std::memset(static_cast<void*>(table), 0, sizeof(Table));
        }
        if (!InitRobustMutex(&table->mutex)) {
            munmap(mapped, sizeof(Table));
            return nullptr;
        }
        table->nextHandle = 1;
        table->magic = kTableMagic;
    }
    return table;
}

// The namespace's table (made when it is missing), and the namespace
// directory kept open beside it.  kAccessDenied when either is refused.
Rc CreateOrOpenTable(Table*& table, Directory& directory) {
    Namespace space;
    if (const Rc rc = space.Enter(Namespace::Use::Create); rc != kOk) {
        return rc;
    }
    const std::string fileName = ObjectFileName("segtable", "0");
    bool fresh = true;
    int fd = -1;
    Rc rc = CreateFileIn(space.directory(), fileName, fd);
    if (rc == kFileExists) {
        fresh = false;
        rc = OpenFileIn(space.directory(), fileName, fd);
    }
    if (rc != kOk) {
        return rc;
    }
    table = MapTable(fd, fresh);
    close(fd);
    if (table == nullptr) {
        return kGeneralFailure;
    }
    // A descriptor of its own: a duplicate would share (and keep) the lock.
    directory = {openat(space.directory().fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                 space.directory().path};
    return directory.fd >= 0 ? kOk : RcFromErrno(errno);
}

// The table, or null with the reason in `failure`.
Table* TheTable(Rc& failure) {
    std::lock_guard guard(g_local.attachMutex);
    failure = kGeneralFailure;
    if (g_local.table == nullptr && g_base != nullptr) {
        Table* table = nullptr;
        Directory directory;
        failure = CreateOrOpenTable(table, directory);
        if (failure == kOk) {
            g_local.directory = directory;
            g_local.table = table;
        } else if (table != nullptr) {
            munmap(table, sizeof(Table));
        }
    }
    return g_local.table;
}

// Locks the table's robust mutex, repairing it when its owner died (inside
// a short critical section of plain updates: the table is still usable).
class TableLock {
public:
    explicit TableLock(Table* table) : table_(table) {
        if (pthread_mutex_lock(&table_->mutex) == EOWNERDEAD) {
            pthread_mutex_consistent(&table_->mutex);
        }
    }
    ~TableLock() { pthread_mutex_unlock(&table_->mutex); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    Table* table_;
};

bool ValidHandle(SegmentHandle handle) {
    return handle != 0 && handle <= kMaxSegmentHandle;
}

std::uint32_t SizeFromRequest(std::uint32_t size) {
    return size == 0 ? kSegmentMaxSize : size;
}

int HolderSlot(const Entry& entry, std::uint32_t pid) {
    for (int i = 0; i < kMaxHolders; ++i) {
        if (entry.holders[i].pid == pid) {
            return i;
        }
    }
    return -1;
}

bool AddHolder(Entry& entry, const ProcessStamp& stamp) {
    if (HolderSlot(entry, stamp.pid) >= 0) {
        return true;
    }
    const int slot = HolderSlot(entry, 0);
    if (slot < 0) {
        return false;
    }
    entry.holders[slot] = stamp;
    return true;
}

void DropDeadHolders(Entry& entry) {
    for (auto& holder : entry.holders) {
        if (holder.pid != 0 && !IsAlive(holder)) {
            holder = {};
        }
    }
}

bool HasHolders(const Entry& entry) {
    for (const auto& holder : entry.holders) {
        if (holder.pid != 0) {
            return true;
        }
    }
    return false;
}

// Gives the segment's memory back; the caller holds the table lock.
void ReleaseEntry(Entry& entry, SegmentHandle handle) {
    unlinkat(g_local.directory.fd, SegmentFileName(handle, entry.generation).c_str(), 0);
    __atomic_store_n(&entry.size, 0, __ATOMIC_RELAXED);
    entry.flags = 0;
    std::memset(static_cast<void*>(entry.holders), 0, sizeof entry.holders);
    entry.state = static_cast<std::uint32_t>(EntryState::Free);
}

// Puts the reserved, inaccessible pages back over a segment's slot.
void UnmapSlot(SegmentHandle handle) {
    mmap(SlotAddress(handle), kSegmentMaxSize, PROT_NONE,
         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    g_local.mappedGeneration[handle] = 0;
}

// Maps the segment's object over its slot (the whole 64 KiB: the object is
// that long and sparse, so a resize never needs a new mapping).
Rc MapSlot(SegmentHandle handle, const Entry& entry) {
    if (g_local.mappedGeneration[handle] != entry.generation) {
        int fd = -1;
        if (OpenFileIn(g_local.directory, SegmentFileName(handle, entry.generation), fd) != kOk) {
            return kInvalidHandle;
        }
        void* got = mmap(SlotAddress(handle), kSegmentMaxSize, PROT_READ | PROT_WRITE,
                         MAP_SHARED | MAP_FIXED, fd, 0);
        close(fd);
        if (got == MAP_FAILED) {
            return kNotEnoughMemory;
        }
        g_local.mappedGeneration[handle] = entry.generation;
    }
    segments_detail::g_access[handle].store(1, std::memory_order_release);
    return kOk;
}

// Finds a free handle, round robin from the table's hint; 0 when all are used.
SegmentHandle FindFreeHandle(Table* table) {
    for (std::uint32_t step = 0; step < kMaxSegmentHandle; ++step) {
        const std::uint32_t candidate = (table->nextHandle - 1 + step) % kMaxSegmentHandle + 1;
        if (table->entries[candidate].state == static_cast<std::uint32_t>(EntryState::Free)) {
            table->nextHandle = candidate % kMaxSegmentHandle + 1;
            return static_cast<SegmentHandle>(candidate);
        }
    }
    return 0;
}

Rc TryAlloc(Table* table, std::uint32_t size, std::uint32_t flags, SegmentHandle* handle) {
    TableLock lock(table);
    const SegmentHandle found = FindFreeHandle(table);
    if (found == 0) {
        return kNotEnoughMemory;
    }
    Entry& entry = table->entries[found];
    const std::uint32_t generation =
        ++table->generation == 0 ? ++table->generation : table->generation;
    const std::string name = SegmentFileName(found, generation);
    unlinkat(g_local.directory.fd, name.c_str(), 0); // a leftover of a table that was made anew
    int fd = -1;
    if (const Rc rc = CreateFileIn(g_local.directory, name, fd); rc != kOk) {
        return rc == kAccessDenied ? rc : kNotEnoughMemory;
    }
    const bool sized = ftruncate(fd, kSegmentMaxSize) == 0;
    close(fd);
    if (!sized) {
        unlinkat(g_local.directory.fd, name.c_str(), 0);
        return kNotEnoughMemory;
    }
    entry.generation = generation;
    entry.flags = flags;
    std::memset(static_cast<void*>(entry.holders), 0, sizeof entry.holders);
    entry.holders[0] = StampOfThisProcess();
    if (MapSlot(found, entry) != kOk) {
        unlinkat(g_local.directory.fd, name.c_str(), 0);
        entry.holders[0] = {};
        return kNotEnoughMemory;
    }
    __atomic_store_n(&entry.size, size, __ATOMIC_RELAXED);
    entry.state = static_cast<std::uint32_t>(EntryState::Used);
    *handle = found;
    return kOk;
}

Table* TableForUse(Rc& failure) {
    static std::once_flag reclaimed;
    Table* table = TheTable(failure);
    if (table != nullptr) {
        std::call_once(reclaimed, ReclaimDeadSegments);
    }
    return table;
}

// The entry of a live segment the calling process holds, or null.
Entry* HeldEntry(Table* table, SegmentHandle handle) {
    if (!ValidHandle(handle)) {
        return nullptr;
    }
    Entry& entry = table->entries[handle];
    if (entry.state != static_cast<std::uint32_t>(EntryState::Used) ||
        HolderSlot(entry, ThisProcessId()) < 0) {
        return nullptr;
    }
    return &entry;
}

} // namespace

void* SegmentBase() {
    return g_base;
}

Rc AllocSegment(std::uint32_t size, std::uint32_t flags, SegmentHandle* handle) {
    if (handle == nullptr || size > kSegmentMaxSize) {
        return kInvalidParameter;
    }
    *handle = 0;
    Rc failure = kOk;
    Table* table = TableForUse(failure);
    if (table == nullptr) {
        return failure;
    }
    size = SizeFromRequest(size);
    Rc rc = TryAlloc(table, size, flags & kSegmentShareable, handle);
    if (rc == kNotEnoughMemory) {
        ReclaimDeadSegments();
        rc = TryAlloc(table, size, flags & kSegmentShareable, handle);
    }
    return rc;
}

Rc ReallocSegment(SegmentHandle handle, std::uint32_t newSize) {
    if (newSize > kSegmentMaxSize) {
        return kInvalidParameter;
    }
    Rc failure = kOk;
    Table* table = TableForUse(failure);
    if (table == nullptr) {
        return failure;
    }
    newSize = SizeFromRequest(newSize);
    TableLock lock(table);
    Entry* entry = HeldEntry(table, handle);
    if (entry == nullptr || MapSlot(handle, *entry) != kOk) {
        return kInvalidHandle;
    }
    const std::uint32_t oldSize = entry->size;
    if (newSize < oldSize) {
        // Cut-off bytes read as zero when the segment grows again: clear the
        // rest of the last page and give whole pages back.
        const std::uint32_t pageSize = static_cast<std::uint32_t>(sysconf(_SC_PAGESIZE));
        const std::uint32_t pageEnd = (newSize + pageSize - 1) / pageSize * pageSize;
        char* slot = SlotAddress(handle);
        std::memset(slot + newSize, 0, std::min(pageEnd, oldSize) - newSize);
        if (pageEnd < kSegmentMaxSize) {
            madvise(slot + pageEnd, kSegmentMaxSize - pageEnd, MADV_REMOVE);
        }
    }
    __atomic_store_n(&entry->size, newSize, __ATOMIC_RELAXED);
    return kOk;
}

Rc FreeSegment(SegmentHandle handle) {
    Rc failure = kOk;
    Table* table = TableForUse(failure);
    if (table == nullptr) {
        return failure;
    }
    TableLock lock(table);
    Entry* entry = HeldEntry(table, handle);
    if (entry == nullptr) {
        return kInvalidHandle;
    }
    entry->holders[HolderSlot(*entry, ThisProcessId())] = {};
    segments_detail::g_access[handle].store(0, std::memory_order_release);
    UnmapSlot(handle);
    // Processes that ended while holding it no longer keep it alive.
    DropDeadHolders(*entry);
    if (!HasHolders(*entry)) {
        ReleaseEntry(*entry, handle);
    }
    return kOk;
}

Rc GiveSegment(SegmentHandle handle, std::uint32_t processId) {
    Rc failure = kOk;
    Table* table = TableForUse(failure);
    if (table == nullptr) {
        return failure;
    }
    const ProcessStamp receiver = StampOfProcess(processId);
    TableLock lock(table);
    Entry* entry = HeldEntry(table, handle);
    if (entry == nullptr) {
        return kInvalidHandle;
    }
    if ((entry->flags & kSegmentShareable) == 0) {
        return kAccessDenied;
    }
    if (receiver.pid == 0) {
        return kInvalidParameter;
    }
    return AddHolder(*entry, receiver) ? kOk : kNotEnoughMemory;
}

Rc GetSegment(SegmentHandle handle) {
    if (!ValidHandle(handle)) {
        return kInvalidHandle;
    }
    if (segments_detail::g_access[handle].load(std::memory_order_acquire) != 0) {
        return kOk;
    }
    Rc failure = kOk;
    Table* table = TableForUse(failure);
    if (table == nullptr) {
        return failure;
    }
    TableLock lock(table);
    Entry& entry = table->entries[handle];
    if (entry.state != static_cast<std::uint32_t>(EntryState::Used)) {
        return kInvalidHandle;
    }
    const bool given = HolderSlot(entry, ThisProcessId()) >= 0;
    if (!given && (entry.flags & kSegmentShareable) == 0) {
        return kAccessDenied;
    }
    if (!AddHolder(entry, StampOfThisProcess())) {
        return kNotEnoughMemory;
    }
    return MapSlot(handle, entry);
}

Rc QuerySegmentSize(SegmentHandle handle, std::uint32_t* size) {
    if (size == nullptr) {
        return kInvalidParameter;
    }
    Rc failure = kOk;
    Table* table = TableForUse(failure);
    if (table == nullptr) {
        return failure;
    }
    TableLock lock(table);
    const Entry* entry = HeldEntry(table, handle);
    if (entry == nullptr) {
        return kInvalidHandle;
    }
    *size = entry->size;
    return kOk;
}

std::uint32_t MappedSegmentSize(SegmentHandle handle) {
    if (g_base == nullptr || !ValidHandle(handle) ||
        segments_detail::g_access[handle].load(std::memory_order_acquire) == 0) {
        return 0;
    }
    return __atomic_load_n(&g_local.table->entries[handle].size, __ATOMIC_RELAXED);
}

namespace {

// The size check of SegmentPointer, for a segment the process has mapped.
void* PointerInMapped(std::uint32_t farAddress) {
    const Table* table = g_local.table;
    const SegmentHandle handle = HandleOf(farAddress);
    if (OffsetOf(farAddress) >= __atomic_load_n(&table->entries[handle].size, __ATOMIC_RELAXED)) {
        return nullptr;
    }
    return g_base + farAddress;
}

// SegmentPointer for a segment not mapped yet: mapped on first use when this
// process was given it.
__attribute__((noinline)) void* MapAndPoint(std::uint32_t farAddress) {
    const SegmentHandle handle = HandleOf(farAddress);
    Rc failure = kOk;
    Table* table = TableForUse(failure);
    if (table == nullptr) {
        return nullptr;
    }
    {
        TableLock lock(table);
        Entry* entry = HeldEntry(table, handle);
        if (entry == nullptr || MapSlot(handle, *entry) != kOk) {
            return nullptr;
        }
    }
    return PointerInMapped(farAddress);
}

} // namespace

void* SegmentPointer(std::uint32_t farAddress) {
    const SegmentHandle handle = HandleOf(farAddress);
    if (g_base == nullptr || !ValidHandle(handle)) {
        return nullptr;
    }
    if (segments_detail::g_access[handle].load(std::memory_order_acquire) == 0) {
        return MapAndPoint(farAddress);
    }
    return PointerInMapped(farAddress);
}

std::uint32_t FarAddress(const void* pointer) {
    const auto* p = static_cast<const char*>(pointer);
    if (g_base == nullptr || p < g_base + kSegmentMaxSize || p >= g_base + kRangeLength) {
        return 0;
    }
    return static_cast<std::uint32_t>(p - g_base);
}

void ReclaimDeadSegments() {
    Rc failure = kOk;
    Table* table = TheTable(failure);
    if (table == nullptr) {
        return;
    }
    TableLock lock(table);
    for (std::size_t handle = 1; handle <= kMaxSegmentHandle; ++handle) {
        Entry& entry = table->entries[handle];
        if (entry.state != static_cast<std::uint32_t>(EntryState::Used)) {
            continue;
        }
        DropDeadHolders(entry);
        if (!HasHolders(entry)) {
            ReleaseEntry(entry, static_cast<SegmentHandle>(handle));
        }
    }
}

// ---------------------------------------------------------------------------
// Sub-allocation

namespace {

constexpr std::uint32_t kSubAllocUnit = 8;

struct SubAllocHeader {
    std::uint32_t areaSize;
    std::uint32_t firstFree; // offset of the lowest free piece, 0 for none
};
struct FreePiece {
    std::uint32_t size;
    std::uint32_t next; // offset of the next higher free piece, 0 for none
};
static_assert(sizeof(SubAllocHeader) == kSubAllocHeaderSize);

struct SubAllocArea {
    char* base = nullptr;
    std::uint32_t segmentSize = 0;
    SubAllocHeader* header() const { return reinterpret_cast<SubAllocHeader*>(base); }
    FreePiece* piece(std::uint32_t offset) const {
        return reinterpret_cast<FreePiece*>(base + offset);
    }
};

Rc OpenArea(SegmentHandle handle, SubAllocArea& area) {
    area.base = static_cast<char*>(SegmentPointer(MakeFarAddress(handle, 0)));
    if (area.base == nullptr) {
        return kInvalidHandle;
    }
    area.segmentSize = __atomic_load_n(&g_local.table->entries[handle].size, __ATOMIC_RELAXED);
    return kOk;
}

// An area made by SubAllocInit and not overwritten since.
bool AreaIsSound(const SubAllocArea& area) {
    const SubAllocHeader* header = area.header();
    return header->areaSize >= 2 * kSubAllocUnit && header->areaSize <= area.segmentSize &&
           header->areaSize % kSubAllocUnit == 0;
}

std::uint32_t RoundUp(std::uint32_t size) {
    return (size + kSubAllocUnit - 1) / kSubAllocUnit * kSubAllocUnit;
}

} // namespace

Rc SubAllocInit(SegmentHandle handle, std::uint32_t size) {
    SubAllocArea area;
    if (const Rc rc = OpenArea(handle, area); rc != kOk) {
        return rc;
    }
    if (size == 0) {
        size = area.segmentSize;
    }
    size = size / kSubAllocUnit * kSubAllocUnit;
    if (size < 2 * kSubAllocUnit || size > area.segmentSize) {
        return kInvalidParameter;
    }
    area.header()->areaSize = size;
    area.header()->firstFree = kSubAllocHeaderSize;
    *area.piece(kSubAllocHeaderSize) = {size - kSubAllocHeaderSize, 0};
    return kOk;
}

Rc SubAllocResize(SegmentHandle handle, std::uint32_t newSize) {
    SubAllocArea area;
    if (const Rc rc = OpenArea(handle, area); rc != kOk) {
        return rc;
    }
    newSize = newSize / kSubAllocUnit * kSubAllocUnit;
    SubAllocHeader* header = area.header();
    if (!AreaIsSound(area) || newSize < header->areaSize || newSize > area.segmentSize) {
        return kInvalidParameter;
    }
    if (newSize == header->areaSize) {
        return kOk;
    }
    // Find the last free piece; it grows when it reaches the old end.
    std::uint32_t last = 0;
    for (std::uint32_t at = header->firstFree; at != 0; at = area.piece(at)->next) {
        last = at;
    }
    const std::uint32_t added = newSize - header->areaSize;
    if (last != 0 && last + area.piece(last)->size == header->areaSize) {
        area.piece(last)->size += added;
    } else {
        *area.piece(header->areaSize) = {added, 0};
        if (last == 0) {
            header->firstFree = header->areaSize;
        } else {
            area.piece(last)->next = header->areaSize;
        }
    }
    header->areaSize = newSize;
    return kOk;
}

Rc SubAlloc(SegmentHandle handle, std::uint32_t size, std::uint16_t* offset) {
    if (offset == nullptr || size == 0 || size > kSegmentMaxSize) {
        return kInvalidParameter;
    }
    SubAllocArea area;
    if (const Rc rc = OpenArea(handle, area); rc != kOk) {
        return rc;
    }
    if (!AreaIsSound(area)) {
        return kInvalidParameter;
    }
    const std::uint32_t need = RoundUp(size);
    SubAllocHeader* header = area.header();
    std::uint32_t* link = &header->firstFree;
    while (*link != 0) {
        const std::uint32_t at = *link;
        FreePiece* piece = area.piece(at);
        if (piece->size >= need) {
            if (piece->size == need) {
                *link = piece->next;
            } else {
                const FreePiece rest{piece->size - need, piece->next};
                *area.piece(at + need) = rest;
                *link = at + need;
            }
            *offset = static_cast<std::uint16_t>(at);
            return kOk;
        }
        link = &piece->next;
    }
    return kNotEnoughMemory;
}

Rc SubFree(SegmentHandle handle, std::uint16_t offset, std::uint32_t size) {
    SubAllocArea area;
    if (const Rc rc = OpenArea(handle, area); rc != kOk) {
        return rc;
    }
    const std::uint32_t length = RoundUp(size);
    SubAllocHeader* header = area.header();
    if (!AreaIsSound(area) || size == 0 || offset < kSubAllocHeaderSize ||
        offset % kSubAllocUnit != 0 || std::uint32_t{offset} + length > header->areaSize) {
        return kInvalidParameter;
    }
    // Find the free neighbours below and above the piece.
    std::uint32_t below = 0;
    std::uint32_t above = header->firstFree;
    while (above != 0 && above < offset) {
        below = above;
        above = area.piece(above)->next;
    }
    const bool overlapsBelow = below != 0 && below + area.piece(below)->size > offset;
    const bool overlapsAbove = above != 0 && offset + length > above;
    if (overlapsBelow || overlapsAbove) {
        return kInvalidParameter; // already free (or partly)
    }
    std::uint32_t at = offset;
    *area.piece(at) = {length, above};
    if (below == 0) {
        header->firstFree = at;
    } else if (below + area.piece(below)->size == at) {
        area.piece(below)->size += length;
        area.piece(below)->next = above;
        at = below;
    } else {
        area.piece(below)->next = at;
    }
    if (above != 0 && at + area.piece(at)->size == above) {
        area.piece(at)->size += area.piece(above)->size;
        area.piece(at)->next = area.piece(above)->next;
    }
    return kOk;
}

FarTexts::FarTexts(std::uint32_t bytes) : bytes_(bytes) {
    if (AllocSegment(bytes, kSegmentShareable, &handle_) != kOk)
        handle_ = 0;
}

FarTexts::~FarTexts() {
    if (handle_ != 0)
        FreeSegment(handle_);
}

std::uint32_t FarTexts::Add(const char* text) {
    const std::size_t length = std::strlen(text) + 1;
    if (handle_ == 0 || used_ + length > bytes_)
        return 0;
    const std::uint32_t address = MakeFarAddress(handle_, static_cast<std::uint16_t>(used_));
    char* target = static_cast<char*>(SegmentPointer(address));
    if (target == nullptr)
        return 0;
    std::memcpy(target, text, length);
    used_ += static_cast<std::uint32_t>(length);
    return address;
}

} // namespace platform
