// Windows, window classes, procedures and the message loop.
//
// Every window belongs to the window thread (the thread that called
// initialise()).  send() from another thread blocks until the window thread
// has run the procedure; post() only queues.  setWindowText, windowText,
// showWindow, enableWindow, setFocus, setWindowPos, invalidate,
// updateWindow, enableUpdate, startTimer, stopTimer and destroyWindow may
// also be called from other threads: they run on the window thread while
// the caller waits.  Coordinates are relative to the parent window, origin
// lower left.
#pragma once

#include "winsys/message.h"
#include "winsys/types.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace winsys {

// --- Session ---------------------------------------------------------------

// Starts the window system for this process; the calling thread becomes the
// window thread.  argc/argv may be null.  Returns false when no display is
// available.  Safe to call more than once.
bool initialise(int* argc = nullptr, char** argv = nullptr);
// Ends the session: destroys every remaining window.
void terminate();
bool isWindowThread();

// Runs the message loop until msg::Quit is posted (postQuit); returns the
// code given to postQuit.
int runMessageLoop();
void postQuit(int code = 0);
// Handles what is queued now, without waiting (tests, long loops).
void processPendingMessages();
// Handles messages until the predicate is true or the time is up.  Returns
// the predicate's last answer; it is asked once per round.
bool processMessagesUntil(const std::function<bool()>& done, int timeoutMs);

// --- Window styles and classes ---------------------------------------------

namespace style {
constexpr std::uint32_t Visible = 0x80000000u;
constexpr std::uint32_t Disabled = 0x40000000u;
constexpr std::uint32_t ClipChildren = 0x20000000u;
constexpr std::uint32_t SaveBits = 0x08000000u;
constexpr std::uint32_t Group = 0x00010000u;
constexpr std::uint32_t TabStop = 0x00020000u;
} // namespace style

// Class styles.
namespace classstyle {
constexpr std::uint32_t SizeRedraw = 0x00000004u;
} // namespace classstyle

// Registers a window class of the process; a second registration of the same
// name replaces the procedure.  windowDataBytes: bytes of window words.
bool registerClass(const std::string& name, WindowProc proc, std::uint32_t classStyle = 0,
                   int windowDataBytes = 0);

// Creates a child (or, with parent kDesktopWindow, a top-level) window of a
// registered or built-in class (see controls.h).  The class procedure gets
// msg::Create with createData; a non-zero answer refuses the creation and
// kNoWindow comes back.  The text is in the process code page.
Window createWindow(Window parent, const std::string& className, const std::string& text,
                    std::uint32_t windowStyle, int x, int y, int cx, int cy, Window owner, int id,
                    void* createData = nullptr);
// Sends msg::Destroy to the window, then to its children and to the dialogs
// it owns, and frees them all.  Returns false for no such window.
bool destroyWindow(Window window);
bool isWindow(Window window);

// --- Procedures ------------------------------------------------------------

MsgResult defaultWindowProc(Window window, Msg msg, MsgParam mp1, MsgParam mp2);
// Calls a procedure as the window system would (for subclass chains).
MsgResult callProc(WindowProc proc, Window window, Msg msg, MsgParam mp1, MsgParam mp2);
// Puts proc in front of the window's current procedure; returns the one it
// replaced, which proc passes unhandled messages to.
WindowProc subclassWindow(Window window, WindowProc proc);
WindowProc windowProc(Window window);

// Synchronous: runs the procedure and returns its result.  From another thread
// it blocks until the window thread has handled it.  0 for no such window
// (also when the window goes before its turn came).
MsgResult send(Window window, Msg msg, MsgParam mp1 = 0, MsgParam mp2 = 0);
// Queued on the window thread; false when the window does not exist.  A
// message posted to a window that is destroyed before it arrives is dropped
// (a heap block it carried is then not freed by anyone).
bool post(Window window, Msg msg, MsgParam mp1 = 0, MsgParam mp2 = 0);
// post() for a message whose mp1 is a block the receiver frees: when the
// message cannot be posted or never reaches its window, release(mp1) frees
// it instead.
bool postWithBlock(Window window, Msg msg, MsgParam mp1, MsgParam mp2,
                   void (*release)(MsgParam mp1));

// Waits until ready() is true or the time is up, handling meanwhile every
// message sent to this thread from other threads (never posted ones, never
// input).  Returns true when ready() became true.
bool waitLettingSentThrough(const std::function<bool()>& ready, int timeoutMs);

// A simple set/clear semaphore for one process (a stop flag shared between
// the window thread and a worker).
class FlagSemaphore {
public:
    void set() { set_.store(true); }
    void clear() { set_.store(false); }
    bool isSet() const { return set_.load(); }
    // Waits until clear, letting messages sent to this thread through.
    bool waitForClear(int timeoutMs);

private:
    std::atomic<bool> set_{false};
};

// --- Threads with message queues ---------------------------------------------

// A thread with its own message queue and no windows.  Messages posted to it
// are handled in order by the handler on that thread.  The thread may send()
// to windows.  The destructor asks the queue to quit and joins the thread.
class MessageQueueThread {
public:
    using Handler = std::function<void(Msg msg, MsgParam mp1, MsgParam mp2)>;
    MessageQueueThread();
    ~MessageQueueThread();
    MessageQueueThread(const MessageQueueThread&) = delete;
    MessageQueueThread& operator=(const MessageQueueThread&) = delete;

