// Frame windows, their layout, menus, accelerators and scroll bars.
#include "winsys/core_internal.h"

#include "winsys/dialog.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cctype>

namespace winsys {

using namespace detail;

namespace {

// --- Menus -------------------------------------------------------------------

WindowObject* menuObject(Window menu) {
    // Menu handles can outlive their menus, so signal handlers and deferred work keep the handle
    // and come through here each time. Null means the menu is gone or the handle is of another
    // kind.
    WindowObject* object = find(menu);
    if (object == nullptr || object->kind != Kind::Menu || !object->menuState)
        return nullptr;
    return object;
}

// Finds made items only. Null may also mean that the item still waits in a template, so callers go
// on to unbuiltItem. Separators and items with id 0 are not in the table.
QAction* actionOf(Window menu, int id) {
    WindowObject* object = menuObject(menu);
    if (object == nullptr)
        return nullptr;
    auto found = object->menuState->actions.find(id);
    return found == object->menuState->actions.end() ? nullptr : found->second;
}

// A menu opening keeps who has the keyboard (a pull-down opened from another
// menu, or from the menu bar the keyboard is in, keeps the first one).
void rememberFocus(Window menu) {
    WindowObject* object = menuObject(menu);
    QWidget* focus = QApplication::focusWidget();
    if (object == nullptr || focus == nullptr || qobject_cast<QMenu*>(focus) != nullptr ||
        qobject_cast<QMenuBar*>(focus) != nullptr)
        return;
    object->menuState->focusBefore = focus;
}

// The keyboard is with no window that takes keys: nowhere, in a menu or the
// menu bar (Escape in a pull-down leaves the bar holding it), or with the
// menu's own frame or dialog itself.
bool keyboardStranded(Window menuOwner) {
    // QApplication::focusWidget is null as well when no window of this application is active.
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || qobject_cast<QMenu*>(focus) != nullptr ||
        qobject_cast<QMenuBar*>(focus) != nullptr)
        return true;
    return focus == widgetOf(menuOwner);
}

// Once a menu has closed and no other has opened in its place, the keyboard
// goes back to where it was, unless the chosen command gave it to another
// window (a dialog it opened).
void menuClosed(Window menu) {
    if (QApplication::activePopupWidget() != nullptr)
        return;
    WindowObject* object = menuObject(menu);
    if (object == nullptr || !keyboardStranded(object->owner))
        return;
    // Without activation the frame's window is not brought to the front; just the focus inside it
    // moves.
    giveFocusBack(object->menuState->focusBefore, object->owner, false);
}

void buildPullDowns(WindowObject& menu);

// Every pull-down tells when it opens and closes; one that opens has its
// items.
void watchPullDown(QMenu* pulldown, Window menu, Window frame, int id) {
    // The items are made first, so that the receiver of msg::InitMenu can check and enable them as
    // real actions, and so that the menu is measured with its items in it. The system menu opens
    // without msg::InitMenu.
    QObject::connect(pulldown, &QMenu::aboutToShow, [menu, frame, id] {
        if (WindowObject* object = menuObject(menu))
            buildPullDowns(*object);
        rememberFocus(menu);
        if (id != frameid::SysMenu)
            send(frame, msg::InitMenu, id, 0);
    });
    // At this signal the menu is still up, and neither a neighbouring pull-down nor the chosen
    // command has had its turn. The zero timer puts the decision about the keyboard off until the
    // event loop runs again.
    QObject::connect(pulldown, &QMenu::aboutToHide,
                     [menu] { QTimer::singleShot(0, [menu] { menuClosed(menu); }); });
}

// "~Copy\tCtrl+C": the text before the tab with its mnemonic, the key after.
QString menuLabel(const std::string& text) {
    const auto tab = text.find('\t');
    if (tab == std::string::npos)
        return mnemonicText(text);
    // Just the part before the tab goes through mnemonicText, so a tilde in the key's name is not
    // taken for a mnemonic mark.
    return mnemonicText(text.substr(0, tab)) + QLatin1Char('\t') + toQt(text.substr(tab + 1));
}

void deliverMenuCommand(Window menu, int id) {
    WindowObject* object = menuObject(menu);
    if (object == nullptr)
        return;
    const Window frame = object->owner;
    // The system menu's own items are system commands.
    const bool systemCommand =
        object->id == frameid::SysMenu && id >= syscmd::Size && id <= syscmd::Restore;
    // mp2 carries source::Menu, by which the receiver can tell a menu choice from a push button.
    send(frame, systemCommand ? msg::SysCommand : msg::Command, id, makeParam(source::Menu, 1));
}

// Whether a pull-down's items are made with it or later (see UnbuiltPullDown).
enum class Contents { Now, Later };

// Declared ahead because addItems and addItem call each other. Nested items take the default
// Contents::Now, so building a pull-down also builds the pull-downs inside it.
QAction* addItem(WindowObject& menu, QMenu* into, QAction* before, const MenuItemTemplate& item,
                 Contents contents = Contents::Now);

void addItems(WindowObject& menu, QMenu* into, const std::vector<MenuItemTemplate>& items) {
    for (const MenuItemTemplate& item : items)
        addItem(menu, into, nullptr, item);
}

// Makes one item, enters it in the menu's tables and puts it in its container. A null into means
// the bar, and a null before means the end.
QAction* addItem(WindowObject& menu, QMenu* into, QAction* before, const MenuItemTemplate& item,
                 Contents contents) {
    MenuState& state = *menu.menuState;
    QAction* action = nullptr;
    if (item.separator) {
        // The container is the parent, so the action is deleted together with it.
        action = new QAction(into != nullptr ? static_cast<QObject*>(into) : state.bar);
        action->setSeparator(true);
    } else if (!item.items.empty()) {
        // The bar is the parent even of a nested pull-down, which lets containerOf find the ones
        // without an id among the bar's children.
        auto* pulldown = new QMenu(menuLabel(item.text), state.bar);
        pulldown->setFont(toQtFont(standardDialogFont()));
        // The kept copy of the template is live data until it is built: checks, texts, insertions
        // and removals are written into it meanwhile.
        if (contents == Contents::Later)
            state.unbuilt.push_back(UnbuiltPullDown{pulldown, item.id, item.items});
        else
            addItems(menu, pulldown, item.items);
        // The menu's own action stands for the pull-down in its container, so the common steps
        // below treat it like any other item.
        action = pulldown->menuAction();
        // Entered even while the pull-down is empty, so that insertMenuItem and menuItemIds can
        // find it by id before its items exist.
        if (item.id != 0)
            state.pulldowns[item.id] = pulldown;
        watchPullDown(pulldown, menu.handle, menu.owner, item.id);
    } else {
        action = new QAction(menuLabel(item.text),
                             into != nullptr ? static_cast<QObject*>(into) : state.bar);
        // Only items that carry a check mark show room for one.
        action->setCheckable(item.attributes & menuattr::Checked);
        action->setChecked(item.attributes & menuattr::Checked);
        // The handler keeps the handle and the id, not pointers, and looks both up at each click,
        // as the menu may have changed since.
        const Window handle = menu.handle;
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, [handle, id] {
            if (QAction* a = actionOf(handle, id)) {
                // Check marks belong to the program: a click does not toggle.
                const bool checked = a->isChecked();
                // Qt has already flipped a checkable action when it reports the click, so this
                // flips it back: a checked item arrives here unchecked and ends up checked again.
                a->setChecked(!checked);
            }
            // Sent after the mark is restored, so the program sees the mark as it left it and may
            // change it while handling the command.
            deliverMenuCommand(handle, id);
        });
    }
    action->setEnabled(!(item.attributes & menuattr::Disabled));
    // Lets menuItemIds read the id back from the action.
    action->setProperty("winsysMenuId", item.id);
    // With duplicate ids the item made last takes the entry, and it is the one later calls reach.
    // findLastItem follows the same rule for templates.
    if (item.id != 0 && !item.separator)
        state.actions[item.id] = action;
    // The raw text with its tilde and tab is kept, because the action just holds the converted
    // label.
    state.texts[item.id] = item.text;
    QWidget* container = into != nullptr ? static_cast<QWidget*>(into) : state.bar;
    container->insertAction(before, action);
    return action;
}

