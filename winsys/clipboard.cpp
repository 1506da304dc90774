// The clipboard: one window of the process holds it open at a time; text goes
// to and comes from the system clipboard converted from the code page.
#include "winsys/core_internal.h"

#include "winsys/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <mutex>

namespace winsys {

using namespace detail;

namespace {
std::mutex clipboardMutex;
bool isOpen = false;
Window holder = kNoWindow;

// The system clipboard is reached from the window thread only.
QClipboard* systemClipboard() {
    if (!initialise() || !isWindowThread())
        return nullptr;
    return QGuiApplication::clipboard();
}
} // namespace

bool openClipboard(Window window) {
    std::lock_guard lock(clipboardMutex);
    if (isOpen)
        return false;
    isOpen = true;
    holder = window;
    return true;
}

bool closeClipboard() {
    std::lock_guard lock(clipboardMutex);
    if (!isOpen)
        return false;
    isOpen = false;
    holder = kNoWindow;
    return true;
}

bool clipboardIsOpen() {
    std::lock_guard lock(clipboardMutex);
    return isOpen;
}

bool emptyClipboard() {
    if (!clipboardIsOpen())
        return false;
    QClipboard* clipboard = systemClipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->clear();
    return true;
}

bool putClipboardText(const std::string& text) {
    if (!clipboardIsOpen())
        return false;
    QClipboard* clipboard = systemClipboard();
    if (clipboard == nullptr)
        return false;
    // The text ends at its first NUL, as a text segment would.
    const auto end = text.find('\0');
    clipboard->setText(toQt(end == std::string::npos ? text : text.substr(0, end)));
    return true;
}

std::optional<std::string> clipboardText() {
    QClipboard* clipboard = systemClipboard();
    if (clipboard == nullptr)
        return std::nullopt;
    const QMimeData* data = clipboard->mimeData();
    if (data == nullptr || !data->hasText())
        return std::nullopt;
    return fromQt(data->text());
}

bool clipboardHasText() {
    return clipboardText().has_value();
}

} // namespace winsys
