// Marked text in a browse window: marking whole lines with button 1,
// clearing with button 2, the word search of a button 2 double-click, the
// "Go To Bookmarks" dialog, and copying the append or the marked lines to
// the clipboard.

#include "browser/core/marks.h"
#include "browser/app/app_ids.h"
#include "browser/app/app_resources.h"
#include "browser/app/find_commands.h"
#include "browser/core/bookmark_ring.h"
#include "browser/core/find.h"
#include "browser/core/navigation.h"
#include "browser/core/view.h"
#include "platform/segments.h"
#include "winsys/clipboard.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/msgbox.h"

#include <cstring>
#include <string>

namespace talvorn {

using namespace winsys;
using browser::BrowserWindowData;
using browser::CopyResult;

namespace {

constexpr int kMarkTimerId = 1;
constexpr int kMarkTimerMs = 100;
constexpr int kClearToneHz = 400;
constexpr int kClearToneMs = 80;
constexpr int kStringNoMemory = 1;
constexpr int kStringClipboardBusy = 6;
constexpr int kStringAppendTooBig = 10;

// Where the pointer was at the last move of the marking drag (only one
// window holds the mouse at a time).
Point markPointer;

bool Marking(const BrowseWindow& window) {
    return mouseCapture() == window.hwndClient;
}

// --- Marking with the mouse -------------------------------------------------------

void MarkButtonDown(BrowseWindow& window, Point p) {
    startTimer(window.hwndClient, kMarkTimerId, kMarkTimerMs);
    // A click into a window without the focus only activates it.
    if (focusWindow() != window.hwndClient) {
        setFocus(window.hwndClient);
        return;
    }
    setPointer(window.markPointer);
    captureMouse(window.hwndClient);
    markPointer = p;
    browser::BeginMark(window.data, browser::LineUnderPointer(window.data, p.y));
    invalidate(window.hwndClient);
}

void MarkPointerMove(BrowseWindow& window, Point p) {
    markPointer = p;
    if (browser::ExtendMark(window.data, browser::LineUnderPointer(window.data, p.y)))
        invalidate(window.hwndClient);
}

// Past the bottom or the top of the client the mark grows a line a tick and
// the view follows it.
void MarkTimerTick(BrowseWindow& window) {
    BrowserWindowData& d = window.data;
    int direction = 0;
    if (markPointer.y < 0)
        direction = 1;
    else if (markPointer.y >= d.ClientHeight)
        direction = -1;
    const int step = browser::ExtendMarkPastEdge(d, direction);
    if (step == 0)
        return;
    invalidate(window.hwndClient);
    UpdateScrollAndStatus(window);
    ScrollVertically(window,
                     browser::VerticalScrollStep(d, step > 0 ? browser::ScrollAction::LineDown
                                                             : browser::ScrollAction::LineUp));
    updateWindow(window.hwndClient);
}

void MarkButtonUp(BrowseWindow& window) {
    stopTimer(window.hwndClient, kMarkTimerId);
    if (!Marking(window))
        return;
    captureMouse(kNoWindow);
    setPointer(systemPointer(SystemPointer::Arrow));
    alarm(Alarm::Note);
    browser::BookmarkMark(window.data);
    // Painted again with its background, now that the drag is over.
    invalidate(window.hwndClient);
}

void ClearButtonDown(BrowseWindow& window) {
    browser::ClearFoundAndMark(window.data);
    tone(kClearToneHz, kClearToneMs);
    invalidate(window.hwndClient);
}

void WordSearch(BrowseWindow& window, Point p) {
    BrowserWindowData& d = window.data;
    if (browser::PrepareWordSearch(d, browser::LineUnderPointer(d, p.y), p.x))
        FindCommand(window);
}

// --- Bookmarks -----------------------------------------------------------------------

void FillBookmarkList(Window dialog) {
    const browser::BookmarkRing& ring = browser::ProcessBookmarkRing();
    const int size = ring.Size();
    for (int i = 0; i < size; ++i)
        sendItem(dialog, ID_BOOKMARK_LIST, msg::ListInsertItem, listindex::End,
                 fromPointer(ring.Entry(i).c_str()));
}

// A chosen entry: refused (error alarm, the dialog stays) when its line is
// not one of this window's.
void BookmarkChosen(Window dialog, BrowseWindow& window) {
    const MsgResult index =
        sendItem(dialog, ID_BOOKMARK_LIST, msg::ListQuerySelection, listindex::First);
    if (index < 0)
        return;
    const std::string entry = browser::ProcessBookmarkRing().Entry(static_cast<int>(index));
    if (!browser::ChooseBookmark(window.data, entry)) {
        alarm(Alarm::Error);
        return;
    }
    dismissDialog(dialog, 1);
}

MsgResult BookmarksDialogProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog:
        setWindowPointer(dialog, 0, toPointer<BrowseWindow>(mp2));
        CentreDialog(dialog);
        FillBookmarkList(dialog);
        return 0;
    case msg::Control:
        if (lowWord(mp1) == ID_BOOKMARK_LIST && highWord(mp1) == notify::ListEnter) {
            if (auto* window = static_cast<BrowseWindow*>(windowPointer(dialog, 0)))
                BookmarkChosen(dialog, *window);
            return 0;
        }
        break;
    default:
        break;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

void BookmarkListCommand(BrowseWindow& window) {
    BrowserWindowData& d = window.data;
    if (browser::ProcessBookmarkRing().Size() == 0) {
        browser::ShowMessage(d, browser::kNoBookmarks);
        return;
    }
    if (runDialog(kDesktopWindow, window.hwndFrame, BookmarksDialogProc, Resources(), DLG_BOOKMARKS,
                  &window) != 1)
        return;
    // The line's text is looked for again from the line before it.
    browser::MakeCurLineVisible(d);
    browser::FindInForum(d);
    RefreshView(window);
}

// --- Clipboard ----------------------------------------------------------------------

// Frees a segment when it goes.
class SegmentBlock {
public:
    explicit SegmentBlock(std::uint32_t size) {
        if (platform::AllocSegment(size, platform::kSegmentShareable, &handle_) != platform::kOk)
            handle_ = 0;
    }
    ~SegmentBlock() {
        if (handle_ != 0)
            platform::FreeSegment(handle_);
    }
    SegmentBlock(const SegmentBlock&) = delete;
    SegmentBlock& operator=(const SegmentBlock&) = delete;
    char* data() const {
        return handle_ == 0 ? nullptr
                            : static_cast<char*>(
                                  platform::SegmentPointer(platform::MakeFarAddress(handle_, 0)));
    }

private:
    platform::SegmentHandle handle_ = 0;
};

// Puts text (and its closing NUL) in one shareable segment and from there
// on the clipboard.  False, with the string message shown, when the
// clipboard is busy or no segment can be had.
bool PutOnClipboard(BrowseWindow& window, const std::string& text) {
    ClipboardSession clipboard(window.hwndClient);
    if (!clipboard.isOpen()) {
        ShowStringMessage(window.hwndFrame, kStringClipboardBusy, nullptr);
        return false;
    }
    SegmentBlock block(static_cast<std::uint32_t>(text.size() + 1));
    char* bytes = block.data();
    if (bytes == nullptr) {
        ShowStringMessage(window.hwndFrame, kStringNoMemory, nullptr);
        return false;
    }
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    emptyClipboard();
    putClipboardText(std::string(bytes, text.size()));
    return true;
}

// Puts a copy's text on the clipboard, or tells why there is none: the
// error alarm when there is nothing to copy, string 10 for 64 KB or more.
bool CopyToClipboard(BrowseWindow& window, CopyResult result, const std::string& text) {
    switch (result) {
    case CopyResult::NothingToCopy:
        alarm(Alarm::Error);
        return false;
    case CopyResult::TooBig:
        ShowStringMessage(window.hwndFrame, kStringAppendTooBig, nullptr);
        return false;
    case CopyResult::Ok:
        break;
    }
    return PutOnClipboard(window, text);
}

bool CopyAppendCommand(BrowseWindow& window) {
    std::string text;
    const CopyResult result = browser::AppendText(window.data, text);
    if (!CopyToClipboard(window, result, text))
        return false;
    browser::ShowMessage(window.data, browser::kAppendCopied);
    return true;
}

void CopyMarkedCommand(BrowseWindow& window) {
    std::string text;
    const CopyResult result = browser::MarkedText(window.data, text);
    if (CopyToClipboard(window, result, text))
        alarm(Alarm::Note);
}

} // namespace

bool CopyCurrentAppend(BrowseWindow& window) {
    return CopyAppendCommand(window);
}

bool HandleMarkingMouse(BrowseWindow& window, Msg message, MsgParam mp1, MsgParam) {
    const Point p = toPoint(mp1);
    switch (message) {
    case msg::Button1Down:
        MarkButtonDown(window, p);
        return true;
    case msg::MouseMove:
        if (!Marking(window))
            return false;
        MarkPointerMove(window, p);
        return true;
    case msg::Timer:
        if (mp1 != kMarkTimerId)
            return false;
        if (Marking(window))
            MarkTimerTick(window);
        return true;
    case msg::Button1Up:
        MarkButtonUp(window);
        return true;
    case msg::Button2Down:
        ClearButtonDown(window);
        return true;
    case msg::Button2DoubleClick:
        WordSearch(window, p);
        return true;
    default:
        return false;
    }
}

bool PaintKeepsBackground(const BrowseWindow& window) {
    return Marking(window) && window.data.MarkAtEnd == 0;
}

bool FindAndMarkCommand(BrowseWindow& window, int command) {
    BrowserWindowData& d = window.data;
    switch (command) {
    case CMD_FIND:
        FindCommand(window);
        return true;
    case CMD_FIND_NEXT:
        if (!d.LastFindOk) {
            alarm(Alarm::Error);
            return true;
        }
        d.FindNextPending = 1;
        FindCommand(window);
        return true;
    case CMD_LAST_MARKED:
        if (browser::GoToLastMarked(d))
            RefreshView(window);
        return true;
    case CMD_BOOKMARK_LIST:
        BookmarkListCommand(window);
        return true;
    case CMD_CLEAR_BOOKMARKS:
        browser::ProcessBookmarkRing().Clear();
        return true;
    case CMD_COPY_APPEND:
        CopyAppendCommand(window);
        return true;
    case CMD_COPY_MARKED:
        CopyMarkedCommand(window);
        return true;
    default:
        return false;
    }
}

DialogTemplate BookmarksDialogTemplate() {
    DialogTemplate d;
    d.id = DLG_BOOKMARKS;
    d.title = "Go To Bookmarks";
    d.cx = 250;
    d.cy = 140;
    d.controls = {
        {controlclass::ListBox, "", ID_BOOKMARK_LIST, 8, 26, 234, 106,
         style::Visible | style::TabStop | style::Group, "10.Courier"},
        {controlclass::Button, "Cancel", ID_CANCEL, 8, 6, 56, 14,
         style::Visible | style::TabStop | style::Group | buttonstyle::PushButton},
    };
    return d;
}

} // namespace talvorn