Window createMenu(WindowObject& frame, const MenuTemplate& menuTemplate) {
    WindowObject& object = newObject(Kind::Menu, controlclass::Menu, frame.handle, frame.handle,
                                     frameid::Menu, style::Visible);
    object.proc = defaultWindowProc;
    object.menuState = std::make_unique<MenuState>();
    auto* bar = new QMenuBar(frame.widget);
    // A native bar would be moved out of the window on some platforms; here it has to remain a
    // child that standardLayout can place.
    bar->setNativeMenuBar(false);
    // Menus in the font of the controls, so that both use one set of glyphs.
    bar->setFont(toQtFont(standardDialogFont()));
    // Must be set before the items are added, since addItem uses the bar as their parent and
    // container.
    object.menuState->bar = bar;
    attachWidget(object, bar);
    // The bar shows its titles in the first picture; the pull-downs get
    // their items after it.
    for (const MenuItemTemplate& item : menuTemplate.items)
        addItem(object, nullptr, nullptr, item, Contents::Later);
    bar->show();
    const Window handle = object.handle;
    // The menu may be destroyed before this runs, so the handle is looked up again then.
    deferPastFirstPaint([handle] {
        if (WindowObject* menu = menuObject(handle))
            buildPullDowns(*menu);
    });
    return handle;
}

