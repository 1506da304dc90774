// The registered fora dialog (454) and the worker's part in loading it.
//
// Each load makes a request record shared by the dialog and the worker's
// queue, numbered: the worker loads the table and builds the lines into the
// record and answers UM_WORKDONE with the number; the dialog fills its list
// from the record it waits for.  While a load runs the dialog leaves the
// table alone ("Refresh", "Delete" and opening a forum wait for the answer),
// and positions saved meanwhile are put into the table when the load ends.

#include "browser/app/registered_dialog.h"

#include "browser/app/app_ids.h"
#include "browser/app/app_resources.h"
#include "browser/core/registered.h"
#include "browser/core/settings.h"
#include "browser/core/ui_sink.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/help.h"
#include "winsys/keystate.h"
#include "winsys/msgbox.h"
#include "winsys/paint.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace talvorn {

using namespace winsys;

namespace {

// Keeps one modeless list of registered fora in a single static state record and lets the user
// open, search, delete and refresh its entries. A refresh marks the list stale and sends
// UM_REFRESHSUBJECTS; StartLoad then queues a request, LoadRegisteredOnWorker fills it on the
// worker, and WorkDone moves the result into the list. Each list line carries a table index as its
// handle, which ties the visible text to the registration. Closing merely hides the dialog, so its
// contents survive until it is destroyed.
constexpr const char* kListFont = "10.Courier";
// Must name the same face and size as kListFont: the controls are shown in that one, while line
// height, width and baseline are computed from this one.
const FontSpec kListFontSpec{"Courier", 10, 0};
constexpr int kLineBoxes = 62;       // character boxes of a list line
constexpr int kSearchTextLimit = 39; // characters of a search text
constexpr int kMaxLineText = 80;     // characters of a list line read back
constexpr int kMinimumWidth = 320;   // pixels
constexpr int kMinimumHeight = 200;  // pixels
constexpr int kMargin = 4;           // pixels between the list and its neighbours
constexpr const char* kLoading = "Loading Registered Fora...";
constexpr const char* kCountFormat = "%d Fora (%d files changed)";
constexpr const char* kNeedsRefresh = "The List Needs to be Refreshed";
constexpr const char* kNeedRefresh = "The List Need to be Refreshed";

// The help key asks for help as the Help button does, with the dialog's id
// in place of the button's.
const AccelTable kRegisteredDialogKeys{
    DLG_REGISTERED,
    {{accel::VirtualKey | accel::Help, static_cast<std::uint16_t>(vkey::F1), DLG_REGISTERED}}};

// What the worker sees of the browser's boxes: it keeps them for the dialog,
// which shows them when the load is answered.
class CollectingUi : public browser::UiSink {
public:
    // Messages and status texts of a load are dropped; errors alone are kept, because a box opened
    // from the worker would not belong to the dialog.
    void ShowMessage(std::string_view) override {}
    void ShowStatus(std::string_view) override {}
    void ShowError(std::string_view text) override { errors.emplace_back(text); }
    void ShowStringMessage(int id, const char* argument) override {
        errors.push_back(browser::FormatStringMessage(id, argument));
    }
    // Nobody can be asked during a load, so a question is answered with no.
    bool AskYesNo(std::string_view, std::string_view, browser::BoxIcon) override { return false; }
    void PostCommand(int) override {}

