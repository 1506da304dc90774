// Inside the window-system layer: the window table and the toolkit glue.
// Only winsys/*.cpp include this header.
#pragma once

#include "winsys/controls.h"
#include "winsys/frame.h"
#include "winsys/message.h"
#include "winsys/paint.h"
#include "winsys/resources.h"
#include "winsys/window.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;
class QMenu;
class QMenuBar;
class QAction;
class QPainter;
class QKeyEvent;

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

struct MenuState {
    QMenuBar* bar = nullptr;
    QPointer<QWidget> focusBefore;    // had the keyboard when the menu opened
    std::map<int, QAction*> actions;  // command items and pull-downs by id
    std::map<int, QMenu*> pulldowns;  // pull-downs by id
    std::map<int, std::string> texts; // code-page texts by id
};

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
QWidget* makeHostWidget(WindowObject& object, QWidget* parent);
// The layer's key flags (Shift, Ctrl, Alt) of the toolkit's modifiers.
int keyFlagsOf(Qt::KeyboardModifiers modifiers);
void keepAboveOwner(QWidget* widget, Window owner);
// The widget children are placed in (kDesktopWindow: none).
QWidget* widgetOf(Window window);
// Calls the window's procedure.
MsgResult dispatch(Window window, Msg msg, MsgParam mp1, MsgParam mp2);
// Notifies the owner of a control: msg::Control with id and code.
void notifyOwner(Window control, int code, MsgParam mp2);
// Runs the top-level registration hook.
void topLevelCreated(Window window);
void topLevelTextChanged(Window window);

// A key as msg::Char carries it (window.cpp).
struct KeyMessage {
    int flags = 0;
    int character = 0;
    int virtualKey = 0;
    int repeat = 1;
    int scan = 0;
};
KeyMessage keyMessageOf(const QKeyEvent& event);
MsgParam keyParam1(const KeyMessage& key);
MsgParam keyParam2(const KeyMessage& key);

// Runs a layer call on the window thread (at once when called there); other
// threads wait until it has run.  False when the session has ended.
bool callOnWindowThread(const std::function<void()>& call);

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
int parentHeight(const WindowObject& object);

// Fonts and colours.
QFont toQtFont(const FontSpec& font);
QColor toQtColour(int colourIndex);
FontSpec standardDialogFont();
// Applies presentation parameters to the widget.
void applyPresParams(WindowObject& object);

// Painting into a window's backing picture.
std::unique_ptr<Painter> makeImagePainter(QImage& image, const QRect& clip, const FontSpec& font);
std::unique_ptr<Painter> makeWidgetPainter(QPainter& painter, int height, const QRect& update,
                                           const FontSpec& font);
FontSpec windowFont(const WindowObject& object);

// A control being painted through its procedure chain (beginPaint hands out
// a painter on it).
struct ControlPaint {
    Window control;
    QPainter* painter;
    int height;
    QRect update;
};
extern ControlPaint* currentControlPaint;

// Controls (controls.cpp).
bool isControlClass(const std::string& className);
WindowObject* createControl(Window parent, const std::string& className, const std::string& text,
                            std::uint32_t windowStyle, int x, int y, int cx, int cy, Window owner,
                            int id);
void setControlText(WindowObject& object, const std::string& text);
// Applies style bits that changed after creation.
void applyControlStyle(WindowObject& object);
std::string controlText(const WindowObject& object);
// Static texts with mnemonics lead to the control that follows them.
void linkMnemonics(Window parent);

// Frames (frame.cpp).
MsgResult frameProc(Window window, Msg msg, MsgParam mp1, MsgParam mp2);
// The decorations a top-level frame or dialog asks the window manager for:
// title bar, system menu with the close button, minimise and maximise
// buttons, as its frame flags say.
Qt::WindowFlags desktopDecorations(std::uint32_t frameFlags, Qt::WindowType type);
// After a menu or a message box closed: the keyboard goes back to the widget
// that had it before, when it still shows, else to the client of the frame
// the window belongs to; with activate, its window becomes the active one.
void giveFocusBack(const QPointer<QWidget>& before, Window window, bool activate);
void layoutFrame(WindowObject& frame);
bool translateAccelerator(Window topLevel, int keyFlags, int character, int virtualKey);

// Dialogs (dialog.cpp).
void runDialogScript(Window dialog);

// Bitmaps and pointers.
QImage* bitmapImage(Bitmap bitmap);
Bitmap storeBitmap(const QImage& image);

// Screenshot on request of TALVORN_SCREENSHOT (window.cpp).
void considerScreenshot(Window window);

} // namespace winsys::detail
