// Process start and end, browse window creation and destruction, the window
// table with the "~Window" menu, the browser's frame procedure and the
// analysis worker.

#include "browser/app/browse_window.h"

#include "browser/app/app_ids.h"
#include "browser/app/app_resources.h"
#include "browser/app/compose_commands.h"
#include "browser/app/find_commands.h"
#include "browser/app/product_info.h"
#include "browser/app/registered_dialog.h"
#include "browser/app/subject_dialog.h"
#include "browser/core/control_file.h"
#include "browser/core/position.h"
#include "browser/core/reader.h"
#include "browser/core/reader_load.h"
#include "browser/core/settings.h"
#include "browser/core/view.h"
#include "editor/editor.h"
#include "platform/dosfs.h"
#include "platform/profile.h"
#include "platform/suite_directory.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/help.h"
#include "winsys/msgbox.h"
#include "winsys/registry.h"
#include "winsys/resources.h"
#include "winsys/session_end.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

namespace talvorn {

using namespace winsys;
using browser::WindowSettings;

namespace {

constexpr const char* kClientClass = "TALVORNA";
// The pixels by which PlaceFrame shifts a new window to the right and downwards for each browse
// window already open.
constexpr int kCascadeStep = 5;
constexpr int kScreenEdgeMargin = 20;
constexpr int kStatusWidthChars = 23;
constexpr int kButtonWidthChars = 10;
constexpr int kWindowItemNameLength = 44;
// Besides sizing the buttons array, this divides the frame width in LayOutExtraControls, so a
// change here needs the button list there changed too.
constexpr int kNavigationButtons = 6;
// The number of placements LayOutExtraControls appends when the frame has a menu bar: 3 in the
// menu row, 2 for the message line, 6 navigation buttons and the home button. It must grow or
// shrink with them, as the answer to QueryFrameControlCount is built on it.
constexpr int kExtraFrameControls = 12;
const FontSpec kControlFont{"Sans", 9, 0};

// Every browse window of the process, by client handle.  Shared so that the
// worker keeps a window's record alive while it still reads into it.
std::map<Window, std::shared_ptr<BrowseWindow>>& Windows() {
    // A function-local static is built on first use, so the table exists for the first caller
    // whatever the order of start-up.
    static std::map<Window, std::shared_ptr<BrowseWindow>> windows;
    return windows;
}

// Set by ClientCreate when it has refused a window and told the user why. CreateBrowseWindow reads
// it so that the same failure does not bring up a second message box.
bool refusedForSlots = false;
// The frame class's own procedure, taken from the first frame that is subclassed and shared by the
// later ones. BrowserFrameProc passes on to it what it does not handle itself.
WindowProc oldFrameProc = nullptr;

// Returns the lowest free index of the window table, or -1 when the table is full. The index also
// fixes the window's menu command, CMD_WINDOW_FIRST plus the slot, so a slot given back by a
// closed window brings its command id back into use.
int FreeSlot() {
    const auto& table = Process().WindowTable;
    for (int i = 0; i < kMaxWindows; ++i)
        if (table[i] == kNoWindow)
            return i;
    return -1;
}

// --- The analysis worker ---------------------------------------------------------

struct AnalyseRequest {
    // Shared ownership keeps the record in memory until the request is deleted, even if the window
    // is destroyed while its file is being read.
    std::shared_ptr<BrowseWindow> window;
    // The value of the window's read counter for this request. It goes back with UM_FIRSTCHUNK and
    // UM_ANALYSED, so an answer can be matched with the read it belongs to.
    int readNumber = 0;
};

// Runs on the worker's thread and takes its requests one after another. For UM_ANALYSE, mp1 is the
// client window that gets the answers and mp2 an AnalyseRequest allocated by PostAnalyse, which
// this handler must free.
void WorkerHandler(Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == UM_LISTSUBJECTS) {
        ListSubjectsOnWorker(mp1, mp2);
        return;
    }
    if (message == UM_LOADREGFORA) {
        LoadRegisteredOnWorker(mp1, mp2);
        return;
    }
    if (message != UM_ANALYSE)
        return;
    // Ownership passes to the unique_ptr before anything is tested, so the early return below
    // frees the request as well.
    std::unique_ptr<AnalyseRequest> request(toPointer<AnalyseRequest>(mp2));
    if (!request || !request->window)
        return;
    const Window client = static_cast<Window>(mp1);
    BrowseWindow& window = *request->window;
    const int number = request->readNumber;
    // The callback posts its result, so the worker reads on without waiting for the window. The
    // final result is sent instead, which holds the worker until the window has dealt with it.
    const browser::ReadResult last =
        browser::RunAnalysis(window.data, [client, number](browser::ReadResult result) {
            post(client, UM_FIRSTCHUNK, static_cast<MsgParam>(result), number);
        });
    send(client, UM_ANALYSED, static_cast<MsgParam>(last), number);
    // Cleared after the send has returned. If it were cleared earlier, StopReading could take the
    // worker to be finished and close the forum while the answer was still on its way.
    window.workerBusy = false;
}

// --- "~Window" menu ---------------------------------------------------------------

std::string SlotFileName(int slot) {
    const Window client = Process().WindowTable[slot];
    BrowseWindow* window = WindowOf(client);
    // A slot without a window gives an empty string, which WindowItemText turns into "Untitled".
    return window != nullptr ? std::string(window->data.FileName) : std::string();
}

// Rewrites the texts of the window items in one frame's menu, numbering them 1, 2, 3 in menu
// order. The number shown is therefore not the slot: after the second of three windows closes, the
// item "3." becomes "2." but keeps its command id.
void RenumberWindowItems(Window frame) {
    const Window menu = frameMenu(frame);
    int position = 1;
    for (int id : menuItemIds(menu, MENU_WINDOW)) {
        // Items of the same menu outside the window command range keep their text and take no
        // number.
        if (id < CMD_WINDOW_FIRST || id > CMD_WINDOW_LAST)
            continue;
        const std::string name = SlotFileName(id - CMD_WINDOW_FIRST);
        setMenuItemText(menu, id, WindowItemText(position, name.c_str()));
        ++position;
    }
}

// Gives a new window's menu the items of the windows already open and then adds the new window's
// item to the menus of them all. The copying must come first: the source menu does not yet hold
// the new item, so the second loop does not put it into the new menu twice.
void AddWindowItems(BrowseWindow& window) {
    BrowserProcess& process = Process();
    const Window menu = frameMenu(window.hwndFrame);
    removeMenuItem(menu, MENU_WINDOW_PLACEHOLDER);
    // Copy the items of another open window.  The check mark stays behind:
    // in the source it marks the source window's own item, and a window's
    // menu checks only the item of that window.
    for (Window other : process.WindowTable) {
        BrowseWindow* source = WindowOf(other);
        // Empty slots and the new window itself are passed over. If nothing else is open, no items
        // are copied and the menu gets just its own.
        if (source == nullptr || source == &window)
            continue;
        const Window sourceMenu = frameMenu(source->hwndFrame);
        for (int id : menuItemIds(sourceMenu, MENU_WINDOW)) {
            MenuItemTemplate item{id, menuItemText(sourceMenu, id), 0, {}, false};
            if (!isMenuItemEnabled(sourceMenu, id))
                item.attributes |= menuattr::Disabled;
            insertMenuItem(menu, MENU_WINDOW, -1, item);
        }
        // One source is enough, because each open window's menu already lists the full set.
        break;
    }
    // The new window's item in every open window, checked in its own.
    const int id = CMD_WINDOW_FIRST + window.slot;
    // CreateBrowseWindow has already counted the new window, so with two windows open before, this
    // gives "~3. Untitled". The file name comes later through RenameWindowItem.
    const std::string text = WindowItemText(process.windowCount, "");
    for (Window other : process.WindowTable) {
        BrowseWindow* target = WindowOf(other);
        if (target == nullptr)
            continue;
        const Window targetMenu = frameMenu(target->hwndFrame);
        const std::uint16_t attributes = target == &window ? menuattr::Checked : 0;
        insertMenuItem(targetMenu, MENU_WINDOW, -1,
                       MenuItemTemplate{id, text, attributes, {}, false});
    }
}

// Takes the item of a closed window out of the remaining menus and closes the gap in their
// numbers. ClientDestroy calls it after dropping the window's record, so WindowOf no longer finds
// the closing frame and its menu is left alone.
void RemoveWindowItem(int slot) {
    for (Window other : Process().WindowTable) {
        BrowseWindow* target = WindowOf(other);
        if (target == nullptr)
            continue;
        removeMenuItem(frameMenu(target->hwndFrame), CMD_WINDOW_FIRST + slot);
        RenumberWindowItems(target->hwndFrame);
    }
}

// --- Frame controls and the frame procedure ------------------------------------------

Window MakeControl(BrowseWindow& window, const char* className, const std::string& text,
                   std::uint32_t windowStyle, int id) {
    // The control is a child of the frame but owned by the client, which is why button commands
    // and paint requests arrive in ClientProc. It starts with no size; its place comes from
    // LayOutExtraControls when the frame is formatted.
    return createWindow(window.hwndFrame, className, text, windowStyle, 0, 0, 0, 0,
                        window.hwndClient, id);
}

// Creates the controls and stores their handles in the window record. This must be done before the
// frame is subclassed and formatted, because the layout code puts these handles into its
// placements.
void CreateFrameControls(BrowseWindow& window) {
    const std::uint32_t visible = style::Visible;
    window.hwndStatusFrame = MakeControl(window, controlclass::Static, "",
                                         visible | staticstyle::FrameRect, ID_STATUS_FRAME);
    window.hwndStatus = MakeControl(
        window, controlclass::Static, "No File Loaded",
        visible | staticstyle::Text | staticstyle::Centre | staticstyle::VCentre, ID_STATUS);
    // UserButton leaves the drawing to the owner: the pictures are painted by ClientProc on a
    // ButtonPaint notification.
    const std::uint32_t picture =
        visible | buttonstyle::UserButton | buttonstyle::NoPointerFocus | buttonstyle::NoBorder;
    window.hwndHomeButton = MakeControl(window, controlclass::Button, "", picture, ID_HOME_BUTTON);
    window.hwndDropButton = MakeControl(window, controlclass::Button, "", picture, ID_DRAG_BUTTON);
    InstallAppendDrag(window);
    window.hwndMessageFrame = MakeControl(window, controlclass::Static, "",
                                          visible | staticstyle::FrameRect, ID_MESSAGE_FRAME);
    window.hwndMessage = MakeControl(
        window, controlclass::Static, "",
        visible | staticstyle::Text | staticstyle::Bottom | staticstyle::Left, ID_MESSAGE);
    const WindowSettings& s = window.data.settings;
    setPresParamColour(window.hwndMessage, presparam::Foreground, ColourOfSetting(s.MessageFg));
    setPresParamColour(window.hwndMessage, presparam::Background, ColourOfSetting(s.MessageBg));
    setPresParamColour(window.hwndStatus, presparam::Background, colour::PaleGray);

    // NoPointerFocus keeps a click on a button from taking the keyboard focus away from the text.
    const std::uint32_t push = visible | buttonstyle::PushButton | buttonstyle::NoPointerFocus;
    window.hwndNext = MakeControl(window, controlclass::Button, " ~Next-> ",
                                  push | buttonstyle::Default, ID_NEXT);
    window.hwndPrev = MakeControl(window, controlclass::Button, " ~Prev<- ", push, ID_PREV);
    window.hwndRefForward =
        MakeControl(window, controlclass::Button, " ~ref-> ", push, ID_REF_FORWARD);
    window.hwndRefBack = MakeControl(window, controlclass::Button, " ~Ref<- ", push, ID_REF_BACK);
    window.hwndSubForward =
        MakeControl(window, controlclass::Button, " ~sub-> ", push, ID_SUB_FORWARD);
    window.hwndSubBack = MakeControl(window, controlclass::Button, " ~Sub<- ", push, ID_SUB_BACK);
}

// The font's greatest line height plus 6 pixels for the frame and some air. The navigation buttons
// are sized from it too, being one pixel higher.
int MessageLineHeight() {
    return fontMetrics(kControlFont).maxBaselineExtent + 6;
}

// Adds the browser's controls to the placements the standard frame has already worked out, and
// makes room for them by shrinking the menu bar, the scroll bars and the client. The origin is at
// the bottom left with y growing upwards, so a rectangle's top is greater than its bottom.
void LayOutExtraControls(BrowseWindow& window, FrameLayout& layout) {
    const Window frame = window.hwndFrame;
    const int width = layout.frameSize.cx;
    const bool minimised = frameState(frame) == FrameState::Minimised;

    // The desktop draws the title bar; the row of the menu bar takes what
    // sat in it: the drag button at the left, the status field at the right.
    if (FramePlacement* bar = layout.find(frameMenu(frame))) {
        const int rowHeight = bar->rect.height();
        const Size drag = bitmapSize(Process().pictureDrag);
        // The drag button is at least as wide as the row is high. A picture 20 wide in a row of 24
        // gives 24 + 2 = 26 pixels.
        const int dragWidth = std::max(drag.cx, rowHeight) + 2;
        const int statusWidth = kStatusWidthChars * fontMetrics(kControlFont).averageCharWidth + 8;
        Rect dragRect{bar->rect.left, bar->rect.bottom, bar->rect.left + dragWidth, bar->rect.top};
        Rect statusRect{bar->rect.right - statusWidth, bar->rect.bottom + 1, bar->rect.right - 2,
                        bar->rect.top - 1};
        bar->rect.left += dragWidth;
        // In a very narrow frame the status field would begin left of the menu. The menu then gets
        // width zero instead of a right edge before its left one.
        bar->rect.right = std::max(bar->rect.left, statusRect.left - 2);
        layout.placements.push_back({window.hwndDropButton, dragRect, !minimised});
        layout.placements.push_back({window.hwndStatusFrame, statusRect, true});
        // The text sits one pixel inside the frame rectangle on each side, so that it does not
        // cover the border.
        Rect inner{statusRect.left + 1, statusRect.bottom + 1, statusRect.right - 1,
                   statusRect.top - 1};
        layout.placements.push_back({window.hwndStatus, inner, true});
    }

    // Bottom: the message line, then the row of navigation buttons.
    const bool messageShown = window.data.MessageShown != 0;
    // A hidden message line has height zero, so the buttons drop to the bottom edge of the frame
    // and the client gains the space.
    const int messageHeight = messageShown ? MessageLineHeight() : 0;
    const Rect messageRect{0, 0, width, messageHeight};
    layout.placements.push_back({window.hwndMessageFrame, messageRect, messageShown});
    layout.placements.push_back(
        {window.hwndMessage, Rect{2, 1, width - 2, messageHeight - 1}, messageShown});
    const int buttonHeight = MessageLineHeight() + 1;
    const Window buttons[kNavigationButtons] = {window.hwndSubBack, window.hwndSubForward,
                                                window.hwndRefBack, window.hwndRefForward,
                                                window.hwndPrev,    window.hwndNext};
    // Integer division leaves a remainder, which the last button takes up. A width of 640 gives
    // five buttons of 106 pixels, and the sixth runs from 530 to 640.
    const int buttonWidth = width / kNavigationButtons;
    for (int i = 0; i < kNavigationButtons; ++i) {
        const int left = i * buttonWidth;
        const int right = i == kNavigationButtons - 1 ? width : left + buttonWidth;
        layout.placements.push_back(
            {buttons[i], Rect{left, messageHeight, right, messageHeight + buttonHeight}, true});
    }

    // Scroll bars and client move up; the home button takes the corner.
    const int shift = messageHeight + buttonHeight;
    const Window vertical = frameControl(frame, frameid::VertScroll);
    const Window horizontal = frameControl(frame, frameid::HorzScroll);
    // The corner's left edge if no horizontal scroll bar is among the placements; the loop
    // replaces it with that bar's right end.
    int cornerLeft = width - scrollBarSize();
    for (FramePlacement& placement : layout.placements) {
        if (placement.window == horizontal) {
            // The horizontal bar keeps its height and moves up as a whole, whereas the vertical
            // bar and the client below keep their upper edge and lose height at the bottom.
            placement.rect.bottom += shift;
            placement.rect.top += shift;
            cornerLeft = placement.rect.right;
        } else if (placement.window == vertical || placement.window == window.hwndClient) {
            placement.rect.bottom += shift;
            // In a frame lower than the added rows the raised bottom would pass the top. The
            // height then becomes zero, not negative.
            placement.rect.top = std::max(placement.rect.top, placement.rect.bottom);
        }
    }
    layout.placements.push_back(
        {window.hwndHomeButton, Rect{cornerLeft, shift, width, shift + scrollBarSize()}, true});
}

// The restored position and size are kept while the frame is neither
// minimised nor maximised; a state change only records the state.
void RememberFramePosition(BrowseWindow& window) {
    if (frameState(window.hwndFrame) != FrameState::Normal)
        return;
    const Rect rect = windowRect(window.hwndFrame);
    // An empty rectangle is not worth remembering: a window restored from it could not be seen.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    WindowSettings& s = window.data.settings;
    // The stored position is the lower left corner, the same point PlaceFrame hands to
    // setWindowPos.
    s.x = static_cast<int16_t>(rect.left);
    s.y = static_cast<int16_t>(rect.bottom);
    s.cx = static_cast<int16_t>(rect.width());
    s.cy = static_cast<int16_t>(rect.height());
}

// Tells the browser's own messages from those of the window system. The first test covers the
// whole range from UM_LOADFILE to UM_FIRSTCHUNK, so the numeric order of those constants matters;
// a message numbered outside it has to be named here to reach HandleBrowserMessage.
bool IsBrowserMessage(Msg message) {
    return (message >= UM_LOADFILE && message <= UM_FIRSTCHUNK) || message == UM_DROPQUERY ||
           message == UM_DROPLIST || message == UM_OPENFORUM;
}

// Stands in front of the standard frame procedure: it adds the extra controls to the layout,
// records position and state, and hands browser messages to the client.
MsgResult BrowserFrameProc(Window frame, Msg message, MsgParam mp1, MsgParam mp2) {
    BrowseWindow* window = WindowOf(frame);
    // A frame whose client has no record, as after ClientDestroy has run, behaves as a plain
    // standard frame.
    if (window == nullptr)
        return callProc(oldFrameProc, frame, message, mp1, mp2);
    // The sender of a browser message may thus address either the frame or the client.
    if (IsBrowserMessage(message))
        return send(window->hwndClient, message, mp1, mp2);
    switch (message) {
    case msg::FormatFrame: {
        // The standard procedure has to run first, since LayOutExtraControls moves the rectangles
        // it fills in.
        const MsgResult count = callProc(oldFrameProc, frame, message, mp1, mp2);
        if (auto* layout = toPointer<FrameLayout>(mp1)) {
            LayOutExtraControls(*window, *layout);
            // The extra placements were appended to the same list, so its size now replaces the
            // count the standard procedure returned.
            return static_cast<MsgResult>(layout->placements.size());
        }
        return count;
    }
    case msg::QueryFrameControlCount:
        // Adds the number of extra controls to the standard count, to match the longer list that
        // FormatFrame produces.
        return callProc(oldFrameProc, frame, message, mp1, mp2) + kExtraFrameControls;

    case msg::Move:
        RememberFramePosition(*window);
        return callProc(oldFrameProc, frame, message, mp1, mp2);
    case msg::MinMaxFrame: {
        const auto state = static_cast<FrameState>(mp1);
        // The stored state is 1 for minimised, 2 for maximised and 0 for normal. PlaceFrame reads
        // the same numbers when it opens a window.
        window->data.settings.WindowState =
            static_cast<int16_t>(state == FrameState::Minimised   ? 1
                                 : state == FrameState::Maximised ? 2
                                                                  : 0);
        const MsgResult result = callProc(oldFrameProc, frame, message, mp1, mp2);
        // The title of the state the frame goes into: the layer tells a
        // request before the state changes.
        setWindowText(frame, browser::TitleText(window->data, state == FrameState::Minimised));
        updateFrame(frame);
        return result;
    }
    default:
        return callProc(oldFrameProc, frame, message, mp1, mp2);
    }
}

// --- Client window -----------------------------------------------------------------

MsgResult ClientCreate(Window client) {
    refusedForSlots = false;
    const int slot = FreeSlot();
    std::shared_ptr<BrowseWindow> window;
    if (slot >= 0)
        window = std::shared_ptr<BrowseWindow>(new (std::nothrow) BrowseWindow);
    // A full table and a failed allocation are reported alike; the flag tells CreateBrowseWindow
    // that the user already knows.
    if (slot < 0 || !window) {
        refusedForSlots = true;
        ShowStringMessage(kDesktopWindow, 1, nullptr);
        return 1;
    }
    BrowserProcess& process = Process();
    window->slot = slot;
    window->hwndClient = client;
    window->hwndFrame = parentOf(client);
    window->markPointer = loadPointer(Resources(), kMarkPointer);
    // The window gets its own copy of the defaults, so later changes to its settings stay with it
    // until SaveWindowSettings writes them back.
    window->data.settings = browser::Settings().Defaults;
    window->data.HorzPos = 1;
    window->data.TopLine = 1;
    window->data.SearchAllAppends = 1;
    // The count does not yet include this window, so the first window gets 1 and a second one 2.
    window->FontId = process.windowCount + 1;
    window->data.RefStack.assign(browser::kRefStackGrowth, 0);
    window->data.RefStackSize = browser::kRefStackGrowth;
    // The hide flag is cleared in the window's copy and the line marked as shown, so a new window
    // starts with its message line visible even though it is empty.
    window->data.settings.Flags &= static_cast<uint16_t>(~browser::kFlagHideEmptyMessage);
    window->data.MessageShown = 1;
    process.WindowTable[slot] = client;
    // The raw pointer is taken before the next line moves the shared pointer into the map and
    // leaves the local one empty.
    setWindowPointer(client, 0, window.get());
    Windows()[client] = std::move(window);
    return 0;
}

// Undoes ClientCreate. Reading is stopped first, then the forum is closed if the worker has let go
// of it, and last the window leaves the table, the map and the other windows' menus.
void ClientDestroy(Window client) {
    auto found = Windows().find(client);
    if (found == Windows().end())
        return;
    // This copy keeps the record alive to the end of the function, although the map entry is
    // erased before that.
    std::shared_ptr<BrowseWindow> window = found->second;
    // The subject dialog goes first: it works on this window's record.
    if (window->hwndSubjectDlg != kNoWindow)
        destroyWindow(window->hwndSubjectDlg);
    // The wait in here is limited, so the worker may still be at work afterwards. The state is
    // therefore tested again before the reader's data is closed and freed.
    StopReading(*window);
    // Without an answer from the worker the record stays with it.
    if (window->data.AnalysisState.load() == browser::kAnalysisIdle &&
        window->subjectRequests.load() == 0) {
        // CloseBrowseWindow may have saved the position already; the flag keeps it from being
        // saved a second time.
        if (!window->positionSaved)
            browser::SavePosition(window->data);
        browser::Reader(window->data, browser::ReaderMode::Close);
        browser::Reader(window->data, browser::ReaderMode::Free);
    }
    if (window->markPointer != 0)
        destroyPointer(window->markPointer);
    BrowserProcess& process = Process();
    const int slot = window->slot;
    process.WindowTable[slot] = kNoWindow;
    process.windowCount = std::max(0, process.windowCount - 1);
    // The entry must not go on naming a frame that is about to disappear.
    if (process.taskListFrame == window->hwndFrame)
        process.taskListFrame = kNoWindow;
    // The window's pointer is cleared before the map gives up its share of the record, so the
    // window is not left pointing at freed memory.
    setWindowPointer(client, 0, nullptr);
    Windows().erase(found);
    RemoveWindowItem(slot);
}

// The client's procedure. Creation is handled before the lookup because there is no record yet;
// browser messages and mouse marking then get their turn ahead of the ordinary messages.
MsgResult ClientProc(Window client, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Create)
        return ClientCreate(client);
    BrowseWindow* window = WindowOf(client);
    if (window == nullptr)
        return defaultWindowProc(client, message, mp1, mp2);
    if (IsBrowserMessage(message))
        return HandleBrowserMessage(*window, message, mp1, mp2);
    // Marking sees each remaining message first. Whatever it reports as handled does not reach the
    // switch.
    if (HandleMarkingMouse(*window, message, mp1, mp2))
        return 1;
    switch (message) {
    case msg::Paint:
        PaintClient(*window);
        return 0;
    case msg::Size:
        // The new size has to be stored before the scroll bars and status are updated.
        window->data.ClientWidth = lowShort(mp2);
        window->data.ClientHeight = highShort(mp2);
        RememberFramePosition(*window);
        UpdateScrollAndStatus(*window);
        invalidate(client);
        return 0;
    case msg::Char:
        if (HandleKey(*window, mp1, mp2))
            return 1;
        return defaultWindowProc(client, message, mp1, mp2);
    case msg::VScroll:
        HandleScroll(*window, true, mp2);
        return 0;
    case msg::HScroll:
        HandleScroll(*window, false, mp2);
        return 0;
    case msg::Command:
        HandleCommand(*window, lowWord(mp1));
        return 0;
    case msg::Control:
        if (highWord(mp1) == notify::ButtonPaint) {
            const auto* button = toPointer<UserButton>(mp2);
            if (button != nullptr && button->painter != nullptr) {
                // Both picture buttons are painted here. The home button has a second picture for
                // its pressed state; the drag button looks the same in either.
                const bool home = lowWord(mp1) == ID_HOME_BUTTON;
                const Bitmap picture =
                    home ? (button->pressed ? Process().pictureHomePressed : Process().pictureHome)
                         : Process().pictureDrag;
                button->painter->fillRect(button->rect, colour::DialogBackground);
                const Size size = bitmapSize(picture);
                // The drag picture may be higher than the menu row. Its middle part is then drawn:
                // for a picture 20 high in a button of 18, 16 pixels are available, middle is 2
                // and the rows from 2 to 18 are shown.
                const int available = button->rect.height() - 2;
                if (size.cy > available && !home) {
                    const int middle = (size.cy - available) / 2;
                    button->painter->drawBitmapPart(picture,
                                                    Rect{0, middle, size.cx, middle + available},
                                                    button->rect.left + 1, button->rect.bottom + 1);
                } else {
                    const int x = button->rect.left + (button->rect.width() - size.cx) / 2;
                    const int y = button->rect.bottom + (button->rect.height() - size.cy) / 2;
                    button->painter->drawBitmap(picture, x, y);
                }
            }
            // The notification counts as handled even when it brought no painter and nothing was
            // drawn.
            return 1;
        }
        return 0;
    case msg::Close:
        // The close request does not destroy the window directly, because CloseBrowseWindow may
        // refuse it or end the whole program.
        CloseBrowseWindow(*window);
        return 0;
    // The help facility's reports.
    case helpmsg::QueryKeysHelp:
        return HELP_KEYS;
    case helpmsg::Error:
        alarm(Alarm::Error);
        return 1;
    case helpmsg::SubitemNotFound:
    case helpmsg::ExtendedHelpUndefined:
        ShowStringMessage(window->hwndFrame, 14, nullptr);
        return 1;
    case msg::SaveApplication:
        SaveWindowSettings(*window);
        return 0;
    case msg::Destroy:
        ClientDestroy(client);
        return 0;
    default:
        return defaultWindowProc(client, message, mp1, mp2);
    }
}

