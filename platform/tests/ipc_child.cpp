// Second process for the cross-process tests.  Usage: platform_ipc_child
// <command> <arguments...>; the exit code is the result (0 for success, a
// platform code or 100 + step for a failed check).

#include "platform/ipc.h"
#include "platform/segments.h"
#include "timed_sem_block.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

int SegmentWrite(std::uint32_t address, const char* text);

void SleepMs(long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint32_t Number(const char* text) {
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0));
}

// Leaves without closing anything, as a crashed process would.
[[noreturn]] void Die() {
    std::_Exit(0);
}

int ShmWrite(const char* name, const char* text) {
    SharedMemory memory;
    if (const Rc rc = SharedMemory::Open(name, memory); rc != kOk) {
        return rc;
    }
    if (memory.size() < std::strlen(text) + 1) {
        return 101;
    }
    std::memcpy(memory.data(), text, std::strlen(text) + 1);
    return 0;
}

// Joins a common block made by the starter, marks its last byte, holds it
// until `eventName` is posted, then expects "hello" in it.
int ShmShareHold(const char* name, const char* eventName) {
    SharedMemory memory;
    bool created = true;
    if (const Rc rc = SharedMemory::OpenOrCreate(name, 64, memory, &created); rc != kOk) {
        return rc;
    }
    if (created) {
        return 101;
    }
    EventSemaphore event;
    if (const Rc rc = EventSemaphore::Open(eventName, event); rc != kOk) {
        return rc;
    }
    static_cast<volatile char*>(memory.data())[63] = 1;
    if (const Rc rc = event.Wait(10000); rc != kOk) {
        return rc;
    }
    return std::strcmp(static_cast<const char*>(memory.data()), "hello") == 0 ? 0 : 102;
}

int SemClear(const char* name, long delayMs) {
    SystemSemaphore semaphore;
    if (const Rc rc = SystemSemaphore::Open(name, semaphore); rc != kOk) {
        return rc;
    }
    SleepMs(delayMs);
    return semaphore.Clear();
}

int SemSetAndDie(const char* name) {
    SystemSemaphore semaphore;
    if (const Rc rc = SystemSemaphore::Open(name, semaphore); rc != kOk) {
        return rc;
    }
    semaphore.Set();
    Die();
}

int EventPost(const char* name, long delayMs) {
    EventSemaphore event;
    if (const Rc rc = EventSemaphore::Open(name, event); rc != kOk) {
        return rc;
    }
    SleepMs(delayMs);
    return event.Post();
}

int SemWait(const char* name, std::int32_t timeoutMs) {
    SystemSemaphore semaphore;
    if (const Rc rc = SystemSemaphore::Open(name, semaphore); rc != kOk) {
        return rc;
    }
    return semaphore.WaitUntilClear(timeoutMs);
}

// Sets and clears the semaphore until the process is killed.
int SemSetClearLoop(const char* name) {
    SystemSemaphore semaphore;
    if (const Rc rc = SystemSemaphore::Open(name, semaphore); rc != kOk) {
        return rc;
    }
    for (;;) {
        semaphore.Set();
        semaphore.Clear();
    }
}

// Posts and resets the event semaphore until the process is killed.
int EventPostLoop(const char* name) {
    EventSemaphore event;
    if (const Rc rc = EventSemaphore::Open(name, event); rc != kOk) {
        return rc;
    }
    for (std::uint32_t round = 0;; ++round) {
        event.Post();
        if (round % 3 == 0) {
            event.Reset();
        }
    }
}

// Serves the request semaphore as a terminal program does: creates it and
// posts the answer semaphore once to say so, then answers `rounds` posts
// (0: until killed), each with a post of the answer semaphore: wait without
// a time limit, reset, post.
int EventEcho(const char* requestName, const char* answerName, std::uint32_t rounds) {
    EventSemaphore request;
    EventSemaphore answer;
    if (const Rc rc = EventSemaphore::Create(requestName, false, request); rc != kOk) {
        return rc;
    }
    if (const Rc rc = EventSemaphore::Open(answerName, answer); rc != kOk) {
        return rc;
    }
    answer.Post();
    for (std::uint32_t round = 0; rounds == 0 || round < rounds; ++round) {
        if (const Rc rc = request.Wait(kWaitForever); rc != kOk) {
            return rc;
        }
        request.Reset();
        answer.Post();
    }
    return 0;
}