    std::vector<std::string> errors;
};

// Until the answer arrives the worker writes the result fields and the dialog leaves them alone;
// the posted UM_WORKDONE hands them over.
struct LoadRequest {
    int number = 0;
    bool listingFlag = false;
    int result = 0;
    browser::RegisteredListing listing; // filled by the worker
    CollectingUi ui;
};

struct DialogState {
    Window dialog = kNoWindow;
    Window client = kNoWindow; // the browse window fora are opened in
    bool loading = false;
    // The request being waited for, or null. An answer with a different number is ignored.
    std::shared_ptr<LoadRequest> pending;
    int lastNumber = 0;
    int ticks = 0;
    std::string lastSearch;
    // The list box's own procedure, to which ListProc passes whatever it does not handle.
    WindowProc oldListProc = nullptr;
    FontMetrics listMetrics;
    // The controls' places in the template, taken before the first sizing.
    std::vector<std::pair<int, Rect>> placed;
    int templateWidth = 0;
    int templateHeight = 0;
};

DialogState& State() {
    static DialogState state;
    return state;
}

bool NoBeep() {
    const BrowseWindow* window = WindowOf(State().client);
    // Once the browse window is gone, the default settings decide instead.
    const browser::WindowSettings& s =
        window != nullptr ? window->data.settings : browser::Settings().Defaults;
    return (s.Flags & browser::kFlagNoBeep) != 0;
}

void NoteAlarm() {
    if (!NoBeep())
        alarm(Alarm::Note);
}

void SetStatus(const std::string& text) {
    setItemText(State().dialog, ID_REGISTERED_STATUS, text);
}

Window List() {
    return item(State().dialog, ID_REGISTERED_LIST);
}

int SelectedLine() {
    return static_cast<int>(send(List(), msg::ListQuerySelection, listindex::First));
}

// The table index of a forum line, or -1 for a header or no line.
int EntryOfLine(int line) {
    if (line < 0)
        return -1;
    const auto handle = static_cast<int>(send(List(), msg::ListQueryItemHandle, line));
    const browser::RegisteredFora& fora = browser::Registered();
    if (handle < 0 || static_cast<std::size_t>(handle) >= fora.table.size())
        return -1;
    // An entry with an empty name counts as no forum, so it can be neither opened nor deleted even
    // though its index is within the table.
    return fora.table[handle].Name[0] != '\0' ? handle : -1;
}

std::string LineText(int line) {
    // Room for 80 characters and the terminating NUL; the size passed in the message, 81, includes
    // the NUL.
    char text[kMaxLineText + 1] = {};
    send(List(), msg::ListQueryItemText, makeParam(line, sizeof text), fromPointer(text));
    return text;
}

BrowseWindow* TargetWindow() {
    // Prefers the window the dialog was last called from, then takes the first open one in the
    // table. Null means that no browse window is left.
    if (BrowseWindow* window = WindowOf(State().client))
        return window;
    for (Window client : Process().WindowTable)
        if (BrowseWindow* window = WindowOf(client))
            return window;
    return nullptr;
}

// --- Loading -------------------------------------------------------------------

void StartLoad() {
    DialogState& state = State();
    browser::RegisteredFora& fora = browser::Registered();
    if (state.loading)
        return;
    // A list that is loaded and not stale is left as it is, so callers who want a reload must set
    // ListStale first, as MarkStaleAndReload does.
    if (fora.nameListLoaded && fora.tableLoaded && !fora.ListStale)
        return;
    if (!browser::ForaProfile().isOpen())
        return;
    // Cleared before the load starts rather than after it, so a change marked while the worker
    // runs is still marked when the answer comes.
    fora.ListStale = false;
    state.loading = true;
    // Drawing stays off until WorkDone turns it on again, as do the two buttons and the wait
    // pointer set below. Each path from here must therefore lead to a UM_WORKDONE with this
    // request's number.
    enableUpdate(List(), false);
    enableItem(state.dialog, ID_REGISTERED_REFRESH, false);
    enableItem(state.dialog, ID_REGISTERED_DELETE, false);
    SetStatus(kLoading);
    setPointer(systemPointer(SystemPointer::Wait));

    auto request = std::make_shared<LoadRequest>();
    request->number = ++state.lastNumber;
    request->listingFlag = Process().listingFlag;
    state.pending = request;
    // A message can carry a plain pointer but not a shared_ptr, so a heap copy of it travels to
    // the worker, which takes over deleting it. The dialog holds its own share in pending.
    auto* queued = new std::shared_ptr<LoadRequest>(request);
    if (!Process().worker ||
        !Process().worker->post(UM_LOADREGFORA, state.dialog, fromPointer(queued))) {
        delete queued;
        // Without a worker the dialog answers itself. The result is still 0, so WorkDone keeps the
        // old lines but restores the buttons, the pointer and the drawing.
        post(state.dialog, UM_WORKDONE, 0, request->number);
    }
}

void FillList(const browser::RegisteredListing& listing) {
    const Window list = List();
    send(list, msg::ListDeleteAll);
    for (const browser::ListItem& line : listing.items) {
        const MsgResult index =
            send(list, msg::ListInsertItem, listindex::End, fromPointer(line.text.c_str()));
        if (index < 0)
            break;
        // The handle is what EntryOfLine and DrawItem read later, so no code has to parse the
        // line's text to find its forum.
        send(list, msg::ListSetItemHandle, index, static_cast<MsgParam>(line.handle));
    }
}

void WorkDone(int number) {
    DialogState& state = State();
    if (!state.pending || state.pending->number != number)
        return;
    // Taking the request out of the state makes a repeated answer harmless. The local share also
    // keeps the record alive while the error boxes below are open, even if a new load replaces
    // pending.
    std::shared_ptr<LoadRequest> request = std::move(state.pending);
    state.loading = false;
    // With another result the lines of the previous load stay in the list.
    if (request->result == 1)
        FillList(request->listing);
    NoteAlarm();
    enableUpdate(List(), true);
    // Selecting sends a notification whose handler tests the loading flag, so that flag has to be
    // cleared beforehand.
    if (send(List(), msg::ListQueryItemCount) > 0)
        send(List(), msg::ListSelectItem, 0, 1);
    char text[64];
    std::snprintf(text, sizeof text, kCountFormat, request->listing.forumCount,
                  request->listing.changedCount);
    SetStatus(text);
    enableItem(state.dialog, ID_REGISTERED_REFRESH, true);
    // The first line may be a header, in which case "Delete" stays disabled.
    enableItem(state.dialog, ID_REGISTERED_DELETE, EntryOfLine(SelectedLine()) >= 0);
    setPointer(systemPointer(SystemPointer::Arrow));
    // Errors come last, when the dialog is usable again, because each box holds up this function
    // until it is closed.
    for (const std::string& error : request->ui.errors)
        ShowError(state.dialog, error);
}

void MarkStaleAndReload(bool sendNow) {
    browser::Registered().ListStale = true;
    // Sending starts the load before this returns; posting lets the current handler finish first.
    // The zero parameter leaves the remembered browse window unchanged.
    if (sendNow)
        send(State().dialog, UM_REFRESHSUBJECTS, 0, 0);
    else
        post(State().dialog, UM_REFRESHSUBJECTS, 0, 0);
}

// --- The user's actions --------------------------------------------------------

void OpenSelected() {
    DialogState& state = State();
    if (state.loading)
        return;
    const int line = SelectedLine();
    const int index = EntryOfLine(line);
    if (index < 0)
        return;
    browser::ReadingPosition& entry = browser::Registered().table[index];
    std::string text = LineText(line);
    if (!text.empty()) {
        // The first character is the line's mark column; setting it here shows the forum as viewed
        // without a reload. Viewed below records the same in the table.
        text[0] = '*';
        send(List(), msg::ListSetItemText, line, fromPointer(text.c_str()));
    }
    entry.Viewed = browser::kViewedFromList;
    BrowseWindow* window = TargetWindow();
    // The path is copied to the heap because posting returns before the frame reads it, and the
    // table entry may have changed by then.
    if (window != nullptr)
        post(window->hwndFrame, UM_LOADFILE, fromPointer(new std::string(entry.Path)));
    showWindow(state.dialog, false);
}

void DeleteSelected() {
    DialogState& state = State();
    if (state.loading)
        return;
    const int index = EntryOfLine(SelectedLine());
    if (index < 0)
        return;
    browser::RegisteredFora& fora = browser::Registered();
    const std::string question = browser::FormatStringMessage(13, fora.table[index].Name);
    // The second button, "No", is the default, so pressing Enter by habit deletes nothing.
    if (messageBox(state.dialog, question, std::string(browser::kBoxTitle),
                   mb::YesNo | mb::DefaultButton2 | mb::Critical) != mbid::Yes)
        return;
    setPointer(systemPointer(SystemPointer::Wait));
    browser::DeleteRegistration(fora, index);
    NoteAlarm();
    setPointer(systemPointer(SystemPointer::Arrow));
    // The lines still hold the handles from before the deletion, so the list is rebuilt from the
    // table.
    MarkStaleAndReload(false);
}

// Changes the default bit alone and leaves the button's other style bits as they are.
void MakeDefault(int id, bool isDefault) {
    setWindowStyle(item(State().dialog, id), buttonstyle::Default,
                   isDefault ? buttonstyle::Default : 0);
}

void Search() {
    DialogState& state = State();
    std::string text = itemText(state.dialog, ID_REGISTERED_SEARCH_ENTRY, kSearchTextLimit);
    if (!text.empty()) {
        platform::ToUpperInPlace(text, platform::ProcessCodePage());
        const int selected = SelectedLine();
        int start = 0;
        if (selected >= 0 && text == state.lastSearch)
            start = selected + 1;
        state.lastSearch = text;
        setPointer(systemPointer(SystemPointer::Wait));
        std::vector<std::string> lines;
        const auto count = static_cast<int>(send(List(), msg::ListQueryItemCount));
        // The lines are read back from the list box, so the index found can be used directly to
        // select and scroll.
        for (int line = 0; line < count; ++line)
            lines.push_back(LineText(line));
        const int found = browser::FindListLine(lines, text, start);
        setPointer(systemPointer(SystemPointer::Arrow));
        NoteAlarm();
        if (found >= 0) {
            send(List(), msg::ListSelectItem, found, 1);
            send(List(), msg::ListSetTopIndex, found);
        }
    }
    // Even an empty search text gets here: "Cancel" becomes the default button and the list gets
    // the focus.
    MakeDefault(ID_REGISTERED_SEARCH, false);
    MakeDefault(ID_CANCEL, true);
    setFocus(List());
}

void Help(bool button) {
    HelpHandle help = Process().help;
    if (help != nullptr)
        ShowHelpPanel(help, HELP_REGISTERED, State().dialog);
    else if (button)
        ShowStringMessage(State().dialog, 14, nullptr);
    else
        ShowError(State().dialog, "Unable to locate TALVORN.HLP");
}

void Tick() {
    DialogState& state = State();
    if (!browser::Settings().AutoRefreshRegisteredFlag)
        return;
    state.ticks += 1;
    if (state.ticks < kRegisteredTicksPerReload)
        return;
    // The count restarts even when a load is running, so that round is skipped and the next one
    // comes after a full interval.
    state.ticks = 0;
    if (!state.loading)
        MarkStaleAndReload(false);
}

// --- Drawing -----------------------------------------------------------------

void DrawItem(OwnerItem& owner) {
    Painter& painter = *owner.painter;
    // When just the selection changed, inverting the line is enough. A second inversion restores
    // the colours, so selecting and deselecting need the same call.
    if (owner.selected != owner.selectedBefore) {
        painter.invertRect(owner.rect);
        owner.selectedBefore = owner.selected;
        return;
    }
    const FontMetrics& metrics = State().listMetrics;
    painter.fillRect(owner.rect, colour::White);
    const bool header = owner.itemHandle == browser::kListItemHeader;
    // Vertical positions grow upward, so adding the descender to the bottom edge gives the
    // baseline and leaves room for letters that reach below it.
    painter.drawText(owner.rect.left, owner.rect.bottom + metrics.descender, LineText(owner.item),
                     header ? colour::DarkRed : colour::Black);
    if (owner.selected)
        painter.invertRect(owner.rect);
    // Both flags go back equal, which tells the list box that the highlight is done; otherwise it
    // could invert the line a second time.
    owner.selected = false;
    owner.selectedBefore = false;
}

MsgResult MeasureItem() {
    const FontMetrics& metrics = State().listMetrics;
    // The height goes in the low half and the width in the high half. An average character width
    // of 8 gives 62 * 8 = 496 pixels.
    return makeParam(metrics.maxBaselineExtent, kLineBoxes * metrics.averageCharWidth);
}

// The R key refreshes while "Refresh" can be pressed.
MsgResult ListProc(Window list, Msg message, MsgParam mp1, MsgParam mp2) {
    DialogState& state = State();
    if (message == msg::Char) {
        const int flags = lowWord(mp1);
        const int character = lowWord(mp2);
        // Key releases are left out, so one press gives one refresh. The enabled test also covers
        // a running load, since StartLoad disables the button.
        if ((flags & keyflag::Char) && !(flags & keyflag::KeyUp) &&
            (character == 'R' || character == 'r') &&
            isEnabled(item(state.dialog, ID_REGISTERED_REFRESH))) {
            send(state.dialog, msg::Command, ID_REGISTERED_REFRESH,
                 makeParam(source::PushButton, 0));
            return 1;
        }
    }
    return callProc(state.oldListProc, list, message, mp1, mp2);
}

// --- Layout ------------------------------------------------------------------

constexpr int kLaidOutControls[] = {ID_REGISTERED_HEADING,      ID_REGISTERED_LIST,
                                    ID_REGISTERED_STATUS,       ID_REGISTERED_GROUP,
                                    ID_REGISTERED_SEARCH_LABEL, ID_REGISTERED_SEARCH_ENTRY,
                                    ID_REGISTERED_SEARCH,       ID_REGISTERED_DELETE,
                                    ID_REGISTERED_REFRESH,      ID_CANCEL,
                                    ID_REGISTERED_HELP};

// LayOut computes every position from these original places and not from the current ones, so
// repeated resizing adds up no rounding or drift.
void RememberTemplatePlaces(DialogState& state) {
    const Rect client = clientRect(state.dialog);
    state.templateWidth = client.width();
    state.templateHeight = client.height();
    for (int id : kLaidOutControls)
        state.placed.emplace_back(id, windowRect(item(state.dialog, id)));
}

// The heading keeps its distance from the top, "Help" its corner, the list
// fills the space between the heading and the status line, and everything
// below the list keeps its place from the bottom left corner.
void LayOut(const DialogState& state, int width, int height) {
    Rect heading;
    Rect status;
    // The list's edges depend on the heading and the status line, so both are looked up before any
    // control is moved.
    for (const auto& [id, place] : state.placed) {
        if (id == ID_REGISTERED_HEADING)
            heading = place;
        if (id == ID_REGISTERED_STATUS)
            status = place;
    }
    // With a template height of 400 and a heading bottom at 370, a height of 500 gives 470: the
    // heading stays 30 below the top.
    const int headingBottom = height - (state.templateHeight - heading.bottom);
    for (const auto& [id, place] : state.placed) {
        const Window control = item(state.dialog, id);
        switch (id) {
        case ID_REGISTERED_HEADING:
            setWindowPos(control, place.left, headingBottom, place.width(), place.height());
            break;
        case ID_REGISTERED_LIST: {
            const int bottom = status.top + kMargin;
            // The list keeps its left margin on the right side too. The lower limit of 1 keeps
            // width and height positive in a very small window.
            setWindowPos(control, place.left, bottom, std::max(width - 2 * place.left, 1),
                         std::max(headingBottom - kMargin - bottom, 1));
            break;
        }
        case ID_REGISTERED_HELP:
            setWindowPos(control, width - (state.templateWidth - place.left), place.bottom,
                         place.width(), place.height());
            break;
        default:
            setWindowPos(control, place.left, place.bottom, place.width(), place.height());
            break;
        }
    }
}

void RememberPlace() {
    const Rect rect = windowRect(State().dialog);
    // An empty rectangle is not saved, so the last usable place remains for the next time.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    int* saved = browser::Settings().ForaListDlg;
    // InitDialog reads the four numbers in this same order: left, bottom, width, height.
    saved[0] = rect.left;
    saved[1] = rect.bottom;
    saved[2] = rect.width();
    saved[3] = rect.height();
}

void InitDialog(Window dialog, BrowseWindow& window) {
    DialogState& state = State();
    // Starts from a blank record. The dialog handle must be set right after it, because List and
    // SetStatus use it and RegisteredProc sends messages to the default procedure while it does
    // not match.
    state = DialogState{};
    state.dialog = dialog;
    state.client = window.hwndClient;
    removeSystemCommand(dialog, syscmd::Minimize);
    setAccelTable(dialog, &kRegisteredDialogKeys);
    if (Process().help != nullptr)
        AssociateHelpInstance(Process().help, dialog);
    // Must come before setWindowPos below: moving the dialog can bring a Size message, and LayOut
    // needs the recorded places by then.
    RememberTemplatePlaces(state);
    state.listMetrics = fontMetrics(kListFontSpec);
    state.oldListProc = subclassWindow(List(), ListProc);
    sendItem(dialog, ID_REGISTERED_SEARCH_ENTRY, msg::EntrySetTextLimit, kSearchTextLimit);
    setFrameMinimumSize(dialog, Size{kMinimumWidth, kMinimumHeight});
    const int* place = browser::Settings().ForaListDlg;
    setWindowPos(dialog, place[0], place[1], std::max(place[2], kMinimumWidth),
                 std::max(place[3], kMinimumHeight));
    const Rect client = clientRect(dialog);
    // Lays out the controls once directly, without relying on a Size message from the move above.
    LayOut(state, client.width(), client.height());
    enableItem(dialog, ID_REGISTERED_DELETE, false);
    // StartLoad would otherwise skip the load when the table is already in memory, and the new
    // list box would stay empty.
    browser::Registered().ListStale = true;
    send(dialog, UM_REFRESHSUBJECTS, 0, 0);
    if (browser::Settings().AutoRefreshRegisteredFlag)
        startTimer(dialog, kRegisteredTimerId, kRegisteredTimerMs);
    showWindow(dialog, true);
    setFocus(List());
}

void RememberWindow(MsgParam data) {
    const auto* wanted = toPointer<browser::BrowserWindowData>(data);
    // The pointer is compared with the open windows but not followed, so one that matches none of
    // them changes nothing.
    for (Window client : Process().WindowTable)
        if (BrowseWindow* window = WindowOf(client); window != nullptr && &window->data == wanted)
            State().client = client;
}

MsgResult Command(Window dialog, int id) {
    switch (id) {
    case ID_REGISTERED_REFRESH:
        if (State().loading)
            return 0;
        MarkStaleAndReload(false);
        // The reload was posted, so this text appears first and StartLoad replaces it when the
        // message is handled.
        SetStatus(kNeedRefresh);
        setFocus(List());
        return 0;
    case ID_REGISTERED_DELETE:
        DeleteSelected();
        return 0;
    case ID_REGISTERED_SEARCH:
        Search();
        return 0;
    case ID_CANCEL:
        // With Shift held, "Cancel" reloads the list at once and leaves the dialog open; without
        // it the dialog is hidden.
        if (keyboardModifiers() & keyflag::Shift)
            MarkStaleAndReload(true);
        else
            showWindow(dialog, false);
        return 0;
    default:
        return 0;
    }
}

MsgResult RegisteredProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::InitDialog) {
        if (auto* window = toPointer<BrowseWindow>(mp2))
            InitDialog(dialog, *window);
        return 1;
    }
    // Messages that arrive before InitDialog has set the state, or after Destroy has cleared it,
    // go to the default procedure, because the handlers below rely on that state.
    if (State().dialog != dialog)
        return defaultDialogProc(dialog, message, mp1, mp2);
    switch (message) {
    case UM_REFRESHSUBJECTS:
        if (mp2 != 0)
            RememberWindow(mp2);
        StartLoad();
        return 0;
    case UM_WORKDONE:
        // The number alone is taken from the message; the result is read from the request record.
        WorkDone(static_cast<int>(mp2));
        return 0;
    case msg::DrawItem:
        if (auto* owner = toPointer<OwnerItem>(mp2)) {
            DrawItem(*owner);
            return 1;
        }
        return 0;
    case msg::MeasureItem:
        return MeasureItem();
    case msg::Control:
        if (lowWord(mp1) == ID_REGISTERED_LIST && highWord(mp1) == notify::ListEnter)
            OpenSelected();
        else if (lowWord(mp1) == ID_REGISTERED_LIST && highWord(mp1) == notify::ListSelect)
            enableItem(dialog, ID_REGISTERED_DELETE,
                       !State().loading && EntryOfLine(SelectedLine()) >= 0);
        return 0;
    case msg::Command:
        return Command(dialog, lowWord(mp1));
    case msg::Help:
        Help(lowWord(mp1) == ID_REGISTERED_HELP);
        return 0;
    case msg::Timer:
        if (static_cast<int>(mp1) == kRegisteredTimerId)
            Tick();
        return 0;
    case msg::Close:
        showWindow(dialog, false);
        return 0;
    case msg::Size:
        // The new width is in the low half of the parameter and the height in the high half.
        LayOut(State(), lowShort(mp2), highShort(mp2));
        RememberPlace();
        return 0;
    case msg::Move:
        RememberPlace();
        return 0;
    case msg::Destroy:
        stopTimer(dialog, kRegisteredTimerId);
        // A load still running would have its wait pointer reset by WorkDone, which no longer runs
        // for this dialog.
        if (State().loading)
            setPointer(systemPointer(SystemPointer::Arrow));
        if (Process().help != nullptr)
            DisassociateHelpInstance(Process().help, dialog);
        browser::FreeRegisteredList(browser::Registered());
        // Clearing the handle makes the next ListRegisteredCommand build a new dialog.
        State() = DialogState{};
        return 0;
    default:
        return defaultDialogProc(dialog, message, mp1, mp2);
    }
}

} // namespace

