// The window table: every window's record by handle, and the glue between
// the suite's texts and coordinates and the toolkit's.
#include "winsys/window_table.h"

#include "platform/codepage.h"

#include <mutex>

namespace winsys {
namespace detail {

namespace {

// Owns the record of every window in a map keyed by handle, and ties record and widget together in
// both directions: the record points to the widget, and the widget carries the handle as a
// property. newObject enters a record, attachWidget makes the tie and removeObject hands the
// record back to the caller. Messages travel from handle to procedure through dispatch, while
// toolkit events find their window through handleOf. Handles count upwards from 16 and a destroyed
// window's number is not handed out again straight away, so a stale handle normally finds nothing.
constexpr Window kFirstHandle = 16;

// The window table.  The mutex guards the map itself; the objects are touched
// only by the window thread.
std::recursive_mutex tableMutex;
// Each record is allocated on its own, so its address stays the same while other windows come and
// go.
std::map<Window, std::unique_ptr<WindowObject>> windows;
Window nextHandle = kFirstHandle;

// A second answer beside the MsgResult, because a returned 0 cannot say whether the toolkit should
// still handle the event. Being able to reset it to a given value lets nested calls restore the
// outer state.
thread_local bool toolkitHandling = false;

} // namespace

// The lock covers the lookup only. The pointer lasts until the record is destroyed, so look it up
// again after anything that may run a procedure.
WindowObject* find(Window window) {
    std::lock_guard lock(tableMutex);
    auto found = windows.find(window);
    return found == windows.end() ? nullptr : found->second.get();
}

Window handleOf(const QObject* widget) {
    if (widget == nullptr)
        return kNoWindow;
    const QVariant value = widget->property("winsysHandle");
    // A widget without the property, or with it cleared by destroyWindow, belongs to no window.
    return value.isValid() ? static_cast<Window>(value.toUInt()) : kNoWindow;
}

WindowObject* findByWidget(const QObject* widget) {
    return find(handleOf(widget));
}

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
    // Taken before the move, which leaves the local pointer empty.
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

QRect toQtRect(const Rect& rect, int height) {
    return QRect(rect.left, height - rect.top, rect.width(), rect.height());
}

Rect fromQtRect(const QRect& rect, int height) {
    // Adds the width to x() because QRect::right() is one less than that sum. With a height of
    // 400, a toolkit rectangle at 10, 250 sized 80 by 100 gives left 10, bottom 50, right 90, top
    // 150.
    return Rect{rect.x(), height - rect.y() - rect.height(), rect.x() + rect.width(),
                height - rect.y()};
}

MsgResult dispatch(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    WindowObject* object = find(window);
    if (object == nullptr || object->proc == nullptr)
        return 0;
    // Runs without the table lock and on the calling thread; the procedure is free to create or
    // destroy windows.
    return object->proc(window, message, mp1, mp2);
}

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

QString toQt(const std::string& text) {
    return QString::fromStdString(platform::ToUtf8(text));
}

std::string fromQt(const QString& text) {
    return platform::FromUtf8(text.toStdString());
}

QString mnemonicText(const std::string& text) {
    QString converted = toQt(text);
    // Literal ampersands are doubled first, or the mark put in for the tilde would be doubled too.
    // Only the first tilde marks a key: "~Save & e~xit" becomes "&Save && exit".
    converted.replace(QLatin1Char('&'), QLatin1String("&&"));
    const int tilde = converted.indexOf(QLatin1Char('~'));
    if (tilde >= 0)
        converted[tilde] = QLatin1Char('&');
    converted.remove(QLatin1Char('~'));
    return converted;
}

// Takes the window's record out of the table; the caller's pointer holds it
// until it lets go.
std::unique_ptr<WindowObject> removeObject(Window window) {
    std::lock_guard lock(tableMutex);
    auto found = windows.find(window);
    if (found == windows.end())
        return nullptr;
    std::unique_ptr<WindowObject> owned = std::move(found->second);
    windows.erase(found);
    return owned;
}

} // namespace detail

using namespace detail;

std::vector<Window> childrenOf(Window parent) {
    std::vector<Window> children;
    std::lock_guard lock(tableMutex);
    // The map is sorted by handle, so children come in the order of their creation.
    for (const auto& [handle, object] : windows)
        if (object->parent == parent)
            children.push_back(handle);
    return children;
}

std::vector<Window> topLevelWindows() {
    std::vector<Window> result;
    std::lock_guard lock(tableMutex);
    for (const auto& [handle, object] : windows)
        if (object->parent == kDesktopWindow || object->parent == kObjectWindow)
            result.push_back(handle);
    return result;
}

bool isWindow(Window window) {
    return find(window) != nullptr;
}

} // namespace winsys