// Turns the waiting templates into actions. The deferred task, an opening pull-down and calls that
// need real actions all come here; whichever is first does the work and the others return at once.
void buildPullDowns(WindowObject& menu) {
    MenuState& state = *menu.menuState;
    if (state.unbuilt.empty())
        return;
    // The list is taken out and emptied before any item is made, so a call that arrives during the
    // work finds nothing left to build. The clear is needed because a moved-from vector has no
    // guaranteed content.
    std::vector<UnbuiltPullDown> unbuilt = std::move(state.unbuilt);
    state.unbuilt.clear();
    for (const UnbuiltPullDown& entry : unbuilt)
        if (!entry.pulldown.isNull())
            addItems(menu, entry.pulldown, entry.items);
    // checkMenuItem may have cleared a mark while the item was just a template. addItem makes an
    // item without the mark not checkable, so this gives it the room for a mark that the call on a
    // made item would have given.
    for (int id : state.madeCheckable)
        if (auto found = state.actions.find(id); found != state.actions.end())
            found->second->setCheckable(true);
    state.madeCheckable.clear();
}

// --- Items of pull-downs not made yet ----------------------------------------

struct UnbuiltItem {
    // A null vector means nothing was found. Otherwise this points into a live template list and
    // is to be used at once: an insertion, a removal or buildPullDowns makes it invalid.
    std::vector<MenuItemTemplate>* in = nullptr;
    std::size_t index = 0;
    MenuItemTemplate& item() const { return (*in)[index]; }
};

// The last item of that id, in the order the items are made (a pull-down
// after its items), as the table of actions keeps the last one made.
void findLastItem(std::vector<MenuItemTemplate>& items, int id, UnbuiltItem& found) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Nested items are searched first and a later match replaces an earlier one. If a
        // pull-down and an item inside it both have id 5, the pull-down is found, just as its
        // action is entered last by addItem.
        findLastItem(items[i].items, id, found);
        if (items[i].id == id && !items[i].separator)
            found = UnbuiltItem{&items, i};
    }
}

// An item with an action of its own once made: an id and no separator.
UnbuiltItem unbuiltItem(Window menu, int id) {
    UnbuiltItem found;
    WindowObject* object = menuObject(menu);
    if (object == nullptr || id == 0)
        return found;
    // The entries are walked in the order buildPullDowns makes them. The titles on the bar are not
    // looked for, as their actions exist from the start and actionOf finds them.
    for (UnbuiltPullDown& entry : object->menuState->unbuilt)
        if (!entry.pulldown.isNull())
            findLastItem(entry.items, id, found);
    return found;
}

// Null tells the caller that the pull-down's items are already actions. Only the pull-downs
// directly on the bar get an entry of their own.
std::vector<MenuItemTemplate>* unbuiltItemsOf(MenuState& state, const QMenu* pulldown) {
    for (UnbuiltPullDown& entry : state.unbuilt)
        if (entry.pulldown == pulldown)
            return &entry.items;
    return nullptr;
}

void setAttribute(MenuItemTemplate& item, std::uint16_t attribute, bool on) {
    // The bit operators work in int, so the result is brought back to 16 bits.
    item.attributes =
        static_cast<std::uint16_t>(on ? item.attributes | attribute : item.attributes & ~attribute);
}

// A call that the templates cannot answer has every item made first.
WindowObject* builtMenuObject(Window menu) {
    WindowObject* object = menuObject(menu);
    if (object != nullptr)
        buildPullDowns(*object);
    return object;
}

// The container that holds the item with that id (a pull-down or the bar).
QWidget* containerOf(WindowObject& menu, QAction* action) {
    for (auto& [id, pulldown] : menu.menuState->pulldowns)
        if (pulldown->actions().contains(action))
            return pulldown;
    // createSystemMenu sets no bar, so for its menu the search ends with the table of pull-downs.
    if (menu.menuState->bar == nullptr)
        return nullptr;
    if (menu.menuState->bar->actions().contains(action))
        return menu.menuState->bar;
    // Pull-downs without ids.
    for (QMenu* pulldown : menu.menuState->bar->findChildren<QMenu*>())
        if (pulldown->actions().contains(action))
            return pulldown;
    return nullptr;
}

