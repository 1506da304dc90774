#pragma once
// The command processor: START and PRINT, child processes, Sleep and
// running work at the lowest thread priority.
//
// Commands are carried out from a program and an argument vector, never
// through a shell, so an argument with blanks, quotes or ';' reaches the
// program as one argument.  Command text is built only to show it in
// messages (StartCommandText, PrintCommandText).
//
// START runs a program in a session of its own (a new host session, so it
// outlives its starter and gets no signals meant for the starter).  Its
// standard input is /dev/null.  A console program (/C) writes its console
// to a log file under $XDG_RUNTIME_DIR/talvorn/, or runs in a terminal
// emulator when TALVORN_TERMINAL names one: the words of TALVORN_TERMINAL
// (split at blanks, never through a shell) come first; a single word gets
// "-e" added, so "xterm" becomes "xterm -e program args", while
// "gnome-terminal --" is used as it stands.
//
// PRINT hands a file to the print command of the port's destination, as
// the devices settings give it: "lp file" with no destination,
// "lp -d NAME file" with one.  The devices settings are the text file
// DevicesConfigPath() ($XDG_CONFIG_HOME/talvorn/devices.conf), one line
// per port: "LPT2 = office_laser"; '#' starts a comment line.

#include "platform/errors.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// The START switches.
struct StartOptions {
    bool foreground = false; // /F: the started session comes to the front
    bool windowed = false;   // /WX: the program runs in a window of its own
    bool console = false;    // /C: a console program whose session ends with it
};

// A started program.  Destroying it (or never asking for it) does not end
// the program; its end is collected in the background so it leaves no
// zombie.  Movable, not copyable.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool isValid() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Host path of the console log of a /C program started without a
    // terminal emulator; empty otherwise.
    const std::string& consoleLog() const { return consoleLog_; }

    // Waits up to timeoutMs (negative: without limit) for the program to
    // end.  kOk with its exit code (128 + signal number when a signal ended
    // it), kTimeout while it still runs, kInvalidHandle when there is no
    // program.
    Rc wait(int timeoutMs, int& exitCode);

    // True while the program runs.
    bool isRunning();

    // Stops watching the program; its end is collected in the background.
    void detach();

private:
    friend Rc StartProgram(const StartOptions&, std::string_view, const std::vector<std::string>&,
                           ChildProcess*);
    friend Rc RunProgram(std::string_view, const std::vector<std::string>&, int, int&);
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = 0;
    std::string consoleLog_;
};

// START [/F] [/WX] [/C] program args...
//
// The program is a DOS path ("C:\TALVORN\TVUPLD.EXE"; NAME.EXE also finds an
// executable "name") or a bare name looked up along PATH.  Returns kOk when
// the program was started, kFileNotFound when it cannot be found,
// kAccessDenied when it is not an executable file, another code when it
// cannot be started.  When child is given it receives the started program.
Rc StartProgram(const StartOptions& options, std::string_view program,
                const std::vector<std::string>& arguments, ChildProcess* child = nullptr);

// Runs a program in this session (standard output and errors shared with
// the caller) and waits up to timeoutMs (negative: without limit) for its
// end.  kOk with its exit code; kTimeout when it still runs (it is then left
// to end by itself); the lookup and start codes of StartProgram.
Rc RunProgram(std::string_view program, const std::vector<std::string>& arguments, int timeoutMs,
              int& exitCode);

// The host path of the program a START would run (the lookup above).
Rc FindProgram(std::string_view program, std::string& hostPath);

// "START /F /WX program arg1 arg2" for messages; arguments with blanks are
// shown in double quotes.
std::string StartCommandText(const StartOptions& options, std::string_view program,
                             const std::vector<std::string>& arguments);

// --- PRINT /B /D:port file

inline constexpr int kPrinterPortCount = 4;        // LPT1 .. LPT4
inline constexpr int kPrintTimeoutMs = 120 * 1000; // longest wait for the print command

// Prints a file (a DOS path) to a port "LPT1".."LPT4" (any case, an optional
// trailing ':').  kOk when the print command ran: its own exit code is then
// in printExitCode (0 printed; the print command's codes are not this
// layer's codes, so they never come back as the result).  Otherwise
// printExitCode is 0 and the result is kInvalidParameter for another port or
// a stored destination the print command could misread, kFileNotFound when
// the file does not exist or when the print command is missing, kTimeout
// when it does not end within kPrintTimeoutMs.
Rc PrintFile(std::string_view port, std::string_view dosFile, int& printExitCode);

// Host path of the devices settings file.
std::string DevicesConfigPath();

// The destination a port prints to; empty for the default destination.
std::string PrinterDestination(std::string_view port);

// Sets the destination of a port in the devices settings; a name that is
// empty after trimming clears it.  kInvalidParameter for an unknown port or
// a name the print command could misread (blanks, control characters, '/',
// '#', a leading '-').
Rc SetPrinterDestination(std::string_view port, std::string_view destination);

// The argument vector PRINT runs for a port and a host file ("lp", "-d",
// NAME, file).  Empty for an unknown port.
std::vector<std::string> PrintCommand(std::string_view port, const std::string& hostFile);

// "PRINT /B /D:LPT1 file" for messages.
std::string PrintCommandText(std::string_view port, std::string_view dosFile);

// --- Other process services

// Suspends the calling thread for ms milliseconds.
void Sleep(unsigned long ms);

// This process's id.
int CurrentProcessId();

// --- Thread priority
//
// A thread's place in the regular priority class is its nice value: 0 the
// regular priority, kLowestPriorityNice the bottom of the class.  A thread
// without the right to raise priorities (most users') can lower its own but
// never climb back, so work meant for the bottom runs on a helper thread
// that is lowered once and ends with the work.

inline constexpr int kLowestPriorityNice = 19;

// The calling thread's nice value.
int ThreadNiceValue();

// Runs work on a helper thread at the bottom of the regular priority class
// and returns when the work has ended; the calling thread waits at its own
// priority, which is the same afterwards.  work must not throw.  When no
// helper can be started (or lowered) the work runs on the calling thread at
// the calling thread's priority, and the result is false.
bool RunAtLowestPriority(const std::function<void()>& work);

} // namespace platform
