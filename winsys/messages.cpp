// Messages between windows and threads: posting, sending (also from other
// threads), waiting while sent messages come through, and the message loop.
#include "winsys/messages_internal.h"

#include "winsys/window_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace winsys {
namespace detail {

namespace {

// Carries messages to dispatch along two paths. Posted ones become Qt events for a single
// dispatcher object and wait for event processing. Sent ones are dispatched directly on the window
// thread, while other threads put a pointer in the inbox and block until drainSentMessages has
// stored the result. Such a sender wakes the window thread twice: through inboxSignal for the
// waits in this code, and through an event for the Qt loop. startMessaging has to run first, on
// the thread that is to be the window thread; stopMessaging turns new sends away and releases the
// waiting ones.
std::thread::id windowThreadId;
std::atomic<bool> running{false};

// Messages sent from other threads wait here for the window thread.
struct SentMessage {
    Window window = kNoWindow;
    Msg msg = 0;
    MsgParam mp1 = 0;
    MsgParam mp2 = 0;
    MsgResult result = 0;
    bool done = false;
    const std::function<void()>* call = nullptr; // a layer call made for another thread
};
std::mutex inboxMutex;
std::condition_variable inboxSignal; // a message arrived (window thread waits)
std::condition_variable doneSignal;  // a message was handled (senders wait)
// The entries point to locals of the blocked senders, so a sender must not return while its entry
// is still in here.
std::deque<SentMessage*> inbox;

int quitCode = 0;
// Remembers a quit that arrived while no loop was running, for the next runMessageLoop.
bool quitPosted = false;
QEventLoop* mainLoop = nullptr;

} // namespace

void drainSentMessages();

namespace {

// Posted messages and the wake-up for sent ones travel as events to one
// object on the window thread.
class PostedMessageEvent : public QEvent {
public:
    static QEvent::Type type() {
        // Registered on first use; later calls give the same number, which Dispatcher::event
        // compares with.
        static const int registered = QEvent::registerEventType();
        return static_cast<QEvent::Type>(registered);
    }
    PostedMessageEvent(Window window, Msg msg, MsgParam mp1, MsgParam mp2,
                       void (*release)(MsgParam) = nullptr)
        : QEvent(type()), window(window), msg(msg), mp1(mp1), mp2(mp2), release(release) {}
    // A message that never reached its window gives its block back.
    ~PostedMessageEvent() override {
        if (!delivered && release != nullptr)
            release(mp1);
    }
    Window window;
    Msg msg;
    MsgParam mp1;
    MsgParam mp2;
    void (*release)(MsgParam);
    // Set just before the dispatch; from then on the destructor leaves the block to the receiver.
    bool delivered = false;
};

class SentWakeEvent : public QEvent {
public:
    static QEvent::Type type() {
        static const int registered = QEvent::registerEventType();
        return static_cast<QEvent::Type>(registered);
    }
    SentWakeEvent() : QEvent(type()) {}
};

class Dispatcher : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == PostedMessageEvent::type()) {
            auto* posted = static_cast<PostedMessageEvent*>(event);
            // Quit is posted with kNoWindow, so it is taken out before the window lookup.
            if (posted->msg == msg::Quit) {
                quitPosted = true;
                quitCode = static_cast<int>(posted->mp1);
                if (mainLoop != nullptr)
                    mainLoop->exit(quitCode);
                return true;
            }
            // The window may have gone between post and delivery. The message is then dropped, and
            // deleting the event releases its block.
            if (find(posted->window) != nullptr) {
                posted->delivered = true;
                dispatch(posted->window, posted->msg, posted->mp1, posted->mp2);
            }
            return true;
        }
        if (event->type() == SentWakeEvent::type()) {
            drainSentMessages();
            return true;
        }
        return QObject::event(event);
    }
};

Dispatcher* dispatcher = nullptr;

// Senders still waiting when the session ends get 0.
void failPendingSends() {
    std::lock_guard lock(inboxMutex);
    for (SentMessage* message : inbox) {
        message->result = 0;
        message->done = true;
    }
    inbox.clear();
    doneSignal.notify_all();
}

} // namespace

void startMessaging() {
    windowThreadId = std::this_thread::get_id();
    if (dispatcher == nullptr)
        dispatcher = new Dispatcher;
    // Set last, so a thread that sees running as true also finds the thread id and the dispatcher
    // in place.
    running = true;
}

void stopMessaging() {
    // Cleared before the inbox is emptied: a sender that queues itself afterwards sees running
    // false and stops waiting.
    running = false;
    failPendingSends();
}

bool messagingRunning() {
    return running.load();
}

void drainSentMessages() {
    for (;;) {
        SentMessage* message = nullptr;
        {
            std::lock_guard lock(inboxMutex);
            if (inbox.empty())
                return;
            message = inbox.front();
            inbox.pop_front();
        }
        // The lock is already released here, because the handler may itself send, or wait in a way
        // that drains the inbox again.
        MsgResult result = 0;
        if (message->call != nullptr)
            (*message->call)();
        else
            result = dispatch(message->window, message->msg, message->mp1, message->mp2);
        {
            std::lock_guard lock(inboxMutex);
            message->result = result;
            // Once done is set and the lock is released, the sender may return and its SentMessage
            // is gone, so message is not touched after this block.
            message->done = true;
        }
        doneSignal.notify_all();
    }
}

