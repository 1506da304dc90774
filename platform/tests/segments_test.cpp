// Shareable segments with the same handle and address in every process, and
// sub-allocation inside a segment.

#include "platform/ipc.h"
#include "platform/segments.h"

#include "ipc_child_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace platform;
using ipc_test::RunChild;

namespace {

// The result becomes a command-line argument for a child process. It always has ten characters,
// such as 0x00000028 for 40, so with the terminating null it fits the 16-byte buffer.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Frees the segment when the test ends, whatever happens.
struct OwnedSegment {
    // Tests allocate straight into this field. A failed ASSERT returns from the test early, and
    // the destructor then still frees what was allocated; 0 means nothing is held.
    SegmentHandle handle = 0;
    ~OwnedSegment() {
        if (handle != 0) {
            FreeSegment(handle);
        }
    }
};

// A null from SegmentPointer stays null through the cast, so tests can compare the result with
// nullptr to show that an address is not usable.
char* At(std::uint32_t address) {
    return static_cast<char*>(SegmentPointer(address));
}

TEST(SegmentsTest, RangeIsReservedAndAddressesAreBasePlusFarAddress) {
    ASSERT_NE(SegmentBase(), nullptr);
    OwnedSegment segment;
    ASSERT_EQ(AllocSegment(100, kSegmentPrivate, &segment.handle), kOk);
    ASSERT_NE(segment.handle, 0);
    const std::uint32_t address = MakeFarAddress(segment.handle, 40);
    char* pointer = At(address);
    ASSERT_EQ(pointer, static_cast<char*>(SegmentBase()) + address);
    EXPECT_EQ(FarAddress(pointer), address);
    EXPECT_EQ(FarAddress(&address), 0u); // not in a segment
    // Valid offsets in a segment of 100 bytes run from 0 to 99. The pointer already stands at
    // offset 40, so the last byte is 99 - 40 = 59 further on.
    EXPECT_EQ(At(MakeFarAddress(segment.handle, 99)), pointer + 59);
    EXPECT_EQ(At(MakeFarAddress(segment.handle, 100)), nullptr); // beyond its size
    EXPECT_EQ(SegmentPointer(0), nullptr);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(At(MakeFarAddress(segment.handle, 0))[i], 0) << i;
    }
}

TEST(SegmentsTest, GivenSegmentIsReadInOtherProcessAtTheSameAddress) {
    OwnedSegment segment;
    ASSERT_EQ(AllocSegment(4096, kSegmentShareable, &segment.handle), kOk);
    const std::uint32_t address = MakeFarAddress(segment.handle, 1000);
    std::strcpy(At(address), "shared text");

    // Without access the other process sees nothing ...
    EXPECT_EQ(RunChild({"segment-read", Hex(address), "shared text"}), 101);
    // ... asking for a shareable segment works ...
    EXPECT_EQ(RunChild({"segment-get-read", Hex(address), "shared text"}), 0);
    // ... and a given one maps on first use, without asking.
    EventSemaphore given;
    // The order matters from here on: the child must be running before its pid can be given
    // access, and the event is posted only after GiveSegment, so a child that waits for it does
    // not touch the address too early.
    ASSERT_EQ(EventSemaphore::Create("\\SEM32\\GIVEN", false, given), kOk);
    const std::uint32_t writeAt = MakeFarAddress(segment.handle, 2000);
    ipc_test::Child writer({"segment-wait-write", "\\SEM32\\GIVEN", Hex(writeAt), "written back"});
    ASSERT_EQ(GiveSegment(segment.handle, static_cast<std::uint32_t>(writer.pid())), kOk);
    given.Post();
    // The child's exit is awaited before the text is compared, otherwise the read could run ahead
    // of the write.
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_STREQ(At(writeAt), "written back");
}

TEST(SegmentsTest, PrivateSegmentCannotBeAskedForOrGiven) {
    OwnedSegment segment;
    ASSERT_EQ(AllocSegment(4096, kSegmentPrivate, &segment.handle), kOk);
    // The child hands the status back as its exit code, which is why RunChild's result is compared
    // with a platform error value.
    EXPECT_EQ(RunChild({"segment-get", std::to_string(segment.handle)}), kAccessDenied);
    EXPECT_EQ(GiveSegment(segment.handle, ThisProcessId()), kAccessDenied);
}

