// Windows, classes, procedures, sending and posting, timers and the loop.
#include "winsys/core_internal.h"

#include "winsys/dialog.h"
#include "winsys/testing.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace winsys {
namespace detail {

namespace {

// New handles count up from here, so the fixed handles 0, 1 and 2 are never found in the window
// table. Code that accepts the desktop or object window as a parent has to test for it before it
// calls find.
constexpr Window kFirstHandle = 16;
// Length of one wait in the polling loops. The conditions they wait for come from outside and
// signal nothing, so they are asked again after at most about this long.
constexpr int kWaitSliceMs = 2;
// A paint region of more parts than this is painted as one rectangle.
constexpr std::size_t kMaxPaintParts = 16;
// Window words are 4 bytes each, at byte indexes 0, 4, 8, ...; frames,
// dialogs and controls have four of them.
constexpr int kWindowWordBytes = 4;
// newObject gives this many words to each new window. createWindow then replaces them with the
// number the registered class asked for, so a class registered with 0 bytes has no words at all.
constexpr std::size_t kBuiltInWindowWords = 4;

// What registerClass stores under a class name. createWindow copies the values into the window, so
// registering the name again changes later windows but not those that exist.
struct ClassInfo {
    WindowProc proc = nullptr;
    std::uint32_t classStyle = 0;
    int windowDataBytes = 0;
};

// A window of a registered class has the whole words its class's bytes hold.
std::size_t classWindowWords(int windowDataBytes) {
    // Bytes that do not fill a word are dropped: 10 bytes give 10 / 4 = 2 words, at indexes 0 and
    // 4. Zero or a negative count gives none.
    return windowDataBytes > 0 ? static_cast<std::size_t>(windowDataBytes / kWindowWordBytes) : 0;
}

// The slot of the word at a byte index; false when no word of the window
// begins there.
bool findWindowWord(const WindowObject& object, int index, std::size_t& slot) {
    // The index counts bytes, not words. With four words, index 8 gives slot 2, index 6 is refused
    // because it lies inside a word, and index 16 is refused because slot 4 is past the end. slot
    // may have been written even when the answer is false, so callers look at the answer first.
    if (index < 0 || index % kWindowWordBytes != 0)
        return false;
    slot = static_cast<std::size_t>(index / kWindowWordBytes);
    return slot < object.words.size();
}

// The window table.  The mutex guards the map itself; the objects are touched
// only by the window thread.
std::recursive_mutex tableMutex;
// The map owns each object through a pointer, so an object keeps its address while others are
// added or removed. A pointer from find stays good until destroyWindow takes that window's entry
// out.
std::map<Window, std::unique_ptr<WindowObject>> windows;
Window nextHandle = kFirstHandle;
std::map<std::string, ClassInfo> classes;

// Set by initialise to the thread that called it, before sessionRunning becomes true. Each layer
// call that has to choose between acting directly and handing itself over compares against it.
std::thread::id windowThreadId;
std::atomic<bool> sessionRunning{false};
TopLevelObserver* observer = nullptr;
// May still name a window that is gone: mouseCapture and the input filter look the handle up and
// reset it when they find nothing.
Window captureWindow = kNoWindow;

// One flag per thread. A procedure sets it through passToToolkit to say that the toolkit should
// handle the event itself, which its plain result of 0 could not tell apart from an ordinary
// answer.
thread_local bool toolkitHandling = false;

// Messages sent from other threads wait here for the window thread.
struct SentMessage {
    // The record lives on the stack of the waiting sender, and the inbox holds only a pointer to
    // it. When call is set, the window thread runs that and ignores the message fields.
    Window window = kNoWindow;
    Msg msg = 0;
    MsgParam mp1 = 0;
    MsgParam mp2 = 0;
    MsgResult result = 0;
    bool done = false;
    const std::function<void()>* call = nullptr; // a layer call made for another thread
};
// Guards the inbox and also result and done in each record. It is not recursive, so no message may
// be dispatched while it is held.
std::mutex inboxMutex;
std::condition_variable inboxSignal; // a message arrived (window thread waits)
std::condition_variable doneSignal;  // a message was handled (senders wait)
std::deque<SentMessage*> inbox;

int quitCode = 0;
// Remembers a quit that was handled while no main loop was running, so that the next
// runMessageLoop returns at once instead of waiting for a quit that has already passed.
bool quitPosted = false;
// Points to the loop on the stack of runMessageLoop and is null outside it. The dispatcher uses it
// to end the loop when a quit arrives.
QEventLoop* mainLoop = nullptr;

} // namespace

void drainSentMessages();

// Posted messages and the wake-up for sent ones travel as events to one
// object on the window thread.
class PostedMessageEvent : public QEvent {
public:
    // The toolkit hands out the number for this event at the first call, and the static keeps it.
    // Posting and receiving must compare the same number, so it must not be registered again per
    // event.
    static QEvent::Type type() {
        static const int registered = QEvent::registerEventType();
        return static_cast<QEvent::Type>(registered);
    }
    PostedMessageEvent(Window window, Msg msg, MsgParam mp1, MsgParam mp2,
                       void (*release)(MsgParam) = nullptr)
        : QEvent(type()), window(window), msg(msg), mp1(mp1), mp2(mp2), release(release) {}
    // A message that never reached its window gives its block back.
    ~PostedMessageEvent() override {
        // The toolkit deletes a posted event after handling it, and also when it is dropped
        // unhandled. Testing delivered here therefore covers both a window that vanished before
        // its turn and an event that never got one.
        if (!delivered && release != nullptr)
            release(mp1);
    }
    Window window;
    Msg msg;
    MsgParam mp1;
    MsgParam mp2;
    void (*release)(MsgParam);
    bool delivered = false;
};

// Carries no data: it only makes the toolkit's event loop run drainSentMessages. If another drain
// has already emptied the inbox, the late event finds nothing to do.
class SentWakeEvent : public QEvent {
public:
    static QEvent::Type type() {
        static const int registered = QEvent::registerEventType();
        return static_cast<QEvent::Type>(registered);
    }
    SentWakeEvent() : QEvent(type()) {}
};

// Receives the events that post, postQuit and handToWindowThread queue from any thread. The
// toolkit runs an object's posted events on the thread the object belongs to, which is how
// messages change threads here.
class Dispatcher : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == PostedMessageEvent::type()) {
            auto* posted = static_cast<PostedMessageEvent*>(event);
            // A quit never reaches a window procedure, whichever window it was posted to. The code
            // is kept and the running loop is told to end; with no running loop only the flag
            // stays behind for runMessageLoop.
            if (posted->msg == msg::Quit) {
                quitPosted = true;
                quitCode = static_cast<int>(posted->mp1);
                if (mainLoop != nullptr)
                    mainLoop->exit(quitCode);
                return true;
            }
            if (find(posted->window) != nullptr) {
                // Set before the call, because from here on the receiver owns the block in mp1.
                // The window procedure may free it, and the event's destructor must then leave it
                // alone.
                posted->delivered = true;
                dispatch(posted->window, posted->msg, posted->mp1, posted->mp2);
            }
            return true;
        }
        if (event->type() == SentWakeEvent::type()) {
            drainSentMessages();
            return true;
        }
        // Other events, such as the toolkit's own deferred ones, still need the base class.
        return QObject::event(event);
    }
};

// Gives only the modifier bits. keyMessageOf adds the other key flags to them, while mouse
// messages carry them alone in the high half of mp2.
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

namespace {
// Made by initialise on the window thread and null before that, which is why the posting functions
// test it.
Dispatcher* dispatcher = nullptr;

// Maps the toolkit's key to the layer's virtual key, or to 0 when the key has none, as for letters
// and digits. The main Return key becomes Newline and the keypad's becomes Enter, so a program
// that treats them alike has to check both.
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
    // Relies on both sides numbering the function keys in one unbroken run: F5 is four after F1 in
    // the toolkit and so becomes F1 + 4 here.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return vkey::F1 + (key - Qt::Key_F1);
    return 0;
}

} // namespace

