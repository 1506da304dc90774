// Dialogs built from templates and run by their dialog procedures.
#include "winsys/core_internal.h"

#include "winsys/dialog.h"
#include "winsys/testing.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace winsys {

using namespace detail;

namespace {

// Keyed by template id; each queue holds scripts in the order they were added, and each load of
// that dialog takes one from the front. A queue stays in the map after its last script is taken,
// so finding an entry does not mean a script is waiting.
std::map<int, std::deque<std::function<void(Window)>>> dialogScripts;

// How long a modal dialog may wait for an answer in a headless test.
constexpr int kTestModalLimitMs = 20000;

// Unset, empty or starting with '0' means off, so "0" is off and "1" is on.
bool inTestMode() {
    const char* test = std::getenv("TALVORN_TEST");
    return test != nullptr && *test != '\0' && *test != '0';
}

// TALVORN_ANSWER_DIALOGS=default (with TALVORN_TEST): every modal dialog is
// answered with its default button as soon as it runs, so a whole program
// can be run headless through the dialogs of its first start.
bool answersWithDefaultButton() {
    const char* answer = std::getenv("TALVORN_ANSWER_DIALOGS");
    return inTestMode() && answer != nullptr && std::strcmp(answer, "default") == 0;
}

// Key releases are rejected first, so one keystroke acts once. The flags come from the low word of
// mp1 and the virtual key from the high word of mp2, which counts here only when the VirtualKey
// flag is set.
bool isEnterKey(MsgParam mp1, MsgParam mp2) {
    const int flags = lowWord(mp1);
    if (flags & keyflag::KeyUp)
        return false;
    const int virtualKey = highWord(mp2);
    return (flags & keyflag::VirtualKey) &&
           (virtualKey == vkey::Newline || virtualKey == vkey::Enter);
}

bool isEscapeKey(MsgParam mp1, MsgParam mp2) {
    const int flags = lowWord(mp1);
    return !(flags & keyflag::KeyUp) && (flags & keyflag::VirtualKey) && highWord(mp2) == vkey::Esc;
}

// The push button marked as the default one, if any.
Window defaultButtonOf(Window dialog) {
    for (Window child : childrenOf(dialog)) {
        WindowObject* object = find(child);
        // The kind must be masked out and compared, because PushButton is 0 and has no bit to
        // test. A UserButton with Default has style 0x0407; masked with 0x000F it gives 7 and is
        // passed over.
        if (object != nullptr && object->kind == Kind::Button &&
            (object->style & buttonstyle::Kind) == buttonstyle::PushButton &&
            (object->style & buttonstyle::Default) && isEnabled(child) && isVisible(child))
            return child;
    }
    return kNoWindow;
}

// Goes through the children in ascending handle order, whatever order childrenOf gives. It reads
// the Visible style bit of the child itself, since the loader calls this while the dialog is still
// hidden.
Window firstTabStop(Window dialog) {
    std::vector<Window> children = childrenOf(dialog);
    std::sort(children.begin(), children.end());
    for (Window child : children) {
        WindowObject* object = find(child);
        if (object != nullptr && (object->style & style::TabStop) && isEnabled(child) &&
            (object->style & style::Visible))
            return child;
    }
    return kNoWindow;
}

// Takes a resource id written as "#12", which gives id 12. Without a module, or with text of
// another form, the control is left as it is.
void setStaticPicture(Window control, const ResourceModule* module, const std::string& text) {
    if (module == nullptr || text.size() < 2 || text[0] != '#')
        return;
    const int id = std::atoi(text.c_str() + 1);
    const Bitmap bitmap = loadBitmap(*module, id);
    QImage* image = bitmapImage(bitmap);
    auto* label = qobject_cast<QLabel*>(widgetOf(control));
    // QPixmap::fromImage makes a pixmap of its own, so the bitmap can be destroyed below. That
    // happens on the path without an image or label too.
    if (image != nullptr && label != nullptr) {
        label->setPixmap(QPixmap::fromImage(*image));
        label->setAlignment(Qt::AlignCenter);
    }
    destroyBitmap(bitmap);
}

std::string fontOf(const DialogTemplate& dialogTemplate) {
    return dialogTemplate.font.empty() ? fontText(standardDialogFont()) : dialogTemplate.font;
}

} // namespace

