/*
 * Overlays plain structs on a live storage space so that tests can check its bookkeeping directly.
 * Each reader turns far addresses into pointers through StgPointer, then follows the links stored
 * in the space itself. Nothing here takes the space's semaphore, so read only while no thread or
 * process is changing the space.
 */
#pragma once
// Reads a storage space the way its layout is laid down, for tests.

#include "platform/segments.h"
#include "stgpool/stgpool.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace stgpool_test {

struct SegHeader {
    std::uint32_t ulUseCount;
    std::uint32_t pSelf;
    std::uint32_t pPrevSeg;
    std::uint32_t pNextSeg;
};
struct Node {
    std::uint32_t cbBlock;
    std::uint32_t pSelf;
    std::uint32_t pPrev;
    std::uint32_t pNext;
};
#pragma pack(push, 2)
// Starts at the space handle. Four 4-byte words put LowSentinel at +16 and, a Node being 16 bytes,
// HighSentinel at +32; Ring relies on both offsets.
struct SpaceHead {
    std::uint32_t pGrowSeg;
    std::uint32_t ulSegSize;
    std::uint32_t pfnNewSegment;
    std::uint32_t pRover;
    Node LowSentinel;
    Node HighSentinel;
    std::uint16_t semWords[7];
};
#pragma pack(pop)

struct Stretch {
    std::uint32_t address;
    std::uint32_t cb;
    bool operator==(const Stretch&) const = default;
};

inline std::uint32_t Far(std::uint16_t handle, std::uint16_t offset) {
    return platform::MakeFarAddress(handle, offset);
}
inline SpaceHead* Head(std::uint32_t space) {
    return static_cast<SpaceHead*>(StgPointer(space));
}
// Only the handle half of the address matters, so a block address and the space handle work alike.
inline SegHeader* SegmentHeaderOf(std::uint32_t address) {
    return static_cast<SegHeader*>(StgPointer(Far(platform::HandleOf(address), 8)));
}
inline std::uint32_t UseCountOf(std::uint32_t address) {
    return SegmentHeaderOf(address)->ulUseCount;
}

// The free nodes from the low to the high sentinel.  Checks the backward
// links on the way; an empty vector with `broken` set means a damaged ring.
inline std::vector<Stretch> Ring(std::uint32_t space, bool* broken = nullptr) {
    std::vector<Stretch> nodes;
    const std::uint32_t low = space + 16;
    const std::uint32_t high = space + 32;
    std::uint32_t previous = low;
    std::uint32_t current = Head(space)->LowSentinel.pNext;
    bool bad = false;
    // The guard ends the walk if damaged links form a cycle that misses the high sentinel.
    for (int guard = 0; current != high; ++guard) {
        const Node* node = static_cast<const Node*>(StgPointer(current));
        if (node == nullptr || guard > 100000 || node->pPrev != previous ||
            node->pSelf != current) {
            bad = true;
            break;
        }
        nodes.push_back({current, node->cbBlock});
        previous = current;
        current = node->pNext;
    }
    // Checks the last backward link, which the loop never reaches; in an empty ring it must be the
    // low sentinel.
    if (!bad && Head(space)->HighSentinel.pPrev != previous) {
        bad = true;
    }
    if (broken != nullptr) {
        *broken = bad;
    }
    return nodes;
}

// The segment list from the first segment's header.
inline std::vector<std::uint16_t> Segments(std::uint32_t space) {
    std::vector<std::uint16_t> handles;
    std::uint32_t current = Far(platform::HandleOf(space), 8);
    while (current != 0 && handles.size() < 10000) {
        handles.push_back(platform::HandleOf(current));
        current = static_cast<SegHeader*>(StgPointer(current))->pNextSeg;
    }
    return handles;
}

// The length word sits just before the caller's bytes and counts itself: a 13-byte request reads
// 32.
inline std::uint32_t BlockLength(std::uint32_t address) {
    std::uint32_t length = 0;
    std::memcpy(&length, StgPointer(address - 4), sizeof length);
    return length;
}

} // namespace stgpool_test
