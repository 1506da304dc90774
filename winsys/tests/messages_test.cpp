// Windows and messages: send, post, subclassing, window words, timers,
// threads, the stop protocol, mouse capture and code-page texts.
#include "winsys/controls.h"
#include "winsys/message.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace winsys;

namespace {

// One message as recordingProc received it, kept so that tests can check order and parameters
// afterwards.
struct Seen {
    Msg msg;
    MsgParam mp1;
    MsgParam mp2;
};
// Every window of class Recorder writes here, so a message to a second window lands in the same
// list as those for window_. SetUp empties it before each test.
std::vector<Seen> seen;
// Set only for messages from msg::User upwards; mouse messages leave it as it was.
std::thread::id procThread;

// Answers with the sum of both parameters, so one result proves that both arrived: 3 and 4 give 7.
// Recorded messages stop here; the rest go to the default procedure unrecorded, so that creating
// or painting a window does not disturb the counts.
MsgResult recordingProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message >= msg::User) {
        seen.push_back({message, mp1, mp2});
        procThread = std::this_thread::get_id();
        return mp1 + mp2;
    }
    // Both ends of the range belong to it. Returning here also keeps the default procedure from
    // acting on the click.
    if (message >= msg::MouseMove && message <= msg::Button3DoubleClick) {
        seen.push_back({message, mp1, mp2});
        return 1;
    }
    return defaultWindowProc(window, message, mp1, mp2);
}

// A nonzero answer to msg::Create refuses the window, and createWindow then gives kNoWindow.
MsgResult refusingProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Create)
        return 1;
    return defaultWindowProc(window, message, mp1, mp2);
}

// The procedure that doublingSubclass hands messages on to. It must be set before the next message
// reaches the subclassed window.
WindowProc previousProc = nullptr;
// Answers msg::User + 1 itself, so recordingProc neither sees nor records it; everything else goes
// down the chain unchanged.
MsgResult doublingSubclass(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::User + 1)
        return 2 * mp1;
    return callProc(previousProc, window, message, mp1, mp2);
}

// Counts ticks of timer 7 only. A test must reset it, since SetUp does not.
int ticks = 0;
MsgResult timerProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Timer && mp1 == 7) {
        ++ticks;
        return 0;
    }
    return defaultWindowProc(window, message, mp1, mp2);
}

class Messages : public ::testing::Test {
protected:
    // The classes are registered once and serve all tests of the suite. Recorder asks for 8 extra
    // bytes in each window, which makes two words, at index 0 and index 4.
    static void SetUpTestSuite() {
        ASSERT_TRUE(initialise());
        registerClass("Recorder", recordingProc, 0, 8);
        registerClass("Refuser", refusingProc);
        registerClass("Ticker", timerProc);
    }
    void SetUp() override {
        seen.clear();
        window_ = createWindow(kDesktopWindow, "Recorder", "rec", style::Visible, 10, 10, 200, 100,
                               kNoWindow, 1);
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs with
        // kNoWindow in window_.
        ASSERT_NE(window_, kNoWindow);
    }
    // Destroys whatever window_ holds at the end. A test that destroys the window itself has to
    // put a new one in its place.
    void TearDown() override { destroyWindow(window_); }
    Window window_ = kNoWindow;
};

TEST_F(Messages, SendRunsTheProcedureAndReturnsItsResult) {
    EXPECT_EQ(send(window_, msg::User, 3, 4), 7);
    // Fatal on purpose: with an empty list the next line would read past its end.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, msg::User);
}

// The two calls report a missing window differently. send gives zero, which a procedure might also
// answer, while post says outright that it failed.
TEST_F(Messages, SendToNoWindowGivesZero) {
    EXPECT_EQ(send(12345678, msg::User, 3, 4), 0);
    EXPECT_FALSE(post(12345678, msg::User));
}

TEST_F(Messages, CreationRefusedByTheProcedureGivesNoWindow) {
    // Counted first because the fixture's own window is already open. An equal count afterwards
    // shows that the refused window left nothing behind on the desktop.
    const std::size_t before = topLevelWindows().size();
    EXPECT_EQ(createWindow(kDesktopWindow, "Refuser", "", 0, 0, 0, 10, 10, kNoWindow, 0),
              kNoWindow);
    EXPECT_EQ(topLevelWindows().size(), before);
    EXPECT_EQ(createWindow(kDesktopWindow, "NoSuchClass", "", 0, 0, 0, 10, 10, kNoWindow, 0),
              kNoWindow);
}

