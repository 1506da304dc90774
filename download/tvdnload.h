#pragma once
// TVDNLOAD, the download program: dialog 300 lists the fora that changed on
// the host since they were last downloaded (List asks the host afresh) and
// downloads the selected ones into the fora directory (Download).  All host
// work runs on the dialog's thread; Cancel (or F3) stops it.
//
//   TVDNLOAD list-directory fora-directory host-user-id host-disk
//            [host-type [terminal-type]]
//
// Exit codes: 0 closed; 97 no HLLAPI library; 98 too few arguments.

#include "winsys/help.h"
#include "winsys/resources.h"
#include "winsys/types.h"

#include <string>
#include <vector>

namespace download {

inline constexpr int DLG_TVDNLOAD = 300;
inline constexpr int ICON_TVDNLOAD = 301;
inline constexpr int CMD_ABOUT = 302;
inline constexpr int ID_STATUS = 310;
inline constexpr int ID_SESSION_GROUP = 320;
inline constexpr int ID_FIRST_SESSION = 321; // "- A" ... "- F": 321 to 326
inline constexpr int ID_SELECT_TEXT = 256;
inline constexpr int ID_FORA_LIST = 330;
inline constexpr int CMD_LIST = 350;
inline constexpr int CMD_DOWNLOAD = 352;
inline constexpr int CMD_CANCEL = 354;
inline constexpr int ID_UPDATE = 360;
inline constexpr int ID_REFRESH = 361;
inline constexpr int CMD_HELP = 1998;
inline constexpr int HELP_TABLE = 1999;
inline constexpr int HELP_DOWNLOAD = 2015;

inline constexpr int kExitBindFailure = 97;
inline constexpr int kExitTooFewArguments = 98;

inline constexpr const char* kTitle = "TVDNLOAD";
inline constexpr const char* kHelpLibrary = "TVDNLOAD.HLP";
inline constexpr const char* kNoHelpText = "Unable to locate TVDNLOAD.HLP";

const winsys::ResourceModule& Resources();

// Takes the program directory (ending in '\') and the command-line
// arguments into the exchange settings.  False with fewer than four.
bool TakeArguments(const std::string& programDirectory, const std::vector<std::string>& arguments);

// Loads dialog 300 as a top-level window, titled "TVDNLOAD", with its system
// menu items and keys; the dialog lists what the list files already hold.
winsys::Window CreateDownloadDialog();

// Creates the help instance (false, after saying so, when the library is
// missing) and frees it.
bool CreateDownloadHelp();
void DestroyDownloadHelp();
winsys::HelpInstance* DownloadHelp();

// The whole program: start, message loop, end.
int TvdnloadMain(int argc, char** argv);

} // namespace download
