// One space used by two processes at once, each with several threads.

#include "stgpool/stgpool.h"

#include "space_view.h"
#include "stgpool_worker.h"

#include <gtest/gtest.h>

#include "platform/dosfs.h"
#include "platform/process.h"

#include <cstdio>
#include <string>

namespace {

// The second process, built beside this test program.
std::string ChildProgram() {
    std::string dosPath;
    platform::DosPathFromHost(platform::ProgramDirectory() + "/stgpool_child", dosPath);
    return dosPath;
}

TEST(SharedSpaceTest, TwoProcessesWithManyThreadsAllocateAndFreeWithoutCorruption) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    const std::uint32_t space = STMINITSTORAGESPACE(0, nullptr);
    ASSERT_NE(space, 0u);

    char spaceText[16];
    std::snprintf(spaceText, sizeof spaceText, "0x%08x", space);
    platform::ChildProcess child;
    ASSERT_EQ(platform::StartProgram(
                  {}, ChildProgram(),
                  {spaceText, std::to_string(kThreads), std::to_string(kRounds), "7"}, &child),
              platform::kOk);

    const int ours = stgpool_test::RunWorkers(space, kThreads, kRounds, 3);
    int exitCode = -1;
    ASSERT_EQ(child.wait(30000, exitCode), platform::kOk);
    EXPECT_EQ(ours, 0);
    EXPECT_EQ(exitCode, 0);

    // Every block is back: the ring is sound, ascending and unmerged only
    // across segments, and only segments with free space remain.
    bool broken = true;
    STMSHARESTORAGE(space); // segments the child added
    const auto ring = stgpool_test::Ring(space, &broken);
    EXPECT_FALSE(broken);
    for (std::size_t i = 1; i < ring.size(); ++i) {
        EXPECT_LT(ring[i - 1].address + ring[i - 1].cb, ring[i].address + 1) << i;
        if (platform::HandleOf(ring[i - 1].address) == platform::HandleOf(ring[i].address)) {
            EXPECT_NE(ring[i - 1].address + ring[i - 1].cb, ring[i].address) << "unmerged " << i;
        }
    }
    EXPECT_EQ(stgpool_test::UseCountOf(space), 2u);
    EXPECT_EQ(stgpool_test::Segments(space).size(), 1u);
    EXPECT_EQ(STMTERMSTORAGESPACE(space), 1);
}

} // namespace
