// The widget of every window that is not a toolkit control: the toolkit's
// events become the window's messages, and the window's picture is kept.
#include "winsys/core_internal.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

namespace winsys::detail {

namespace {

// A paint region of more parts than this is painted as one rectangle.
constexpr std::size_t kMaxPaintParts = 16;

// The widget of every window that is not a toolkit control: it turns the
// toolkit's events into messages and keeps the window's picture.
class HostWidget : public QWidget {
public:
    HostWidget(Window handle, QWidget* parent) : QWidget(parent), handle_(handle) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // A click gives the focus through the default procedure, so that a
        // program can see that a click only activates its window.
        setFocusPolicy(Qt::TabFocus);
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
        if (object->backing.size() != size()) {
            object->backing = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
            object->invalid = QRegion(rect());
        }
        const QRegion due = object->invalid & event->region();
        if (!due.isEmpty() && !paintParts(due))
            return;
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
        detail::notePainted();
    }

    // The program paints each part with its own update rectangle, on the
    // window's background; a region of many small parts is painted as one
    // rectangle around them.  False when the window went away meanwhile.
    bool paintParts(const QRegion& due) {
        WindowObject* object = detail::find(handle_);
        object->invalid -= due;
        const QColor background =
            toQtColour(object->kind == Kind::Dialog ? colour::DialogBackground : colour::Window);
        std::vector<QRect> parts(due.begin(), due.end());
        if (parts.size() > kMaxPaintParts)
            parts.assign(1, due.boundingRect());
        for (const QRect& part : parts) {
            {
                QPainter fill(&object->backing);
                fill.fillRect(part, background);
            }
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
        const QSize old = event->oldSize().isValid() ? event->oldSize() : QSize(0, 0);
        dispatch(handle_, msg::Size, makeParam(old.width(), old.height()),
                 makeParam(width(), height()));
    }

    void mousePressEvent(QMouseEvent* event) override { mouse(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { mouse(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mouse(event); }
    void mouseMoveEvent(QMouseEvent* event) override { mouse(event); }

    void keyPressEvent(QKeyEvent* event) override { key(event); }
    void keyReleaseEvent(QKeyEvent* event) override { key(event); }

    void focusInEvent(QFocusEvent*) override { dispatch(handle_, msg::SetFocus, 0, 1); }
    void focusOutEvent(QFocusEvent*) override { dispatch(handle_, msg::SetFocus, 0, 0); }

    void closeEvent(QCloseEvent* event) override {
        // Closing is the program's decision: it hears msg::Close.
        event->ignore();
        post(handle_, msg::Close, 0, 0);
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::ActivationChange && isWindow())
            dispatch(handle_, msg::Activate, isActiveWindow() ? 1 : 0, 0);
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
        if (WindowObject* object = detail::find(handle_))
            object->invalid = QRegion(rect());
        QWidget::showEvent(event);
        if (isWindow())
            considerScreenshot(handle_);
    }

private:
    void mouse(QMouseEvent* event) {
        if (mouseCapture() != kNoWindow)
            return; // the filter delivered it
        deliverMouse(handle_, event, event->globalPosition().toPoint());
    }

    void key(QKeyEvent* event) {
        const KeyMessage key = keyMessageOf(*event);
        const MsgResult handled = dispatch(handle_, msg::Char, keyParam1(key), keyParam2(key));
        if (handled == 0)
            event->ignore();
    }

    Window handle_;
};

} // namespace

QWidget* makeHostWidget(WindowObject& object, QWidget* parent) {
    return new HostWidget(object.handle, parent);
}

} // namespace winsys::detail
