// Top-level windows: the hook the desktop registry sets on them, and the
// requests others may make of a frame (restore, minimise, maximise, raise,
// close).
#include "winsys/core_internal.h"

namespace winsys {
namespace detail {

namespace {

// Null means that nobody is told. The pointer is not owned here, so an observer has to stay alive
// until another, or null, is set in its place.
TopLevelObserver* observer = nullptr;

} // namespace

void topLevelCreated(Window window) {
    if (observer != nullptr)
        observer->created(window);
}

void topLevelTextChanged(Window window) {
    if (observer != nullptr)
        observer->textChanged(window);
}

void topLevelDestroyed(Window window) {
    if (observer != nullptr)
        observer->destroyed(window);
}

} // namespace detail

using namespace detail;

// The new observer hears created() for the windows that already exist; the old one is told
// nothing. Putting the returned observer back later therefore repeats created() for windows it may
// already know.
TopLevelObserver* setTopLevelObserver(TopLevelObserver* newObserver) {
    TopLevelObserver* previous = observer;
    observer = newObserver;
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
    // A hidden frame in the Normal state goes on, since showNormal() below is what makes it
    // visible.
    if (frameState(window) == state && widget->isVisible())
        return true;
    dispatch(window, msg::MinMaxFrame, static_cast<MsgParam>(state), 0);
    // The handler of the message may have destroyed the window, so the old pointer can't be used
    // again.
    widget = widgetOf(window);
    if (widget == nullptr)
        return false;
    widget->setProperty("winsysStateTold", true);
    // Other bits are kept: Maximized with Active becomes Minimized with Active when minimising.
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
    // Qt gives an empty normal geometry for a window not yet shown; the present geometry then
    // serves.
    const QRect normal = widget->isWindow() && !widget->normalGeometry().isEmpty()
                             ? widget->normalGeometry()
                             : widget->geometry();
    return fromQtRect(normal, parentHeight(*object));
}

bool raiseWindow(Window window) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr)
        return false;
    // A child's handle raises the whole top-level window that holds it.
    widget->window()->raise();
    return true;
}

// The message is only posted, so true does not mean that the window has closed.
bool closeWindow(Window window) {
    return post(window, msg::Close, 0, 0);
}

// Qt can hold both bits at once, so a maximised window that is then minimised counts as Minimised.
// An unknown window gives Normal.
FrameState frameState(Window frame) {
    QWidget* widget = widgetOf(frame);
    if (widget == nullptr)
        return FrameState::Normal;
    if (widget->windowState() & Qt::WindowMinimized)
        return FrameState::Minimised;
    if (widget->windowState() & Qt::WindowMaximized)
        return FrameState::Maximised;
    return FrameState::Normal;
}

} // namespace winsys
