// The storage-pool manager.  Every structure of a space lives in its own
// shareable segments, addressed by 32-bit far addresses, so any process that
// has access to the segments can work on the space.
//
// Segment layout:
//   0 ..  7  sub-allocation bookkeeping of the platform
//   8 .. 31  segment header (use count, self, previous, next; then our own
//            count of live blocks and a signature)
//  32 .. end pool area; in the first segment it starts with the 64-byte
//            space header, and the space handle is the header's address.

#include "stgpool/stgpool.h"

#include "platform/ipc.h"
#include "platform/segments.h"

#include <cstddef>
#include <cstring>
#include <mutex>

namespace {

using platform::SegmentHandle;

// --- layout -------------------------------------------------------------------

constexpr std::uint32_t kSegmentGrain = 4096;
constexpr std::uint32_t kMaxSegment = 65536;
constexpr std::uint16_t kSegmentHeaderOffset = 8;
constexpr std::uint16_t kPoolOffset = 32;
constexpr std::uint32_t kSegmentHeaderSize = 24;
constexpr std::uint32_t kSpaceHeaderSize = 64;
constexpr std::uint32_t kBlockGrain = 16;
constexpr std::uint32_t kLengthWordSize = 4;
// The largest request any segment can hold: its whole pool area less the
// length word.
constexpr std::uint32_t kMaxRequest = kMaxSegment - kPoolOffset - kLengthWordSize; // 65500
constexpr std::uint32_t kMaxNeed = kMaxSegment - kPoolOffset;                      // 65504
constexpr std::uint32_t kLowSentinelSelf = 0;
constexpr std::uint32_t kHighSentinelSelf = 0xFFFFFFFFu;
// Marks our segments, so a stray handle or address is recognised.
constexpr std::uint16_t kSpaceSignature = 0x5354;   // first segment
constexpr std::uint16_t kSegmentSignature = 0x5347; // later segments

struct SegmentHeader {
    std::uint32_t ulUseCount;
    std::uint32_t pSelf;
    std::uint32_t pPrevSeg;
    std::uint32_t pNextSeg;
    std::uint32_t liveBlocks;  // blocks handed out and not yet freed
    std::uint16_t signature;   // marks our segments
    std::uint16_t lengthUnits; // segment length in 16-byte units, kept for checks
};
static_assert(sizeof(SegmentHeader) == kSegmentHeaderSize);

struct FreeNode {
    std::uint32_t cbBlock;
    std::uint32_t pSelf;
    std::uint32_t pPrev;
    std::uint32_t pNext;
};
static_assert(sizeof(FreeNode) == kBlockGrain);

struct SpaceHeader {
    std::uint32_t pGrowSeg;
    std::uint32_t ulSegSize;
    std::uint32_t pfnNewSegment; // low half of the function's address; see NewSegmentHooks
    std::uint32_t pRover;
    FreeNode LowSentinel;
    FreeNode HighSentinel;
    platform::FastSafeRamSem fsrSem;
    std::uint16_t spare;
};
static_assert(sizeof(SpaceHeader) == kSpaceHeaderSize);
static_assert(offsetof(SpaceHeader, LowSentinel) == 16);
static_assert(offsetof(SpaceHeader, HighSentinel) == 32);
static_assert(offsetof(SpaceHeader, fsrSem) == 48);

constexpr std::uint32_t kLowSentinelOffset = offsetof(SpaceHeader, LowSentinel);
// The sentinels' addresses lie in no segment, so comparing segment handles
// never takes a sentinel for a neighbour.
static_assert(platform::HandleOf(kLowSentinelSelf) == 0);
static_assert(platform::HandleOf(kHighSentinelSelf) > platform::kMaxSegmentHandle);
constexpr std::uint32_t kHighSentinelOffset = offsetof(SpaceHeader, HighSentinel);

std::uint32_t RoundUp(std::uint32_t value, std::uint32_t grain) {
    return (value + grain - 1) / grain * grain;
}

std::uint32_t SegmentHeaderAddress(SegmentHandle handle) {
    return platform::MakeFarAddress(handle, kSegmentHeaderOffset);
}

// The pointer for an address of the space.  The space's segments are all
// shareable, so a segment another process added is fetched on first touch
// instead of faulting.
__attribute__((noinline, cold)) void* FetchSegmentOf(std::uint32_t address) {
    if (address == 0 || platform::GetSegment(platform::HandleOf(address)) != platform::kOk) {
        return nullptr;
    }
    return platform::MappedPointer(address);
}

template <typename T> inline T* At(std::uint32_t address) {
    void* pointer = platform::MappedPointer(address);
    if (pointer == nullptr) [[unlikely]] {
        pointer = FetchSegmentOf(address);
    }
    return static_cast<T*>(pointer);
}

// The far address of a pointer into a mapped segment.
inline std::uint32_t FarOf(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer) -
                                      platform::segments_detail::kBaseAddress);
}

