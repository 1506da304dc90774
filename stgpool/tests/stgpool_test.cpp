// The storage-pool manager within one process: layout, block sizes, growth,
// new segments, merging, release, use counts and refusals.

#include "stgpool/stgpool.h"

#include "platform/segments.h"
#include "space_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace stgpool_test;
using platform::HandleOf;
using platform::OffsetOf;

namespace {

std::uint32_t SegmentSize(std::uint16_t handle) {
    std::uint32_t size = 0;
    platform::QuerySegmentSize(handle, &size);
    return size;
}

// A space for one test, ended when the test ends.
class SpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        space = STMINITSTORAGESPACE(0, nullptr);
        ASSERT_NE(space, 0u);
        first = HandleOf(space);
    }
    void TearDown() override {
        if (space != 0) {
            STMTERMSTORAGESPACE(space);
        }
    }
    std::uint32_t Alloc(std::uint32_t size) { return STMALLOCATESTORAGE(space, size); }

    std::uint32_t space = 0;
    std::uint16_t first = 0;
};

TEST_F(SpaceTest, NewSpaceHasHeaderAndOneFreeNodeOf4000Bytes) {
    EXPECT_EQ(OffsetOf(space), 32);
    EXPECT_EQ(SegmentSize(first), 4096u);
    const SegHeader* segment = SegmentHeaderOf(space);
    EXPECT_EQ(segment->ulUseCount, 2u);
    EXPECT_EQ(segment->pSelf, Far(first, 8));
    EXPECT_EQ(segment->pPrevSeg, 0u);
    EXPECT_EQ(segment->pNextSeg, 0u);

    const SpaceHead* head = Head(space);
    EXPECT_EQ(head->pGrowSeg, Far(first, 8));
    EXPECT_EQ(head->ulSegSize, 4096u);
    EXPECT_EQ(head->pfnNewSegment, 0u);
    EXPECT_EQ(head->pRover, Far(first, 96));
    EXPECT_EQ(head->LowSentinel.cbBlock, 0u);
    EXPECT_EQ(head->LowSentinel.pSelf, 0u);
    EXPECT_EQ(head->HighSentinel.cbBlock, 0u);
    EXPECT_EQ(head->HighSentinel.pSelf, 0xFFFFFFFFu);
    EXPECT_EQ(head->semWords[0], 14);
    for (int i = 1; i < 7; ++i) {
        EXPECT_EQ(head->semWords[i], 0) << i;
    }
    bool broken = true;
    EXPECT_EQ(Ring(space, &broken), (std::vector<Stretch>{{Far(first, 96), 4000}}));
    EXPECT_FALSE(broken);
}

TEST(SpaceCreationTest, SegmentSizeArgumentIsKept) {
    const std::uint32_t space = STMINITSTORAGESPACE(12345, nullptr);
    ASSERT_NE(space, 0u);
    EXPECT_EQ(Head(space)->ulSegSize, 12345u);
    EXPECT_EQ(SegmentSize(HandleOf(space)), 4096u); // nothing else depends on it
    EXPECT_EQ(STMTERMSTORAGESPACE(space), 1);
}

TEST_F(SpaceTest, RequestsTakeBlocksOfSizePlusFourRoundedUpTo16) {
    struct Case {
        std::uint32_t size;
        std::uint32_t block;
    };
    const Case cases[] = {{1, 16}, {12, 16}, {13, 32}, {28, 32}, {29, 48}, {100, 112}, {256, 272}};
    std::uint32_t top = Far(first, 4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::uint32_t address = Alloc(c.size);
        ASSERT_NE(address, 0u);
        EXPECT_EQ(BlockLength(address), c.block);
        // Taken from the top of the free stretch, the node stays in place.
        EXPECT_EQ(address - 4, top - c.block);
        top -= c.block;
        EXPECT_EQ(Head(space)->pRover, Far(first, 96));
    }
    EXPECT_EQ(UseCountOf(space), 2u + std::size(cases));
}

