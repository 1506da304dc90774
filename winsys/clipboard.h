// The clipboard as the programs see it: open it (it can be busy), empty it,
// put or read text, close it.  Text is in the process code page and is
// converted when it goes to or comes from the system clipboard.
#pragma once

#include "winsys/types.h"

#include <optional>
#include <string>

namespace winsys {

// Opens the clipboard for this window; false when another window of the
// process holds it open.  Text goes in and out on the window thread only.
bool openClipboard(Window window);
bool closeClipboard();
bool clipboardIsOpen();
// Only while open.
bool emptyClipboard();
bool putClipboardText(const std::string& text);
// The clipboard's text (also when not open), or nothing when it holds none.
std::optional<std::string> clipboardText();
bool clipboardHasText();

// Holds the clipboard open for its lifetime.
class ClipboardSession {
public:
    explicit ClipboardSession(Window window) : open_(openClipboard(window)) {}
    ~ClipboardSession() {
        if (open_)
            closeClipboard();
    }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;
    bool isOpen() const { return open_; }

private:
    bool open_;
};

} // namespace winsys
