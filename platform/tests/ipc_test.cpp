// Named shared memory, system and event semaphores and fast-safe RAM
// semaphores, used from two real processes.

#include "platform/ipc.h"

#include "ipc_child_runner.h"
#include "timed_sem_block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using ipc_test::Child;
using ipc_test::RunChild;
using ipc_test::RunChildWithin;

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// --- shared memory -----------------------------------------------------------

TEST(SharedMemoryTest, BlockWrittenByOtherProcessIsSeenByCreator) {
    SharedMemory memory;
    ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\TVSENDR.MEM", 64, memory), kOk);
    ASSERT_EQ(memory.size(), 64u);
    EXPECT_EQ(static_cast<const char*>(memory.data())[0], '\0'); // zero-filled
    // The other process uses the lower-case spelling of the same name.
    ASSERT_EQ(RunChild({"shm-write", "\\sharemem\\tvsendr.mem", "from child"}), 0);
    EXPECT_STREQ(static_cast<const char*>(memory.data()), "from child");
}

TEST(SharedMemoryTest, CreateOpenAndNameErrors) {
    SharedMemory memory;
    SharedMemory other;
    EXPECT_EQ(SharedMemory::Open("\\SHAREMEM\\ABSENT", other), kFileNotFound);
    ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\TWICE", 2, memory), kOk);
    EXPECT_EQ(SharedMemory::Create("\\sharemem\\twice", 2, other), kAlreadyExists);
    EXPECT_EQ(SharedMemory::Create("\\SEM\\TWICE", 2, other), kInvalidName);
    EXPECT_EQ(SharedMemory::Create("\\SHAREMEM\\", 2, other), kInvalidName);
    EXPECT_EQ(SharedMemory::Create("\\SHAREMEM\\" + std::string(kMaxIpcName + 1, 'x'), 2, other),
              kInvalidName);
    EXPECT_EQ(SharedMemory::Create("\\SHAREMEM\\EMPTY", 0, other), kInvalidParameter);
    EXPECT_FALSE(other.valid());
}

TEST(SharedMemoryTest, CreatorCloseRemovesNameButOpenersKeepTheirView) {
    SharedMemory creator;
    ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\GONE", 8, creator), kOk);
    SharedMemory opener;
    ASSERT_EQ(SharedMemory::Open("\\SHAREMEM\\GONE", opener), kOk);
    std::strcpy(static_cast<char*>(creator.data()), "kept");
    creator.Close();
    EXPECT_STREQ(static_cast<const char*>(opener.data()), "kept");
    SharedMemory late;
    EXPECT_EQ(SharedMemory::Open("\\SHAREMEM\\GONE", late), kFileNotFound);
    // The name is free again.
    EXPECT_EQ(SharedMemory::Create("\\SHAREMEM\\GONE", 8, late), kOk);
}

