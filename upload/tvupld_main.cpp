// TVUPLD's start: the arguments, the program directory, the HLLAPI binding,
// the help instance, dialog 400 and the message loop.

#include "browser/core/host_programs.h"
#include "hostlib/hllapi.h"
#include "hostlib/host_session.h"
#include "hostlib/posting.h"
#include "platform/codepage.h"
#include "platform/dosfs.h"
#include "platform/suite_directory.h"
#include "upload/tvupld.h"
#include "winsys/help.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include <cstdio>
#include <cstring>

#if TVUPLD_BUILT_IN_EDITOR
#include "editor/editor.h"
#endif

namespace upload {
namespace {

constexpr std::size_t kProgramDirectoryLength = 255;

constexpr const char kUsage[] =
    "usage: tvupld [append-path [host-type [terminal-type]]]\n"
    "TVUPLD, the upload and post program: lists the append files of the append\n"
    "directory, lets you pick a 3270 host session and posts the chosen appends\n"
    "to the host conference (each posted file moves into POSTED), views them or\n"
    "erases them.\n"
    "Started without arguments (from the desktop's menu), it takes those Talvorn\n"
    "would pass: the append directory of Talvorn's installation defaults, the host\n"
    "type of TALVORN.CTL and the connection of the defaults.\n"
    "\n"
    "  append-path    the append directory, a DOS path (C:\\APPENDS)\n"
    "  host-type      QZ (default), QUARNET, QUARNETTC or DIALQRN\n"
    "  terminal-type  TAVTERM (the terminal program, through RELAYH32) or EL\n"
    "                 (the communications package, through EMUHLL16)\n"
    "  --help         print this text and end\n";

std::string Upper(std::string text) {
    return platform::ToUpper(text);
}

// A host path on the command line ("/home/u/appends") becomes its DOS path.
std::string AsDosPath(const std::string& argument) {
    std::string dos;
    if (!argument.empty() && argument[0] == '/' &&
        platform::DosPathFromHost(argument, dos) == platform::kOk) {
        return dos;
    }
    return argument;
}

void ShowBox(const char* text) {
    winsys::messageBox(winsys::kDesktopWindow, text, kBoxTitle,
                       winsys::mb::Ok | winsys::mb::Warning | winsys::mb::Moveable);
}

// The directory of the program as the suite sees it (C:\TALVORN\), made the
// current directory.
std::string TakeProgramDirectory() {
    std::string programPath;
    platform::SuiteProgramPath(programPath);
    const std::size_t slash = programPath.rfind('\\');
    std::string directory = programPath.substr(0, slash == std::string::npos ? 0 : slash + 1);
    directory = directory.substr(0, kProgramDirectoryLength);
    hostlib::MakeCurrentDirectory(directory);
    return directory;
}

} // namespace

bool TakeArguments(const std::vector<std::string>& arguments, UploadProgram& program) {
    if (arguments.empty()) {
        return false;
    }
    program.appendPath = AsDosPath(arguments[0]).substr(0, kAppendPathLength);
    if (arguments.size() > 1 && !arguments[1].empty()) {
        program.hostType = Upper(arguments[1]).substr(0, kHostTypeLength);
    }
    if (arguments.size() > 2) {
        program.terminalType = arguments[2].empty() ? std::string("TAVTERM") : Upper(arguments[2]);
        program.terminalType = program.terminalType.substr(0, kTerminalTypeLength);
    }
    return true;
}

bool ArgumentsFromSettings(std::vector<std::string>& arguments) {
    const browser::HostProgramSettings settings = browser::ReadHostProgramSettings();
    if (!settings.defaultsSet || settings.window.AppendDir[0] == '\0') {
        return false;
    }
    arguments = browser::UploadArguments(settings.window, settings.control);
    return true;
}

int TvupldMain(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!winsys::initialise(&argc, argv)) {
        std::fprintf(stderr, "tvupld: no display available\n");
        return 1;
    }
    hostlib::SetMessageBoxTitle(kBoxTitle);
    hostlib::SetHostScreenText(hostlib::kUploadHostScreenText);

    // 1. The arguments.  Started without any (from the desktop's menu), the
    // program takes those Talvorn would give it; the control file is found
    // from the program directory, as Talvorn finds it.
    UploadProgram program;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        TakeProgramDirectory();
        if (!ArgumentsFromSettings(arguments)) {
            ShowBox(kNoAppendDirectoryText);
            winsys::terminate();
            return kTooFewParametersExit;
        }
    }
    if (!TakeArguments(arguments, program)) {
        ShowBox(kTooFewParametersText);
        winsys::terminate();
        return kTooFewParametersExit;
    }
    // 2. The program directory.
    program.programDirectory = TakeProgramDirectory();
    // 3. The HLLAPI library of the terminal type.
    const hostlib::HllapiLibrary library =
        hostlib::LibraryForTerminalType(program.terminalType.c_str());
    if (hostlib::BindHllapi(hostlib::ModuleName(library)) == nullptr) {
        ShowBox(hostlib::kUploadBindFailureText);
        winsys::terminate();
        return hostlib::kHostProgramBindFailureExit;
    }
    // 4.-5. Help, then the dialog.
    winsys::HelpError error = winsys::HelpError::Ok;
    program.help = winsys::CreateHelpInstance(
        winsys::HelpInit{"TVUPLD.HLP", "TvUpld Help", &HelpTable()}, &error);
    if (program.help == nullptr) {
        ShowBox("Unable to locate TVUPLD.HLP");
    }
#if TVUPLD_BUILT_IN_EDITOR
    editor::SetEditorHelp(program.help);
    editor::SetEditorBoxTitle(kBoxTitle);
#endif
    const winsys::Window dialog = OpenUploadDialog(program);
    // 6. The message loop.
    if (dialog != winsys::kNoWindow) {
        winsys::showWindow(dialog, true);
        winsys::activateWindow(dialog);
        winsys::runMessageLoop();
        winsys::destroyWindow(dialog);
    }
    if (program.help != nullptr) {
        winsys::DestroyHelpInstance(program.help);
    }
    hostlib::FreeHllapi();
    winsys::terminate();
    return 0;
}

} // namespace upload
