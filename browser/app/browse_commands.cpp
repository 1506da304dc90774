// The commands of a browse window, the browser's window messages (loading,
// navigation, the worker's answers, drops) and the dialogs the commands open.

#include "browser/app/app_ids.h"
#include "browser/app/app_resources.h"
#include "browser/app/browse_window.h"
#include "browser/app/compose_commands.h"
#include "browser/app/find_commands.h"
#include "browser/app/option_dialogs.h"
#include "browser/app/print_dialog.h"
#include "browser/app/product_info.h"
#include "browser/app/registered_dialog.h"
#include "browser/app/subject_dialog.h"
#include "browser/core/change.h"
#include "browser/core/control_file.h"
#include "browser/core/find.h"
#include "browser/core/host_programs.h"
#include "browser/core/navigation.h"
#include "browser/core/navigation_open.h"
#include "browser/core/position.h"
#include "browser/core/reader.h"
#include "browser/core/reader_load.h"
#include "browser/core/references.h"
#include "browser/core/settings.h"
#include "browser/core/view.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/segments.h"
#include "stddlgs/stddlgs.h"
#include "winsys/dialog.h"
#include "winsys/frame.h"
#include "winsys/help.h"
#include "winsys/keystate.h"
#include "winsys/msgbox.h"
#include "winsys/registry.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