// Builds the one form in which key events travel, used both for msg::Char and for the accelerator
// tables. A flag bit tells which of the fields hold something, so a reader tests VirtualKey,
// ScanCode or Char before using the value.
KeyMessage keyMessageOf(const QKeyEvent& event) {
    KeyMessage key;
    key.flags = keyFlagsOf(event.modifiers());
    if (event.type() == QEvent::KeyRelease)
        key.flags |= keyflag::KeyUp;
    // A repeated key press means the key was already down before this event.
    if (event.isAutoRepeat())
        key.flags |= keyflag::PreviousDown;
    key.virtualKey = virtualKeyOf(event.key());
    if (key.virtualKey != 0)
        key.flags |= keyflag::VirtualKey;
    // Only the low 8 bits are kept, because keyParam1 has one byte for the scan code.
    key.scan = static_cast<int>(event.nativeScanCode() & 0xFF);
    if (key.scan != 0)
        key.flags |= keyflag::ScanCode;
    // With Ctrl or Alt the toolkit gives control codes; the character is the
    // letter of the key.
    int character = 0;
    // Ctrl+A gives 'a' and Ctrl+Shift+A gives 'A', whatever the toolkit reports as text. This
    // branch comes first, since the text of such a key would be a control code.
    if ((key.flags & (keyflag::Ctrl | keyflag::Alt)) && event.key() >= Qt::Key_A &&
        event.key() <= Qt::Key_Z) {
        character = 'a' + (event.key() - Qt::Key_A);
        if (key.flags & keyflag::Shift)
            character = character - 'a' + 'A';
    } else if (!event.text().isEmpty() && event.text().at(0).unicode() >= 0x20 &&
               event.text().at(0).unicode() != 0x7F) {
        // Only the first character of the text is taken, and of its converted form only the first
        // byte. The cast to unsigned keeps bytes above 127 from turning into negative numbers.
        const std::string bytes = fromQt(event.text().left(1));
        character = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
    } else if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        // Return, Escape, Tab and Backspace produce control codes as text, which the test above
        // turned away, so their characters are set by hand.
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

// Bits 0 to 15 hold the flags, 16 to 23 the repeat count and 24 to 31 the scan code. Each value is
// cut to its width first, so a large one cannot spill into its neighbour.
MsgParam keyParam1(const KeyMessage& key) {
    return static_cast<MsgParam>(static_cast<std::uint32_t>(key.flags & 0xFFFF) |
                                 (static_cast<std::uint32_t>(key.repeat & 0xFF) << 16) |
                                 (static_cast<std::uint32_t>(key.scan & 0xFF) << 24));
}
// The character goes into the low half and the virtual key into the high half; either is 0 when
// its flag is not set.
MsgParam keyParam2(const KeyMessage& key) {
    return makeParam(key.character, key.virtualKey);
}

namespace {

// Zero stands for a button the layer has no messages for; deliverMouse then reports the event as
// not handled.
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

// Relies on the message numbers lying in groups of three per button: down, up, double click. For
// button 2 a release gives Button1Down + 3 * 1 + 1, which is Button1Down + 4. A type that is
// neither press nor release counts as a double click.
Msg mouseMessage(QEvent::Type type, int button) {
    const Msg base = static_cast<Msg>(msg::Button1Down + 3 * (button - 1));
    if (type == QEvent::MouseButtonPress)
        return base;
    if (type == QEvent::MouseButtonRelease)
        return base + 1;
    return base + 2;
}

// Sends a mouse event to a window in its own coordinates.
bool deliverMouse(Window window, QMouseEvent* event, QPoint globalPos) {
    // Works from the global position, because with a capture the event belongs to another widget
    // than the target. The result says whether a message was sent, and the input filter uses it to
    // decide whether to swallow the event.
    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return false;
    QWidget* widget = object->widget;
    const QPoint local = widget->mapFromGlobal(globalPos);
    // Turns the y axis round between pixels, not edges, hence the - 1: in a window 100 high, the
    // toolkit's row 0 becomes 99 and row 99 becomes 0. During a capture the position can lie
    // outside the window and be negative, which the signed halves read by toPoint allow for.
    const Point p{local.x(), widget->height() - 1 - local.y()};
    const MsgParam mp2 = makeParam(0, keyFlagsOf(event->modifiers()));
    if (event->type() == QEvent::MouseMove) {
        dispatch(window, msg::MouseMove, fromPoint(p), mp2);
        return true;
    }
    const int button = mouseButtonNumber(event->button());
    if (button == 0)
        return false;
    dispatch(window, mouseMessage(event->type(), button), fromPoint(p), mp2);
    return true;
}

// Application-wide filter: the mouse capture and the accelerator tables.
class InputFilter : public QObject {
public:
    // Installed on the application, so it sees events before the widgets do. Returning true keeps
    // the event from its widget; only key presses are matched against accelerators, not releases.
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
        if (captureWindow == kNoWindow || !watched->isWidgetType())
            return false;
        // The capturing window may have been destroyed meanwhile. The capture is dropped and the
        // event goes its normal way.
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
        // When the watched widget is an ancestor of the focus widget in the same top-level window,
        // the key has already been offered to the tables on its first stop. Without this test one
        // key press could run its command again for each parent it climbs through.
        if (focus != nullptr && focus != widget && focus->window() == widget->window() &&
            widget->isAncestorOf(focus))
            return false;
        QWidget* top = widget->window();
        // Accelerators belong to the top-level window, so the lookup uses its handle and not that
        // of the widget with the focus. A top-level widget that carries no handle has none.
        const Window topHandle = handleOf(top);
        if (topHandle == kNoWindow)
            return false;
        const KeyMessage key = keyMessageOf(*event);
        return translateAccelerator(topHandle, key.flags, key.character, key.virtualKey);
    }
};

InputFilter* inputFilter = nullptr;

// A standard icon that is made the first time it is drawn or measured.  The
// menu bar asks for its extension button's icon when it is made, and making
// that icon loads every image plugin to read a PNG file: a cost at the start
// of every program with a menu, for a button that is rarely shown.
class DeferredStandardIcon : public QIconEngine {
public:
    // Only the number of the icon is kept here. Each of the drawing and measuring methods goes
    // through icon(), so whichever the toolkit calls first pays for making it.
    explicit DeferredStandardIcon(QStyle::StandardPixmap which) : which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    // The toolkit copies an icon's engine when a shared icon is about to change. The copy takes
    // along the icon if it was already made.
    QIconEngine* clone() const override { return new DeferredStandardIcon(*this); }

private:
    const QIcon& icon() {
        if (!made_) {
            QStyle* style = QApplication::style();
            // The icon has to come from the style underneath. DeferredIconStyle would answer the
            // same request with another deferred icon, which would ask again in turn without end.
            if (auto* proxy = qobject_cast<QProxyStyle*>(style))
                style = proxy->baseStyle();
            icon_ = style->standardIcon(which_);
            made_ = true;
        }
        return icon_;
    }

    QStyle::StandardPixmap which_;
    QIcon icon_;
    bool made_ = false;
};

// The toolkit's style with the menu bar's extension icon made when needed.
class DeferredIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // A scroll bar's groove and slider are drawn here in flat colours, by
    // plain rectangle fills; its arrows by the style.  The style shades
    // them, and a shaded fill (or a line) that long makes the toolkit start
    // a pool of threads to blend it, about a millisecond at the first one.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The groove and slider go first and the arrows on top, because the flat fill covers the
        // whole bar, including the places of the arrows.
        drawFlatGrooveAndSlider(*bar, painter, widget);
        QStyleOptionSlider arrows = *bar;
        // Narrows a copy of the option to the two arrow buttons, so the base style draws nothing
        // else. With neither wanted the call is left out.
        arrows.subControls &= SC_ScrollBarAddLine | SC_ScrollBarSubLine;
        if (arrows.subControls != SC_None)
            QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
    }

    // The bars paint all of themselves, so what lies under them is never
    // painted first (the toolkit's polish leaves them transparent).
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (qobject_cast<QScrollBar*>(widget) != nullptr)
            widget->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    using QProxyStyle::polish;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        // Only the request without an option is put off, as the deferred icon keeps just the
        // icon's number and could not hand an option on later.
        if (which == SP_ToolBarHorizontalExtensionButton && option == nullptr)
            return QIcon(new DeferredStandardIcon(which));
        return QProxyStyle::standardIcon(which, option, widget);
    }

private:
    void drawFlatGrooveAndSlider(const QStyleOptionSlider& bar, QPainter* painter,
                                 const QWidget* widget) const {
        const QColor window = bar.palette.color(QPalette::Window);
        const bool vertical = bar.orientation == Qt::Vertical;
        const QRect groove = subControlRect(CC_ScrollBar, &bar, SC_ScrollBarGroove, widget);
        // Between the arrows and beside them (the corner of the arrows' row).
        painter->fillRect(bar.rect, window.darker(kGrooveDarker));
        // One line of pixels along the left side of an upright bar, or along the top of a flat
        // one, sets it off from the content beside it.
        painter->fillRect(vertical ? QRect(bar.rect.left(), bar.rect.top(), 1, bar.rect.height())
                                   : QRect(bar.rect.left(), bar.rect.top(), bar.rect.width(), 1),
                          window.darker(kEdgeDarker));
        // With nothing to scroll, or when disabled, the bar shows only its groove.
        if (!(bar.subControls & SC_ScrollBarSlider) || !(bar.state & State_Enabled) ||
            bar.minimum == bar.maximum)
            return;
        const QRect slider =
            subControlRect(CC_ScrollBar, &bar, SC_ScrollBarSlider, widget) & groove;
        // The outline takes one pixel on each side, so a slider needs 3 pixels each way to leave
        // at least one for its face.
        if (slider.width() < 3 || slider.height() < 3)
            return;
        // The pressed and hover shades apply only when the slider is the active part, not when the
        // pointer is on an arrow of the same bar. Pressed wins over hover.
        const bool active = bar.activeSubControls & SC_ScrollBarSlider;
        QColor face = bar.palette.color(QPalette::Button);
        if (active && (bar.state & State_Sunken))
            face = face.darker(kPressedDarker);
        else if (active && (bar.state & State_MouseOver))
            face = face.lighter(kHoverLighter);
        const QColor outline = window.darker(kOutlineDarker);
        const QRect inner = slider.adjusted(1, 1, -1, -1);
        painter->fillRect(inner, face);
        painter->fillRect(QRect(slider.left(), slider.top(), slider.width(), 1), outline);
        painter->fillRect(QRect(slider.left(), slider.bottom(), slider.width(), 1), outline);
        painter->fillRect(QRect(slider.left(), slider.top(), 1, slider.height()), outline);
        painter->fillRect(QRect(slider.right(), slider.top(), 1, slider.height()), outline);
    }

    // Shades of the window colour (percent, as QColor::darker takes them).
    static constexpr int kGrooveDarker = 104;
    static constexpr int kEdgeDarker = 125;
    static constexpr int kOutlineDarker = 140;
    static constexpr int kPressedDarker = 110;
    static constexpr int kHoverLighter = 104;
};

