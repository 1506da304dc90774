// Input as a user would give it, for headless tests and screenshots.
#include "winsys/core_internal.h"

#include "winsys/testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

// The toolkit's own test keyboard offers a key to the shortcuts this way.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods,
                                               const QString& text = QString(),
                                               bool autorep = false, ushort count = 1);

namespace winsys::testdrive {

using namespace detail;

namespace {

// Pixels above and below the title text in a grab's title bar.
constexpr int kGrabTitlePadding = 8;

// Translates a vkey value to Qt's key code. Newline becomes the main Return key and Enter the
// keypad one, which Qt tells apart.
int qtKeyOfVirtualKey(int virtualKey) {
    switch (virtualKey) {
    case vkey::Backspace:
        return Qt::Key_Backspace;
    case vkey::Tab:
        return Qt::Key_Tab;
    case vkey::BackTab:
        return Qt::Key_Backtab;
    case vkey::Newline:
        return Qt::Key_Return;
    case vkey::Enter:
        return Qt::Key_Enter;
    case vkey::Esc:
        return Qt::Key_Escape;
    case vkey::Space:
        return Qt::Key_Space;
    case vkey::PageUp:
        return Qt::Key_PageUp;
    case vkey::PageDown:
        return Qt::Key_PageDown;
    case vkey::End:
        return Qt::Key_End;
    case vkey::Home:
        return Qt::Key_Home;
    case vkey::Left:
        return Qt::Key_Left;
    case vkey::Up:
        return Qt::Key_Up;
    case vkey::Right:
        return Qt::Key_Right;
    case vkey::Down:
        return Qt::Key_Down;
    case vkey::Insert:
        return Qt::Key_Insert;
    case vkey::Delete:
        return Qt::Key_Delete;
    default:
        break;
    }
    // Both ranges are consecutive, so the offset carries over: F3 is F1 + 2 on either side.
    if (virtualKey >= vkey::F1 && virtualKey <= vkey::F24)
        return Qt::Key_F1 + (virtualKey - vkey::F1);
    // pressKeyAtFocus tests for this value to skip the offer to the shortcuts.
    return Qt::Key_unknown;
}

QWidget* keyTarget(Window window) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return nullptr;
    // A key goes to the focus window when it lies inside this window.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && (focus == widget || widget->isAncestorOf(focus)))
        return focus;
    // Qt remembers a focus child for each window even while that window is inactive, so a key
    // still finds the right control when the application has no focus widget here.
    if (QWidget* inner = widget->focusWidget())
        return inner;
    return widget;
}

Qt::KeyboardModifiers modifiersOf(int keyFlags) {
    Qt::KeyboardModifiers modifiers;
    if (keyFlags & keyflag::Shift)
        modifiers |= Qt::ShiftModifier;
    if (keyFlags & keyflag::Ctrl)
        modifiers |= Qt::ControlModifier;
    if (keyFlags & keyflag::Alt)
        modifiers |= Qt::AltModifier;
    return modifiers;
}

// Sends the event straight to the window's own widget, without looking for a child under the
// point. Delivery is synchronous: the handlers have run by the time this returns.
void sendMouse(Window window, QEvent::Type type, int button, Point p) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return;
    const Qt::MouseButton qtButton = button == 1   ? Qt::LeftButton
                                     : button == 2 ? Qt::RightButton
                                     : button == 3 ? Qt::MiddleButton
                                                   : Qt::NoButton;
    // Window points count y upwards from the bottom row, Qt counts downwards from the top. In a
    // widget 100 pixels high, y 0 becomes 99 and y 99 becomes 0.
    const QPointF local(p.x, widget->height() - 1 - p.y);
    const QPointF global = widget->mapToGlobal(local);
    // Qt reports the buttons held after the event, so a release must not list its own button,
    // while a press or double-click must.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(qtButton);
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : qtButton,
                      held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The toolkit's key press and release of a key as the suite names it.
void sendKeyTo(const std::function<QWidget*()>& target, int character, int virtualKey,
               int keyFlags) {
    // The target is a callable because it is resolved twice, once for the press and once for the
    // release. With no target at the press, nothing is sent.
    QWidget* pressed = target();
    if (pressed == nullptr)
        return;
    int key = Qt::Key_unknown;
    QString text;
    // A virtual key takes precedence; character is looked at only when virtualKey is 0.
    if (virtualKey != 0) {
        key = qtKeyOfVirtualKey(virtualKey);
        // Widgets that read the event's text rather than its key code need these characters; the
        // other virtual keys carry no text.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            text = QStringLiteral("\r");
        else if (key == Qt::Key_Space)
            text = QStringLiteral(" ");
    } else if (character != 0) {
        const std::string bytes(1, static_cast<char>(character));
        text = toQt(bytes);
        // Qt names letter keys by their capital, so 'a' and 'A' both give Key_A while text keeps
        // the case that was typed. Other printable ASCII characters have key codes equal to their
        // own value, such as 0x35 for '5'. Anything beyond ASCII stays Key_unknown and is known by
        // its text alone.
        const QChar upper = text.at(0).toUpper();
        if (upper >= QLatin1Char('A') && upper <= QLatin1Char('Z'))
            key = Qt::Key_A + (upper.unicode() - 'A');
        else if (upper >= QLatin1Char(' ') && upper.unicode() < 0x7F)
            key = upper.unicode();
        // Keeping the low five bits gives the control code: Ctrl+C is 0x43 & 0x1F = 3. Using the
        // capital makes the result the same for either case.
        if (keyFlags & keyflag::Ctrl) // control codes, as a keyboard gives them
            text = QString(QChar(upper.unicode() & 0x1F));
    }
    const Qt::KeyboardModifiers modifiers = modifiersOf(keyFlags);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(pressed, &press);
    // The press may have closed the window, moved the focus or opened a menu, so the first pointer
    // may be stale. Asking again sends the release where the keyboard would now send it, or drops
    // it when there is no target. If the press handler runs a modal loop, the release waits until
    // that loop ends.
    if (QWidget* still = target()) {
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(still, &release);
    }
}

// Where the keyboard sends a key: an open menu takes every key first.
QWidget* keyboardTarget() {
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

} // namespace

void pressKey(Window window, int character, int virtualKey, int keyFlags) {
    // The lambda holds the window handle, not a widget pointer, so each lookup starts afresh from
    // the handle.
    sendKeyTo([window] { return keyTarget(window); }, character, virtualKey, keyFlags);
}

bool pressKeyAtFocus(int character, int virtualKey, int keyFlags) {
    QWidget* target = keyboardTarget();
    if (target == nullptr)
        return false;
    // A key from the keyboard is first offered to the shortcuts (the system
    // menu's Alt+Space, the menu bar's mnemonics); one taken there goes no
    // further.
    const int key = virtualKey != 0 ? qtKeyOfVirtualKey(virtualKey) : Qt::Key_unknown;
    const QString text = virtualKey == vkey::Space ? QStringLiteral(" ") : QString();
    if (key != Qt::Key_unknown &&
        qt_sendShortcutOverrideEvent(target, 0, key, modifiersOf(keyFlags), text))
        return true;
    // Passes the function itself, not the target found above: when Enter closes a menu, the press
    // goes to the menu and the release to whatever has the keyboard afterwards.
    sendKeyTo(keyboardTarget, character, virtualKey, keyFlags);
    return true;
}

bool clickMenuBarItem(Window menu, int pullDownId) {
    WindowObject* object = find(menu);
    if (object == nullptr || !object->menuState || object->menuState->bar == nullptr)
        return false;
    QMenuBar* bar = object->menuState->bar;
    // The action map is searched by id, and the bar's own list then confirms that the action is
    // one of its titles and not an item kept elsewhere.
    auto found = object->menuState->actions.find(pullDownId);
    if (found == object->menuState->actions.end() || !bar->actions().contains(found->second))
        return false;
    // Aims at the middle of the title as currently laid out, so the bar's own hit test picks the
    // action.
    const QPoint centre = bar->actionGeometry(found->second).center();
    const QPointF global = bar->mapToGlobal(QPointF(centre));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(centre), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &release);
    return true;
}

