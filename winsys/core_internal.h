// Inside the window-system layer: what its parts above the window table
// share.  Only winsys/*.cpp include this header; the bottom parts (the
// table, messages, input, painting) include only their own headers.
#pragma once

#include "winsys/controls.h"
#include "winsys/frame.h"
#include "winsys/input_internal.h"
#include "winsys/message.h"
#include "winsys/messages_internal.h"
#include "winsys/paint.h"
#include "winsys/paint_internal.h"
#include "winsys/resources.h"
#include "winsys/window.h"
#include "winsys/window_table.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

namespace winsys::detail {

// The widget of every window that is not a toolkit control (host_widget.cpp).
QWidget* makeHostWidget(WindowObject& object, QWidget* parent);

// Windows and their relations (relations.cpp).
// A top-level dialog stays above its owner's window on the desktop.
void keepAboveOwner(QWidget* widget, Window owner);
// Height of the window a window's coordinates are measured in.
int parentHeight(const WindowObject& object);

// The top-level registration hook (toplevel.cpp).
void topLevelCreated(Window window);
void topLevelTextChanged(Window window);
void topLevelDestroyed(Window window);

// Work a window's first picture does not need (deferred_work.cpp): run on
// the window thread just after the first paint of any window, or soon when
// nothing paints.  Work deferred after the first paint runs on the next turn
// of the message loop.
void deferPastFirstPaint(std::function<void()> work);
// Told by every window's paint.
void notePainted();

// The toolkit's style with the layer's changes (toolkit_style.cpp).
void useLayerStyle();

// Controls (controls.cpp).
bool isControlClass(const std::string& className);
WindowObject* createControl(Window parent, const std::string& className, const std::string& text,
                            std::uint32_t windowStyle, int x, int y, int cx, int cy, Window owner,
                            int id);
void setControlText(WindowObject& object, const std::string& text);
// Applies style bits that changed after creation.
void applyControlStyle(WindowObject& object);
std::string controlText(const WindowObject& object);
// Static texts with mnemonics lead to the control that follows them.
void linkMnemonics(Window parent);
// True while an input event of the toolkit goes through a control's
// procedures (false for the same message sent by a program).
bool routingToolkitInput();

// The multi-line edit (mle.cpp).
MsgResult mleProc(Window window, Msg msg, MsgParam mp1, MsgParam mp2);
QWidget* makeMle(WindowObject& object, QWidget* parent, const std::string& text);

// Frames (frame.cpp).
MsgResult frameProc(Window window, Msg msg, MsgParam mp1, MsgParam mp2);
// The decorations a top-level frame or dialog asks the window manager for:
// title bar, system menu with the close button, minimise and maximise
// buttons, as its frame flags say.
Qt::WindowFlags desktopDecorations(std::uint32_t frameFlags, Qt::WindowType type);
// After a menu or a message box closed: the keyboard goes back to the widget
// that had it before, when it still shows, else to the client of the frame
// the window belongs to; with activate, its window becomes the active one.
void giveFocusBack(const QPointer<QWidget>& before, Window window, bool activate);
void layoutFrame(WindowObject& frame);

// Dialogs (dialog.cpp).
void runDialogScript(Window dialog);

// Screenshot on request of TALVORN_SCREENSHOT (testing.cpp).
void considerScreenshot(Window window);

} // namespace winsys::detail