// Runs once after the application exists; a style that is already a proxy is left as it is. A
// fresh style of the same name is made for the wrapper because the proxy takes ownership of its
// base, while the application deletes the style it replaces. If the factory does not know the
// name, the current style stays.
void useDeferredIconStyle() {
    if (qobject_cast<QProxyStyle*>(QApplication::style()) != nullptr)
        return;
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (base != nullptr)
        QApplication::setStyle(new DeferredIconStyle(base));
}

// The widget of every window that is not a toolkit control: it turns the
// toolkit's events into messages and keeps the window's picture.
class HostWidget : public QWidget {
public:
    // The widget knows its window only by handle and looks the object up at every event. It can
    // outlive the object, because destroyWindow removes the table entry at once but lets the
    // widget go later.
    HostWidget(Window handle, QWidget* parent) : QWidget(parent), handle_(handle) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // A click gives the focus through the default procedure, so that a
        // program can see that a click only activates its window.
        setFocusPolicy(Qt::TabFocus);
        // Without tracking, the toolkit reports moves only while a button is held, and programs
        // would miss msg::MouseMove for a free pointer.
        setMouseTracking(true);
    }

protected:
    // The kept picture is shown as it is; only what was invalidated (or is
    // new after a resize) and is now to be shown is painted by the program
    // first, so a part that stays hidden under opaque children is never
    // painted nor even touched in memory.
    void paintEvent(QPaintEvent* event) override {
        WindowObject* object = detail::find(handle_);
        if (object == nullptr)
            return;
        // The picture always has the widget's size. After a change a new one is made, at least 1
        // by 1 since an empty image cannot be painted on, and everything counts as invalid because
        // the new image holds no defined content.
        if (object->backing.size() != size()) {
            object->backing = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
            object->invalid = QRegion(rect());
        }
        const QRegion due = object->invalid & event->region();
        if (!due.isEmpty() && !paintParts(due))
            return;
        // The program has run in between and may have changed or destroyed its window, so the
        // object is looked up again.
        object = detail::find(handle_);
        if (object == nullptr)
            return;
        // One rectangle at a time: under a clip of several rectangles (the
        // parts of a frame its controls leave free) the toolkit blends the
        // picture span by span on a pool of threads it starts for that,
        // where a single rectangle is a plain copy.
        QPainter painter(this);
        for (const QRect& part : event->region()) {
            painter.setClipRect(part);
            painter.drawImage(part.topLeft(), object->backing, part);
        }
    }

    // The program paints each part with its own update rectangle, on the
    // window's background; a region of many small parts is painted as one
    // rectangle around them.  False when the window went away meanwhile.
    bool paintParts(const QRegion& due) {
        WindowObject* object = detail::find(handle_);
        // Taken out before the program paints, not after: when its paint code invalidates
        // something, that new request stays and leads to another round.
        object->invalid -= due;
        const QColor background =
            toQtColour(object->kind == Kind::Dialog ? colour::DialogBackground : colour::Window);
        std::vector<QRect> parts(due.begin(), due.end());
        if (parts.size() > kMaxPaintParts)
            parts.assign(1, due.boundingRect());
        for (const QRect& part : parts) {
            {
                // The inner block ends this painter before the program is called, since an image
                // takes only one active painter at a time.
                QPainter fill(&object->backing);
                fill.fillRect(part, background);
            }
            // paintRect has a value only while msg::Paint is being handled and is emptied after
            // each part, so it marks what the current message is about.
            object->paintRect = part & rect();
            dispatch(handle_, msg::Paint, 0, 0);
            object = detail::find(handle_);
            if (object == nullptr)
                return false;
            object->paintRect = QRect();
        }
        return true;
    }

    void resizeEvent(QResizeEvent* event) override {
        if (WindowObject* object = detail::find(handle_))
            object->invalid = QRegion(rect());
        // The first resize of a widget has no valid old size; the program is told 0 by 0 then. The
        // old size travels in mp1 and the new one in mp2, width in the low half.
        const QSize old = event->oldSize().isValid() ? event->oldSize() : QSize(0, 0);
        dispatch(handle_, msg::Size, makeParam(old.width(), old.height()),
                 makeParam(width(), height()));
        // A frame arranges its parts after its procedure has heard the new size. The lookup is
        // repeated because that procedure may have destroyed the window.
        WindowObject* object = detail::find(handle_);
        if (object != nullptr && object->kind == Kind::Frame)
            layoutFrame(*object);
    }

    void mousePressEvent(QMouseEvent* event) override { mouse(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { mouse(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mouse(event); }
    void mouseMoveEvent(QMouseEvent* event) override { mouse(event); }

    void keyPressEvent(QKeyEvent* event) override { key(event); }
    void keyReleaseEvent(QKeyEvent* event) override { key(event); }

    // mp2 tells the direction: 1 when the window gets the focus, 0 when it loses it.
    void focusInEvent(QFocusEvent*) override { dispatch(handle_, msg::SetFocus, 0, 1); }
    void focusOutEvent(QFocusEvent*) override { dispatch(handle_, msg::SetFocus, 0, 0); }

    void closeEvent(QCloseEvent* event) override {
        // Closing is the program's decision: it hears msg::Close.
        event->ignore();
        // Posted rather than dispatched, so the program decides, and perhaps destroys the window,
        // after the toolkit is done with its close event.
        post(handle_, msg::Close, 0, 0);
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::ActivationChange && isWindow())
            dispatch(handle_, msg::Activate, isActiveWindow() ? 1 : 0, 0);
        // Covers changes made from the desktop, such as a click on the minimise button. When
        // changeFrameState makes the change it has already sent the message and sets this
        // property, so the program does not hear it twice.
        if (event->type() == QEvent::WindowStateChange && isWindow() &&
            !property("winsysStateTold").toBool()) {
            FrameState state = FrameState::Normal;
            if (windowState() & Qt::WindowMinimized)
                state = FrameState::Minimised;
            else if (windowState() & Qt::WindowMaximized)
                state = FrameState::Maximised;
            dispatch(handle_, msg::MinMaxFrame, static_cast<MsgParam>(state), 0);
        }
        QWidget::changeEvent(event);
    }

    void showEvent(QShowEvent* event) override {
        // The program may have changed what it shows while the window was hidden, so the whole
        // picture is painted again.
        if (WindowObject* object = detail::find(handle_))
            object->invalid = QRegion(rect());
        QWidget::showEvent(event);
        if (isWindow())
            considerScreenshot(handle_);
    }

private:
    void mouse(QMouseEvent* event) {
        if (captureWindow != kNoWindow)
            return; // the filter delivered it
        deliverMouse(handle_, event, event->globalPosition().toPoint());
    }

    void key(QKeyEvent* event) {
        const KeyMessage key = keyMessageOf(*event);
        const MsgResult handled = dispatch(handle_, msg::Char, keyParam1(key), keyParam2(key));
        // A result of 0 means the program did not use the key. Ignoring the event lets the toolkit
        // offer it to the parent widget, which sends its own msg::Char.
        if (handled == 0)
            event->ignore();
    }

    Window handle_;
};

} // namespace

// A top-level dialog stays above its owner's window on the desktop; it goes
// with the owner's window only through destroyWindow, which asks first.
void keepAboveOwner(QWidget* widget, Window owner) {
    QWidget* ownerWidget = widgetOf(owner);
    QWidget* target = ownerWidget != nullptr ? ownerWidget->window() : nullptr;
    // Nothing to do when the owner lies inside the dialog itself or when the dialog already hangs
    // on the right window. The second case matters because setting a parent again would hide and
    // show the dialog for nothing.
    if (target == widget || widget->parentWidget() == target)
        return;
    // Setting a new parent hides the widget and can move it, so its visibility and geometry are
    // noted first and put back afterwards.
    const bool shown = widget->isVisible();
    const QRect geometry = widget->geometry();
    widget->setParent(target, (widget->windowFlags() & ~Qt::WindowType_Mask) |
                                  (target != nullptr ? Qt::Dialog : Qt::Window));
    widget->setGeometry(geometry);
    if (shown)
        widget->show();
}

