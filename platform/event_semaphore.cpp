// Shared event semaphores ("\SEM32\name"): posted or reset; a post wakes
// every waiter, and the semaphore stays posted until someone resets it.
//
// State word (see Block), changed only atomically:
//   bit 0        posted
//   bits 1..30   post generation: every Post adds one, nothing else changes it
//   bit 31       a waiter may sleep: set by a waiter before it sleeps, cleared
//                by the Post that wakes it
//   bits 32..63  posts since the last reset
// Waiters sleep on the low half, which every Post changes.  A waiter that
// sees a new generation was posted while it waited, even if someone reset
// the semaphore before it woke.  A Post wakes sleepers (a system call) only
// when the waiter bit was set: a waiter sets it with the very state it then
// sleeps on, so a Post either finds the bit or changes the word first, and
// then the waiter's sleep returns at once.  A waiter killed after it set
// the bit costs the next Post one wake that finds nobody.

#include "platform/ipc.h"

#include "platform/ipc_internal.h"

namespace platform {

using namespace ipc_detail;

namespace {

constexpr std::string_view kEventSemaphorePrefix = "\\SEM32\\";
constexpr std::string_view kEventSemaphoreKind = "ev";

constexpr std::uint64_t kGenerationStep = 2;
constexpr std::uint64_t kGenerationMask = 0x7FFFFFFEu;
constexpr std::uint64_t kWaiterBit = 0x80000000u;
constexpr std::uint64_t kPostCountStep = std::uint64_t{1} << 32;

std::uint64_t Generation(std::uint64_t state) {
    return state & kGenerationMask;
}

// The state after one more Post: the next generation, one more post, no
// waiter marked (the Post wakes the marked ones).
std::uint64_t Posted(std::uint64_t state) {
    const std::uint64_t generation = (state + kGenerationStep) & kGenerationMask;
    const std::uint64_t posts = (state & ~std::uint64_t{0xFFFFFFFFu}) + kPostCountStep;
    return posts | generation | kFlagBit;
}

// Whether the semaphore in `state` is posted, or was posted since it was
// in `first`.
bool PostedSince(std::uint64_t state, std::uint64_t first) {
    return (state & kFlagBit) != 0 || Generation(state) != Generation(first);
}

// Marks a waiter before it sleeps; `marked` is the state to sleep on.  False
// when the semaphore was posted since `first` (no sleep then).
bool MarkWaiter(Block* block, std::uint64_t first, std::uint64_t& marked) {
    std::uint64_t state = LoadState(block);
    for (;;) {
        if (PostedSince(state, first)) {
            return false;
        }
        if ((state & kWaiterBit) != 0 ||
            __atomic_compare_exchange_n(&block->state, &state, state | kWaiterBit, true,
                                        __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
            marked = state | kWaiterBit;
            return true;
        }
    }
}

} // namespace

Rc EventSemaphore::Create(std::string_view name, bool posted, EventSemaphore& out) {
    const Rc rc = out.CreateNamed(name, kEventSemaphorePrefix, kEventSemaphoreKind, kDuplicateName);
    if (rc == kOk && posted) {
        // Nobody else can see it before Create returns.
        __atomic_store_n(&out.block_->state, kFlagBit, __ATOMIC_SEQ_CST);
    }
    return rc;
}

Rc EventSemaphore::Open(std::string_view name, EventSemaphore& out) {
    return out.OpenNamed(name, kEventSemaphorePrefix, kEventSemaphoreKind);
}

Rc EventSemaphore::Post() {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    std::uint64_t state = LoadState(block_);
    while (!__atomic_compare_exchange_n(&block_->state, &state, Posted(state), true,
                                        __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    if ((state & kWaiterBit) != 0) {
        FutexWakeAll(FutexWordOf(block_));
    }
    return kOk;
}

Rc EventSemaphore::Reset(std::uint32_t* postCount) {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    // Clears the flag and the count at once, keeping the generation and the
    // mark of a waiter that still sleeps.
    const std::uint64_t before =
        __atomic_fetch_and(&block_->state, kGenerationMask | kWaiterBit, __ATOMIC_SEQ_CST);
    if (postCount != nullptr) {
        *postCount = HighHalf(before);
    }
    return kOk;
}

Rc EventSemaphore::Wait(std::int32_t timeoutMs) {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    const std::uint64_t first = LoadState(block_);
    if ((first & kFlagBit) != 0) {
        return kOk;
    }
    const ProcessStamp creator = CreatorOf(block_);
    const WaitClock clock(timeoutMs);
    for (bool waited = false;; waited = true) {
        const std::int32_t slice = clock.NextSlice();
        if (slice == 0) {
            return kTimeout;
        }
        // The process that created the semaphore, and serves it, has ended:
        // nobody is left to post it, so waiting on would hang.
        if (waited && creator.pid != ThisProcessId() && !IsAlive(creator)) {
            return kSemaphoreOwnerDied;
        }
        std::uint64_t marked = 0;
        if (!MarkWaiter(block_, first, marked)) {
            return kOk;
        }
        FutexWait(FutexWordOf(block_), LowHalf(marked), slice);
        if (PostedSince(LoadState(block_), first)) {
            return kOk;
        }
    }
}

bool EventSemaphore::IsPosted() const {
    return FlagIsUp();
}

} // namespace platform