Window RegisteredDialog() {
    return State().dialog;
}

bool RegisteredListLoading() {
    return State().loading;
}

void ListRegisteredCommand(BrowseWindow& window) {
    DialogState& state = State();
    if (state.dialog == kNoWindow) {
        // InitDialog runs inside this call and takes what it needs from the window passed along.
        loadDialog(kDesktopWindow, window.hwndClient, RegisteredProc, Resources(), DLG_REGISTERED,
                   &window);
        return;
    }
    // On later calls the existing dialog moves to the calling browse window, which also becomes
    // the one its fora open in.
    setOwner(state.dialog, window.hwndClient);
    state.client = window.hwndClient;
    // A stale list is only pointed out here; the reload is left to the user or the timer.
    if (browser::Registered().ListStale && !state.loading)
        SetStatus(kNeedsRefresh);
    setFocus(List());
    showWindow(state.dialog, true);
    activateWindow(state.dialog);
}

void RegisteredAutoRefreshChanged(bool on) {
    const Window dialog = State().dialog;
    // Without a dialog there is nothing to switch, as InitDialog reads the setting when it starts
    // its own timer.
    if (dialog == kNoWindow)
        return;
    if (on)
        startTimer(dialog, kRegisteredTimerId, kRegisteredTimerMs);
    else
        stopTimer(dialog, kRegisteredTimerId);
}