TEST_F(Messages, PostedMessagesArriveLaterAndInOrder) {
    ASSERT_TRUE(post(window_, msg::User, 1));
    ASSERT_TRUE(post(window_, msg::User + 2, 2));
    ASSERT_TRUE(post(window_, msg::User + 3, 3));
    // No message loop has run since the posts, so anything recorded by now would mean that post
    // had called the procedure directly.
    EXPECT_TRUE(seen.empty());
    // The messages are delivered inside this call, on this thread, so the predicate can read the
    // plain vector without a lock.
    ASSERT_TRUE(processMessagesUntil([] { return seen.size() == 3; }, 2000));
    EXPECT_EQ(seen[0].mp1, 1);
    EXPECT_EQ(seen[1].mp1, 2);
    EXPECT_EQ(seen[2].mp1, 3);
}

TEST_F(Messages, MessagePostedToAWindowDestroyedBeforeItArrivesIsDropped) {
    const Window other =
        createWindow(kDesktopWindow, "Recorder", "", 0, 0, 0, 10, 10, kNoWindow, 2);
    ASSERT_TRUE(post(other, msg::User, 9));
    destroyWindow(other);
    // The predicate is never true, so the loop runs for its whole time and a late delivery would
    // have its chance to show up. It would be recorded, because both windows share the procedure.
    processMessagesUntil([] { return false; }, 50);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(post(other, msg::User, 9));
}

TEST_F(Messages, SubclassSeesMessagesFirstAndPassesTheRestOn) {
    // The call returns the procedure it replaces. previousProc keeps its value after the test,
    // because TearDown destroys the window with the subclass still in place.
    previousProc = subclassWindow(window_, doublingSubclass);
    ASSERT_EQ(previousProc, recordingProc);
    EXPECT_EQ(send(window_, msg::User + 1, 21), 42);
    EXPECT_TRUE(seen.empty());
    // 1 + 1 = 2 is recordingProc's answer; the subclass would have answered 2 only for msg::User +
    // 1, and the entry in seen settles which of them ran.
    EXPECT_EQ(send(window_, msg::User, 1, 1), 2);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(windowProc(window_), doublingSubclass);
}

TEST_F(Messages, WindowWordsHoldTheProgramsRecord) {
    int record = 5;
    // A word that was never set reads as null, so a procedure can tell that its record is not
    // attached yet.
    EXPECT_EQ(windowPointer(window_, 0), nullptr);
    ASSERT_TRUE(setWindowPointer(window_, 0, &record));
    EXPECT_EQ(windowPointer(window_, 0), &record);
    EXPECT_TRUE(setWindowLong(window_, 4, 77));
    EXPECT_EQ(windowLong(window_, 4), 77);
    // An index beyond the 8 bytes of the class and a negative one are both refused with false.
    EXPECT_FALSE(setWindowLong(window_, 4096, 1));
    EXPECT_FALSE(setWindowLong(window_, -4, 1));
}

// Only whole words count: 6 bytes hold the word at 0, and the 2 bytes left over cannot be used. A
// class with no extra bytes has no valid index at all.
TEST_F(Messages, WindowWordsEndWithTheBytesOfTheClass) {
    registerClass("NoWords", defaultWindowProc);
    registerClass("OneWord", defaultWindowProc, 0, 4);
    registerClass("OneWordAndAHalf", defaultWindowProc, 0, 6);
    // Each class with the number of whole words its windows should have. The built-in Static
    // control brings its own four, so a program can keep data there without subclassing it.
    const struct {
        const char* className;
        int words; // 4 bytes each
    } cases[] = {
        {"NoWords", 0},
        {"OneWord", 1},
        {"OneWordAndAHalf", 1},
        {"Recorder", 2}, // 8 bytes
        {controlclass::Static, 4},
    };
    for (const auto& test : cases) {
        const Window window =
            createWindow(window_, test.className, "", 0, 0, 0, 10, 10, window_, 9);
        ASSERT_NE(window, kNoWindow) << test.className;
        // With two words the last begins at 4 and the first index past the end is 8. With none
        // this gives -4, which is why the check below is guarded.
        const int lastIndex = 4 * (test.words - 1);
        const int firstPast = 4 * test.words;
        if (test.words > 0) {
            EXPECT_TRUE(setWindowLong(window, lastIndex, 41)) << test.className;
            EXPECT_EQ(windowLong(window, lastIndex), 41) << test.className;
        }
        // Writing past the end is reported as false, but reading there gives 0 or null, which
        // looks the same as an unset word.
        EXPECT_FALSE(setWindowLong(window, firstPast, 42)) << test.className;
        EXPECT_EQ(windowLong(window, firstPast), 0) << test.className;
        // The address of ticks merely serves as a pointer that is not null; nothing reads through
        // it.
        EXPECT_FALSE(setWindowPointer(window, firstPast, &ticks)) << test.className;
        EXPECT_EQ(windowPointer(window, firstPast), nullptr) << test.className;
        // A word begins only at a multiple of four.
        EXPECT_FALSE(setWindowLong(window, 2, 43)) << test.className;
        // The refused write at 2 must not have spilled into word 0. That word holds 41 for a class
        // with one word, and reads as 0 for a class with none.
        EXPECT_NE(windowLong(window, 0), 43) << test.className;
        destroyWindow(window);
    }
}

