// The subject list dialog (445) of a browse window and the worker's part in
// building its list.
//
// Each refresh makes a request record of its own, shared by the dialog and
// the worker's queue, and numbered: the worker fills the record's items and
// answers UM_WORKDONE with the number, the dialog fills its list box from
// the record it still waits for (an answer to a refresh that a later one
// replaced, or to one made before a load, is dropped).  The list box is
// filled on the window thread in one go, with repainting held off.

#include "browser/app/subject_dialog.h"

#include "browser/app/app_ids.h"
#include "browser/app/app_resources.h"
#include "browser/core/navigation.h"
#include "browser/core/subjects.h"
#include "browser/core/ui_sink.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/msgbox.h"
#include "winsys/paint.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace talvorn {

using namespace winsys;

namespace {

constexpr const char* kListFont = "10.Courier";
const FontSpec kListFontSpec{"Courier", 10, 0};
constexpr int kCountColumnChars = 4;   // the count, right-aligned in four boxes
constexpr int kSubjectColumnChars = 5; // the subject starts five boxes in
constexpr int kMaxDrawnSubject = 120;  // characters of a subject drawn
constexpr int kMinimumRows = 7;        // character rows of the minimum height
constexpr int kSizingBorder = 4;       // pixels of a sizing border
constexpr int kBorderWidth = 1;        // pixels of a thin border
constexpr const char* kSearching = "Searching Subjects...";
constexpr const char* kCountFormat = "%d Subjects.";

struct SubjectRequest {
    Window list = kNoWindow;
    std::shared_ptr<BrowseWindow> window;
    bool sorted = false;
    int number = 0;
    std::vector<browser::SubjectItem> items; // filled by the worker
};

// What the dialog keeps (window word 0).
struct SubjectDialogState {
    BrowseWindow* window = nullptr;
    std::shared_ptr<SubjectRequest> pending; // the refresh being answered
    int lastNumber = 0;
    bool lastSorted = false;
    // The controls' places in the template, taken before the first sizing:
    // the layout keeps them where the template has them from the bottom.
    std::vector<std::pair<int, Rect>> placed;
    FontMetrics listMetrics; // of the list's font
    int templateWidth = 0;
    int templateHeight = 0;
};

SubjectDialogState* StateOf(Window dialog) {
    return static_cast<SubjectDialogState*>(windowPointer(dialog, 0));
}

int CharacterHeight() {
    return fontMetrics(kListFontSpec).maxBaselineExtent;
}

int CharacterWidth() {
    return fontMetrics(kListFontSpec).averageCharWidth;
}

void SetCountLine(Window dialog, int count) {
    char text[32];
    std::snprintf(text, sizeof text, kCountFormat, count);
    setItemText(dialog, ID_SUBJECT_COUNT, text);
}

// The wait pointer shows while a list is built.
void ShowBusy(bool busy) {
    setPointer(systemPointer(busy ? SystemPointer::Wait : SystemPointer::Arrow));
}

// --- Building ----------------------------------------------------------------

// A request of its own for the worker; when there is no worker to take it,
// the dialog answers itself with no items.
void PostSubjectRequest(Window dialog, SubjectDialogState& state, Window list, bool sorted) {
    BrowseWindow& window = *state.window;
    auto request = std::make_shared<SubjectRequest>();
    request->list = list;
    request->window = SharedWindowOf(window.hwndClient);
    request->sorted = sorted;
    request->number = ++state.lastNumber;
    state.pending = request;
    state.lastSorted = sorted;
    window.subjectRequests += 1;
    auto* queued = new std::shared_ptr<SubjectRequest>(request);
    if (!Process().worker ||
        !Process().worker->post(UM_LISTSUBJECTS, dialog, fromPointer(queued))) {
        delete queued;
        window.subjectRequests -= 1;
        post(dialog, UM_WORKDONE, 0, request->number);
    }
}

void RefreshSubjects(Window dialog, SubjectDialogState& state, bool sorted) {
    browser::BrowserWindowData& d = state.window->data;
    if (d.SubjectsValid)
        return;
    // The worker starts at once: its answer is handled on this thread, so
    // only after the dialog has done its part below.
    const Window list = item(dialog, ID_SUBJECT_LIST);
    PostSubjectRequest(dialog, state, list, sorted);
    setItemText(dialog, ID_SUBJECT_COUNT, kSearching);
    // The items shown so far may point at lines of another forum; they go
    // with repainting held off, so the list is painted once, when filled.
    enableUpdate(list, false);
    send(list, msg::ListDeleteAll);
    d.SubjectsBusy = 1;
    ShowBusy(true);
}

// The items go to the list box in one message, each with its handle.
void FillList(Window list, const std::vector<browser::SubjectItem>& items) {
    std::vector<ListItem> batch;
    batch.reserve(items.size());
    for (const browser::SubjectItem& subject : items)
        batch.push_back(ListItem{subject.text.c_str(),
                                 static_cast<std::intptr_t>(browser::SubjectItemHandle(subject))});
    send(list, msg::ListInsertItems, static_cast<MsgParam>(batch.size()),
         fromPointer(batch.data()));
}

void WorkDone(Window dialog, SubjectDialogState& state, int number) {
    if (!state.pending || state.pending->number != number)
        return; // a refresh that a later one (or a load) replaced
    std::shared_ptr<SubjectRequest> request = std::move(state.pending);
    BrowseWindow& window = *state.window;
    browser::BrowserWindowData& d = window.data;
    const Window list = item(dialog, ID_SUBJECT_LIST);
    FillList(list, request->items);
    enableUpdate(list, true);

    const int selected = browser::SubjectToSelect(d, request->items);
    if (selected >= 0)
        send(list, msg::ListSelectItem, selected, 1);
    if (selected > 0)
        send(list, msg::ListSetTopIndex, selected);
    d.SubjectsValid = 1;
    d.SubjectsBusy = 0;
    ShowBusy(false);
    SetCountLine(dialog, static_cast<int>(request->items.size()));
    if ((d.settings.Flags & browser::kFlagNoBeep) == 0)
        alarm(Alarm::Note);
}

// --- Choosing ------------------------------------------------------------------

void ChooseSubject(Window dialog, SubjectDialogState& state) {
    BrowseWindow& window = *state.window;
    browser::BrowserWindowData& d = window.data;
    const MsgResult selected =
        sendItem(dialog, ID_SUBJECT_LIST, msg::ListQuerySelection, listindex::First);
    if (selected < 0 || d.SubjectsBusy)
        return;
    const auto handle = static_cast<std::uint32_t>(
        sendItem(dialog, ID_SUBJECT_LIST, msg::ListQueryItemHandle, selected));
    const int firstLine = browser::SubjectHandleFirstLine(handle);
    if (firstLine < d.FirstLine || firstLine >= d.FirstLine + d.LinesShown)
        return;
    d.TopLine = firstLine;
    post(window.hwndClient, UM_GOTOAPPEND, 1, 0);
    if (sendItem(dialog, ID_SUBJECT_KEEP, msg::ButtonQueryCheck) == 1) {
        activateWindow(window.hwndFrame);
        setFocus(window.hwndClient);
    } else {
        showWindow(dialog, false);
    }
}

// --- Drawing -----------------------------------------------------------------

void DrawItem(OwnerItem& owner, const FontMetrics& metrics) {
    Painter& painter = *owner.painter;
    if (owner.selected != owner.selectedBefore) {
        painter.invertRect(owner.rect);
        owner.selectedBefore = owner.selected;
        return;
    }
    const int box = metrics.averageCharWidth;
    const int baseline = owner.rect.bottom + metrics.descender;
    painter.fillRect(owner.rect, colour::Window);

    // The list's font has a fixed pitch: a count of n digits is n boxes wide.
    char count[16];
    const int digits =
        std::snprintf(count, sizeof count, "%d",
                      browser::SubjectHandleCount(static_cast<std::uint32_t>(owner.itemHandle)));
    const int countRight = owner.rect.left + kCountColumnChars * box;
    painter.drawText(countRight - digits * box, baseline, count, colour::WindowText);

    char text[kMaxDrawnSubject + 1] = {};
    send(owner.list, msg::ListQueryItemText, makeParam(owner.item, sizeof text), fromPointer(text));
    painter.drawText(owner.rect.left + kSubjectColumnChars * box, baseline, text,
                     colour::WindowText);
    if (owner.selected)
        painter.invertRect(owner.rect);
    // The item draws its own selection.
    owner.selected = false;
    owner.selectedBefore = false;
}

MsgResult MeasureItem(Window dialog, int index) {
    const MsgResult length = sendItem(dialog, ID_SUBJECT_LIST, msg::ListQueryItemTextLength, index);
    const int characters = static_cast<int>(std::max<MsgResult>(length, 0)) + kSubjectColumnChars;
    return makeParam(CharacterHeight(), characters * CharacterWidth());
}

// --- Layout ------------------------------------------------------------------

// The desktop draws the title bar outside the dialog's own area, so the
// smallest size of that area leaves it out.
Size MinimumTrackingSize(Window dialog) {
    const Rect label = windowRect(item(dialog, ID_SUBJECT_LABEL));
    return Size{label.width() + 2 * kSizingBorder,
                kMinimumRows * CharacterHeight() + 5 * kSizingBorder + 2 * kBorderWidth};
}

// Ids of the controls in the order the layout places them.
constexpr int kLaidOutControls[] = {ID_SUBJECT_LABEL, ID_SUBJECT_LIST, ID_SUBJECT_COUNT,
                                    ID_SUBJECT_KEEP,  ID_SUBJECT_SORT, ID_SUBJECT_REFRESH,
                                    ID_CANCEL};

void RememberTemplatePlaces(Window dialog, SubjectDialogState& state) {
    const Rect client = clientRect(dialog);
    state.templateWidth = client.width();
    state.templateHeight = client.height();
    for (int id : kLaidOutControls)
        state.placed.emplace_back(id, windowRect(item(dialog, id)));
}

// "Cancel" keeps its place against the right border, the label sits just
// below the top, the list fills the width (two border widths in) from just
// above the count line up to one character row below the top.  The count
// line, the check box, "Sort" and "Refresh" keep their places from the
// bottom left corner.
void LayOut(Window dialog, const SubjectDialogState& state, int width, int height) {
    const int margin = 2 * kBorderWidth;
    Rect count;
    for (const auto& [id, place] : state.placed) {
        if (id == ID_SUBJECT_COUNT)
            count = place;
    }
    for (const auto& [id, place] : state.placed) {
        const Window control = item(dialog, id);
        switch (id) {
        case ID_CANCEL: {
            const int fromRight = state.templateWidth - place.right;
            setWindowPos(control, width - fromRight - place.width(), place.bottom, place.width(),
                         place.height());
            break;
        }
        case ID_SUBJECT_LABEL:
            setWindowPos(control, place.left, height - margin - place.height(), place.width(),
                         place.height());
            break;
        case ID_SUBJECT_LIST: {
            const int bottom = count.top + 1;
            const int top = height - CharacterHeight() - margin;
            setWindowPos(control, margin, bottom, std::max(width - 2 * margin, 1),
                         std::max(top - bottom, 1));
            break;
        }
        default:
            setWindowPos(control, place.left, place.bottom, place.width(), place.height());
            break;
        }
    }
}

// The dialog's place and size are the window's subject dialog rectangle.
void RememberRectangle(Window dialog, SubjectDialogState& state) {
    const Rect rect = windowRect(dialog);
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // The settings record is packed: its fields are reached by name only.
    browser::WindowSettings& settings = state.window->data.settings;
    settings.SubjectDlgRect[0] = rect.left;
    settings.SubjectDlgRect[1] = rect.bottom;
    settings.SubjectDlgRect[2] = rect.right;
    settings.SubjectDlgRect[3] = rect.top;
}

void InitSubjectDialog(Window dialog, BrowseWindow& window) {
    auto* state = new SubjectDialogState;
    state->window = &window;
    setWindowPointer(dialog, 0, state);
    RememberTemplatePlaces(dialog, *state);
    setPresParam(item(dialog, ID_SUBJECT_LIST), presparam::Font, kListFont);
    state->listMetrics = fontMetrics(kListFontSpec);
    removeSystemCommand(dialog, syscmd::Minimize);
    setFrameMinimumSize(dialog, MinimumTrackingSize(dialog));
    const browser::WindowSettings& settings = window.data.settings;
    const Rect rect{settings.SubjectDlgRect[0], settings.SubjectDlgRect[1],
                    settings.SubjectDlgRect[2], settings.SubjectDlgRect[3]};
    setWindowPos(dialog, rect.left, rect.bottom, rect.width(), rect.height());
    const Rect client = clientRect(dialog);
    LayOut(dialog, *state, client.width(), client.height());
    showWindow(dialog, true);
    post(dialog, UM_REFRESHSUBJECTS, 0, 0);
}

MsgResult SubjectDialogProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::InitDialog) {
        InitSubjectDialog(dialog, *toPointer<BrowseWindow>(mp2));
        return 0;
    }
    SubjectDialogState* state = StateOf(dialog);
    if (state == nullptr)
        return defaultDialogProc(dialog, message, mp1, mp2);
    switch (message) {
    case UM_REFRESHSUBJECTS:
        RefreshSubjects(dialog, *state, mp2 == 1);
        return 0;
    case UM_WORKDONE:
        WorkDone(dialog, *state, static_cast<int>(mp2));
        return 0;
    case msg::DrawItem:
        if (auto* owner = toPointer<OwnerItem>(mp2)) {
            DrawItem(*owner, state->listMetrics);
            return 1;
        }
        return 0;
    case msg::MeasureItem:
        return MeasureItem(dialog, static_cast<int>(mp2));
    case msg::Control:
        if (lowWord(mp1) == ID_SUBJECT_LIST && highWord(mp1) == notify::ListEnter)
            ChooseSubject(dialog, *state);
        return 0;
    case msg::Command:
        switch (lowWord(mp1)) {
        case ID_SUBJECT_SORT:
        case ID_SUBJECT_REFRESH:
            state->window->data.SubjectsValid = 0;
            post(dialog, UM_REFRESHSUBJECTS, 0, lowWord(mp1) == ID_SUBJECT_SORT ? 1 : 0);
            return 0;
        case ID_CANCEL:
            showWindow(dialog, false);
            return 0;
        default:
            return 0;
        }
    case msg::Close:
        showWindow(dialog, false);
        return 0;
    case msg::Size: {
        LayOut(dialog, *state, lowShort(mp2), highShort(mp2));
        RememberRectangle(dialog, *state);
        return 0;
    }
    case msg::Move:
        RememberRectangle(dialog, *state);
        return 0;
    case msg::Destroy:
        if (state->window->data.SubjectsBusy)
            ShowBusy(false);
        state->window->data.SubjectsBusy = 0;
        state->window->hwndSubjectDlg = kNoWindow;
        setWindowPointer(dialog, 0, nullptr);
        delete state;
        return 0;
    default:
        return defaultDialogProc(dialog, message, mp1, mp2);
    }
}

} // namespace