// A common block lives while any process holds it, whoever created it.
TEST(SharedMemoryTest, CommonBlockOutlivesItsCreatorWhileOthersHoldIt) {
    EventSemaphore done;
    ASSERT_EQ(EventSemaphore::Create("\\SEM32\\COMMONDONE", false, done), kOk);
    SharedMemory first;
    bool created = false;
    ASSERT_EQ(SharedMemory::OpenOrCreate("\\SHAREMEM\\COMMON", 64, first, &created), kOk);
    EXPECT_TRUE(created);
    Child child({"shm-share-hold", "\\sharemem\\common", "\\SEM32\\COMMONDONE"});
    auto* bytes = static_cast<volatile char*>(first.data());
    const auto start = Clock::now();
    while (bytes[63] == 0 && MsSince(start) < 5000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(bytes[63], 1) << "the other process did not join";
    std::strcpy(static_cast<char*>(first.data()), "hello");
    first.Close(); // the other process still holds it

    SharedMemory again;
    ASSERT_EQ(SharedMemory::OpenOrCreate("\\SHAREMEM\\COMMON", 64, again, &created), kOk);
    EXPECT_FALSE(created);
    EXPECT_STREQ(static_cast<const char*>(again.data()), "hello");
    SharedMemory larger;
    EXPECT_EQ(SharedMemory::OpenOrCreate("\\SHAREMEM\\COMMON", 65, larger), kInsufficientBuffer);
    SharedMemory plain;
    EXPECT_EQ(SharedMemory::Create("\\SHAREMEM\\COMMON", 8, plain), kAlreadyExists);
    done.Post();
    EXPECT_EQ(child.Wait(), 0);

    // The last holder's close removes it; the next one starts afresh.
    again.Close();
    ASSERT_EQ(SharedMemory::OpenOrCreate("\\SHAREMEM\\COMMON", 64, again, &created), kOk);
    EXPECT_TRUE(created);
    EXPECT_EQ(static_cast<const char*>(again.data())[0], '\0');
}

TEST(SharedMemoryTest, CommonBlockCountsEveryHandleOfAProcess) {
    SharedMemory first;
    SharedMemory second;
    ASSERT_EQ(SharedMemory::OpenOrCreate("\\SHAREMEM\\TWOHANDLES", 8, first), kOk);
    ASSERT_EQ(SharedMemory::OpenOrCreate("\\SHAREMEM\\TWOHANDLES", 8, second), kOk);
    static_cast<char*>(first.data())[0] = 'k';
    first.Close();
    SharedMemory check;
    ASSERT_EQ(SharedMemory::Open("\\SHAREMEM\\TWOHANDLES", check), kOk);
    EXPECT_EQ(static_cast<const char*>(check.data())[0], 'k');
    check.Close();
    second.Close();
    EXPECT_EQ(SharedMemory::Open("\\SHAREMEM\\TWOHANDLES", check), kFileNotFound);
}

TEST(SharedMemoryTest, MoveTransfersOwnership) {
    SharedMemory first;
    ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\MOVED", 8, first), kOk);
    SharedMemory second = std::move(first);
    EXPECT_FALSE(first.valid());
    EXPECT_TRUE(second.isCreator());
    second.Close();
    SharedMemory check;
    EXPECT_EQ(SharedMemory::Open("\\SHAREMEM\\MOVED", check), kFileNotFound);
}

// An object whose creating process ended without closing it does not block
// the name: the next Create reclaims it.
TEST(NamedObjectsTest, LeftoversOfDeadCreatorsAreReclaimed) {
    struct Case {
        const char* kind;
        const char* name;
    };
    const Case cases[] = {
        {"mem", "\\SHAREMEM\\LEFT.MEM"},
        {"sem", "\\SEM\\LEFT.SEM"},
        {"event", "\\SEM32\\LEFT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunChild({"create-and-die", c.kind, c.name}), 0);
        // The leftover is still there (it can be opened) ...
        if (std::string_view(c.kind) == "mem") {
            SharedMemory memory;
            EXPECT_EQ(SharedMemory::Open(c.name, memory), kOk);
            EXPECT_EQ(SharedMemory::Create(c.name, 4, memory), kOk); // ... and reclaimed
            EXPECT_EQ(memory.size(), 4u);
        } else if (std::string_view(c.kind) == "sem") {
            SystemSemaphore semaphore;
            EXPECT_EQ(SystemSemaphore::Open(c.name, semaphore), kOk);
            EXPECT_EQ(SystemSemaphore::Create(c.name, semaphore), kOk);
        } else {
            EventSemaphore event;
            EXPECT_EQ(EventSemaphore::Open(c.name, event), kOk);
            EXPECT_EQ(EventSemaphore::Create(c.name, false, event), kOk);
        }
    }
}

// --- system semaphores -------------------------------------------------------

TEST(SystemSemaphoreTest, ClearedInOtherProcessWakesWaiter) {
    SystemSemaphore semaphore;
    ASSERT_EQ(SystemSemaphore::Create("\\sem\\tvsendr.sem", semaphore), kOk);
    ASSERT_EQ(semaphore.Set(), kOk);
    EXPECT_TRUE(semaphore.IsSet());
    const auto start = Clock::now();
    Child child({"sem-clear", "\\SEM\\TVSENDR.SEM", "300"});
    EXPECT_EQ(semaphore.WaitUntilClear(10000), kOk);
    const long waited = MsSince(start);
    EXPECT_GE(waited, 250);
    EXPECT_LT(waited, 5000);
    EXPECT_FALSE(semaphore.IsSet());
    EXPECT_EQ(child.Wait(), 0);
}

TEST(SystemSemaphoreTest, WaitTimesOutWhileSetAndReturnsAtOnceWhenClear) {
    SystemSemaphore semaphore;
    ASSERT_EQ(SystemSemaphore::Create("\\SEM\\SLICES", semaphore), kOk);
    EXPECT_EQ(semaphore.WaitUntilClear(0), kOk);
    semaphore.Set();
    const auto start = Clock::now();
    EXPECT_EQ(semaphore.WaitUntilClear(250), kSemaphoreTimeout);
    EXPECT_GE(MsSince(start), 240);
    EXPECT_EQ(semaphore.WaitUntilClear(0), kSemaphoreTimeout);
    EXPECT_TRUE(semaphore.IsSet());
}

TEST(SystemSemaphoreTest, SetterThatDiedIsReportedAndTheSemaphoreCleared) {
    SystemSemaphore semaphore;
    ASSERT_EQ(SystemSemaphore::Create("\\SEM\\ORPHAN.SEM", semaphore), kOk);
    ASSERT_EQ(RunChild({"sem-set-and-die", "\\SEM\\ORPHAN.SEM"}), 0);
    EXPECT_EQ(semaphore.WaitUntilClear(5000), kSemaphoreOwnerDied);
    EXPECT_FALSE(semaphore.IsSet());
    EXPECT_EQ(semaphore.WaitUntilClear(0), kOk);
}

TEST(SystemSemaphoreTest, OpenAndCreateErrors) {
    SystemSemaphore semaphore;
    SystemSemaphore other;
    EXPECT_EQ(SystemSemaphore::Open("\\SEM\\NONE", other), kNotFoundObject);
    EXPECT_EQ(RunChild({"sem-clear", "\\SEM\\NONE", "0"}), kNotFoundObject);
    ASSERT_EQ(SystemSemaphore::Create("\\SEM\\ONCE", semaphore), kOk);
    EXPECT_EQ(SystemSemaphore::Create("\\sem\\once", other), kAlreadyExists);
    EXPECT_EQ(SystemSemaphore::Create("SEM\\ONCE", other), kInvalidName);
    EXPECT_EQ(other.Set(), kInvalidHandle);
    semaphore.Close();
    EXPECT_EQ(SystemSemaphore::Open("\\SEM\\ONCE", other), kNotFoundObject);
}

// --- event semaphores --------------------------------------------------------

TEST(EventSemaphoreTest, PostInOneProcessWakesWaiterInTheOther) {
    EventSemaphore request;
    EventSemaphore answer;
    ASSERT_EQ(EventSemaphore::Create("\\SEM32\\RLYFHLL", false, request), kOk);
    ASSERT_EQ(EventSemaphore::Create("\\sem32\\rlythll", false, answer), kOk);

    // Child waits for our post.
    Child waiter({"event-wait", "\\sem32\\rlyfhll", "10000"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(request.Post(), kOk);
    EXPECT_EQ(waiter.Wait(), 0);

    // We wait for the child's post.
    const auto start = Clock::now();
    Child poster({"event-post", "\\SEM32\\RLYTHLL", "200"});
    EXPECT_EQ(answer.Wait(10000), kOk);
    EXPECT_GE(MsSince(start), 150);
    EXPECT_EQ(poster.Wait(), 0);
}

TEST(EventSemaphoreTest, WaitTimesOutAcrossProcessesWhenNobodyPosts) {
    EventSemaphore event;
    ASSERT_EQ(EventSemaphore::Create("\\SEM32\\QUIET", false, event), kOk);
    const auto start = Clock::now();
    EXPECT_EQ(RunChild({"event-wait", "\\SEM32\\QUIET", "200"}), kTimeout & 0xFF);
    EXPECT_GE(MsSince(start), 190);
    EXPECT_EQ(event.Wait(50), kTimeout);
}

TEST(EventSemaphoreTest, WaiterIsToldWhenTheCreatorEnded) {
    ASSERT_EQ(RunChild({"create-and-die", "event", "\\SEM32\\SERVER"}), 0);
    EventSemaphore event;
    ASSERT_EQ(EventSemaphore::Open("\\SEM32\\SERVER", event), kOk);
    const auto start = Clock::now();
    EXPECT_EQ(event.Wait(kWaitForever), kSemaphoreOwnerDied);
    EXPECT_LT(MsSince(start), 2000);
}

TEST(EventSemaphoreTest, PostedStaysPostedUntilReset) {
    EventSemaphore event;
    ASSERT_EQ(EventSemaphore::Create("\\SEM32\\LATCH", true, event), kOk);
    EXPECT_TRUE(event.IsPosted());
    EXPECT_EQ(event.Wait(0), kOk);
    event.Post();
    EXPECT_EQ(event.Wait(0), kOk);
    std::uint32_t posts = 99;
    ASSERT_EQ(event.Reset(&posts), kOk);
    EXPECT_EQ(posts, 1u);
    EXPECT_FALSE(event.IsPosted());
    EXPECT_EQ(event.Wait(0), kTimeout);
}

TEST(EventSemaphoreTest, OpenAndCreateErrors) {
    EventSemaphore event;
    EventSemaphore other;
    EXPECT_EQ(EventSemaphore::Open("\\SEM32\\NONE", other), kNotFoundObject);
    ASSERT_EQ(EventSemaphore::Create("\\SEM32\\DUP", false, event), kOk);
    EXPECT_EQ(EventSemaphore::Create("\\sem32\\dup", false, other), kDuplicateName);
    EXPECT_EQ(EventSemaphore::Create("\\SEM\\DUP", false, other), kInvalidName);
    // Event and system semaphores of the same short name are different objects.
    SystemSemaphore system;
    EXPECT_EQ(SystemSemaphore::Open("\\SEM\\DUP", system), kNotFoundObject);
}

// --- processes killed at any point -------------------------------------------

// Generous limits for "it did not hang" on a loaded machine.
constexpr long kNoHangMs = 10000;

// Both kinds of semaphore, with the child commands that wait on one and
// that end its wait.
struct KillCase {
    const char* name;
    const char* waitCommand;
    const char* wakeCommand;
    const char* loopCommand; // changes it in a tight loop until killed
};
const KillCase kKillCases[] = {
    {"\\SEM32\\KILLED", "event-wait", "event-post", "event-post-loop"},
    {"\\SEM\\KILLED", "sem-wait", "sem-clear", "sem-set-clear-loop"},
};

// Both semaphores of kKillCases, made by this process; the system semaphore
// is set by it, so its waiters wait for a live setter.
class KilledPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(EventSemaphore::Create(kKillCases[0].name, false, event_), kOk);
        ASSERT_EQ(SystemSemaphore::Create(kKillCases[1].name, system_), kOk);
        ASSERT_EQ(system_.Set(), kOk);
    }

    // Brings the semaphore of `c` back to where SetUp left it.
    void Rearm(const KillCase& c) {
        if (std::string_view(c.waitCommand) == "event-wait") {
            event_.Reset();
        } else {
            system_.Set();
        }
    }

    EventSemaphore event_;
    SystemSemaphore system_;
};

// A waiter killed inside its wait leaves nothing behind: every later post
// (or clear) returns at once and wakes the waiters that came after it.
TEST_F(KilledPeerTest, WaiterKilledInsideItsWaitLeavesTheSemaphoreWorking) {
    constexpr int kLaterRounds = 3;
    for (const KillCase& c : kKillCases) {
        SCOPED_TRACE(c.name);
        Child killed({c.waitCommand, c.name, "-1"});
        ASSERT_TRUE(killed.SleepsInFutexWithin(kNoHangMs));
        killed.Kill();

        for (int round = 0; round < kLaterRounds; ++round) {
            SCOPED_TRACE(round);
            Rearm(c);
            Child next({c.waitCommand, c.name, "30000"});
            ASSERT_TRUE(next.SleepsInFutexWithin(kNoHangMs));
            EXPECT_EQ(RunChildWithin({c.wakeCommand, c.name, "0"}, kNoHangMs), 0);
            EXPECT_EQ(next.WaitFor(kNoHangMs), 0);
        }
    }
}

// Processes that post and reset (set and clear) in a tight loop are killed
// at many different points; the semaphore goes on working for the others.
TEST_F(KilledPeerTest, PostersKilledAtAnyPointLeaveTheSemaphoreWorking) {
    constexpr int kRounds = 30;
    for (const KillCase& c : kKillCases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < kRounds; ++round) {
            Child poster({c.loopCommand, c.name});
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 7 % 23));
            poster.Kill();
        }
        // Whatever the last one left: a set semaphore whose setter died is
        // cleared by the next wait.
        if (std::string_view(c.waitCommand) == "sem-wait") {
            const Rc rc = system_.WaitUntilClear(kNoHangMs);
            EXPECT_TRUE(rc == kOk || rc == kSemaphoreOwnerDied) << rc;
        }
        Rearm(c);
        Child waiter({c.waitCommand, c.name, "30000"});
        ASSERT_TRUE(waiter.SleepsInFutexWithin(kNoHangMs));
        EXPECT_EQ(RunChildWithin({c.wakeCommand, c.name, "0"}, kNoHangMs), 0);
        EXPECT_EQ(waiter.WaitFor(kNoHangMs), 0);
    }
    std::uint32_t posts = 0;
    ASSERT_EQ(event_.Reset(&posts), kOk);
    EXPECT_EQ(posts, 1u);
}

