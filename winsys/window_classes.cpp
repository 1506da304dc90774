// Window classes, the creation and destruction of windows, and window
// procedures with the default one.
#include "winsys/core_internal.h"

#include <QEventLoop>

#include <algorithm>
#include <map>

namespace winsys {

using namespace detail;

namespace {

// Maps class names to procedures for the whole process and turns a name into a live window.
// createWindow passes built-in control names on to createControl and builds other windows from
// their ClassInfo: first the record, then the host widget, then msg::Create. destroyWindow takes
// the same parts down again, children and owned dialogs first. Both fetch the record again by
// handle once procedures have run, because a procedure may destroy the very window it is called
// for. The class data is copied into each record, so subclassWindow changes one window and leaves
// the class alone.
struct ClassInfo {
    WindowProc proc = nullptr;
    std::uint32_t classStyle = 0;
    int windowDataBytes = 0;
};
std::map<std::string, ClassInfo> classes;

} // namespace

// --- Classes and creation ----------------------------------------------------

bool registerClass(const std::string& name, WindowProc proc, std::uint32_t classStyle,
                   int windowDataBytes) {
    // A control's name is refused because createWindow tests isControlClass() first and would
    // never reach an entry stored under it.
    if (name.empty() || proc == nullptr || isControlClass(name))
        return false;
    // Windows that already exist keep the procedure they copied; a replacement reaches only those
    // created later.
    classes[name] = ClassInfo{proc, classStyle, windowDataBytes};
    return true;
}

Window createWindow(Window parent, const std::string& className, const std::string& text,
                    std::uint32_t windowStyle, int x, int y, int cx, int cy, Window owner, int id,
                    void* createData) {
    if (!messagingRunning())
        return kNoWindow;
    if (parent == kNoWindow)
        parent = kDesktopWindow;
    if (parent != kDesktopWindow && parent != kObjectWindow && find(parent) == nullptr)
        return kNoWindow;
    // Controls leave here: createData and the msg::Create step below do not apply to them.
    if (isControlClass(className)) {
        WindowObject* control =
            createControl(parent, className, text, windowStyle, x, y, cx, cy, owner, id);
        return control == nullptr ? kNoWindow : control->handle;
    }
    auto found = classes.find(className);
    if (found == classes.end())
        return kNoWindow;
    WindowObject& object = newObject(Kind::Generic, className, parent, owner, id, windowStyle);
    object.proc = found->second.proc;
    object.classStyle = found->second.classStyle;
    const int dataBytes = found->second.windowDataBytes;
    // Replaces the default slots set by newObject. The division rounds down, so 10 bytes give two
    // 4-byte words; zero or a negative size gives none.
    object.words.assign(dataBytes > 0 ? static_cast<std::size_t>(dataBytes / kWindowWordBytes) : 0,
                        0);
    object.text = text;
    QWidget* parentWidget =
        (parent == kDesktopWindow || parent == kObjectWindow) ? nullptr : widgetOf(parent);
    QWidget* widget = makeHostWidget(object, parentWidget);
    attachWidget(object, widget);
    // Kept by value, since the object reference dangles if the procedure destroys the window
    // during msg::Create.
    const Window handle = object.handle;
    // The height is needed to turn y round. In a parent 400 high, y = 50 and cy = 100 give a top
    // of 150, which the toolkit sees as 400 - 150 = 250.
    const int height = parentWidget != nullptr ? parentWidget->height() : screenSize().cy;
    widget->setGeometry(toQtRect(Rect{x, y, x + cx, y + cy}, height));
    if (parentWidget == nullptr)
        widget->setWindowTitle(toQt(text));
    // A procedure that refuses still gets msg::Destroy through destroyWindow, so its cleanup must
    // cope with a half-made record.
    if (dispatch(handle, msg::Create, fromPointer(createData), 0) != 0) {
        destroyWindow(handle);
        return kNoWindow;
    }
    // The procedure may answer 0 and yet have destroyed the window; object and widget must not be
    // touched then.
    if (find(handle) == nullptr)
        return kNoWindow;
    if (windowStyle & style::Disabled)
        widget->setEnabled(false);
    if (windowStyle & style::Visible)
        widget->show();
    if (parentWidget == nullptr)
        topLevelCreated(handle);
    return handle;
}

bool destroyWindow(Window window) {
    if (!isWindowThread()) {
        bool result{};
        callOnWindowThread([&] { result = destroyWindow(window); });
        return result;
    }

    WindowObject* object = find(window);
    if (object == nullptr || object->destroying)
        return false;
    // Set before any procedure runs: a destroyWindow call made while handling msg::Destroy returns
    // false instead of starting a second teardown.
    object->destroying = true;
    dispatch(window, msg::Destroy, 0, 0);
    // childrenOf returns a copy of the handles, so removing records in the recursion does not
    // disturb this loop.
    for (Window child : childrenOf(window))
        destroyWindow(child);
    // Windows this one owns go with it (dialogs, the frame's own controls).
    for (Window other : topLevelWindows()) {
        WindowObject* owned = find(other);
        if (owned != nullptr && owned->owner == window && owned->kind == Kind::Dialog)
            destroyWindow(other);
    }
    object = find(window);
    if (object == nullptr)
        return true;
    const bool topLevel = object->parent == kDesktopWindow || object->parent == kObjectWindow;
    // Told while the record is still in the table, so the observer can still ask about the handle.
    if (topLevel)
        topLevelDestroyed(window);
    if (mouseCapture() == window)
        captureMouse(kNoWindow);
    // A window may be destroyed from its own timer's tick: the timers go
    // once that tick is over.
    for (auto& [id, timer] : object->timers) {
        // Deleting a QTimer inside its own timeout signal would destroy the sender in mid-call, so
        // ownership passes to deleteLater().
        timer->stop();
        timer.release()->deleteLater();
    }
    object->timers.clear();
    // exit() only asks the loop to end. The code waiting on it resumes after the record has been
    // removed and must not use it.
    if (object->loop != nullptr) {
        object->dismissed = true;
        object->loop->exit(0);
    }
    // A borrowed widget is only unlinked from its handle; it is neither hidden nor deleted here.
    QPointer<QWidget> widget = object->borrowedWidget ? nullptr : object->widget;
    if (object->borrowedWidget && !object->widget.isNull())
        object->widget->setProperty("winsysHandle", QVariant());
    // From here find() fails for this handle, while the local pointer keeps the record alive until
    // the function returns.
    const std::unique_ptr<WindowObject> owned = removeObject(window);
    if (!widget.isNull()) {
        widget->setProperty("winsysHandle", QVariant());
        widget->hide();
        widget->deleteLater();
    }
    return true;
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
    // The default answer ends the whole message loop; a window that should close alone has to
    // handle msg::Close itself.
    case msg::Close:
        postQuit(0);
        return 0;
    case msg::Button1Down:
    case msg::Button2Down:
    case msg::Button3Down:
        // A click activates the window and gives it the focus.
        if (object->kind == Kind::Generic && focusWindow() != window)
            setFocus(window);
        return 0;
    // The 0 also answers msg::Create, so a procedure that passes it on lets the creation proceed.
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

WindowProc subclassWindow(Window window, WindowProc proc) {
    WindowObject* object = find(window);
    if (object == nullptr || proc == nullptr)
        return nullptr;
    // The caller keeps the only link to the older procedure; passing it back in later undoes the
    // subclassing.
    WindowProc previous = object->proc;
    object->proc = proc;
    return previous;
}

WindowProc windowProc(Window window) {
    WindowObject* object = find(window);
    return object == nullptr ? nullptr : object->proc;
}

} // namespace winsys