namespace detail {

// Takes at most one script for the dialog's template id. It leaves the queue here, at loading, so
// a second dialog with the same id gets the next script even if this one has not run yet.
void runDialogScript(Window dialog) {
    WindowObject* object = find(dialog);
    if (object == nullptr)
        return;
    auto found = dialogScripts.find(object->templateId);
    if (found == dialogScripts.end() || found->second.empty())
        return;
    // Moved out before pop_front, which destroys the element in the queue.
    auto script = std::move(found->second.front());
    found->second.pop_front();
    // The script runs once the dialog is up (inside its modal loop).
    QTimer::singleShot(0, [dialog, script = std::move(script)] {
        // Only the handle is captured, because the dialog may be gone by the time the timer fires.
        if (isWindow(dialog))
            script(dialog);
    });
}

} // namespace detail

// Gathers the ways to end a dialog into msg::Command: a system close becomes msg::Close, and both
// msg::Close and Esc become a Command with kIdCancel. They are sent to the dialog rather than
// handled here, so its own procedure can act on or refuse the Command before it arrives at
// dismissDialog.
MsgResult defaultDialogProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog:
        return 0;
    case msg::Command:
        // The command id becomes the dialog's result, so a button with id 5 ends the dialog with
        // result 5.
        dismissDialog(dialog, static_cast<MsgResult>(lowWord(mp1)));
        return 0;
    case msg::Close:
        send(dialog, msg::Command, kIdCancel, makeParam(source::Other, 0));
        return 0;
    case msg::SysCommand:
        if (lowWord(mp1) == syscmd::Close)
            send(dialog, msg::Close, 0, 0);
        return 0;
    case msg::Char:
        if (isEnterKey(mp1, mp2)) {
            const Window button = defaultButtonOf(dialog);
            if (button != kNoWindow) {
                send(dialog, msg::Command, windowId(button), makeParam(source::PushButton, 0));
                return 1;
            }
            // Without a usable default button, Enter counts as not handled.
            return 0;
        }
        if (isEscapeKey(mp1, mp2)) {
            send(dialog, msg::Command, kIdCancel, makeParam(source::Other, 0));
            return 1;
        }
        return 0;
    case msg::Paint: {
        auto painter = beginPaint(dialog);
        if (painter)
            painter->fillRect(painter->updateRect(), colour::DialogBackground);
        return 0;
    }
    case msg::EraseBackground:
        return 1;
    default:
        return defaultWindowProc(dialog, message, mp1, mp2);
    }
}

// The font text is applied on top of the standard dialog font; an empty one means the standard
// font itself.
Size dialogUnitBase(const std::string& font) {
    FontSpec spec = standardDialogFont();
    if (!font.empty())
        parseFontText(font, spec);
    const QFontMetrics metrics(toQtFont(spec));
    return Size{metrics.averageCharWidth(), metrics.height()};
}

// A horizontal unit is a quarter of the average character width, a vertical one an eighth of the
// font height. With a base of 6 by 16, 40 units across are 40 * 6 / 4 = 60 pixels and 14 units up
// are 28. Each edge is rounded down by itself for positive values, so equal widths can differ by a
// pixel: 0 to 5 gives 7 pixels, 1 to 6 gives 9 - 1 = 8.
Rect dialogUnitsToPixels(const Rect& units, const std::string& font) {
    const Size base = dialogUnitBase(font);
    auto x = [&](int v) { return v * base.cx / 4; };
    auto y = [&](int v) { return v * base.cy / 8; };
    return Rect{x(units.left), y(units.bottom), x(units.right), y(units.top)};
}