TEST_F(SpaceTest, Allocating3996BytesEmptiesTheRingAndTheNextGrowsTheSegment) {
    const std::uint32_t whole = Alloc(3996);
    ASSERT_EQ(whole, Far(first, 100));
    EXPECT_TRUE(Ring(space).empty());
    EXPECT_EQ(Head(space)->pRover, space + 32); // the high sentinel follows the used node
    EXPECT_EQ(SegmentSize(first), 4096u);

    const std::uint32_t next = Alloc(10);
    ASSERT_NE(next, 0u);
    EXPECT_EQ(SegmentSize(first), 8192u);
    EXPECT_EQ(HandleOf(next), first);
    EXPECT_EQ(next, Far(first, 8192 - 16 + 4));
    EXPECT_EQ(Ring(space), (std::vector<Stretch>{{Far(first, 4096), 4096 - 16}}));
    EXPECT_EQ(Segments(space), (std::vector<std::uint16_t>{first}));
    EXPECT_EQ(UseCountOf(space), 4u);
}

TEST_F(SpaceTest, GrowthStepsFollowTheNeed) {
    Alloc(3996);
    // A need of 4096 or more grows by the need rounded up to 4096.
    const std::uint32_t big = Alloc(5000); // need 5008 -> grows by 8192
    ASSERT_NE(big, 0u);
    EXPECT_EQ(SegmentSize(first), 4096u + 8192u);
    EXPECT_EQ(HandleOf(big), first);
}

TEST_F(SpaceTest, GrowthGoesToTheNewestSegment) {
    ASSERT_NE(Alloc(3996), 0u);              // the first segment is full
    const std::uint32_t full = Alloc(65500); // a new segment with no room left
    ASSERT_NE(full, 0u);
    // The newest segment cannot grow, so another one is added; the first
    // segment is not grown although it could be.
    const std::uint32_t small = Alloc(10);
    ASSERT_NE(small, 0u);
    const std::uint16_t newest = HandleOf(small);
    EXPECT_NE(newest, first);
    EXPECT_NE(newest, HandleOf(full));
    EXPECT_EQ(SegmentSize(newest), 4096u);
    EXPECT_EQ(SegmentSize(first), 4096u);
    EXPECT_EQ(Head(space)->pGrowSeg, Far(newest, 8));
    // From now on the newest segment grows: by 4096 for a need below 4096,
    // by the need rounded up to 4096 otherwise.
    const std::uint32_t step = Alloc(4070); // need 4080, 4048 free
    EXPECT_EQ(HandleOf(step), newest);
    EXPECT_EQ(SegmentSize(newest), 8192u);
    const std::uint32_t large = Alloc(20000); // need 20016, 4064 free
    EXPECT_EQ(HandleOf(large), newest);
    EXPECT_EQ(SegmentSize(newest), 8192u + 20480u);
    EXPECT_EQ(SegmentSize(first), 4096u);
    EXPECT_EQ(Segments(space), (std::vector<std::uint16_t>{first, newest, HandleOf(full)}));
}

TEST_F(SpaceTest, LargestRequestTakesAWhole64KSegmentAndOneMoreIsRefused) {
    const std::vector<Stretch> before = Ring(space);
    const std::uint32_t largest = Alloc(65500);
    ASSERT_NE(largest, 0u);
    const std::uint16_t added = HandleOf(largest);
    EXPECT_NE(added, first);
    EXPECT_EQ(OffsetOf(largest), 36);
    EXPECT_EQ(BlockLength(largest), 65504u);
    EXPECT_EQ(SegmentSize(added), 65536u);
    EXPECT_EQ(Ring(space), before); // its whole pool area became the block
    EXPECT_EQ(Segments(space), (std::vector<std::uint16_t>{first, added}));
    EXPECT_EQ(Head(space)->pGrowSeg, Far(added, 8));
    EXPECT_EQ(UseCountOf(largest), 1u);
    const SegHeader* header = SegmentHeaderOf(largest);
    EXPECT_EQ(header->pPrevSeg, Far(first, 8));
    EXPECT_EQ(header->pNextSeg, 0u);
    EXPECT_EQ(header->pSelf, Far(added, 8));
}

TEST_F(SpaceTest, OversizedRequestsAreRefusedWithoutTouchingTheSpace) {
    const std::vector<Stretch> before = Ring(space);
    // Sizes near 2^32 would wrap to a tiny block if the need were computed first.
    for (const std::uint32_t size :
         {65501u, 65504u, 100000u, 0xFFFFFFF0u, 0xFFFFFFFDu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Alloc(size), 0u);
    }
    EXPECT_EQ(Alloc(0), 0u);
    EXPECT_EQ(Ring(space), before);
    EXPECT_EQ(Segments(space).size(), 1u);
    EXPECT_EQ(UseCountOf(space), 2u);
    EXPECT_EQ(Head(space)->semWords[2], 0); // semaphore word released
}

