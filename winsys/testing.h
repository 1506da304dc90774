// Driving windows as a user would, for headless tests: keys, clicks,
// scripted modal dialogs, screenshots.
#pragma once

#include "winsys/types.h"

#include <functional>
#include <string>

namespace winsys::testdrive {

// Delivers a key to the window with the focus of the frame (or to the
// window itself) as the keyboard would, accelerators first.
// keyFlags: keyflag::Shift/Ctrl/Alt; character 0 for a virtual key.
void pressKey(Window window, int character, int virtualKey = 0, int keyFlags = 0);
// Types text into the focus window.
void typeText(Window window, const std::string& text);
// Delivers a key where the keyboard sends it now: to an open menu, else to
// the window with the focus, else to the active window.  False when no
// window of the process would get it.
bool pressKeyAtFocus(int character, int virtualKey = 0, int keyFlags = 0);
// Clicks the title of a pull-down in a menu bar as the mouse would (opening
// it, or closing it when it is open).  False when the menu has no such
// pull-down in its bar.
bool clickMenuBarItem(Window menu, int pullDownId);
// True while a menu (pull-down or system menu) of the process is open.
bool menuOpen();
// Clicks a button control (push, check, radio) as the mouse would.
bool clickButton(Window button);
// Mouse button n (1..3) down/up/double-click at a point of the window.
void mouseDown(Window window, int button, Point p);
void mouseUp(Window window, int button, Point p);
void mouseDoubleClick(Window window, int button, Point p);
void mouseMove(Window window, Point p);

// When a dialog with that template id starts its modal loop (or is loaded
// modeless), run the script once with the dialog.  With TALVORN_TEST set, a
// modal dialog nobody answers is cancelled after 20 seconds (with a note on
// stderr), so a test fails instead of hanging.  Scripts are kept in
// order; the first waiting script for the id is taken.
void scriptDialog(int dialogId, std::function<void(Window dialog)> script);
void clearDialogScripts();
int pendingDialogScripts();

// The toolkit widget behind a window (a QWidget*), for the layer's own tests.
void* toolkitWidget(Window window);

// Writes a PNG of the window (and its children) as it stands.
bool grabToPng(Window window, const std::string& path);

} // namespace winsys::testdrive
