// Inside the window-system layer: the keyboard and the mouse.  Keys and
// clicks of the toolkit become the suite's input messages; an application-
// wide filter carries the mouse capture and the accelerator tables.
#pragma once

#include "winsys/message.h"
#include "winsys/types.h"

#include <QPoint>

class QKeyEvent;
class QMouseEvent;

namespace winsys::detail {

// The layer's key flags (Shift, Ctrl, Alt) of the toolkit's modifiers.
int keyFlagsOf(Qt::KeyboardModifiers modifiers);

// A key as msg::Char carries it.
struct KeyMessage {
    int flags = 0;
    int character = 0;
    int virtualKey = 0;
    int repeat = 1;
    int scan = 0;
};
KeyMessage keyMessageOf(const QKeyEvent& event);
MsgParam keyParam1(const KeyMessage& key);
MsgParam keyParam2(const KeyMessage& key);

// Sends a mouse event to a window in its own coordinates; false when it
// carried nothing the window hears.
bool deliverMouse(Window window, QMouseEvent* event, QPoint globalPos);

// Puts the filter of capture and accelerators on the application.
void installInputFilter();

// Matches a key against the accelerator table of a frame or dialog and sends
// the command; true when it matched.
bool translateAccelerator(Window topLevel, int keyFlags, int character, int virtualKey);

} // namespace winsys::detail
