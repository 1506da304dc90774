/*
 * Runs the TVDNLOAD dialog, which lists the fora changed on the host and downloads the selected
 * ones. TvdnloadMain turns the command line or the browser's defaults into the shared Settings,
 * binds HLLAPI, creates the help and the dialog, and then runs the message loop. That order
 * matters, because the dialog contacts the host interface and reads the list files while it is
 * being initialised. The dialog procedure passes commands to ListCommand and DownloadCommand,
 * which leave the transfers to the list exchange functions and report through the status line or a
 * message box. Session letters and the help handle live in one static ProgramState.
 */
#include "download/tvdnload.h"

#include "browser/core/host_programs.h"
#include "download/list_exchange.h"
#include "hostlib/hllapi.h"
#include "hostlib/host_session.h"
#include "hostlib/posting.h"
#include "platform/dosfs.h"
#include "platform/suite_directory.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/help.h"
#include "winsys/message.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace download {
namespace {

using namespace winsys;

// Limits of the program state.
constexpr std::size_t kMaxProgramDirectory = 255;
// The length includes the closing backslash: DosDirectory cuts the path to 253 characters and then
// adds it.
constexpr std::size_t kMaxListDirectory = 254;
constexpr std::size_t kMaxUserId = 9;
constexpr std::size_t kMaxDisk = 4;
constexpr std::size_t kMaxHostType = 11;
constexpr std::size_t kMaxTerminalType = 19;
// Excludes the terminating null, for which EntryText adds one character to its buffer.
constexpr int kMaxEntryText = 256;
// An entry of this length or less is no forum line.
constexpr std::size_t kShortestEntry = 3;
// List directory, fora directory, user id and disk. The host type and the terminal type may be
// left out.
constexpr int kRequiredArguments = 4;

// Stands in for a sixth argument that is given but empty. Without a sixth argument the terminal
// type stays empty, which selects a different library.
constexpr const char* kDefaultTerminalType = "TAVTERM";
constexpr const char* kAboutText = "v1.00 - Download Updated Fora";
constexpr const char* kSyntaxText =
    "Too few parameters passed to TVDNLOAD.EXE.\n\nSyntax: TVDNLOAD listsubdir forasubdir QZid "
    "QZmdisk HostType TermType";
constexpr const char* kNoDirectoriesText =
    "TVDNLOAD was started without parameters, and Talvorn's installation defaults name no append "
    "or fora directory.  Set them in Talvorn (\"Set installation defaults...\"), or start "
    "TVDNLOAD listsubdir forasubdir QZid QZmdisk HostType TermType";

constexpr const char* kUsage =
    "usage: tvdnload [list-directory fora-directory host-user-id host-disk [host-type "
    "[terminal-type]]]\n"
    "Lists the fora that changed on the host since they were last downloaded and\n"
    "downloads the chosen ones into the fora directory.  The list directory holds\n"
    "LASTAPPD.NOW, LASTAPPD.DOW and FORUM.DEL.  Host types: QZ (default), QUARNET,\n"
    "QUARNETTC, DIALQRN.  A terminal type beginning with T uses RELAYH32 (the\n"
    "terminal program), any other, or none, EMUHLL16.\n"
    "Started without arguments (from the desktop's menu), it takes those Talvorn\n"
    "would pass: the append directory's POSTED of Talvorn's installation defaults,\n"
    "their fora directory, * and *, the host type of TALVORN.CTL and the\n"
    "connection of the defaults.\n";

// The session letters count from 1: button k has its letter at session[k + 1]. The help handle
// stays null when the help could not be created, and the code that uses it tests for that.
struct ProgramState {
    hostlib::SessionString session = "       ";
    char sessionLetter = ' ';
    HelpHandle help = nullptr;
};

// The state is made on first use and lasts until the program ends, so the dialog procedure can
// reach it without a pointer of its own.
ProgramState& State() {
    static ProgramState state;
    return state;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which characters above 127 have where char is signed.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// A host path on the command line ("/home/u/posted") is taken as its DOS
// path; a DOS path is taken as it is.
std::string DosDirectory(const std::string& argument) {
    std::string dos = argument;
    if (!argument.empty() && argument[0] == '/') {
        platform::DosPathFromHost(argument, dos);
    }
    while (dos.size() > 1 && dos.back() == '\\') {
        dos.pop_back();
    }
    return dos.substr(0, kMaxListDirectory - 1) + "\\";
}

void Message(const std::string& text) {
    hostlib::ShowProgramMessage(text);
}

void Disconnect() {
    hostlib::CallHllapi(hostlib::kDisconnectPresentationSpace);
}

// --- Resources -----------------------------------------------------------------

ControlTemplate Control(const char* className, const char* text, int id, int x, int y, int cx,
                        int cy, std::uint32_t styleBits, const char* font = "") {
    // Adds the visible style, so the entries below name only what sets them apart.
    return ControlTemplate{className, text, id, x, y, cx, cy, style::Visible | styleBits, font};
}

// The order of the controls is also the order in which Tab and the arrow keys move through them.
// The Group style starts a new group, and automatic radio buttons switch each other off within
// their group.
std::vector<ControlTemplate> DialogControls() {
    using namespace controlclass;
    const std::uint32_t tab = style::TabStop;
    std::vector<ControlTemplate> controls = {
        Control(Static, "", ID_STATUS, 6, 190, 288, 10, staticstyle::Text | staticstyle::VCentre,
                "10.Tms Rmn"),
        Control(Static, "Choose 3270 Session", ID_SESSION_GROUP, 6, 160, 288, 28,
                staticstyle::GroupBox),
    };
    // One label is needed for each session button, so a larger hostlib::kSessionButtons calls for
    // more entries here.
    const char* labels[] = {"- A", "- B", "- C", "- D", "- E", "- F"};
    // The ids run on from ID_FIRST_SESSION without gaps, because SessionClicked computes the
    // session from the id. With 46 units per button the sixth starts at 14 + 46 * 5 = 244 and ends
    // at 284, still inside the group box, which ends at 294.
    for (int k = 0; k < hostlib::kSessionButtons; ++k) {
        controls.push_back(
            Control(Button, labels[k], ID_FIRST_SESSION + k, 14 + 46 * k, 166, 40, 10,
                    buttonstyle::AutoRadioButton | (k == 0 ? style::Group | tab : 0)));
    }
    // The Group style on the text ends the set of session buttons. The one on Update starts the
    // Update and Refresh pair, and the one on List ends it, so choosing a mode leaves the chosen
    // session alone.
    const std::vector<ControlTemplate> rest = {
        Control(Static, "Select files for downloading:", ID_SELECT_TEXT, 6, 148, 200, 8,
                staticstyle::Text | style::Group),
        Control(ListBox, "", ID_FORA_LIST, 6, 46, 288, 100, liststyle::MultipleSel | tab,
                "10.System Monospaced"),
        Control(Button, "Update existing file(s)", ID_UPDATE, 6, 30, 130, 10,
                buttonstyle::AutoRadioButton | style::Group | tab),
        Control(Button, "Refresh existing file(s)", ID_REFRESH, 150, 30, 130, 10,
                buttonstyle::AutoRadioButton),
        Control(Button, "List", CMD_LIST, 6, 6, 60, 14,
                buttonstyle::PushButton | buttonstyle::Default | style::Group | tab),
        Control(Button, "Download", CMD_DOWNLOAD, 82, 6, 60, 14, buttonstyle::PushButton | tab),
        Control(Button, "Cancel", CMD_CANCEL, 158, 6, 60, 14, buttonstyle::PushButton | tab),
        Control(Button, "Help", CMD_HELP, 234, 6, 60, 14, buttonstyle::PushButton | tab),
    };
    controls.insert(controls.end(), rest.begin(), rest.end());
    return controls;
}

// F1 and Shift+F1 give Help, F3 and Shift+F3 Cancel.
const AccelTable kDialogKeys{
    DLG_TVDNLOAD,
    {{accel::VirtualKey, static_cast<std::uint16_t>(vkey::F1), CMD_HELP},
     {accel::VirtualKey | accel::Shift, static_cast<std::uint16_t>(vkey::F1), CMD_HELP},
     {accel::VirtualKey, static_cast<std::uint16_t>(vkey::F1 + 2), CMD_CANCEL},
     {accel::VirtualKey | accel::Shift, static_cast<std::uint16_t>(vkey::F1 + 2), CMD_CANCEL}}};

const HelpTable kHelpTable{HELP_TABLE, {{DLG_TVDNLOAD, HELP_DOWNLOAD, {}}}};

// --- Commands ----------------------------------------------------------------------

bool Checked(Window dialog, int id) {
    return sendItem(dialog, id, msg::ButtonQueryCheck) == 1;
}

void FocusList(Window dialog) {
    activateWindow(dialog);
    setFocus(item(dialog, ID_FORA_LIST));
}

// A help instance that was never created and a panel that fails to open give the same message,
// since the program also runs without help.
void ShowHelp(Window dialog) {
    if (State().help == nullptr ||
        ShowHelpPanel(State().help, HELP_DOWNLOAD, dialog) != HelpError::Ok) {
        Message(kNoHelpText);
    }
}

// Commands pressed after a Cancel during a host operation are posted again
// once the operation has ended.
class HostOperation {
public:
    HostOperation() = default;
    // Being in a destructor, this also runs on the early returns of the two commands, so kept
    // commands are released after a failure as well.
    ~HostOperation() { hostlib::ReleaseKeptCommands(); }
    // A copy would release the kept commands a second time, possibly while the operation is still
    // running.
    HostOperation(const HostOperation&) = delete;
    HostOperation& operator=(const HostOperation&) = delete;
};

// Empties the list box, receives a new LASTAPPD.NOW and compares it with LASTAPPD.DOW to fill the
// box again. If the transfer fails there is no comparison and the box stays empty, so old entries
// cannot be taken for the host's present state.
void ListCommand(Window dialog) {
    const HostOperation operation;
    hostlib::ShowStatus(dialog, "Getting updated fora list from QZ...");
    sendItem(dialog, ID_FORA_LIST, msg::ListDeleteAll);
    const std::string now = NowPath();
    if (const std::uint16_t rc = GetUpdateList(dialog, now, State().sessionLetter); rc != 0) {
        char text[512];
        std::snprintf(text, sizeof text, "RC= %d from RECEIVE %s", rc, now.c_str());
        Message(text);
        return;
    }
    hostlib::ShowStatus(dialog, "Comparing " + now + " to " + DowPath());
    CompareLists(dialog, now, DowPath());
    Disconnect();
    FocusList(dialog);
}

std::string EntryText(Window dialog, int index) {
    // The buffer starts as zeros and the message is told its full size of 257, so a longer entry
    // is cut to 256 characters.
    char text[kMaxEntryText + 1] = {};
    sendItem(dialog, ID_FORA_LIST, msg::ListQueryItemText, makeParam(index, kMaxEntryText + 1),
             reinterpret_cast<MsgParam>(text));
    return text;
}

// Gives listindex::None when nothing is selected, which ends the loop in DownloadCommand.
int FirstSelected(Window dialog) {
    return static_cast<int>(
        sendItem(dialog, ID_FORA_LIST, msg::ListQuerySelection, listindex::First));
}

// Works through the selection from the top and removes an entry once its download has succeeded.
// The first failure stops the loop, leaving that entry and those after it selected for another
// try.
void DownloadCommand(Window dialog) {
    if (FirstSelected(dialog) == listindex::None) {
        Message("You must first select an item from the list before download can begin.");
        return;
    }
    const HostOperation operation;
    // The selection is queried again on each pass because deleting an entry moves the later ones
    // up. With entries 0 and 2 selected, deleting 0 turns entry 2 into entry 1, and the next query
    // finds it there.
    for (int index = FirstSelected(dialog); index != listindex::None;
         index = FirstSelected(dialog)) {
        std::string entry = EntryText(dialog, index);
        // Entries of up to three characters skip the download but are still deleted below. If they
        // stayed selected, the loop would find them again without end.
        if (entry.size() > kShortestEntry) {
            // Refresh writes the whole-file status into this copy of the entry, and DownloadForum
            // is given that text. The line in the list box keeps its old text, so it is unchanged
            // if the download fails.
            if (Checked(dialog, ID_REFRESH)) {
                entry = WithStatus(entry, kGetEntireFile);
            }
            const std::uint16_t rc = DownloadForum(dialog, entry, State().sessionLetter);
            if (rc != 0) {
                char text[160];
                // A cancelled exchange arrives as a return code too, but the user chose it, so it
                // is not reported as an error.
                if (rc == kExchangeCancelled) {
                    std::snprintf(text, sizeof text, "Download canceled.");
                } else {
                    std::snprintf(text, sizeof text,
                                  "Download error; RC= %d; Please check the host screen.", rc);
                }
                // Comes before the message box, so the host session is not held while the box
                // waits for an answer.
                Disconnect();
                Message(text);
                return;
            }
        }
        sendItem(dialog, ID_FORA_LIST, msg::ListDeleteItem, index);
    }
    hostlib::ShowStatus(dialog, "Forum file download(s) complete.");
}

void SessionClicked(Window dialog, int id) {
    // The letters count from 1 and the ids from ID_FIRST_SESSION. The button "- C" has the id
    // ID_FIRST_SESSION + 2 and so takes session[3].
    const int k = id - ID_FIRST_SESSION + 1;
    State().sessionLetter = State().session[k];
    (void)dialog;
}

// Sets the starting state: Update mode, the first session, and a list built from the files of the
// last exchange. That comparison transfers nothing, so the dialog can show fora before List is
// pressed.
void InitialiseDialog(Window dialog) {
    setAccelTable(dialog, &kDialogKeys);
    setFocus(item(dialog, ID_FORA_LIST));
    sendItem(dialog, ID_UPDATE, msg::ButtonSetCheck, 1);
    Disconnect();
    ProgramState& state = State();
    if (hostlib::QueryHostSessions(state.session) > 0) {
        hostlib::ShowSessionButtons(dialog, state.session);
    }
    // The letter has to match the button checked on the next line, or transfers would go to a
    // session other than the one shown.
    state.sessionLetter = state.session[1];
    sendItem(dialog, ID_FIRST_SESSION, msg::ButtonSetCheck, 1);
    CompareLists(dialog, NowPath(), DowPath());
}

MsgResult DownloadDialogProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog:
        InitialiseDialog(dialog);
        return 1;
    case msg::Command:
        // Buttons, accelerator keys and system menu items send the same command ids, so one switch
        // serves all three.
        switch (lowWord(mp1)) {
        case CMD_LIST:
            ListCommand(dialog);
            return 0;
        case CMD_DOWNLOAD:
            DownloadCommand(dialog);
            return 0;
        case CMD_CANCEL:
            // Cancel goes through the Close message, so it disconnects and quits just as closing
            // the window does.
            closeWindow(dialog);
            return 0;
        case CMD_HELP:
            ShowHelp(dialog);
            return 0;
        case CMD_ABOUT:
            Message(kAboutText);
            return 0;
        }
        return 0;
    case msg::Control: {
        const int id = lowWord(mp1);
        const int code = highWord(mp1);
        // The range test ensures that SessionClicked gets an id whose index lies within the
        // session letters.
        if (id >= ID_FIRST_SESSION && id < ID_FIRST_SESSION + hostlib::kSessionButtons &&
            code == notify::ButtonClicked) {
            SessionClicked(dialog, id);
        } else if (id == ID_FORA_LIST && code == notify::ListEnter) {
            DownloadCommand(dialog);
        }
        return 0;
    }
    case msg::Help:
        ShowHelp(dialog);
        return 0;
    case msg::Activate:
        // A nonzero first parameter means that the window is becoming active. The default
        // procedure still gets the message afterwards.
        if (mp1 != 0) {
            setFocus(item(dialog, ID_FORA_LIST));
        }
        break;
    // Ends the message loop but leaves the window in place. TvdnloadMain destroys it after the
    // loop and frees HLLAPI later still, so this disconnect can still reach the library.
    case msg::Close:
        Disconnect();
        postQuit(0);
        return 0;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

// Inserting at positions 0, 1 and 2 puts Help, About and a separator ahead of the items the menu
// already has.
void AddSystemMenuItems(Window dialog) {
    const Window menu = systemMenu(dialog);
    insertMenuItem(menu, frameid::SysMenu, 0, MenuItemTemplate{CMD_HELP, "~Help", 0, {}, false});
    insertMenuItem(menu, frameid::SysMenu, 1, MenuItemTemplate{CMD_ABOUT, "~About", 0, {}, false});
    insertMenuItem(menu, frameid::SysMenu, 2, menuSeparator());
}

// Help is recognised as the sole argument. Beside others, --help is taken as an ordinary
// parameter.
bool AsksForHelp(int argc, char** argv) {
    return argc == 2 && std::strcmp(argv[1], "--help") == 0;
}

} // namespace

const ResourceModule& Resources() {
    // Built on the first call and kept, so the returned reference stays valid and later calls do
    // no work.
    static const ResourceModule module = [] {
        ResourceModule m;
        m.name = "TVDNLOAD";
        m.pictures = {{ICON_TVDNLOAD, "tvdnload-res/tvdnload.png"}};
        DialogTemplate d;
        d.id = DLG_TVDNLOAD;
        d.title = kTitle;
        d.cx = 300;
        d.cy = 206;
        d.frameFlags = frameflag::TitleBar | frameflag::SysMenu | frameflag::DialogBorder |
                       frameflag::MinButton | frameflag::TaskList;
        d.controls = DialogControls();
        m.dialogs = {d};
        return m;
    }();
    return module;
}

// Returns false before touching the settings when there are fewer than four arguments. Otherwise
// it stores them cut to their limits: C:\DL\LIST is kept as C:\DL\LIST\, and a host type such as
// qz becomes QZ.
bool TakeArguments(const std::string& programDirectory, const std::vector<std::string>& arguments) {
    if (arguments.size() < kRequiredArguments) {
        return false;
    }
    ExchangeSettings& s = Settings();
    s.programDirectory = programDirectory.substr(0, kMaxProgramDirectory);
    s.listDirectory = DosDirectory(arguments[0]);
    s.foraDirectory = DosDirectory(arguments[1]);
    s.hostUserId = arguments[2].substr(0, kMaxUserId);
    s.hostDisk = arguments[3].substr(0, kMaxDisk);
    // A missing host type and an empty one both mean QZ.
    s.hostType = arguments.size() > 4 && !arguments[4].empty()
                     ? Upper(arguments[4]).substr(0, kMaxHostType)
                     : std::string(hostlib::kHostQz);
    // Cleared first, so that a missing sixth argument leaves it empty. TvdnloadMain tells the two
    // cases apart by the argument count and passes a null pointer when none was given.
    s.terminalType.clear();
    if (arguments.size() > 5) {
        s.terminalType = arguments[5].empty() ? std::string(kDefaultTerminalType)
                                              : Upper(arguments[5]).substr(0, kMaxTerminalType);
    }
    return true;
}

// Both directories must be set. On false the caller's arguments are left as they were.
bool ArgumentsFromSettings(std::vector<std::string>& arguments) {
    const browser::HostProgramSettings settings = browser::ReadHostProgramSettings();
    if (!settings.defaultsSet || settings.window.AppendDir[0] == '\0' ||
        settings.window.ForaDir[0] == '\0') {
        return false;
    }
    arguments = browser::DownloadArguments(settings.window, settings.control);
    return true;
}

// Needs the settings from TakeArguments, since initialising the dialog compares the files in the
// list directory. Returns kNoWindow if the dialog cannot be loaded.
Window CreateDownloadDialog() {
    hostlib::SetMessageBoxTitle(kTitle);
    hostlib::SetHostScreenText(hostlib::kDownloadHostScreenText);
    registerClass(kTitle, DownloadDialogProc);
    // The list directory (the POSTED directory of the appends) is where the
    // list files are received; it may not have been made yet.
    const std::string listDirectory = Settings().listDirectory;
    // An empty argument was stored as a single backslash, which names no directory to make. For
    // other paths the closing backslash is taken off before the call.
    if (listDirectory.size() > 1 && !platform::PathExists(listDirectory)) {
        platform::MakeDir(listDirectory.substr(0, listDirectory.size() - 1));
    }
    const Window dialog =
        loadDialog(kDesktopWindow, kNoWindow, DownloadDialogProc, Resources(), DLG_TVDNLOAD);
    if (dialog == kNoWindow) {
        return dialog;
    }
    if (const Bitmap icon = loadBitmap(Resources(), ICON_TVDNLOAD); icon != 0) {
        setWindowIcon(dialog, icon);
    }
    setWindowText(dialog, kTitle);
    AddSystemMenuItems(dialog);
    // The help instance has to exist by now to be tied to the dialog, so CreateDownloadHelp is
    // called first.
    if (State().help != nullptr) {
        AssociateHelpInstance(State().help, dialog);
    }
    return dialog;
}

// A failure shows a message and returns false, but TvdnloadMain carries on, and Help in the dialog
// then shows the same text.
bool CreateDownloadHelp() {
    HelpError error = HelpError::Ok;
    State().help = CreateHelpInstance(HelpInit{kHelpLibrary, "TvDnload Help", &kHelpTable}, &error);
    if (State().help == nullptr) {
        Message(kNoHelpText);
        return false;
    }
    return true;
}

void DestroyDownloadHelp() {
    if (State().help != nullptr) {
        DestroyHelpInstance(State().help);
        // With the handle cleared, a second call does nothing and ShowHelp falls back to its
        // message.
        State().help = nullptr;
    }
}

HelpHandle DownloadHelp() {
    return State().help;
}

// Returns 0 after a normal run or --help, 1 without a display, and separate codes for missing
// arguments and for a failed bind. The exits after a successful initialise call terminate first.
int TvdnloadMain(int argc, char** argv) {
    // Comes before initialise, so the usage text can be printed without a display.
    if (AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!initialise(&argc, argv)) {
        std::fprintf(stderr, "tvdnload: no display available\n");
        return 1;
    }
    hostlib::SetMessageBoxTitle(kTitle);
    // 1. The arguments.  Started without any (from the desktop's menu), the
    // program changes to its directory and takes those Talvorn would give it.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // 2. The program directory is the current directory.
    std::string programPath;
    if (platform::SuiteProgramPath(programPath) != platform::kOk) {
        programPath.clear();
    }
    // Keeps the path up to and including its last backslash. For an empty path rfind gives npos,
    // and npos + 1 wraps to 0, so the directory is empty too and the change of directory below is
    // skipped.
    const std::string programDirectory = programPath.substr(0, programPath.rfind('\\') + 1);
    if (arguments.empty()) {
        hostlib::MakeCurrentDirectory(programDirectory);
        if (!ArgumentsFromSettings(arguments)) {
            Message(kNoDirectoriesText);
            terminate();
            return kExitTooFewArguments;
        }
    }
    // Also checks arguments that came from the browser's defaults, so both ways of starting fill
    // the settings through the same code.
    if (!TakeArguments(programDirectory, arguments)) {
        Message(kSyntaxText);
        terminate();
        return kExitTooFewArguments;
    }
    if (!programDirectory.empty()) {
        platform::ChangeDir(programDirectory.substr(0, programDirectory.size() - 1));
    }
    // 3. HLLAPI.
    const hostlib::HllapiLibrary library = hostlib::LibraryForTerminalType(
        arguments.size() > 5 ? Settings().terminalType.c_str() : nullptr);
    // Must succeed before the dialog is created, because its initialisation disconnects and
    // queries the host sessions through HLLAPI.
    if (hostlib::BindHllapi(hostlib::ModuleName(library)) == nullptr) {
        Message(hostlib::kDownloadBindFailureText);
        terminate();
        return hostlib::kHostProgramBindFailureExit;
    }
    // 4.-6. Help, the dialog, the message loop.
    CreateDownloadHelp();
    const Window dialog = CreateDownloadDialog();
    if (dialog != kNoWindow) {
        showWindow(dialog, true);
        FocusList(dialog);
        runMessageLoop();
        // Cleanup runs from the window to the help instance tied to it, then to HLLAPI and the
        // window system. The last three steps also run when no dialog could be created.
        destroyWindow(dialog);
    }
    DestroyDownloadHelp();
    hostlib::FreeHllapi();
    terminate();
    return 0;
}

} // namespace download