// Puts a new frame at its stored place, shifted by the number of windows already open. It relies
// on being called before windowCount is raised, so that the first window opens exactly where it
// was left.
void PlaceFrame(BrowseWindow& window) {
    BrowserProcess& process = Process();
    const WindowSettings& s = window.data.settings;
    const int count = process.windowCount;
    // With a stored x of 100 and two windows open the new one starts at 110. The limit keeps at
    // least 20 pixels between its left edge and the right edge of the screen.
    const int x = std::min(s.x + kCascadeStep * count, process.screen.cx - kScreenEdgeMargin);
    // As y grows upwards, subtracting moves the window down the screen; its lower edge stops at
    // 20.
    const int y = std::max(s.y - kCascadeStep * count, kScreenEdgeMargin);
    setWindowPos(window.hwndFrame, x, y, s.cx, s.cy);
    showWindow(window.hwndFrame, true);
    activateWindow(window.hwndFrame);
    // The frame first gets its normal size and place, so that there is something to restore when
    // the user leaves the minimised or maximised state.
    if (s.WindowState == 1)
        minimiseWindow(window.hwndFrame);
    else if (s.WindowState == 2)
        maximiseWindow(window.hwndFrame);
}

// Sets up what the windows share: worker, fonts, pictures, settings, window class and help. A
// worker that does not start ends the attempt with false; missing fonts or missing help are
// reported, and the start goes on.
bool InitialiseOnce() {
    BrowserProcess& process = Process();
    process.windowCount = 0;
    // The analysis worker.
    process.worker = std::make_unique<MessageQueueThread>();
    if (!process.worker->start(WorkerHandler)) {
        process.worker.reset();
        ShowStringMessage(kDesktopWindow, 3, nullptr);
        return false;
    }
    if (process.fontTable.empty())
        BuildFontTable();
    if (process.fontTable.empty())
        ShowStringMessage(kDesktopWindow, 2, nullptr);
    process.pictureDrag = loadBitmap(Resources(), kPictureDragButton);
    process.pictureHome = loadBitmap(Resources(), kPictureHomeReleased);
    process.pictureHomePressed = loadBitmap(Resources(), kPictureHomePressed);

    browser::ProcessSettings& settings = browser::Settings();
    browser::LoadSettings(settings, browser::ScreenSize{process.screen.cx, process.screen.cy},
                          [](bool warn) { return ProfileFileDialog(kDesktopWindow, warn); });
    // If the fora profile is neither open nor can be opened under its configured name, the user is
    // asked for another file.
    if (!settings.ForaProfile.isOpen() &&
        browser::OpenForaProfile(settings, settings.ProfileFileName) != platform::kOk)
        ProfileFileDialog(kDesktopWindow, true);

    // The class must be registered before the first CreateBrowseWindow, which names it. SizeRedraw
    // has the whole client repainted when its size changes.
    registerClass(kClientClass, ClientProc, classstyle::SizeRedraw, 4);
    AllowRemoteMessage(UM_OPENFORUM, RemoteMessageRule::BlockInFirst);

    static const HelpTable helpTable{kHelpTableId,
                                     {{kMainResource,
                                       HELP_CONTENTS,
                                       {{CMD_SET_DEFAULTS, HELP_DEFAULTS},
                                        {CMD_FIND, HELP_FIND},
                                        {CMD_LIST_REGISTERED, HELP_REGISTERED}}},
                                      {DLG_DEFAULTS, HELP_DEFAULTS, {}}}};
    HelpError error = HelpError::Ok;
    process.help = CreateHelpInstance(HelpInit{"TALVORN.HLP", "Talvorna Help", &helpTable}, &error);
    if (process.help == nullptr)
        ShowStringMessage(kDesktopWindow, 15, nullptr);
    // The editor windows share the browser's help instance; ShutDownBrowser takes it back from
    // them before destroying it.
    editor::SetEditorHelp(process.help);
    return true;
}

} // namespace