// The pointer for offset `offset` of the segment that holds `inSegment`, a
// pointer already obtained for an address of that segment (so the segment is
// mapped and no further check is needed).
template <typename T> inline T* InSameSegment(const void* inSegment, std::uint16_t offset) {
    const std::uintptr_t base =
        reinterpret_cast<std::uintptr_t>(inSegment) & ~static_cast<std::uintptr_t>(kMaxSegment - 1);
    return reinterpret_cast<T*>(base + offset);
}

// --- pfnNewSegment ------------------------------------------------------------
// A function address only means something in the process that gave it, and
// the space header has 32 bits for it.  Each process keeps the hooks of the
// spaces it created; the header field holds the low half as a check.  A
// process that did not create the space (and so has no hook for it) calls
// nothing.
class NewSegmentHooks {
public:
    // False when the table is full.
    bool Add(std::uint32_t space, STGNEWSEGMENTFN hook) {
        std::lock_guard guard(mutex_);
        for (Hook& entry : hooks_) {
            if (entry.space == 0) {
                entry = {space, hook};
                return true;
            }
        }
        return false;
    }
    void Remove(std::uint32_t space) {
        std::lock_guard guard(mutex_);
        for (Hook& entry : hooks_) {
            if (entry.space == space) {
                entry = {};
            }
        }
    }
    STGNEWSEGMENTFN Find(std::uint32_t space, std::uint32_t lowHalf) {
        std::lock_guard guard(mutex_);
        for (const Hook& entry : hooks_) {
            if (entry.space == space && LowHalf(entry.hook) == lowHalf) {
                return entry.hook;
            }
        }
        return nullptr;
    }
    static std::uint32_t LowHalf(STGNEWSEGMENTFN hook) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(hook));
    }

private:
    struct Hook {
        std::uint32_t space = 0;
        STGNEWSEGMENTFN hook = nullptr;
    };
    static constexpr int kMaxHooks = 256;
    std::mutex mutex_;
    Hook hooks_[kMaxHooks];
};

NewSegmentHooks& Hooks() {
    static NewSegmentHooks hooks;
    return hooks;
}

// --- one space ----------------------------------------------------------------

// The space's header and the addresses of its fixed parts.  Valid only for a
// handle that passed Open.  Small enough to be passed by value.
struct Space {
    std::uint32_t handle = 0;
    SpaceHeader* header = nullptr;

    std::uint32_t lowSentinel() const { return handle + kLowSentinelOffset; }
    std::uint32_t highSentinel() const { return handle + kHighSentinelOffset; }
    SegmentHandle segment() const { return platform::HandleOf(handle); }
    // The first segment's header, which lies just before the space header.
    SegmentHeader* first() const {
        return reinterpret_cast<SegmentHeader*>(reinterpret_cast<char*>(header) -
                                                (kPoolOffset - kSegmentHeaderOffset));
    }

    // The pointer for an address of the space.  Open found the first segment
    // mapped, so its addresses (most of a small space's) need no check.
    template <typename T> T* Pointer(std::uint32_t address) const {
        if (platform::HandleOf(address) == segment()) {
            return reinterpret_cast<T*>(platform::segments_detail::kBaseAddress + address);
        }
        return At<T>(address);
    }
};

// Checks the handle and finds the space's first segment.  Both headers lie in
// that segment, so one conversion serves for them.
inline bool Open(std::uint32_t handle, Space& space) {
    // A null handle has offset 0, so it fails here too.
    if (platform::OffsetOf(handle) != kPoolOffset) {
        return false;
    }
    // Only a space this process has access to (created or shared) is used.
    const SegmentHandle segment = platform::HandleOf(handle);
    auto* base = static_cast<char*>(platform::MappedPointer(platform::MakeFarAddress(segment, 0)));
    if (base == nullptr) {
        return false;
    }
    auto* first = reinterpret_cast<SegmentHeader*>(base + kSegmentHeaderOffset);
    auto* header = reinterpret_cast<SpaceHeader*>(base + kPoolOffset);
    if (first->signature != kSpaceSignature ||
        header->fsrSem.cb != platform::kFastSafeRamSemLength) {
        return false;
    }
    space = {handle, header};
    return true;
}

