/*
 * Keeps one process-wide list of windows and sends msg::SaveApplication to those still alive when
 * Qt emits commitDataRequest or a test calls endSession. Registering a window also connects the Qt
 * signal if that has not happened yet, and both routes end in the same broadcast.
 */
#include "winsys/session_end.h"

#include "winsys/message.h"
#include "winsys/window.h"

#include <QGuiApplication>
#include <QSessionManager>

#include <algorithm>
#include <vector>

namespace winsys {

namespace {

std::vector<Window>& Listeners() {
    static std::vector<Window> windows;
    return windows;
}

void TellListeners() {
    std::vector<Window>& windows = Listeners();
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [](Window window) { return !isWindow(window); }),
                  windows.end());
    // Handlers run inside send and may register further windows, which can reallocate the list;
    // looping over a copy keeps the iteration valid.
    const std::vector<Window> now = windows;
    for (Window window : now)
        send(window, msg::SaveApplication, 0, 0);
}

} // namespace

void notifyOnSessionEnd(Window window) {
    static bool connected = false;
    // The flag is set only once a connection is made, so a call before the application object
    // exists still lists the window and leaves the connection to a later call.
    if (!connected) {
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QObject::connect(application, &QGuiApplication::commitDataRequest,
                             [](QSessionManager&) { TellListeners(); });
            connected = true;
        }
    }
    std::vector<Window>& windows = Listeners();
    if (std::find(windows.begin(), windows.end(), window) == windows.end())
        windows.push_back(window);
}

namespace testdrive {
void endSession() {
    TellListeners();
}
} // namespace testdrive

} // namespace winsys