// Turns a host path from the command line into a DOS path. Text with a drive letter or a backslash
// counts as DOS already, and a slash with up to two more characters, such as "/l", counts as an
// option; these come back unchanged, as does a path that cannot be mapped.
std::string HostArgumentToDos(const std::string& argument) {
    const bool hasDrive = argument.size() >= 2 && argument[1] == ':';
    const bool isOption = argument.size() <= 3 && !argument.empty() && argument[0] == '/';
    if (argument.empty() || hasDrive || isOption || argument.find('\\') != std::string::npos)
        return argument;
    std::string dos;
    if (platform::DosPathFromHost(argument, dos) != platform::kOk)
        return argument;
    // A trailing slash marks a directory, so the backslash is put back if the conversion dropped
    // it.
    if (argument.back() == '/' && (dos.empty() || dos.back() != '\\'))
        dos += '\\';
    return dos;
}

BrowserProcess& Process() {
    static BrowserProcess process;
    return process;
}

// Like WindowOf, but the caller shares ownership of the record, as work handed to another thread
// needs.
std::shared_ptr<BrowseWindow> SharedWindowOf(Window window) {
    BrowseWindow* browse = WindowOf(window);
    if (browse == nullptr)
        return nullptr;
    auto found = Windows().find(browse->hwndClient);
    return found != Windows().end() ? found->second : nullptr;
}

