// The product information box and its picture window.

#include "browser/app/product_info.h"

#include "browser/app/app_ids.h"
#include "browser/app/app_resources.h"
#include "browser/app/browse_window.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/paint.h"

#include <cstdio>

namespace talvorn {

using namespace winsys;

namespace {

// Shows the program's version and credits in a dialog that runs either modally or for a limited
// time, with an extra picture window behind a double-click. ProductInfoBox passes the timeout
// through the dialog's creation parameter; a non-zero value starts a timer and makes the box the
// process's logo dialog. Timer, button and close message all meet in CloseBox, which tells the two
// modes apart by that logo entry. The picture's state is kept in file-level variables, so one
// picture window is tracked at a time.
constexpr int kVersionMajor = 3;
constexpr int kVersionMinor = 70;
constexpr int kBoxTimerId = 1;
// The same number as the box's timer does no harm, because each timer belongs to its own window.
constexpr int kPictureTimerId = 1;
constexpr int kPictureTimerMs = 1000;
constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 250;
constexpr int kWideScreen = 700; // screens at least this wide place the picture further in

// Holds the frame, while PictureProc runs for the client window inside it. Destroying the frame
// takes the client along, and the client's Destroy message clears this variable.
Window pictureWindow = kNoWindow;
bool pictureShown = false; // the picture window opens once per box
int pictureNumber = kPictureAuthorFirst;

MsgResult PictureProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::Timer:
        // The timer changes just the number and asks for a repaint; Paint then loads whichever
        // bitmap the number names.
        pictureNumber =
            pictureNumber == kPictureAuthorFirst ? kPictureAuthorSecond : kPictureAuthorFirst;
        invalidate(window);
        return 0;
    case msg::Paint: {
        auto painter = beginPaint(window);
        if (!painter)
            return 0;
        const Bitmap picture = loadBitmap(Resources(), pictureNumber);
        const Rect area = clientRect(window);
        if (picture != 0) {
            painter->drawBitmapStretched(picture, area);
            // The bitmap is loaded anew for each paint, so it must be released here or every tick
            // would leave one behind.
            destroyBitmap(picture);
        } else {
            painter->fillRect(area, colour::White);
        }
        return 0;
    }
    case msg::Destroy:
        stopTimer(window, kPictureTimerId);
        pictureWindow = kNoWindow;
        return 0;
    default:
        return defaultWindowProc(window, message, mp1, mp2);
    }
}

void OpenPicture() {
    if (pictureShown)
        return;
    // Set before the window is created, so neither a failed creation nor a picture closed by the
    // user is followed by a second attempt in the same box. InitDialog clears it for the next box.
    pictureShown = true;
    registerClass(kPictureClass, PictureProc, classstyle::SizeRedraw);
    const Size screen = Process().screen;
    // A screen 1024 wide gives x = 102, while one 640 wide gives x = 8.
    const int x = screen.cx >= kWideScreen ? screen.cx / 10 : 8;
    const int y = screen.cy / 3;
    const FrameWindows windows =
        createStandardFrame(kDesktopWindow, style::Visible, frameflag::TitleBar, kPictureClass,
                            "Author", style::Visible, nullptr, 0);
    if (windows.frame == kNoWindow)
        return;
    setWindowPos(windows.frame, x, y, kPictureWidth, kPictureHeight);
    pictureWindow = windows.frame;
    pictureNumber = kPictureAuthorFirst;
    startTimer(windows.client, kPictureTimerId, kPictureTimerMs);
}

void CloseBox(Window box) {
    stopTimer(box, kBoxTimerId);
    // The picture goes first, as it has no meaning without its box.
    if (pictureWindow != kNoWindow)
        destroyWindow(pictureWindow);
    if (Process().logoDialog == box) {
        // Cleared before the window is destroyed, so the Destroy handler finds no logo entry left
        // to clear. This branch must not use dismissDialog, since no modal loop is running for a
        // timed box.
        Process().logoDialog = kNoWindow;
        destroyWindow(box);
        return;
    }
    dismissDialog(box, ID_PRODUCT_CLOSE);
}

