// The append drag button: with mouse button 2 a reference to the current
// append is dragged onto an editor or mail window of any program on the
// desktop, and handed over by the protocol that window speaks.

#include "browser/app/compose_commands.h"

#include "browser/core/compose.h"
#include "browser/core/control_file.h"
#include "winsys/msgbox.h"
#include "winsys/registry.h"

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace talvorn {

using namespace winsys;

namespace {

// The messages editors of the desktop understand.
constexpr Msg kEditorQuery = 0x1508;  // an Editor window answers kEditorReady
constexpr Msg kEditorDirect = 0x1501; // the command text, direct form
constexpr Msg kEditorCommand = 0x150A;
constexpr Msg kDropQuery = 0x0300; // any window: non-zero takes a drop
constexpr Msg kDrop = 0x0301;
constexpr MsgResult kEditorReady = 32;
constexpr MsgParam kCommandMarker = 9;
constexpr std::size_t kDropHeaderBytes = 8;
// The frame title is cut to this length before Drop searches it, so a "[folder:" that starts later
// does not count.
constexpr std::size_t kMaxTitle = 64;
constexpr std::size_t kMaxDragText = 255;
constexpr char kFieldSeparator = '\x01';

constexpr const char* kBrowserClass = "TALVORNA";
constexpr const char* kEditorClass = "Editor";
constexpr const char* kMailClass = "POSTIL";
constexpr const char* kZepClass = "ZEPEDITOR";

struct DragState {
    WindowProc previous = nullptr;
    bool active = false;
    int accepted = -1; // pointer state: -1 not shown yet, 0 illegal, 1 file
};

// Keyed by the button window. A std::map keeps references to its elements valid while others are
// added or erased, so DragButtonProc may hold one while a drop runs.
std::map<Window, DragState>& Drags() {
    static std::map<Window, DragState> drags;
    return drags;
}

// What lies under the pointer.
struct DropPlace {
    DesktopHit hit;
    std::string clientClass;
    std::string topClass;
    DesktopWindowId Client() const { return {hit.hit.process, hit.client}; }
    DesktopWindowId TopClient() const { return {hit.hit.process, hit.topClient}; }
    DesktopWindowId Frame() const { return {hit.hit.process, hit.frame}; }
};

// Fills in the windows under the point, which comes in the button's coordinates and is mapped to
// the screen first. Without a top client, topClass stays empty and so matches no class.
bool Locate(Window button, Point p, DropPlace& place) {
    const Point screen = mapPoint(button, kDesktopWindow, p);
    if (DesktopWindowFromPoint(screen, place.hit) != RegistryResult::Ok)
        return false;
    QueryDesktopWindowClass(place.Client(), place.clientClass);
    if (place.hit.topClient != kNoWindow)
        QueryDesktopWindowClass(place.TopClient(), place.topClass);
    return true;
}

// Returns 0 alike for no window, a failed send and an answer of 0, so callers read 0 as a no.
MsgResult Ask(DesktopWindowId window, Msg message, MsgParam mp2 = 0) {
    MsgResult result = 0;
    if (window.window == kNoWindow ||
        SendDesktopMessage(window, message, 0, mp2, result) != RegistryResult::Ok)
        return 0;
    return result;
}

bool EditorReady(const DropPlace& place) {
    return place.clientClass == kEditorClass && Ask(place.Client(), kEditorQuery) == kEditorReady;
}

// The window of the two that takes a generic drop, or none.
bool GenericTarget(const DropPlace& place, Point p, DesktopWindowId& target) {
    // The window hit is asked first and its client window second; target is written only when one
    // of them answers with non-zero.
    if (Ask(place.hit.hit, kDropQuery, fromPoint(p)) != 0) {
        target = place.hit.hit;
        return true;
    }
    if (Ask(place.Client(), kDropQuery, fromPoint(p)) != 0) {
        target = place.Client();
        return true;
    }
    return false;
}

// An Editor window that does not report ready is not refused outright: it still gets the generic
// question, the same order that Drop follows.
bool AcceptedHere(const DropPlace& place, Point p) {
    if (place.clientClass == kEditorClass ? EditorReady(place) : place.topClass == kMailClass)
        return true;
    DesktopWindowId unused;
    return GenericTarget(place, p, unused);
}

// Sets the pointer only on a change. The starting -1 equals neither 0 nor 1, so the first move of
// a drag sets it.
void ShowDragPointer(DragState& drag, bool accepted) {
    const int state = accepted ? 1 : 0;
    if (drag.accepted == state)
        return;
    drag.accepted = state;
    setPointer(systemPointer(accepted ? SystemPointer::File : SystemPointer::Illegal));
}

// Inside a quoted command a quote is written twice: Don't becomes Don''t.
std::string Doubled(const std::string& text, char quote) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == quote)
            out += quote;
    }
    return out;
}

void DropFailed(BrowseWindow& window, const char* text) {
    alarm(Alarm::Error);
    ShowError(window.hwndFrame, text);
}

// Adds 1 to the size so that the terminating null is sent too. The span points into the string,
// which must outlive the call that uses it.
std::span<const std::byte> Bytes(const std::string& text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size() + 1));
}

