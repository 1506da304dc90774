// The keyboard and the mouse: the toolkit's keys and clicks as the suite's
// input messages, the mouse capture and the accelerator tables.
#include "winsys/input_internal.h"

#include "winsys/frame.h"
#include "winsys/messages_internal.h"
#include "winsys/window_table.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cctype>

namespace winsys {
namespace detail {

namespace {

// The window that gets all mouse events, or kNoWindow. It may name a window that is gone by now,
// so filterMouse and mouseCapture look it up and reset it before relying on it.
Window captureWindow = kNoWindow;

// Gives 0 for a key without a virtual key, such as a letter; keyMessageOf then leaves the
// VirtualKey flag off. The main Return key and the keypad's Enter stay distinct, as Newline and
// Enter.
int virtualKeyOf(int key) {
    switch (key) {
    case Qt::Key_Backspace:
        return vkey::Backspace;
    case Qt::Key_Tab:
        return vkey::Tab;
    case Qt::Key_Backtab:
        return vkey::BackTab;
    case Qt::Key_Return:
        return vkey::Newline;
    case Qt::Key_Enter:
        return vkey::Enter;
    case Qt::Key_Shift:
        return vkey::Shift;
    case Qt::Key_Control:
        return vkey::Ctrl;
    case Qt::Key_Alt:
        return vkey::Alt;
    case Qt::Key_AltGr:
        return vkey::AltGraf;
    case Qt::Key_Pause:
        return vkey::Pause;
    case Qt::Key_CapsLock:
        return vkey::CapsLock;
    case Qt::Key_Escape:
        return vkey::Esc;
    case Qt::Key_Space:
        return vkey::Space;
    case Qt::Key_PageUp:
        return vkey::PageUp;
    case Qt::Key_PageDown:
        return vkey::PageDown;
    case Qt::Key_End:
        return vkey::End;
    case Qt::Key_Home:
        return vkey::Home;
    case Qt::Key_Left:
        return vkey::Left;
    case Qt::Key_Up:
        return vkey::Up;
    case Qt::Key_Right:
        return vkey::Right;
    case Qt::Key_Down:
        return vkey::Down;
    case Qt::Key_Print:
        return vkey::PrintScreen;
    case Qt::Key_Insert:
        return vkey::Insert;
    case Qt::Key_Delete:
        return vkey::Delete;
    case Qt::Key_ScrollLock:
        return vkey::ScrollLock;
    case Qt::Key_NumLock:
        return vkey::NumLock;
    case Qt::Key_SysReq:
        return vkey::SysRq;
    default:
        break;
    }
    // Both ranges run in order, so an offset is enough: F5 gives 0x20 + 4 = 0x24.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return vkey::F1 + (key - Qt::Key_F1);
    return 0;
}

int mouseButtonNumber(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 3;
    default:
        return 0;
    }
}

// Each button has three consecutive messages: down, up, double click. Button 2 starts at 0x71 + 3
// = 0x74, so its release is 0x75 and its double click 0x76. The button must be 1 to 3;
// deliverMouse turns 0 away first.
Msg mouseMessage(QEvent::Type type, int button) {
    const Msg base = static_cast<Msg>(msg::Button1Down + 3 * (button - 1));
    if (type == QEvent::MouseButtonPress)
        return base;
    if (type == QEvent::MouseButtonRelease)
        return base + 1;
    return base + 2;
}

// Application-wide filter: the mouse capture and the accelerator tables.
class InputFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return filterMouse(watched, static_cast<QMouseEvent*>(event));
        case QEvent::KeyPress:
            return filterKey(watched, static_cast<QKeyEvent*>(event));
        default:
            return false;
        }
    }

private:
    bool filterMouse(QObject* watched, QMouseEvent* event) {
        // An application filter also sees events sent to objects that are not widgets, such as the
        // toolkit's native windows; without the type test one click could be delivered twice.
        if (captureWindow == kNoWindow || !watched->isWidgetType())
            return false;
        // The captured window was destroyed without releasing the mouse: drop the capture and let
        // the event take its normal way.
        if (find(captureWindow) == nullptr) {
            captureWindow = kNoWindow;
            return false;
        }
        // The first widget to see the event takes it for the capture, so it
        // does not climb to the parents.
        return deliverMouse(captureWindow, event, event->globalPosition().toPoint());
    }

    bool filterKey(QObject* watched, QKeyEvent* event) {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Only once per key: a key that goes to the focus window of this
        // window climbs to its parents when they ignore it.
        QWidget* focus = QApplication::focusWidget();
        // The focus widget is offered the key first, so when an ancestor in the same window sees
        // it, the accelerators have already been tried. Trying again could send the command a
        // second time.
        if (focus != nullptr && focus != widget && focus->window() == widget->window() &&
            widget->isAncestorOf(focus))
            return false;
        QWidget* top = widget->window();
        const Window topHandle = handleOf(top);
        if (topHandle == kNoWindow)
            return false;
        const KeyMessage key = keyMessageOf(*event);
        // True swallows the key: a key that matched an accelerator never reaches a widget as
        // msg::Char.
        return translateAccelerator(topHandle, key.flags, key.character, key.virtualKey);
    }
};