TEST_F(Messages, TimerTicksByIdUntilStopped) {
    ticks = 0;
    const Window ticker = createWindow(kDesktopWindow, "Ticker", "", 0, 0, 0, 10, 10, kNoWindow, 3);
    ASSERT_TRUE(startTimer(ticker, 7, 5));
    // Asks for at least three, not exactly three, since more than one tick may be handled between
    // two looks at the predicate.
    ASSERT_TRUE(processMessagesUntil([] { return ticks >= 3; }, 3000));
    ASSERT_TRUE(stopTimer(ticker, 7));
    // The count is taken after stopping. The loop then runs for many times the interval of 5, so a
    // timer still alive would raise it.
    const int stopped = ticks;
    processMessagesUntil([] { return false; }, 60);
    EXPECT_EQ(ticks, stopped);
    // The timer is already gone, so a second stop reports false.
    EXPECT_FALSE(stopTimer(ticker, 7));
    destroyWindow(ticker);
}

TEST_F(Messages, SendFromAnotherThreadRunsOnTheWindowThreadAndWaitsForTheResult) {
    // Starts at a value the procedure cannot give for 40 and 2, so a result that was never stored
    // is not mistaken for one.
    std::atomic<MsgResult> result{-1};
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        // Blocks until the window thread has run the procedure. The flag is set only after the
        // result is stored, so whoever sees returned as true also finds the result.
        result = send(window_, msg::User, 40, 2);
        returned = true;
    });
    // This thread owns the window and must keep handling messages here. Joining straight away
    // would deadlock: the sender would wait for this thread, and this thread for the sender.
    ASSERT_TRUE(processMessagesUntil([&] { return returned.load(); }, 5000));
    sender.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_EQ(procThread, std::this_thread::get_id());
}

// The browser's stop protocol: the window thread sets the stop semaphore and
// waits on it; the worker, in the middle of its work, sends the window a
// message (which must get through while the window thread waits), then sees
// the semaphore and clears it.
TEST_F(Messages, WaitOnSemaphoreLetsMessagesSentFromTheWorkerThrough) {
    // Declared before the worker, and so destroyed after it, because the worker's handler holds a
    // reference to it.
    FlagSemaphore stop;
    MessageQueueThread worker;
    const Window window = window_;
    ASSERT_TRUE(worker.start([&stop, window](Msg message, MsgParam, MsgParam) {
        if (message != msg::User + 50)
            return;
        // Does not return until the window thread has answered, which by then is inside
        // waitForClear.
        send(window, msg::User + 51, 1);
        // Clears the flag only once it has been seen set; clearing it too early would be undone by
        // the later set, and the window thread would wait in vain.
        while (!stop.isSet())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop.clear();
    }));
    ASSERT_TRUE(worker.post(msg::User + 50));
    stop.set();
    // No message loop runs in this test, so the wait itself has to serve the worker's send. If it
    // only slept, both threads would stand still until the time ran out.
    EXPECT_TRUE(stop.waitForClear(10000));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, msg::User + 51);
    worker.stop();
}

TEST_F(Messages, WaitOnSemaphoreGivesUpAfterItsTime) {
    FlagSemaphore stop;
    stop.set();
    EXPECT_FALSE(stop.waitForClear(30));
    // Giving up does not clear the flag: the request to stop still stands for whoever looks at it
    // later.
    EXPECT_TRUE(stop.isSet());
}