// A waiter that was asleep when the event was posted wakes, even when the
// event was reset again before it ran.
TEST(EventSemaphoreTest, PostThenResetStillWakesTheWaiters) {
    EventSemaphore event;
    ASSERT_EQ(EventSemaphore::Create("\\SEM32\\BRIEF", false, event), kOk);
    Child waiter({"event-wait", "\\SEM32\\BRIEF", "30000"});
    ASSERT_TRUE(waiter.SleepsInFutexWithin(kNoHangMs));
    ASSERT_EQ(event.Post(), kOk);
    std::uint32_t posts = 0;
    ASSERT_EQ(event.Reset(&posts), kOk);
    EXPECT_EQ(posts, 1u);
    EXPECT_EQ(waiter.WaitFor(kNoHangMs), 0);
}

// An echo in another process that made the request semaphore and sleeps on
// it without a time limit (so nothing but a post wakes it), answering on the
// answer semaphore made here.
class EchoTest : public ::testing::Test {
protected:
    static constexpr const char* kRequest = "\\SEM32\\ECHOREQ";
    static constexpr const char* kAnswer = "\\SEM32\\ECHOANS";

    // Starts the echo and opens its request semaphore once it is made (a
    // killed echo of an earlier run may have left one under the name).
    void StartEcho(int rounds) {
        ASSERT_EQ(EventSemaphore::Create(kAnswer, false, answer_), kOk);
        echo_ = std::make_unique<Child>(
            std::vector<std::string>{"event-echo", kRequest, kAnswer, std::to_string(rounds)});
        ASSERT_EQ(answer_.Wait(static_cast<std::int32_t>(kNoHangMs)), kOk) << "the echo is not up";
        ASSERT_EQ(answer_.Reset(), kOk);
        ASSERT_EQ(EventSemaphore::Open(kRequest, request_), kOk);
    }
    // A killed echo leaves its request semaphore behind; making it anew
    // takes the name back, and closing it removes the name.
    void TearDown() override {
        if (echo_ != nullptr && echo_->pid() > 0) {
            echo_->Kill();
            request_.Close();
            EventSemaphore leftover;
            EXPECT_EQ(EventSemaphore::Create(kRequest, false, leftover), kOk);
        }
    }

