// The "Search" dialog and the search commands of a browse window: "~Find...",
// "Find next", and the found text's repaint.

#include "browser/app/app_ids.h"
#include "browser/app/app_resources.h"
#include "browser/app/find_commands.h"
#include "browser/core/find.h"
#include "browser/core/ui_sink.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/help.h"
#include "winsys/msgbox.h"

#include <cstdio>
#include <string>

namespace talvorn {

using namespace winsys;
using browser::BrowserWindowData;

namespace {

constexpr int kSearchTextLimit = browser::kSearchTextSize - 1;

// The help key in the dialog asks for help as the Help button does, with
// the dialog's id in place of the button's.
const AccelTable kFindDialogKeys{
    DLG_FIND, {{accel::VirtualKey | accel::Help, static_cast<std::uint16_t>(vkey::F1), DLG_FIND}}};

BrowseWindow* DialogOwnerWindow(Window dialog) {
    return static_cast<BrowseWindow*>(windowPointer(dialog, 0));
}

bool Checked(Window dialog, int id) {
    return sendItem(dialog, id, msg::ButtonQueryCheck) == 1;
}

void SetChecked(Window dialog, int id, bool checked) {
    sendItem(dialog, id, msg::ButtonSetCheck, checked ? 1 : 0);
}

void InitFindDialog(Window dialog, BrowseWindow& window) {
    BrowserWindowData& d = window.data;
    setWindowPointer(dialog, 0, &window);
    CentreDialog(dialog);
    SetChecked(dialog, ID_FIND_CASE, d.CaseSensitive != 0);
    SetChecked(dialog, ID_FIND_IN_APPEND, d.SearchAllAppends == 0);
    SetChecked(dialog, ID_FIND_REVERSE, d.ReverseSearch != 0);
    enableItem(dialog, ID_FIND_IN_APPEND, d.OneAppend != 0);

    sendItem(dialog, ID_FIND_ENTRY, msg::EntrySetTextLimit, kSearchTextLimit);
    setItemText(dialog, ID_FIND_ENTRY, d.SearchText);
    setFocus(item(dialog, ID_FIND_ENTRY));
    const int length = static_cast<int>(std::string(d.SearchText).size());
    // A word taken from under the pointer is kept as it stands; otherwise
    // the text is selected, so that typing replaces it.
    const int selectionStart = d.KeepSearchText ? length : 0;
    sendItem(dialog, ID_FIND_ENTRY, msg::EntrySetSelection, makeParam(selectionStart, length));
    d.KeepSearchText = 0;

    setAccelTable(dialog, &kFindDialogKeys);
    if (Process().help != nullptr)
        AssociateHelpInstance(Process().help, dialog);
}

// "Find": an empty entry keeps the dialog open; otherwise the text and the
// options are taken and the dialog ends with 1.
void FindPressed(Window dialog, BrowseWindow& window) {
    const std::string text = itemText(dialog, ID_FIND_ENTRY, kSearchTextLimit);
    if (text.empty()) {
        messageBox(dialog, std::string(browser::kEnterFindString), std::string(browser::kBoxTitle),
                   mb::Ok | mb::IconExclamation);
        return;
    }
    BrowserWindowData& d = window.data;
    std::snprintf(d.SearchText, sizeof d.SearchText, "%s", text.c_str());
    d.CaseSensitive = Checked(dialog, ID_FIND_CASE) ? 1 : 0;
    d.SearchAllAppends = Checked(dialog, ID_FIND_IN_APPEND) ? 0 : 1;
    d.ReverseSearch = Checked(dialog, ID_FIND_REVERSE) ? 1 : 0;
    dismissDialog(dialog, 1);
}

void FindHelp(Window dialog, bool button) {
    HelpHandle help = Process().help;
    if (help != nullptr)
        ShowHelpPanel(help, HELP_FIND, dialog);
    else if (button)
        ShowStringMessage(dialog, 14, nullptr);
    else
        ShowError(dialog, "Unable to locate TALVORN.HLP");
}

MsgResult FindDialogProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog:
        if (auto* window = toPointer<BrowseWindow>(mp2))
            InitFindDialog(dialog, *window);
        return 1; // the entry field has the focus
    case msg::Command:
        if (lowWord(mp1) == ID_SET) {
            if (BrowseWindow* window = DialogOwnerWindow(dialog))
                FindPressed(dialog, *window);
            return 0;
        }
        break;
    case msg::Help:
        FindHelp(dialog, lowWord(mp1) == ID_FIND_HELP);
        return 0;
    case msg::Destroy:
        if (Process().help != nullptr)
            DisassociateHelpInstance(Process().help, dialog);
        break;
    default:
        break;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

// The line band of the highlighted match in client coordinates.
Rect FoundRect(const BrowserWindowData& d) {
    const int baseline = d.ClientHeight + d.TopLine * d.LineHeight - d.FoundBaseline;
    const int bottom = baseline - d.Descender;
    return Rect{d.FoundLeft - d.HorzPos, bottom, d.FoundRight - d.HorzPos, bottom + d.LineHeight};
}

struct ViewPlace {
    int topLine = 0;
    int horzPos = 0;
    int appStart = 0;
    int oneAppend = 0;
    bool operator==(const ViewPlace&) const = default;
};

ViewPlace PlaceOf(const BrowserWindowData& d) {
    return ViewPlace{d.TopLine, d.HorzPos, d.AppStart, d.OneAppend};
}

// Runs the prepared search and shows its outcome.
void SearchAndShow(BrowseWindow& window) {
    BrowserWindowData& d = window.data;
    const Window menu = frameMenu(window.hwndFrame);
    const ViewPlace before = PlaceOf(d);
    const bool previousShown = d.FoundShown != 0;
    const Rect previous = FoundRect(d);
    MeasureFont(window);
    if (!browser::FindInForum(d)) {
        messageBox(window.hwndFrame, browser::NotFoundText(d),
                   std::string(browser::kStringNotFoundTitle), mb::Ok | mb::IconExclamation);
        enableMenuItem(menu, CMD_FIND_NEXT, false);
        return;
    }
    enableMenuItem(menu, CMD_FIND_NEXT, true);
    enableMenuItem(menu, CMD_SCROLL_TO_FOUND, true);
    // The old match goes back to plain colours and the new one is shown at
    // once; a view that moved is painted whole.
    if (PlaceOf(d) == before) {
        if (previousShown)
            invalidate(window.hwndClient, &previous);
        const Rect found = FoundRect(d);
        invalidate(window.hwndClient, &found);
        UpdateScrollAndStatus(window);
    } else {
        RefreshView(window);
    }
    updateWindow(window.hwndClient);
}

} // namespace

DialogTemplate FindDialogTemplate() {
    constexpr std::uint32_t kCheck =
        style::Visible | style::TabStop | style::Group | buttonstyle::AutoCheckBox;
    constexpr std::uint32_t kPush = style::Visible | style::TabStop | buttonstyle::PushButton;
    DialogTemplate d;
    d.id = DLG_FIND;
    d.title = "Search";
    d.cx = 230;
    d.cy = 92;
    d.controls = {
        {controlclass::Entry, "", ID_FIND_ENTRY, 10, 70, 210, 10,
         style::Visible | style::TabStop | style::Group | entrystyle::Margin |
             entrystyle::AutoScroll,
         "", kSearchTextLimit},
        {controlclass::Button, "Case Sensitive", ID_FIND_CASE, 8, 50, 120, 10, kCheck},
        {controlclass::Button, "In Current Append", ID_FIND_IN_APPEND, 8, 38, 120, 10, kCheck},
        {controlclass::Button, "Reverse Search", ID_FIND_REVERSE, 8, 26, 120, 10, kCheck},
        {controlclass::Button, "Find", ID_SET, 8, 6, 56, 14,
         kPush | style::Group | buttonstyle::Default},
        {controlclass::Button, "Cancel", ID_CANCEL, 70, 6, 56, 14, kPush},
        {controlclass::Button, "Help", ID_FIND_HELP, 166, 6, 56, 14, kPush | buttonstyle::Help},
    };
    return d;
}

void FindCommand(BrowseWindow& window) {
    BrowserWindowData& d = window.data;
    if (d.FindNextPending) {
        browser::StartFindNext(d);
    } else {
        if (runDialog(kDesktopWindow, window.hwndFrame, FindDialogProc, Resources(), DLG_FIND,
                      &window) != 1)
            return;
        browser::StartNewSearch(d);
    }
    SearchAndShow(window);
}

} // namespace talvorn