// The system menu of a top-level window: its standard items, shown by a
// click of the right mouse button on the window's background or Alt+Space.
Window createSystemMenu(WindowObject& window) {
    WindowObject& object = newObject(Kind::Menu, controlclass::Menu, window.handle, window.handle,
                                     frameid::SysMenu, 0);
    object.proc = defaultWindowProc;
    object.menuState = std::make_unique<MenuState>();
    auto* pulldown = new QMenu(window.widget);
    // Entered under the menu's own id, so that insertMenuItem and menuItemIds reach the system
    // menu with frameid::SysMenu as the pull-down.
    object.menuState->pulldowns[frameid::SysMenu] = pulldown;
    attachWidget(object, pulldown);
    watchPullDown(pulldown, object.handle, window.handle, frameid::SysMenu);
    const MenuItemTemplate items[] = {
        {syscmd::Restore, "~Restore", 0, {}, false},
        {syscmd::Move, "~Move", 0, {}, false},
        {syscmd::Size, "~Size", 0, {}, false},
        {syscmd::Minimize, "Mi~nimize", 0, {}, false},
        {syscmd::Maximize, "Ma~ximize", 0, {}, false},
        menuSeparator(),
        {syscmd::Close, "~Close", 0, {}, false},
    };
    for (const MenuItemTemplate& item : items)
        addItem(object, pulldown, nullptr, item);
    QWidget* widget = window.widget;
    // Qt emits customContextMenuRequested under this policy only; the connection below depends on
    // it.
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    const Window menuHandle = object.handle;
    // Both triggers share this. The menu is looked up by handle each time, because the window's
    // widget can outlive it.
    auto popupMenu = [menuHandle] {
        if (WindowObject* menu = find(menuHandle))
            if (auto* popup = qobject_cast<QMenu*>(menu->widget.data()))
                popup->popup(QCursor::pos());
    };
    QObject::connect(widget, &QWidget::customContextMenuRequested, popupMenu);
    // The shortcut belongs to the widget and goes away with it.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), widget);
    QObject::connect(shortcut, &QShortcut::activated, popupMenu);
    return object.handle;
}

// --- The frame procedure ----------------------------------------------------

void standardLayout(WindowObject& frame, FrameLayout& layout) {
    // Rectangles are left, bottom, right, top, with the origin in the lower left corner and y
    // growing upwards. layoutFrame converts them for Qt.
    const int width = layout.frameSize.cx;
    const int height = layout.frameSize.cy;
    // The upper edge of the room still free; the menu takes its height from it.
    int top = height;
    if (frame.menu != kNoWindow) {
        QWidget* bar = widgetOf(frame.menu);
        const int h = bar != nullptr ? bar->sizeHint().height() : 0;
        layout.placements.push_back({frame.menu, Rect{0, top - h, width, top}, true});
        top -= h;
    }
    const int bar = scrollBarSize();
    // With both scroll bars present, the square in the lower right corner belongs to neither: the
    // vertical bar starts above it and the horizontal one ends before it.
    const int right = frame.vertScroll != kNoWindow ? width - bar : width;
    const int bottom = frame.horzScroll != kNoWindow ? bar : 0;
    if (frame.vertScroll != kNoWindow)
        layout.placements.push_back({frame.vertScroll, Rect{right, bottom, width, top}, true});
    if (frame.horzScroll != kNoWindow)
        layout.placements.push_back({frame.horzScroll, Rect{0, 0, right, bottom}, true});
    // The client gets what is left. In a 400 by 300 frame with a menu of 20 and scroll bars of 16,
    // the menu is 0,280,400,300, the vertical bar 384,16,400,280, the horizontal bar 0,0,384,16
    // and the client 0,16,384,280.
    if (frame.client != kNoWindow)
        layout.placements.push_back({frame.client, Rect{0, bottom, right, top}, true});
}

} // namespace

namespace detail {

// The procedure each standard frame starts with. It answers layout, painting and system commands
// itself, hands the program's messages to the client with the client's answer as the result, and
// leaves the rest to defaultWindowProc.
MsgResult frameProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return 0;
    switch (message) {
    case msg::FormatFrame: {
        // mp1 is the address of a local variable of layoutFrame, good just for the duration of the
        // call, so this message must not be posted.
        auto* layout = toPointer<FrameLayout>(mp1);
        if (layout == nullptr)
            return 0;
        standardLayout(*object, *layout);
        return static_cast<MsgResult>(layout->placements.size());
    }
    case msg::QueryFrameControlCount:
        return 0;
    // A frame that changed size lays itself out again.
    case msg::Size:
        layoutFrame(*object);
        return 0;
    case msg::Paint: {
        auto painter = beginPaint(window);
        if (painter)
            painter->fillRect(painter->updateRect(), colour::DialogBackground);
        return 0;
    }
    // The frame passes what its client should hear on to the client.
    case msg::SysCommand:
        switch (lowWord(mp1)) {
        case syscmd::Close:
            // Posted, not sent, so that the menu's handler has returned before anything begins to
            // close.
            post(window, msg::Close, 0, 0);
            return 0;
        case syscmd::Restore:
            restoreWindow(window);
            return 0;
        case syscmd::Minimize:
            minimiseWindow(window);
            return 0;
        case syscmd::Maximize:
            maximiseWindow(window);
            return 0;
        default:
            return 0;
        }
    case msg::Command:
    case msg::Help:
    case msg::Control:
    case msg::VScroll:
    case msg::HScroll:
    case msg::InitMenu:
    case msg::Close:
    case msg::DrawItem:
    case msg::MeasureItem:
        // The client decides about msg::Close too: the frame does not destroy itself after
        // forwarding it.
        if (object->client != kNoWindow)
            return send(object->client, message, mp1, mp2);
        // Without a client there is nobody to ask, so closing the frame ends the message loop.
        if (message == msg::Close)
            postQuit(0);
        return 0;
    case msg::SetFocus:
        // The frame does not hold on to the keyboard: when mp2 is non-zero it passes the focus on
        // to its client.
        if (mp2 != 0 && object->client != kNoWindow)
            setFocus(object->client);
        return 0;
    default:
        return defaultWindowProc(window, message, mp1, mp2);
    }
}

