// Dialog 400 of TVUPLD: the session buttons, the list of append files and
// the commands List, View, Send, Erase, Cancel and Help.

#include "hostlib/hllapi.h"
#include "hostlib/posting.h"
#include "platform/dosfs.h"
#include "upload/tvupld.h"
#include "upload/upload_ids.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/message.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#if TVUPLD_BUILT_IN_EDITOR
#include "editor/editor.h"
#endif

#include <cstdio>
#include <cstring>
#include <string>

namespace upload {
namespace {

using namespace winsys;

constexpr std::size_t kListTextLength = 512;
constexpr std::size_t kShortestSpec = 3;
constexpr std::size_t kShortestEntry = 3;
constexpr std::size_t kListOnStartLength = 4;

const AccelTable kHelpKeys{
    DLG_UPLOAD,
    {{accel::VirtualKey | accel::Help, static_cast<std::uint16_t>(vkey::F1), ID_UPLOAD_HELP},
     {accel::VirtualKey | accel::Shift | accel::Help, static_cast<std::uint16_t>(vkey::F1),
      ID_UPLOAD_HELP}}};

UploadProgram* ProgramOf(Window dialog) {
    return static_cast<UploadProgram*>(windowPointer(dialog, 0));
}

std::string ListText(Window dialog, int index) {
    char text[kListTextLength] = {};
    sendItem(dialog, ID_UPLOAD_LIST, msg::ListQueryItemText, makeParam(index, sizeof text),
             fromPointer(text));
    return text;
}

// The first selected entry after `after` (listindex::First: from the top).
int NextSelected(Window dialog, int after) {
    return static_cast<int>(sendItem(dialog, ID_UPLOAD_LIST, msg::ListQuerySelection, after));
}

void Deselect(Window dialog, int index) {
    sendItem(dialog, ID_UPLOAD_LIST, msg::ListSelectItem, index, 0);
}

// --- Commands --------------------------------------------------------------------

void ListCommand(Window dialog) {
    const std::string spec = itemText(dialog, ID_UPLOAD_SPEC, kFileSpecLength + 1);
    if (spec.size() < kShortestSpec) {
        return;
    }
    sendItem(dialog, ID_UPLOAD_LIST, msg::ListDeleteAll);
    FileSearch(spec, dialog, ID_UPLOAD_LIST);
    const Window entry = item(dialog, ID_UPLOAD_SPEC);
    activateWindow(dialog);
    setFocus(entry);
}

void ViewCommand(Window dialog) {
    for (int at = NextSelected(dialog, listindex::First); at != listindex::None;
         at = NextSelected(dialog, at)) {
#if TVUPLD_BUILT_IN_EDITOR
        const std::string path = ListText(dialog, at);
        editor::OpenEditor(dialog, path, "Viewing " + path, false);
#endif
        Deselect(dialog, at);
    }
}

void SendCommand(Window dialog, UploadProgram& program) {
    for (int at = NextSelected(dialog, listindex::First); at != listindex::None;
         at = NextSelected(dialog, at == 0 ? listindex::First : at - 1)) {
        const std::string path = ListText(dialog, at);
        if (path.size() > kShortestEntry) {
            hostlib::PostAppendFile(dialog, path, program.sessionLetter, program.hostType,
                                    program.programDirectory, program.terminalType);
        }
        sendItem(dialog, ID_UPLOAD_LIST, msg::ListDeleteItem, at);
    }
    hostlib::CallHllapi(hostlib::kDisconnectPresentationSpace);
    hostlib::ReleaseKeptCommands();
    ListCommand(dialog);
}

void EraseCommand(Window dialog) {
    if (NextSelected(dialog, listindex::First) != listindex::None) {
        if (messageBox(dialog, "Erase marked files... Are you sure?", " ",
                       mb::OkCancel | mb::IconExclamation) == mbid::Cancel) {
            return;
        }
    }
    for (int at = NextSelected(dialog, listindex::First); at != listindex::None;
         at = NextSelected(dialog, at)) {
        const std::string path = ListText(dialog, at);
        char text[kListTextLength + 32];
        std::snprintf(text, sizeof text,
                      platform::DeleteFile(path) == platform::kOk ? "Erasing file %s..."
                                                                  : "Error erasing file %s",
                      path.c_str());
        hostlib::ShowStatus(dialog, text);
        Deselect(dialog, at);
    }
    ListCommand(dialog);
}

void CloseProgram(Window dialog) {
    hostlib::CallHllapi(hostlib::kDisconnectPresentationSpace);
    postQuit(0);
    showWindow(dialog, false);
}

void Help(Window dialog, const UploadProgram& program, bool button) {
    if (program.help != nullptr) {
        ShowHelpPanel(program.help, HELP_UPLOAD, dialog);
    } else {
        hostlib::ShowProgramMessage(button ? "TVUPLD.HLP not found. Help not available"
                                           : "Unable to locate TVUPLD.HLP");
    }
}

void Command(Window dialog, UploadProgram& program, int id) {
    switch (id) {
    case ID_UPLOAD_LIST_BUTTON:
        ListCommand(dialog);
        break;
    case ID_UPLOAD_VIEW:
        ViewCommand(dialog);
        break;
    case ID_UPLOAD_SEND:
        SendCommand(dialog, program);
        break;
    case ID_UPLOAD_ERASE:
        EraseCommand(dialog);
        break;
    case ID_UPLOAD_CANCEL:
        CloseProgram(dialog);
        break;
    default:
        break;
    }
}

void Control(Window dialog, UploadProgram& program, int id, int code) {
    if (id == ID_UPLOAD_LIST && code == notify::ListEnter) {
        ViewCommand(dialog);
        return;
    }
    const int k = id - ID_UPLOAD_FIRST_SESSION + 1;
    if (k >= 1 && k <= hostlib::kSessionButtons && code == notify::ButtonClicked) {
        program.sessionLetter = program.session[k];
    }
}

// --- Initialisation -----------------------------------------------------------------

void InitUploadDialog(Window dialog, UploadProgram& program) {
    setWindowPointer(dialog, 0, &program);
    setAccelTable(dialog, &kHelpKeys);
    sendItem(dialog, ID_UPLOAD_SPEC, msg::EntrySetTextLimit, kFileSpecLength);
    setFocus(item(dialog, ID_UPLOAD_SPEC));
#if !TVUPLD_BUILT_IN_EDITOR
    enableItem(dialog, ID_UPLOAD_VIEW, false); // this build has no editor to view with
#endif
    hostlib::CallHllapi(hostlib::kDisconnectPresentationSpace);
    const int sessions = hostlib::QueryHostSessions(program.session);
    enableItem(dialog, ID_UPLOAD_SEND, sessions > 0);
    hostlib::ShowSessionButtons(dialog, program.session);
    const std::string spec = program.appendPath + "\\*.*";
    setItemText(dialog, ID_UPLOAD_SPEC, spec);
    if (spec.size() > kListOnStartLength) {
        ListCommand(dialog);
    }
    program.sessionLetter = program.session[1];
    const int first = ID_UPLOAD_FIRST_SESSION;
    if (program.sessionLetter != ' ') {
        sendItem(dialog, first, msg::ButtonSetCheck, 1);
    }
}

MsgResult UploadDialogProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    UploadProgram* program = ProgramOf(dialog);
    switch (message) {
    case msg::InitDialog:
        if (auto* p = toPointer<UploadProgram>(mp2)) {
            InitUploadDialog(dialog, *p);
        }
        return 1; // the entry field has the focus
    case msg::Command:
        if (program != nullptr) {
            Command(dialog, *program, static_cast<int>(lowWord(mp1)));
        }
        return 0;
    case msg::Control:
        if (program != nullptr) {
            Control(dialog, *program, static_cast<int>(lowWord(mp1)),
                    static_cast<int>(highWord(mp1)));
        }
        return 0;
    case msg::Help:
        if (program != nullptr) {
            Help(dialog, *program, lowWord(mp1) == ID_UPLOAD_HELP);
        }
        return 0;
    case msg::Activate:
        if (mp1 != 0) {
            setFocus(item(dialog, ID_UPLOAD_SPEC));
        }
        break;
    case msg::Close:
        CloseProgram(dialog);
        return 0;
    default:
        break;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

} // namespace

Window OpenUploadDialog(UploadProgram& program) {
    const Window dialog =
        loadDialog(kDesktopWindow, kNoWindow, UploadDialogProc, Resources(), DLG_UPLOAD, &program);
    if (dialog == kNoWindow) {
        return kNoWindow;
    }
    setWindowText(dialog, "TVUPLD");
    if (program.help != nullptr) {
        AssociateHelpInstance(program.help, dialog);
    }
    return dialog;
}

} // namespace upload