TEST(SegmentsTest, ResizeKeepsDataAndShowsZerosInRegrownBytes) {
    OwnedSegment segment;
    ASSERT_EQ(AllocSegment(4096, kSegmentShareable, &segment.handle), kOk);
    std::uint32_t size = 0;
    ASSERT_EQ(QuerySegmentSize(segment.handle, &size), kOk);
    EXPECT_EQ(size, 4096u);
    // This pointer is fetched once and used after every resize below, so the test also relies on
    // the segment staying at its address while it grows and shrinks.
    char* base = At(MakeFarAddress(segment.handle, 0));
    std::memset(base, 'x', 4096);

    ASSERT_EQ(ReallocSegment(segment.handle, 65536), kOk);
    ASSERT_EQ(QuerySegmentSize(segment.handle, &size), kOk);
    EXPECT_EQ(size, 65536u);
    EXPECT_EQ(base[4095], 'x');
    EXPECT_EQ(base[4096], 0);
    // Marks the last byte, so that the zero expected there after shrinking and growing again can't
    // come from memory that was never written.
    base[65535] = 'y';

    // Shrinking to 100 cuts off the 'x' bytes from 100 to 4095 and the 'y' at 65535. Growing again
    // must show zeros there, while byte 99, the last one kept, still holds its 'x'.
    ASSERT_EQ(ReallocSegment(segment.handle, 100), kOk);
    EXPECT_EQ(At(MakeFarAddress(segment.handle, 100)), nullptr);
    ASSERT_EQ(ReallocSegment(segment.handle, 0), kOk); // 0 means 64 KiB
    EXPECT_EQ(base[99], 'x');
    EXPECT_EQ(base[100], 0);
    EXPECT_EQ(base[4095], 0);
    EXPECT_EQ(base[65535], 0);
    EXPECT_EQ(ReallocSegment(segment.handle, 65537), kInvalidParameter);
}

TEST(SegmentsTest, LastFreeReleasesTheSegment) {
    // A plain handle instead of OwnedSegment, because this test frees the segment itself and then
    // checks what the stale handle does.
    SegmentHandle handle = 0;
    ASSERT_EQ(AllocSegment(4096, kSegmentShareable, &handle), kOk);
    std::strcpy(At(MakeFarAddress(handle, 0)), "alive");
    // A process that had access and ended does not keep it alive.
    ASSERT_EQ(RunChild({"segment-get-read", Hex(MakeFarAddress(handle, 0)), "alive"}), 0);
    ASSERT_EQ(FreeSegment(handle), kOk);
    EXPECT_EQ(FreeSegment(handle), kInvalidHandle);
    EXPECT_EQ(SegmentPointer(MakeFarAddress(handle, 0)), nullptr);
    EXPECT_EQ(GetSegment(handle), kInvalidHandle);
    EXPECT_EQ(RunChild({"segment-get", std::to_string(handle)}), kInvalidHandle);
}

TEST(SegmentsTest, SegmentOfDeadProcessIsReclaimed) {
    SharedMemory report;
    ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\SEGREPORT", 4, report), kOk);
    // RunChild returns the child's exit code, so the allocating process has already ended when
    // ReclaimDeadSegments runs below. The handle comes back through the shared memory, as the exit
    // code only reports success.
    ASSERT_EQ(RunChild({"segment-alloc-and-die", "\\SHAREMEM\\SEGREPORT"}), 0);
    const auto handle = *static_cast<SegmentHandle*>(report.data());
    ASSERT_NE(handle, 0);
    ReclaimDeadSegments();
    EXPECT_EQ(GetSegment(handle), kInvalidHandle);
}

TEST(SegmentsTest, ArgumentErrors) {
    SegmentHandle handle = 0;
    EXPECT_EQ(AllocSegment(65537, kSegmentPrivate, &handle), kInvalidParameter);
    EXPECT_EQ(AllocSegment(16, kSegmentPrivate, nullptr), kInvalidParameter);
    EXPECT_EQ(FreeSegment(0), kInvalidHandle);
    EXPECT_EQ(FreeSegment(kMaxSegmentHandle), kInvalidHandle);
    EXPECT_EQ(GetSegment(0), kInvalidHandle);
    std::uint32_t size = 0;
    EXPECT_EQ(QuerySegmentSize(0, &size), kInvalidHandle);
    OwnedSegment segment;
    // A size of 0 is accepted and gives the full 65536 bytes, while 65537 above is refused.
    ASSERT_EQ(AllocSegment(0, kSegmentShareable, &segment.handle), kOk);
    ASSERT_EQ(QuerySegmentSize(segment.handle, &size), kOk);
    EXPECT_EQ(size, 65536u);
    // The segment is shareable, so the refusal concerns the process id and not the kind of
    // segment; a private one gives kAccessDenied instead.
    EXPECT_EQ(GiveSegment(segment.handle, 0x7FFFFFF0u), kInvalidParameter);
}

