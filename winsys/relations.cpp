// Relations between windows (parent, owner, ids, children), positions and
// sizes, and the plain state a window has (visible, enabled, style bits,
// window words, focus and activation as they stand).
#include "winsys/core_internal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace winsys {
namespace detail {

// A top-level dialog stays above its owner's window on the desktop; it goes
// with the owner's window only through destroyWindow, which asks first.
void keepAboveOwner(QWidget* widget, Window owner) {
    // An owner without a widget leaves target null, which detaches the dialog. An owner that is
    // itself a child counts as the top-level window around it.
    QWidget* ownerWidget = widgetOf(owner);
    QWidget* target = ownerWidget != nullptr ? ownerWidget->window() : nullptr;
    // The owner can sit inside the dialog itself, and a widget cannot be its own parent. An
    // unchanged parent also returns here, which spares a hide and show.
    if (target == widget || widget->parentWidget() == target)
        return;
    // Qt hides a widget and moves it when its parent changes, so both visibility and geometry are
    // read before setParent and put back after it.
    const bool shown = widget->isVisible();
    const QRect geometry = widget->geometry();
    // Only the type bits are replaced; the other window flags survive. Without Qt::Dialog, a
    // widget given a parent would be embedded in it instead of staying a window.
    widget->setParent(target, (widget->windowFlags() & ~Qt::WindowType_Mask) |
                                  (target != nullptr ? Qt::Dialog : Qt::Window));
    widget->setGeometry(geometry);
    if (shown)
        widget->show();
}

// The height against which y is flipped between Qt's top-down and this layer's bottom-up
// coordinates. It is 0 when the parent has no widget.
int parentHeight(const WindowObject& object) {
    if (object.parent == kDesktopWindow || object.parent == kNoWindow ||
        object.parent == kObjectWindow)
        return screenSize().cy;
    QWidget* parent = widgetOf(object.parent);
    return parent == nullptr ? 0 : parent->height();
}

} // namespace detail

using namespace detail;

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
    // The owner is recorded for every kind of window, but only a top-level dialog is also
    // reparented in Qt.
    object->owner = owner;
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

Window childWithId(Window parent, int id) {
    // A whole level is compared before going deeper, so a direct child wins over a grandchild with
    // the same id, even one under an earlier sibling. After that, each child's subtree is searched
    // in full before the next sibling's.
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

Rect windowRect(Window window) {
    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return Rect{};
    // For a top-level window: the window without the desktop's decoration.
    return fromQtRect(object->widget->geometry(), parentHeight(*object));
}

// In the window's own coordinates, so the lower left corner is always 0, 0.
Rect clientRect(Window window) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return Rect{};
    return Rect{0, 0, widget->width(), widget->height()};
}

bool setWindowPos(Window window, int x, int y, int cx, int cy) {
    if (!isWindowThread()) {
        bool result{};
        // The lambda writes to a local by reference, so this relies on callOnWindowThread
        // returning only after it has run.
        callOnWindowThread([&] { result = setWindowPos(window, x, y, cx, cy); });
        return result;
    }

    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return false;
    // x and y name the lower left corner, relative to the parent. Qt holds the size within the
    // widget's minimum and maximum, so true does not promise exactly cx by cy.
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
    // Only the primary screen counts, with its panels included. The fallback keeps the height used
    // for flipping above zero when there is no screen.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return Size{1024, 768};
    return Size{screen->geometry().width(), screen->geometry().height()};
}

// Goes through Qt's global coordinates. The 1 is taken off because points name pixels: in a window
// 100 high, y 0 is Qt row 99 and y 99 is row 0. If either window has no widget, p comes back
// unchanged, which a caller cannot tell from a real result.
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
    // Widgets without a handle are passed over, so a hit on one is credited to the nearest
    // ancestor that has a handle.
    while (widget != nullptr) {
        if (Window handle = handleOf(widget); handle != kNoWindow)
            return handle;
        widget = widget->parentWidget();
    }
    return kNoWindow;
}

// --- State as it stands -----------------------------------------------------

bool isVisible(Window window) {
    // Qt reports false while an ancestor is hidden, but true for a window that is covered or
    // minimised.
    QWidget* widget = widgetOf(window);
    return widget != nullptr && widget->isVisible();
}

bool isEnabled(Window window) {
    WindowObject* object = find(window);
    // Tests only the window's own style bit; a disabled parent does not show here.
    return object != nullptr && !(object->style & style::Disabled);
}

Window focusWindow() {
    // The focus may be on an inner widget without a handle, hence the same climb as in
    // windowFromPoint.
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

std::uint32_t windowStyle(Window window) {
    WindowObject* object = find(window);
    return object == nullptr ? 0 : object->style;
}

bool setWindowPointer(Window window, int index, void* value) {
    // Pointers share the slots of setWindowLong, so either call overwrites what the other stored
    // at that index.
    return setWindowLong(window, index, reinterpret_cast<std::intptr_t>(value));
}

void* windowPointer(Window window, int index) {
    return reinterpret_cast<void*>(windowLong(window, index));
}

namespace {

// The slot of the word at a byte index; false when no word of the window
// begins there.
bool findWindowWord(const WindowObject& object, int index, std::size_t& slot) {
    // The index counts bytes but must fall on a word boundary: with 8-byte words, 16 gives slot 2
    // and 12 is refused. Slot is meaningful only when the result is true.
    if (index < 0 || index % kWindowWordBytes != 0)
        return false;
    slot = static_cast<std::size_t>(index / kWindowWordBytes);
    return slot < object.words.size();
}

} // namespace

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
    // A stored 0 and a missing window or word give the same answer.
    if (object == nullptr || !findWindowWord(*object, index, slot))
        return 0;
    return object->words[slot];
}

} // namespace winsys