    // Starts the thread; false when it could not be started.
    bool start(Handler handler);
    bool post(Msg msg, MsgParam mp1 = 0, MsgParam mp2 = 0);
    // Asks the loop to end after the message being handled; joins.
    void stop();
    // As stop(); then every message still waiting in the queue is handed to
    // leftover on the calling thread, so that what it carries is released.
    void stop(const Handler& leftover);
    bool running() const;
    // Messages waiting in the queue.
    std::size_t pending() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// --- Relations, ids, positions ----------------------------------------------

Window parentOf(Window window);
Window ownerOf(Window window);
void setOwner(Window window, Window owner);
int windowId(Window window);
void setWindowId(Window window, int id);
// The child (direct or deeper) with that id; kNoWindow when none.
Window childWithId(Window parent, int id);
std::vector<Window> childrenOf(Window parent);
std::string windowClass(Window window);
std::vector<Window> topLevelWindows();

Rect windowRect(Window window); // in the parent's coordinates
Rect clientRect(Window window); // 0, 0, width, height
bool setWindowPos(Window window, int x, int y, int cx, int cy);
bool moveWindow(Window window, int x, int y);
bool sizeWindow(Window window, int cx, int cy);
// Screen size in pixels.
Size screenSize();
// Maps a point from one window's coordinates to another's (kDesktopWindow =
// screen).
Point mapPoint(Window from, Window to, Point p);
// The innermost window of this process under a screen point.
Window windowFromPoint(Point screenPoint);

// --- State --------------------------------------------------------------------

bool showWindow(Window window, bool visible);
bool isVisible(Window window);
bool enableWindow(Window window, bool enabled);
bool isEnabled(Window window);
bool setFocus(Window window);
Window focusWindow();
Window activeWindow();
bool activateWindow(Window window);
bool setWindowText(Window window, const std::string& text);
// The picture the desktop shows for a top-level window (its icon).
bool setWindowIcon(Window window, std::uint32_t bitmap);
std::string windowText(Window window);
// The title the desktop shows on a top-level window's title bar (and in its
// task list): the window's text.  Empty for a child window.
std::string desktopTitle(Window window);
// Asks for a repaint of all (rect null) or part of the window.
void invalidate(Window window, const Rect* rect = nullptr);
// Paints what is invalid now, without waiting for the loop.
void updateWindow(Window window);
// Moves the window's contents by dx, dy and invalidates the uncovered part.
void scrollWindow(Window window, int dx, int dy);
// Stops (false) or resumes (true) repainting of a window (list filling).
void enableUpdate(Window window, bool enabled);

// The window's style bits (window style and class style bits together).
// setWindowStyle changes the bits in mask; a list box takes a change of its
// selection style at once.
std::uint32_t windowStyle(Window window);
bool setWindowStyle(Window window, std::uint32_t mask, std::uint32_t bits);

// Window words: per-window slots for a program's record, set to 0 at creation.
// A window of a registered class has windowDataBytes bytes of them; frames,
// dialogs and controls have 16.  A word is 4 bytes at a byte index that is a
// multiple of 4 (0, 4, ...); an index where no whole word of the window
// begins is refused (false, and 0 or null when read).
bool setWindowPointer(Window window, int index, void* value);
void* windowPointer(Window window, int index);
bool setWindowLong(Window window, int index, std::intptr_t value);
std::intptr_t windowLong(Window window, int index);

// --- Timers, mouse, pointers ----------------------------------------------------

// Starts (or restarts) timer id of the window: msg::Timer with mp1 = id
// every periodMs.  Returns false for no such window.
bool startTimer(Window window, int id, int periodMs);
bool stopTimer(Window window, int id);

// Sends every mouse message to the window until released (kNoWindow).
bool captureMouse(Window window);
Window mouseCapture();
// Pointer position in screen coordinates.
Point pointerPosition();

enum class SystemPointer {
    Arrow = 1,
    Text = 2,
    Wait = 3,
    Size = 4,
    Move = 5,
    Illegal = 18,
    File = 19 // a file being dragged
};
using Pointer = std::uint32_t; // 0 = none
Pointer systemPointer(SystemPointer which);
// Shows the pointer over the whole application until set back to the arrow.
void setPointer(Pointer pointer);
Pointer currentPointer();

// --- Presentation parameters ----------------------------------------------------

namespace presparam {
constexpr int Foreground = 1; // colour index
constexpr int Background = 3;
constexpr int Font = 15; // text "points.Face", e.g. "10.Courier"
} // namespace presparam
bool setPresParam(Window window, int which, const std::string& value);
bool setPresParamColour(Window window, int which, int colourIndex);
std::string presParam(Window window, int which);

// --- Top-level registration hook ------------------------------------------------

// Told about every top-level window of the process (frames, dialogs without a
// parent window).  The desktop registry installs one; all calls come on the
// window thread.
class TopLevelObserver {
public:
    virtual ~TopLevelObserver() = default;
    virtual void created(Window window) = 0;
    virtual void textChanged(Window window) = 0;
    virtual void destroyed(Window window) = 0;
};
// Installs the observer (null removes it); returns the previous one.  The
// observer is told about the windows already open.
TopLevelObserver* setTopLevelObserver(TopLevelObserver* observer);

// Requests others may make of a top-level window (also the registry's).
// The frame gets msg::MinMaxFrame (mp1: the new FrameState) before its
// state changes; a change the desktop makes itself is told afterwards.
bool restoreWindow(Window window); // from minimised or maximised
bool minimiseWindow(Window window);
bool maximiseWindow(Window window);
bool raiseWindow(Window window);
bool closeWindow(Window window); // posts msg::Close
enum class FrameState { Normal = 0, Minimised = 1, Maximised = 2 };
FrameState frameState(Window frame);
// Position and size of the window when it is neither minimised nor
// maximised.
Rect restoredWindowRect(Window window);

} // namespace winsys