void RegisteredWindowClosing(BrowseWindow& window) {
    DialogState& state = State();
    if (state.dialog == kNoWindow)
        return;
    // Owned by the object window, it does not go with the closing window.
    showWindow(state.dialog, false);
    setOwner(state.dialog, kObjectWindow);
    // Forgotten only if it is the closing window; TargetWindow then looks for another open one.
    if (state.client == window.hwndClient)
        state.client = kNoWindow;
}

void DestroyRegisteredDialog() {
    if (State().dialog != kNoWindow)
        destroyWindow(State().dialog);
}

void LoadRegisteredOnWorker(MsgParam dialog, MsgParam queued) {
    // Takes over the heap copy made by StartLoad and frees it on every way out. Its share keeps
    // the record valid during the load even if the dialog has dropped its own.
    std::unique_ptr<std::shared_ptr<LoadRequest>> holder(
        toPointer<std::shared_ptr<LoadRequest>>(queued));
    if (!holder || !*holder)
        return;
    LoadRequest& request = **holder;
    // At the bottom of the regular priority class, so that looking at every
    // forum file never competes with the windows; the worker waits for it.
    platform::RunAtLowestPriority([&request] {
        request.result = browser::LoadRegisteredList(browser::Registered(), request.listing,
                                                     request.listingFlag, request.ui);
    });
    // Posted after the record is complete, because the dialog starts reading it as soon as this
    // message is handled.
    post(static_cast<Window>(dialog), UM_WORKDONE, request.result, request.number);
}

