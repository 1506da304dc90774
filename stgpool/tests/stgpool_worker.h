/*
 * Puts load on one storage space: each thread allocates blocks, checks that they arrive zeroed,
 * stamps them with a tag, and checks the stamp again before freeing them. Two live blocks that
 * overlap show up as a changed word, whichever thread or process wrote it. Threads share the space
 * and one failure slot, while each keeps its own list of held blocks.
 */
#pragma once
// Threads that allocate, fill, check and free blocks of one space, used by
// both processes of the shared-space test.

#include "stgpool/stgpool.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace stgpool_test {

struct Held {
    std::uint32_t address;
    std::uint32_t size;
    std::uint32_t tag;
};

// 0 when all went well, else a failure number.
inline int Work(std::uint32_t space, int rounds, std::uint32_t seed) {
    // Zero would stay zero under the shifts below; the added 1 makes seed 0 start at 1.
    std::uint32_t state = seed * 2654435761u + 1;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::vector<Held> held;
    auto release = [&](std::size_t index) {
        const Held block = held[index];
        const auto* bytes = static_cast<const std::uint32_t*>(StgPointer(block.address));
        if (bytes == nullptr) {
            return 3;
        }
        for (std::uint32_t i = 0; i < block.size / 4; ++i) {
            if (bytes[i] != block.tag) {
                return 4; // someone else wrote into this block
            }
        }
        if (STMFREESTORAGE(space, block.address) != 1) {
            return 5;
        }
        // Order in the list does not matter, so the last entry fills the gap.
        held[index] = held.back();
        held.pop_back();
        return 0;
    };
    for (int round = 0; round < rounds; ++round) {
        // A pick divisible by 32 asks for 4 to 16000 bytes, any other for 4 to 256, always whole
        // words.
        const std::uint32_t pick = next();
        // Mostly small blocks, now and then a large one that adds memory.
        const std::uint32_t size =
            (pick % 32 == 0) ? 4 * (1 + next() % 4000) : 4 * (1 + next() % 64);
        const std::uint32_t address = STMALLOCATESTORAGE(space, size);
        if (address == 0) {
            return 1;
        }
        auto* bytes = static_cast<std::uint32_t*>(StgPointer(address));
        if (bytes == nullptr) {
            return 6;
        }
        for (std::uint32_t i = 0; i < size / 4; ++i) {
            if (bytes[i] != 0) {
                return 2; // not zero-filled
            }
        }
        // The set low bit keeps the tag nonzero, so a reused block that was not cleared fails the
        // zero check above.
        const std::uint32_t tag = next() | 1;
        for (std::uint32_t i = 0; i < size / 4; ++i) {
            bytes[i] = tag;
        }
        held.push_back({address, size, tag});
        if (held.size() > 24 || (next() % 3 == 0 && !held.empty())) {
            if (const int failed = release(next() % held.size()); failed != 0) {
                return failed;
            }
        }
    }
    while (!held.empty()) {
        if (const int failed = release(held.size() - 1); failed != 0) {
            return failed;
        }
    }
    return 0;
}

inline int RunWorkers(std::uint32_t space, int threads, int rounds, std::uint32_t seed) {
    std::atomic<int> failure{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Gives each thread its own sequence: seed 2, thread 3 runs with 203.
            const int result = Work(space, rounds, seed * 100 + static_cast<std::uint32_t>(t));
            if (result != 0) {
                failure.store(result);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    return failure.load();
}

} // namespace stgpool_test