// Asks the window's procedure for the placements through msg::FormatFrame and then applies them.
// The list comes by message, so the procedure has the say over it and this function just carries
// it out.
void layoutFrame(WindowObject& frame) {
    // Moving children can bring another msg::Size or updateFrame for this frame. The flag makes
    // such a nested call return at once.
    if (frame.formatting || frame.widget.isNull())
        return;
    frame.formatting = true;
    const Window handle = frame.handle;
    FrameLayout layout;
    layout.frameSize = Size{frame.widget->width(), frame.widget->height()};
    dispatch(handle, msg::FormatFrame, fromPointer(&layout), 0);
    // The procedure may have destroyed the frame while it handled the message, so the reference
    // passed in is not used from here on; the handle is looked up again.
    WindowObject* object = find(handle);
    if (object == nullptr)
        return;
    // The height turns the upward coordinates into Qt's downward ones: in a frame 300 high, a menu
    // from 280 to 300 lands at the top, 20 high. It must be the height the layout was made with.
    const int height = layout.frameSize.cy;
    for (const FramePlacement& placement : layout.placements) {
        QWidget* widget = widgetOf(placement.window);
        if (widget == nullptr)
            continue;
        widget->setGeometry(toQtRect(placement.rect, height));
        widget->setVisible(placement.visible);
    }
    object->formatting = false;
}