    // One request and its answer; false when no answer came.
    bool RoundTrip() {
        // The echo is most likely asleep on the request by now.
        return request_.Reset() == kOk && request_.Post() == kOk &&
               answer_.Wait(static_cast<std::int32_t>(kNoHangMs)) == kOk && answer_.Reset() == kOk;
    }

    EventSemaphore request_;
    EventSemaphore answer_;
    std::unique_ptr<Child> echo_;
};

// Every post wakes the sleeper in the other process, also when the
// semaphore was reset while it slept.  The echo sleeps without a time
// limit, so a lost wake-up ends the rounds; this side waits in liveness
// slices, where a lost wake-up would only be made good a tenth of a second
// later, so the rounds would far overrun their generous limit.
TEST_F(EchoTest, EveryPostWakesTheSleeperInTheOtherProcessAtOnce) {
    constexpr int kRounds = 500;
    constexpr long kRoundsMs = 20000; // lost wake-ups: at least 50 s
    StartEcho(kRounds);
    const auto start = Clock::now();
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(RoundTrip()) << "no answer in round " << round;
    }
    EXPECT_LT(MsSince(start), kRoundsMs);
    EXPECT_EQ(echo_->WaitFor(kNoHangMs), 0);
}

// Posters killed at any point, also between changing the state and waking
// the sleepers, leave the creator's sleep without a time limit to be woken
// by the next post.
TEST_F(EchoTest, PostersKilledAtAnyPointLeaveTheSleeperToTheNextPost) {
    constexpr int kRounds = 30;
    constexpr int kLaterRounds = 3;
    StartEcho(0);
    for (int round = 0; round < kRounds; ++round) {
        Child poster({"event-post-loop", kRequest});
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 7 % 23));
        poster.Kill();
    }
    // What the posters' last posts woke is answered by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(answer_.Reset(), kOk);
    for (int round = 0; round < kLaterRounds; ++round) {
        EXPECT_TRUE(RoundTrip()) << "round " << round;
    }
}

// --- fast-safe RAM semaphores ------------------------------------------------

struct alignas(4) SemRecord {
    FastSafeRamSem sem;
    std::uint16_t pad;
};

TEST(FastSafeRamSemTest, OwnerNestsAndOthersAreRefused) {
    SemRecord record{};
    InitFastSafeRamSem(&record.sem);
    EXPECT_EQ(record.sem.cb, 14);
    ASSERT_EQ(RequestFastSafeRamSem(&record.sem), kOk);
    ASSERT_EQ(RequestFastSafeRamSem(&record.sem), kOk);
    EXPECT_EQ(record.sem.nesting, 2);
    EXPECT_EQ(ipc_detail::OwnerOf(&record.sem), ThisThreadId());

    std::thread other([&] {
        EXPECT_EQ(ReleaseFastSafeRamSem(&record.sem), kNotOwner);
        EXPECT_EQ(RequestFastSafeRamSem(&record.sem, 50), kSemaphoreTimeout);
    });
    other.join();

    EXPECT_EQ(ReleaseFastSafeRamSem(&record.sem), kOk);
    EXPECT_EQ(record.sem.nesting, 1);
    EXPECT_EQ(ReleaseFastSafeRamSem(&record.sem), kOk);
    EXPECT_EQ(ReleaseFastSafeRamSem(&record.sem), kNotOwner);

    std::thread taker([&] {
        EXPECT_EQ(RequestFastSafeRamSem(&record.sem, 50), kOk);
        EXPECT_EQ(ReleaseFastSafeRamSem(&record.sem), kOk);
    });
    taker.join();
}

TEST(FastSafeRamSemTest, BadRecordsAreRefused) {
    alignas(4) unsigned char raw[32] = {};
    auto* misaligned = reinterpret_cast<FastSafeRamSem*>(raw + 2);
    InitFastSafeRamSem(misaligned);
    EXPECT_EQ(RequestFastSafeRamSem(misaligned), kInvalidParameter);
    SemRecord record{};
    EXPECT_EQ(RequestFastSafeRamSem(&record.sem), kInvalidParameter); // cb is 0
    EXPECT_EQ(RequestFastSafeRamSem(nullptr), kInvalidParameter);
}