// Holds the space's semaphore for one operation.
class SpaceLock {
public:
    [[gnu::always_inline]] explicit SpaceLock(Space space) : sem_(&space.header->fsrSem) {
        platform::RequestFastSafeRamSem(sem_); // a dead owner's lock is taken over
    }
    [[gnu::always_inline]] ~SpaceLock() { platform::ReleaseFastSafeRamSem(sem_); }
    SpaceLock(const SpaceLock&) = delete;
    SpaceLock& operator=(const SpaceLock&) = delete;

private:
    platform::FastSafeRamSem* sem_;
};

// The header of a later segment of the space that holds `address`, found by
// walking the segment list; null when the address lies in none.
__attribute__((noinline)) SegmentHeader* LaterSegmentOfSpace(Space space, std::uint32_t address) {
    const std::uint32_t wanted = SegmentHeaderAddress(platform::HandleOf(address));
    std::uint32_t current = space.first()->pSelf;
    for (std::uint32_t guard = 0; current != 0 && guard <= platform::kMaxSegmentHandle; ++guard) {
        auto* segment = At<SegmentHeader>(current);
        if (segment == nullptr) {
            return nullptr;
        }
        if (current == wanted) {
            return segment;
        }
        current = segment->pNextSeg;
    }
    return nullptr;
}

// The header of the space's segment that holds `address`, or null when the
// address lies in no segment of the space.
inline SegmentHeader* SegmentOfSpace(Space space, std::uint32_t address) {
    // Most blocks of a space lie in its first segment, which heads the list.
    if (platform::HandleOf(address) == space.segment()) {
        return space.first();
    }
    return LaterSegmentOfSpace(space, address);
}

std::uint32_t SegmentLength(SegmentHandle handle) {
    if (const std::uint32_t mapped = platform::MappedSegmentSize(handle); mapped != 0) {
        return mapped;
    }
    std::uint32_t size = 0;
    if (platform::GetSegment(handle) != platform::kOk ||
        platform::QuerySegmentSize(handle, &size) != platform::kOk) {
        return 0;
    }
    return size;
}

// --- the free ring ------------------------------------------------------------

inline void Unlink(Space space, FreeNode* node) {
    space.Pointer<FreeNode>(node->pPrev)->pNext = node->pNext;
    space.Pointer<FreeNode>(node->pNext)->pPrev = node->pPrev;
}

enum class InsertResult { Inserted, Overlaps, Broken };

// Inserts the stretch at `stretch` (cb bytes) into the ring, merging it with
// free neighbours of its segment.  `merged` receives the node that covers it.
// A stretch that overlaps free space is refused (it is free already).
__attribute__((always_inline)) inline InsertResult Insert(Space space, FreeNode* stretch,
                                                          std::uint32_t cb, FreeNode*& merged) {
    SpaceHeader* header = space.header;
    const std::uint32_t address = FarOf(stretch);
    // q: the last node below the stretch; r: its successor.
    FreeNode* q = space.Pointer<FreeNode>(header->pRover);
    if (q == nullptr) {
        return InsertResult::Broken;
    }
    if (address <= q->pSelf) {
        q = &header->LowSentinel;
    }
    FreeNode* r = space.Pointer<FreeNode>(q->pNext);
    while (r != nullptr && address > r->pSelf) {
        q = r;
        r = space.Pointer<FreeNode>(q->pNext);
    }
    if (r == nullptr) {
        return InsertResult::Broken;
    }

    // Neighbours count only within the stretch's segment.  The sentinels
    // never do: their addresses (0 and 0xFFFFFFFF) name no segment.
    const SegmentHandle segment = platform::HandleOf(address);
    const std::uint32_t start = platform::OffsetOf(address);
    const std::uint32_t end = start + cb;
    const bool qInSegment = platform::HandleOf(q->pSelf) == segment;
    const bool rInSegment = platform::HandleOf(r->pSelf) == segment;
    const std::uint32_t qEnd = platform::OffsetOf(q->pSelf) + q->cbBlock;
    const std::uint32_t rStart = platform::OffsetOf(r->pSelf);

    // Free already, wholly or in part?  (r lies at or above the stretch, so
    // a node at the stretch's own address overlaps it too.)
    if ((qInSegment && qEnd > start) || (rInSegment && end > rStart)) {
        return InsertResult::Overlaps;
    }

    if (qInSegment && qEnd == start) {
        q->cbBlock += cb;
    } else {
        const std::uint32_t rAddress = q->pNext;
        *stretch = {cb, address, FarOf(q), rAddress};
        q->pNext = address;
        r->pPrev = address;
        q = stretch;
    }
    // q now ends where the stretch ends.
    if (rInSegment && end == rStart) {
        q->cbBlock += r->cbBlock;
        Unlink(space, r);
        if (header->pRover == r->pSelf) {
            header->pRover = q->pSelf;
        }
    }
    merged = q;
    return InsertResult::Inserted;
}

