// Allocate/free pairs of mixed small sizes (1 to 256 bytes) from a storage
// space, against malloc/free with the same sizes in the same run.  Each
// storage-pool benchmark reports the median ratio of pairs that alternate
// which side runs first; the goal is 2x malloc.

#include "stgpool/stgpool.h"

#include "bench/paired.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kLive = 64; // blocks kept alive, so the free ring is not trivial

// Sizes 1 .. 256, mixed.
std::array<std::uint32_t, 1024> MixedSizes() {
    std::array<std::uint32_t, 1024> sizes{};
    std::uint32_t state = 12345;
    for (auto& size : sizes) {
        state = state * 1103515245u + 12345u;
        size = 1 + (state >> 8) % 256;
    }
    return sizes;
}

const std::array<std::uint32_t, 1024> kSizes = MixedSizes();

// Both sides write one byte of every block they get, so neither allocator is
// timed without its memory being used.
void Touch(void* block) {
    if (block != nullptr) {
        *static_cast<volatile unsigned char*>(block) = 1;
    }
}
void Touch(std::uint32_t block) {
    Touch(StgPointer(block));
}

// One round: replace each live block by a new one of the next size.
template <typename Alloc, typename Free, typename Block>
void Round(std::array<Block, kLive>& live, std::size_t& cursor, Alloc alloc, Free release) {
    for (auto& block : live) {
        release(block);
        block = alloc(kSizes[cursor++ % kSizes.size()]);
        benchmark::DoNotOptimize(block);
        Touch(block);
    }
}

double MallocRound(int rounds) {
    std::array<void*, kLive> live{};
    std::size_t cursor = 0;
    for (auto& block : live) {
        block = std::malloc(kSizes[cursor++]);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        Round(
            live, cursor, [](std::uint32_t size) { return std::malloc(size); },
            [](void* block) { std::free(block); });
    }
    const auto stop = std::chrono::steady_clock::now();
    for (auto* block : live) {
        std::free(block);
    }
    return std::chrono::duration<double>(stop - start).count();
}

double PoolRound(std::uint32_t space, int rounds) {
    std::array<std::uint32_t, kLive> live{};
    std::size_t cursor = 0;
    for (auto& block : live) {
        block = STMALLOCATESTORAGE(space, kSizes[cursor++]);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        Round(
            live, cursor, [space](std::uint32_t size) { return STMALLOCATESTORAGE(space, size); },
            [space](std::uint32_t block) { STMFREESTORAGE(space, block); });
    }
    const auto stop = std::chrono::steady_clock::now();
    for (auto block : live) {
        STMFREESTORAGE(space, block);
    }
    return std::chrono::duration<double>(stop - start).count();
}

// Allocate/free pairs: each block is given back right after it was taken,
// with `live` other blocks kept in the space (and in malloc's heap) meanwhile.
double MallocPairs(int live, int pairs) {
    std::array<void*, kLive> kept{};
    for (int i = 0; i < live; ++i) {
        kept[i] = std::malloc(kSizes[i]);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < pairs; ++i) {
        void* block = std::malloc(kSizes[i % kSizes.size()]);
        benchmark::DoNotOptimize(block);
        Touch(block);
        std::free(block);
    }
    const auto stop = std::chrono::steady_clock::now();
    for (int i = 0; i < live; ++i) {
        std::free(kept[i]);
    }
    return std::chrono::duration<double>(stop - start).count();
}

double PoolPairs(std::uint32_t space, int live, int pairs) {
    std::array<std::uint32_t, kLive> kept{};
    for (int i = 0; i < live; ++i) {
        kept[i] = STMALLOCATESTORAGE(space, kSizes[i]);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < pairs; ++i) {
        const std::uint32_t block = STMALLOCATESTORAGE(space, kSizes[i % kSizes.size()]);
        benchmark::DoNotOptimize(block);
        Touch(block);
        STMFREESTORAGE(space, block);
    }
    const auto stop = std::chrono::steady_clock::now();
    for (int i = 0; i < live; ++i) {
        STMFREESTORAGE(space, kept[i]);
    }
    return std::chrono::duration<double>(stop - start).count();
}

void BM_MallocFreePairs(benchmark::State& state) {
    for (auto _ : state) {
        MallocPairs(0, 1024);
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_MallocFreePairs);

constexpr double kGoal = 2.0;

// The goal: pairs of mixed sizes up to 256 bytes, against malloc/free timed
// in the same iterations.  Arg: blocks kept alive meanwhile.
void BM_StoragePoolPairs(benchmark::State& state) {
    const int live = static_cast<int>(state.range(0));
    const std::uint32_t space = STMINITSTORAGESPACE(0, nullptr);
    if (space == 0) {
        state.SkipWithError("no storage space");
        return;
    }
    bench::PairedRatio pairs;
    for (auto _ : state) {
        if (pairs.OursFirstNext()) {
            const double pool = PoolPairs(space, live, 1024);
            pairs.Add(pool, MallocPairs(live, 1024));
        } else {
            const double heap = MallocPairs(live, 1024);
            pairs.Add(PoolPairs(space, live, 1024), heap);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
    bench::Record(state, "stgpool: pairs, " + std::to_string(live) + " live, vs malloc", pairs,
                  kGoal);
    STMTERMSTORAGESPACE(space);
}
BENCHMARK(BM_StoragePoolPairs)->Arg(0)->Arg(8);

// Harder: every live block in turn is replaced by one of another size, so
// the free ring fragments and next fit has to walk it.
void BM_StoragePoolChurn(benchmark::State& state) {
    const std::uint32_t space = STMINITSTORAGESPACE(0, nullptr);
    if (space == 0) {
        state.SkipWithError("no storage space");
        return;
    }
    bench::PairedRatio pairs;
    for (auto _ : state) {
        if (pairs.OursFirstNext()) {
            const double pool = PoolRound(space, 4);
            pairs.Add(pool, MallocRound(4));
        } else {
            const double heap = MallocRound(4);
            pairs.Add(PoolRound(space, 4), heap);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLive * 4);
    bench::Record(state, "stgpool: churn, 64 live, vs malloc", pairs, kGoal);
    STMTERMSTORAGESPACE(space);
}
BENCHMARK(BM_StoragePoolChurn);

} // namespace

TALVORN_BENCH_MAIN();