// Finds the record for either a client or a frame handle. The handle is looked up as a client
// first, and failing that the frame's client is tried. Other windows give nullptr, which the loops
// over the window table use to pass over empty slots.
BrowseWindow* WindowOf(Window window) {
    auto& windows = Windows();
    auto found = windows.find(window);
    if (found != windows.end())
        return found->second.get();
    const Window client = frameControl(window, frameid::Client);
    if (client != kNoWindow) {
        found = windows.find(client);
        if (found != windows.end())
            return found->second.get();
    }
    return nullptr;
}

// Builds a menu text from a number and a DOS path: 3 and "C:\FORA\X.FOR" give "~3. X.FOR". The
// tilde makes the digit after it the item's shortcut key. A null or empty name, or a path ending
// in a backslash, becomes "Untitled".
std::string WindowItemText(int number, const char* fileName) {
    std::string name = fileName != nullptr ? fileName : "";
    const auto slash = name.rfind('\\');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.empty())
        name = "Untitled";
    // Long names are cut at 44 characters, without any mark, to keep the menu narrow.
    if (name.size() > static_cast<std::size_t>(kWindowItemNameLength))
        name.resize(kWindowItemNameLength);
    return "~" + std::to_string(number) + ". " + name;
}

void RenameWindowItem(BrowseWindow&) {
    // The window passed in is not needed: its item appears in each open menu, and renumbering a
    // menu reads the file names afresh.
    for (Window other : Process().WindowTable)
        if (BrowseWindow* target = WindowOf(other))
            RenumberWindowItems(target->hwndFrame);
}