QWidget* makeHostWidget(WindowObject& object, QWidget* parent) {
    auto* widget = new HostWidget(object.handle, parent);
    return widget;
}

// --- Table ---------------------------------------------------------------

WindowObject* find(Window window) {
    // The lock covers only the lookup. The pointer returned is for use on the window thread, and
    // must be fetched again after anything that can run a window procedure, since that may destroy
    // the window.
    std::lock_guard lock(tableMutex);
    auto found = windows.find(window);
    return found == windows.end() ? nullptr : found->second.get();
}

// The handle is stored as a property on the widget. A widget without it, such as an inner part of
// a toolkit control, gives kNoWindow, and callers then usually climb to its parents.
Window handleOf(const QObject* widget) {
    if (widget == nullptr)
        return kNoWindow;
    const QVariant value = widget->property("winsysHandle");
    return value.isValid() ? static_cast<Window>(value.toUInt()) : kNoWindow;
}

WindowObject* findByWidget(const QObject* widget) {
    return find(handleOf(widget));
}

// Enters a bare object in the table, without procedure or widget; until those are set, dispatch
// answers 0 for it. The caller adds them and calls attachWidget to link the widget back to the
// handle.
WindowObject& newObject(Kind kind, const std::string& className, Window parent, Window owner,
                        int id, std::uint32_t windowStyle) {
    std::lock_guard lock(tableMutex);
    auto object = std::make_unique<WindowObject>();
    object->handle = nextHandle++;
    object->kind = kind;
    object->className = className;
    object->parent = parent;
    object->owner = owner;
    object->id = id;
    object->style = windowStyle;
    object->words.assign(kBuiltInWindowWords, 0);
    WindowObject& ref = *object;
    windows.emplace(ref.handle, std::move(object));
    return ref;
}

void attachWidget(WindowObject& object, QWidget* widget) {
    object.widget = widget;
    widget->setProperty("winsysHandle", static_cast<uint>(object.handle));
}

QWidget* widgetOf(Window window) {
    WindowObject* object = find(window);
    return object == nullptr ? nullptr : object->widget.data();
}

// The height that positions of this window are measured against: the screen for top-level windows,
// the parent's widget for others, and 0 when the parent has no widget.
int parentHeight(const WindowObject& object) {
    if (object.parent == kDesktopWindow || object.parent == kNoWindow ||
        object.parent == kObjectWindow)
        return screenSize().cy;
    QWidget* parent = widgetOf(object.parent);
    return parent == nullptr ? 0 : parent->height();
}

// Both systems share x, but the layer measures y from the bottom. In a parent 100 high, left 10,
// bottom 20, right 40, top 50 becomes x 10, y 100 - 50 = 50, width 30, height 30. fromQtRect
// undoes exactly this, given the same height.
QRect toQtRect(const Rect& rect, int height) {
    return QRect(rect.left, height - rect.top, rect.width(), rect.height());
}

Rect fromQtRect(const QRect& rect, int height) {
    return Rect{rect.x(), height - rect.y() - rect.height(), rect.x() + rect.width(),
                height - rect.y()};
}

// The single place where a message meets a window's procedure on the window thread. A missing
// window or procedure answers 0, so callers cannot tell that from a procedure that returned 0.
MsgResult dispatch(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    WindowObject* object = find(window);
    if (object == nullptr || object->proc == nullptr)
        return 0;
    return object->proc(window, message, mp1, mp2);
}

void notifyOwner(Window control, int code, MsgParam mp2) {
    WindowObject* object = find(control);
    if (object == nullptr)
        return;
    // A control without an owner reports to its parent. The message carries the control's id in
    // the low half and the notification code in the high half.
    const Window owner = object->owner != kNoWindow ? object->owner : object->parent;
    send(owner, msg::Control, makeParam(object->id, code), mp2);
}

// Meant to be returned directly from a procedure: the flag carries the request and the 0 is only a
// filler. Whoever calls the procedure clears the flag beforehand and reads it afterwards, or a
// stale value would count.
MsgResult passToToolkit() {
    toolkitHandling = true;
    return 0;
}
bool toolkitHandlingAsked() {
    return toolkitHandling;
}
void resetToolkitHandling(bool value) {
    toolkitHandling = value;
}

// Program text is converted to UTF-8 first, which is what the toolkit's string reads; fromQt goes
// the other way. Text has to pass through this pair, or characters outside ASCII would be misread.
QString toQt(const std::string& text) {
    return QString::fromStdString(platform::ToUtf8(text));
}
std::string fromQt(const QString& text) {
    return platform::FromUtf8(text.toStdString());
}

// Turns the layer's ~ mark into the toolkit's & mark. Real ampersands are doubled first, otherwise
// they would be taken for marks. '~Cut & ~Paste' becomes '&Cut && Paste': only the first tilde
// marks a letter, later ones are dropped.
QString mnemonicText(const std::string& text) {
    QString converted = toQt(text);
    converted.replace(QLatin1Char('&'), QLatin1String("&&"));
    const int tilde = converted.indexOf(QLatin1Char('~'));
    if (tilde >= 0)
        converted[tilde] = QLatin1Char('&');
    converted.remove(QLatin1Char('~'));
    return converted;
}

void topLevelCreated(Window window) {
    if (observer != nullptr)
        observer->created(window);
}

void topLevelTextChanged(Window window) {
    if (observer != nullptr)
        observer->textChanged(window);
}

// --- Sent messages from other threads ------------------------------------

void drainSentMessages() {
    // Handles waiting messages until the inbox is empty, including those that arrive meanwhile. It
    // must run on the window thread, and any code that blocks that thread has to call it, or
    // senders would wait on.
    for (;;) {
        SentMessage* message = nullptr;
        {
            std::lock_guard lock(inboxMutex);
            if (inbox.empty())
                return;
            message = inbox.front();
            // Taken out under the lock, but handled without it: the procedure may run for long or
            // drain the inbox again itself, and other threads must be able to add messages.
            inbox.pop_front();
        }
        MsgResult result = 0;
        if (message->call != nullptr)
            (*message->call)();
        else
            result = dispatch(message->window, message->msg, message->mp1, message->mp2);
        {
            std::lock_guard lock(inboxMutex);
            // Once done is set and the lock is released, the sender may return and its record is
            // gone, so nothing here touches the message after that. All senders share one signal,
            // so all are woken and each checks its own record.
            message->result = result;
            message->done = true;
        }
        doneSignal.notify_all();
    }
}

// Lets the senders still in the inbox go with a result of 0 when the session ends.
void failPendingSends() {
    std::lock_guard lock(inboxMutex);
    for (SentMessage* message : inbox) {
        message->result = 0;
        message->done = true;
    }
    inbox.clear();
    doneSignal.notify_all();
}

} // namespace detail

using namespace detail;

// --- Session -----------------------------------------------------------------

namespace {

// The toolkit keeps runtime files under XDG_RUNTIME_DIR; a scratch home that
// names one that is not there yet gets it, private to the user.
void prepareRuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return;
    std::error_code error;
    const std::filesystem::path path(runtime);
    if (std::filesystem::exists(path, error))
        return;
    // Permissions are set only when the directory was really created here; one that exists keeps
    // its own. Errors are swallowed, and the toolkit is left to deal with a directory it cannot
    // use.
    if (std::filesystem::create_directories(path, error))
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
}

} // namespace

// Sets up the session on the calling thread, which becomes the window thread. A second call during
// a session changes nothing and answers true.
bool initialise(int* argc, char** argv) {
    if (sessionRunning.load())
        return true;
    prepareRuntimeDirectory();
    if (QApplication::instance() == nullptr) {
        // These are static because the application object keeps referring to the count and the
        // array as long as it lives. The same holds for arguments the caller passes.
        static int defaultArgc = 1;
        static char defaultName[] = "talvorn";
        static char* defaultArgv[] = {defaultName, nullptr};
        int* useArgc = argc != nullptr ? argc : &defaultArgc;
        char** useArgv = argv != nullptr ? argv : defaultArgv;
        new QApplication(*useArgc, useArgv);
    }
    // An application object that already existed may be of a kind without widgets, and windows
    // cannot be made with it.
    if (qobject_cast<QApplication*>(QApplication::instance()) == nullptr)
        return false;
    // The loop ends through msg::Quit. Otherwise the toolkit would end it by itself when the last
    // window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    useDeferredIconStyle();
    windowThreadId = std::this_thread::get_id();
    dispatcher = new Dispatcher;
    inputFilter = new InputFilter;
    QApplication::instance()->installEventFilter(inputFilter);
    // Set last, so that another thread that sees a running session also finds the dispatcher and
    // the window thread's id in place.
    sessionRunning = true;
    return true;
}