int EventWait(const char* name, std::int32_t timeoutMs) {
    EventSemaphore event;
    if (const Rc rc = EventSemaphore::Open(name, event); rc != kOk) {
        return rc;
    }
    return event.Wait(timeoutMs);
}

// Each object must still exist when the process ends.
int CreateAndDie(std::string_view kind, const char* name) {
    if (kind == "mem") {
        SharedMemory memory;
        const Rc rc = SharedMemory::Create(name, 16, memory);
        if (rc == kOk) {
            Die();
        }
        return rc;
    }
    if (kind == "sem") {
        SystemSemaphore semaphore;
        const Rc rc = SystemSemaphore::Create(name, semaphore);
        if (rc == kOk) {
            Die();
        }
        return rc;
    }
    EventSemaphore event;
    const Rc rc = EventSemaphore::Create(name, false, event);
    if (rc == kOk) {
        Die();
    }
    return rc;
}

// Counts `rounds` times under a fast-safe semaphore in a named block laid out
// as {FastSafeRamSem at 0, counter at 16}.
int FastSemCount(const char* name, std::uint32_t rounds) {
    SharedMemory memory;
    if (const Rc rc = SharedMemory::Open(name, memory); rc != kOk) {
        return rc;
    }
    auto* sem = static_cast<FastSafeRamSem*>(memory.data());
    auto* counter =
        reinterpret_cast<volatile std::uint32_t*>(static_cast<char*>(memory.data()) + 16);
    for (std::uint32_t i = 0; i < rounds; ++i) {
        if (RequestFastSafeRamSem(sem) != kOk) {
            return 101;
        }
        const std::uint32_t value = *counter;
        if (i % 64 == 0) {
            std::this_thread::yield();
        }
        *counter = value + 1;
        ReleaseFastSafeRamSem(sem);
    }
    return 0;
}

// Takes the semaphore of a named block laid out as for FastSemCount once,
// counts one and gives it back.
int FastSemTakeOnce(const char* name) {
    return FastSemCount(name, 1);
}

// Takes the semaphore (waiting for it), notes when, and gives it back.
int FastSemTakeTimed(const char* name) {
    SharedMemory memory;
    if (const Rc rc = SharedMemory::Open(name, memory); rc != kOk) {
        return rc;
    }
    auto* block = static_cast<TimedSemBlock*>(memory.data());
    if (RequestFastSafeRamSem(&block->sem) != kOk) {
        return 101;
    }
    __atomic_store_n(&block->takenAt, NowNs(), __ATOMIC_RELAXED);
    return ReleaseFastSafeRamSem(&block->sem) == kOk ? 0 : 102;
}

// Holds the semaphore until a waiter is counted, then notes when and
// releases it.
int FastSemHoldReleaseTimed(const char* name) {
    SharedMemory memory;
    if (const Rc rc = SharedMemory::Open(name, memory); rc != kOk) {
        return rc;
    }
    auto* block = static_cast<TimedSemBlock*>(memory.data());
    if (RequestFastSafeRamSem(&block->sem) != kOk) {
        return 101;
    }
    __atomic_store_n(&block->held, 1, __ATOMIC_RELEASE);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (__atomic_load_n(ipc_detail::WaiterCount(&block->sem), __ATOMIC_RELAXED) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            return 102;
        }
        SleepMs(1);
    }
    SleepMs(2); // the waiter is asleep by now
    __atomic_store_n(&block->releasedAt, NowNs(), __ATOMIC_RELAXED);
    return ReleaseFastSafeRamSem(&block->sem) == kOk ? 0 : 103;
}