// --- Shared operations -----------------------------------------------------------------

void ShowError(Window owner, std::string_view text) {
    messageBox(owner, std::string(text), std::string(browser::kBoxTitle),
               mb::Ok | mb::IconExclamation | mb::Moveable);
}

// Shows a message from the resources by its number, with the argument worked in if there is one.
// When the resource cannot be loaded, the text comes from FormatStringMessage, so an early failure
// can still be reported.
void ShowStringMessage(Window owner, int id, const char* argument) {
    constexpr int kMaxStringLength = 255;
    std::string text;
    if (auto format = loadString(Resources(), id, kMaxStringLength))
        text = argument != nullptr ? browser::FormatText(*format, argument) : *format;
    else
        text = browser::FormatStringMessage(id, argument);
    // The signal comes before the box because messageBox does not return until the user has
    // answered.
    alarm(Alarm::Error);
    ShowError(owner, text);
}

void CentreDialog(Window dialog) {
    centreOnScreen(dialog);
}

// --- The sink of a window ---------------------------------------------------------------

void WindowUi::ShowMessage(std::string_view text) {
    BrowseWindow& w = window_;
    browser::BrowserWindowData& d = w.data;
    setWindowText(w.hwndMessage, std::string(text));
    bool layoutChanged = false;
    if (!text.empty()) {
        if ((d.settings.Flags & browser::kFlagNoBeep) == 0)
            alarm(Alarm::Note);
        if (!d.MessageShown) {
            d.MessageShown = 1;
            layoutChanged = true;
        }
    } else if (d.MessageShown && (d.settings.Flags & browser::kFlagHideEmptyMessage)) {
        d.MessageShown = 0;
        layoutChanged = true;
    }
    // The frame is laid out again only when the line appears or vanishes, since that moves the
    // buttons and the client; a mere change of text does not.
    if (layoutChanged)
        updateFrame(w.hwndFrame);
}