void terminate() {
    if (!sessionRunning.load())
        return;
    // Windows go while the session still runs, so their msg::Destroy handlers can use send and
    // post. The list is a copy; a window that already went along with its owner is simply not
    // found.
    for (Window window : topLevelWindows())
        destroyWindow(window);
    // The flag falls before the waiting senders are released. A sender that puts its message in
    // just after the inbox was cleared then sees the flag and does not wait.
    sessionRunning = false;
    failPendingSends();
    QApplication::processEvents();
}

bool isWindowThread() {
    return std::this_thread::get_id() == windowThreadId;
}

int runMessageLoop() {
    // A quit may have been handled before the loop began, for instance by processPendingMessages
    // during start-up.
    if (quitPosted) {
        quitPosted = false;
        return quitCode;
    }
    QEventLoop loop;
    mainLoop = &loop;
    const int code = loop.exec();
    mainLoop = nullptr;
    // The quit that ended the loop also set this flag. If it stayed, the next call would return
    // before handling anything.
    quitPosted = false;
    return code;
}

// The quit goes through the same queue as posted messages, so those posted before it are still
// handled first. It may be called from any thread.
void postQuit(int code) {
    if (dispatcher != nullptr)
        QCoreApplication::postEvent(dispatcher,
                                    new PostedMessageEvent(kNoWindow, msg::Quit, code, 0));
}

void processPendingMessages() {
    // Posted messages go first, then the toolkit's own events such as input and painting, then
    // messages sent from other threads.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents(QEventLoop::AllEvents);
    drainSentMessages();
}

bool processMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
    // The predicate is asked once per round: one with side effects keeps
    // its answer.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (done())
            return true;
        // The condition comes before the time limit: with a timeout of 0 it is asked once and no
        // event is handled.
        if (timer.elapsed() >= timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, kWaitSliceMs);
        drainSentMessages();
        QThread::msleep(1);
    }
}

// --- Classes and creation ----------------------------------------------------

bool registerClass(const std::string& name, WindowProc proc, std::uint32_t classStyle,
                   int windowDataBytes) {
    if (name.empty() || proc == nullptr || isControlClass(name))
        return false;
    classes[name] = ClassInfo{proc, classStyle, windowDataBytes};
    return true;
}

Window createWindow(Window parent, const std::string& className, const std::string& text,
                    std::uint32_t windowStyle, int x, int y, int cx, int cy, Window owner, int id,
                    void* createData) {
    // Must run on the window thread, since widgets may only be made there. It returns kNoWindow if
    // the session is not running, the parent or class is unknown, or the program refuses
    // msg::Create.
    if (!sessionRunning.load())
        return kNoWindow;
    if (parent == kNoWindow)
        parent = kDesktopWindow;
    if (parent != kDesktopWindow && parent != kObjectWindow && find(parent) == nullptr)
        return kNoWindow;
    // Built-in controls take their own path; nothing below, such as msg::Create or the window
    // words, is done for them here.
    if (isControlClass(className)) {
        WindowObject* control =
            createControl(parent, className, text, windowStyle, x, y, cx, cy, owner, id);
        return control == nullptr ? kNoWindow : control->handle;
    }
    auto found = classes.find(className);
    if (found == classes.end())
        return kNoWindow;
    // The order below matters: procedure, words, text and widget are in place before msg::Create,
    // so the program can already use its window while handling it.
    WindowObject& object = newObject(Kind::Generic, className, parent, owner, id, windowStyle);
    object.proc = found->second.proc;
    object.classStyle = found->second.classStyle;
    object.words.assign(classWindowWords(found->second.windowDataBytes), 0);
    object.text = text;
    QWidget* parentWidget =
        (parent == kDesktopWindow || parent == kObjectWindow) ? nullptr : widgetOf(parent);
    QWidget* widget = makeHostWidget(object, parentWidget);
    attachWidget(object, widget);
    // Kept as a copy because object is a reference that no longer holds once msg::Create has run
    // and perhaps destroyed the window.
    const Window handle = object.handle;
    const int height = parentWidget != nullptr ? parentWidget->height() : screenSize().cy;
    widget->setGeometry(toQtRect(Rect{x, y, x + cx, y + cy}, height));
    if (parentWidget == nullptr)
        widget->setWindowTitle(toQt(text));
    // Any result but 0 refuses the window, which is then destroyed in the usual way and so still
    // hears msg::Destroy. The window is not shown yet at this point.
    if (dispatch(handle, msg::Create, fromPointer(createData), 0) != 0) {
        destroyWindow(handle);
        return kNoWindow;
    }
    // The program may also have destroyed its window itself while creating it; widget must not be
    // touched then.
    if (find(handle) == nullptr)
        return kNoWindow;
    if (windowStyle & style::Disabled)
        widget->setEnabled(false);
    if (windowStyle & style::Visible)
        widget->show();
    // Told last, when the window is complete and, if its style says so, shown. An observer can ask
    // for its text and position right away.
    if (parentWidget == nullptr)
        topLevelCreated(handle);
    return handle;
}

bool destroyWindow(Window window) {
    // The pattern of the calls that may come from any thread: run the same call on the window
    // thread and wait for it. If the session is over the call is not made and result keeps its
    // initial value, here false.
    if (!isWindowThread()) {
        bool result{};
        callOnWindowThread([&] { result = destroyWindow(window); });
        return result;
    }

    WindowObject* object = find(window);
    // The flag stops a second round when a msg::Destroy handler, or an observer, destroys the same
    // window again.
    if (object == nullptr || object->destroying)
        return false;
    object->destroying = true;
    // The program hears of the end while its children and their contents still exist, so it can
    // read them one last time.
    dispatch(window, msg::Destroy, 0, 0);
    for (Window child : childrenOf(window))
        destroyWindow(child);
    // Windows this one owns go with it (dialogs, the frame's own controls).
    for (Window other : topLevelWindows()) {
        // Each handle is looked up again, since destroying one dialog may have taken others with
        // it. Only dialogs go with their owner here; a window of a registered class with this
        // owner stays.
        WindowObject* owned = find(other);
        if (owned != nullptr && owned->owner == window && owned->kind == Kind::Dialog)
            destroyWindow(other);
    }
    // Handlers have run since the first lookup, so the old pointer is not used any further.
    object = find(window);
    if (object == nullptr)
        return true;
    const bool topLevel = object->parent == kDesktopWindow || object->parent == kObjectWindow;
    if (topLevel && observer != nullptr)
        observer->destroyed(window);
    if (captureWindow == window)
        captureWindow = kNoWindow;
    // A window may be destroyed from its own timer's tick: the timers go
    // once that tick is over.
    for (auto& [id, timer] : object->timers) {
        timer->stop();
        // Ownership leaves the table before the deferred delete, or clearing the map would delete
        // the timer at once, possibly within its own signal.
        timer.release()->deleteLater();
    }
    object->timers.clear();
    // A dialog that is being run has its own nested loop. Marking it dismissed and ending the loop
    // lets the call that waits in it return.
    if (object->loop != nullptr) {
        object->dismissed = true;
        object->loop->exit(0);
    }
    QPointer<QWidget> widget = object->borrowedWidget ? nullptr : object->widget;
    // A borrowed widget belongs to someone else: it only loses its handle and is neither hidden
    // nor deleted.
    if (object->borrowedWidget && !object->widget.isNull())
        object->widget->setProperty("winsysHandle", QVariant());
    // The entry leaves the table under the lock, but the object itself is freed at the end of the
    // function, without it.
    std::unique_ptr<WindowObject> owned;
    {
        std::lock_guard lock(tableMutex);
        auto found = windows.find(window);
        owned = std::move(found->second);
        windows.erase(found);
    }
    if (!widget.isNull()) {
        widget->setProperty("winsysHandle", QVariant());
        // Hiding can cause further events, such as a loss of focus. The table entry is already
        // gone, so they reach no procedure. The delete is deferred because this call may come from
        // one of the widget's own event handlers.
        widget->hide();
        widget->deleteLater();
    }
    return true;
}

bool isWindow(Window window) {
    return find(window) != nullptr;
}

// --- Procedures -----------------------------------------------------------------

MsgResult defaultWindowProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return 0;
    switch (message) {
    case msg::Paint: {
        // A window that does not paint shows its background.
        auto painter = beginPaint(window);
        if (painter)
            painter->fillRect(painter->updateRect(), colour::Window);
        return 0;
    }
    case msg::Close:
        // Closing ends the program's loop unless the window's procedure handles msg::Close itself.
        // A secondary window that should only disappear must therefore not pass this message on.
        postQuit(0);
        return 0;
    case msg::Button1Down:
    case msg::Button2Down:
    case msg::Button3Down:
        // A click activates the window and gives it the focus.
        if (object->kind == Kind::Generic && focusWindow() != window)
            setFocus(window);
        return 0;
    default:
        (void)mp1;
        (void)mp2;
        return 0;
    }
}

MsgResult callProc(WindowProc proc, Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (proc == nullptr)
        return 0;
    return proc(window, message, mp1, mp2);
}