TEST_F(SpaceTest, NewSegmentsAreLinkedBehindTheFirst) {
    const std::uint32_t a = Alloc(65500);
    const std::uint32_t b = Alloc(65500);
    const std::uint32_t c = Alloc(65500);
    ASSERT_NE(a * b * c, 0u);
    EXPECT_EQ(Segments(space),
              (std::vector<std::uint16_t>{first, HandleOf(c), HandleOf(b), HandleOf(a)}));
    EXPECT_EQ(SegmentHeaderOf(a)->pPrevSeg, Far(HandleOf(b), 8));
    EXPECT_EQ(SegmentHeaderOf(c)->pPrevSeg, Far(first, 8));
}

TEST_F(SpaceTest, FreeingTheOnlyBlockOfASegmentReleasesIt) {
    const std::uint32_t older = Alloc(65500);
    const std::uint32_t newer = Alloc(65500);
    ASSERT_NE(older * newer, 0u);
    const std::uint16_t olderHandle = HandleOf(older);
    const std::uint16_t newerHandle = HandleOf(newer);

    // The newest segment goes; pGrowSeg moves on to its successor.
    ASSERT_EQ(STMFREESTORAGE(space, newer), 1);
    EXPECT_EQ(Segments(space), (std::vector<std::uint16_t>{first, olderHandle}));
    EXPECT_EQ(Head(space)->pGrowSeg, Far(olderHandle, 8));
    // The rover is the node that came before the released one.
    EXPECT_EQ(Head(space)->pRover, Far(first, 96));
    EXPECT_EQ(Ring(space), (std::vector<Stretch>{{Far(first, 96), 4000}}));
    EXPECT_EQ(platform::GetSegment(newerHandle), platform::kInvalidHandle);

    // The last segment of the list has no successor: pGrowSeg goes back.
    ASSERT_EQ(STMFREESTORAGE(space, older), 1);
    EXPECT_EQ(Segments(space), (std::vector<std::uint16_t>{first}));
    EXPECT_EQ(Head(space)->pGrowSeg, Far(first, 8));
    EXPECT_EQ(Head(space)->pRover, Far(first, 96));
}

TEST_F(SpaceTest, RoverGoesToTheLowSentinelWhenNothingPrecedesTheReleasedNode) {
    const std::uint32_t whole = Alloc(3996); // the first segment is full
    const std::uint32_t other = Alloc(65500);
    ASSERT_NE(whole * other, 0u);
    ASSERT_EQ(STMFREESTORAGE(space, other), 1);
    EXPECT_EQ(Head(space)->pRover, space + 16);
    EXPECT_TRUE(Ring(space).empty());
    // Allocation still works from there.
    EXPECT_NE(Alloc(16), 0u);
}

TEST_F(SpaceTest, FreeingEveryBlockOfTheFirstSegmentLeavesOneNode) {
    std::vector<std::uint32_t> blocks;
    for (const std::uint32_t size : {1u, 40u, 300u, 3000u, 2000u, 17u, 64u}) {
        blocks.push_back(Alloc(size));
        ASSERT_NE(blocks.back(), 0u);
    }
    EXPECT_EQ(SegmentSize(first), 8192u);
    // Free in an order that exercises both merge directions.
    for (const int index : {2, 0, 5, 1, 6, 4, 3}) {
        ASSERT_EQ(STMFREESTORAGE(space, blocks[index]), 1) << index;
    }
    EXPECT_EQ(Segments(space), (std::vector<std::uint16_t>{first}));
    EXPECT_EQ(UseCountOf(space), 2u);
    EXPECT_EQ(Ring(space), (std::vector<Stretch>{{Far(first, 96), 8192 - 96}}));
}

