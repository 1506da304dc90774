// The editor window: opening, the client and its edit control, the
// commands of menu 312, the close request and the menu state.
#include "editor/editor.h"
#include "editor/editor_internal.h"

#include "platform/dosfs.h"
#include "platform/errors.h"
#include "platform/segments.h"
#include "stddlgs/stddlgs.h"
#include "winsys/clipboard.h"
#include "winsys/controls.h"
#include "winsys/frame.h"
#include "winsys/message.h"
#include "winsys/msgbox.h"
#include "winsys/paint.h"
#include "winsys/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace editor {

using namespace winsys;

namespace {

constexpr const char* kEditorFont = "10.Courier";
constexpr int kStatusId = 314;
constexpr int kMinEditorWidth = 500;
constexpr int kMinEditorHeight = 420;
constexpr int kPlacementOffset = 20;
constexpr int kStatusPadding = 4;
constexpr int kStatusBackground = colour::Blue;
constexpr int kStatusForeground = colour::White;

// Process-wide state of the editors.
struct EditorProcess {
    bool wordWrap = false; // shared by every editor, off at start
    Size clientSize;       // from the last size change
    HelpHandle help = nullptr;
    std::string boxTitle = "TALVORNA";
    std::vector<Window> frames; // the open editors
    // CreateClient runs inside the creation call and can only refuse, so it leaves its reason here
    // for OpenEditor's message.
    int creationError = 0;      // why the last client refused its creation
};

// Constructed on first use, so SetEditorHelp and SetEditorBoxTitle work before any editor has been
// opened.
EditorProcess& Editors() {
    static EditorProcess process;
    return process;
}

// Null until CreateClient has stored the record and again once Destroy has cleared it; callers
// must test for that.
EditorWindow* RecordOf(Window client) {
    return static_cast<EditorWindow*>(windowPointer(client, 0));
}

void ShowBox(Window owner, const std::string& text, const std::string& title) {
    messageBox(owner, text, title, mb::Ok | mb::Warning | mb::Moveable);
}

// Reads the control's own changed flag. Initialise clears it after loading and GetFileCommand sets
// it after inserting a file, so it tells whether the text differs from what was opened.
bool TextChanged(const EditorWindow& e) {
    return send(e.edit, msg::MleQueryChanged) != 0;
}

bool TextEmpty(const EditorWindow& e) {
    return send(e.edit, msg::MleQueryTextLength) == 0;
}

// --- Line and column display ----------------------------------------------------------

void ShowPosition(EditorWindow& e) {
    const int line = static_cast<int>(send(e.edit, msg::MleQueryCursorLine)) + 1;
    const int lines = static_cast<int>(send(e.edit, msg::MleQueryLineCount));
    const int column = static_cast<int>(send(e.edit, msg::MleQueryCursorColumn)) + 1;
    char text[80];
    std::snprintf(text, sizeof text, " Line %d of %d    Column %d  ", line, lines, column);
    setWindowText(e.status, text);
}

int StatusHeight() {
    FontSpec font;
    parseFontText(kEditorFont, font);
    const FontMetrics metrics = fontMetrics(font);
    return metrics.maxBaselineExtent + kStatusPadding;
}

// The vertical origin is at the bottom, so the status strip gets the high y and the edit control
// starts at 0. With a client 300 high and a strip of 20, the strip lies at y 280 and the edit
// control is 280 high. Limiting the strip to the client's height keeps the edit control's height
// from going negative in a very small window.
void LayOut(EditorWindow& e) {
    const Rect area = clientRect(e.client);
    const int strip = std::min(StatusHeight(), area.height());
    setWindowPos(e.status, 0, area.height() - strip, area.width(), strip);
    setWindowPos(e.edit, 0, 0, area.width(), area.height() - strip);
}

// --- Menu state ---------------------------------------------------------------------------

void RefreshMenu(EditorWindow& e) {
    const Window menu = frameMenu(e.frame);
    const auto anchor = send(e.edit, msg::MleQuerySelection, mlesel::Anchor);
    const auto cursor = send(e.edit, msg::MleQuerySelection, mlesel::Cursor);
    // Equal anchor and cursor mean that nothing is selected, whichever direction the selection was
    // made in. Save, File and Send are deliberately absent from this function: it runs after
    // nearly every action and would otherwise undo the disabling done by CapacityExceeded and
    // OpenEditor.
    const bool selected = anchor != cursor;
    enableMenuItem(menu, CMD_EDIT_UNDO, send(e.edit, msg::MleQueryUndo) != 0);
    enableMenuItem(menu, CMD_EDIT_CUT, selected);
    enableMenuItem(menu, CMD_EDIT_COPY, selected);
    enableMenuItem(menu, CMD_EDIT_CLEAR, selected);
    enableMenuItem(menu, CMD_EDIT_PASTE, clipboardHasText());
}

void CapacityExceeded(EditorWindow& e) {
    const Window menu = frameMenu(e.frame);
    // Set before the box is shown, because messages are still handled while the box is up; a
    // further overflow notification then finds the flag and opens no second box. The flag is not
    // cleared again during the editor's life.
    e.capacityExceeded = true;
    enableMenuItem(menu, CMD_EDIT_SAVE, false);
    enableMenuItem(menu, CMD_EDIT_FILE, false);
    enableMenuItem(menu, CMD_EDIT_SEND, false);
    ShowBox(e.frame, "Edit window capacity exceeded.", Editors().boxTitle);
}

// --- Closing --------------------------------------------------------------------------------

void CloseEditor(EditorWindow& e) {
    const Window owner = e.owner;
    const Window frame = e.frame;
    auto& frames = Editors().frames;
    frames.erase(std::remove(frames.begin(), frames.end(), frame), frames.end());
    // The owner may have been closed while the editor was open, hence the isWindow test. If the
    // owner is a client window its frame is activated, otherwise the owner itself.
    if (owner != kNoWindow && isWindow(owner))
        activateWindow(frameOf(owner) != kNoWindow ? frameOf(owner) : owner);
    destroyWindow(frame); // the client frees the record
}

// Saves the text; a failure is reported.  True when saved.
bool SaveReported(EditorWindow& e) {
    const int rc = SaveFile(e.frame, e.edit, e.filePath);
    if (rc == 0)
        return true;
    if (rc != kNoBuffer) { // that failure was reported already
        alarm(Alarm::Error);
        ShowBox(e.frame, "Could not write output file...", "Error Saving File");
    }
    return false;
}

bool Ask(EditorWindow& e, const char* text, const char* title) {
    return messageBox(e.frame, text, title, mb::YesNo | mb::IconQuestion | mb::Moveable) ==
           mbid::Yes;
}

// The close request.  True when the editor closed.
bool CloseRequest(EditorWindow& e) {
    const bool changed = TextChanged(e);
    if (e.newAppend && !changed) {
        if (!Ask(e, "You are quitting without creating an append.\n\nDo you really want to quit?",
                 "No Append Created"))
            return false;
        platform::DeleteFile(e.filePath);
        CloseEditor(e);
        return true;
    }
    // A new append gets here only when it was changed and then emptied, and its file is deleted.
    // An existing file whose text was emptied stays on disk as it was.
    if (!changed || TextEmpty(e)) {
        if (e.newAppend)
            platform::DeleteFile(e.filePath);
        CloseEditor(e);
        return true;
    }
    // A failed save keeps the editor and its text.
    if (Ask(e, "Save before exiting?", "Quit") && !SaveReported(e))
        return false;
    CloseEditor(e);
    return true;
}

// --- Commands -------------------------------------------------------------------------------

void SaveCommand(EditorWindow& e, int command) {
    if (!TextChanged(e) || TextEmpty(e)) {
        if (command == CMD_EDIT_FILE)
            CloseEditor(e);
        return;
    }
    if (!SaveReported(e))
        return;
    if (command == CMD_EDIT_SEND) {
        // The text is already on disk when the owner receives the command, and send returns only
        // after the owner has handled it. The editor is closed last, since e.owner is read from
        // the record.
        send(e.owner, msg::Command, kOwnerSendCommand, makeParam(source::Other, 0));
        CloseEditor(e);
        return;
    }
    if (command == CMD_EDIT_FILE)
        CloseEditor(e);
}

// Each stroke is a key-down followed by a key-up, sent straight to the control, so the cursor
// moves by the control's own rules and the keyboard focus does not matter.
void TwoLinesUp(Window edit) {
    for (int stroke = 0; stroke < 2; ++stroke) {
        send(edit, msg::Char, makeParam(keyflag::VirtualKey, 0), makeParam(0, vkey::Up));
        send(edit, msg::Char, makeParam(keyflag::VirtualKey | keyflag::KeyUp, 0),
             makeParam(0, vkey::Up));
    }
}

// Inserts the chosen file at the cursor. The existing text and e.filePath are kept, so a later
// save writes the combined text to the file the editor was opened on.
void GetFileCommand(EditorWindow& e) {
    // Zeroed, so that fields not set below are 0 or null and szFileName starts out empty.
    FILEDIALOGREC record{};
    platform::FarTexts texts(64); // the dialog takes its texts by far address
    record.cbRecord = sizeof record;
    record.flStyle = FD_CENTER | FD_OPEN;
    record.pszCaption = texts.Add("Get File");
    record.pszOkText = texts.Add("Get");
    // A zero return means that the dialog itself failed. A cancelled dialog returns normally and
    // is caught by the lResult test below.
    if (WINFILEDLG(kDesktopWindow, e.client, &record) == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Error RC= %d from open file dialog.",
                      static_cast<int>(record.lError));
        ShowBox(e.frame, text, Editors().boxTitle);
        return;
    }
    if (record.lResult != kIdOk || record.szFileName[0] == '\0')
        return;
    LoadFile(e.edit, record.szFileName);
    TwoLinesUp(e.edit);
    // Marks the text as changed explicitly, so that an append made only of an inserted file is
    // saved and not treated as "No Append Created".
    send(e.edit, msg::MleSetChanged, 1);
}