void SubjectListCommand(BrowseWindow& window) {
    if (window.hwndSubjectDlg != kNoWindow) {
        send(window.hwndSubjectDlg, UM_REFRESHSUBJECTS, 0, 0);
        setFocus(item(window.hwndSubjectDlg, ID_SUBJECT_LIST));
        showWindow(window.hwndSubjectDlg, true);
        return;
    }
    window.hwndSubjectDlg = loadDialog(kDesktopWindow, window.hwndClient, SubjectDialogProc,
                                       Resources(), DLG_SUBJECTS, &window);
}

void ListSubjectsOnWorker(MsgParam dialog, MsgParam queued) {
    std::unique_ptr<std::shared_ptr<SubjectRequest>> holder(
        toPointer<std::shared_ptr<SubjectRequest>>(queued));
    if (!holder || !*holder)
        return;
    SubjectRequest& request = **holder;
    if (request.window) {
        // Lines are read only while the window's request count holds off a
        // load or a close; the builder stops at the window's StopSem.
        request.items = browser::BuildSubjectList(request.window->data, request.sorted);
        request.window->subjectRequests -= 1;
    }
    post(static_cast<Window>(dialog), UM_WORKDONE, 0, request.number);
}

void DiscardSubjectRequest(MsgParam queued) {
    std::unique_ptr<std::shared_ptr<SubjectRequest>> holder(
        toPointer<std::shared_ptr<SubjectRequest>>(queued));
    if (holder && *holder && (*holder)->window)
        (*holder)->window->subjectRequests -= 1;
}