// Qt::CustomizeWindowHint switches the default decorations off, so that just the parts named in
// the frame flags appear. The close button has no flag of its own and comes with the system menu.
Qt::WindowFlags desktopDecorations(std::uint32_t frameFlags, Qt::WindowType type) {
    Qt::WindowFlags flags = type | Qt::CustomizeWindowHint;
    if (frameFlags & frameflag::TitleBar)
        flags |= Qt::WindowTitleHint;
    if (frameFlags & frameflag::SysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (frameFlags & frameflag::MinButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (frameFlags & frameflag::MaxButton)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Prefers the widget that had the keyboard. Failing that, it takes the client of the enclosing
// frame, or, where there is no client, the widget that last had the focus inside the frame or
// dialog.
void giveFocusBack(const QPointer<QWidget>& before, Window window, bool activate) {
    QWidget* target = nullptr;
    // The pointer becomes null by itself when its widget is deleted. Hidden or disabled widgets
    // are passed over because they cannot take keys.
    const bool takesKeys = !before.isNull() && before->isVisible() && before->isEnabled() &&
                           qobject_cast<QMenu*>(before.data()) == nullptr &&
                           qobject_cast<QMenuBar*>(before.data()) == nullptr;
    if (takesKeys)
        target = before;
    else if (WindowObject* frame = find(frameOf(window)); frame != nullptr)
        target = frame->client != kNoWindow ? widgetOf(frame->client)
                 : frame->widget.isNull()   ? nullptr
                                            : frame->widget->focusWidget();
    if (target == nullptr)
        return;
    if (activate && target->window()->isVisible())
        target->window()->activateWindow();
    // In a window that is not active, Qt just notes this focus and applies it once the window
    // becomes active.
    target->setFocus(Qt::OtherFocusReason);
}

} // namespace detail

// --- Frames -----------------------------------------------------------------------

FrameWindows createStandardFrame(Window parent, std::uint32_t windowStyle, std::uint32_t frameFlags,
                                 const std::string& clientClass, const std::string& title,
                                 std::uint32_t clientStyle, const ResourceModule* module,
                                 int resourceId) {
    FrameWindows result;
    if (!initialise())
        return result;
    if (parent == kNoWindow)
        parent = kDesktopWindow;
    // style::Visible is held back here; the window is shown at the end, when its controls exist
    // and are laid out.
    WindowObject& frame = newObject(Kind::Frame, controlclass::Frame, parent, kNoWindow, resourceId,
                                    windowStyle & ~style::Visible);
    frame.proc = frameProc;
    frame.frameFlags = frameFlags;
    frame.text = title;
    frame.module = module;
    frame.templateId = resourceId;
    const Window handle = frame.handle;
    // A frame on the desktop gets no parent widget and so becomes a top-level window. A frame
    // inside another window gets no desktop decorations.
    QWidget* parentWidget = parent == kDesktopWindow ? nullptr : widgetOf(parent);
    QWidget* widget = makeHostWidget(frame, parentWidget);
    // Keeps clicks and the Tab key from giving the frame itself the keyboard, which belongs to the
    // client.
    widget->setFocusPolicy(Qt::NoFocus);
    attachWidget(frame, widget);
    if (parentWidget == nullptr)
        widget->setWindowFlags(desktopDecorations(frameFlags, Qt::Window));
    widget->setWindowTitle(toQt(title));

    // One resource id names the menu, the accelerator table and the icon. A menu missing from the
    // module simply leaves the frame without one.
    if ((frameFlags & frameflag::Menu) && module != nullptr)
        if (const MenuTemplate* menu = module->findMenu(resourceId))
            frame.menu = createMenu(frame, *menu);
    if ((frameFlags & frameflag::AccelTable) && module != nullptr)
        frame.accel = module->findAccelTable(resourceId);
    if ((frameFlags & frameflag::Icon) && module != nullptr && parent == kDesktopWindow) {
        const Bitmap icon = loadBitmap(*module, resourceId);
        setWindowIcon(handle, icon);
        destroyBitmap(icon);
    }
    // The scroll bars are created with no size; layoutFrame gives them their place below.
    if (frameFlags & frameflag::VertScroll)
        frame.vertScroll = createWindow(handle, controlclass::ScrollBar, "",
                                        style::Visible | scrollstyle::Vertical, 0, 0, 0, 0, handle,
                                        frameid::VertScroll);
    if (frameFlags & frameflag::HorzScroll)
        frame.horzScroll = createWindow(handle, controlclass::ScrollBar, "",
                                        style::Visible | scrollstyle::Horizontal, 0, 0, 0, 0,
                                        handle, frameid::HorzScroll);
    if (frameFlags & frameflag::ShellPosition) {
        // The default place is three fifths of the screen, an eighth in from the upper left
        // corner: on 1920 by 1080 that is 1152 by 648 at 240,135.
        const Size screen = screenSize();
        const int cx = screen.cx * 3 / 5;
        const int cy = screen.cy * 3 / 5;
        widget->setGeometry(QRect(screen.cx / 8, screen.cy / 8, cx, cy));
    }
    if (!clientClass.empty()) {
        const Window client = createWindow(handle, clientClass, "", clientStyle | style::Visible, 0,
                                           0, 0, 0, handle, frameid::Client);
        // Creating the client runs its procedure, which may destroy the frame, so the frame is
        // looked up again. If the client cannot be made, the whole frame is taken down and the
        // caller gets the result in its initial state.
        WindowObject* object = find(handle);
        if (client == kNoWindow || object == nullptr) {
            destroyWindow(handle);
            return result;
        }
        // Set only after the client has been created, so messages that reach the frame during the
        // creation are not forwarded to it.
        object->client = client;
    }
    // The layout is done before the window is shown, so that its first picture has the controls in
    // place.
    layoutFrame(*find(handle));
    result.frame = handle;
    result.client = find(handle)->client;
    if (parent == kDesktopWindow)
        topLevelCreated(handle);
    if (windowStyle & style::Visible) {
        widget->show();
        if (result.client != kNoWindow)
            setFocus(result.client);
    }
    return result;
}

// The standard controls come from the frame's own fields. Any other id is looked for among the
// children, and the first match is taken.
Window frameControl(Window frame, int id) {
    WindowObject* object = find(frame);
    if (object == nullptr)
        return kNoWindow;
    switch (id) {
    case frameid::Client:
        return object->client;
    case frameid::Menu:
        return object->menu;
    case frameid::VertScroll:
        return object->vertScroll;
    case frameid::HorzScroll:
        return object->horzScroll;
    default:
        break;
    }
    for (Window child : childrenOf(frame))
        if (windowId(child) == id)
            return child;
    return kNoWindow;
}

// Climbs from the window through its parents. A frame or dialog gives itself; reaching the desktop
// or a window that is gone gives kNoWindow.
Window frameOf(Window window) {
    while (window != kNoWindow && window != kDesktopWindow) {
        WindowObject* object = find(window);
        if (object == nullptr)
            return kNoWindow;
        if (object->kind == Kind::Frame || object->kind == Kind::Dialog)
            return window;
        window = object->parent;
    }
    return kNoWindow;
}

// The pointer leads into the list of placements, so adding a placement may make it invalid.
FramePlacement* FrameLayout::find(Window window) {
    for (FramePlacement& placement : placements)
        if (placement.window == window)
            return &placement;
    return nullptr;
}

int scrollBarSize() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void updateFrame(Window frame) {
    // Other kinds of window, dialogs included, are ignored, since they have no frame layout to
    // redo.
    if (WindowObject* object = find(frame); object != nullptr && object->kind == Kind::Frame)
        layoutFrame(*object);
}

void setFrameMinimumSize(Window frame, Size size) {
    WindowObject* object = find(frame);
    if (object == nullptr || object->widget.isNull())
        return;
    object->minimumSize = size;
    object->widget->setMinimumSize(size.cx, size.cy);
}

// Works on top-level windows only, where the desktop draws the buttons. A command without a case
// below changes nothing and gives false.
bool removeSystemCommand(Window window, int systemCommand) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr || !widget->isWindow())
        return false;
    // The buttons shown now, the implicit ones of a plain window included;
    // one taken away stays away.
    Qt::WindowFlags flags = widget->windowFlags() | Qt::CustomizeWindowHint;
    switch (systemCommand) {
    case syscmd::Minimize:
        flags &= ~Qt::WindowMinimizeButtonHint;
        break;
    case syscmd::Maximize:
        flags &= ~Qt::WindowMaximizeButtonHint;
        break;
    case syscmd::Close:
        flags &= ~Qt::WindowCloseButtonHint;
        break;
    case syscmd::Size:
        // Sizing has no button to remove, so the window is pinned to its present size and its
        // flags stay as they are.
        widget->setFixedSize(widget->size());
        return true;
    default:
        return false;
    }
    // Changing the flags hides a shown window; show it again.
    const bool shown = widget->isVisible();
    widget->setWindowFlags(flags);
    if (shown)
        widget->show();
    return true;
}