// Returns the procedure that was in place, which the new one should keep and call through callProc
// for messages it does not handle. Null means nothing was replaced, or that the window had no
// procedure before.
WindowProc subclassWindow(Window window, WindowProc proc) {
    WindowObject* object = find(window);
    if (object == nullptr || proc == nullptr)
        return nullptr;
    WindowProc previous = object->proc;
    object->proc = proc;
    return previous;
}

WindowProc windowProc(Window window) {
    WindowObject* object = find(window);
    return object == nullptr ? nullptr : object->proc;
}

namespace detail {

// Hands a message (or a layer call) to the window thread and waits until it
// has been handled there.
MsgResult handToWindowThread(SentMessage& sent) {
    {
        std::lock_guard lock(inboxMutex);
        // The record stays on this thread's stack; the function does not return normally before
        // the window thread has marked it done.
        inbox.push_back(&sent);
    }
    // Two wake-ups, because the window thread can wait in two ways: the signal reaches it in
    // waitLettingSentThrough or stop, and the event reaches it in the toolkit's loop.
    inboxSignal.notify_all();
    QCoreApplication::postEvent(dispatcher, new SentWakeEvent);
    std::unique_lock lock(inboxMutex);
    doneSignal.wait(lock, [&] { return sent.done || !sessionRunning.load(); });
    if (!sent.done) {
        // Reached when the session ended first. A record still in the inbox is taken out, because
        // it ceases to exist when the sender returns.
        auto mine = std::find(inbox.begin(), inbox.end(), &sent);
        if (mine != inbox.end())
            inbox.erase(mine);
        return 0;
    }
    return sent.result;
}

// Blocks until the call has run, so the call may refer to the caller's local variables. On the
// window thread it runs directly, as waiting there for itself would never end.
bool callOnWindowThread(const std::function<void()>& call) {
    if (!sessionRunning.load())
        return false;
    if (isWindowThread()) {
        call();
        return true;
    }
    SentMessage sent;
    sent.call = &call;
    handToWindowThread(sent);
    return sent.done;
}

} // namespace detail

MsgResult send(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (!sessionRunning.load())
        return 0;
    if (isWindowThread())
        return dispatch(window, message, mp1, mp2);
    // Spares the wait for a window that does not exist. It may still vanish before its turn;
    // dispatch then answers 0.
    if (!isWindow(window))
        return 0;
    SentMessage sent{window, message, mp1, mp2, 0, false};
    return handToWindowThread(sent);
}

// Returns at once; true means only that the message was queued. A window destroyed before the
// message's turn never gets it.
bool post(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (!sessionRunning.load() || dispatcher == nullptr || !isWindow(window))
        return false;
    QCoreApplication::postEvent(dispatcher, new PostedMessageEvent(window, message, mp1, mp2));
    return true;
}

// For messages whose mp1 owns a block. Either the window gets the message and with it the block,
// or release is called: right here when nothing could be queued, otherwise by the event when it is
// destroyed undelivered. The caller must not free the block itself in either case.
bool postWithBlock(Window window, Msg message, MsgParam mp1, MsgParam mp2,
                   void (*release)(MsgParam mp1)) {
    if (!sessionRunning.load() || dispatcher == nullptr || !isWindow(window)) {
        if (release != nullptr)
            release(mp1);
        return false;
    }
    QCoreApplication::postEvent(dispatcher,
                                new PostedMessageEvent(window, message, mp1, mp2, release));
    return true;
}

// Waits for a condition another thread will fulfil. On the window thread it keeps answering sent
// messages, since that other thread may be stuck in send and unable to fulfil the condition until
// it is answered. Posted messages and input are not handled meanwhile.
bool waitLettingSentThrough(const std::function<bool()>& ready, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (isWindowThread())
            drainSentMessages();
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock lock(inboxMutex);
        // The wait is short because nothing signals a change of the condition; a newly sent
        // message ends it early.
        inboxSignal.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs),
                             [] { return !inbox.empty(); });
    }
}

bool FlagSemaphore::waitForClear(int timeoutMs) {
    return waitLettingSentThrough([this] { return !isSet(); }, timeoutMs);
}

// --- Threads with queues ------------------------------------------------------

struct MessageQueueThread::State {
    struct Entry {
        Msg msg;
        MsgParam mp1;
        MsgParam mp2;
    };
    // Guards the queue and quit. finished is atomic instead, so that stop can poll it without this
    // lock.
    mutable std::mutex mutex;
    std::condition_variable signal;
    std::deque<Entry> queue;
    bool quit = false;
    bool running = false;
    std::atomic<bool> finished{false};
    Handler handler;
    std::thread thread;
};

MessageQueueThread::MessageQueueThread() : state_(std::make_unique<State>()) {}

MessageQueueThread::~MessageQueueThread() {
    stop();
}

bool MessageQueueThread::start(Handler handler) {
    // One thread at a time: a running one must be stopped before a new start. An empty handler is
    // refused, since calling it would throw in the new thread.
    if (state_->running || !handler)
        return false;
    state_->handler = std::move(handler);
    state_->quit = false;
    state_->finished = false;
    try {
        // The thread gets a plain pointer to the state, which the object owns. That holds because
        // the destructor stops and joins the thread before the state goes.
        state_->thread = std::thread([state = state_.get()] {
            for (;;) {
                State::Entry entry{};
                {
                    std::unique_lock lock(state->mutex);
                    state->signal.wait(lock, [&] { return state->quit || !state->queue.empty(); });
                    // Quit is tested before the queue, so entries still waiting are not handled
                    // but left for stop to pass on.
                    if (state->quit) {
                        state->finished = true;
                        return;
                    }
                    entry = state->queue.front();
                    state->queue.pop_front();
                }
                // Called without the lock, so the handler can post to its own queue and others can
                // post while it works.
                state->handler(entry.msg, entry.mp1, entry.mp2);
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    state_->running = true;
    return true;
}

// Refused before start and once stop has begun; the caller then still owns whatever the parameters
// refer to.
bool MessageQueueThread::post(Msg message, MsgParam mp1, MsgParam mp2) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->running || state_->quit)
            return false;
        state_->queue.push_back({message, mp1, mp2});
    }
    state_->signal.notify_one();
    return true;
}

void MessageQueueThread::stop() {
    // Entries that were not handled are dropped here. Where parameters own memory, the form with a
    // leftover handler is the one that lets the caller free it.
    stop(Handler());
}

void MessageQueueThread::stop(const Handler& leftover) {
    if (!state_ || !state_->running)
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->quit = true;
    }
    state_->signal.notify_all();
    // The thread may be sending to a window right now: keep handling sent
    // messages until it has left its loop.
    while (!state_->finished.load()) {
        // Joining straight away could block for ever: the handler may be waiting in send for this
        // very thread to answer. The entry being handled is always finished first.
        if (isWindowThread())
            drainSentMessages();
        std::unique_lock lock(inboxMutex);
        inboxSignal.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs));
    }
    state_->thread.join();
    state_->running = false;
    std::deque<State::Entry> left;
    {
        std::lock_guard lock(state_->mutex);
        // Taken out under the lock and handed over after it, in the order they were posted and on
        // the thread that called stop, not on the ended one.
        left.swap(state_->queue);
    }
    if (leftover)
        for (const State::Entry& entry : left)
            leftover(entry.msg, entry.mp1, entry.mp2);
}

bool MessageQueueThread::running() const {
    return state_ && state_->running;
}

std::size_t MessageQueueThread::pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

// --- Relations and positions ------------------------------------------------

Window parentOf(Window window) {
    WindowObject* object = find(window);
    return object == nullptr ? kNoWindow : object->parent;
}

Window ownerOf(Window window) {
    WindowObject* object = find(window);
    return object == nullptr ? kNoWindow : object->owner;
}

void setOwner(Window window, Window owner) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return;
    object->owner = owner;
    // Only a dialog that is a window of its own is moved along to the new owner's window; for
    // others the owner is just recorded.
    if (!object->widget.isNull() && object->widget->isWindow() && object->kind == Kind::Dialog)
        keepAboveOwner(object->widget, owner);
}

int windowId(Window window) {
    WindowObject* object = find(window);
    return object == nullptr ? 0 : object->id;
}

void setWindowId(Window window, int id) {
    if (WindowObject* object = find(window))
        object->id = id;
}

// Returns a copy in order of handles, which is the order of creation. Callers can thus destroy
// windows while they go through it.
std::vector<Window> childrenOf(Window parent) {
    std::vector<Window> children;
    std::lock_guard lock(tableMutex);
    for (const auto& [handle, object] : windows)
        if (object->parent == parent)
            children.push_back(handle);
    return children;
}

// Looks at all direct children before going deeper, so a direct child wins over a deeper one with
// the same id. Among direct children with equal ids the oldest is found.
Window childWithId(Window parent, int id) {
    std::vector<Window> level = childrenOf(parent);
    for (Window child : level)
        if (windowId(child) == id)
            return child;
    for (Window child : level)
        if (Window deeper = childWithId(child, id); deeper != kNoWindow)
            return deeper;
    return kNoWindow;
}

