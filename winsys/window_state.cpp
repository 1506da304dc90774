// Changes to a window's state: showing, enabling, focus, activation, text,
// icon, repainting and scrolling its picture, style bits, timers.  The calls
// a worker thread may make run on the window thread while it waits.
#include "winsys/core_internal.h"

#include <QAbstractScrollArea>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include <cstdlib>

namespace winsys {

using namespace detail;

// Changes one window at a time and keeps its record and its toolkit widget in step. Functions open
// to worker threads first test isWindowThread() and, when it fails, run themselves again through
// callOnWindowThread; the others go straight to the widget and belong on the window thread. For
// painting, invalidate collects a region in the record and requests an update, scrollWindow shifts
// that region along with the backing picture, and updateWindow paints without waiting.
// setWindowStyle goes through enableWindow and showWindow so that the widget follows the bits.
// Timers live in the record under their id.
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
    // Showing or hiding delivers events at once, and their handlers may destroy the window, so the
    // record is looked up only now.
    if (WindowObject* object = find(window)) {
        if (visible)
            object->style |= style::Visible;
        else
            object->style &= ~style::Visible;
    }
    return true;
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
    // The bit has the opposite sense of the argument. When setWindowStyle calls, the bit already
    // holds its new value and is simply written again.
    if (enabled)
        object->style &= ~style::Disabled;
    else
        object->style |= style::Disabled;
    return true;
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
    // The keyboard goes to the focus widget of the active window, so the top-level window is
    // activated first. While it is hidden, the toolkit just remembers the widget and gives it the
    // focus on activation.
    if (widget->window()->isVisible())
        widget->window()->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    return true;
}

bool activateWindow(Window window) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return false;
    // window() is the top-level widget around this one, so a child's handle brings its whole frame
    // to the front.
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
    // These three kinds keep their text in the record, and windowText reads it back from there;
    // for controls both directions go through the control helpers.
    if (object->kind == Kind::Generic || object->kind == Kind::Frame ||
        object->kind == Kind::Dialog) {
        object->text = text;
        if (!object->widget.isNull()) {
            if (object->widget->isWindow())
                object->widget->setWindowTitle(toQt(text));
            object->widget->update();
        }
        // Only windows directly on the desktop are reported; those under kObjectWindow are not,
        // although topLevelWindows() lists them.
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
    // The pixmap is a conversion of the image, so drawing into the bitmap later does not change
    // the icon.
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
        object->kind == Kind::Dialog)
        return object->text;
    return controlText(*object);
}

std::string desktopTitle(Window window) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr || !widget->isWindow())
        return std::string();
    return fromQt(widget->windowTitle());
}

void invalidate(Window window, const Rect* rect) {
    if (!isWindowThread()) {
        // rect may point into the calling thread's stack; it stays valid because that thread waits
        // here.
        callOnWindowThread([&] { invalidate(window, rect); });
        return;
    }

    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return;
    // The rectangle is turned to the toolkit's downward y and clipped to the widget. With a height
    // of 200, a bottom of 20 and a top of 50 become y = 150 and height 30.
    const QRect area = rect == nullptr
                           ? object->widget->rect()
                           : toQtRect(*rect, object->widget->height()) & object->widget->rect();
    // Both steps are needed: the record's region is what scrollWindow later moves, and update()
    // makes the toolkit schedule a paint event.
    object->invalid += area;
    object->widget->update(area);
}