TEST_F(Messages, QueueThreadHandlesPostsInOrderOnItsOwnThread) {
    MessageQueueThread worker;
    // The worker fills this and workerThread without a lock. The test reads them only after stop
    // has returned; until then it looks at the atomic count alone.
    std::vector<int> handled;
    std::thread::id workerThread;
    std::atomic<int> count{0};
    ASSERT_TRUE(worker.start([&](Msg, MsgParam mp1, MsgParam) {
        handled.push_back(static_cast<int>(mp1));
        workerThread = std::this_thread::get_id();
        // Raised last, so a count of 5 means that five numbers are already in the list.
        ++count;
    }));
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(worker.post(msg::User, i));
    ASSERT_TRUE(processMessagesUntil([&] { return count.load() == 5; }, 5000));
    worker.stop();
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_NE(workerThread, std::this_thread::get_id());
    // Once stopped, the thread takes no more messages, and post says so instead of queueing
    // something nobody will handle.
    EXPECT_FALSE(worker.post(msg::User, 6));
    EXPECT_FALSE(worker.running());
}

TEST_F(Messages, StoppingAQueueThreadWhileItSendsToAWindowDoesNotHang) {
    MessageQueueThread worker;
    const Window window = window_;
    std::atomic<bool> started{false};
    ASSERT_TRUE(worker.start([&, window](Msg, MsgParam, MsgParam) {
        // Set just before the send, so that stop below is called while the send is waiting or
        // about to begin.
        started = true;
        send(window, msg::User + 60, 1);
    }));
    ASSERT_TRUE(worker.post(msg::User));
    // Sleeps instead of running the message loop, because the loop would answer the send before
    // stop had to.
    while (!started.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.stop(); // must serve the send to finish
    // The one entry shows that the send was really delivered, and not merely broken off to let the
    // thread end.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Messages, StoppingAQueueThreadHandsItsWaitingMessagesToTheLeftoverHandler) {
    MessageQueueThread worker;
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    // The handler holds on to the first message until release is set, which keeps the later ones
    // waiting in the queue.
    ASSERT_TRUE(worker.start([&](Msg, MsgParam, MsgParam) {
        started = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    ASSERT_TRUE(worker.post(msg::User, 1)); // being handled when the stop comes
    // Message 1 must have left the queue before the others are posted and stop is called, or it
    // would be among the leftovers too.
    while (!started.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(worker.post(msg::User, 2));
    ASSERT_TRUE(worker.post(msg::User, 3));
    // stop waits for the handler, so this thread cannot release it; a third thread does. The delay
    // gives stop time to begin while 2 and 3 are still waiting.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    std::vector<int> left;
    // Gets each message that was queued but never handled, in posting order, so that anything the
    // message carries can still be dealt with. Message 1 is not among them, since the worker had
    // already taken it.
    worker.stop([&](Msg, MsgParam mp1, MsgParam) { left.push_back(static_cast<int>(mp1)); });
    releaser.join();
    EXPECT_EQ(left, (std::vector<int>{2, 3}));
    EXPECT_EQ(worker.pending(), 0u);
}

TEST_F(Messages, MouseMessagesUseLowerLeftOriginAndFollowTheCapture) {
    const Window other = createWindow(kDesktopWindow, "Recorder", "", style::Visible, 300, 300, 100,
                                      50, kNoWindow, 4);
    // The point is counted from the window's lower left corner and travels packed in the first
    // parameter, from which toPoint takes it apart again.
    testdrive::mouseDown(window_, 1, Point{5, 7});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, msg::Button1Down);
    EXPECT_EQ(toPoint(seen[0].mp1).x, 5);
    EXPECT_EQ(toPoint(seen[0].mp1).y, 7);

    seen.clear();
    // While the capture is held, a button released over another window is reported to the holder;
    // the next lines aim at the other window on purpose.
    ASSERT_TRUE(captureMouse(window_));
    testdrive::mouseUp(other, 1, Point{1, 1});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, msg::Button1Up);
    EXPECT_EQ(mouseCapture(), window_);
    // Passing kNoWindow gives the capture up, so it does not reach into later tests.
    captureMouse(kNoWindow);
    destroyWindow(other);
    EXPECT_EQ(mouseCapture(), kNoWindow);
}

TEST_F(Messages, ChildrenAreFoundByIdAndGoWithTheirParent) {
    const Window child =
        createWindow(window_, controlclass::Static, "x", style::Visible | staticstyle::Text, 0, 0,
                     50, 10, window_, 77);
    ASSERT_NE(child, kNoWindow);
    EXPECT_EQ(childWithId(window_, 77), child);
    EXPECT_EQ(parentOf(child), window_);
    // Destroying the parent takes the child along, and the child's handle is no longer valid
    // afterwards.
    destroyWindow(window_);
    EXPECT_FALSE(isWindow(child));
    // TearDown destroys window_, so it needs a live window again.
    window_ = createWindow(kDesktopWindow, "Recorder", "", 0, 0, 0, 10, 10, kNoWindow, 1);
}

TEST_F(Messages, WindowTextIsInTheProcessCodePage) {
    // 0x82 is e with acute accent in code page 850.
    const std::string text = "Caf\x82";
    const Window label = createWindow(window_, controlclass::Static, text,
                                      style::Visible | staticstyle::Text, 0, 0, 80, 12, window_, 5);
    // The text comes back byte for byte, but that alone would also hold if the bytes were merely
    // stored; the search below looks at what the toolkit displays.
    EXPECT_EQ(windowText(label), text);
    bool found = false;
    // The label is a child, so it is looked for among all widgets and not only the top-level ones.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* l = qobject_cast<QLabel*>(w);
            l != nullptr && l->text() == QString::fromUtf8("Café"))
            found = true;
    EXPECT_TRUE(found);
}

TEST_F(Messages, DisabledWindowsRefuseClicks) {
    const Window button =
        createWindow(window_, controlclass::Button, "Go", style::Visible | buttonstyle::PushButton,
                     0, 0, 60, 20, window_, 6);
    ASSERT_TRUE(enableWindow(button, false));
    EXPECT_FALSE(isEnabled(button));
    // A disabled button reports that the click was not taken. The same click succeeds once the
    // button is enabled, so the refusal comes from its state and not from its place or style.
    EXPECT_FALSE(testdrive::clickButton(button));
    ASSERT_TRUE(enableWindow(button, true));
    EXPECT_TRUE(testdrive::clickButton(button));
}

} // namespace

namespace {

// One entry for each press of button 1 on a FocusProbe window: whether that window had the focus
// when the press arrived.
std::vector<bool> focusAtClick;
// Asks for the focus before passing the message on. The default procedure gives the focus, so
// asking afterwards would make the first click look like the second.
MsgResult focusProbe(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Button1Down)
        focusAtClick.push_back(focusWindow() == window);
    return defaultWindowProc(window, message, mp1, mp2);
}

// A program can tell a click that only activates its window from one in a
// window that already has the focus: the default procedure gives the focus.
TEST(Focus, ClickGivesTheFocusThroughTheDefaultProcedure) {
    ASSERT_TRUE(initialise());
    registerClass("FocusProbe", focusProbe);
    const Window window =
        createWindow(kDesktopWindow, "FocusProbe", "", style::Visible, 0, 0, 80, 40, kNoWindow, 1);
    const Window other = createWindow(kDesktopWindow, "FocusProbe", "", style::Visible, 100, 0, 80,
                                      40, kNoWindow, 2);
    // The focus has to start elsewhere, or the first click would find it already on the window.
    setFocus(other);
    processPendingMessages();
    focusAtClick.clear();
    testdrive::mouseDown(window, 1, Point{3, 3});
    testdrive::mouseUp(window, 1, Point{3, 3});
    processPendingMessages();
    // The first click has moved the focus by now. A press without a release is enough, since the
    // probe looks only at presses.
    testdrive::mouseDown(window, 1, Point{3, 3});
    ASSERT_EQ(focusAtClick.size(), 2u);
    EXPECT_FALSE(focusAtClick[0]);
    EXPECT_TRUE(focusAtClick[1]);
    destroyWindow(window);
    destroyWindow(other);
}

} // namespace

