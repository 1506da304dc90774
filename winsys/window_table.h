// Inside the window-system layer: the window table, the record of every
// window, and the glue between the suite's texts and coordinates and the
// toolkit's.  The bottom of the layer: it calls nothing else of it.
#pragma once

#include "winsys/message.h"
#include "winsys/resources.h"
#include "winsys/types.h"
#include "winsys/window.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QEventLoop;
class QMenu;
class QMenuBar;
class QAction;

namespace winsys {
class Painter;
struct AccelTable;
struct ResourceModule;
} // namespace winsys

namespace winsys::detail {

enum class Kind {
    Generic, // a window of a registered class
    Frame,
    Dialog,
    Menu,
    Static,
    Button,
    Entry,
    ListBox,
    ComboBox,
    ScrollBar,
    Mle,
};

// A pull-down of the menu bar whose items are not made yet: they are made
// when it first opens, just after the window's first paint, or when a call
// needs them; until then calls that change or read items change or read
// these templates.
struct UnbuiltPullDown {
    QPointer<QMenu> pulldown;
    int id = 0;
    std::vector<MenuItemTemplate> items;
};

struct MenuState {
    QMenuBar* bar = nullptr;
    QPointer<QWidget> focusBefore;    // had the keyboard when the menu opened
    std::map<int, QAction*> actions;  // command items and pull-downs by id
    std::map<int, QMenu*> pulldowns;  // pull-downs by id
    std::map<int, std::string> texts; // code-page texts by id
    std::vector<UnbuiltPullDown> unbuilt;
    std::set<int> madeCheckable; // unbuilt items a check call gave room for a mark
};

// Window words are 4 bytes each, at byte indexes 0, 4, 8, ...; frames,
// dialogs and controls have four of them, a window of a registered class the
// whole words its class's bytes hold.
constexpr int kWindowWordBytes = 4;
constexpr std::size_t kBuiltInWindowWords = 4;

struct WindowObject {
    Window handle = kNoWindow;
    Kind kind = Kind::Generic;
    std::string className;
    WindowProc proc = nullptr;
    Window parent = kNoWindow;
    Window owner = kNoWindow;
    int id = 0;
    std::uint32_t style = 0;
    std::uint32_t classStyle = 0;
    std::vector<std::intptr_t> words;
    QPointer<QWidget> widget;
    std::map<int, std::unique_ptr<QTimer>> timers;
    std::map<int, std::string> presParams;
    std::string text;
    bool destroying = false;
    bool borrowedWidget = false; // the widget belongs to another control's widget

    // Windows that draw themselves keep their picture here, so that a program
    // can draw at any time and the picture survives partial repaints.
    QImage backing;
    Painter* activePaint = nullptr;
    QRect paintRect; // the area being painted, during msg::Paint
    QRegion invalid; // what the program must paint before the next showing

    // Frames.
    Window client = kNoWindow;
    Window menu = kNoWindow;
    Window vertScroll = kNoWindow;
    Window horzScroll = kNoWindow;
    std::uint32_t frameFlags = 0;
    const AccelTable* accel = nullptr;
    Size minimumSize;
    bool formatting = false;

    // Menus (kind Menu).
    std::unique_ptr<MenuState> menuState;

    // Dialogs.
    bool modalRunning = false;
    bool dismissed = false;
    MsgResult result = 0;
    QEventLoop* loop = nullptr;
    int templateId = 0;
    const ResourceModule* module = nullptr;
    std::vector<Window> disabledForModal;

    // Buttons: previous pressed state for owner drawing.
    bool pressedBefore = false;
};

// Window table.  All functions run on the window thread unless noted.
WindowObject* find(Window window);
WindowObject* findByWidget(const QObject* widget);
Window handleOf(const QObject* widget);
WindowObject& newObject(Kind kind, const std::string& className, Window parent, Window owner,
                        int id, std::uint32_t style);
void attachWidget(WindowObject& object, QWidget* widget);
// Takes the record out of the table (the window's end); null for no such
// window.
std::unique_ptr<WindowObject> removeObject(Window window);
// The widget children are placed in (kDesktopWindow: none).
QWidget* widgetOf(Window window);
// Calls the window's procedure.
MsgResult dispatch(Window window, Msg msg, MsgParam mp1, MsgParam mp2);

// Input messages reach a control's class procedure from the toolkit; the
// class procedure answers with passToToolkit() to let the toolkit's own
// handling run.
MsgResult passToToolkit();
bool toolkitHandlingAsked();
void resetToolkitHandling(bool value);

// Text conversion between the process code page and the toolkit.
QString toQt(const std::string& text);
std::string fromQt(const QString& text);
// "~File" -> "&File".
QString mnemonicText(const std::string& text);

// Coordinates: suite rectangles (origin lower left) in a window of height h.
QRect toQtRect(const Rect& rect, int height);
Rect fromQtRect(const QRect& rect, int height);

} // namespace winsys::detail