// Only waits; handling the message is left to the caller. Returns at once if the inbox already
// holds something.
void waitForSentMessage(int timeoutMs) {
    std::unique_lock lock(inboxMutex);
    inboxSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return !inbox.empty(); });
}

// Hands a message (or a layer call) to the window thread and waits until it
// has been handled there.
MsgResult handToWindowThread(SentMessage& sent) {
    {
        std::lock_guard lock(inboxMutex);
        inbox.push_back(&sent);
    }
    inboxSignal.notify_all();
    // If another drain gets there first, this event finds the inbox empty and does nothing.
    QCoreApplication::postEvent(dispatcher, new SentWakeEvent);
    std::unique_lock lock(inboxMutex);
    // The predicate also covers a result that came before the wait began, when the signal has
    // already passed.
    doneSignal.wait(lock, [&] { return sent.done || !running.load(); });
    if (!sent.done) {
        // The session ended with the message unhandled: an entry still queued is taken out, since
        // it points to the caller's local.
        auto mine = std::find(inbox.begin(), inbox.end(), &sent);
        if (mine != inbox.end())
            inbox.erase(mine);
        return 0;
    }
    return sent.result;
}

bool callOnWindowThread(const std::function<void()>& call) {
    if (!running.load())
        return false;
    // Run directly, since queueing here would make the window thread wait for itself.
    if (isWindowThread()) {
        call();
        return true;
    }
    SentMessage sent;
    sent.call = &call;
    handToWindowThread(sent);
    return sent.done;
}

void notifyOwner(Window control, int code, MsgParam mp2) {
    WindowObject* object = find(control);
    if (object == nullptr)
        return;
    // An owner set on the control comes before its parent. The notification is sent, not posted,
    // so the caller continues only after it has been handled.
    const Window owner = object->owner != kNoWindow ? object->owner : object->parent;
    send(owner, msg::Control, makeParam(object->id, code), mp2);
}

} // namespace detail

using namespace detail;

bool isWindowThread() {
    return std::this_thread::get_id() == windowThreadId;
}

// A result of 0 can be the handler's own answer, or mean that messaging is not running or, from
// another thread, that the window is unknown.
MsgResult send(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (!running.load())
        return 0;
    if (isWindowThread())
        return dispatch(window, message, mp1, mp2);
    if (!isWindow(window))
        return 0;
    SentMessage sent{window, message, mp1, mp2, 0, false};
    return handToWindowThread(sent);
}

bool post(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (!running.load() || dispatcher == nullptr || !isWindow(window))
        return false;
    QCoreApplication::postEvent(dispatcher, new PostedMessageEvent(window, message, mp1, mp2));
    return true;
}

bool postWithBlock(Window window, Msg message, MsgParam mp1, MsgParam mp2,
                   void (*release)(MsgParam mp1)) {
    // On failure the block is released here, so a caller that passes a release function gives the
    // block up whether or not the post succeeds.
    if (!running.load() || dispatcher == nullptr || !isWindow(window)) {
        if (release != nullptr)
            release(mp1);
        return false;
    }
    QCoreApplication::postEvent(dispatcher,
                                new PostedMessageEvent(window, message, mp1, mp2, release));
    return true;
}

bool waitLettingSentThrough(const std::function<bool()>& ready, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (isWindowThread())
            drainSentMessages();
        // Asked after the drain, as a message just handled may have made it true, and before the
        // deadline, so a timeout of 0 still gets one try.
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A change in what ready looks at need not signal anything, so the wait is cut into slices
        // of 2 ms. The lock ends with each round, which lets the next drain take the mutex.
        std::unique_lock lock(inboxMutex);
        inboxSignal.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs),
                             [] { return !inbox.empty(); });
    }
}

bool FlagSemaphore::waitForClear(int timeoutMs) {
    return waitLettingSentThrough([this] { return !isSet(); }, timeoutMs);
}

int runMessageLoop() {
    // A quit handled earlier, for example inside processPendingMessages, makes the loop return its
    // code without starting.
    if (quitPosted) {
        quitPosted = false;
        return quitCode;
    }
    QEventLoop loop;
    // Set before exec, so a quit event still in the queue finds the loop it has to end.
    mainLoop = &loop;
    const int code = loop.exec();
    mainLoop = nullptr;
    quitPosted = false;
    return code;
}

// Travels in the same queue as posted messages, so those posted earlier are dispatched first.
void postQuit(int code) {
    if (dispatcher != nullptr)
        QCoreApplication::postEvent(dispatcher,
                                    new PostedMessageEvent(kNoWindow, msg::Quit, code, 0));
}

void processPendingMessages() {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents(QEventLoop::AllEvents);
    // Takes messages from other threads whose wake event has not been handled yet.
    drainSentMessages();
}

bool processMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
    // The predicate is asked once per round: one with side effects keeps
    // its answer.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (done())
            return true;
        // With a timeout of 0 the predicate is asked once and no events are processed.
        if (timer.elapsed() >= timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, kWaitSliceMs);
        drainSentMessages();
        // Keeps the loop from spinning while there are no events.
        QThread::msleep(1);
    }
}

} // namespace winsys