namespace {

// What an observer was told, in order. It lives outside the observer, so a test can read it
// directly.
struct Told {
    std::vector<Window> created, renamed, destroyed;
};

// Writes into the caller's record through a reference, so the Told object must outlive the
// observer.
class RecordingObserver : public TopLevelObserver {
public:
    explicit RecordingObserver(Told& told) : told_(told) {}
    void created(Window window) override { told_.created.push_back(window); }
    void textChanged(Window window) override { told_.renamed.push_back(window); }
    void destroyed(Window window) override { told_.destroyed.push_back(window); }

private:
    Told& told_;
};

// Every top-level window is told to the registration hook; child windows
// are not.
TEST(TopLevelHook, TopLevelWindowsAreToldWithoutTheProgramDoingAnything) {
    ASSERT_TRUE(initialise());
    registerClass("Plain", defaultWindowProc);
    Told told;
    RecordingObserver observer(told);
    // The observer is a local object, so the previous one has to be put back before the test ends;
    // otherwise the hook would keep a pointer to an object that no longer exists.
    TopLevelObserver* previous = setTopLevelObserver(&observer);
    const Window top = createWindow(kDesktopWindow, "Plain", "one", 0, 0, 0, 50, 50, kNoWindow, 1);
    // Created, renamed and destroyed along with its parent, yet it must not appear in any of the
    // three lists.
    const Window child = createWindow(top, "Plain", "child", 0, 0, 0, 10, 10, top, 2);
    ASSERT_TRUE(setWindowText(top, "renamed"));
    ASSERT_TRUE(setWindowText(child, "child renamed"));
    destroyWindow(top);
    setTopLevelObserver(previous);
    // Setting the hook also reports windows that are already open, so this exact match needs every
    // earlier test to have destroyed its top-level windows.
    EXPECT_EQ(told.created, std::vector<Window>{top});
    EXPECT_EQ(told.renamed, std::vector<Window>{top});
    EXPECT_EQ(told.destroyed, std::vector<Window>{top});
}

TEST(TopLevelHook, WindowsAlreadyOpenAreToldWhenTheHookIsSet) {
    ASSERT_TRUE(initialise());
    registerClass("Plain", defaultWindowProc);
    const Window top =
        createWindow(kDesktopWindow, "Plain", "early", 0, 0, 0, 50, 50, kNoWindow, 1);
    Told told;
    RecordingObserver observer(told);
    TopLevelObserver* previous = setTopLevelObserver(&observer);
    // Looks for the window instead of comparing the whole list, as other top-level windows may be
    // open too.
    EXPECT_NE(std::find(told.created.begin(), told.created.end(), top), told.created.end());
    setTopLevelObserver(previous);
    destroyWindow(top);
}

TEST(Positions, PointsMapBetweenWindowsAndTheScreen) {
    ASSERT_TRUE(initialise());
    registerClass("Plain", defaultWindowProc);
    const Window top =
        createWindow(kDesktopWindow, "Plain", "", style::Visible, 100, 100, 200, 150, kNoWindow, 1);
    const Window child = createWindow(top, "Plain", "", style::Visible, 20, 30, 50, 40, top, 2);
    processPendingMessages();
    // The child's lower left corner lies at (20, 30) in its parent, so (5, 6) becomes (25, 36).
    const Point inTop = mapPoint(child, top, Point{5, 6});
    EXPECT_EQ(inTop.x, 25);
    EXPECT_EQ(inTop.y, 36);
    const Point onScreen = mapPoint(top, kDesktopWindow, Point{0, 0});
    EXPECT_EQ(onScreen.x, 100);
    EXPECT_EQ(onScreen.y, 100);
    // The innermost window wins: this point lies in both, and the child is returned.
    EXPECT_EQ(windowFromPoint(mapPoint(child, kDesktopWindow, Point{5, 5})), child);
    // The child covers 20 to 70 across and 30 to 70 up, so (150, 100) lies beside it and belongs
    // to the parent alone.
    EXPECT_EQ(windowFromPoint(mapPoint(top, kDesktopWindow, Point{150, 100})), top);
    destroyWindow(top);
}

} // namespace

