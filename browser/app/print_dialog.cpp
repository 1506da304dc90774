// "Select Printer" (433), "Print append..." and "Print forum...".

#include "browser/app/print_dialog.h"

#include "browser/app/app_ids.h"
#include "browser/app/app_resources.h"
#include "browser/core/print_file.h"
#include "browser/core/ui_sink.h"
#include "platform/dosfs.h"
#include "platform/process.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/msgbox.h"

#include <cstdio>

namespace talvorn {

using namespace winsys;

namespace {

// Lets the user choose a printer port and hands one file to the platform's print call, reporting a
// failure in a message box. Both menu commands end in PrintFileDialog, which runs the dialog
// modally; its procedure fills the port list at start and calls Print when the button is pressed.
// The file name travels as a pointer inside a state record on the caller's stack, which works
// because the modal call returns after the dialog has ended.
constexpr int kPortTextLength = 5; // "LPT1" and its NUL
constexpr const char* kPrintErrorFormat = "Error Code %d occurred while trying to print %s to %s";

struct PrintDialogState {
    const std::string* file = nullptr;
};

void FillPorts(Window dialog) {
    sendItem(dialog, ID_PRINT_PORTS, msg::ListDeleteAll);
    for (int port = 1; port <= platform::kPrinterPortCount; ++port) {
        char name[16];
        std::snprintf(name, sizeof name, "LPT%d", port);
        sendItem(dialog, ID_PRINT_PORTS, msg::ListInsertItem, listindex::End, fromPointer(name));
    }
    // Index 0 is LPT1, so a port is already chosen if the user presses "Print" at once.
    sendItem(dialog, ID_PRINT_PORTS, msg::ListSelectItem, 0, 1);
}

// The print command's own failure and the command processor's are both
// shown with their number; they are told apart before that.
void Print(Window dialog, const std::string& file) {
    const MsgResult selected =
        sendItem(dialog, ID_PRINT_PORTS, msg::ListQuerySelection, listindex::First);
    // The zeroed buffer stays an empty string when nothing is selected, and that is then the port
    // name passed on.
    char port[kPortTextLength] = {};
    if (selected >= 0)
        sendItem(dialog, ID_PRINT_PORTS, msg::ListQueryItemText,
                 makeParam(static_cast<int>(selected), sizeof port), fromPointer(port));
    int exitCode = 0;
    const platform::Rc rc = platform::PrintFile(port, file, exitCode);
    // A failed platform call takes precedence over the exit code. With rc equal to kOk and an exit
    // code of 2, the box shows "Error Code 2"; both must be 0 for the dialog to close.
    const int result = rc != platform::kOk ? rc : exitCode;
    if (result == 0) {
        dismissDialog(dialog, ID_PRINT);
        return;
    }
    char text[600];
    std::snprintf(text, sizeof text, kPrintErrorFormat, result, file.c_str(), port);
    // The dialog stays open after the error, so the user can choose another port or cancel.
    ShowError(dialog, text);
}

MsgResult PrintDialogProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog:
        setWindowPointer(dialog, 0, toPointer<PrintDialogState>(mp2));
        FillPorts(dialog);
        CentreDialog(dialog);
        return 0;
    case msg::Command:
        if (lowWord(mp1) == ID_PRINT) {
            if (auto* state = static_cast<PrintDialogState*>(windowPointer(dialog, 0)))
                Print(dialog, *state->file);
            return 0;
        }
        break;
    default:
        break;
    }
    // "Cancel" has no case of its own and ends the dialog through the default procedure.
    return defaultDialogProc(dialog, message, mp1, mp2);
}

} // namespace

int PrintFileDialog(BrowseWindow& window, const std::string& file) {
    PrintDialogState state{&file};
    return static_cast<int>(runDialog(kDesktopWindow, window.hwndFrame, PrintDialogProc,
                                      Resources(), DLG_PRINT, &state));
}

void PrintForumCommand(BrowseWindow& window) {
    // With no lines shown there is no forum to print, so the command sounds the alarm and opens no
    // dialog.
    if (window.data.LinesShown == 0) {
        alarm(Alarm::Error);
        return;
    }
    PrintFileDialog(window, window.data.FileName);
}

void PrintAppendCommand(BrowseWindow& window) {
    std::string path;
    std::string name;
    switch (browser::WriteAppendPrintFile(window.data, path, name)) {
    case browser::PrintFileResult::NoAppend:
        alarm(Alarm::Error);
        return;
    case browser::PrintFileResult::CannotOpen:
        ShowError(window.hwndFrame, browser::FormatText(browser::kCannotOpenPrintFile, name));
        return;
    case browser::PrintFileResult::Written:
        break;
    }
    PrintFileDialog(window, path);
    // The temporary file can go here because PrintFileDialog returns after the print or the
    // cancel; deleting it earlier would leave Print without its input. It is removed whichever way
    // the dialog ended.
    platform::DeleteFile(path);
}

DialogTemplate PrintDialogTemplate() {
    constexpr std::uint32_t kVisible = style::Visible;
    constexpr std::uint32_t kTab = style::TabStop;
    constexpr std::uint32_t kGroup = style::Group;
    constexpr std::uint32_t kPush = kVisible | kTab | buttonstyle::PushButton;
    DialogTemplate d;
    d.id = DLG_PRINT;
    d.title = "Select Printer";
    d.cx = 200;
    d.cy = 120;
    // Positions count upward from the bottom edge: the buttons at 6 are the lowest row and the
    // explanation at 92 the highest.
    d.controls = {
        {controlclass::Static, "Select the appropriate printer port then press the 'Print' button.",
         ID_PRINT_EXPLANATION, 8, 92, 184, 20,
         kVisible | staticstyle::Text | staticstyle::WordBreak},
        {controlclass::Static, "Printer Ports", ID_PRINT_PORTS_LABEL, 8, 78, 100, 8,
         kVisible | staticstyle::Text | staticstyle::VCentre},
        {controlclass::ListBox, "", ID_PRINT_PORTS, 8, 28, 100, 48, kVisible | kTab | kGroup},
        {controlclass::Button, "Print", ID_PRINT, 8, 6, 50, 14, kPush | kGroup},
        {controlclass::Button, "Cancel", ID_CANCEL, 64, 6, 50, 14, kPush | buttonstyle::Default},
    };
    return d;
}

} // namespace talvorn