void DiscardRegisteredRequest(MsgParam queued) {
    // Gives up the queue's share of a request without loading anything; the record itself
    // disappears with its last share.
    delete toPointer<std::shared_ptr<LoadRequest>>(queued);
}

DialogTemplate RegisteredDialogTemplate() {
    constexpr std::uint32_t kVisible = style::Visible;
    constexpr std::uint32_t kTab = style::TabStop;
    constexpr std::uint32_t kGroup = style::Group;
    constexpr std::uint32_t kLabel = kVisible | staticstyle::Text | staticstyle::VCentre;
    constexpr std::uint32_t kPush = kVisible | kTab | buttonstyle::PushButton;
    DialogTemplate d;
    d.id = DLG_REGISTERED;
    d.title = "List of Registered Fora";
    d.cx = 262;
    d.cy = 196;
    d.frameFlags = frameflag::TitleBar | frameflag::SysMenu | frameflag::SizeBorder;
    // The owner-drawn list depends on the DrawItem and MeasureItem cases of RegisteredProc. A
    // control added here must also go into kLaidOutControls, or it will not be placed when the
    // dialog is resized.
    d.controls = {
        {controlclass::Static, "  Forum          Conference Date       Size  New",
         ID_REGISTERED_HEADING, 4, 184, 254, 8, kLabel, kListFont},
        {controlclass::ListBox, "", ID_REGISTERED_LIST, 4, 76, 254, 106,
         kVisible | kTab | kGroup | liststyle::OwnerDraw, kListFont},
        {controlclass::Static, "", ID_REGISTERED_STATUS, 4, 64, 254, 8, kLabel},
        {controlclass::Static, "Search for Forum Name", ID_REGISTERED_GROUP, 4, 24, 254, 36,
         kVisible | staticstyle::GroupBox},
        {controlclass::Static, "Search String :", ID_REGISTERED_SEARCH_LABEL, 10, 32, 62, 10,
         kLabel},
        {controlclass::Entry, "", ID_REGISTERED_SEARCH_ENTRY, 76, 32, 118, 10,
         kVisible | kTab | kGroup | entrystyle::Margin | entrystyle::AutoScroll, "",
         kSearchTextLimit},
        {controlclass::Button, "Search", ID_REGISTERED_SEARCH, 202, 30, 50, 14,
         kPush | kGroup | buttonstyle::Default},
        {controlclass::Button, "Delete", ID_REGISTERED_DELETE, 4, 4, 50, 14, kPush | kGroup},
        {controlclass::Button, "Refresh", ID_REGISTERED_REFRESH, 58, 4, 50, 14, kPush},
        {controlclass::Button, "Cancel", ID_CANCEL, 112, 4, 50, 14, kPush},
        {controlclass::Button, "Help", ID_REGISTERED_HELP, 208, 4, 50, 14,
         kPush | buttonstyle::Help},
    };
    return d;
}

} // namespace talvorn
