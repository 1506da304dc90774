#pragma once
// tvforum: a small command-line program over the browser core.  Each
// command is a function of its arguments (after the command word) that
// writes plain lines to out and messages to err and returns the exit code.

#include "browser/core/reader_load.h"
#include "browser/core/ui_sink.h"
#include "browser/core/window_data.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace tvforum {

inline constexpr int kExitOk = 0;     // done (find: at least one line found)
inline constexpr int kExitFailed = 1; // the forum or profile could not be used, or nothing found
inline constexpr int kExitUsage = 2;  // wrong command line

using Arguments = std::vector<std::string>;
using CommandFunction = int (*)(const Arguments& args, std::ostream& out, std::ostream& err);

struct Command {
    const char* name;
    const char* usage;   // the arguments, as --help shows them
    const char* summary; // one line for --help
    CommandFunction run;
};

// A DOS path for a command-line path: "X:..." is taken as it is, anything
// else as a host path.  Empty when no drive holds it.
std::string DosPathArgument(const std::string& argument);

// A forum loaded whole, as a window would hold it, with what its UI showed.
struct LoadedForum {
    std::unique_ptr<browser::BrowserWindowData> window =
        std::make_unique<browser::BrowserWindowData>();
    browser::RecordingUiSink ui;
    browser::LoadOutcome outcome;
};

// Loads a forum given on the command line; on failure writes the reason to
// err and returns nullptr.  Error boxes of the load (e.g. "File %s is too
// big!") are written to err; the forum stays usable.
std::unique_ptr<LoadedForum> LoadForumArgument(const std::string& argument, std::ostream& err);

// Text of the forum (PC code page) for the terminal, and back.
std::string ForTerminal(std::string_view text);
std::string FromTerminal(std::string_view text);

// Commands of this file.
int CommandInfo(const Arguments& args, std::ostream& out, std::ostream& err);
int CommandAppends(const Arguments& args, std::ostream& out, std::ostream& err);
int CommandFind(const Arguments& args, std::ostream& out, std::ostream& err);

// Commands of the other tvforum_*.cpp files are declared here.
int CommandSubjects(const Arguments& args, std::ostream& out, std::ostream& err);
int CommandPosition(const Arguments& args, std::ostream& out, std::ostream& err);
int CommandSave(const Arguments& args, std::ostream& out, std::ostream& err);
int CommandReopen(const Arguments& args, std::ostream& out, std::ostream& err);
int CommandRegistered(const Arguments& args, std::ostream& out, std::ostream& err);

} // namespace tvforum