// 0 when this process releases by a plain store after one request and
// release, 1 when by an exchange.
int FastSemReleaseMode() {
    alignas(4) unsigned char raw[16] = {};
    auto* sem = reinterpret_cast<FastSafeRamSem*>(raw);
    InitFastSafeRamSem(sem);
    if (RequestFastSafeRamSem(sem) != kOk || ReleaseFastSafeRamSem(sem) != kOk) {
        return 101;
    }
    return ipc_detail::ReleasesByStore() ? 0 : 1;
}

int FastSemHoldAndDie(const char* name) {
    SharedMemory memory;
    if (const Rc rc = SharedMemory::Open(name, memory); rc != kOk) {
        return rc;
    }
    if (RequestFastSafeRamSem(static_cast<FastSafeRamSem*>(memory.data())) != kOk) {
        return 101;
    }
    Die();
}

// Takes the semaphore and gives it back, so that it is biased to this
// thread, then dies: holding it again (`hold`) or not.
int FastSemBiasAndDie(const char* name, bool hold) {
    SharedMemory memory;
    if (const Rc rc = SharedMemory::Open(name, memory); rc != kOk) {
        return rc;
    }
    auto* sem = static_cast<FastSafeRamSem*>(memory.data());
    if (RequestFastSafeRamSem(sem) != kOk || ReleaseFastSafeRamSem(sem) != kOk) {
        return 101;
    }
    if (sem->semaphore != (ipc_detail::kBiased | ThisThreadId())) {
        return 102;
    }
    if (hold && RequestFastSafeRamSem(sem) != kOk) {
        return 103;
    }
    Die();
}

// Reads `expected` at a far address of a segment this process was given,
// without asking for it first: the address maps on first use.
int SegmentRead(std::uint32_t address, const char* expected, bool askFirst) {
    if (askFirst) {
        if (const Rc rc = GetSegment(HandleOf(address)); rc != kOk) {
            return rc;
        }
    }
    const char* text = static_cast<const char*>(SegmentPointer(address));
    if (text == nullptr) {
        return 101;
    }
    if (text != static_cast<char*>(SegmentBase()) + address) {
        return 102;
    }
    return std::strcmp(text, expected) == 0 ? 0 : 103;
}

// Waits until the starter posts `eventName` (it gives the segment first),
// then writes `text` at the address without asking for the segment.
int SegmentWaitWrite(const char* eventName, std::uint32_t address, const char* text) {
    EventSemaphore event;
    if (const Rc rc = EventSemaphore::Open(eventName, event); rc != kOk) {
        return rc;
    }
    if (const Rc rc = event.Wait(10000); rc != kOk) {
        return rc;
    }
    return SegmentWrite(address, text);
}

int SegmentWrite(std::uint32_t address, const char* text) {
    char* target = static_cast<char*>(SegmentPointer(address));
    if (target == nullptr) {
        return 101;
    }
    std::memcpy(target, text, std::strlen(text) + 1);
    return 0;
}

// Allocates a shareable segment, reports its handle in the named block's
// first word and ends without freeing it.
int SegmentAllocAndDie(const char* blockName) {
    SharedMemory memory;
    if (const Rc rc = SharedMemory::Open(blockName, memory); rc != kOk) {
        return rc;
    }
    SegmentHandle handle = 0;
    if (const Rc rc = AllocSegment(4096, kSegmentShareable, &handle); rc != kOk) {
        return rc;
    }
    *static_cast<volatile std::uint16_t*>(memory.data()) = handle;
    Die();
}

// Creates and closes the object `rounds` times; each time the namespace
// directory is made and removed again unless another process keeps it.
int CreateCloseLoop(const char* name, std::uint32_t rounds) {
    for (std::uint32_t round = 0; round < rounds; ++round) {
        EventSemaphore event;
        if (const Rc rc = EventSemaphore::Create(name, false, event); rc != kOk) {
            return rc;
        }
        EventSemaphore opened;
        if (const Rc rc = EventSemaphore::Open(name, opened); rc != kOk) {
            return rc;
        }
    }
    return 0;
}

// Creates a plain file of mode 0600 (as whatever user the process is).
int TouchFile(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return 101;
    }
    close(fd);
    return 0;
}

int Run(int argc, char** argv);