void WindowUi::ShowStatus(std::string_view text) {
    setWindowText(window_.hwndStatus, std::string(text));
}

void WindowUi::ShowError(std::string_view text) {
    // The qualified name is needed: inside the class a plain ShowError would mean this member
    // function and not the free one.
    talvorn::ShowError(window_.hwndFrame, text);
}

void WindowUi::ShowStringMessage(int id, const char* argument) {
    talvorn::ShowStringMessage(window_.hwndFrame, id, argument);
}

bool WindowUi::AskYesNo(std::string_view title, std::string_view text, browser::BoxIcon icon) {
    std::uint32_t flags = mb::YesNo | mb::Moveable;
    flags |= icon == browser::BoxIcon::Critical   ? mb::Critical
             : icon == browser::BoxIcon::Question ? mb::IconQuestion
                                                  : mb::IconExclamation;
    // Only the Yes button gives true; a box ended in another way counts as No.
    return messageBox(window_.hwndClient, std::string(text), std::string(title), flags) ==
           mbid::Yes;
}

void WindowUi::PostCommand(int command) {
    // Posted and not sent, so the command runs after the present work has returned to the message
    // loop.
    post(window_.hwndClient, msg::Command, command, makeParam(source::Other, 0));
}

void WindowUi::NoteAlarm() {
    alarm(Alarm::Note);
}

// --- Windows ----------------------------------------------------------------------------

Window CreateBrowseWindow() {
    const FrameWindows windows = createStandardFrame(
        kDesktopWindow, 0,
        frameflag::StandardWindow | frameflag::VertScroll | frameflag::HorzScroll, kClientClass,
        "Talvorna", 0, &Resources(), kMainResource);
    if (windows.frame == kNoWindow || windows.client == kNoWindow) {
        // A frame that was made without its client is of no use and is taken down again.
        if (windows.frame != kNoWindow)
            destroyWindow(windows.frame);
        if (!refusedForSlots)
            ShowError(kDesktopWindow, "Couldn't Create a Window !");
        refusedForSlots = false;
        return kNoWindow;
    }
    BrowseWindow& window = *WindowOf(windows.client);
    BrowserProcess& process = Process();

    // The rest of the client's creation step: font, controls, procedures.
    CreateWindowFont(window);
    CreateFrameControls(window);
    WindowProc previous = subclassWindow(window.hwndFrame, BrowserFrameProc);
    // The first frame's procedure is kept and not replaced by later windows.
    if (oldFrameProc == nullptr)
        oldFrameProc = previous;
    setFrameMinimumSize(window.hwndFrame, Size{kMinFrameWidth, kMinFrameHeight});
    SetTitle(window);
    PlaceFrame(window);
    // Raised between two users of the count: PlaceFrame wants the number of other windows,
    // AddWindowItems the number including this one.
    process.windowCount += 1;

    // While the logo is still up it is tied to the new window, and the focus is given to the
    // client.
    if (process.logoDialog != kNoWindow) {
        setOwner(process.logoDialog, window.hwndClient);
        setFocus(window.hwndClient);
    }
    AddWindowItems(window);
    if (process.help != nullptr)
        AssociateHelpInstance(process.help, window.hwndFrame);
    notifyOnSessionEnd(window.hwndClient);

    // Initial menu states and the message line.
    const Window menu = frameMenu(window.hwndFrame);
    const uint16_t flags = window.data.settings.Flags;
    checkMenuItem(menu, CMD_LINE_NUMBERS, flags & browser::kFlagLineNumbers);
    // The setting records silence, so the menu's beep item is checked when the flag is not set.
    checkMenuItem(menu, CMD_BEEP, !(flags & browser::kFlagNoBeep));
    checkMenuItem(menu, CMD_SCROLL_ACROSS, flags & browser::kFlagScrollAcrossAppends);
    checkMenuItem(menu, CMD_NEW_FORUM_ON_LAST, flags & browser::kFlagNewForumOnLastAppend);
    if (window.data.settings.AutoRefreshRegistered) {
        checkMenuItem(menu, CMD_AUTO_REFRESH, true);
        browser::Settings().AutoRefreshRegisteredFlag = true;
    }
    // These commands start out disabled, as the window has no file yet.
    for (int command : {CMD_GO_TO_LINE, CMD_ONE_APPEND, CMD_REFRESH})
        enableMenuItem(menu, command, false);
    window.ui.ShowMessage("");
    enableWindow(window.hwndDropButton, false);
    SyncMenuStates(window);
    UpdateScrollAndStatus(window);
    updateFrame(window.hwndFrame);
    return window.hwndClient;
}