TEST_F(SpaceTest, BlockBetweenTwoFreeNeighboursMergesIntoOneNode) {
    const std::uint32_t keepLow = Alloc(100); // keeps the first node apart
    const std::uint32_t a = Alloc(20);
    const std::uint32_t b = Alloc(40);
    const std::uint32_t c = Alloc(60);
    const std::uint32_t keepHigh = Alloc(100);
    ASSERT_NE(keepLow * a * b * c * keepHigh, 0u);
    // Blocks come from the top down: keepLow highest, keepHigh lowest.
    ASSERT_EQ(STMFREESTORAGE(space, a), 1);
    ASSERT_EQ(STMFREESTORAGE(space, c), 1);
    EXPECT_EQ(Ring(space).size(), 3u); // low node, c, a: each kept apart
    ASSERT_EQ(STMFREESTORAGE(space, keepHigh), 1);
    EXPECT_EQ(Ring(space).size(), 2u); // low node + keepHigh + c, and a
    ASSERT_EQ(STMFREESTORAGE(space, b), 1);
    const std::vector<Stretch> ring = Ring(space);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0], (Stretch{Far(first, 96), 4000 - 112}));
    (void)keepLow;
}

TEST_F(SpaceTest, StretchesOfDifferentSegmentsAreNeverMerged) {
    // Fill the first segment up to 64 KiB, until a second segment starts.
    std::vector<std::uint32_t> blocks;
    std::uint32_t next = 0;
    for (;;) {
        const std::uint32_t block = Alloc(4000);
        ASSERT_NE(block, 0u);
        if (HandleOf(block) != first) {
            next = block;
            break;
        }
        blocks.push_back(block);
    }
    EXPECT_EQ(SegmentSize(first), 65536u);
    // Free the topmost block of the first segment: its stretch ends at 65536,
    // the second segment's free stretch begins at its pool area.
    std::uint32_t topmost = blocks.front();
    for (const std::uint32_t block : blocks) {
        topmost = std::max(topmost, block);
    }
    ASSERT_EQ(OffsetOf(topmost) - 4 + BlockLength(topmost), 65536u);
    ASSERT_EQ(STMFREESTORAGE(space, topmost), 1);
    const std::vector<Stretch> ring = Ring(space);
    ASSERT_GE(ring.size(), 2u);
    const Stretch& last = ring[ring.size() - 2];
    EXPECT_EQ(HandleOf(last.address), first);
    EXPECT_EQ(OffsetOf(last.address) + last.cb, 65536u);
    EXPECT_EQ(ring.back().address, Far(HandleOf(next), 32));
}

TEST_F(SpaceTest, ReusedBlocksAreZeroFilled) {
    const std::uint32_t address = Alloc(200);
    auto* bytes = static_cast<unsigned char*>(StgPointer(address));
    std::memset(bytes, 0xAB, 200);
    ASSERT_EQ(STMFREESTORAGE(space, address), 1);
    const std::uint32_t again = Alloc(200);
    ASSERT_EQ(again, address);
    for (int i = 0; i < 208; ++i) {
        ASSERT_EQ(static_cast<unsigned char*>(StgPointer(again))[i], 0) << i;
    }
}

TEST_F(SpaceTest, UseCountsChangeByNMinusOne) {
    const std::uint32_t block = Alloc(50);
    ASSERT_EQ(UseCountOf(space), 3u);
    struct Case {
        bool increment;
        std::uint32_t n;
        std::uint32_t expected;
    };
    const Case cases[] = {{true, 3, 5}, {true, 1, 5}, {false, 3, 3}, {false, 1, 3}, {true, 0, 2}};
    for (const Case& c : cases) {
        const std::uint16_t result = c.increment ? STMINCREMENTUSECOUNT(space, block, c.n)
                                                 : STMDECREMENTUSECOUNT(space, block, c.n);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(UseCountOf(space), c.expected) << c.increment << " " << c.n;
    }
    EXPECT_EQ(STMINCREMENTUSECOUNT(space, 0, 3), 0);
    EXPECT_EQ(STMDECREMENTUSECOUNT(space, 0, 3), 0);
}

TEST_F(SpaceTest, ExtraUsesKeepASegmentButNotTheBlock) {
    const std::uint32_t block = Alloc(65500);
    const std::uint16_t handle = HandleOf(block);
    ASSERT_EQ(STMINCREMENTUSECOUNT(space, block, 2), 1);
    ASSERT_EQ(STMFREESTORAGE(space, block), 1);
    // The block is free at once; the segment stays for the extra use.
    EXPECT_EQ(Segments(space).size(), 2u);
    EXPECT_EQ(UseCountOf(Far(handle, 8)), 1u);
    const std::uint32_t again = Alloc(65500);
    EXPECT_EQ(again, block);
    EXPECT_EQ(UseCountOf(again), 2u);
}