namespace {

int selfClosingTicks = 0;
// The window is gone by the time destroyWindow returns, so the procedure must not use it again and
// returns at once.
MsgResult closesOnTick(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Timer) {
        ++selfClosingTicks;
        destroyWindow(window); // the product information box closes itself this way
        return 0;
    }
    return defaultWindowProc(window, message, mp1, mp2);
}

TEST(Timers, WindowCanDestroyItselfFromItsTimer) {
    ASSERT_TRUE(initialise());
    registerClass("SelfClosing", closesOnTick);
    const Window window =
        createWindow(kDesktopWindow, "SelfClosing", "", 0, 0, 0, 20, 20, kNoWindow, 1);
    ASSERT_TRUE(startTimer(window, 1, 5));
    ASSERT_TRUE(processMessagesUntil([&] { return !isWindow(window); }, 2000));
    // Runs on well past the timer's interval of 5: the timer has to end with its window, and a
    // further tick would raise the count.
    processMessagesUntil([] { return false; }, 40);
    EXPECT_EQ(selfClosingTicks, 1);
}

} // namespace

namespace {

TEST(Loop, WaitKeepsThePredicatesFirstTrueAnswer) {
    ASSERT_TRUE(initialise());
    int asked = 0;
    // True exactly once: asking again would lose it.
    EXPECT_TRUE(processMessagesUntil([&] { return ++asked == 3; }, 2000));
    // The answers were false, false, true. A fourth question would give false, so the count shows
    // that the loop returns the answer it got and does not ask again.
    EXPECT_EQ(asked, 3);
    // When the time runs out, the result is false.
    EXPECT_FALSE(processMessagesUntil([] { return false; }, 20));
}

} // namespace

