// One space used by two processes at once, each with several threads.

#include "stgpool/stgpool.h"

#include "space_view.h"
#include "stgpool_worker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string ChildProgram() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return self.substr(0, self.rfind('/') + 1) + "stgpool_child";
}

TEST(SharedSpaceTest, TwoProcessesWithManyThreadsAllocateAndFreeWithoutCorruption) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    const std::uint32_t space = STMINITSTORAGESPACE(0, nullptr);
    ASSERT_NE(space, 0u);

    char spaceText[16];
    std::snprintf(spaceText, sizeof spaceText, "0x%08x", space);
    const std::string program = ChildProgram();
    std::string threads = std::to_string(kThreads);
    std::string rounds = std::to_string(kRounds);
    std::string seed = "7";
    char* argv[] = {const_cast<char*>(program.c_str()),
                    spaceText,
                    threads.data(),
                    rounds.data(),
                    seed.data(),
                    nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);

    const int ours = stgpool_test::RunWorkers(space, kThreads, kRounds, 3);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(ours, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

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