// The setting is kept process-wide, so CreateClient can give editors opened later the same wrap
// style; the message switches the control that already exists.
void WordWrapCommand(EditorWindow& e) {
    EditorProcess& process = Editors();
    process.wordWrap = !process.wordWrap;
    checkMenuItem(frameMenu(e.frame), CMD_EDIT_WORD_WRAP, process.wordWrap);
    send(e.edit, msg::MleSetWrap, process.wordWrap ? 1 : 0);
}

void Command(EditorWindow& e, int command) {
    // Keys deliver the same commands as the menu, so the enabled state is checked here as well.
    // This is what stops F5 in an editor opened on an existing file, and F2 after the capacity was
    // exceeded.
    const Window menu = frameMenu(e.frame);
    if (menuItemExists(menu, command) && !isMenuItemEnabled(menu, command))
        return;
    switch (command) {
    case CMD_EDIT_SAVE:
    case CMD_EDIT_FILE:
    case CMD_EDIT_SEND:
        // The save commands and Exit may close the editor and free e, so they return directly and
        // must not reach RefreshMenu at the end.
        SaveCommand(e, command);
        return;
    case CMD_EDIT_EXIT:
        CloseRequest(e);
        return;
    case CMD_EDIT_UNDO:
        send(e.edit, msg::MleUndo);
        break;
    case CMD_EDIT_CUT:
        send(e.edit, msg::MleCut);
        break;
    case CMD_EDIT_COPY:
        send(e.edit, msg::MleCopy);
        break;
    case CMD_EDIT_PASTE:
        send(e.edit, msg::MlePaste);
        break;
    case CMD_EDIT_CLEAR:
        send(e.edit, msg::MleClear);
        break;
    case CMD_EDIT_MARK_ALL:
        // Anchor at 0 and cursor at the text length: a text of 120 characters is selected from 0
        // to 120.
        send(e.edit, msg::MleSetSelection, 0, send(e.edit, msg::MleQueryTextLength));
        break;
    case CMD_EDIT_UNMARK:
        send(e.edit, msg::MleSetSelection, kUnmarkPosition, kUnmarkPosition);
        break;
    case CMD_EDIT_WORD_WRAP:
        WordWrapCommand(e);
        break;
    case CMD_EDIT_GET_FILE:
        GetFileCommand(e);
        break;
    default:
        return;
    }
    RefreshMenu(e);
}