// Builds the dialog hidden, adds its controls, lets the procedure initialise them, and only then
// sets focus and shows it. Returns kNoWindow when the layer cannot start, proc is null, or the
// dialog is destroyed during msg::InitDialog.
Window loadDialogFromTemplate(Window parent, Window owner, WindowProc proc,
                              const DialogTemplate& dialogTemplate, const ResourceModule* module,
                              void* createParams) {
    if (!initialise() || proc == nullptr)
        return kNoWindow;
    if (parent == kNoWindow)
        parent = kDesktopWindow;
    const std::string font = fontOf(dialogTemplate);
    // The Visible bit is held back so that nothing shows before the controls exist and
    // msg::InitDialog has run; the template's own bit is consulted again near the end.
    WindowObject& object = newObject(Kind::Dialog, controlclass::Dialog, parent, owner,
                                     dialogTemplate.id, dialogTemplate.style & ~style::Visible);
    object.proc = proc;
    object.templateId = dialogTemplate.id;
    object.module = module;
    object.text = dialogTemplate.title;
    object.presParams[presparam::Font] = font;
    const Window dialog = object.handle;
    QWidget* parentWidget = parent == kDesktopWindow ? nullptr : widgetOf(parent);
    QWidget* widget = makeHostWidget(object, parentWidget);
    attachWidget(object, widget);
    if (parentWidget == nullptr) {
        widget->setWindowFlags(desktopDecorations(dialogTemplate.frameFlags, Qt::Window));
        keepAboveOwner(widget, owner);
    }
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setWindowTitle(toQt(dialogTemplate.title));
    widget->setFont(toQtFont([&] {
        FontSpec spec = standardDialogFont();
        parseFontText(font, spec);
        return spec;
    }()));
    const Rect size = dialogUnitsToPixels(Rect{dialogTemplate.x, dialogTemplate.y,
                                               dialogTemplate.x + dialogTemplate.cx,
                                               dialogTemplate.y + dialogTemplate.cy},
                                          font);
    // Template coordinates count upwards from the parent's bottom edge (top is y + cy) while Qt
    // counts downwards from the top, so the conversion needs the parent's height, or the screen's
    // for a dialog on the desktop.
    const int parentHeight = parentWidget != nullptr ? parentWidget->height() : screenSize().cy;
    widget->setGeometry(toQtRect(size, parentHeight));
    if (parentWidget == nullptr && (dialogTemplate.frameFlags & frameflag::SizeBorder) == 0)
        widget->setFixedSize(size.width(), size.height());

    for (const ControlTemplate& control : dialogTemplate.controls) {
        const std::string controlFont = control.font.empty() ? font : control.font;
        // Positions and sizes use the dialog's font even when the control has its own, so that all
        // controls share one grid.
        const Rect pixels = dialogUnitsToPixels(
            Rect{control.x, control.y, control.x + control.cx, control.y + control.cy}, font);
        const Window child =
            createWindow(dialog, control.className, control.text, control.style, pixels.left,
                         pixels.bottom, pixels.width(), pixels.height(), dialog, control.id);
        // A control that cannot be created is left out and the rest of the dialog still loads.
        if (child == kNoWindow)
            continue;
        if (!control.font.empty())
            setPresParam(child, presparam::Font, controlFont);
        if (control.textLimit > 0)
            send(child, msg::EntrySetTextLimit, control.textLimit, 0);
        // The class must be checked before the kind, because the low style bits mean different
        // things per class: 0x0003 is an icon for a static but a radio button for a button.
        if (control.className == controlclass::Static) {
            const std::uint32_t kind = control.style & staticstyle::Kind;
            if (kind == staticstyle::Bitmap || kind == staticstyle::Icon)
                setStaticPicture(child, module, control.text);
        }
    }

    // Needs all the controls in place, since a static text leads to a control created after it.
    linkMnemonics(dialog);
    const Window focus = firstTabStop(dialog);
    // The procedure gets the proposed focus control in mp1 and createParams in mp2. A non-zero
    // answer means it has set the focus itself, so the proposal is dropped.
    const MsgResult focusTaken =
        dispatch(dialog, msg::InitDialog, static_cast<MsgParam>(focus), fromPointer(createParams));
    // The procedure may have destroyed the dialog, so it is looked up again by handle and the
    // earlier object reference is not used from here on.
    WindowObject* loaded = find(dialog);
    if (loaded == nullptr)
        return kNoWindow;
    if (focusTaken == 0 && focus != kNoWindow)
        widgetOf(focus)->setFocus(Qt::OtherFocusReason);
    if (parent == kDesktopWindow)
        topLevelCreated(dialog);
    // A dialog dismissed during msg::InitDialog stays hidden; processDialog then returns its
    // result without running a loop.
    if ((dialogTemplate.style & style::Visible) && !loaded->dismissed)
        showWindow(dialog, true);
    runDialogScript(dialog);
    return dialog;
}

Window loadDialog(Window parent, Window owner, WindowProc proc, const ResourceModule& module,
                  int dialogId, void* createParams) {
    const DialogTemplate* dialogTemplate = module.findDialog(dialogId);
    if (dialogTemplate == nullptr)
        return kNoWindow;
    return loadDialogFromTemplate(parent, owner, proc, *dialogTemplate, &module, createParams);
}