// The command text for an editor: target, reference and subject.
void SendEditorCommand(BrowseWindow& window, DesktopWindowId target, bool direct, bool shortForm) {
    const browser::BrowserWindowData& d = window.data;
    const std::string appendTarget = browser::AppendTarget(d.FileName, browser::ControlData()).text;
    if (appendTarget.empty())
        return;
    const browser::AppendLines append = browser::CurrentAppendLines(d);
    // Three pieces follow the command word, parted by kFieldSeparator. The short form leaves out
    // the opening quote, and the closing quote is added only when direct is false, so the text for
    // a mail window with an ordinary title has both quotes.
    std::string text = shortForm ? "tv_append " : "'tv_append ";
    text += appendTarget;
    text += kFieldSeparator;
    text += browser::AppendReference(d, append, kMaxDragText);
    text += kFieldSeparator;
    text += Doubled(browser::AppendSubject(d, append, kMaxDragText), '\'');
    if (!direct)
        text += '\'';
    const RegistryResult posted = PostDesktopMessage(
        target, direct ? kEditorDirect : kEditorCommand, Bytes(text), kCommandMarker);
    if (posted == RegistryResult::BlockTooLarge)
        DropFailed(window, "Not Enough Memory!");
}

void SendGenericDrop(BrowseWindow& window, DesktopWindowId target, Window button) {
    // Eight zero bytes come before the file name, and Bytes adds the null: a name of 12 characters
    // makes a block of 8 + 12 + 1 = 21 bytes.
    std::string block(kDropHeaderBytes, '\0');
    block += window.data.FileName;
    if (PostDesktopMessage(target, kDrop, Bytes(block), static_cast<MsgParam>(button)) ==
        RegistryResult::BlockTooLarge)
        DropFailed(window, "Not Enough Memory!");
}

bool Minimised(DesktopWindowId frame) {
    for (const DesktopWindow& entry : ListDesktopWindows())
        if (entry.id == frame)
            return entry.minimised;
    return false;
}

void Drop(BrowseWindow& window, Window button, Point p) {
    DropPlace place;
    if (!Locate(button, p, place)) {
        DropFailed(window, "This window doesn't support Talvorna's drag & drop.");
        return;
    }
    // Step 1: onto a browse window, nothing happens.
    if (place.clientClass == kBrowserClass)
        return;
    // Step 2: a folder or note window takes the short form directly.
    std::string title;
    if (place.hit.frame != kNoWindow)
        QueryDesktopWindowText(place.Frame(), title);
    title = title.substr(0, kMaxTitle);
    // These flags pick the message and the text. A ready editor sets accepted and direct, so it
    // gets kEditorDirect; a mail window without a matching title sets accepted alone and gets
    // kEditorCommand in quotes.
    bool accepted = false, direct = false, shortForm = false, restore = false;
    DesktopWindowId target = place.Client();
    if (title.find("[folder:") != std::string::npos || title.find("Note from") != std::string::npos)
        accepted = direct = shortForm = true;
    // Step 3: editors by class.
    if (place.clientClass != kEditorClass) {
        if (place.topClass == kMailClass || place.topClass == kZepClass) {
            accepted = true;
            target = place.TopClient();
        }
    } else if (EditorReady(place)) {
        accepted = direct = true;
        // The minimised state is read now because activating the frame below may change it.
        restore = place.hit.frame != kNoWindow && Minimised(place.Frame());
        target = place.Client();
    }
    if (accepted) {
        SendEditorCommand(window, target, direct, shortForm);
        const DesktopWindowId frame = place.hit.frame != kNoWindow ? place.Frame() : place.Client();
        ActivateDesktopWindow(frame);
        if (restore)
            RestoreDesktopWindow(frame);
        return;
    }
    // Step 4: any window that takes a drop.
    if (GenericTarget(place, p, target)) {
        SendGenericDrop(window, target, button);
        return;
    }
    DropFailed(window, "This window doesn't support Talvorna's drag & drop.");
}

MsgResult DragButtonProc(Window button, Msg message, MsgParam mp1, MsgParam mp2) {
    auto found = Drags().find(button);
    if (found == Drags().end())
        return defaultWindowProc(button, message, mp1, mp2);
    DragState& drag = found->second;
    // Copied out because msg::Destroy erases the map entry that drag refers to, and callProc after
    // the switch still needs the procedure.
    const WindowProc previous = drag.previous;
    BrowseWindow* window = WindowOf(parentOf(button));
    switch (message) {
    case msg::Button2Down:
        if (window != nullptr && window->data.LinesShown > 0) {
            captureMouse(button);
            drag.active = true;
            drag.accepted = -1;
        } else {
            alarm(Alarm::Warning);
        }
        break;
    case msg::MouseMove:
        if (drag.active && mouseCapture() == button) {
            DropPlace place;
            ShowDragPointer(drag, Locate(button, toPoint(mp1), place) &&
                                      AcceptedHere(place, toPoint(mp1)));
            // Returning here keeps the move from the button's own procedure, which could set
            // another pointer.
            return 1;
        }
        break;
    case msg::Button2Up:
        if (mouseCapture() == button) {
            // Capture is given up and the state cleared before Drop, since a failed drop opens a
            // message box and further mouse messages may arrive while it is up.
            captureMouse(kNoWindow);
            setPointer(systemPointer(SystemPointer::Arrow));
            const bool wasActive = drag.active;
            drag.active = false;
            if (wasActive && window != nullptr)
                Drop(*window, button, toPoint(mp1));
        }
        break;
    case msg::Destroy:
        Drags().erase(found);
        break;
    default:
        break;
    }
    return callProc(previous, button, message, mp1, mp2);
}

} // namespace

// Call it once for a button. A second call would get DragButtonProc back as the previous
// procedure, and callProc would then call it without end.
void InstallAppendDrag(BrowseWindow& window) {
    if (window.hwndDropButton == kNoWindow)
        return;
    DragState& drag = Drags()[window.hwndDropButton];
    drag.previous = subclassWindow(window.hwndDropButton, DragButtonProc);
}

} // namespace talvorn