TEST(SegmentsTest, HandlesAreDistinctWhileHeld) {
    constexpr int kCount = 40;
    // If an allocation fails halfway, the entries not yet reached still hold 0 and their
    // destructors free nothing.
    OwnedSegment segments[kCount];
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(AllocSegment(16, kSegmentPrivate, &segments[i].handle), kOk);
        *At(MakeFarAddress(segments[i].handle, 0)) = static_cast<char>(i);
    }
    // Checking waits until all segments are written. If two of them shared memory, the later index
    // would have overwritten the earlier one, and this loop would find it.
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(*At(MakeFarAddress(segments[i].handle, 0)), static_cast<char>(i));
    }
}

// --- sub-allocation ----------------------------------------------------------

TEST(SubAllocTest, PiecesAreCarvedFromTheLowestFreeOffset) {
    OwnedSegment segment;
    ASSERT_EQ(AllocSegment(4096, kSegmentShareable, &segment.handle), kOk);
    // Size 0 makes the whole segment the area. Its first 8 bytes are not handed out, so the pieces
    // are 8 to 31 and 32 to 4095, and 8 + 24 + 4064 = 4096 leaves nothing.
    ASSERT_EQ(SubAllocInit(segment.handle, 0), kOk);
    std::uint16_t header = 0;
    std::uint16_t pool = 0;
    ASSERT_EQ(SubAlloc(segment.handle, 24, &header), kOk);
    EXPECT_EQ(header, 8);
    ASSERT_EQ(SubAlloc(segment.handle, 4064, &pool), kOk);
    EXPECT_EQ(pool, 32);
    std::uint16_t none = 0;
    EXPECT_EQ(SubAlloc(segment.handle, 8, &none), kNotEnoughMemory);

    // Growing the area adds exactly the new tail.
    ASSERT_EQ(ReallocSegment(segment.handle, 8192), kOk);
    // The segment has to grow first, since an area larger than its segment is refused, as the last
    // check shows. The new tail is 4096 to 8191, and one piece of 4096 bytes fills it exactly.
    ASSERT_EQ(SubAllocResize(segment.handle, 8192), kOk);
    std::uint16_t tail = 0;
    ASSERT_EQ(SubAlloc(segment.handle, 4096, &tail), kOk);
    EXPECT_EQ(tail, 4096);
    EXPECT_EQ(SubAllocResize(segment.handle, 4096), kInvalidParameter);
    EXPECT_EQ(SubAllocResize(segment.handle, 65536), kInvalidParameter); // segment too small
}

TEST(SubAllocTest, FreedPiecesMergeAndDoubleFreesAreRefused) {
    OwnedSegment segment;
    ASSERT_EQ(AllocSegment(256, kSegmentPrivate, &segment.handle), kOk);
    ASSERT_EQ(SubAllocInit(segment.handle, 256), kOk);
    std::uint16_t a = 0, b = 0, c = 0;
    // Sizes are rounded up to a multiple of 8, so 10 bytes take 16 and the next piece starts at 8
    // + 16 = 24.
    ASSERT_EQ(SubAlloc(segment.handle, 10, &a), kOk); // 16 bytes
    ASSERT_EQ(SubAlloc(segment.handle, 16, &b), kOk);
    ASSERT_EQ(SubAlloc(segment.handle, 216, &c), kOk); // all that is left: 256-8-32
    EXPECT_EQ(a, 8);
    EXPECT_EQ(b, 24);
    EXPECT_EQ(c, 40);
    // The size passed is the one asked for, 10, not the rounded 16; both describe the same piece.
    ASSERT_EQ(SubFree(segment.handle, a, 10), kOk);
    EXPECT_EQ(SubFree(segment.handle, a, 10), kInvalidParameter);
    // With b still in use, the free space is two separate pieces, 8 to 23 and 40 to 255. Freeing b
    // last has to join it with both neighbours.
    ASSERT_EQ(SubFree(segment.handle, c, 216), kOk);
    EXPECT_EQ(SubFree(segment.handle, c + 8, 8), kInvalidParameter); // inside free space
    ASSERT_EQ(SubFree(segment.handle, b, 16), kOk);
    // All three merged back into one piece.
    std::uint16_t whole = 0;
    // 248 is 256 less the 8 bytes at the start, so this succeeds only if no split is left in the
    // free space.
    ASSERT_EQ(SubAlloc(segment.handle, 248, &whole), kOk);
    EXPECT_EQ(whole, 8);
    // Offset 4 lies in the first 8 bytes, before any piece can start.
    EXPECT_EQ(SubFree(segment.handle, 4, 8), kInvalidParameter);
    EXPECT_EQ(SubFree(segment.handle, 248, 16), kInvalidParameter); // beyond the area
}

} // namespace