// Runs a nested event loop until dismissDialog ends it, then returns the stored result. The dialog
// still exists afterwards, hidden, so its controls can be read until the caller destroys it.
// Returns -1 when the handle is not a dialog.
MsgResult processDialog(Window dialog) {
    WindowObject* object = find(dialog);
    if (object == nullptr || object->kind != Kind::Dialog)
        return -1;
    if (object->dismissed)
        return object->result;
    // The owner's window takes no input while the dialog runs: the dialog is
    // modal for the toolkit, and the owner counts as disabled for programs.
    Window disabledOwner = kNoWindow;
    // The disabled bit goes on the top-level window that contains the owner. If that window is
    // disabled already, disabledOwner stays kNoWindow, so this dialog does not enable on its way
    // out what something else, such as an outer modal dialog, had disabled.
    if (QWidget* owner = widgetOf(object->owner)) {
        const Window top = handleOf(owner->window());
        WindowObject* topObject = find(top);
        if (topObject != nullptr && top != dialog && !(topObject->style & style::Disabled)) {
            topObject->style |= style::Disabled;
            disabledOwner = top;
        }
    }
    // When the dialog ends, the keyboard goes back to where it was.
    const QPointer<QWidget> focusBefore = QApplication::focusWidget();
    // Copied now because the object may no longer exist after the loop.
    const Window owner = object->owner;
    if (!object->widget.isNull()) {
        // Qt applies a change of modality only when the window is next shown, so a visible dialog
        // is hidden first and shown again below.
        const bool shown = object->widget->isVisible();
        if (shown)
            object->widget->hide();
        object->widget->setWindowModality(Qt::WindowModal);
    }
    showWindow(dialog, true);
    if (!object->widget.isNull()) {
        object->widget->raise();
        object->widget->activateWindow();
    }
    QEventLoop loop;
    // Lets dismissDialog reach this loop. The loop lives on this stack frame, so the pointer must
    // be cleared before returning.
    object->loop = &loop;
    object->modalRunning = true;
    // In tests nobody is there to answer a dialog a script left open: after a
    // while it is cancelled, with a note, so the test fails instead of hanging.
    QTimer guard;
    if (inTestMode()) {
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [dialog] {
            std::fprintf(stderr, "winsys: modal dialog %d left open by the test; cancelled\n",
                         windowId(dialog));
            dismissDialog(dialog, kIdCancel);
        });
        guard.start(kTestModalLimitMs);
        // Posted rather than called directly, so that the click arrives once loop.exec() is
        // running.
        if (answersWithDefaultButton())
            QTimer::singleShot(0, [dialog] {
                if (isWindow(dialog))
                    testdrive::clickButton(defaultButtonOf(dialog));
            });
    }
    loop.exec();
    // Done before the dialog is looked up, so the owner is enabled again even when the dialog was
    // destroyed while running.
    if (WindowObject* owner = find(disabledOwner))
        owner->style &= ~style::Disabled;
    object = find(dialog);
    if (object == nullptr)
        return 0; // destroyed while running
    object->loop = nullptr;
    object->modalRunning = false;
    if (!object->widget.isNull()) {
        // Modality is reset so that the dialog does not block its owner if it is shown again
        // without a modal loop.
        object->widget->hide();
        object->widget->setWindowModality(Qt::NonModal);
    }
    giveFocusBack(focusBefore, owner, true);
    return object->result;
}

// Loads, runs and destroys the dialog in one call. Returns -1 when it could not be loaded and 0
// when it was destroyed while running, so a caller that must tell these apart should not use them
// as command ids.
MsgResult runDialog(Window parent, Window owner, WindowProc proc, const ResourceModule& module,
                    int dialogId, void* createParams) {
    const Window dialog = loadDialog(parent, owner, proc, module, dialogId, createParams);
    if (dialog == kNoWindow)
        return -1;
    const MsgResult result = processDialog(dialog);
    destroyWindow(dialog);
    return result;
}

// Records the result and hides the dialog but does not destroy it. A running modal loop is told to
// exit, which lets processDialog return; a modeless dialog has no loop and just stays hidden. A
// second call replaces the result.
bool dismissDialog(Window dialog, MsgResult result) {
    WindowObject* object = find(dialog);
    if (object == nullptr || object->kind != Kind::Dialog)
        return false;
    object->dismissed = true;
    object->result = result;
    if (!object->widget.isNull())
        object->widget->hide();
    if (object->loop != nullptr)
        object->loop->exit(0);
    return true;
}