bool StopSubjectList(BrowseWindow& window) {
    if (window.subjectRequests.load() == 0)
        return true;
    window.data.StopSem = 1;
    const bool stopped = waitLettingSentThrough(
        [&window] { return window.subjectRequests.load() == 0; }, kStopWaitMs);
    window.data.StopSem = 0;
    return stopped;
}

void SubjectListAfterLoad(BrowseWindow& window) {
    const Window dialog = window.hwndSubjectDlg;
    SubjectDialogState* state = dialog != kNoWindow ? StateOf(dialog) : nullptr;
    if (state == nullptr)
        return;
    browser::BrowserWindowData& d = window.data;
    state->pending.reset();
    sendItem(dialog, ID_SUBJECT_LIST, msg::ListDeleteAll);
    enableUpdate(item(dialog, ID_SUBJECT_LIST), true);
    if (d.SubjectsBusy)
        ShowBusy(false);
    d.SubjectsBusy = 0;
    d.SubjectsValid = 0;
    setItemText(dialog, ID_SUBJECT_COUNT, "");
    if (isVisible(dialog))
        post(dialog, UM_REFRESHSUBJECTS, 0, state->lastSorted ? 1 : 0);
}

DialogTemplate SubjectDialogTemplate() {
    constexpr std::uint32_t kVisible = style::Visible;
    constexpr std::uint32_t kTab = style::TabStop;
    constexpr std::uint32_t kGroup = style::Group;
    constexpr std::uint32_t kLabel = kVisible | staticstyle::Text | staticstyle::VCentre;
    constexpr std::uint32_t kPush = kVisible | kTab | buttonstyle::PushButton;
    DialogTemplate d;
    d.id = DLG_SUBJECTS;
    d.title = "Go to a subject";
    d.cx = 220;
    d.cy = 170;
    d.frameFlags = frameflag::TitleBar | frameflag::SysMenu | frameflag::SizeBorder;
    d.controls = {
        {controlclass::Static, "Double-click on a subject:", ID_SUBJECT_LABEL, 4, 158, 120, 8,
         kLabel},
        {controlclass::ListBox, "", ID_SUBJECT_LIST, 2, 43, 216, 112,
         kVisible | kTab | kGroup | liststyle::OwnerDraw, kListFont},
        {controlclass::Static, "8888 Subjects", ID_SUBJECT_COUNT, 4, 32, 120, 8, kLabel},
        {controlclass::Button, "Keep dialog after selection", ID_SUBJECT_KEEP, 4, 20, 150, 10,
         kVisible | kTab | kGroup | buttonstyle::AutoCheckBox},
        {controlclass::Button, "Sort", ID_SUBJECT_SORT, 4, 4, 44, 14, kPush | kGroup},
        {controlclass::Button, "Refresh", ID_SUBJECT_REFRESH, 52, 4, 44, 14, kPush},
        {controlclass::Button, "Cancel", ID_CANCEL, 172, 4, 44, 14, kPush},
    };
    return d;
}

} // namespace talvorn