void updateWindow(Window window) {
    if (!isWindowThread()) {
        callOnWindowThread([&] { updateWindow(window); });
        return;
    }

    QWidget* widget = widgetOf(window);
    // repaint() paints before it returns, whereas update() would wait for the event loop.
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
    // Without a backing picture, or with a shift of at least the full width or height, no old
    // pixel can be reused. In a window 300 wide, dx = 300 moves everything out of view.
    if (object->backing.isNull() || std::abs(dx) >= width || std::abs(dy) >= height) {
        invalidate(window);
        return;
    }
    // Move the kept picture (y grows upwards for the program).
    QImage moved = object->backing.copy();
    {
        // The painter draws from the old picture into a separate copy, so source and target do not
        // overlap. The inner block ends the painter before the copy is put to use.
        QPainter painter(&moved);
        painter.drawImage(dx, -dy, object->backing);
    }
    object->backing = moved;
    // What was still to be painted moved with the picture; besides it only
    // the uncovered strips are painted again.
    object->invalid = (object->invalid + object->invalid.translated(dx, -dy)) & widget->rect();
    // The moved copy still shows old pixels where nothing was drawn over them; these strips get
    // them painted again.
    QRegion uncovered;
    // A positive dy moves the picture up and frees the bottom. With a height of 200 and dy = 10,
    // the strip covers rows 190 to 199.
    if (dy > 0)
        uncovered += QRect(0, height - dy, width, dy);
    else if (dy < 0)
        uncovered += QRect(0, 0, width, -dy);
    // A negative dx frees the right edge: with a width of 300 and dx = -15, the strip starts at
    // 285 and is 15 wide.
    if (dx > 0)
        uncovered += QRect(0, 0, dx, height);
    else if (dx < 0)
        uncovered += QRect(width + dx, 0, -dx, height);
    object->invalid += uncovered;
    // The whole widget is refreshed because every kept pixel has moved, while the record's region
    // stays limited to what must be drawn anew.
    widget->update();
}

void enableUpdate(Window window, bool enabled) {
    if (!isWindowThread()) {
        callOnWindowThread([&] { enableUpdate(window, enabled); });
        return;
    }

    WindowObject* object = find(window);
    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return;
    // A list box holds off its items and its scroll bars; its frame does not
    // change with them and is not painted again when they show.
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    if (object != nullptr && object->kind == Kind::ListBox && area != nullptr) {
        area->viewport()->setUpdatesEnabled(enabled);
        area->verticalScrollBar()->setUpdatesEnabled(enabled);
        area->horizontalScrollBar()->setUpdatesEnabled(enabled);
        return;
    }
    // While this is off the toolkit ignores update() and repaint(), but invalidate still adds to
    // the record's region. Switching it on again schedules a repaint.
    widget->setUpdatesEnabled(enabled);
}

bool setWindowStyle(Window window, std::uint32_t mask, std::uint32_t bits) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return false;
    const std::uint32_t old = object->style;
    // Bits outside mask keep their value. A mask of 0x00030000 with bits 0x00010000 sets Group,
    // clears TabStop and touches nothing else.
    object->style = (old & ~mask) | (bits & mask);
    // The exclusive or leaves only bits that changed, so the widget is not enabled or shown again
    // for a value it already had.
    if ((old ^ object->style) & style::Disabled)
        enableWindow(window, !(object->style & style::Disabled));
    if ((old ^ object->style) & style::Visible)
        showWindow(window, object->style & style::Visible);
    applyControlStyle(*object);
    return true;
}

// --- Timers -----------------------------------------------------------------------

bool startTimer(Window window, int id, int periodMs) {
    if (!isWindowThread()) {
        bool result{};
        callOnWindowThread([&] { result = startTimer(window, id, periodMs); });
        return result;
    }

    WindowObject* object = find(window);
    if (object == nullptr || periodMs < 0)
        return false;
    // A new id gets an empty slot here, filled below. A known id keeps its timer, so the signal is
    // connected once and start() merely begins a new period.
    auto& timer = object->timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // The handle is captured, not the record, so a tick looks the window up afresh and send()
        // answers 0 if it has gone.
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
    // release() gives up ownership before the slot is erased; otherwise erasing would delete a
    // timer that may be ticking. A later startTimer with this id makes a new one.
    found->second.release()->deleteLater();
    object->timers.erase(found);
    return true;
}

} // namespace winsys