std::string windowClass(Window window) {
    WindowObject* object = find(window);
    return object == nullptr ? std::string() : object->className;
}

// Includes windows under the object window as well as those on the desktop.
std::vector<Window> topLevelWindows() {
    std::vector<Window> result;
    std::lock_guard lock(tableMutex);
    for (const auto& [handle, object] : windows)
        if (object->parent == kDesktopWindow || object->parent == kObjectWindow)
            result.push_back(handle);
    return result;
}

Rect windowRect(Window window) {
    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return Rect{};
    // For a top-level window: the window without the desktop's decoration.
    return fromQtRect(object->widget->geometry(), parentHeight(*object));
}

Rect clientRect(Window window) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return Rect{};
    return Rect{0, 0, widget->width(), widget->height()};
}

bool setWindowPos(Window window, int x, int y, int cx, int cy) {
    if (!isWindowThread()) {
        bool result{};
        callOnWindowThread([&] { result = setWindowPos(window, x, y, cx, cy); });
        return result;
    }

    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return false;
    // Position and size are relative to the parent's lower left corner, or the screen's. The flip
    // uses the parent's present height.
    object->widget->setGeometry(toQtRect(Rect{x, y, x + cx, y + cy}, parentHeight(*object)));
    return true;
}

bool moveWindow(Window window, int x, int y) {
    const Rect rect = windowRect(window);
    return setWindowPos(window, x, y, rect.width(), rect.height());
}

bool sizeWindow(Window window, int cx, int cy) {
    const Rect rect = windowRect(window);
    // Keep the top edge where it is, as a window sized from its top would.
    return setWindowPos(window, rect.left, rect.top - cy, cx, cy);
}

Size screenSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return Size{1024, 768};
    return Size{screen->geometry().width(), screen->geometry().height()};
}

// Goes through the toolkit's global coordinates in two steps, and either end may be the desktop.
// With a screen 1000 high, desktop y 0 is global row 999. If a window has no widget the point
// comes back unchanged.
Point mapPoint(Window from, Window to, Point p) {
    const int screenHeight = screenSize().cy;
    QPoint global(p.x, screenHeight - 1 - p.y);
    if (from != kDesktopWindow) {
        QWidget* widget = widgetOf(from);
        if (widget == nullptr)
            return p;
        global = widget->mapToGlobal(QPoint(p.x, widget->height() - 1 - p.y));
    }
    if (to == kDesktopWindow)
        return Point{global.x(), screenHeight - 1 - global.y()};
    QWidget* target = widgetOf(to);
    if (target == nullptr)
        return p;
    const QPoint local = target->mapFromGlobal(global);
    return Point{local.x(), target->height() - 1 - local.y()};
}

Window windowFromPoint(Point screenPoint) {
    const QPoint global(screenPoint.x, screenSize().cy - 1 - screenPoint.y);
    QWidget* widget = QApplication::widgetAt(global);
    // The widget under the point can be an inner part of a control that has no handle; the nearest
    // ancestor with one is the answer.
    while (widget != nullptr) {
        if (Window handle = handleOf(widget); handle != kNoWindow)
            return handle;
        widget = widget->parentWidget();
    }
    return kNoWindow;
}

// --- State ---------------------------------------------------------------------

bool showWindow(Window window, bool visible) {
    if (!isWindowThread()) {
        bool result{};
        callOnWindowThread([&] { result = showWindow(window, visible); });
        return result;
    }

    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return false;
    widget->setVisible(visible);
    // The style bit is kept in step with the widget, since windowStyle answers from the bit alone.
    if (WindowObject* object = find(window)) {
        if (visible)
            object->style |= style::Visible;
        else
            object->style &= ~style::Visible;
    }
    return true;
}

bool isVisible(Window window) {
    QWidget* widget = widgetOf(window);
    // Asks the toolkit and not the style bit: a child marked visible in a hidden parent is not
    // visible.
    return widget != nullptr && widget->isVisible();
}

bool enableWindow(Window window, bool enabled) {
    if (!isWindowThread()) {
        bool result{};
        callOnWindowThread([&] { result = enableWindow(window, enabled); });
        return result;
    }

    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return false;
    object->widget->setEnabled(enabled);
    if (enabled)
        object->style &= ~style::Disabled;
    else
        object->style |= style::Disabled;
    return true;
}

bool isEnabled(Window window) {
    WindowObject* object = find(window);
    // Looks only at the window's own style bit, so a child of a disabled parent still counts as
    // enabled unless it was disabled itself.
    return object != nullptr && !(object->style & style::Disabled);
}

bool setFocus(Window window) {
    if (!isWindowThread()) {
        bool result{};
        callOnWindowThread([&] { result = setFocus(window); });
        return result;
    }

    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return false;
    // The toolkit gives keyboard input only to the active window, so the top-level window is
    // activated first, provided it is shown.
    if (widget->window()->isVisible())
        widget->window()->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    return true;
}

Window focusWindow() {
    QWidget* widget = QApplication::focusWidget();
    while (widget != nullptr) {
        if (Window handle = handleOf(widget); handle != kNoWindow)
            return handle;
        widget = widget->parentWidget();
    }
    return kNoWindow;
}

Window activeWindow() {
    return handleOf(QApplication::activeWindow());
}

bool activateWindow(Window window) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return false;
    widget->window()->activateWindow();
    widget->window()->raise();
    return true;
}

bool setWindowText(Window window, const std::string& text) {
    if (!isWindowThread()) {
        bool result{};
        callOnWindowThread([&] { result = setWindowText(window, text); });
        return result;
    }

    WindowObject* object = find(window);
    if (object == nullptr)
        return false;
    // These kinds keep their text in the object. For controls it goes through setControlText, and
    // windowText makes the same distinction, so the two lists must agree.
    if (object->kind == Kind::Generic || object->kind == Kind::Frame ||
        object->kind == Kind::Dialog || object->kind == Kind::TitleBar) {
        object->text = text;
        if (!object->widget.isNull()) {
            if (object->widget->isWindow())
                object->widget->setWindowTitle(toQt(text));
            object->widget->update();
        }
        // A frame's title is shown by a title bar that is a window of its own and needs the text
        // too.
        if (object->kind == Kind::Frame && object->titleBar != kNoWindow)
            setWindowText(object->titleBar, text);
        // Observers hear of new texts only for windows on the desktop, not for those under the
        // object window.
        if (object->parent == kDesktopWindow)
            topLevelTextChanged(window);
        return true;
    }
    setControlText(*object, text);
    return true;
}

bool setWindowIcon(Window window, std::uint32_t bitmap) {
    QWidget* widget = widgetOf(window);
    QImage* image = bitmapImage(bitmap);
    if (widget == nullptr || image == nullptr || !widget->isWindow())
        return false;
    widget->setWindowIcon(QIcon(QPixmap::fromImage(*image)));
    return true;
}

std::string windowText(Window window) {
    if (!isWindowThread()) {
        std::string result{};
        callOnWindowThread([&] { result = windowText(window); });
        return result;
    }

    WindowObject* object = find(window);
    if (object == nullptr)
        return std::string();
    if (object->kind == Kind::Generic || object->kind == Kind::Frame ||
        object->kind == Kind::Dialog || object->kind == Kind::TitleBar)
        return object->text;
    return controlText(*object);
}

void invalidate(Window window, const Rect* rect) {
    if (!isWindowThread()) {
        callOnWindowThread([&] { invalidate(window, rect); });
        return;
    }

    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return;
    // A null rectangle means the whole window. Any other is flipped and cut to the widget, so
    // parts outside are ignored.
    const QRect area = rect == nullptr
                           ? object->widget->rect()
                           : toQtRect(*rect, object->widget->height()) & object->widget->rect();
    // Both steps are needed: the region tells paintEvent what the program must paint again, and
    // update makes the toolkit send that event. With update alone the old picture would just be
    // shown again.
    object->invalid += area;
    object->widget->update(area);
}

void updateWindow(Window window) {
    if (!isWindowThread()) {
        callOnWindowThread([&] { updateWindow(window); });
        return;
    }

    QWidget* widget = widgetOf(window);
    // Paints at once instead of waiting for the loop, so msg::Paint for the invalid parts in view
    // has been handled on return.
    if (widget != nullptr)
        widget->repaint();
}

