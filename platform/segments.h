#pragma once
// Memory segments of at most 64 KiB with a 16-bit handle that is the same in
// every process, and sub-allocation inside a segment.
//
// Segment h occupies the 64 KiB at SegmentBase() + h * 65536 in every
// process that has access to it, so a 32-bit far address (handle in the high
// half, offset in the low half) becomes a pointer by adding SegmentBase():
// see SegmentPointer.  Handle 0 is never used, so address 0 is null.
//
// Access belongs to processes.  The allocating process has access; a
// shareable segment can be given to another process (GiveSegment) or asked
// for by it (GetSegment).  FreeSegment ends the calling process's access; the
// segment itself is released when the last process with access frees it or
// ends.  Segments held only by processes that died are reclaimed.
//
// Handles live in a system-wide table per IPC namespace (see platform/ipc.h),
// so processes of one namespace share one handle space.

#include "platform/errors.h"

#include <atomic>
#include <cstdint>

namespace platform {

using SegmentHandle = std::uint16_t;

inline constexpr std::uint32_t kSegmentMaxSize = 65536;
// Handles run from 1 to kMaxSegmentHandle.
inline constexpr SegmentHandle kMaxSegmentHandle = 8191;

// Flags of AllocSegment.
inline constexpr std::uint32_t kSegmentPrivate = 0;
inline constexpr std::uint32_t kSegmentShareable = 1; // may be given or asked for

// Allocates a zero-filled segment of `size` bytes (1 to 65536; 0 also means
// 65536).  kNotEnoughMemory when no handle or memory is left, kGeneralFailure
// when the segment address range could not be reserved in this process,
// kAccessDenied when the namespace's handle table is refused (not the
// caller's alone; IpcRefusalText in platform/ipc.h says why).
Rc AllocSegment(std::uint32_t size, std::uint32_t flags, SegmentHandle* handle);
// Changes the size (1 to 65536, 0 means 65536).  Bytes added are zero; bytes
// cut off are lost.  kInvalidHandle when the caller has no access.
Rc ReallocSegment(SegmentHandle handle, std::uint32_t newSize);
// Ends the calling process's access; the last one releases the segment.
Rc FreeSegment(SegmentHandle handle);
// Gives process `processId` access to a shareable segment the caller has
// access to.  The receiver may then use addresses in it at once (the segment
// is mapped when the receiver first converts such an address or calls
// GetSegment).  kAccessDenied for a private segment, kInvalidParameter for a
// process that does not exist.
Rc GiveSegment(SegmentHandle handle, std::uint32_t processId);
// Gains access for the calling process to a shareable segment (or one it was
// given) and maps it.  kOk when the caller already had access.
// kInvalidHandle when no such segment exists, kAccessDenied when it is
// private to another process.
Rc GetSegment(SegmentHandle handle);
// Current size of a segment the caller has access to.
Rc QuerySegmentSize(SegmentHandle handle, std::uint32_t* size);
// The same without a lock, for hot paths: 0 when the calling process has not
// mapped the segment.
std::uint32_t MappedSegmentSize(SegmentHandle handle);

// Lowest address of the segment range in this process (the same in all).
// Null when the range could not be reserved.
void* SegmentBase();
// The pointer for a far address, mapping the segment on first use when the
// calling process was given access to it.  Null for address 0, for a segment
// the caller has no access to, or an offset beyond its size.
void* SegmentPointer(std::uint32_t farAddress);
// The far address of a pointer into a segment, 0 when it lies outside.
std::uint32_t FarAddress(const void* pointer);

inline constexpr std::uint32_t MakeFarAddress(SegmentHandle handle, std::uint16_t offset) {
    return (std::uint32_t{handle} << 16) | offset;
}
inline constexpr SegmentHandle HandleOf(std::uint32_t farAddress) {
    return static_cast<SegmentHandle>(farAddress >> 16);
}
inline constexpr std::uint16_t OffsetOf(std::uint32_t farAddress) {
    return static_cast<std::uint16_t>(farAddress & 0xFFFFu);
}

// Fast conversion for hot paths (the storage pool walks its rings with it):
// the pointer when the calling process has the segment mapped, else null.
// Unlike SegmentPointer it neither maps on demand nor checks the offset
// against the segment's size (all 64 KiB of a mapped segment are readable).
namespace segments_detail {
// Where the segment range is reserved in every process (SegmentBase() is this
// address, or null when it could not be reserved; then nothing is mapped).
inline constexpr std::uintptr_t kBaseAddress = 0x200000000000ull;
extern std::atomic<std::uint8_t> g_access[kMaxSegmentHandle + 1];
} // namespace segments_detail
inline void* MappedPointer(std::uint32_t farAddress) {
    const SegmentHandle handle = HandleOf(farAddress);
    // Mapping is a system call, so a set flag means the pages are there.
    if (handle == 0 || handle > kMaxSegmentHandle ||
        segments_detail::g_access[handle].load(std::memory_order_relaxed) == 0) {
        return nullptr;
    }
    return reinterpret_cast<char*>(segments_detail::kBaseAddress) + farAddress;
}

// Reclaims segments whose every holder process has ended.  Runs by itself
// when the handle table fills up and once when a process first uses it.
void ReclaimDeadSegments();

// ---------------------------------------------------------------------------
// Sub-allocation inside a segment.  The service keeps its bookkeeping in the
// first 8 bytes of the segment and in the free pieces themselves; pieces are
// multiples of 8 bytes and are carved from the lowest free offset that fits,
// so the first piece of a fresh area lands at offset 8.  The caller
// serialises calls on one segment.

inline constexpr std::uint16_t kSubAllocHeaderSize = 8;

// Makes bytes 8 .. size-1 of the segment one free area.  `size` (16 to the
// segment's size, 0 means the segment's size) is rounded down to 8 bytes.
Rc SubAllocInit(SegmentHandle handle, std::uint32_t size);
// Grows the area to `newSize` (the segment must already be that large); the
// added bytes join the free area.  Shrinking is refused (kInvalidParameter).
Rc SubAllocResize(SegmentHandle handle, std::uint32_t newSize);
// Carves `size` bytes (rounded up to 8).  kNotEnoughMemory when no free piece
// is large enough.
Rc SubAlloc(SegmentHandle handle, std::uint32_t size, std::uint16_t* offset);
// Gives a piece back (same size as carved); neighbouring free pieces merge.
// kInvalidParameter for a piece outside the area or overlapping free space.
Rc SubFree(SegmentHandle handle, std::uint16_t offset, std::uint32_t size);

// Texts handed to another module by far address (a dialog's caption and
// button text): copies in a shareable segment of `bytes` bytes that lives as
// long as the object.
class FarTexts {
public:
    explicit FarTexts(std::uint32_t bytes);
    ~FarTexts();
    FarTexts(const FarTexts&) = delete;
    FarTexts& operator=(const FarTexts&) = delete;

    // The far address of a copy of `text` with its NUL, or 0 when it does
    // not fit (or no segment could be had).
    std::uint32_t Add(const char* text);

private:
    std::uint32_t bytes_;
    SegmentHandle handle_ = 0;
    std::uint32_t used_ = 0;
};

} // namespace platform