// Next fit from the rover; null when no node is large enough.
inline FreeNode* FindFit(Space space, std::uint32_t need) {
    const std::uint32_t start = space.header->pRover;
    std::uint32_t current = start;
    do {
        auto* node = space.Pointer<FreeNode>(current);
        if (node == nullptr || node->cbBlock >= need) {
            return node;
        }
        current = node->pNext;
    } while (current != start);
    return nullptr;
}

// Takes `need` bytes from the node: all of it on an exact fit, else its top.
// Returns the block.
inline void* Take(Space space, FreeNode* node, std::uint32_t need) {
    if (node->cbBlock == need) {
        space.header->pRover = node->pNext;
        Unlink(space, node);
        return node;
    }
    const std::uint32_t left = node->cbBlock - need;
    node->cbBlock = left;
    space.header->pRover = node->pSelf;
    return reinterpret_cast<char*>(node) + left;
}

// Zero-fills a block of `need` bytes (a multiple of 16) and stores its length
// in front.  Blocks up to 256 bytes are cleared by 16-byte stores from both
// ends (two runs of a fixed length that overlap in the middle), written out
// one by one so that no run becomes a string instruction; larger blocks by
// memset.
template <std::uint32_t kRun> inline void ClearRun(char* bytes) {
    if constexpr (kRun > 0) {
        std::memset(bytes, 0, kBlockGrain);
        ClearRun<kRun - kBlockGrain>(bytes + kBlockGrain);
    }
}

template <std::uint32_t kRun> inline void ClearFromBothEnds(char* bytes, std::uint32_t need) {
    ClearRun<kRun>(bytes);
    ClearRun<kRun>(bytes + need - kRun);
}

inline void ClearBlock(void* block, std::uint32_t need) {
    auto* bytes = static_cast<char*>(block);
    if (need <= 2 * kBlockGrain) {
        ClearFromBothEnds<kBlockGrain>(bytes, need);
    } else if (need <= 4 * kBlockGrain) {
        ClearFromBothEnds<2 * kBlockGrain>(bytes, need);
    } else if (need <= 8 * kBlockGrain) {
        ClearFromBothEnds<4 * kBlockGrain>(bytes, need);
    } else if (need <= 16 * kBlockGrain) {
        ClearFromBothEnds<8 * kBlockGrain>(bytes, need);
    } else {
        std::memset(bytes, 0, need);
    }
    std::memcpy(bytes, &need, sizeof need);
}

// --- getting more memory ------------------------------------------------------

struct Stretch {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
};

// Enlarges the segment that grew last, in 4096-byte steps where possible.
bool GrowInPlace(Space space, std::uint32_t need, Stretch& stretch) {
    const SegmentHandle handle = platform::HandleOf(space.header->pGrowSeg);
    const std::uint32_t length = SegmentLength(handle);
    if (length == 0) {
        return false;
    }
    const std::uint32_t room = kMaxSegment - length;
    if (room < need) {
        return false;
    }
    const std::uint32_t newLength = (need < kSegmentGrain && room >= kSegmentGrain)
                                        ? length + kSegmentGrain
                                        : RoundUp(length + need, kSegmentGrain);
    if (platform::ReallocSegment(handle, newLength) != platform::kOk) {
        return false;
    }
    std::uint16_t carved = 0;
    if (platform::SubAllocResize(handle, newLength) != platform::kOk ||
        platform::SubAlloc(handle, newLength - length, &carved) != platform::kOk ||
        carved != length) {
        platform::ReallocSegment(handle, length);
        platform::SubAllocResize(handle, length);
        return false;
    }
    At<SegmentHeader>(SegmentHeaderAddress(handle))->lengthUnits =
        static_cast<std::uint16_t>(newLength / kBlockGrain);
    stretch = {platform::MakeFarAddress(handle, static_cast<std::uint16_t>(length)),
               newLength - length};
    return true;
}