// --- The client -----------------------------------------------------------------------------

MsgResult CreateClient(Window client) {
    auto* e = new (std::nothrow) EditorWindow;
    if (e == nullptr) {
        messageBox(kDesktopWindow, "Unable to allocate memory for Window data", "",
                   mb::Ok | mb::Warning);
        Editors().creationError = platform::kNotEnoughMemory;
        return 1;
    }
    e->client = client;
    setPresParam(client, presparam::Font, kEditorFont);
    std::uint32_t editStyle =
        style::Visible | mlestyle::Border | mlestyle::VScroll | mlestyle::HScroll;
    if (Editors().wordWrap)
        editStyle |= mlestyle::WordWrap;
    // Both controls are created with no size; LayOut places them on the first size change and
    // again from Initialise.
    e->edit =
        createWindow(client, controlclass::Mle, "", editStyle, 0, 0, 0, 0, client, kEditControlId);
    e->status = createWindow(client, controlclass::Static, "",
                             style::Visible | staticstyle::Text | staticstyle::VCentre, 0, 0, 0, 0,
                             client, kStatusId);
    setPresParamColour(e->status, presparam::Background, kStatusBackground);
    setPresParamColour(e->status, presparam::Foreground, kStatusForeground);
    // Stored only after both controls exist, so messages arriving while they are being created
    // take the default route and LayOut never sees a missing control.
    setWindowPointer(client, 0, e);
    send(e->edit, msg::MleSetTextLimit, -1);
    return 0;
}