// Opens a window and starts it on a file, or on a list or file dialog if the name is empty. The
// first call also sets up the shared parts. The result is kNoWindow if either step fails.
Window OpenFirstWindow(const std::string& file) {
    BrowserProcess& process = Process();
    if (process.firstWindow) {
        process.firstWindow = false;
        if (!InitialiseOnce())
            return kNoWindow;
    }
    const Window client = CreateBrowseWindow();
    if (client == kNoWindow)
        return kNoWindow;
    invalidate(client);
    BrowseWindow& window = *WindowOf(client);

    // The installation defaults.
    browser::ProcessSettings& settings = browser::Settings();
    std::string defData;
    // A missing DEFDATA entry brings up the defaults dialog. An entry beginning with '#' is read
    // into the defaults, which are then copied to this window, as it was created with the earlier
    // ones.
    if (!platform::UserProfile().queryString(browser::kSettingsApplication, "DEFDATA", defData)) {
        DefaultsDialog(window);
    } else if (!defData.empty() && defData[0] == '#') {
        browser::ReadDefData(settings.Defaults);
        window.data.settings = settings.Defaults;
        // The copy above may have brought the hide flag back, so it is cleared again, as in
        // ClientCreate.
        window.data.settings.Flags &= static_cast<uint16_t>(~browser::kFlagHideEmptyMessage);
        window.data.settings.ConnectionType = static_cast<int16_t>(browser::ReadConnect());
    }

    if (!file.empty()) {
        // The message is handled after this function has returned, so the name travels in a string
        // of its own on the heap and not as a pointer to the caller's.
        post(client, UM_LOADFILE, fromPointer(new std::string(file)));
    } else {
        const int command =
            window.data.settings.StartList == 1 ? CMD_LIST_REGISTERED : CMD_VIEW_ANOTHER_FILE;
        post(client, msg::Command, command, makeParam(source::Other, 0));
    }
    return client;
}

// Ends a read in progress and any subject listing, waiting at most kStopWaitMs for the worker.
// After a timeout the analysis state is still not idle; callers that go on to close or save must
// test it first.
void StopReading(BrowseWindow& window) {
    if (window.data.AnalysisState.load() == browser::kAnalysisIdle) {
        StopSubjectList(window);
        return;
    }
    // The request to stop; the wait below gives the worker time to act on it.
    window.data.StopSem = 1;
    // A window being destroyed no longer takes the worker's answer: then
    // the end of the worker's read is enough.
    waitLettingSentThrough(
        [&window] {
            return window.data.AnalysisState.load() == browser::kAnalysisIdle ||
                   !window.workerBusy.load();
        },
        kStopWaitMs);
    // The worker is done but its answer did not set the state to idle, so the closing is finished
    // here.
    if (window.data.AnalysisState.load() != browser::kAnalysisIdle && !window.workerBusy.load()) {
        browser::Reader(window.data, browser::ReaderMode::Close);
        window.data.StopSem = 0;
        window.data.AnalysisState = browser::kAnalysisIdle;
    }
    StopSubjectList(window);
}

// Hands the window's analysis to the worker. If there is no worker or its queue refuses the
// request, the steps are taken back: the request is deleted, the forum closed and the state set to
// idle, so that a later StopReading does not wait for nothing.
void PostAnalyse(BrowseWindow& window) {
    auto found = Windows().find(window.hwndClient);
    BrowserProcess& process = Process();
    if (found == Windows().end())
        return;
    // fetch_add returns the old value, so adding 1 gives the number now stored: the first read
    // after a count of 0 is read 1.
    auto* request = new AnalyseRequest{found->second, window.readNumber.fetch_add(1) + 1};
    // Busy from the moment the request is queued until the worker is done
    // with it: a stop waits for that before it closes the forum under it.
    window.workerBusy = true;
    if (!process.worker ||
        !process.worker->post(UM_ANALYSE, window.hwndClient, fromPointer(request))) {
        delete request;
        window.workerBusy = false;
        browser::Reader(window.data, browser::ReaderMode::Close);
        window.data.AnalysisState = browser::kAnalysisIdle;
    }
}

void SaveWindowSettings(BrowseWindow& window) {
    browser::ProcessSettings& settings = browser::Settings();
    RememberFramePosition(window);
    // The window's settings become the process defaults, so the next window opened starts with
    // them, including the position.
    settings.Defaults = window.data.settings;
    browser::SaveSettings(settings);
}

// Closes a window at the user's wish. With others open, the frame is destroyed here; the last one
// is left standing and a quit is posted, so that ShutDownBrowser can take it down after the worker
// has stopped.
void CloseBrowseWindow(BrowseWindow& window) {
    BrowserProcess& process = Process();
    // Before the last window goes every editor is asked to close; one whose
    // user does not quit keeps the program and this window.
    if (process.windowCount <= 1 && !editor::CloseAllEditors())
        return;
    SaveWindowSettings(window);
    const Window frame = window.hwndFrame;
    // The reading position is saved while the window still stands (the
    // registration question is asked with the window on the screen).
    StopReading(window);
    // The position is not saved if the worker has not let go in time, as it may still be changing
    // the data.
    if (window.data.AnalysisState.load() == browser::kAnalysisIdle) {
        browser::SavePosition(window.data);
        window.positionSaved = true;
    }
    if (process.windowCount > 1) {
        // The task-list entry passes to the first other window in the table, so that it does not
        // go with this frame.
        if (process.taskListFrame == frame) {
            for (Window other : process.WindowTable) {
                BrowseWindow* target = WindowOf(other);
                if (target != nullptr && target != &window) {
                    process.taskListFrame = target->hwndFrame;
                    break;
                }
            }
        }
        RegisteredWindowClosing(window);
        // ClientDestroy runs inside this call and may free the record, so window must not be used
        // afterwards.
        destroyWindow(frame);
        return;
    }
    process.quitPosted = true;
    process.quitWindow = frame;
    postQuit(0);
}

