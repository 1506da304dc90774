#pragma once
// The call lock beside the request block: one relay call at a time in the
// whole namespace, and the state of the call that stands in the block.
// Shared by the library and by whatever serves the block.
//
// The terminal program creates it (named shared memory, `kCallLockName`)
// with its other objects; a caller holds `lock` from before it writes the
// block until it has taken the answer out, and moves `state` along:
//
//   Idle -> Requested   caller: the request stands in the block, posted next
//   Requested -> Taken  terminal: it reads and carries out the request
//   Taken -> Answered   terminal: the answer stands in the block, posted next
//   Answered -> Idle    caller: it took the answer (or a later caller cleared
//                       what a dead one left)
//   Requested -> Idle   a later caller withdrew the request of a dead one
//
// The two moves out of Requested are compare-and-swaps, so a request is
// either taken by the terminal or withdrawn, never both.  The whole argument
// is written down in relayh32.cpp.
//
// With the answer the terminal may say how much of the block it wrote
// (`answerExtent`, from the block's start); the caller then zeroes only that
// much after the call.  A terminal that does not say (the caller sets it to
// 0 before every request) gets the whole block looked at.

#include "platform/ipc.h"
#include "relay/relayh32.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace relay {

inline constexpr const char* kCallLockName = "\\sharemem\\hllmem.lck";

enum class CallState : std::uint32_t { Idle = 0, Requested = 1, Taken = 2, Answered = 3 };

// The part of the block a call writes: the three words and the data bytes.
inline constexpr auto kCallBytes = static_cast<std::uint16_t>(kBufferOffset + kDataBytes);
// An answer extent that says nothing: the answer may lie anywhere.
inline constexpr std::uint16_t kExtentNotSaid = 0;

// Layout of the call lock block (all fields written and read by processes
// of one machine, in its own byte order).
struct CallLock {
    platform::FastSafeRamSem lock; // held for the length of one call
    std::uint16_t answerExtent;    // bytes of the block the answer may have
                                   // written, from its start; kExtentNotSaid
    std::uint32_t state;           // CallState
    std::uint32_t callerPid;       // process of the call that stands in the block
    std::uint64_t callerStamp;     // with the pid, tells one caller process from
                                   // a later one that got the same pid
};
static_assert(offsetof(CallLock, answerExtent) == 14);
static_assert(offsetof(CallLock, state) == 16);
static_assert(offsetof(CallLock, callerPid) == 20);
static_assert(offsetof(CallLock, callerStamp) == 24);
static_assert(sizeof(CallLock) == 32);

// A free lock, no call in the block.
inline void InitCallLock(CallLock* lock) {
    platform::InitFastSafeRamSem(&lock->lock);
    lock->answerExtent = kExtentNotSaid;
    lock->callerPid = 0;
    lock->callerStamp = 0;
    std::atomic_ref<std::uint32_t>(lock->state).store(0, std::memory_order_release);
}

inline CallState LoadState(CallLock& lock) {
    return static_cast<CallState>(
        std::atomic_ref<std::uint32_t>(lock.state).load(std::memory_order_acquire));
}

inline void StoreState(CallLock& lock, CallState state) {
    std::atomic_ref<std::uint32_t>(lock.state)
        .store(static_cast<std::uint32_t>(state), std::memory_order_release);
}

// Moves the state from `from` to `to`; false when it was not `from`.
inline bool ChangeState(CallLock& lock, CallState from, CallState to) {
    auto expected = static_cast<std::uint32_t>(from);
    return std::atomic_ref<std::uint32_t>(lock.state)
        .compare_exchange_strong(expected, static_cast<std::uint32_t>(to),
                                 std::memory_order_acq_rel, std::memory_order_acquire);
}

// The terminal program's side.  After its request semaphore was posted (and
// reset): whether a request stands in the block for it to carry out.  False
// when the post was stale (its request was withdrawn, or served on an
// earlier post); such a post gets no answer.
inline bool TakeRequest(CallLock& lock) {
    return ChangeState(lock, CallState::Requested, CallState::Taken);
}

// The answer stands in the block; the answer semaphore is posted next.
inline void AnswerWritten(CallLock& lock) {
    StoreState(lock, CallState::Answered);
}

// The same, for an answer that wrote nothing of the block past its first
// `extent` bytes (1 to the block's size).
inline void AnswerWrittenWithin(CallLock& lock, std::uint16_t extent) {
    lock.answerExtent = extent;
    StoreState(lock, CallState::Answered);
}

} // namespace relay
