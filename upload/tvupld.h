#pragma once
// TVUPLD, the upload and post program: a dialog that lists the user's
// append files, lets the user pick a 3270 host session and posts the
// selected appends to the host conference, views them in the built-in
// editor or erases them.  All host work runs on the dialog's thread; the
// Cancel button is watched between host steps.

#include "hostlib/host_session.h"
#include "winsys/help.h"
#include "winsys/resources.h"
#include "winsys/types.h"

#include <string>
#include <vector>

namespace upload {

inline constexpr int kTooFewParametersExit = 98;
inline constexpr const char* kTooFewParametersText =
    "Too few parameters passed to TVUPLD.EXE: Syntax TVUPLD d:\\appendpath hosttype termtype";
inline constexpr const char* kBoxTitle = "TVUPLD";
inline constexpr const char* kNoAppendDirectoryText =
    "TVUPLD was started without parameters, and Talvorn's installation defaults name no append "
    "directory.  Set one in Talvorn (\"Set installation defaults...\"), or start TVUPLD "
    "d:\\appendpath hosttype termtype";

// Limits of the program state.
inline constexpr std::size_t kAppendPathLength = 254;
inline constexpr std::size_t kHostTypeLength = 11;
inline constexpr std::size_t kTerminalTypeLength = 19;
inline constexpr std::size_t kFileSpecLength = 255;

// The program's state (one per process).
struct UploadProgram {
    std::string programDirectory; // ends in '\'
    std::string appendPath;
    std::string hostType = "QZ";
    std::string terminalType; // empty: no argument was given
    hostlib::SessionString session = "       ";
    char sessionLetter = ' ';
    winsys::HelpHandle help = nullptr;
};

// Takes the arguments after the program name: append path, host type,
// terminal type.  False when there is none.
bool TakeArguments(const std::vector<std::string>& arguments, UploadProgram& program);

// The arguments Talvorn starts the program with, from the same settings:
// the append directory of the installation defaults, the host type of the
// control file (found from the current directory) and the connection code.
// False when the defaults name no append directory.
bool ArgumentsFromSettings(std::vector<std::string>& arguments);

const winsys::ResourceModule& Resources();
const winsys::HelpTable& HelpTable();

// Loads dialog 400 for the program (titled "TVUPLD", initialised: session
// buttons, the first list of append files).  The program must outlive it.
winsys::Window OpenUploadDialog(UploadProgram& program);

// Fills list `listId` of the dialog from a file spec (one drive,
// several drives "CD:\X\*.*", all drives "*:\X\*.*" or none); returns the
// number of files added.
int FileSearch(const std::string& fileSpec, winsys::Window dialog, int listId);

// The whole program: arguments, binding, dialog, message loop.
int TvupldMain(int argc, char** argv);

} // namespace upload