// Prepares a fresh shareable segment of `length` bytes with its header.
// 0 on failure (nothing is left behind).
SegmentHandle PrepareSegment(std::uint32_t length) {
    SegmentHandle handle = 0;
    if (platform::AllocSegment(length, platform::kSegmentShareable, &handle) != platform::kOk) {
        return 0;
    }
    std::uint16_t headerOffset = 0;
    std::uint16_t poolOffset = 0;
    if (platform::SubAllocInit(handle, length) != platform::kOk ||
        platform::SubAlloc(handle, kSegmentHeaderSize, &headerOffset) != platform::kOk ||
        headerOffset != kSegmentHeaderOffset ||
        platform::SubAlloc(handle, length - kPoolOffset, &poolOffset) != platform::kOk ||
        poolOffset != kPoolOffset) {
        platform::FreeSegment(handle);
        return 0;
    }
    auto* header = At<SegmentHeader>(SegmentHeaderAddress(handle));
    *header = {0,
               SegmentHeaderAddress(handle),
               0,
               0,
               0,
               kSegmentSignature,
               static_cast<std::uint16_t>(length / kBlockGrain)};
    return handle;
}

std::uint32_t NewSegmentLength(std::uint32_t need) {
    if (need <= kSegmentGrain - kPoolOffset) {
        return kSegmentGrain;
    }
    return RoundUp(need + kPoolOffset, kSegmentGrain);
}

bool AddSegment(Space space, std::uint32_t need, Stretch& stretch) {
    if (need > kMaxNeed) {
        return false;
    }
    const std::uint32_t length = NewSegmentLength(need);
    const SegmentHandle handle = PrepareSegment(length);
    if (handle == 0) {
        return false;
    }
    if (space.header->pfnNewSegment != 0) {
        if (STGNEWSEGMENTFN hook = Hooks().Find(space.handle, space.header->pfnNewSegment)) {
            hook(handle);
        }
    }
    // Linked directly behind the first segment.
    auto* added = At<SegmentHeader>(SegmentHeaderAddress(handle));
    added->pNextSeg = space.first()->pNextSeg;
    added->pPrevSeg = space.first()->pSelf;
    if (space.first()->pNextSeg != 0) {
        At<SegmentHeader>(space.first()->pNextSeg)->pPrevSeg = added->pSelf;
    }
    space.first()->pNextSeg = added->pSelf;
    space.header->pGrowSeg = added->pSelf;
    stretch = {platform::MakeFarAddress(handle, kPoolOffset), length - kPoolOffset};
    return true;
}

bool GetMoreMemory(Space space, std::uint32_t need, Stretch& stretch) {
    return GrowInPlace(space, need, stretch) || AddSegment(space, need, stretch);
}

// More memory for `need` bytes, joined to the ring like a freed block;
// `chosen` receives the node that covers it.
__attribute__((noinline)) FreeNode* NodeFromMoreMemory(Space space, std::uint32_t need) {
    Stretch stretch;
    if (!GetMoreMemory(space, need, stretch)) {
        return nullptr;
    }
    auto* added = At<FreeNode>(stretch.address);
    FreeNode* chosen = nullptr;
    if (added == nullptr ||
        Insert(space, added, stretch.length, chosen) != InsertResult::Inserted) {
        return nullptr;
    }
    return chosen;
}

// --- releasing an empty segment -----------------------------------------------

void ReleaseSegment(Space space, SegmentHeader* segment, FreeNode* node) {
    SpaceHeader* header = space.header;
    const SegmentHandle handle = platform::HandleOf(segment->pSelf);
    // Only a segment whose whole pool area is one free node is given back.
    if (node->pSelf != platform::MakeFarAddress(handle, kPoolOffset) ||
        node->cbBlock != segment->lengthUnits * kBlockGrain - kPoolOffset) {
        return;
    }
    if (header->pGrowSeg == segment->pSelf) {
        header->pGrowSeg = segment->pNextSeg != 0 ? segment->pNextSeg : segment->pPrevSeg;
    }
    header->pRover = node->pPrev;
    Unlink(space, node);
    At<SegmentHeader>(segment->pPrevSeg)->pNextSeg = segment->pNextSeg;
    if (segment->pNextSeg != 0) {
        At<SegmentHeader>(segment->pNextSeg)->pPrevSeg = segment->pPrevSeg;
    }
    platform::FreeSegment(handle);
}