namespace talvorn {

using namespace winsys;
using browser::BrowserWindowData;
using browser::WindowSettings;

namespace {

constexpr int kFileDialogPosition = 50;
constexpr int kWindowTextLength = 64;
constexpr std::size_t kMaxPathCopy = 255;

// Commands that need a loaded forum.
constexpr int kFileCommands[] = {CMD_GO_TO_LINE, CMD_ONE_APPEND, CMD_REFRESH};

// The path is copied to the heap and its pointer posted; UM_LOADFILE takes it into a unique_ptr
// and frees it. Since the load waits in the queue, a caller may still be inside a dialog, and its
// own buffer may change or go away before the load begins.
void PostLoad(BrowseWindow& window, const std::string& path) {
    post(window.hwndClient, UM_LOADFILE, fromPointer(new std::string(path)));
}

void PostCommandTo(Window client, int command) {
    post(client, msg::Command, command, makeParam(source::Other, 0));
}

int StartCommand(const BrowseWindow& window) {
    return window.data.settings.StartList == 1 ? CMD_LIST_REGISTERED : CMD_VIEW_ANOTHER_FILE;
}

void EnableFileCommands(BrowseWindow& window, bool enabled) {
    const Window menu = frameMenu(window.hwndFrame);
    for (int command : kFileCommands)
        enableMenuItem(menu, command, enabled);
    enableWindow(window.hwndDropButton, enabled);
}

// --- The file dialog and its fallback ------------------------------------------------

std::string InitialFileName(const BrowseWindow& window) {
    const std::string& commandLineFile = Process().commandLineFile;
    const WindowSettings& s = window.data.settings;
    if (!commandLineFile.empty() && commandLineFile.back() == '\\')
        return commandLineFile.substr(0, commandLineFile.size() - 1) + "\\*.*";
    if (commandLineFile.empty() && s.ForaDir[0] != '\0')
        return std::string(s.ForaDir) + "\\*.*";
    const std::string fileName = window.data.FileName;
    // A name whose second character is a backslash, such as a network path, gives no starting
    // directory.
    if (fileName.size() >= 2 && fileName[1] == '\\')
        return {};
    const auto slash = fileName.rfind('\\');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// A dialog procedure gets no pointer to the browse window, so it is passed through this variable:
// set just before runDialog and cleared just after. NewFilenameProc and GoToLineProc share it, so
// only one of these dialogs may run at a time.
BrowseWindow* dialogWindow = nullptr;

// Browse takes the typed name, and an empty one returns without dismissDialog so that the dialog
// stays open. Cancel is not handled here and goes to defaultDialogProc.
MsgResult NewFilenameProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog: {
        CentreDialog(dialog);
        const char* name = dialogWindow != nullptr ? dialogWindow->data.FileName : "";
        setItemText(dialog, ID_NEW_FILENAME_CURRENT,
                    browser::FormatText("Current File : %s", name));
        sendItem(dialog, ID_NEW_FILENAME_ENTRY, msg::EntrySetTextLimit, kMaxPathCopy);
        return 0;
    }
    case msg::Command:
        if (lowWord(mp1) == ID_NEW_FILENAME_BROWSE) {
            const std::string name = itemText(dialog, ID_NEW_FILENAME_ENTRY);
            if (name.empty()) {
                messageBox(dialog, "You must supply a file name.", std::string(browser::kBoxTitle),
                           mb::Ok | mb::IconExclamation);
                return 0;
            }
            if (dialogWindow != nullptr)
                PostLoad(*dialogWindow, name);
            dismissDialog(dialog, ID_NEW_FILENAME_BROWSE);
            return 0;
        }
        break;
    default:
        break;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

void FileDialog(BrowseWindow& window) {
    FILEDIALOGREC record{};
    // Must live until WINFILEDLG returns, because the record points to texts held in it.
    platform::FarTexts texts(256); // the dialog takes its texts by far address
    record.cbRecord = sizeof record;
    record.flStyle = FD_CENTER | FD_OPEN;
    record.pszCaption = texts.Add("Select File");
    record.pszOkText = texts.Add("View");
    record.xPos = kFileDialogPosition;
    record.yPos = kFileDialogPosition;
    record.iTypeIndex = -1;
    const std::string initial = InitialFileName(window);
    std::snprintf(record.szFileName, sizeof record.szFileName, "%s", initial.c_str());

    const uint32_t result = WINFILEDLG(kDesktopWindow, window.hwndClient, &record);
    // A non-zero result means that the dialog ran, also when the user cancelled it: then lResult
    // matches neither id and nothing is loaded. Zero means that it could not run, and the simpler
    // dialog takes its place after the error has been shown.
    if (result != 0) {
        if (record.lResult == ID_SET || record.lResult == kIdOk) {
            if (record.szFileName[0] != '\0')
                PostLoad(window, record.szFileName);
        }
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Error RC= %d from open file dialog.",
                  static_cast<int>(record.lError));
    ShowError(window.hwndFrame, text);
    dialogWindow = &window;
    runDialog(kDesktopWindow, window.hwndFrame, NewFilenameProc, Resources(), DLG_NEW_FILENAME);
    dialogWindow = nullptr;
}

// --- Go to line -------------------------------------------------------------------------

MsgResult GoToLineProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog:
        CentreDialog(dialog);
        sendItem(dialog, ID_GO_TO_LINE_ENTRY, msg::EntrySetTextLimit, 5);
        return 0;
    case msg::Command:
        if (lowWord(mp1) == ID_SET && dialogWindow != nullptr) {
            // When GoToLine returns false the dialog stays open for another number.
            if (browser::GoToLine(dialogWindow->data, itemText(dialog, ID_GO_TO_LINE_ENTRY)))
                dismissDialog(dialog, ID_SET);
            return 0;
        }
        break;
    default:
        break;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

void GoToLineCommand(BrowseWindow& window) {
    dialogWindow = &window;
    runDialog(kDesktopWindow, window.hwndFrame, GoToLineProc, Resources(), DLG_GO_TO_LINE);
    dialogWindow = nullptr;
    // Runs after Cancel too; a new position is drawn here and not in the dialog procedure.
    RefreshView(window);
}

// --- Windows ----------------------------------------------------------------------------

void NewWindowCommand() {
    const Window client = CreateBrowseWindow();
    if (client == kNoWindow)
        return;
    invalidate(client);
    // Posted rather than called, so this command returns before the new window opens its list or
    // dialog.
    PostCommandTo(client, StartCommand(*WindowOf(client)));
}

void ExitCommand(BrowseWindow& window) {
    const std::string question = loadString(Resources(), 16).value_or("");
    // No is the default button, so Enter pressed by habit does not end the program. If string 16
    // is not found the question is empty, but it is still asked.
    const int answer = messageBox(window.hwndFrame, question, std::string(browser::kBoxTitle),
                                  mb::YesNo | mb::DefaultButton2 | mb::Critical);
    if (answer != mbid::Yes)
        return;
    // Close is sent, not posted, so each window has dealt with it before the next one is asked.
    // Empty slots of the table hold kNoWindow.
    for (Window client : Process().WindowTable)
        if (client != kNoWindow)
            send(client, msg::Close);
}

void ChooseWindowItem(int command) {
    // The offset from CMD_WINDOW_FIRST is the slot in WindowTable: CMD_WINDOW_FIRST + 2 picks slot
    // 2. HandleCommand has checked the range; a slot without a browse window gives null and
    // nothing happens.
    BrowseWindow* target = WindowOf(Process().WindowTable[command - CMD_WINDOW_FIRST]);
    if (target == nullptr)
        return;
    activateWindow(target->hwndFrame);
    restoreWindow(target->hwndFrame);
}

// --- Download and upload programs --------------------------------------------------------

platform::Module& HllapiModule() {
    // Static, so the object that holds the library outlives the call to BindHllapiLibrary.
    static platform::Module module;
    return module;
}

// Tests that the library for the chosen connection can be loaded before a host program is started;
// the entry point itself is not used. On failure it opens the defaults dialog and returns false,
// so a corrected setting takes effect when the user gives the command again.
bool BindHllapiLibrary(BrowseWindow& window) {
    const bool relay = window.data.settings.ConnectionType == 1;
    void* entry = nullptr;
    const platform::Rc rc =
        platform::LoadModuleEntry(relay ? "RELAYH32" : "EMUHLL16", "HLLAPI", HllapiModule(), entry);
    if (rc == platform::kOk)
        return true;
    ShowError(window.hwndFrame,
              relay ? "Unable to load RELAYH32.DLL.  Cannot connect to TAVTERM.\n\nEnsure "
                      "RELAYH32.DLL is in LIBPATH; check Talvorn defaults."
                    : "Unable to load EMUHLL16.DLL.  Cannot connect to Emulink.\n\nEnsure "
                      "EMUHLL16.DLL is in LIBPATH; check Talvorn defaults.");
    DefaultsDialog(window);
    return false;
}

// The other programs' windows of the desktop (the browse windows of this
// program never count, whatever forum their titles name).
std::vector<DesktopWindow> ProgramWindows() {
    // Each window returned has TVUPLD or TVDNLOAD in the first 64 characters of its title, so
    // callers can test for one name and take the rest as the other.
    std::vector<DesktopWindow> found;
    for (DesktopWindow& entry : ListDesktopWindows()) {
        if (entry.windowClass == "TALVORNA")
            continue;
        std::string text = entry.text.substr(0, kWindowTextLength);
        if (text.find("TVUPLD") != std::string::npos || text.find("TVDNLOAD") != std::string::npos)
            found.push_back(std::move(entry));
    }
    return found;
}

void BringForward(const DesktopWindow& entry) {
    RestoreDesktopWindow(entry.id);
    ActivateDesktopWindow(entry.id);
    RaiseDesktopWindow(entry.id);
}

bool AskCritical(BrowseWindow& window, const char* question) {
    return messageBox(window.hwndFrame, question, std::string(browser::kBoxTitle),
                      mb::YesNo | mb::Critical) == mbid::Yes;
}

// Starts a host program with the arguments Talvorn gives it.
void StartHostProgram(BrowseWindow& window, const char* program,
                      const std::vector<std::string>& arguments) {
    // Directory and program name are joined as they are, so a programDirectory that is not empty
    // must end with a backslash.
    const std::string& directory = Process().programDirectory;
    char text[1024];
    std::snprintf(text, sizeof text, "Starting %s%s...", directory.c_str(), program);
    browser::ShowMessage(window.data, text);
    platform::StartOptions options;
    options.foreground = true;
    options.windowed = true;
    const platform::Rc rc = platform::StartProgram(options, directory + program, arguments);
    if (rc != platform::kOk) {
        // The START command as the user would type it.
        std::string command = "START /F /WX " + directory + program;
        for (const std::string& argument : arguments)
            command += " " + argument;
        ShowError(window.hwndFrame, "RC= " + std::to_string(rc) + " from " + command);
    }
    browser::ShowMessage(window.data, "");
}

// Looks at the running programs before starting one. An upload window is closed after a question,
// and the loop goes on; a download window is brought forward instead and ends the command, so no
// second copy is started. Answering No also ends it.
void DownloadCommand(BrowseWindow& window) {
    if (!BindHllapiLibrary(window))
        return;
    for (const DesktopWindow& entry : ProgramWindows()) {
        if (entry.text.find("TVUPLD") != std::string::npos) {
            if (!AskCritical(window, "TvUpld dialog is active and must be closed before sending "
                                     "appends.  Close TvUpld?"))
                return;
            CloseDesktopWindow(entry.id);
        } else {
            BringForward(entry);
            return;
        }
    }
    StartHostProgram(window, "TVDNLOAD.EXE",
                     browser::DownloadArguments(window.data.settings, browser::ControlData()));
}

// The reverse of DownloadCommand with one change of order: the library is tried only after the
// windows have been looked at, so an upload program already running is brought forward without
// loading it.
void SendAppendsCommand(BrowseWindow& window) {
    for (const DesktopWindow& entry : ProgramWindows()) {
        if (entry.text.find("TVUPLD") != std::string::npos) {
            BringForward(entry);
            return;
        }
        if (!AskCritical(window, "TvDnload dialog is active and must be closed before sending "
                                 "appends.  Close TvDnload?"))
            return;
        CloseDesktopWindow(entry.id);
        break;
    }
    if (!BindHllapiLibrary(window))
        return;
    StartHostProgram(window, "TVUPLD.EXE",
                     browser::UploadArguments(window.data.settings, browser::ControlData()));
}

// --- Help ------------------------------------------------------------------------------

void HelpCommand(BrowseWindow& window, int command) {
    // Without a help instance the four help commands show string 14 and do nothing else.
    HelpHandle help = Process().help;
    if (help == nullptr) {
        if (command == CMD_EXTENDED_HELP || command == CMD_HELP_FOR_HELP ||
            command == CMD_KEYS_HELP || command == CMD_HELP_INDEX)
            ShowStringMessage(window.hwndFrame, 14, nullptr);
        return;
    }
    switch (command) {
    case CMD_EXTENDED_HELP:
        ShowHelpContents(help, window.hwndFrame);
        break;
    case CMD_HELP_FOR_HELP:
        ShowHelpForHelp(help, window.hwndFrame);
        break;
    case CMD_KEYS_HELP:
        ShowKeysHelp(help, window.hwndFrame);
        break;
    case CMD_HELP_INDEX:
        ShowHelpIndex(help, window.hwndFrame);
        break;
    default:
        break;
    }
}

// --- Option flags -------------------------------------------------------------------------

void FlipFlag(BrowseWindow& window, uint16_t flag, int command, bool checkedWhenSet) {
    // The exclusive or turns the bit over, and checkedWhenSet says how the check mark follows. For
    // kFlagNoBeep it is false: when the bit goes from 0 to 1, set is true and the Beep item gets
    // !set, so its mark goes away.
    WindowSettings& s = window.data.settings;
    s.Flags ^= flag;
    const bool set = (s.Flags & flag) != 0;
    checkMenuItem(frameMenu(window.hwndFrame), command, checkedWhenSet ? set : !set);
}

// Keeps four places in step: the window's setting, the program-wide settings, the check mark and
// the list of registered fora. The value becomes exactly 0 or 1, whatever non-zero number was
// there.
void FlipAutoRefresh(BrowseWindow& window) {
    WindowSettings& s = window.data.settings;
    s.AutoRefreshRegistered = s.AutoRefreshRegistered ? 0 : 1;
    browser::Settings().AutoRefreshRegisteredFlag = s.AutoRefreshRegistered != 0;
    checkMenuItem(frameMenu(window.hwndFrame), CMD_AUTO_REFRESH, s.AutoRefreshRegistered != 0);
    RegisteredAutoRefreshChanged(s.AutoRefreshRegistered != 0);
}

// --- Loading ----------------------------------------------------------------------------------

void LoadFile(BrowseWindow& window, const std::string& path) {
    BrowserWindowData& d = window.data;
    // Step 1: a read still running for this window is stopped first.
    if (d.AnalysisState.load() != browser::kAnalysisIdle) {
        // Asks the reader to stop and then waits up to kStopWaitMs for the idle state. The wait
        // lets sent messages through, since a reader that is waiting on a message to this window
        // could otherwise never finish. If time runs out the load is dropped and the old forum
        // stays on view.
        d.StopSem = 1;
        const bool stopped = waitLettingSentThrough(
            [&d] { return d.AnalysisState.load() == browser::kAnalysisIdle; }, kStopWaitMs);
        if (!stopped)
            return;
    }
    // So is a subject list being built from the lines about to go.
    if (!StopSubjectList(window))
        return;
    // Step 2: the position in the forum shown so far is saved by BeginLoad.
    invalidate(window.hwndClient);
    const std::string& commandLineFile = Process().commandLineFile;
    const bool onDirectory = !commandLineFile.empty() && commandLineFile.back() == '\\';
    // Three outcomes follow. NotLoaded disables the commands that need a forum, FullRead starts
    // the reader with nothing to place yet, and otherwise the top append is already in, so the
    // view is placed and painted before the reader starts.
    const browser::LoadStart start = browser::BeginLoad(d, path, onDirectory);
    SubjectListAfterLoad(window);
    if (start == browser::LoadStart::NotLoaded) {
        EnableFileCommands(window, false);
        RefreshView(window);
        return;
    }
    EnableFileCommands(window, true);
    RenameWindowItem(window);
    if (start == browser::LoadStart::FullRead) {
        PostAnalyse(window);
        RefreshView(window);
        return;
    }
    // The top append is in: show it before the rest is read.
    if (browser::PositionAtLastViewed(d) == 0)
        d.TopLine = 0;
    browser::SetOneAppendView(d, d.OneAppend != 0);
    RefreshView(window);
    updateWindow(window.hwndClient); // shown now, not after the rest is read
    PostAnalyse(window);
}

void FirstChunk(BrowseWindow& window, int readNumber) {
    // Both tests are needed: the number tells a stale report of an earlier read from one of the
    // present read, and the state tells whether that read is still going on.
    BrowserWindowData& d = window.data;
    // Only the first chunk of the read in progress counts: a report that
    // arrives after its read ended would move a positioned view back.
    if (readNumber != window.readNumber.load() ||
        d.AnalysisState.load() != browser::kAnalysisFullRead)
        return;
    browser::OnFirstChunk(d);
    browser::SetOneAppendView(d, d.OneAppend != 0);
    RefreshView(window);
}

// OnAnalysed decides what the end of a read means. Stopped returns without drawing, ReadAgain
// queues another pass, and the other two may place the view; all but Stopped end in RefreshView.
void Analysed(BrowseWindow& window, browser::ReadResult last) {
    BrowserWindowData& d = window.data;
    switch (browser::OnAnalysed(d, last)) {
    case browser::AnalysedOutcome::Stopped:
        return;
    case browser::AnalysedOutcome::ReadAgain:
        PostAnalyse(window);
        break;
    case browser::AnalysedOutcome::PositionNow:
        if (browser::PositionAtLastViewed(d) == 0)
            d.TopLine = d.FirstLine;
        browser::SetOneAppendView(d, d.OneAppend != 0);
        break;
    case browser::AnalysedOutcome::Completed:
        if (browser::CompleteDeferredPositioning(d) == 1)
            browser::SetOneAppendView(d, d.OneAppend != 0);
        break;
    }
    RefreshView(window);
}

// --- Drops -----------------------------------------------------------------------------------

void DropList(BrowseWindow& window, MsgParam block) {
    const char* text = toPointer<const char>(block);
    if (text == nullptr)
        return;
    // Parsed before FreeMessageBlock, as both the text and its size come from the block.
    const std::vector<browser::DropEntry> entries =
        browser::ParseDropList(text, MessageBlockSize(block));
    FreeMessageBlock(block);
    // Read once, so letting go of Shift during the loop cannot split the entries between this
    // window and new ones.
    const bool intoThisWindow = (keyboardModifiers() & keyflag::Shift) != 0;
    for (const browser::DropEntry& entry : entries) {
        const std::optional<std::string> path =
            browser::ResolveDropEntry(entry, browser::ControlData().ForaServerPath, window.ui);
        if (!path)
            continue;
        BrowseWindow* target = &window;
        if (!intoThisWindow) {
            const Window client = CreateBrowseWindow();
            if (client == kNoWindow)
                return;
            target = WindowOf(client);
        }
        // The name is set at once although the load is only queued. A path longer than the array
        // is cut here, but PostLoad still gets it whole.
        std::snprintf(target->data.FileName, sizeof target->data.FileName, "%s", path->c_str());
        if (entry.isForum) {
            target->data.OneAppend = 1;
            SyncMenuStates(*target);
        }
        // With Shift and several entries each load is queued for the same window, one after
        // another, so the last one stays.
        PostLoad(*target, *path);
        activateWindow(target->hwndFrame);
    }
}

void OpenForum(BrowseWindow& window, MsgParam block) {
    const char* name = toPointer<const char>(block);
    if (name == nullptr)
        return;
    // The name is turned into the same kind of block a drop delivers and posted to this window, so
    // opening goes through DropList with its Shift test and new window. The list is built before
    // the block holding the name is freed.
    const std::vector<char> list = browser::OpenForumBlock(name);
    FreeMessageBlock(block);
    const auto bytes = std::as_bytes(std::span<const char>(list));
    if (PostDesktopMessage(DesktopIdOf(window.hwndClient), UM_DROPLIST, bytes, 0) !=
        RegistryResult::Ok)
        ShowStringMessage(window.hwndFrame, 1, nullptr);
}

} // namespace

// Call it after OneAppend is set directly, as DropList does; scrolling across appends and copying
// an append are offered only in the one-append view.
void SyncMenuStates(BrowseWindow& window) {
    const Window menu = frameMenu(window.hwndFrame);
    const bool one = window.data.OneAppend != 0;
    checkMenuItem(menu, CMD_ONE_APPEND, one);
    enableMenuItem(menu, CMD_SCROLL_ACROSS, one);
    enableMenuItem(menu, CMD_COPY_APPEND, one);
}

// A command passes several gates in turn: button ids are turned into commands, unavailable and
// disabled ones are refused, then the find and compose handlers may claim it by returning true. In
// the last switch, break leads to RefreshView at the end and return skips it, so a new case that
// changes the view must break.
void HandleCommand(BrowseWindow& window, int command) {
    BrowserWindowData& d = window.data;
    // Buttons stand for their commands.
    switch (command) {
    case ID_NEXT:
        command = CMD_NEXT_APPEND;
        break;
    case ID_PREV:
        command = CMD_PREVIOUS_APPEND;
        break;
    case ID_REF_FORWARD:
        command = CMD_RETURN_REFERENCE;
        break;
    case ID_REF_BACK:
        command = CMD_FOLLOW_REFERENCE;
        break;
    case ID_HOME_BUTTON:
        HomeButton(window);
        return;
    case ID_DRAG_BUTTON:
        // A plain click does nothing; dragging is handled by the procedure that InstallAppendDrag
        // puts on the button.
        return;
    default:
        break;
    }
    if (!CommandAvailable(command))
        return;
    const Window menu = frameMenu(window.hwndFrame);
    // An accelerator can bring a command whose menu item is disabled, so the state is asked here.
    // A command that has no menu item passes.
    if (menuItemExists(menu, command) && !isMenuItemEnabled(menu, command))
        return;
    if (command < CMD_WINDOW_FIRST)
        browser::ShowMessage(d, "");
    if (FindAndMarkCommand(window, command))
        return;
    if (ComposeCommand(window, command))
        return;

    switch (command) {
    case CMD_VIEW_ANOTHER_FILE:
        FileDialog(window);
        return;
    case CMD_NEW_WINDOW:
        NewWindowCommand();
        return;
    case CMD_CLOSE:
        CloseBrowseWindow(window);
        return;
    case CMD_EXIT:
        ExitCommand(window);
        return;
    case CMD_SCROLL_TO_FOUND:
        browser::MakeCurLineVisible(d);
        break;
    case CMD_LINE_NUMBERS:
        FlipFlag(window, browser::kFlagLineNumbers, CMD_LINE_NUMBERS, true);
        d.TextWidth = browser::TextWidthOf(d); // the numbers widen every line
        browser::PlaceFoundText(d);
        break;
    case CMD_BEEP:
        FlipFlag(window, browser::kFlagNoBeep, CMD_BEEP, false);
        return;
    case CMD_SCROLL_ACROSS:
        FlipFlag(window, browser::kFlagScrollAcrossAppends, CMD_SCROLL_ACROSS, true);
        return;
    case CMD_NEW_FORUM_ON_LAST:
        FlipFlag(window, browser::kFlagNewForumOnLastAppend, CMD_NEW_FORUM_ON_LAST, true);
        return;
    case CMD_AUTO_REFRESH:
        FlipAutoRefresh(window);
        return;
    case CMD_SET_COLOURS:
        if (ColoursDialog(window) != 1)
            return;
        break;
    case CMD_SET_FONTS:
        if (FontDialog(window) != 1)
            return;
        CreateWindowFont(window);
        UpdateScrollAndStatus(window);
        browser::PlaceFoundText(d);
        break;
    case CMD_PRODUCT_INFO:
        ProductInfoBox(window.hwndFrame, 0);
        return;
    case CMD_LIST_REGISTERED:
        ListRegisteredCommand(window);
        return;
    case CMD_SET_PROFILE_FILE:
        ProfileFileDialog(window.hwndFrame, false);
        return;
    case CMD_SET_DEFAULTS:
        DefaultsDialog(window);
        return;
    case CMD_SAVE_SETTINGS:
        SaveWindowSettings(window);
        return;
    case CMD_PREVIOUS_APPEND:
        browser::PreviousAppend(d);
        break;
    case CMD_NEXT_APPEND:
        browser::NextAppend(d);
        break;
    case CMD_FOLLOW_REFERENCE:
        browser::FollowRefMessage(d, false);
        break;
    case CMD_RETURN_REFERENCE:
        browser::FollowRefMessage(d, true);
        break;
    case CMD_SUBJECT_FORWARD:
    case CMD_SUBJECT_BACKWARD:
        if (d.LinesShown >= 2)
            browser::FollowSubject(d, command == CMD_SUBJECT_BACKWARD);
        break;
    case CMD_BEGINNING:
        browser::GoToBeginning(d);
        break;
    case CMD_END:
        browser::GoToEnd(d);
        break;
    case CMD_GO_TO_LINE:
        GoToLineCommand(window);
        return;
    case CMD_SUBJECT_LIST:
        SubjectListCommand(window);
        return;
    case CMD_PRINT_FORUM:
        PrintForumCommand(window);
        return;
    case CMD_PRINT_APPEND:
        PrintAppendCommand(window);
        return;
    case CMD_REFRESH:
        // The reload is queued with a copy of the name, so d.FileName may be overwritten while
        // LoadFile still uses the path.
        if (browser::RefreshNeedsReload(d))
            PostLoad(window, d.FileName);
        return;
    case CMD_ONE_APPEND:
        // Passes the opposite of the present mode: 0 turns the one-append view on and anything
        // else turns it off.
        browser::SetOneAppendView(d, d.OneAppend == 0);
        break;
    case CMD_DOWNLOAD:
        DownloadCommand(window);
        return;
    case CMD_SEND_APPENDS:
        SendAppendsCommand(window);
        return;
    case CMD_EXTENDED_HELP:
    case CMD_HELP_FOR_HELP:
    case CMD_KEYS_HELP:
    case CMD_HELP_INDEX:
        HelpCommand(window, command);
        return;
    default:
        if (command >= CMD_WINDOW_FIRST && command <= CMD_WINDOW_LAST)
            ChooseWindowItem(command);
        return;
    }
    RefreshView(window);
}

MsgResult HandleBrowserMessage(BrowseWindow& window, Msg message, MsgParam mp1, MsgParam mp2) {
    BrowserWindowData& d = window.data;
    switch (message) {
    case UM_LOADFILE: {
        // Takes ownership from PostLoad, so the string is freed on each way out, also when
        // LoadFile gives up early.
        std::unique_ptr<std::string> path(toPointer<std::string>(mp1));
        if (path)
            LoadFile(window, *path);
        return 0;
    }
    case UM_GOTOAPPEND: {
        const int result = browser::GotoAppend(d, lowByte(mp1) == 1, lowByte(mp2) == 1);
        RefreshView(window);
        return result;
    }
    case UM_FOLLOWSUBJECT: {
        // Fewer than two lines shown gives -1 without calling FollowSubject, the same limit the
        // menu command keeps.
        const int result = d.LinesShown >= 2 ? browser::FollowSubject(d, mp1 == 1) : -1;
        RefreshView(window);
        return result;
    }
    case UM_FOLLOWREF: {
        const int result = browser::FollowRefMessage(d, mp1 == 1);
        RefreshView(window);
        return result;
    }
    case UM_FIRSTCHUNK:
        FirstChunk(window, static_cast<int>(mp2));
        return 0;
    case UM_ANALYSED:
        Analysed(window, static_cast<browser::ReadResult>(mp1));
        return 0;
    case UM_DROPQUERY:
        // Answers yes wherever the pointer is; DropList sorts out later which entries can be
        // opened.
        return 1;
    case UM_DROPLIST:
        DropList(window, mp1);
        return 0;
    case UM_OPENFORUM:
        OpenForum(window, mp1);
        return 0;
    default:
        return 0;
    }
}

} // namespace talvorn