InputFilter* inputFilter = nullptr;

} // namespace

// The Shift, Ctrl and Alt bits have the same values in keyflag and mousekey, so deliverMouse can
// use this result for mouse messages too.
int keyFlagsOf(Qt::KeyboardModifiers modifiers) {
    int flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= keyflag::Shift;
    if (modifiers & Qt::ControlModifier)
        flags |= keyflag::Ctrl;
    if (modifiers & Qt::AltModifier)
        flags |= keyflag::Alt;
    return flags;
}

KeyMessage keyMessageOf(const QKeyEvent& event) {
    KeyMessage key;
    key.flags = keyFlagsOf(event.modifiers());
    if (event.type() == QEvent::KeyRelease)
        key.flags |= keyflag::KeyUp;
    if (event.isAutoRepeat())
        key.flags |= keyflag::PreviousDown;
    key.virtualKey = virtualKeyOf(event.key());
    if (key.virtualKey != 0)
        key.flags |= keyflag::VirtualKey;
    // Only the low byte is kept, since keyParam1 has a single byte for the scan code.
    key.scan = static_cast<int>(event.nativeScanCode() & 0xFF);
    if (key.scan != 0)
        key.flags |= keyflag::ScanCode;
    // With Ctrl or Alt the toolkit gives control codes; the character is the
    // letter of the key.
    int character = 0;
    // Ctrl+A gives 'a' and Ctrl+Shift+A gives 'A'. Caps Lock plays no part in this branch.
    if ((key.flags & (keyflag::Ctrl | keyflag::Alt)) && event.key() >= Qt::Key_A &&
        event.key() <= Qt::Key_Z) {
        character = 'a' + (event.key() - Qt::Key_A);
        if (key.flags & keyflag::Shift)
            character = character - 'a' + 'A';
    } else if (!event.text().isEmpty() && event.text().at(0).unicode() >= 0x20 &&
               event.text().at(0).unicode() != 0x7F) {
        // Just the first byte of the converted character is kept. The cast keeps bytes from 0x80
        // up positive, which the packing and std::tolower in matchAccelerator need.
        const std::string bytes = fromQt(event.text().left(1));
        character = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
    } else if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        // Return now carries both a virtual key and a character, so an accelerator entry of either
        // kind can match it.
        character = '\r';
    } else if (event.key() == Qt::Key_Escape) {
        character = 0x1B;
    } else if (event.key() == Qt::Key_Tab) {
        character = '\t';
    } else if (event.key() == Qt::Key_Backspace) {
        character = 0x08;
    }
    if (character != 0) {
        key.character = character;
        key.flags |= keyflag::Char;
    }
    if (key.virtualKey == 0 && key.character == 0)
        key.flags &= ~keyflag::Char;
    return key;
}

// Flags 0x0006, repeat 1 and scan 0x3F pack to 0x3F010006. The parts are unsigned before shifting
// because a scan code of 0x80 or more would overflow a signed int.
MsgParam keyParam1(const KeyMessage& key) {
    return static_cast<MsgParam>(static_cast<std::uint32_t>(key.flags & 0xFFFF) |
                                 (static_cast<std::uint32_t>(key.repeat & 0xFF) << 16) |
                                 (static_cast<std::uint32_t>(key.scan & 0xFF) << 24));
}
MsgParam keyParam2(const KeyMessage& key) {
    return makeParam(key.character, key.virtualKey);
}

// Sends a mouse event to a window in its own coordinates.
bool deliverMouse(Window window, QMouseEvent* event, QPoint globalPos) {
    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return false;
    QWidget* widget = object->widget;
    const QPoint local = widget->mapFromGlobal(globalPos);
    // The window system counts y upwards from the bottom edge, the toolkit downwards from the top.
    // In a widget 100 high, toolkit y 0 becomes 99 and y 99 becomes 0.
    const Point p{local.x(), widget->height() - 1 - local.y()};
    const MsgParam mp2 = makeParam(0, keyFlagsOf(event->modifiers()));
    if (event->type() == QEvent::MouseMove) {
        dispatch(window, msg::MouseMove, fromPoint(p), mp2);
        return true;
    }
    const int button = mouseButtonNumber(event->button());
    // Buttons beyond the first three have no message; false leaves the event to the toolkit.
    if (button == 0)
        return false;
    // The program may destroy the window while handling this, so object and widget must not be
    // used after the call.
    dispatch(window, mouseMessage(event->type(), button), fromPoint(p), mp2);
    return true;
}