// A process releases by a plain store once it registered for system-wide
// barriers; one started with the switch set (and one where the system has
// no such barrier) by an exchange.
TEST(FastSafeRamSemTest, ReleaseModeFollowsRegistration) {
    SemRecord record{};
    InitFastSafeRamSem(&record.sem);
    const int expected = ipc_detail::ReleasesByStore() ? 0 : 1;
    EXPECT_EQ(RunChild({"fastsem-release-mode"}), expected);
    EXPECT_EQ(RunChild({"by-exchange", "fastsem-release-mode"}), 1);
}

// Many threads of one process and a second process count under one
// semaphore in a named block; no increment may be lost, whichever way the
// second process releases.
TEST(FastSafeRamSemTest, SerialisesThreadsOfTwoProcesses) {
    struct Case {
        const char* label;
        std::vector<std::string> childPrefix;
        bool biasedToThisThread; // which counts too, from its biased claims
    };
    const Case cases[] = {
        {"child releases by store", {}, false},
        {"child releases by exchange", {"by-exchange"}, false},
        {"biased, child releases by store", {}, true},
        {"biased, child releases by exchange", {"by-exchange"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SharedMemory memory;
        ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\COUNTER", 32, memory), kOk);
        auto* sem = static_cast<FastSafeRamSem*>(memory.data());
        InitFastSafeRamSem(sem);
        auto* counter =
            reinterpret_cast<volatile std::uint32_t*>(static_cast<char*>(memory.data()) + 16);
        constexpr std::uint32_t kRounds = 20000;
        constexpr int kThreads = 6;
        if (c.biasedToThisThread) {
            if (!ipc_detail::ReleasesByStore()) {
                continue; // nothing is biased without the system-wide barrier
            }
            ASSERT_EQ(RequestFastSafeRamSem(sem), kOk);
            ASSERT_EQ(ReleaseFastSafeRamSem(sem), kOk);
            ASSERT_EQ(sem->semaphore, ipc_detail::kBiased | ThisThreadId());
        }

        std::vector<std::string> arguments = c.childPrefix;
        arguments.insert(arguments.end(),
                         {"fastsem-count", "\\SHAREMEM\\COUNTER", std::to_string(kRounds)});
        Child child(arguments);
        auto count = [&] {
            for (std::uint32_t i = 0; i < kRounds; ++i) {
                ASSERT_EQ(RequestFastSafeRamSem(sem), kOk);
                const std::uint32_t value = *counter;
                if (i % 64 == 0) {
                    std::this_thread::yield();
                }
                *counter = value + 1;
                ReleaseFastSafeRamSem(sem);
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back(count);
        }
        const std::uint32_t counters = kThreads + 1 + (c.biasedToThisThread ? 1 : 0);
        if (c.biasedToThisThread) {
            count();
        }
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(child.WaitFor(kNoHangMs * 6), 0);
        EXPECT_EQ(*counter, kRounds * counters);
        EXPECT_EQ(ipc_detail::OwnerOf(sem), 0u);
        EXPECT_EQ(sem->waiters, 0);
    }
}

// Waits (10 s at most) until the semaphore counts a waiter.
bool WaiterCountedWithin(FastSafeRamSem* sem, long ms) {
    const auto limit = Clock::now() + std::chrono::milliseconds(ms);
    while (__atomic_load_n(ipc_detail::WaiterCount(sem), __ATOMIC_RELAXED) == 0) {
        if (Clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One hand-over: this thread holds the semaphore, a waiter (a thread or a
// process) sleeps on it, and this thread releases it once.
void HandOverToWaiter(TimedSemBlock* block, const char* name, bool waiterIsProcess) {
    ASSERT_EQ(RequestFastSafeRamSem(&block->sem), kOk);
    std::thread waiterThread;
    std::optional<Child> waiterProcess;
    if (waiterIsProcess) {
        waiterProcess.emplace(std::vector<std::string>{"fastsem-take-timed", name});
    } else {
        waiterThread = std::thread([block] {
            EXPECT_EQ(RequestFastSafeRamSem(&block->sem), kOk);
            __atomic_store_n(&block->takenAt, NowNs(), __ATOMIC_RELAXED);
            EXPECT_EQ(ReleaseFastSafeRamSem(&block->sem), kOk);
        });
    }
    EXPECT_TRUE(WaiterCountedWithin(&block->sem, kNoHangMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(2)); // asleep by now
    block->releasedAt = NowNs();
    EXPECT_EQ(ReleaseFastSafeRamSem(&block->sem), kOk);
    if (waiterIsProcess) {
        EXPECT_EQ(waiterProcess->WaitFor(kNoHangMs), 0);
    } else {
        waiterThread.join();
    }
}

// One hand-over the other way: a process holds it until this thread waits,
// then releases it once.
void HandOverFromProcess(TimedSemBlock* block, const char* name, bool byExchange) {
    std::vector<std::string> arguments;
    if (byExchange) {
        arguments.push_back("by-exchange");
    }
    arguments.insert(arguments.end(), {"fastsem-hold-release-timed", name});
    Child holder(arguments);
    const auto limit = Clock::now() + std::chrono::milliseconds(kNoHangMs);
    while (__atomic_load_n(&block->held, __ATOMIC_ACQUIRE) == 0 && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(__atomic_load_n(&block->held, __ATOMIC_ACQUIRE), 1u);
    ASSERT_EQ(RequestFastSafeRamSem(&block->sem), kOk);
    block->takenAt = NowNs();
    EXPECT_EQ(ReleaseFastSafeRamSem(&block->sem), kOk);
    EXPECT_EQ(holder.WaitFor(kNoHangMs), 0);
}

// One release wakes the waiter at once, not when its 100 ms liveness slice
// ends: in every round the wait ends well within 90 ms of the release (a
// lost wake-up shows as the rest of the slice, about 98 ms here).
TEST(FastSafeRamSemTest, ReleaseWakesTheWaiterAtOnce) {
    enum class Way { ToThread, ToProcess, FromProcess, FromProcessByExchange };
    struct Case {
        const char* label;
        Way way;
    };
    const Case cases[] = {
        {"to a thread of this process", Way::ToThread},
        {"to another process", Way::ToProcess},
        {"from another process", Way::FromProcess},
        {"from a process that releases by exchange", Way::FromProcessByExchange},
    };
    constexpr int kRounds = 20;
    constexpr std::uint64_t kPromptNs = 90'000'000;
    const char* name = "\\SHAREMEM\\WAKEUP";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SharedMemory memory;
        ASSERT_EQ(SharedMemory::Create(name, sizeof(TimedSemBlock), memory), kOk);
        auto* block = static_cast<TimedSemBlock*>(memory.data());
        InitFastSafeRamSem(&block->sem);
        int prompt = 0;
        for (int round = 0; round < kRounds; ++round) {
            block->held = 0;
            block->releasedAt = 0;
            block->takenAt = 0;
            switch (c.way) {
            case Way::ToThread:
                HandOverToWaiter(block, name, false);
                break;
            case Way::ToProcess:
                HandOverToWaiter(block, name, true);
                break;
            case Way::FromProcess:
                HandOverFromProcess(block, name, false);
                break;
            case Way::FromProcessByExchange:
                HandOverFromProcess(block, name, true);
                break;
            }
            const std::uint64_t released = block->releasedAt;
            const std::uint64_t taken = block->takenAt;
            if (released != 0 && taken >= released && taken - released < kPromptNs) {
                ++prompt;
            }
        }
        EXPECT_EQ(prompt, kRounds);
        EXPECT_EQ(ipc_detail::OwnerOf(&block->sem), 0u);
        EXPECT_EQ(block->sem.waiters, 0);
    }
}

// A thread and another process wait while the owner holds the semaphore;
// its release hands it on and both get it in turn.
TEST(FastSafeRamSemTest, ReleaseHandsItToWaitersOfTwoProcesses) {
    SharedMemory memory;
    ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\HANDOVER", 32, memory), kOk);
    auto* sem = static_cast<FastSafeRamSem*>(memory.data());
    InitFastSafeRamSem(sem);
    auto* counter =
        reinterpret_cast<volatile std::uint32_t*>(static_cast<char*>(memory.data()) + 16);
    ASSERT_EQ(RequestFastSafeRamSem(sem), kOk);

    Child child({"fastsem-take-once", "\\SHAREMEM\\HANDOVER"});
    std::thread waiter([&] {
        ASSERT_EQ(RequestFastSafeRamSem(sem), kOk);
        *counter = *counter + 1;
        ReleaseFastSafeRamSem(sem);
    });
    // Released only once somebody sleeps on it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNoHangMs);
    while (__atomic_load_n(ipc_detail::WaiterCount(sem), __ATOMIC_RELAXED) < 2 &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sem->waiters, 2);
    EXPECT_EQ(*counter, 0u);
    ASSERT_EQ(ReleaseFastSafeRamSem(sem), kOk);

    EXPECT_EQ(child.WaitFor(kNoHangMs), 0);
    waiter.join();
    EXPECT_EQ(*counter, 2u);
    EXPECT_EQ(ipc_detail::OwnerOf(sem), 0u);
}

TEST(FastSafeRamSemTest, OwnerThatDiedIsTakenOver) {
    SharedMemory memory;
    ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\ABANDON", 32, memory), kOk);
    auto* sem = static_cast<FastSafeRamSem*>(memory.data());
    InitFastSafeRamSem(sem);
    ASSERT_EQ(RunChild({"fastsem-hold-and-die", "\\SHAREMEM\\ABANDON"}), 0);
    EXPECT_NE(ipc_detail::OwnerOf(sem), 0u);
    EXPECT_EQ(RequestFastSafeRamSem(sem, 5000), kSemaphoreOwnerDied);
    EXPECT_EQ(sem->nesting, 1);
    EXPECT_EQ(ReleaseFastSafeRamSem(sem), kOk);
    EXPECT_EQ(RequestFastSafeRamSem(sem, 0), kOk);
    EXPECT_EQ(ReleaseFastSafeRamSem(sem), kOk);
}

// --- fast-safe RAM semaphores biased to their last owner ----------------------

bool BiasedRecordsExist() {
    return ipc_detail::ReleasesByStore();
}

// A record biased to this thread: taken from 0 once and given back.
void BiasToThisThread(FastSafeRamSem* sem) {
    InitFastSafeRamSem(sem);
    ASSERT_EQ(RequestFastSafeRamSem(sem), kOk);
    ASSERT_EQ(ReleaseFastSafeRamSem(sem), kOk);
    ASSERT_EQ(sem->semaphore, ipc_detail::kBiased | ThisThreadId());
}

// The owner nests up to 65535 requests, and the one past is refused, in each
// way a record can be held; a thread that does not hold it can neither
// release it nor take it meanwhile.
TEST(FastSafeRamSemTest, OwnerNestsToTheLimitInEveryMode) {
    enum class Mode { TakenFromZero, Biased, NoLongerBiased };
    struct Case {
        const char* label;
        Mode mode;
    };
    const Case cases[] = {
        {"taken from 0", Mode::TakenFromZero},
        {"biased to the owner", Mode::Biased},
        {"bias taken away", Mode::NoLongerBiased},
    };
    constexpr int kLimit = 65535;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SemRecord record{};
        InitFastSafeRamSem(&record.sem);
        if (c.mode != Mode::TakenFromZero) {
            if (!BiasedRecordsExist()) {
                continue;
            }
            BiasToThisThread(&record.sem);
        }
        if (c.mode == Mode::NoLongerBiased) {
            std::thread([&] {
                EXPECT_EQ(RequestFastSafeRamSem(&record.sem, 0), kOk);
                EXPECT_EQ(ReleaseFastSafeRamSem(&record.sem), kOk);
            }).join();
            ASSERT_EQ(record.sem.semaphore, ipc_detail::kNoBias);
        }
        const std::uint32_t word = record.sem.semaphore;
        int granted = 0;
        while (granted < kLimit && RequestFastSafeRamSem(&record.sem) == kOk) {
            ++granted;
        }
        EXPECT_EQ(granted, kLimit);
        EXPECT_EQ(RequestFastSafeRamSem(&record.sem), kTooManySemaphoreRequests);
        EXPECT_EQ(ipc_detail::OwnerOf(&record.sem), ThisThreadId());
        if (c.mode == Mode::Biased) {
            EXPECT_EQ(record.sem.semaphore, word); // held without a change of the word
            EXPECT_EQ(record.sem.reserved, kLimit);
        }
        std::thread([&] {
            EXPECT_EQ(ReleaseFastSafeRamSem(&record.sem), kNotOwner);
            EXPECT_EQ(RequestFastSafeRamSem(&record.sem, 50), kSemaphoreTimeout);
        }).join();
        int released = 0;
        while (released < kLimit && ReleaseFastSafeRamSem(&record.sem) == kOk) {
            ++released;
        }
        EXPECT_EQ(released, kLimit);
        EXPECT_EQ(ReleaseFastSafeRamSem(&record.sem), kNotOwner);
        EXPECT_EQ(ipc_detail::OwnerOf(&record.sem), 0u);
        std::thread([&] { EXPECT_EQ(ReleaseFastSafeRamSem(&record.sem), kNotOwner); }).join();
        EXPECT_EQ(record.sem.waiters, 0);
    }
}

// The biased owner holds the record while another thread or process asks
// for it: that one waits, gets it at the release (at once, not at the end
// of a 100 ms liveness slice), and the record is never biased again.
TEST(FastSafeRamSemTest, BiasIsTakenAwayOnceByAWaiter) {
    enum class Waiter { Thread, Process, ProcessByExchange };
    struct Case {
        const char* label;
        Waiter waiter;
    };
    const Case cases[] = {
        {"a thread of this process", Waiter::Thread},
        {"another process", Waiter::Process},
        {"a process that releases by exchange", Waiter::ProcessByExchange},
    };
    if (!BiasedRecordsExist()) {
        GTEST_SKIP() << "no system-wide barrier, so no record is biased";
    }
    constexpr int kRounds = 5;
    constexpr std::uint64_t kPromptNs = 90'000'000;
    const char* name = "\\SHAREMEM\\REVOKE";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SharedMemory memory;
        ASSERT_EQ(SharedMemory::Create(name, sizeof(TimedSemBlock), memory), kOk);
        auto* block = static_cast<TimedSemBlock*>(memory.data());
        int prompt = 0;
        for (int round = 0; round < kRounds; ++round) {
            BiasToThisThread(&block->sem);
            block->releasedAt = 0;
            block->takenAt = 0;
            ASSERT_EQ(RequestFastSafeRamSem(&block->sem), kOk);
            ASSERT_EQ(block->sem.reserved, 1);
            std::thread waiterThread;
            std::optional<Child> waiterProcess;
            if (c.waiter == Waiter::Thread) {
                waiterThread = std::thread([block] {
                    EXPECT_EQ(RequestFastSafeRamSem(&block->sem), kOk);
                    __atomic_store_n(&block->takenAt, NowNs(), __ATOMIC_RELAXED);
                    EXPECT_EQ(ReleaseFastSafeRamSem(&block->sem), kOk);
                });
            } else {
                std::vector<std::string> arguments;
                if (c.waiter == Waiter::ProcessByExchange) {
                    arguments.push_back("by-exchange");
                }
                arguments.insert(arguments.end(), {"fastsem-take-timed", name});
                waiterProcess.emplace(arguments);
            }
            EXPECT_TRUE(WaiterCountedWithin(&block->sem, kNoHangMs));
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // asleep by now
            block->releasedAt = NowNs();
            EXPECT_EQ(ReleaseFastSafeRamSem(&block->sem), kOk);
            if (waiterThread.joinable()) {
                waiterThread.join();
            } else {
                EXPECT_EQ(waiterProcess->WaitFor(kNoHangMs), 0);
            }
            const std::uint64_t taken = block->takenAt;
            if (taken >= block->releasedAt && taken - block->releasedAt < kPromptNs) {
                ++prompt;
            }
            EXPECT_EQ(block->sem.semaphore, ipc_detail::kNoBias);
            // Taken and given back by its first owner again, it stays free of bias.
            ASSERT_EQ(RequestFastSafeRamSem(&block->sem), kOk);
            EXPECT_EQ(block->sem.semaphore, ipc_detail::kNoBias | ThisThreadId());
            ASSERT_EQ(ReleaseFastSafeRamSem(&block->sem), kOk);
            EXPECT_EQ(block->sem.semaphore, ipc_detail::kNoBias);
            EXPECT_EQ(block->sem.waiters, 0);
        }
        EXPECT_EQ(prompt, kRounds);
    }
}

// A thread that claims its biased record over and over and a thread that
// takes the bias away meanwhile count under it; they are never inside
// together and no increment is lost, wherever the revocation falls.
TEST(FastSafeRamSemTest, BiasedClaimsAndTheRevocationNeverOverlap) {
    if (!BiasedRecordsExist()) {
        GTEST_SKIP() << "no system-wide barrier, so no record is biased";
    }
    constexpr int kRecords = 100;
    constexpr std::uint32_t kRevokerRounds = 1000;
    for (int n = 0; n < kRecords; ++n) {
        SemRecord record{};
        BiasToThisThread(&record.sem);
        volatile std::uint32_t counter = 0;
        std::atomic<int> holders{0};
        std::atomic<int> overlaps{0};
        std::atomic<bool> ready{false};
        std::atomic<bool> revoked{false};
        auto countOnce = [&] {
            ASSERT_EQ(RequestFastSafeRamSem(&record.sem), kOk);
            if (holders.fetch_add(1) != 0) {
                overlaps.fetch_add(1);
            }
            counter = counter + 1;
            holders.fetch_sub(1);
            ReleaseFastSafeRamSem(&record.sem);
        };
        std::thread revoker([&] {
            ready.store(true);
            // Comes in at another point of the owner's claims each time.
            for (volatile int spin = 0; spin < (n % 64) * 32; spin = spin + 1) {
            }
            countOnce();
            revoked.store(true);
            for (std::uint32_t i = 1; i < kRevokerRounds; ++i) {
                countOnce();
            }
        });
        while (!ready.load()) {
        }
        std::uint32_t ownerRounds = 0;
        while (!revoked.load()) {
            countOnce();
            ++ownerRounds;
        }
        revoker.join();
        ASSERT_EQ(overlaps.load(), 0) << "record " << n;
        ASSERT_EQ(counter, ownerRounds + kRevokerRounds) << "record " << n;
        EXPECT_EQ(record.sem.semaphore, ipc_detail::kNoBias);
    }
}

// A waiter killed while it waited leaves the count raised: the biased
// owner's next request sees it, gives the bias up and takes the record the
// classic way.
TEST(FastSafeRamSemTest, BiasedOwnerGivesTheBiasUpToACountedWaiter) {
    if (!BiasedRecordsExist()) {
        GTEST_SKIP() << "no system-wide barrier, so no record is biased";
    }
    SemRecord record{};
    BiasToThisThread(&record.sem);
    __atomic_add_fetch(ipc_detail::WaiterCount(&record.sem), 1, __ATOMIC_SEQ_CST);
    EXPECT_EQ(RequestFastSafeRamSem(&record.sem, 0), kOk);
    EXPECT_EQ(record.sem.semaphore, ipc_detail::kNoBias | ThisThreadId());
    EXPECT_EQ(record.sem.reserved, 0);
    EXPECT_EQ(record.sem.nesting, 1);
    EXPECT_EQ(ReleaseFastSafeRamSem(&record.sem), kOk);
    EXPECT_EQ(record.sem.semaphore, ipc_detail::kNoBias);
    EXPECT_EQ(record.sem.waiters, 1);
}

// The thread a record is biased to ends, holding it or not: the next
// requester takes it, told that the owner died only when it held it.
TEST(FastSafeRamSemTest, BiasedOwnerThatDiedIsTakenOverOnlyWhenItHeldIt) {
    struct Case {
        const char* label;
        const char* how;
        std::uint16_t nesting; // the dead owner's claim left in the record
        Rc expected;
    };
    const Case cases[] = {
        {"died holding it", "holding", 1, kSemaphoreOwnerDied},
        {"died without holding it", "free", 0, kOk},
    };
    if (!BiasedRecordsExist()) {
        GTEST_SKIP() << "no system-wide barrier, so no record is biased";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SharedMemory memory;
        ASSERT_EQ(SharedMemory::Create("\\SHAREMEM\\BIASDIED", 32, memory), kOk);
        auto* sem = static_cast<FastSafeRamSem*>(memory.data());
        InitFastSafeRamSem(sem);
        ASSERT_EQ(RunChild({"fastsem-bias-and-die", "\\SHAREMEM\\BIASDIED", c.how}), 0);
        ASSERT_NE(sem->semaphore & ipc_detail::kBiased, 0u);
        EXPECT_EQ(sem->reserved, c.nesting);
        EXPECT_EQ(RequestFastSafeRamSem(sem, static_cast<std::int32_t>(kNoHangMs)), c.expected);
        EXPECT_EQ(sem->semaphore, ipc_detail::kNoBias | ThisThreadId());
        EXPECT_EQ(sem->reserved, 0);
        EXPECT_EQ(sem->nesting, 1);
        EXPECT_EQ(ReleaseFastSafeRamSem(sem), kOk);
        EXPECT_EQ(sem->semaphore, ipc_detail::kNoBias);
        EXPECT_EQ(RequestFastSafeRamSem(sem, 0), kOk);
        EXPECT_EQ(ReleaseFastSafeRamSem(sem), kOk);
    }
}

// Names of the longest length are accepted, one character more is refused.
TEST(NamedObjectsTest, NameOfTheLongestLengthIsAcceptedAndOneMoreRefused) {
    const std::string longest(kMaxIpcName, 'n');
    const std::string tooLong(kMaxIpcName + 1, 'n');
    SharedMemory memory;
    EXPECT_EQ(SharedMemory::Create("\\SHAREMEM\\" + longest, 8, memory), kOk);
    SharedMemory opened;
    EXPECT_EQ(SharedMemory::Open("\\sharemem\\" + longest, opened), kOk);
    EXPECT_EQ(SharedMemory::Create("\\SHAREMEM\\" + tooLong, 8, opened), kInvalidName);
    EXPECT_EQ(SharedMemory::Open("\\SHAREMEM\\" + tooLong, opened), kInvalidName);

    SystemSemaphore semaphore;
    EXPECT_EQ(SystemSemaphore::Create("\\SEM\\" + longest, semaphore), kOk);
    SystemSemaphore other;
    EXPECT_EQ(SystemSemaphore::Open("\\SEM\\" + longest, other), kOk);
    EXPECT_EQ(SystemSemaphore::Create("\\SEM\\" + tooLong, other), kInvalidName);
    EXPECT_EQ(SystemSemaphore::Open("\\SEM\\" + tooLong, other), kInvalidName);

    EventSemaphore event;
    EXPECT_EQ(EventSemaphore::Create("\\SEM32\\" + longest, false, event), kOk);
    EXPECT_EQ(EventSemaphore::Create("\\SEM32\\" + tooLong, false, event), kInvalidName);
}

TEST(IpcNamespaceTest, ComesFromTheEnvironment) {
    const char* saved = std::getenv("TALVORN_IPC_NAMESPACE");
    const std::string keep = saved != nullptr ? saved : "";
    setenv("TALVORN_IPC_NAMESPACE", "ns/with space", 1);
    EXPECT_EQ(IpcNamespace(), "ns_with_space");
    unsetenv("TALVORN_IPC_NAMESPACE");
    EXPECT_EQ(IpcNamespace().rfind("talvorn-", 0), 0u);
    if (saved != nullptr) {
        setenv("TALVORN_IPC_NAMESPACE", keep.c_str(), 1);
    }
}

} // namespace