void scrollWindow(Window window, int dx, int dy) {
    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return;
    QWidget* widget = object->widget;
    const int width = widget->width();
    const int height = widget->height();
    // Without a picture, or when everything moves out of view, nothing can be reused and the whole
    // window is painted again.
    if (object->backing.isNull() || std::abs(dx) >= width || std::abs(dy) >= height) {
        invalidate(window);
        return;
    }
    // Move the kept picture (y grows upwards for the program).
    QImage moved = object->backing.copy();
    {
        QPainter painter(&moved);
        // Starts from a full copy because source and target overlap. A positive dy moves the
        // content up, which is a smaller y for the toolkit, hence the minus sign.
        painter.drawImage(dx, -dy, object->backing);
    }
    object->backing = moved;
    // What was still to be painted moved with the picture; besides it only
    // the uncovered strips are painted again.
    object->invalid = (object->invalid + object->invalid.translated(dx, -dy)) & widget->rect();
    // The strips the move left empty: in a window 100 high, dy = 10 leaves rows 90 to 99 at the
    // bottom and dy = -10 leaves rows 0 to 9 at the top. dx does the same at the left or right.
    QRegion uncovered;
    if (dy > 0)
        uncovered += QRect(0, height - dy, width, dy);
    else if (dy < 0)
        uncovered += QRect(0, 0, width, -dy);
    if (dx > 0)
        uncovered += QRect(0, 0, dx, height);
    else if (dx < 0)
        uncovered += QRect(width + dx, 0, -dx, height);
    object->invalid += uncovered;
    widget->update();
}

void enableUpdate(Window window, bool enabled) {
    if (!isWindowThread()) {
        callOnWindowThread([&] { enableUpdate(window, enabled); });
        return;
    }

    QWidget* widget = widgetOf(window);
    if (widget != nullptr)
        widget->setUpdatesEnabled(enabled);
}

std::uint32_t windowStyle(Window window) {
    WindowObject* object = find(window);
    return object == nullptr ? 0 : object->style;
}

bool setWindowStyle(Window window, std::uint32_t mask, std::uint32_t bits) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return false;
    const std::uint32_t old = object->style;
    // Only bits in mask change. With style 5, mask 3 and bits 2 the result is (5 & ~3) | 2 = 6.
    object->style = (old & ~mask) | (bits & mask);
    // The exclusive or shows which bits really changed, so the widget is enabled, disabled, shown
    // or hidden only when needed.
    if ((old ^ object->style) & style::Disabled)
        enableWindow(window, !(object->style & style::Disabled));
    if ((old ^ object->style) & style::Visible)
        showWindow(window, object->style & style::Visible);
    applyControlStyle(*object);
    return true;
}

bool setWindowPointer(Window window, int index, void* value) {
    // Pointers use the same words as setWindowLong: a pointer and a number at the same index
    // overwrite each other.
    return setWindowLong(window, index, reinterpret_cast<std::intptr_t>(value));
}

void* windowPointer(Window window, int index) {
    return reinterpret_cast<void*>(windowLong(window, index));
}

bool setWindowLong(Window window, int index, std::intptr_t value) {
    WindowObject* object = find(window);
    std::size_t slot = 0;
    if (object == nullptr || !findWindowWord(*object, index, slot))
        return false;
    object->words[slot] = value;
    return true;
}

std::intptr_t windowLong(Window window, int index) {
    WindowObject* object = find(window);
    std::size_t slot = 0;
    // Zero also stands for a missing window or a bad index, so it cannot be told from a stored 0.
    if (object == nullptr || !findWindowWord(*object, index, slot))
        return 0;
    return object->words[slot];
}

// --- Timers, mouse, pointers --------------------------------------------------

bool startTimer(Window window, int id, int periodMs) {
    if (!isWindowThread()) {
        bool result{};
        callOnWindowThread([&] { result = startTimer(window, id, periodMs); });
        return result;
    }

    WindowObject* object = find(window);
    if (object == nullptr || periodMs < 0)
        return false;
    // A known id reuses its timer and only restarts it with the new period; the signal is
    // connected just once, or each restart would add another msg::Timer per tick.
    auto& timer = object->timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout,
                         [window, id] { send(window, msg::Timer, id, 0); });
    }
    timer->start(periodMs);
    return true;
}

bool stopTimer(Window window, int id) {
    if (!isWindowThread()) {
        bool result{};
        callOnWindowThread([&] { result = stopTimer(window, id); });
        return result;
    }

    WindowObject* object = find(window);
    if (object == nullptr)
        return false;
    auto found = object->timers.find(id);
    if (found == object->timers.end())
        return false;
    // The timer may be the one that is ticking now: let it go afterwards.
    found->second->stop();
    // Released from its owner before the entry is erased, as erasing would otherwise delete the
    // timer on the spot.
    found->second.release()->deleteLater();
    object->timers.erase(found);
    return true;
}

// kNoWindow ends the capture. A new capture replaces the old one without telling the window that
// had it.
bool captureMouse(Window window) {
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
    return Point{global.x(), screenSize().cy - 1 - global.y()};
}

// --- Top-level hook and requests ---------------------------------------------

TopLevelObserver* setTopLevelObserver(TopLevelObserver* newObserver) {
    TopLevelObserver* previous = observer;
    observer = newObserver;
    // A new observer is told of the windows that already exist, so it can start late and still
    // know them all. Null removes the observer; the previous one is returned so it can be put
    // back.
    if (observer != nullptr)
        for (Window window : topLevelWindows())
            observer->created(window);
    return previous;
}

namespace {

// The frame hears msg::MinMaxFrame before its state changes (it can still
// read its restored position); a change the desktop makes on its own is told
// afterwards.
bool changeFrameState(Window window, FrameState state) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return false;
    // A hidden window goes on even when its state already matches, so that restoring it also shows
    // it.
    if (frameState(window) == state && widget->isVisible())
        return true;
    dispatch(window, msg::MinMaxFrame, static_cast<MsgParam>(state), 0);
    // The procedure has just run and may have destroyed the window.
    widget = widgetOf(window);
    if (widget == nullptr)
        return false;
    // Tells HostWidget::changeEvent that the message was already sent. It is taken back at the
    // end, so later changes from the desktop are reported again.
    widget->setProperty("winsysStateTold", true);
    // Only the two bits for minimised and maximised are replaced; other state bits stay as they
    // are.
    Qt::WindowStates states = widget->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == FrameState::Minimised)
        states |= Qt::WindowMinimized;
    else if (state == FrameState::Maximised)
        states |= Qt::WindowMaximized;
    widget->setWindowState(states);
    if (state == FrameState::Normal)
        widget->showNormal();
    widget->setProperty("winsysStateTold", false);
    return true;
}

} // namespace

bool restoreWindow(Window window) {
    return changeFrameState(window, FrameState::Normal);
}

bool minimiseWindow(Window window) {
    return changeFrameState(window, FrameState::Minimised);
}

bool maximiseWindow(Window window) {
    return changeFrameState(window, FrameState::Maximised);
}

Rect restoredWindowRect(Window window) {
    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return Rect{};
    QWidget* widget = object->widget;
    // For a minimised or maximised window this is where it returns to. Child windows, and windows
    // for which the toolkit has no such geometry, give their present place.
    const QRect normal = widget->isWindow() && !widget->normalGeometry().isEmpty()
                             ? widget->normalGeometry()
                             : widget->geometry();
    return fromQtRect(normal, parentHeight(*object));
}

bool raiseWindow(Window window) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return false;
    widget->window()->raise();
    return true;
}

bool closeWindow(Window window) {
    // Only asks: the window's procedure decides what msg::Close does, and it runs after this call
    // has returned.
    return post(window, msg::Close, 0, 0);
}

FrameState frameState(Window frame) {
    QWidget* widget = widgetOf(frame);
    if (widget == nullptr)
        return FrameState::Normal;
    // Tested first, so a maximised window that was then minimised counts as minimised.
    if (widget->windowState() & Qt::WindowMinimized)
        return FrameState::Minimised;
    if (widget->windowState() & Qt::WindowMaximized)
        return FrameState::Maximised;
    return FrameState::Normal;
}

namespace detail {

// TALVORN_SCREENSHOT=<file.png> writes the first top-level window that is
// shown (or, with TALVORN_SCREENSHOT_ID=<id>, the first whose window id or
// dialog template id is that number) once it has painted, then ends the
// program's loop.
void considerScreenshot(Window window) {
    static bool taken = false;
    const char* path = std::getenv("TALVORN_SCREENSHOT");
    if (taken || path == nullptr || *path == '\0')
        return;
    const char* wanted = std::getenv("TALVORN_SCREENSHOT_ID");
    if (wanted != nullptr && *wanted != '\0') {
        WindowObject* object = find(window);
        // Text that is not a number counts as id 0.
        const int id = std::atoi(wanted);
        if (object == nullptr || (object->id != id && object->templateId != id))
            return;
    }
    // Set before the picture is taken, so windows shown during the delay do not start a second
    // one.
    taken = true;
    const std::string target = path;
    // The delay gives the window time to paint. The window is named by handle, so if it is gone by
    // then the lookup simply fails.
    QTimer::singleShot(200, [window, target] {
        const bool written = testdrive::grabToPng(window, target);
        std::fprintf(stderr, written ? "screenshot written to %s\n" : "screenshot failed: %s\n",
                     target.c_str());
        // _Exit ends the whole process on the spot, without destructors or exit handlers, and need
        // not write out buffered output, so that is done first. The exit status is 0 when the file
        // was written and 1 otherwise.
        std::fflush(nullptr);
        std::_Exit(written ? 0 : 1);
    });
}

} // namespace detail

} // namespace winsys