MsgResult ProductInfoProc(Window box, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog: {
        CentreDialog(box);
        pictureShown = false;
        // The parameter is the timeout itself cast to a pointer, so it is turned back into a
        // number and must not be dereferenced.
        const int timeout = static_cast<int>(reinterpret_cast<std::intptr_t>(toPointer<void>(mp2)));
        if (timeout != 0)
            startTimer(box, kBoxTimerId, timeout);
        char version[32];
        // The minor number is printed without padding: 70 gives "v3.70", but 5 would give "v3.5".
        std::snprintf(version, sizeof version, "Talvorn v%d.%d", kVersionMajor, kVersionMinor);
        setItemText(box, ID_PRODUCT_VERSION, version);
        setPresParam(item(box, ID_PRODUCT_TITLE), presparam::Font, "14.Tms Rmn");
        setPresParam(item(box, ID_PRODUCT_CREDITS), presparam::Font, "10.Tms Rmn");
        return 0;
    }
    case msg::Button1DoubleClick:
    case msg::Button2DoubleClick:
        OpenPicture();
        return 1;
    case msg::Timer:
        if (static_cast<int>(mp1) == kBoxTimerId)
            CloseBox(box);
        return 0;
    case msg::Command:
        // Whatever its id, a command closes the box.
        CloseBox(box);
        return 0;
    case msg::Close:
        CloseBox(box);
        return 0;
    case msg::Destroy:
        stopTimer(box, kBoxTimerId);
        // Covers a box destroyed by other means than CloseBox, which would otherwise leave a dead
        // handle as the logo dialog.
        if (Process().logoDialog == box)
            Process().logoDialog = kNoWindow;
        return 0;
    default:
        return defaultDialogProc(box, message, mp1, mp2);
    }
}

} // namespace

Window PictureWindow() {
    return pictureWindow;
}

Window ProductInfoBox(Window owner, int timeout) {
    void* parameter = reinterpret_cast<void*>(static_cast<std::intptr_t>(timeout));
    const Window box = loadDialog(kDesktopWindow, owner, ProductInfoProc, Resources(),
                                  DLG_PRODUCT_INFO, parameter);
    if (box == kNoWindow)
        return kNoWindow;
    if (timeout == 0) {
        // Runs the modal loop until CloseBox calls dismissDialog. That ends the loop, and the
        // window is then destroyed here, which is why the modal call returns kNoWindow even on
        // success.
        processDialog(box);
        destroyWindow(box);
        return kNoWindow;
    }
    // CloseBox takes the destroying path once this is set; the caller gets the box back while it
    // is still on screen.
    Process().logoDialog = box;
    showWindow(box, true);
    return box;
}

DialogTemplate ProductInfoTemplate() {
    constexpr std::uint32_t kText =
        style::Visible | staticstyle::Text | staticstyle::Centre | staticstyle::VCentre;
    DialogTemplate d;
    d.id = DLG_PRODUCT_INFO;
    d.title = "Product Information";
    d.cx = 220;
    d.cy = 126;
    d.controls = {
        {controlclass::Static, "Talvorn Conference Fora Browser", ID_PRODUCT_TITLE, 6, 104, 208, 16,
         kText},
        {controlclass::Static, "", ID_PRODUCT_VERSION, 6, 90, 208, 10, kText},
        {controlclass::Static, "Written for the readers of the host conference fora",
         ID_PRODUCT_CREDITS, 6, 74, 208, 10, kText},
        {controlclass::Static, "Reads, searches and remembers where you stopped", 476, 6, 60, 208,
         10, kText},
        {controlclass::Static, "in every forum, and sends your appends to the host.", 477, 6, 50,
         208, 10, kText},
        {controlclass::Static, "Double-click here to meet the author.", 478, 6, 32, 208, 10, kText},
        {controlclass::Button, "Cancel", ID_PRODUCT_CLOSE, 85, 8, 50, 14,
         style::Visible | style::TabStop | style::Group | buttonstyle::PushButton |
             buttonstyle::Default},
    };
    return d;
}

} // namespace talvorn
