// Threads with a message queue of their own and no windows.
#include "winsys/messages_internal.h"
#include "winsys/window.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace winsys {

using namespace detail;

// Posted messages go into a mutex-guarded deque, and one worker thread takes them out in order and
// hands each to the handler given to start. post wakes the worker through the condition variable.
// stop sets quit, which the worker checks before it looks at the queue, so messages still waiting
// go to the optional leftover handler after the join. finished tells stop that the worker has left
// its loop.
struct MessageQueueThread::State {
    struct Entry {
        Msg msg;
        MsgParam mp1;
        MsgParam mp2;
    };
    mutable std::mutex mutex;
    std::condition_variable signal;
    std::deque<Entry> queue;
    bool quit = false;
    bool running = false;
    std::atomic<bool> finished{false};
    Handler handler;
    std::thread thread;
};

MessageQueueThread::MessageQueueThread() : state_(std::make_unique<State>()) {}

MessageQueueThread::~MessageQueueThread() {
    stop();
}

bool MessageQueueThread::start(Handler handler) {
    // A second start without a stop between is refused, and so is an empty handler.
    if (state_->running || !handler)
        return false;
    state_->handler = std::move(handler);
    state_->quit = false;
    state_->finished = false;
    try {
        state_->thread = std::thread([state = state_.get()] {
            for (;;) {
                State::Entry entry{};
                {
                    std::unique_lock lock(state->mutex);
                    state->signal.wait(lock, [&] { return state->quit || !state->queue.empty(); });
                    // Quit wins over queued messages: with three entries waiting, the worker
                    // leaves and all three stay for stop to collect.
                    if (state->quit) {
                        state->finished = true;
                        return;
                    }
                    entry = state->queue.front();
                    state->queue.pop_front();
                }
                // Runs without the lock, so the handler can post to this same queue.
                state->handler(entry.msg, entry.mp1, entry.mp2);
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    state_->running = true;
    return true;
}

bool MessageQueueThread::post(Msg message, MsgParam mp1, MsgParam mp2) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->running || state_->quit)
            return false;
        state_->queue.push_back({message, mp1, mp2});
    }
    state_->signal.notify_one();
    return true;
}

void MessageQueueThread::stop() {
    stop(Handler());
}

void MessageQueueThread::stop(const Handler& leftover) {
    if (!state_ || !state_->running)
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->quit = true;
    }
    state_->signal.notify_all();
    // The thread may be sending to a window right now: keep handling sent
    // messages until it has left its loop.
    while (!state_->finished.load()) {
        if (isWindowThread())
            drainSentMessages();
        waitForSentMessage(kWaitSliceMs);
    }
    // The worker has set finished and only has to return, so the join no longer depends on a
    // window answering it.
    state_->thread.join();
    state_->running = false;
    std::deque<State::Entry> left;
    {
        std::lock_guard lock(state_->mutex);
        // Swapped out under the lock so that leftover can run without it; the queue is left empty.
        left.swap(state_->queue);
    }
    if (leftover)
        for (const State::Entry& entry : left)
            leftover(entry.msg, entry.mp1, entry.mp2);
}

bool MessageQueueThread::running() const {
    return state_ && state_->running;
}

std::size_t MessageQueueThread::pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

} // namespace winsys
