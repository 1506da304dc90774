// Shared event semaphores ("\SEM32\name"): posted or reset; a post wakes
// every waiter, and the semaphore stays posted until someone resets it.
//
// State word (see Block), changed only atomically:
//   bit 0        posted
//   bits 1..23   post generation: every Post adds one, nothing else changes it
//   bits 24..31  sleepers: waiters that count themselves in before they sleep
//                and out when they wake; at kMaxSleepers the count stays
//   bits 32..63  posts since the last reset
// Waiters sleep on the low half, which every Post changes.  A waiter that
// sees a new generation was posted while it waited, even if someone reset
// the semaphore before it woke.  A Post wakes sleepers (a system call) only
// when some are counted: a waiter counts itself in with the very state it
// then sleeps on, so a Post either finds the count or changes the word
// first, and then the waiter's sleep returns at once.  Posters leave the
// count alone, so a poster killed between its change and its wake leaves
// the sleepers to the next Post; a waiter killed while counted makes every
// later Post wake (as if it still slept), which costs a system call and no
// more.

#include "platform/ipc.h"

#include "platform/ipc_internal.h"

namespace platform {

using namespace ipc_detail;

namespace {

constexpr std::string_view kEventSemaphorePrefix = "\\SEM32\\";
constexpr std::string_view kEventSemaphoreKind = "ev";

constexpr std::uint64_t kGenerationStep = 2;
constexpr std::uint64_t kGenerationMask = 0x00FFFFFEu;
constexpr std::uint64_t kSleeperStep = std::uint64_t{1} << 24;
constexpr std::uint64_t kSleeperMask = 0xFF000000u;
constexpr std::uint64_t kMaxSleepers = kSleeperMask / kSleeperStep;
constexpr std::uint64_t kPostCountStep = std::uint64_t{1} << 32;

std::uint64_t Generation(std::uint64_t state) {
    return state & kGenerationMask;
}

std::uint64_t Sleepers(std::uint64_t state) {
    return (state & kSleeperMask) / kSleeperStep;
}

// The state after one more Post: the next generation, one more post, the
// same sleepers.
std::uint64_t Posted(std::uint64_t state) {
    const std::uint64_t generation = (state + kGenerationStep) & kGenerationMask;
    const std::uint64_t posts = (state & ~std::uint64_t{0xFFFFFFFFu}) + kPostCountStep;
    return posts | (state & kSleeperMask) | generation | kFlagBit;
}

// Whether the semaphore in `state` is posted, or was posted since it was
// in `first`.
bool PostedSince(std::uint64_t state, std::uint64_t first) {
    return (state & kFlagBit) != 0 || Generation(state) != Generation(first);
}

// A waiter counted in for one sleep, and out again after it.  At
// kMaxSleepers nobody counts in or out any more (every Post wakes).
class Sleeper {
public:
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
    explicit Sleeper(Block* block) : block_(block) {}
    ~Sleeper() {
        if (!counted_) {
            return;
        }
        std::uint64_t state = LoadState(block_);
        while (Sleepers(state) != kMaxSleepers &&
               !__atomic_compare_exchange_n(&block_->state, &state, state - kSleeperStep, true,
                                            __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        }
    }

    // Counts this waiter in; `sleepOn` is the state to sleep on.  False when
    // the semaphore was posted since `first` (no sleep then).
    bool CountIn(std::uint64_t first, std::uint64_t& sleepOn) {
        std::uint64_t state = LoadState(block_);
        for (;;) {
            if (PostedSince(state, first)) {
                return false;
            }
            if (Sleepers(state) == kMaxSleepers) {
                sleepOn = state;
                return true;
            }
            if (__atomic_compare_exchange_n(&block_->state, &state, state + kSleeperStep, true,
                                            __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
                counted_ = true;
                sleepOn = state + kSleeperStep;
                return true;
            }
        }
    }

private:
    Block* block_;
    bool counted_ = false;
};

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
    if (Sleepers(state) != 0) {
        FutexWakeAll(FutexWordOf(block_));
    }
    return kOk;
}

Rc EventSemaphore::Reset(std::uint32_t* postCount) {
    if (block_ == nullptr) {
        return kInvalidHandle;
    }
    // Clears the flag and the count at once, keeping the generation and the
    // sleepers.
    const std::uint64_t before =
        __atomic_fetch_and(&block_->state, kGenerationMask | kSleeperMask, __ATOMIC_SEQ_CST);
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
    // The creator waiting without a time limit has nobody's life to look
    // at between slices: it sleeps until a Post wakes it.
    const bool wholeSleep = timeoutMs == kWaitForever && creator.pid == ThisProcessId();
    const WaitClock clock(timeoutMs);
    for (bool waited = false;; waited = true) {
        const std::int32_t slice = wholeSleep ? kWaitForever : clock.NextSlice();
        if (slice == 0) {
            return kTimeout;
        }
        // The process that created the semaphore, and serves it, has ended:
        // nobody is left to post it, so waiting on would hang.
        if (waited && creator.pid != ThisProcessId() && !IsAlive(creator)) {
            return kSemaphoreOwnerDied;
        }
        {
            Sleeper sleeper(block_);
            std::uint64_t sleepOn = 0;
            if (!sleeper.CountIn(first, sleepOn)) {
                return kOk;
            }
            FutexWait(FutexWordOf(block_), LowHalf(sleepOn), slice);
        }
        if (PostedSince(LoadState(block_), first)) {
            return kOk;
        }
    }
}

bool EventSemaphore::IsPosted() const {
    return FlagIsUp();
}

} // namespace platform