// --- Menus ------------------------------------------------------------------------

Window frameMenu(Window frame) {
    return frameControl(frame, frameid::Menu);
}

// The system menu is made at the first request and found among the children afterwards. The right
// click and Alt+Space work from that first request on, because createSystemMenu installs them.
Window systemMenu(Window window) {
    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull() || !object->widget->isWindow())
        return kNoWindow;
    for (Window child : childrenOf(window))
        if (WindowObject* menu = find(child);
            menu != nullptr && menu->kind == Kind::Menu && menu->id == frameid::SysMenu)
            return child;
    return createSystemMenu(*object);
}

// Like the calls after it, this changes the action if the item is made and otherwise the waiting
// template, so a program need not know which of the two exists.
bool checkMenuItem(Window menu, int id, bool checked) {
    if (QAction* action = actionOf(menu, id)) {
        action->setCheckable(true);
        action->setChecked(checked);
        return true;
    }
    const UnbuiltItem unbuilt = unbuiltItem(menu, id);
    if (unbuilt.in == nullptr)
        return false;
    setAttribute(unbuilt.item(), menuattr::Checked, checked);
    // Noted for a cleared mark as well, because the template alone does not show that the item
    // should have room for one.
    menuObject(menu)->menuState->madeCheckable.insert(id);
    return true;
}

bool isMenuItemChecked(Window menu, int id) {
    if (QAction* action = actionOf(menu, id))
        return action->isChecked();
    const UnbuiltItem unbuilt = unbuiltItem(menu, id);
    return unbuilt.in != nullptr && (unbuilt.item().attributes & menuattr::Checked) != 0;
}

bool enableMenuItem(Window menu, int id, bool enabled) {
    if (QAction* action = actionOf(menu, id)) {
        action->setEnabled(enabled);
        return true;
    }
    const UnbuiltItem unbuilt = unbuiltItem(menu, id);
    if (unbuilt.in == nullptr)
        return false;
    // The template stores the opposite sense, a bit for disabled, hence the negation.
    setAttribute(unbuilt.item(), menuattr::Disabled, !enabled);
    return true;
}

bool isMenuItemEnabled(Window menu, int id) {
    if (QAction* action = actionOf(menu, id))
        return action->isEnabled();
    const UnbuiltItem unbuilt = unbuiltItem(menu, id);
    // An item that is not found counts as not enabled, although its attribute could not be read.
    return unbuilt.in != nullptr && (unbuilt.item().attributes & menuattr::Disabled) == 0;
}

bool setMenuItemText(Window menu, int id, const std::string& text) {
    QAction* action = actionOf(menu, id);
    WindowObject* object = menuObject(menu);
    if (action == nullptr || object == nullptr) {
        const UnbuiltItem unbuilt = unbuiltItem(menu, id);
        if (unbuilt.in == nullptr)
            return false;
        // The text is stored as given; addItem makes the label from it when the pull-down is
        // built.
        unbuilt.item().text = text;
        return true;
    }
    action->setText(menuLabel(text));
    object->menuState->texts[id] = text;
    return true;
}

std::string menuItemText(Window menu, int id) {
    WindowObject* object = menuObject(menu);
    if (object == nullptr)
        return std::string();
    // Tested first because the lookup in texts below would add an empty entry for an unknown id.
    if (actionOf(menu, id) == nullptr) {
        const UnbuiltItem unbuilt = unbuiltItem(menu, id);
        return unbuilt.in != nullptr ? unbuilt.item().text : std::string();
    }
    return object->menuState->texts[id];
}

