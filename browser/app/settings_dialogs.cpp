// The start-up dialogs: the profile file name (453), the installation
// defaults (700) and the directory creation they use.

#include "browser/app/app_ids.h"
#include "browser/app/app_resources.h"
#include "browser/app/browse_window.h"
#include "browser/core/settings.h"
#include "platform/dosfs.h"
#include "platform/profile.h"
#include "winsys/dialog.h"
#include "winsys/help.h"
#include "winsys/msgbox.h"

#include <cstdio>
#include <map>

namespace talvorn {

using namespace winsys;
using browser::WindowSettings;

namespace {

// The two limits go to the entry fields as their text limits and are used again when the text is
// read back, so a change to one affects both typing and reading.
constexpr int kProfileEntryLimit = 255;
constexpr int kDefaultsEntryLimit = 79;
constexpr std::size_t kMaxDirectoryPath = 255;
// Length of a root such as "C:\". MakeDirectory strips trailing backslashes only from longer
// names, because "C:" without its backslash no longer names the root.
constexpr std::size_t kDriveRootLength = 3;

// --- ProfileFileDialog ----------------------------------------------------------------

bool profileWarn = false;

// InitDialog returns 1 after placing the focus itself, while DefaultsProc, which leaves the focus
// alone, returns 0. "Set" ends the dialog with 1 only once the profile file has been accepted;
// "Cancel" ends it with 0. ProfileFileDialog passes on that distinction.
MsgResult ProfileFileProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    browser::ProcessSettings& settings = browser::Settings();
    switch (message) {
    case msg::InitDialog: {
        CentreDialog(dialog);
        sendItem(dialog, ID_PROFILE_ENTRY, msg::EntrySetTextLimit, kProfileEntryLimit);
        std::string name = settings.ProfileFileName;
        if (name.empty())
            name = Process().programDirectory + "TALVORN.INI";
        if (profileWarn) {
            alarm(Alarm::Error);
            setItemText(dialog, ID_PROFILE_MESSAGE,
                        "Couldn't open the .ini file or it hasn't been specified yet.");
        } else {
            setItemText(dialog, ID_PROFILE_MESSAGE, "");
        }
        setItemText(dialog, ID_PROFILE_ENTRY, name);
        // The whole name is selected, so the first key typed replaces it.
        sendItem(dialog, ID_PROFILE_ENTRY, msg::EntrySetSelection,
                 makeParam(0, static_cast<int>(name.size())));
        setFocus(item(dialog, ID_PROFILE_ENTRY));
        return 1;
    }
    case msg::Command:
        if (lowWord(mp1) == ID_SET) {
            const std::string name = itemText(dialog, ID_PROFILE_ENTRY, kProfileEntryLimit + 1);
            // SetProfileFile is the only check of the name. When it fails the dialog stays open
            // with the typed text in place, ready to be corrected.
            if (browser::SetProfileFile(settings, name) != platform::kOk) {
                alarm(Alarm::Error);
                setItemText(dialog, ID_PROFILE_MESSAGE, "Invalid Pathname !");
                setFocus(item(dialog, ID_PROFILE_ENTRY));
                return 0;
            }
            dismissDialog(dialog, 1);
            return 0;
        }
        if (lowWord(mp1) == ID_CANCEL) {
            dismissDialog(dialog, 0);
            return 0;
        }
        break;
    default:
        break;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

// --- DefaultsDialog --------------------------------------------------------------------------

std::map<Window, BrowseWindow*>& DefaultsWindows() {
    // Ties each open defaults dialog to its browse window, since only InitDialog carries the
    // window pointer. InitDialog adds the entry; EndDefaults and Destroy remove it.
    static std::map<Window, BrowseWindow*> windows;
    return windows;
}

// N is deduced from the target array, so the copy is bounded by the field itself as well as by the
// entry limit, and it always ends in a null. A 40-byte field, for example, takes at most 39
// characters. The text goes through "%s" so that a percent sign in a name is copied as it is.
template <std::size_t N> void CopyWord(char (&target)[N], const std::string& text) {
    std::snprintf(target, N, "%s", text.substr(0, kDefaultsEntryLimit).c_str());
}

// The stored values are read into the window's own settings first, and the fields are then filled
// from those. This happens as the dialog opens, so "Cancel" does not bring back what the settings
// held before.
void FillDefaults(Window dialog, BrowseWindow& window) {
    WindowSettings& s = window.data.settings;
    browser::ReadDefData(s);
    s.ConnectionType = static_cast<int16_t>(browser::ReadConnect());
    const std::string signature = browser::ReadSigLine();
    // The table holds bare pointers into the settings and into signature, so that string must stay
    // alive and unchanged until the loop is done.
    const std::pair<int, const char*> fields[] = {{ID_DEFAULTS_EDITOR, s.EditorSpec},
                                                  {ID_DEFAULTS_APPEND_DIR, s.AppendDir},
                                                  {ID_DEFAULTS_SIGNATURE, signature.c_str()},
                                                  {ID_DEFAULTS_FORA_DIR, s.ForaDir}};
    for (const auto& [id, value] : fields) {
        sendItem(dialog, id, msg::EntrySetTextLimit, kDefaultsEntryLimit);
        if (value[0] != '\0')
            setItemText(dialog, id, value);
    }
    // Only 1 means TAVTERM; any other stored value checks Emulink.
    sendItem(dialog, s.ConnectionType == 1 ? ID_DEFAULTS_TAVTERM : ID_DEFAULTS_EMULINK,
             msg::ButtonSetCheck, 1);
}

// DEFDATA keeps the three names as blank-separated words, so a name with a
// blank inside would come back cut in two at the next start.
bool HasInnerBlank(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    const std::size_t last = text.find_last_not_of(' ');
    // Outer blanks do not count. For "a b" the first blank from the start of the word is at 1,
    // before the last character at 2, so the result is true. For " ab " it is at 3, past the last
    // character at 2, so the result is false. With no blank at all find gives npos, which is
    // larger than any position.
    return text.find(' ', first) < last;
}

// False, with a message and the field in focus, when one of the names
// DEFDATA keeps has a blank inside.
bool NamesAreSingleWords(Window dialog) {
    // The signature is not checked: it is stored apart from these names, by WriteSigLine, and may
    // contain blanks.
    for (int id : {ID_DEFAULTS_EDITOR, ID_DEFAULTS_APPEND_DIR, ID_DEFAULTS_FORA_DIR}) {
        const std::string text = itemText(dialog, id, kDefaultsEntryLimit);
        if (!HasInnerBlank(text))
            continue;
        char message[256];
        std::snprintf(message, sizeof message,
                      "%s has a blank in it.  TALVORN cannot keep a name with blanks; please "
                      "enter one without.",
                      text.c_str());
        ShowError(dialog, message);
        setFocus(item(dialog, id));
        return false;
    }
    return true;
}

// Applies the fields to the window, then to the profile, then to the process defaults. An empty
// editor or directory field leaves the old value standing, whereas the signature is written even
// when empty.
void SetDefaults(Window dialog, BrowseWindow& window) {
    WindowSettings& s = window.data.settings;
    const std::string editor = itemText(dialog, ID_DEFAULTS_EDITOR, kDefaultsEntryLimit);
    const std::string appendDir = itemText(dialog, ID_DEFAULTS_APPEND_DIR, kDefaultsEntryLimit);
    const std::string signature = itemText(dialog, ID_DEFAULTS_SIGNATURE, kDefaultsEntryLimit);
    const std::string foraDir = itemText(dialog, ID_DEFAULTS_FORA_DIR, kDefaultsEntryLimit);

    // The old type is kept so that the restart message appears only on a real change, not each
    // time "Set" is pressed.
    const int before = s.ConnectionType;
    s.ConnectionType =
        sendItem(dialog, ID_DEFAULTS_TAVTERM, msg::ButtonQueryCheck) == 1 ? int16_t{1} : int16_t{0};
    if (s.ConnectionType != before) {
        ShowError(dialog, s.ConnectionType == 1
                              ? "You have changed the connection setting from Emulink to TAVTERM.  "
                                "You will need to close TALVORN and restart it, so that the "
                                "correct communication DLL can be loaded."
                              : "You have changed the connection setting from TAVTERM to Emulink.  "
                                "You will need to close TALVORN and restart it, so that the "
                                "correct communication DLL can be loaded.");
    }
    if (!editor.empty()) {
        // A missing editor does not stop the other settings: TALVORN.EXE is stored in its place
        // and stands for the built-in editor.
        if (!platform::PathExists(editor)) {
            CopyWord(s.EditorSpec, "TALVORN.EXE");
            char text[256];
            std::snprintf(text, sizeof text,
                          "%s not found.  TALVORN will use built-in editor to edit appends.",
                          editor.c_str());
            ShowError(dialog, text);
        } else {
            CopyWord(s.EditorSpec, editor);
        }
    }
    // Results 0 and 1 both keep the name, so a directory the user declined to create is still
    // stored. A larger result, a failed creation, leaves the old value. MakeDirectory trims its
    // own copy, so the name is stored as typed.
    if (!appendDir.empty() && MakeDirectory(dialog, appendDir, true) <= 1)
        CopyWord(s.AppendDir, appendDir);
    if (!foraDir.empty() && MakeDirectory(dialog, foraDir, false) <= 1)
        CopyWord(s.ForaDir, foraDir);

    browser::WriteDefData(s);
    browser::WriteSigLine(signature);
    browser::WriteConnect(s.ConnectionType);

    // Windows opened later start from these values too.
    WindowSettings& defaults = browser::Settings().Defaults;
    // Copied field by field, so the other settings in the defaults stay as they are.
    CopyWord(defaults.EditorSpec, s.EditorSpec);
    CopyWord(defaults.AppendDir, s.AppendDir);
    CopyWord(defaults.ForaDir, s.ForaDir);
    defaults.ConnectionType = s.ConnectionType;
}

// This dialog comes from loadDialog, so it is destroyed here as well as dismissed;
// ProfileFileProc, run by runDialog, only dismisses.
void EndDefaults(Window dialog) {
    DefaultsWindows().erase(dialog);
    dismissDialog(dialog, 0);
    destroyWindow(dialog);
}

MsgResult DefaultsProc(Window dialog, Msg message, MsgParam mp1, MsgParam mp2) {
    switch (message) {
    case msg::InitDialog: {
        auto* window = toPointer<BrowseWindow>(mp2);
        DefaultsWindows()[dialog] = window;
        if (Process().help != nullptr)
            AssociateHelpInstance(Process().help, dialog);
        if (window != nullptr)
            FillDefaults(dialog, *window);
        CentreDialog(dialog);
        return 0;
    }
    case msg::Command: {
        // Looked up with find, because operator[] would add an empty entry for an unknown dialog.
        auto found = DefaultsWindows().find(dialog);
        BrowseWindow* window = found != DefaultsWindows().end() ? found->second : nullptr;
        if (lowWord(mp1) == ID_SET) {
            if (!NamesAreSingleWords(dialog))
                return 0; // the dialog stays for a name without blanks
            if (window != nullptr && WindowOf(window->hwndClient) == window)
                SetDefaults(dialog, *window);
            EndDefaults(dialog);
            return 0;
        }
        if (lowWord(mp1) == ID_CANCEL) {
            EndDefaults(dialog);
            return 0;
        }
        break;
    }
    case msg::Help: {
        HelpHandle help = Process().help;
        // Matters only when there is no help instance: the Help button then shows string message
        // 14, and a help request from elsewhere shows the error text.
        const bool button = lowWord(mp1) == ID_DEFAULTS_HELP;
        if (help != nullptr)
            ShowHelpPanel(help, HELP_DEFAULTS, dialog);
        else if (button)
            ShowStringMessage(dialog, 14, nullptr);
        else
            ShowError(dialog, "Unable to locate TALVORN.HLP");
        return 0;
    }
    case msg::Close:
        EndDefaults(dialog);
        return 0;
    case msg::Destroy:
        // Covers a dialog destroyed without passing through EndDefaults. After EndDefaults the
        // entry is already gone, and erasing a missing key does nothing.
        DefaultsWindows().erase(dialog);
        break;
    default:
        break;
    }
    return defaultDialogProc(dialog, message, mp1, mp2);
}

} // namespace

int ProfileFileDialog(Window owner, bool warn) {
    // Must be set before runDialog, since InitDialog reads it to choose the message and the alarm.
    profileWarn = warn;
    const MsgResult result =
        runDialog(kDesktopWindow, owner, ProfileFileProc, Resources(), DLG_PROFILE_FILE);
    return result == 1 ? 1 : 0;
}

// Returns while the dialog is still open, or kNoWindow when it could not be loaded. The window's
// address reaches DefaultsProc as mp2 of InitDialog.
Window DefaultsDialog(BrowseWindow& window) {
    const Window dialog = loadDialog(kDesktopWindow, window.hwndFrame, DefaultsProc, Resources(),
                                     DLG_DEFAULTS, &window);
    if (dialog != kNoWindow) {
        showWindow(dialog, true);
        activateWindow(dialog);
    }
    return dialog;
}

// Returns 0 when the directory exists or was created, 1 when the user declines, and otherwise the
// code of the failed creation. An existing directory becomes the current one and returns at once,
// so "\POSTED" is attempted only below a directory created here.
int MakeDirectory(Window owner, std::string directory, bool alsoPosted) {
    // Step 1: no trailing blanks, and no trailing "\" unless it is a root.
    while (!directory.empty() && directory.back() == ' ')
        directory.pop_back();
    if (directory.size() > kDriveRootLength)
        while (!directory.empty() && directory.back() == '\\')
            directory.pop_back();
    // Step 2: it exists when it can be made the current directory.
    if (platform::ChangeDir(directory) == platform::kOk)
        return 0;
    // Step 3: ask.
    char text[512];
    std::snprintf(text, sizeof text, "Directory %s does not exist.  Create it?", directory.c_str());
    if (messageBox(owner, text, "Create Directory?", mb::YesNo | mb::SystemModal | mb::NoIcon) !=
        mbid::Yes)
        return 1;
    // Step 4: create it.
    platform::Rc rc = platform::MakeDir(directory);
    if (rc != platform::kOk) {
        std::snprintf(text, sizeof text, "Unable to create directory %s; rc= %d", directory.c_str(),
                      static_cast<int>(rc));
        ShowError(owner, text);
        return static_cast<int>(rc);
    }
    if (!alsoPosted)
        return 0;
    // Step 5: its "\POSTED" sub-directory.
    std::string posted = (directory + "\\POSTED").substr(0, kMaxDirectoryPath);
    rc = platform::MakeDir(posted);
    // The parent directory stays when only "\POSTED" fails, but the code is still returned.
    if (rc != platform::kOk) {
        std::snprintf(text, sizeof text, "Unable to create directory %s; rc= %d", posted.c_str(),
                      static_cast<int>(rc));
        ShowError(owner, text);
    }
    return static_cast<int>(rc);
}

} // namespace talvorn