TEST_F(SpaceTest, UseCountsCannotDropBelowLiveBlocksOrOverflow) {
    const std::uint32_t block = Alloc(50);               // first segment: 3 uses, 1 live block
    EXPECT_EQ(STMDECREMENTUSECOUNT(space, block, 2), 1); // 2: header + block
    EXPECT_EQ(STMDECREMENTUSECOUNT(space, block, 2), 0); // would leave the header unaccounted
    EXPECT_EQ(UseCountOf(space), 2u);
    const std::uint32_t other = Alloc(65500);
    EXPECT_EQ(STMDECREMENTUSECOUNT(space, other, 2), 0); // its one live block
    EXPECT_EQ(UseCountOf(other), 1u);
    EXPECT_EQ(STMINCREMENTUSECOUNT(space, other, 0xFFFFFFFFu), 1); // up to the largest count
    EXPECT_EQ(UseCountOf(other), 0xFFFFFFFFu);
    EXPECT_EQ(STMINCREMENTUSECOUNT(space, other, 2), 0); // would wrap to 0
    EXPECT_EQ(UseCountOf(other), 0xFFFFFFFFu);
    EXPECT_EQ(STMDECREMENTUSECOUNT(space, other, 0xFFFFFFFFu), 1);
    EXPECT_EQ(UseCountOf(other), 1u);
    // An address of no segment of the space.
    EXPECT_EQ(STMINCREMENTUSECOUNT(space, Far(platform::kMaxSegmentHandle, 40), 3), 0);
}