// The low word of mp1 is the control's id and the high word its notification code. Any
// notification from the edit control refreshes menu and position; the status text's are ignored.
void Notification(EditorWindow& e, MsgParam mp1) {
    if (lowWord(mp1) != kEditControlId)
        return;
    if (highWord(mp1) == notify::MleOverflow && !e.capacityExceeded)
        CapacityExceeded(e);
    RefreshMenu(e);
    ShowPosition(e);
}

// Create comes first because no record exists yet; without a record, other messages get default
// handling. Command and Close may free the record, so their cases return without using e
// afterwards.
MsgResult ClientProc(Window client, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Create)
        return CreateClient(client);
    EditorWindow* e = RecordOf(client);
    if (e == nullptr)
        return defaultWindowProc(client, message, mp1, mp2);
    switch (message) {
    case msg::Size:
        Editors().clientSize = Size{lowShort(mp2), highShort(mp2)};
        LayOut(*e);
        return 0;
    case msg::Command:
        Command(*e, lowWord(mp1));
        return 0;
    case msg::Control:
        Notification(*e, mp1);
        return 0;
    case msg::InitMenu:
        RefreshMenu(*e);
        return 0;
    case msg::Close:
        CloseRequest(*e);
        return 0;
    case msg::Activate:
        // A nonzero mp1 means the window is becoming active; the focus moves to the edit control
        // so that typing reaches the text.
        if (mp1 != 0)
            setFocus(e->edit);
        return 0;
    case msg::Destroy: {
        auto& frames = Editors().frames;
        // CloseEditor has already removed the frame; repeating it here covers a frame destroyed by
        // another route, and does nothing when the frame is not listed. The pointer is cleared
        // before the delete so that later messages find no record.
        frames.erase(std::remove(frames.begin(), frames.end(), e->frame), frames.end());
        setWindowPointer(client, 0, nullptr);
        delete e;
        return 0;
    }
    default:
        return defaultWindowProc(client, message, mp1, mp2);
    }
}