// The fewest uses a segment may have: its live blocks, and in the first
// segment one more for the space header.
std::uint64_t UseFloor(Space space, const SegmentHeader* segment) {
    return std::uint64_t{segment->liveBlocks} + (segment == space.first() ? 1 : 0);
}

std::uint16_t ChangeUseCount(std::uint32_t hSpace, std::uint32_t pBlock, std::int64_t delta) {
    Space space;
    if (pBlock == 0 || !Open(hSpace, space)) {
        return 0;
    }
    SpaceLock lock(space);
    SegmentHeader* segment = SegmentOfSpace(space, pBlock);
    if (segment == nullptr) {
        return 0;
    }
    const std::int64_t changed = std::int64_t{segment->ulUseCount} + delta;
    if (changed < static_cast<std::int64_t>(UseFloor(space, segment)) ||
        changed > std::int64_t{0xFFFFFFFF}) {
        return 0;
    }
    segment->ulUseCount = static_cast<std::uint32_t>(changed);
    return 1;
}

} // namespace

extern "C" {

uint32_t STMINITSTORAGESPACE(uint32_t ulSegSize, STGNEWSEGMENTFN pfnNewSegment) {
    // 1. A fresh segment for the 64-byte header.
    const SegmentHandle handle = PrepareSegment(NewSegmentLength(kSpaceHeaderSize));
    if (handle == 0) {
        return 0;
    }
    // 2. The first segment heads the list; the header and one permanent use.
    auto* first = At<SegmentHeader>(SegmentHeaderAddress(handle));
    first->pPrevSeg = 0;
    first->pNextSeg = 0;
    first->ulUseCount += 2;
    first->signature = kSpaceSignature;

    // 3. The space header.
    const std::uint32_t spaceAddress = platform::MakeFarAddress(handle, kPoolOffset);
    auto* header = At<SpaceHeader>(spaceAddress);
    std::memset(static_cast<void*>(header), 0, sizeof *header);
    header->pGrowSeg = first->pSelf;
    header->ulSegSize = ulSegSize == 0 ? kSegmentGrain : ulSegSize;
    header->pfnNewSegment = pfnNewSegment != nullptr ? NewSegmentHooks::LowHalf(pfnNewSegment) : 0;
    platform::InitFastSafeRamSem(&header->fsrSem);

    // 4. One free node behind the header, between the sentinels.
    const std::uint32_t nodeAddress = spaceAddress + kSpaceHeaderSize;
    const std::uint32_t low = spaceAddress + kLowSentinelOffset;
    const std::uint32_t high = spaceAddress + kHighSentinelOffset;
    *At<FreeNode>(nodeAddress) = {kSegmentGrain - kPoolOffset - kSpaceHeaderSize, nodeAddress, low,
                                  high};
    header->LowSentinel = {0, kLowSentinelSelf, high, nodeAddress};
    header->HighSentinel = {0, kHighSentinelSelf, nodeAddress, low};
    header->pRover = nodeAddress;

    // The hook is kept before anyone can know the space, so a full table
    // fails the creation instead of leaving a space whose hook is never called.
    if (pfnNewSegment != nullptr && !Hooks().Add(spaceAddress, pfnNewSegment)) {
        platform::FreeSegment(handle);
        return 0;
    }
    // 5.
    return spaceAddress;
}

uint16_t STMTERMSTORAGESPACE(uint32_t hSpace) {
    Space space;
    if (!Open(hSpace, space)) {
        return 0;
    }
    Hooks().Remove(hSpace);
    std::uint32_t current = space.first()->pSelf;
    while (current != 0) {
        const auto* segment = At<SegmentHeader>(current);
        if (segment == nullptr) {
            break;
        }
        const std::uint32_t next = segment->pNextSeg;
        platform::FreeSegment(platform::HandleOf(current));
        current = next;
    }
    return 1;
}

uint32_t STMALLOCATESTORAGE(uint32_t hSpace, uint32_t ulSize) {
    // 1. Sizes no segment can hold are refused before any arithmetic, so a
    // size near 2^32 cannot wrap into a tiny request.
    if (ulSize == 0 || ulSize > kMaxRequest) {
        return 0;
    }
    Space space;
    if (!Open(hSpace, space)) {
        return 0;
    }
    // 2. The block: the request and its length word, in 16-byte units.
    const std::uint32_t need = (ulSize + kLengthWordSize + kBlockGrain - 1) & ~(kBlockGrain - 1);
    // 3.
    SpaceLock lock(space);
    // 4. Next fit from the rover.
    FreeNode* chosen = FindFit(space, need);
    // 5. Nothing fits: more memory, joined to the ring like a freed block.
    if (chosen == nullptr) [[unlikely]] {
        chosen = NodeFromMoreMemory(space, need);
        if (chosen == nullptr) {
            return 0;
        }
    }
    // 6. Take the block from the chosen node.
    void* block = Take(space, chosen, need);
    // 7. One more use of its segment (the chosen node's).
    auto* segment = InSameSegment<SegmentHeader>(chosen, kSegmentHeaderOffset);
    segment->ulUseCount += 1;
    segment->liveBlocks += 1;
    // 8. Zero-filled, with its length in front.
    ClearBlock(block, need);
    // 9.
    return FarOf(block) + kLengthWordSize;
}

uint16_t STMFREESTORAGE(uint32_t hSpace, uint32_t pBlock) {
    // 1. (A null space fails to open.)
    if (pBlock == 0) {
        return 0;
    }
    Space space;
    if (!Open(hSpace, space)) {
        return 0;
    }
    // Blocks start on the 16-byte grain, so the addresses handed out lie 4
    // bytes past it (and at offset 4 or more).
    if (pBlock % kBlockGrain != kLengthWordSize) {
        return 0;
    }
    // 3.
    SpaceLock lock(space);
    SegmentHeader* segment = SegmentOfSpace(space, pBlock);
    if (segment == nullptr) {
        return 0; // not an address of this space
    }
    // 2. The block and its length word; the block lies in the segment just
    // found.
    const std::uint16_t offset = platform::OffsetOf(pBlock - kLengthWordSize);
    auto* blockNode = InSameSegment<FreeNode>(segment, offset);
    std::uint32_t length = 0;
    std::memcpy(&length, static_cast<const void*>(blockNode), sizeof length);
    const std::uint32_t poolStart = kPoolOffset + (segment == space.first() ? kSpaceHeaderSize : 0);
    const std::uint64_t blockEnd = std::uint64_t{offset} + length;
    if (offset < poolStart || length % kBlockGrain != 0 || length == 0 ||
        blockEnd > segment->lengthUnits * kBlockGrain || segment->liveBlocks == 0) {
        return 0; // no block handed out by this space, or its length word is damaged
    }
    // 4. Back into the ring, merged with its neighbours.
    FreeNode* merged = nullptr;
    if (Insert(space, blockNode, length, merged) != InsertResult::Inserted) {
        return 0; // freed already
    }
    // 5. One use less; an empty segment other than the first is released.
    segment->liveBlocks -= 1;
    segment->ulUseCount -= 1;
    if (segment->ulUseCount == 0 && segment != space.first()) {
        ReleaseSegment(space, segment, merged);
    }
    // 6.
    return 1;
}

uint16_t STMINCREMENTUSECOUNT(uint32_t hSpace, uint32_t pBlock, uint32_t n) {
    return ChangeUseCount(hSpace, pBlock, std::int64_t{n} - 1);
}

uint16_t STMDECREMENTUSECOUNT(uint32_t hSpace, uint32_t pBlock, uint32_t n) {
    return ChangeUseCount(hSpace, pBlock, 1 - std::int64_t{n});
}

uint16_t STMSHARESTORAGE(uint32_t hSpace) {
    if (hSpace == 0) {
        return 0;
    }
    if (platform::GetSegment(platform::HandleOf(hSpace)) != platform::kOk) {
        return 1;
    }
    Space space;
    if (!Open(hSpace, space)) {
        return 1;
    }
    SpaceLock lock(space);
    std::uint32_t current = space.first()->pSelf;
    while (current != 0) {
        if (platform::GetSegment(platform::HandleOf(current)) != platform::kOk) {
            break;
        }
        current = At<SegmentHeader>(current)->pNextSeg;
    }
    return 1;
}

void* StgPointer(uint32_t address) {
    return platform::SegmentPointer(address);
}

} // extern "C"