bool insertMenuItem(Window menu, int pullDownId, int position, const MenuItemTemplate& item) {
    WindowObject* object = menuObject(menu);
    if (object == nullptr)
        return false;
    auto found = object->menuState->pulldowns.find(pullDownId);
    if (found == object->menuState->pulldowns.end()) {
        // Perhaps a pull-down inside one whose items are not made yet.
        if (object->menuState->unbuilt.empty())
            return false;
        buildPullDowns(*object);
        // This repeats at most once: the build has emptied the list of waiting pull-downs, so the
        // second pass finds the pull-down or returns false.
        return insertMenuItem(menu, pullDownId, position, item);
    }
    QMenu* pulldown = found->second;
    if (std::vector<MenuItemTemplate>* items = unbuiltItemsOf(*object->menuState, pulldown)) {
        // In a pull-down of three items, the positions 0 to 2 insert before that item, while -1 or
        // 3 append. The branch for made items follows the same rule.
        const bool within = position >= 0 && position < static_cast<int>(items->size());
        items->insert(within ? items->begin() + position : items->end(), item);
        return true;
    }
    const QList<QAction*> actions = pulldown->actions();
    QAction* before = position >= 0 && position < actions.size() ? actions[position] : nullptr;
    // With the default Contents::Now, a pull-down inserted here gets its own items immediately.
    addItem(*object, pulldown, before, item);
    return true;
}

bool removeMenuItem(Window menu, int id) {
    if (actionOf(menu, id) == nullptr) {
        const UnbuiltItem unbuilt = unbuiltItem(menu, id);
        if (unbuilt.in == nullptr)
            return false;
        unbuilt.in->erase(unbuilt.in->begin() + static_cast<std::ptrdiff_t>(unbuilt.index));
        return true;
    }
    WindowObject* object = menuObject(menu);
    QAction* action = actionOf(menu, id);
    if (object == nullptr || action == nullptr)
        return false;
    // Done before the tables are cleared, because containerOf searches the table of pull-downs.
    if (QWidget* container = containerOf(*object, action))
        container->removeAction(action);
    object->menuState->actions.erase(id);
    object->menuState->texts.erase(id);
    object->menuState->pulldowns.erase(id);
    // The removal may come from the handler of this very item, while Qt is still working with the
    // action, so the deletion waits for the event loop.
    action->deleteLater();
    return true;
}

bool menuItemExists(Window menu, int id) {
    return actionOf(menu, id) != nullptr || unbuiltItem(menu, id).in != nullptr;
}

// Separators appear as 0 and keep their place, so an index in the result can serve as a position
// for insertMenuItem.
std::vector<int> menuItemIds(Window menu, int pullDownId) {
    std::vector<int> ids;
    WindowObject* object = menuObject(menu);
    if (object == nullptr)
        return ids;
    auto found = object->menuState->pulldowns.find(pullDownId);
    if (found == object->menuState->pulldowns.end()) {
        if (object->menuState->unbuilt.empty())
            return ids;
        buildPullDowns(*object);
        return menuItemIds(menu, pullDownId);
    }
    if (const auto* items = unbuiltItemsOf(*object->menuState, found->second)) {
        for (const MenuItemTemplate& item : *items)
            ids.push_back(item.separator ? 0 : item.id);
        return ids;
    }
    for (QAction* action : found->second->actions())
        ids.push_back(action->isSeparator() ? 0 : action->property("winsysMenuId").toInt());
    return ids;
}

bool chooseMenuItem(Window menu, int id) {
    // A choice needs a real action to trigger, so items that are still templates are made first.
    builtMenuObject(menu);
    QAction* action = actionOf(menu, id);
    // A title that opens a pull-down is no command and cannot be chosen.
    if (action == nullptr || !action->isEnabled() || action->menu() != nullptr)
        return false;
    // Takes the same path as a click: the handler set in addItem restores the mark and sends the
    // command before this returns.
    action->trigger();
    return true;
}

// --- Scroll bars ------------------------------------------------------------------

bool setScrollBar(Window bar, int position, int first, int last) {
    if (!isWindow(bar))
        return false;
    // The bar keeps the values itself. The position goes in mp1 and both ends of the range are
    // packed into mp2.
    send(bar, msg::ScrollSetBar, position, makeParam(first, last));
    return true;
}

bool setScrollThumb(Window bar, int visible, int total) {
    if (!isWindow(bar))
        return false;
    // Both numbers share mp1, the visible part first and then the total.
    send(bar, msg::ScrollSetThumbSize, makeParam(visible, total), 0);
    return true;
}

int scrollPosition(Window bar) {
    // The bar is asked each time, as no copy of the position is kept here.
    return static_cast<int>(send(bar, msg::ScrollQueryPosition));
}

} // namespace winsys