namespace {

// The worker fills a dialog's texts and lists from its own thread.
TEST(OtherThreads, WindowCallsFromAWorkerRunOnTheWindowThread) {
    ASSERT_TRUE(initialise());
    registerClass("Plain", defaultWindowProc);
    const Window top =
        createWindow(kDesktopWindow, "Plain", "", style::Visible, 0, 0, 200, 100, kNoWindow, 1);
    const Window label = createWindow(top, controlclass::Static, "Loading...",
                                      style::Visible | staticstyle::Text, 0, 0, 150, 20, top, 2);
    const Window list =
        createWindow(top, controlclass::ListBox, "", style::Visible, 0, 30, 150, 60, top, 3);
    std::atomic<bool> finished{false};
    // Written by the worker without a lock, as is count; both are read only after the join.
    std::string readBack;
    MsgResult count = 0;
    // The label and the list belong to the main thread, so the calls have to be carried out there
    // while the worker waits for what they return.
    std::thread worker([&] {
        setWindowText(label, "8 Subjects");
        readBack = windowText(label);
        send(list, msg::ListInsertItem, listindex::End, fromPointer("first"));
        count = send(list, msg::ListQueryItemCount);
        invalidate(top);
        enableWindow(label, false);
        // Set last, so the loop below goes on serving the worker until its final window call is
        // done.
        finished = true;
    });
    // Running the loop here is what lets the worker go on; a join in its place would leave both
    // threads waiting.
    ASSERT_TRUE(processMessagesUntil([&] { return finished.load(); }, 5000));
    worker.join();
    EXPECT_EQ(readBack, "8 Subjects");
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(isEnabled(label));
    destroyWindow(top);
}

} // namespace

namespace {

// Counts only blocks freed by releaseBlock, so it tells whether a message was delivered or
// dropped.
int released = 0;
// Stands in for the receiver when the message cannot be delivered. Each block is freed either here
// or in blockReceiver, not in both.
void releaseBlock(MsgParam block) {
    delete toPointer<std::string>(block);
    ++released;
}

MsgResult blockReceiver(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::User + 90) {
        delete toPointer<std::string>(mp1); // the receiver frees what it is given
        return 0;
    }
    return defaultWindowProc(window, message, mp1, mp2);
}

// A heap block posted to a window that is gone before it arrives is freed,
// not lost.
TEST(PostedBlocks, BlockIsFreedWhenItsMessageNeverArrives) {
    ASSERT_TRUE(initialise());
    registerClass("BlockReceiver", blockReceiver);
    released = 0;
    const Window window =
        createWindow(kDesktopWindow, "BlockReceiver", "", 0, 0, 0, 20, 20, kNoWindow, 1);
    ASSERT_TRUE(postWithBlock(window, msg::User + 90, fromPointer(new std::string("C:\\A.FOR")), 0,
                              releaseBlock));
    processPendingMessages();
    EXPECT_EQ(released, 0); // delivered: the receiver freed it

    ASSERT_TRUE(postWithBlock(window, msg::User + 90, fromPointer(new std::string("C:\\B.FOR")), 0,
                              releaseBlock));
    // Destroyed before the loop runs, so the second message is still waiting and its block falls
    // to releaseBlock.
    destroyWindow(window);
    processPendingMessages();
    EXPECT_EQ(released, 1);
    // A post that fails still takes the block over and frees it before returning. The caller must
    // not free it as well, whatever the result.
    EXPECT_FALSE(postWithBlock(window, msg::User + 90, fromPointer(new std::string("C:\\C.FOR")), 0,
                               releaseBlock));
    EXPECT_EQ(released, 2);
}

} // namespace
