#pragma once
// The browser's settings in the user profile (application "TALVORNA") and the
// browser's own profile file, whose name is kept there under ForaIniPath.

#include "browser/core/window_data.h"
#include "platform/profile.h"

#include <functional>
#include <string>

namespace browser {

constexpr const char* kSettingsApplication = "TALVORNA";
constexpr int kInitDataNumbers = 18;
constexpr int kMinimumFrameWidth = 150;
constexpr int kMinimumFrameHeight = 100;
constexpr int kProfileNameLength = 255; // ForaIniPath, ForaListPath
constexpr int kDefDataWordLength = 79;  // each word of DEFDATA
constexpr int kSignatureLength = 79;    // SIGLINE
constexpr int kConnectDefault = 1;      // a missing CONNECT counts as TAVTERM

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The process-wide settings state: the default window settings, the
// positions of the registered fora list dialog (and the five numbers kept
// for compatibility), the auto-refresh flags and the browser's profile file.
struct ProcessSettings {
    WindowSettings Defaults;
    int ForaListDlg[4] = {}; // x, y, width, height
    int AvForaListDlg[5] = {};
    bool AutoRefreshAvailFlag = false;
    bool AutoRefreshRegisteredFlag = false;
    std::string ProfileFileName;   // ForaIniPath
    platform::Profile ForaProfile; // closed: no profile file
};

ProcessSettings& Settings();

// The browser's profile file of the process; closed when there is none.
inline platform::Profile& ForaProfile() {
    return Settings().ForaProfile;
}

// Asks the user for the profile file name (the "Set The Profile Filename"
// dialog); returns 1 when a file was opened and remembered.
using ProfileFileDialogFn = std::function<int(bool warn)>;

// Fills the default settings and the dialog positions from the user profile,
// checks the profile file name (running the dialog when it is unusable) and
// chooses the fora server path.
void LoadSettings(ProcessSettings& settings, ScreenSize screen,
                  const ProfileFileDialogFn& profileFileDialog);

// Writes INITDATA, AUTODATA, DEFDATA, SUBJECTDLG, ForaListDlg, AvForaListDlg
// and ForaIniPath.
void SaveSettings(const ProcessSettings& settings);

// The defaults LoadSettings starts from.
WindowSettings DefaultWindowSettings(ScreenSize screen);

// True when a profile file name can be used: the file exists and is a plain
// writable file (not read-only, hidden, a system file or a directory).
bool ProfileFileNameUsable(const std::string& name);

// Opens the browser's profile file by name; kOk or the platform's code.
platform::Rc OpenForaProfile(ProcessSettings& settings, const std::string& name);

// "Set" of the profile file dialog: opens the profile file named and, when
// that works, closes the one open before, remembers the name, writes it to
// ForaIniPath at once and drops the registered fora table of the old file.
// On failure the open profile file stays open and in use.  kOk, or the
// platform's code (kInvalidParameter for an empty name).
platform::Rc SetProfileFile(ProcessSettings& settings, const std::string& name);

// The name the profile file dialog proposes when none is known: the program
// directory (with its trailing "\") and "TALVORN.INI".
std::string ProposedProfileFileName(const std::string& programDirectory);

// DEFDATA "# editor appendDir foraDir": true when present and beginning with
// "#"; the words found (at most 79 characters each) replace those of settings.
bool ReadDefData(WindowSettings& settings);
void WriteDefData(const WindowSettings& settings);

// CONNECT, 2 bytes of raw data; a missing key gives 1.
int ReadConnect();
void WriteConnect(int connectionType);

// SIGLINE, at most 79 characters; empty when missing.
std::string ReadSigLine();
void WriteSigLine(const std::string& signature);

} // namespace browser