// --- Process ------------------------------------------------------------------------------

bool StartBrowser(const std::string& programPath, const std::vector<std::string>& args) {
    BrowserProcess& process = Process();
    // Step 2: the listing flag.
    for (const std::string& arg : args)
        if (arg.find("/l") != std::string::npos)
            process.listingFlag = true;
    process.commandLineFile = args.empty() ? std::string() : args.front();

    // Step 3: the program directory becomes the current directory.
    const auto slash = programPath.rfind('\\');
    if (slash != std::string::npos) {
        // For "C:\TALVORN\X.EXE" the stored directory is "C:\TALVORN\" with its backslash, ready
        // for a file name, while the local copy has none, as ChangeDir is given it.
        process.programDirectory = programPath.substr(0, slash + 1);
        std::string directory = programPath.substr(0, slash);
        // "C:" alone means the current directory of that drive, so the backslash is added to name
        // its root.
        if (directory.size() == 2 && directory[1] == ':')
            directory += '\\';
        const int drive =
            directory.size() >= 2 && directory[1] == ':' ? platform::DriveNumber(directory[0]) : 0;
        // If the drive cannot be selected, the directory change is not tried and the one message
        // covers both.
        if ((drive != 0 && platform::SetCurrentDrive(drive) != platform::kOk) ||
            platform::ChangeDir(directory) != platform::kOk)
            ShowStringMessage(kDesktopWindow, 4, directory.c_str());
    } else {
        process.programDirectory.clear();
        platform::ChangeDir("\\");
    }

    // Step 4: the screen.
    process.screen = screenSize();

    // Step 5: the product information box for the desktop's logo time.
    const long logoTime = platform::UserProfile().queryInt("WX_ControlPanel", "LogoDisplayTime", 0);
    if (logoTime > 0)
        ProductInfoBox(kDesktopWindow, static_cast<int>(logoTime));

    // Step 7 and 8: the first window and the task-list entry.
    const Window client = OpenFirstWindow(process.commandLineFile);
    if (client == kNoWindow)
        return false;
    process.taskListFrame = WindowOf(client)->hwndFrame;
    return true;
}

// Takes the process down in an order that respects who still uses what: reads, worker, dialog and
// help, windows, profile and last the pictures the windows draw with. It also serves after a
// failed start, so parts that were not created are passed over.
void ShutDownBrowser() {
    BrowserProcess& process = Process();
    // No read may still wait for a window's answer when the worker ends.
    for (Window client : process.WindowTable)
        if (BrowseWindow* window = WindowOf(client))
            StopReading(*window);
    if (process.worker) {
        // Requests the worker never took still hold their window's record.
        process.worker->stop([](Msg message, MsgParam, MsgParam mp2) {
            if (message == UM_ANALYSE)
                delete toPointer<AnalyseRequest>(mp2);
            else if (message == UM_LISTSUBJECTS)
                DiscardSubjectRequest(mp2);
            else if (message == UM_LOADREGFORA)
                DiscardRegisteredRequest(mp2);
        });
        process.worker.reset();
    }
    DestroyRegisteredDialog();
    if (process.help != nullptr) {
        editor::SetEditorHelp(nullptr);
        DestroyHelpInstance(process.help);
        process.help = nullptr;
    }
    // The frames are collected first because destroying one clears its slot in the table that
    // would otherwise be walked at the same time.
    std::vector<Window> frames;
    for (Window client : process.WindowTable)
        if (BrowseWindow* window = WindowOf(client))
            frames.push_back(window->hwndFrame);
    for (Window frame : frames)
        destroyWindow(frame);
    // Closed after the windows, whose destruction can still save a reading position.
    browser::ForaProfile().close();
    for (Bitmap* picture :
         {&process.pictureDrag, &process.pictureHome, &process.pictureHomePressed}) {
        if (*picture != 0)
            destroyBitmap(*picture);
        *picture = 0;
    }
    // The state goes back to that of a fresh process, so a later OpenFirstWindow would run
    // InitialiseOnce again.
    process.firstWindow = true;
    process.quitPosted = false;
    process.quitWindow = kNoWindow;
    process.taskListFrame = kNoWindow;
    process.listingFlag = false;
    process.commandLineFile.clear();
}

namespace {

constexpr const char kUsage[] =
    "usage: talvorn [forum-file] [/l]\n"
    "Talvorn, the forum browser: shows forum files append by append, follows\n"
    "subjects and references, remembers where each forum was last read and\n"
    "starts the programs that send appends to the host and download fora.\n"
    "\n"
    "  forum-file  the forum to open: a DOS path (C:\\FORA\\X.FOR) or a host\n"
    "              path; without one the file dialog or the registered fora\n"
    "              list opens\n"
    "  /l          list the registered fora in C:\\REGISTER.FOR as well\n"
    "  --help      print this text and end\n"
    "\n"
    "Drive C: is $XDG_DATA_HOME/talvorn/c unless $XDG_CONFIG_HOME/talvorn/drives.conf\n"
    "or TALVORN_DRIVES (\"C=/dir;D=/dir2\") say otherwise; the program directory\n"
    "is C:\\TALVORN.  The control file TALVORN.CTL is looked for along DPATH and\n"
    "PATH.\n";

bool AsksForHelp(int argc, char** argv) {
    // The help option counts only when it stands alone; beside another argument it is treated like
    // the rest.
    return argc == 2 && std::strcmp(argv[1], "--help") == 0;
}

} // namespace

int TalvornMain(int argc, char** argv) {
    // The first argument is a file name, whatever it is, save this one.
    if (AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Gets argc by address and may change it, so the arguments are collected only after this call.
    if (!initialise(&argc, argv)) {
        std::fprintf(stderr, "talvorn: no display available\n");
        return 1;
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(HostArgumentToDos(argv[i]));
    // The program directory as the suite sees it is C:\TALVORN on the user's
    // own drive, so what is written beside the program stays in the user's
    // data; the installed files are reached there through links.
    std::string programPath;
    if (platform::SuiteProgramPath(programPath) != platform::kOk)
        programPath.clear();
    if (StartBrowser(programPath, args))
        runMessageLoop();
    // Runs whether or not the start succeeded, because a failed start may already have created the
    // worker, pictures or help.
    ShutDownBrowser();
    terminate();
    return 1;
}

} // namespace talvorn
