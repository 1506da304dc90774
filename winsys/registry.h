#pragma once
// The desktop registry: every top-level window of every suite program, across
// processes, on the D-Bus session bus.
//
// Each process's top-level windows are entered on their own (the registry
// watches them through the window layer; programs do nothing).  A program
// lists the entries, reads their text and class, and asks an entry's window
// to take a message, close, restore, activate or come to the top.  The
// process's own windows are served directly; other processes' windows over
// the bus with short time limits.  Without a session bus the list holds only
// the process's own windows and every request to another process fails
// quietly: no box, no wait.  Call these on the window thread.
//
// A message may carry a data block.  The block travels by value: the
// receiving window gets its own copy, NUL-terminated one byte past its end,
// at the address passed as the first parameter, and frees it with
// FreeMessageBlock.  Pointers never cross a process: a window takes from
// other processes only the messages allowed for that (AllowRemoteMessage),
// and a message that needs a block arrives only with one.

#include "winsys/types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace winsys {

inline constexpr std::size_t kMaxMessageBlockBytes = 65536;

// One window of the desktop: the process that owns it and its handle there.
struct DesktopWindowId {
    std::uint32_t process = 0;
    Window window = kNoWindow;
    friend bool operator==(const DesktopWindowId&, const DesktopWindowId&) = default;
};

struct DesktopWindow {
    DesktopWindowId id;
    Window client = kNoWindow; // a frame's client window (same process), or kNoWindow
    std::string text;          // window text, in the process code page
    std::string windowClass;   // class name of the window, or of its client for a frame
    Rect frame;                // on the screen, origin lower left
    bool visible = false;
    bool minimised = false;
};

enum class RegistryResult {
    Ok = 0,
    NoSuchWindow = 1, // the window or its process is gone
    NotConnected = 2, // the owning process cannot be reached (no bus, no answer in time)
    Refused = 3,      // the window does not take that message from other processes
    BlockTooLarge = 4,
};

// Every registered window of the desktop, this process's first, then the
// other processes' in process order.
std::vector<DesktopWindow> ListDesktopWindows();

// Text and class of one window, read afresh from its process.
RegistryResult QueryDesktopWindowText(DesktopWindowId id, std::string& text);
RegistryResult QueryDesktopWindowClass(DesktopWindowId id, std::string& windowClass);

// Queues a message for the window.  With a block (hasBlock), the receiver's
// copy replaces mp1.
RegistryResult PostDesktopMessage(DesktopWindowId id, Msg msg, MsgParam mp1, MsgParam mp2);
RegistryResult PostDesktopMessage(DesktopWindowId id, Msg msg, std::span<const std::byte> block,
                                  MsgParam mp2);
// Runs the window's procedure and returns its result (0 when it fails).
RegistryResult SendDesktopMessage(DesktopWindowId id, Msg msg, MsgParam mp1, MsgParam mp2,
                                  MsgResult& result);

RegistryResult CloseDesktopWindow(DesktopWindowId id);    // posts the close request
RegistryResult RestoreDesktopWindow(DesktopWindowId id);  // from minimised or maximised
RegistryResult ActivateDesktopWindow(DesktopWindowId id); // makes it the active window
RegistryResult RaiseDesktopWindow(DesktopWindowId id);    // brings it to the top

// What lies under a point of the screen, in whichever process owns it:
// the innermost window there, the nearest frame at or above it with that
// frame's client (the hit window itself when it is in no frame), and the
// client of its top-level frame.  This process's windows are looked at
// first, then the other processes' in the order of the list.
struct DesktopHit {
    DesktopWindowId hit;
    Window frame = kNoWindow;
    Window client = kNoWindow;
    Window topClient = kNoWindow;
};
// NoSuchWindow when no registered window lies there.
RegistryResult DesktopWindowFromPoint(Point screenPoint, DesktopHit& hit);

// The entry of one of this process's windows (its top-level window).
DesktopWindowId DesktopIdOf(Window window);

// Frees a block a message brought (mp1 of the message).
void FreeMessageBlock(MsgParam block);

// The size of a block a message brought, as its sender gave it (the NUL
// after its end not counted); 0 for no block.  A block may hold NULs of its
// own, so its end is known only from here.
std::size_t MessageBlockSize(MsgParam block);

// What a window of this process takes from another process.  The drop and
// drag messages the suite's programs exchange are allowed from the start;
// everything else is refused until allowed here.
enum class RemoteMessageRule {
    Refused,      // never from another process
    NoBlock,      // numbers only; a block is refused
    BlockInFirst, // only with a block, whose copy arrives in mp1
};
void AllowRemoteMessage(Msg msg, RemoteMessageRule rule);
RemoteMessageRule RemoteMessageRuleOf(Msg msg);

// True when this process is on the session bus and its windows are visible
// to other processes.
bool DesktopRegistryConnected();

} // namespace winsys