bool menuOpen() {
    // Other popups, such as a combo box's list, can also be the active popup widget; the cast lets
    // only menus count.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
}

void typeText(Window window, const std::string& text) {
    // The cast keeps bytes above 0x7F positive: where char is signed, 0x81 would otherwise arrive
    // as -127. The target is looked up again for each character, so if one key moves the focus,
    // the rest of the text follows it.
    for (char c : text)
        pressKey(window, static_cast<unsigned char>(c));
}

bool clickButton(Window button) {
    auto* widget = qobject_cast<QAbstractButton*>(widgetOf(button));
    // Qt's click() does nothing on a disabled button, so this check lets the result tell whether a
    // click took place.
    if (widget == nullptr || !widget->isEnabled())
        return false;
    widget->click();
    return true;
}

void mouseDown(Window window, int button, Point p) {
    sendMouse(window, QEvent::MouseButtonPress, button, p);
}
void mouseUp(Window window, int button, Point p) {
    sendMouse(window, QEvent::MouseButtonRelease, button, p);
}
void mouseDoubleClick(Window window, int button, Point p) {
    sendMouse(window, QEvent::MouseButtonDblClick, button, p);
}
// Button 0 maps to NoButton, so the event reports no held button, even between mouseDown and
// mouseUp.
void mouseMove(Window window, Point p) {
    sendMouse(window, QEvent::MouseMove, 0, p);
}