// Runs the rest of the command line as another user (the process must be
// root): for objects that another account made.
int AsUser(const char* uidText, int argc, char** argv) {
    const auto id = static_cast<uid_t>(Number(uidText));
    if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0) {
        return 101;
    }
    return Run(argc, argv);
}

int Run(int argc, char** argv) {
    if (argc < 2) {
        return 99;
    }
    const std::string_view command = argv[1];
    auto arg = [&](int i) { return i < argc ? argv[i] : ""; };
    if (command == "as-user") {
        return AsUser(arg(2), argc - 2, argv + 2);
    }
    // Runs the rest of the command line in a process whose fast-safe
    // semaphores are released by an exchange: started again, so that the
    // switch is set when the library loads.
    if (command == "by-exchange") {
        setenv("TALVORN_FSRSEM_BY_EXCHANGE", "1", 1);
        std::vector<char*> rest{argv[0]};
        rest.insert(rest.end(), argv + 2, argv + argc);
        rest.push_back(nullptr);
        execv("/proc/self/exe", rest.data());
        return 104;
    }
    if (command == "create-close-loop") {
        return CreateCloseLoop(arg(2), Number(arg(3)));
    }
    if (command == "touch-file") {
        return TouchFile(arg(2));
    }
    if (command == "sem-wait") {
        return SemWait(arg(2), std::atoi(arg(3)));
    }
    if (command == "sem-set-clear-loop") {
        return SemSetClearLoop(arg(2));
    }
    if (command == "event-post-loop") {
        return EventPostLoop(arg(2));
    }
    if (command == "segment-alloc") {
        SegmentHandle handle = 0;
        return AllocSegment(4096, kSegmentShareable, &handle);
    }
    if (command == "shm-write") {
        return ShmWrite(arg(2), arg(3));
    }
    if (command == "shm-share-hold") {
        return ShmShareHold(arg(2), arg(3));
    }
    if (command == "sem-clear") {
        return SemClear(arg(2), std::atol(arg(3)));
    }
    if (command == "sem-set-and-die") {
        return SemSetAndDie(arg(2));
    }
    if (command == "event-post") {
        return EventPost(arg(2), std::atol(arg(3)));
    }
    if (command == "event-echo") {
        return EventEcho(arg(2), arg(3), Number(arg(4)));
    }
    if (command == "event-wait") {
        return EventWait(arg(2), std::atoi(arg(3)));
    }
    if (command == "create-and-die") {
        return CreateAndDie(arg(2), arg(3));
    }
    if (command == "fastsem-count") {
        return FastSemCount(arg(2), Number(arg(3)));
    }
    if (command == "fastsem-take-once") {
        return FastSemTakeOnce(arg(2));
    }
    if (command == "fastsem-take-timed") {
        return FastSemTakeTimed(arg(2));
    }
    if (command == "fastsem-hold-release-timed") {
        return FastSemHoldReleaseTimed(arg(2));
    }
    if (command == "fastsem-release-mode") {
        return FastSemReleaseMode();
    }
    if (command == "fastsem-hold-and-die") {
        return FastSemHoldAndDie(arg(2));
    }
    if (command == "fastsem-bias-and-die") {
        return FastSemBiasAndDie(arg(2), std::strcmp(arg(3), "holding") == 0);
    }
    if (command == "segment-read") {
        return SegmentRead(Number(arg(2)), arg(3), false);
    }
    if (command == "segment-get-read") {
        return SegmentRead(Number(arg(2)), arg(3), true);
    }
    if (command == "segment-write") {
        return SegmentWrite(Number(arg(2)), arg(3));
    }
    if (command == "segment-wait-write") {
        return SegmentWaitWrite(arg(2), Number(arg(3)), arg(4));
    }
    if (command == "segment-get") {
        return GetSegment(static_cast<SegmentHandle>(Number(arg(2))));
    }
    if (command == "segment-alloc-and-die") {
        return SegmentAllocAndDie(arg(2));
    }
    return 98;
}

} // namespace

int main(int argc, char** argv) {
    return Run(argc, argv);
}