void installInputFilter() {
    // The application object must exist before this runs. Later calls do nothing, so there is only
    // ever one filter.
    if (inputFilter != nullptr)
        return;
    inputFilter = new InputFilter;
    QApplication::instance()->installEventFilter(inputFilter);
}

bool translateAccelerator(Window topLevel, int keyFlags, int character, int virtualKey) {
    WindowObject* frame = find(topLevel);
    if (frame == nullptr || (frame->kind != Kind::Frame && frame->kind != Kind::Dialog) ||
        frame->accel == nullptr)
        return false;
    if (keyFlags & keyflag::KeyUp)
        return false;
    if ((frame->style & style::Disabled) ||
        (!frame->widget.isNull() && !frame->widget->isEnabled()))
        return false; // a modal dialog is up
    for (const AccelEntry& entry : frame->accel->entries) {
        // Entries are tried one at a time because matchAccelerator returns just the command, while
        // the flags of the matching entry are needed to pick the message. As 0 means no match, a
        // command id must not be 0.
        if (matchAccelerator(AccelTable{0, {entry}}, keyFlags, character, virtualKey) == 0)
            continue;
        Msg message = msg::Command;
        // SysCommand takes precedence when an entry also has the Help flag.
        if (entry.flags & accel::SysCommand)
            message = msg::SysCommand;
        else if (entry.flags & accel::Help)
            message = msg::Help;
        // The handler may destroy the frame or change its table, so the loop is left straight
        // after sending.
        send(topLevel, message, entry.command, makeParam(source::Accelerator, 0));
        return true;
    }
    return false;
}

} // namespace detail

using namespace detail;

// --- Capture --------------------------------------------------------------------

bool captureMouse(Window window) {
    // kNoWindow releases the mouse. An unknown window is refused and leaves the present capture as
    // it was.
    if (window != kNoWindow && find(window) == nullptr)
        return false;
    captureWindow = window;
    return true;
}

Window mouseCapture() {
    if (captureWindow != kNoWindow && find(captureWindow) == nullptr)
        captureWindow = kNoWindow;
    return captureWindow;
}

Point pointerPosition() {
    const QPoint global = QCursor::pos();
    // The same upward y as for windows: on a screen 1080 high, the top row is 1079.
    return Point{global.x(), screenSize().cy - 1 - global.y()};
}

// --- Accelerators ---------------------------------------------------------------
bool setAccelTable(Window frame, const AccelTable* table) {
    WindowObject* object = find(frame);
    if (object == nullptr || (object->kind != Kind::Frame && object->kind != Kind::Dialog))
        return false;
    // Only the pointer is stored, so the table must outlive its use by the frame. Null takes the
    // accelerators away.
    object->accel = table;
    return true;
}

const AccelTable* accelTable(Window frame) {
    WindowObject* object = find(frame);
    return object == nullptr ? nullptr : object->accel;
}

// Returns the command of the first entry that matches, so order matters when entries overlap.
int matchAccelerator(const AccelTable& table, int keyFlags, int character, int virtualKey) {
    const int pressed = keyFlags & (keyflag::Shift | keyflag::Ctrl | keyflag::Alt);
    for (const AccelEntry& entry : table.entries) {
        int wanted = 0;
        if (entry.flags & accel::Shift)
            wanted |= keyflag::Shift;
        if (entry.flags & accel::Control)
            wanted |= keyflag::Ctrl;
        if (entry.flags & accel::Alt)
            wanted |= keyflag::Alt;
        if (entry.flags & accel::VirtualKey) {
            // Virtual keys need exactly the modifiers asked for: an entry for F3 does not match
            // Shift+F3.
            if (virtualKey == 0 || entry.key != virtualKey || pressed != wanted)
                continue;
            return entry.command;
        }
        if (!(keyFlags & keyflag::Char) || character == 0)
            continue;
        // For characters, Shift is part of the character unless asked for.
        const int mask = keyflag::Ctrl | keyflag::Alt | (wanted & keyflag::Shift);
        // With Ctrl+Shift held (0x18) and an entry asking for Ctrl, the mask 0x30 leaves 0x10,
        // which matches. The Shift still shows in the character, so an entry for 'c' meets 'C' and
        // needs AnyCase.
        if ((pressed & mask) != wanted)
            continue;
        int key = entry.key;
        int typed = character;
        if (entry.flags & accel::AnyCase) {
            key = std::tolower(key);
            typed = std::tolower(typed);
        }
        if (key == typed)
            return entry.command;
    }
    return 0;
}

} // namespace winsys