// The pointer is a QWidget* turned into void*, so a caller must cast it back to QWidget* first and
// only then to a derived class.
void* toolkitWidget(Window window) {
    return widgetOf(window);
}

bool grabToPng(Window window, const std::string& path) {
    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return false;
    QWidget* widget = object->widget;
    // Lets pending layout and paint work finish, so that the picture shows the current state.
    QApplication::processEvents();
    const QPixmap picture = widget->grab();
    if (picture.isNull())
        return false;
    // Child windows and top-level windows of other kinds are saved as grabbed, without a title
    // bar.
    if (!widget->isWindow() || (object->kind != Kind::Frame && object->kind != Kind::Dialog))
        return picture.save(QString::fromStdString(path), "PNG");
    // A frame or dialog has its title bar from the desktop, which a grab
    // leaves out: draw a plain one, with a border around it all.
    const QFont titleFont = toQtFont(FontSpec{"Sans", 9, fontattr::Bold});
    const int titleHeight = QFontMetrics(titleFont).height() + kGrabTitlePadding;
    // The extra 2 pixels each way are a one-pixel border. A 200 by 100 picture with a 22-pixel
    // title gives 202 by 124: title in rows 1 to 22, picture in rows 23 to 122, border in rows 0
    // and 123.
    QImage framed(picture.width() + 2, picture.height() + titleHeight + 2, QImage::Format_RGB32);
    // Whatever the title and picture leave uncovered keeps this colour and forms the border.
    framed.fill(toQtColour(colour::DarkGray));
    QPainter painter(&framed);
    const QRect title(1, 1, picture.width(), titleHeight);
    painter.fillRect(title, toQtColour(colour::HighlightBackground));
    painter.setPen(toQtColour(colour::HighlightForeground));
    painter.setFont(titleFont);
    painter.drawText(title, Qt::AlignCenter, toQt(object->text));
    painter.drawPixmap(1, titleHeight + 1, picture);
    painter.end();
    return framed.save(QString::fromStdString(path), "PNG");
}

} // namespace winsys::testdrive

namespace winsys::detail {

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
        const int id = std::atoi(wanted);
        if (object == nullptr || (object->id != id && object->templateId != id))
            return;
    }
    // Set only after the id check, so windows that do not match leave the chance open, and before
    // the timer fires, so a second window shown during the wait does not start another grab.
    taken = true;
    // Copied because the environment's own storage may change before the timer runs.
    const std::string target = path;
    // The delay leaves the event loop time to paint the window; the timer fires only while an
    // event loop is running.
    QTimer::singleShot(200, [window, target] {
        const bool written = testdrive::grabToPng(window, target);
        std::fprintf(stderr, written ? "screenshot written to %s\n" : "screenshot failed: %s\n",
                     target.c_str());
        // _Exit does not flush C streams or run destructors and exit handlers, so buffered output
        // has to be written out first. The exit status tells a calling script whether the file was
        // written.
        std::fflush(nullptr);
        std::_Exit(written ? 0 : 1);
    });
}

} // namespace winsys::detail