// Frame size and place from the screen size.
void PlaceFrame(Window frame) {
    const Size screen = screenSize();
    const int width = std::max(screen.cx / 4 * 3, kMinEditorWidth);
    const int height = std::max(screen.cy / 2, kMinEditorHeight);
    const int x = (screen.cx - width) / 4 + kPlacementOffset;
    const int y = (screen.cy - height) / 2 + kPlacementOffset;
    setWindowPos(frame, x, y, width, height);
    showWindow(frame, true);
}

// Needs e.frame and e.filePath to be set. The order matters: undo is reset after loading so that
// Undo cannot take the loaded text away, and the changed flag is cleared last so that loading does
// not count as an edit.
void Initialise(EditorWindow& e) {
    setFocus(e.edit);
    LoadFile(e.edit, e.filePath);
    send(e.edit, msg::MleResetUndo);
    TwoLinesUp(e.edit);
    send(e.edit, msg::MleSetChanged, 0);
    RefreshMenu(e);
    LayOut(e);
    ShowPosition(e);
    showWindow(e.frame, true);
    updateWindow(e.frame);
    activateWindow(e.frame);
    if (frameState(e.frame) == FrameState::Minimised)
        restoreWindow(e.frame);
}

} // namespace

Window OpenEditor(Window owner, const std::string& path, const std::string& title, bool newAppend) {
    EditorProcess& process = Editors();
    registerClass(kEditorClass, ClientProc, classstyle::SizeRedraw, 4);
    constexpr std::uint32_t kFrameFlags =
        frameflag::TitleBar | frameflag::SysMenu | frameflag::Menu | frameflag::SizeBorder |
        frameflag::MinMax | frameflag::Icon | frameflag::AccelTable;
    // A default reason, set before each attempt; CreateClient overwrites it when memory runs out,
    // so an earlier failure's code is not reported again.
    process.creationError = platform::kGeneralFailure;
    const FrameWindows windows = createStandardFrame(kDesktopWindow, 0, kFrameFlags, kEditorClass,
                                                     title, 0, &EditorResources(), kEditorResource);
    EditorWindow* e = windows.client != kNoWindow ? RecordOf(windows.client) : nullptr;
    if (windows.frame == kNoWindow || e == nullptr) {
        // The frame can exist although its client was refused, and would otherwise be left behind
        // empty.
        if (windows.frame != kNoWindow)
            destroyWindow(windows.frame);
        char text[64];
        std::snprintf(text, sizeof text, "Error %Xx creating edit window.", process.creationError);
        messageBox(kDesktopWindow, text, "Window Creation Error", mb::Ok | mb::Warning);
        return kNoWindow;
    }
    // This may already bring the client a size message before e->frame is set; LayOut copes
    // because it uses only the client and its two controls.
    PlaceFrame(windows.frame);
    if (process.help != nullptr)
        AssociateHelpInstance(process.help, windows.frame);
    e->frame = windows.frame;
    e->owner = owner;
    e->filePath = path.substr(0, kPathSize - 1);
    e->title = title.substr(0, kTitleSize - 1);
    e->newAppend = newAppend;
    if (!newAppend)
        enableMenuItem(frameMenu(e->frame), CMD_EDIT_SEND, false);
    checkMenuItem(frameMenu(e->frame), CMD_EDIT_WORD_WRAP, process.wordWrap);
    // Listed before Initialise shows the window, so OpenEditorCount and CloseAllEditors include
    // the editor as soon as the user can act on it.
    process.frames.push_back(windows.frame);
    Initialise(*e);
    return windows.frame;
}

void SetEditorHelp(HelpHandle help) {
    Editors().help = help;
}

void SetEditorBoxTitle(const std::string& title) {
    Editors().boxTitle = title;
}

bool CloseAllEditors() {
    // Works on a copy, because each editor that closes removes its frame from the shared list,
    // which would upset a loop running over that list.
    const std::vector<Window> frames = Editors().frames;
    for (Window frame : frames) {
        const Window client = frameControl(frame, frameid::Client);
        if (EditorWindow* e = RecordOf(client))
            CloseRequest(*e);
    }
    return Editors().frames.empty();
}

int OpenEditorCount() {
    return static_cast<int>(Editors().frames.size());
}

} // namespace editor