bool isDialog(Window window) {
    WindowObject* object = find(window);
    return object != nullptr && object->kind == Kind::Dialog;
}

bool isModalRunning(Window dialog) {
    WindowObject* object = find(dialog);
    return object != nullptr && object->modalRunning;
}

// When several children share an id, the first one childrenOf lists is taken.
Window item(Window dialog, int id) {
    for (Window child : childrenOf(dialog))
        if (windowId(child) == id)
            return child;
    return kNoWindow;
}

// Returns 0 when there is no such control, which looks the same as a control that answers 0.
MsgResult sendItem(Window dialog, int id, Msg message, MsgParam mp1, MsgParam mp2) {
    const Window control = item(dialog, id);
    return control == kNoWindow ? 0 : send(control, message, mp1, mp2);
}

bool setItemText(Window dialog, int id, const std::string& text) {
    const Window control = item(dialog, id);
    return control != kNoWindow && setWindowText(control, text);
}

std::string itemText(Window dialog, int id, int maxLength) {
    std::string text = windowText(item(dialog, id));
    // The limit counts bytes; zero or less means no limit.
    if (maxLength > 0 && static_cast<int>(text.size()) > maxLength)
        text.resize(static_cast<std::size_t>(maxLength));
    return text;
}

bool setItemInt(Window dialog, int id, long value) {
    return setItemText(dialog, id, std::to_string(value));
}

// Accepts a decimal number with spaces around it: " 42 " gives 42, while "42x", blank text and
// numbers outside the range of long return false. On failure value keeps what it held.
bool itemInt(Window dialog, int id, long& value) {
    const std::string text = itemText(dialog, id);
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would otherwise make a good number fail.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str())
        return false;
    while (*end == ' ')
        ++end;
    if (*end != '\0')
        return false;
    value = parsed;
    return true;
}

bool enableItem(Window dialog, int id, bool enabled) {
    return enableWindow(item(dialog, id), enabled);
}

bool showItem(Window dialog, int id, bool visible) {
    return showWindow(item(dialog, id), visible);
}

bool centreOnScreen(Window window) {
    const Rect rect = windowRect(window);
    const Size screen = screenSize();
    return moveWindow(window, (screen.cx - rect.width()) / 2, (screen.cy - rect.height()) / 2);
}

// Falls back to the screen when the owner is not a window. An owner at x 100 and 800 wide puts a
// window 300 wide at 100 + 500 / 2 = 350.
bool centreOnOwner(Window window, Window owner) {
    if (!isWindow(owner))
        return centreOnScreen(window);
    const Rect rect = windowRect(window);
    const Rect ownerRect = windowRect(owner);
    // The owner's rectangle is in its parent's coordinates, so its lower left corner is mapped to
    // the desktop before it is compared with the screen.
    const Point ownerOrigin =
        mapPoint(parentOf(owner) == kNoWindow ? kDesktopWindow : parentOf(owner), kDesktopWindow,
                 Point{ownerRect.left, ownerRect.bottom});
    const Size screen = screenSize();
    int x = ownerOrigin.x + (ownerRect.width() - rect.width()) / 2;
    int y = ownerOrigin.y + (ownerRect.height() - rect.height()) / 2;
    // Keeps the window on the screen when the owner is near an edge. The inner max holds the upper
    // bound at 0 for a window larger than the screen, because std::clamp requires that the bounds
    // are not reversed.
    x = std::clamp(x, 0, std::max(0, screen.cx - rect.width()));
    y = std::clamp(y, 0, std::max(0, screen.cy - rect.height()));
    return moveWindow(window, x, y);
}

namespace testdrive {

// Scripts for one id are used up in the order given: the first serves the first load of that
// dialog, the second the next.
void scriptDialog(int dialogId, std::function<void(Window dialog)> script) {
    dialogScripts[dialogId].push_back(std::move(script));
}

void clearDialogScripts() {
    dialogScripts.clear();
}

// Counts scripts that no dialog has taken yet. A script leaves the count when its dialog loads,
// before it runs.
int pendingDialogScripts() {
    int count = 0;
    for (const auto& [id, scripts] : dialogScripts)
        count += static_cast<int>(scripts.size());
    return count;
}

} // namespace testdrive

} // namespace winsys