TEST_F(SpaceTest, BadFreesAreRefusedAndChangeNothing) {
    const std::uint32_t block = Alloc(100);
    const std::uint32_t neighbour = Alloc(100);
    ASSERT_NE(block * neighbour, 0u);
    ASSERT_EQ(STMFREESTORAGE(space, block), 1);
    const std::vector<Stretch> before = Ring(space);
    const std::uint32_t uses = UseCountOf(space);

    const std::uint32_t other = STMINITSTORAGESPACE(0, nullptr);
    const std::uint32_t foreign = STMALLOCATESTORAGE(other, 100);
    // Inside the live neighbour, bytes that read as a valid 32-byte length
    // word in front of an address 2 bytes off the 16-byte grain.
    const std::uint32_t validLength = 32;
    std::memcpy(static_cast<char*>(StgPointer(neighbour)) + 2, &validLength, sizeof validLength);
    struct Case {
        const char* what;
        std::uint32_t address;
    };
    const Case cases[] = {
        {"freed twice", block},
        {"off the grain behind a valid-looking length word", neighbour + 6},
        {"inside a live block", neighbour + 16},
        {"the space header", space},
        {"a block of another space", foreign},
        {"no segment at all", Far(platform::kMaxSegmentHandle, 100)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(STMFREESTORAGE(space, c.address), 0) << c.what;
    }
    EXPECT_EQ(Ring(space), before);
    EXPECT_EQ(UseCountOf(space), uses);
    // A damaged length word is refused too: not on the grain, zero, running
    // past the segment, and one so large that the block's end wraps round
    // 2^32 to a small offset.
    const std::uint32_t damaged[] = {0x7F7F7F7Fu, 0, 4096, 0xFFFFFFF0u};
    for (const std::uint32_t length : damaged) {
        std::memcpy(static_cast<char*>(StgPointer(neighbour)) - 4, &length, sizeof length);
        EXPECT_EQ(STMFREESTORAGE(space, neighbour), 0) << std::hex << length;
        EXPECT_EQ(Ring(space), before) << std::hex << length;
    }
    EXPECT_EQ(STMFREESTORAGE(other, foreign), 1);
    EXPECT_EQ(STMTERMSTORAGESPACE(other), 1);
}

TEST(SpaceArgumentsTest, NullHandlesAndAddresses) {
    EXPECT_EQ(STMALLOCATESTORAGE(0, 10), 0u);
    EXPECT_EQ(STMFREESTORAGE(0, 0x10000024), 0);
    EXPECT_EQ(STMTERMSTORAGESPACE(0), 0);
    EXPECT_EQ(STMSHARESTORAGE(0), 0);
    const std::uint32_t space = STMINITSTORAGESPACE(0, nullptr);
    EXPECT_EQ(STMFREESTORAGE(space, 0), 0);
    // A handle that is no space.
    EXPECT_EQ(STMALLOCATESTORAGE(space + 16, 10), 0u);
    EXPECT_EQ(STMTERMSTORAGESPACE(space + 16), 0);
    EXPECT_EQ(STMTERMSTORAGESPACE(space), 1);
    // A dead space.
    EXPECT_EQ(STMALLOCATESTORAGE(space, 10), 0u);
}

TEST(SpaceShareTest, SharingReportsOneAlsoWhenTheFirstSegmentIsOutOfReach) {
    const std::uint32_t space = STMINITSTORAGESPACE(0, nullptr);
    EXPECT_EQ(STMSHARESTORAGE(space), 1);
    EXPECT_EQ(STMSHARESTORAGE(Far(platform::kMaxSegmentHandle, 32)), 1);
    STMTERMSTORAGESPACE(space);
    EXPECT_EQ(STMSHARESTORAGE(space), 1);
}

std::vector<std::uint16_t> g_newSegments;
void RecordNewSegment(std::uint16_t handle) {
    g_newSegments.push_back(handle);
}

TEST(SpaceHookTest, NewSegmentHookSeesEveryAddedSegmentButNotTheFirst) {
    g_newSegments.clear();
    const std::uint32_t space = STMINITSTORAGESPACE(0, RecordNewSegment);
    ASSERT_NE(space, 0u);
    EXPECT_NE(Head(space)->pfnNewSegment, 0u);
    EXPECT_TRUE(g_newSegments.empty());
    STMALLOCATESTORAGE(space, 3996);
    STMALLOCATESTORAGE(space, 100); // grows in place: no new segment
    EXPECT_TRUE(g_newSegments.empty());
    const std::uint32_t a = STMALLOCATESTORAGE(space, 65500);
    const std::uint32_t b = STMALLOCATESTORAGE(space, 65500);
    EXPECT_EQ(g_newSegments, (std::vector<std::uint16_t>{HandleOf(a), HandleOf(b)}));
    STMTERMSTORAGESPACE(space);
}

TEST(SpaceHookTest, SpacesWithHooksAreRefusedOnlyWhileTheProcessKeepsTooManyHooks) {
    std::vector<std::uint32_t> spaces;
    std::uint32_t space = 0;
    while (spaces.size() < 4000 && (space = STMINITSTORAGESPACE(0, RecordNewSegment)) != 0) {
        spaces.push_back(space);
    }
    ASSERT_EQ(space, 0u) << "no limit reached";
    ASSERT_FALSE(spaces.empty());
    // A space without a hook needs no room for one.
    const std::uint32_t plain = STMINITSTORAGESPACE(0, nullptr);
    EXPECT_NE(plain, 0u);
    EXPECT_EQ(STMTERMSTORAGESPACE(plain), 1);
    // Ending a space makes room again, and the new space's hook is called.
    ASSERT_EQ(STMTERMSTORAGESPACE(spaces.back()), 1);
    spaces.pop_back();
    const std::uint32_t again = STMINITSTORAGESPACE(0, RecordNewSegment);
    ASSERT_NE(again, 0u);
    g_newSegments.clear();
    const std::uint32_t block = STMALLOCATESTORAGE(again, 65500);
    EXPECT_EQ(g_newSegments, (std::vector<std::uint16_t>{HandleOf(block)}));
    EXPECT_EQ(STMTERMSTORAGESPACE(again), 1);
    for (const std::uint32_t each : spaces) {
        EXPECT_EQ(STMTERMSTORAGESPACE(each), 1);
    }
}

TEST(SpaceEndTest, EndingASpaceFreesAllItsSegments) {
    const std::uint32_t space = STMINITSTORAGESPACE(0, nullptr);
    const std::uint32_t a = STMALLOCATESTORAGE(space, 65500);
    const std::uint32_t b = STMALLOCATESTORAGE(space, 30000);
    ASSERT_NE(a * b, 0u);
    ASSERT_EQ(STMTERMSTORAGESPACE(space), 1);
    for (const std::uint16_t handle : {HandleOf(space), HandleOf(a), HandleOf(b)}) {
        EXPECT_EQ(platform::GetSegment(handle), platform::kInvalidHandle) << handle;
    }
}

} // namespace
