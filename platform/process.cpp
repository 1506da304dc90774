/*
 * Finds, starts and waits for host programs, and builds printing on top of that. A name goes
 * through FindProgram to a host path, spawn() starts it without a shell, and the pid ends up in a
 * ChildProcess or with a background reaper. The end of a child is collected by wait(), by a
 * detached thread, or from the unreaped list that the next StartProgram goes through. PrintFile
 * checks port and file, builds an lp command with the destination from the devices settings and
 * runs it with a time limit. Sleep and thread priority helpers come last.
 */
#include "platform/process.h"

#include "platform/dosfs.h"
#include "platform/profile.h" // UserProfilePath: the settings directory

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace platform {

namespace {

constexpr char kExeSuffix[] = ".EXE";
constexpr char kLogDirectoryName[] = "talvorn";
constexpr char kTerminalVariable[] = "TALVORN_TERMINAL";
constexpr char kPrintProgram[] = "lp";
constexpr char kPortPrefix[] = "LPT";
constexpr int kSignalExitBase = 128;

// Polling steps of a wait with a time limit.
constexpr long kFirstPollMs = 1;
// The steps double up to this cap: 1, 2, 4, 8, 16, 20, 20. A short program is noticed quickly and
// a long one costs few wakeups.
constexpr long kLongestPollMs = 20;

std::string trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Changes only a to z, whatever the locale, so the bytes of other characters in a file name stay
// as they are.
std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The name must be longer than the suffix, so stripping it cannot leave an empty name; a file
// called just ".EXE" does not count.
bool endsWithExe(const std::string& name) {
    std::size_t length = std::strlen(kExeSuffix);
    return name.size() > length && upperAscii(name.substr(name.size() - length)) == kExeSuffix;
}

Rc rcFromSpawnError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        return kAccessDenied;
    case ENOEXEC:
    case ELIBBAD:
        return kBadExeFormat;
    case E2BIG:
        return kInvalidParameter;
    default:
        return RcFromErrno(error);
    }
}

// kOk for a regular file this process may execute.
Rc checkExecutable(const std::string& hostPath) {
    struct stat info {};
    if (stat(hostPath.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? kFileNotFound : RcFromErrno(errno);
    }
    // A directory is refused here too, since it can carry execute permission without being a
    // program.
    if (!S_ISREG(info.st_mode) || access(hostPath.c_str(), X_OK) != 0) {
        return kAccessDenied;
    }
    return kOk;
}

// A program in one host directory: the name as given, matched without
// regard to case through the DOS namespace when the directory lies on a
// drive, else exactly; NAME.EXE also as "name".
bool programInHostDirectory(const std::string& directory, const std::string& name,
                            std::string& hostPath) {
    std::string dosDirectory;
    if (DosPathFromHost(directory, dosDirectory) == kOk) {
        std::string candidate;
        if (HostPath(dosDirectory + "\\" + name, candidate) == kOk &&
            checkExecutable(candidate) == kOk) {
            hostPath = candidate;
            return true;
        }
    }
    // Also reached when the DOS lookup found nothing. For "/usr/bin" and "LP.EXE" the tries are
    // "/usr/bin/LP.EXE" and then "/usr/bin/lp".
    std::vector<std::string> names = {name};
    if (endsWithExe(name)) {
        std::string base = name.substr(0, name.size() - std::strlen(kExeSuffix));
        std::transform(base.begin(), base.end(), base.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.push_back(base);
    }
    for (const std::string& candidateName : names) {
        std::string candidate = directory + "/" + candidateName;
        if (checkExecutable(candidate) == kOk) {
            hostPath = candidate;
            return true;
        }
    }
    return false;
}

// A bare program name along PATH: ':'-separated host directories, or
// ';'-separated DOS directories.  The current directory is not searched.
Rc programAlongPath(const std::string& name, std::string& hostPath) {
    const char* path = std::getenv("PATH");
    if (path == nullptr || *path == '\0') {
        return kFileNotFound;
    }
    std::string list = path;
    // One ';' anywhere makes it a DOS list, so the colons in "C:\BIN;D:\TOOLS" are not taken for
    // separators.
    char separator = list.find(';') != std::string::npos ? ';' : ':';
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(separator, start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string entry = trim(std::string_view(list).substr(start, end - start));
        start = end + 1;
        // An empty entry, which a shell would read as the current directory, is passed over.
        if (entry.empty()) {
            continue;
        }
        std::string directory = entry;
        // An entry without a leading slash is translated as a DOS directory; one that cannot be
        // translated is skipped and does not end the search.
        if (entry[0] != '/' && HostPath(entry, directory) != kOk) {
            continue;
        }
        if (programInHostDirectory(directory, name, hostPath)) {
            return kOk;
        }
    }
    return kFileNotFound;
}

// The directory for console logs, created (mode 0700) when missing.
bool consoleLogDirectory(std::string& directory) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base =
        runtime != nullptr && *runtime == '/'
            ? std::string(runtime) + "/" + kLogDirectoryName
            : "/tmp/" + std::string(kLogDirectoryName) + "-" + std::to_string(getuid());
    // Makes the parents in turn: for "/a/b/c" first "/a", then "/a/b". The results are ignored
    // because mkdir also fails for a directory that exists; the check below decides.
    for (std::size_t slash = base.find('/', 1); slash != std::string::npos;
         slash = base.find('/', slash + 1)) {
        mkdir(base.substr(0, slash).c_str(), 0700);
    }
    mkdir(base.c_str(), 0700);
    // Only a directory of our own (not a link someone left in /tmp).
    struct stat info {};
    // lstat does not follow a link, so a link fails S_ISDIR even when it points to a directory.
    if (lstat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        return false;
    }
    directory = base;
    return true;
}

// Creates a new log file "<program>-XXXXXX.log"; the descriptor is close-on-exec.
int createConsoleLog(const std::string& programHostPath, std::string& logPath) {
    std::string directory;
    if (!consoleLogDirectory(directory)) {
        return -1;
    }
    std::string base = programHostPath.substr(programHostPath.find_last_of('/') + 1);
    if (endsWithExe(base)) {
        base.erase(base.size() - std::strlen(kExeSuffix));
    }
    // The program name becomes part of a file name, so other characters turn into '_': "MY
    // PROG.EXE" gives a log "MY_PROG-XXXXXX.log".
    for (char& c : base) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') {
            c = '_';
        }
    }
    std::string pattern = directory + "/" + base + "-XXXXXX.log";
    // mkostemps replaces the X's inside pattern itself, which then holds the real name. The suffix
    // length, 4 for ".log", tells it where the X's end.
    int fd = mkostemps(pattern.data(), static_cast<int>(std::strlen(".log")), O_CLOEXEC);
    if (fd >= 0) {
        logPath = pattern;
    }
    return fd;
}

// The words of TALVORN_TERMINAL, with "-e" after a single word.
std::vector<std::string> terminalWords() {
    std::vector<std::string> words;
    const char* value = std::getenv(kTerminalVariable);
    if (value == nullptr) {
        return words;
    }
    std::string text = value;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t first = text.find_first_not_of(" \t", start);
        if (first == std::string::npos) {
            break;
        }
        std::size_t end = text.find_first_of(" \t", first);
        if (end == std::string::npos) {
            end = text.size();
        }
        words.push_back(text.substr(first, end - first));
        start = end;
    }
    // A value of several words must bring its own option: "xterm" becomes "xterm -e", while "xterm
    // -hold -e" stays as it is.
    if (words.size() == 1) {
        words.push_back("-e");
    }
    return words;
}

// Programs whose end could not be handed to a thread; collected at the
// next start.
std::mutex unreapedMutex;
// Shared by the threads that start or let go of programs; touch it only with unreapedMutex held.
std::vector<pid_t> unreaped;

void reapFinishedLeftovers() {
    std::lock_guard lock(unreapedMutex);
    std::erase_if(unreaped, [](pid_t pid) {
        int status = 0;
        // WNOHANG gives 0 for a program still running, which keeps its pid in the list. ECHILD
        // means the end was collected elsewhere, and the pid would otherwise stay here for good.
        pid_t result = waitpid(pid, &status, WNOHANG);
        return result == pid || (result < 0 && errno == ECHILD);
    });
}

// Collects the end of a program nobody waits for, so it leaves no zombie.
void reapInBackground(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            // A signal can interrupt the wait; giving up then would leave the zombie this thread
            // is there to collect.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread to be had: remember it instead.
        std::lock_guard lock(unreapedMutex);
        unreaped.push_back(pid);
    }
}

// An exit code passes through as it is. Death by a signal gives 128 plus its number, as a shell
// reports it, so signal 9 reads 137.
int exitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return kSignalExitBase + WTERMSIG(status);
    }
    return -1;
}

struct SpawnRequest {
    std::string programHostPath;
    std::vector<std::string> argv; // argv[0] included
    // Puts the program into a session of its own, apart from the caller's controlling terminal.
    bool newSession = false;
    int outputFd = -1; // standard output and errors go here when >= 0
};

// posix_spawn without a shell: stdin from /dev/null, signal state reset.
Rc spawn(const SpawnRequest& request, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);

    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (request.outputFd >= 0) {
        // The copies made by dup2 are not close-on-exec, so the program keeps the log as
        // descriptors 1 and 2 while the original closes at exec.
        posix_spawn_file_actions_adddup2(&actions, request.outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, request.outputFd, STDERR_FILENO);
    }

    // Blocked and ignored signals survive exec, so without these two flags the program would
    // inherit what this process has blocked or ignored.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (request.newSession) {
        flags |= POSIX_SPAWN_SETSID;
    }
    posix_spawnattr_setflags(&attributes, flags);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);

    // posix_spawn wants an array of plain pointers ended by a null. They point into request.argv,
    // which must stay unchanged until the call returns.
    std::vector<char*> argv;
    for (const std::string& argument : request.argv) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // The error comes back as the return value and not in errno. Use pid only when it is 0.
    int error = posix_spawn(&pid, request.programHostPath.c_str(), &actions, &attributes,
                            argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? kOk : rcFromSpawnError(error);
}

// Expects upper case, which normalPort() supplies, and exactly one character behind the prefix, so
// "LPT" and "LPT10" are refused.
bool validPort(const std::string& port) {
    if (port.size() != std::strlen(kPortPrefix) + 1 || port.rfind(kPortPrefix, 0) != 0) {
        return false;
    }
    char number = port.back();
    return number >= '1' && number < '1' + kPrinterPortCount;
}

// "lpt1:" -> "LPT1"; empty when it is not a printer port.
std::string normalPort(std::string_view port) {
    std::string name = upperAscii(trim(port));
    // Just one colon is taken off, so "LPT1::" does not pass as a port.
    if (!name.empty() && name.back() == ':') {
        name.pop_back();
    }
    return validPort(name) ? name : std::string();
}

// A destination the print command takes as one name and never as an option.
bool validDestination(const std::string& name) {
    if (name.empty() || name[0] == '-') {
        return false;
    }
    // Control characters are refused with the blanks; a line break would split the settings line
    // that SetPrinterDestination writes. Bytes from 0x80 up pass because the lambda takes them as
    // unsigned.
    return std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return c <= ' ' || c == 0x7F || c == '/' || c == '#';
    });
}

// An empty argument comes out as a pair of quotes, so it stays visible in the text.
std::string quotedForMessage(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    return "\"" + argument + "\"";
}

} // namespace

// --- ChildProcess

ChildProcess::~ChildProcess() {
    detach();
}

// With pid_ at -1 the source neither waits nor reaps, so one object alone answers for the child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), ended_(other.ended_), exitCode_(other.exitCode_),
      consoleLog_(std::move(other.consoleLog_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        detach();
        pid_ = std::exchange(other.pid_, -1);
        ended_ = other.ended_;
        exitCode_ = other.exitCode_;
        consoleLog_ = std::move(other.consoleLog_);
    }
    return *this;
}

// A negative limit blocks until the program ends, 0 asks once, and a positive one polls, since
// waitpid itself has no time limit.
Rc ChildProcess::wait(int timeoutMs, int& exitCode) {
    exitCode = 0;
    if (pid_ <= 0) {
        return kInvalidHandle;
    }
    // The system hands out a child's status once, so later calls answer from the stored code.
    if (ended_) {
        exitCode = exitCode_;
        return kOk;
    }
    timespec start{};
    // The monotonic clock does not jump when the date is set, which would cut the wait short or
    // stretch it.
    clock_gettime(CLOCK_MONOTONIC, &start);
    long pollMs = kFirstPollMs;
    for (;;) {
        int status = 0;
        pid_t result = waitpid(pid_, &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (result == pid_) {
            ended_ = true;
            exitCode_ = exitCodeOf(status);
            exitCode = exitCode_;
            return kOk;
        }
        // An interrupted waitpid just goes round again; other errors end the wait.
        if (result < 0 && errno != EINTR) {
            // Collected elsewhere: the program has ended, its code is lost.
            ended_ = true;
            exitCode_ = -1;
            exitCode = exitCode_;
            return kGeneralFailure;
        }
        if (result == 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            long elapsedMs =
                (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            // Tested only after waitpid, so a limit of 0 still collects a program that has already
            // ended.
            if (elapsedMs >= timeoutMs) {
                return kTimeout;
            }
            // The last sleep is cut to the time left: with a limit of 50 ms and 47 ms gone it is 3
            // ms and not 20.
            Sleep(static_cast<unsigned long>(std::min(pollMs, timeoutMs - elapsedMs)));
            pollMs = std::min(pollMs * 2, kLongestPollMs);
        }
    }
}

// When the program has ended, this also collects and stores its code, so wait() can still fetch
// it. An empty object counts as not running.
bool ChildProcess::isRunning() {
    int exitCode = 0;
    return wait(0, exitCode) == kTimeout;
}

// Lets go of the program without stopping it. If its end was not seen yet, the pid goes to the
// background reaper; a collected pid must not, since the system may have given it to a new
// process.
void ChildProcess::detach() {
    if (pid_ > 0 && !ended_) {
        reapInBackground(pid_);
    }
    pid_ = -1;
    ended_ = false;
    exitCode_ = 0;
}

// --- START

Rc FindProgram(std::string_view program, std::string& hostPath) {
    hostPath.clear();
    std::string name = trim(program);
    if (name.empty()) {
        return kFileNotFound;
    }
    // Only a bare name goes along PATH. "TOOLS\X" or "C:X" is resolved as a path, and PATH is not
    // tried when that fails.
    if (name.find_first_of(":\\/") == std::string::npos) {
        return programAlongPath(name, hostPath);
    }
    std::string candidate;
    Rc rc = HostPath(name, candidate);
    if (rc != kOk) {
        // A missing directory on the way is reported as a missing program.
        return rc == kPathNotFound ? kFileNotFound : rc;
    }
    rc = checkExecutable(candidate);
    if (rc == kOk) {
        hostPath = candidate;
    }
    return rc;
}

Rc StartProgram(const StartOptions& options, std::string_view program,
                const std::vector<std::string>& arguments, ChildProcess* child) {
    reapFinishedLeftovers();
    SpawnRequest request;
    Rc rc = FindProgram(program, request.programHostPath);
    if (rc != kOk) {
        return rc;
    }
    request.newSession = true;
    // argv[0] is the resolved host path and not the name the caller gave.
    request.argv.push_back(request.programHostPath);
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());

    std::string consoleLog;
    int logFd = -1;
    if (options.console) {
        std::vector<std::string> terminal = terminalWords();
        std::string terminalPath;
        if (!terminal.empty() && FindProgram(terminal[0], terminalPath) == kOk) {
            // The terminal emulator runs the program: words, program, arguments.
            std::vector<std::string> argv = terminal;
            argv[0] = terminalPath;
            // With "xterm" set, program P and argument x, argv becomes: path of xterm, "-e", P, x.
            // The pid handed back is then that of the terminal.
            argv.insert(argv.end(), request.argv.begin(), request.argv.end());
            request.argv = std::move(argv);
            request.programHostPath = terminalPath;
        } else {
            // Without a usable terminal the console goes to a log file.
            logFd = createConsoleLog(request.programHostPath, consoleLog);
            if (logFd < 0) {
                // Without a log the output is dropped and the start goes on. consoleLog stays
                // empty, so the child reports no log.
                logFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
            }
            request.outputFd = logFd;
        }
    }

    pid_t pid = -1;
    rc = spawn(request, pid);
    // The program has its own copies by now, so this descriptor is closed whether or not the start
    // worked.
    if (logFd >= 0) {
        close(logFd);
    }
    if (rc != kOk) {
        // The program did not start, so its empty log is removed.
        if (!consoleLog.empty()) {
            unlink(consoleLog.c_str());
        }
        return rc;
    }
    if (child != nullptr) {
        *child = ChildProcess();
        // The assignment above lets go of any program the caller's object still held and clears
        // ended_, so the new pid starts out as not yet collected.
        child->pid_ = pid;
        child->consoleLog_ = consoleLog;
    } else {
        // Without a ChildProcess nobody will call wait(), so the reaper gets the pid at once.
        reapInBackground(pid);
    }
    return kOk;
}

// Unlike StartProgram, this keeps the program in the caller's session and on the caller's output
// descriptors.
Rc RunProgram(std::string_view program, const std::vector<std::string>& arguments, int timeoutMs,
              int& exitCode) {
    exitCode = 0;
    SpawnRequest request;
    Rc rc = FindProgram(program, request.programHostPath);
    if (rc != kOk) {
        return rc;
    }
    request.argv.push_back(request.programHostPath);
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    pid_t pid = -1;
    rc = spawn(request, pid);
    if (rc != kOk) {
        return rc;
    }
    // After kTimeout the destructor passes the pid to the background reaper: the program runs on,
    // and the caller does not learn its exit code.
    ChildProcess child;
    child.pid_ = pid;
    return child.wait(timeoutMs, exitCode);
}

// Only builds text and starts nothing. With foreground and console set, program "MY APP" and
// argument x give: START /F /C "MY APP" x.
std::string StartCommandText(const StartOptions& options, std::string_view program,
                             const std::vector<std::string>& arguments) {
    std::string text = "START";
    if (options.foreground) {
        text += " /F";
    }
    if (options.windowed) {
        text += " /WX";
    }
    if (options.console) {
        text += " /C";
    }
    text += " " + quotedForMessage(std::string(program));
    for (const std::string& argument : arguments) {
        text += " " + quotedForMessage(argument);
    }
    return text;
}

// --- PRINT

namespace {

constexpr char kDevicesFileName[] = "devices.conf";

// A settings line "LPT2 = name" split into its port and its value; false
// for comments, blank lines and lines without '='.
bool parseDevicesLine(const std::string& line, std::string& port, std::string& value) {
    std::string text = trim(line);
    if (text.empty() || text[0] == '#') {
        return false;
    }
    std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    // A key that is no printer port gives an empty port and so false, which makes
    // SetPrinterDestination keep such a line untouched. Only the first '=' splits; later ones
    // belong to the value.
    port = normalPort(text.substr(0, equals));
    value = trim(std::string_view(text).substr(equals + 1));
    return !port.empty();
}

// A file that cannot be opened gives no lines, like an empty one. Carriage returns are dropped,
// and a last line without a line break still counts.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return lines;
    }
    std::string line;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    std::fclose(file);
    return lines;
}

// Writes the lines under a temporary name and renames it over the file, so
// a failed write leaves the old settings.
Rc writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string directory = path.substr(0, path.find_last_of('/'));
    for (std::size_t slash = directory.find('/', 1); slash != std::string::npos;
         slash = directory.find('/', slash + 1)) {
        mkdir(directory.substr(0, slash).c_str(), 0700);
    }
    mkdir(directory.c_str(), 0700);
    // The temporary file lies beside the target because rename cannot move a file to another file
    // system.
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return RcFromErrno(errno);
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    // A short write counts as a failure. fsync comes before the rename, so the new file does not
    // replace the old one before its data is written out.
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                   fsync(fd) == 0;
    // close() may change errno, so the value is kept first.
    int writeError = errno;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        int error = written ? errno : writeError;
        unlink(temporary.c_str());
        return error == ENOSPC ? kDiskFull : kWriteFault;
    }
    return kOk;
}

} // namespace

std::string DevicesConfigPath() {
    std::string userProfile = UserProfilePath();
    // Keeps everything up to the last slash: "/a/b.ini" gives "/a/devices.conf". Without a slash
    // npos + 1 wraps to 0 and the bare file name remains.
    return userProfile.substr(0, userProfile.find_last_of('/') + 1) + kDevicesFileName;
}

std::string PrinterDestination(std::string_view port) {
    std::string name = normalPort(port);
    if (name.empty()) {
        return {};
    }
    // The last line for a port counts.
    std::string destination;
    for (const std::string& line : readLines(DevicesConfigPath())) {
        std::string linePort;
        std::string value;
        if (parseDevicesLine(line, linePort, value) && linePort == name) {
            // A later "LPT1 =" without a value sets this back to empty, which PrintCommand takes
            // as no "-d" option.
            destination = value;
        }
    }
    return destination;
}

Rc SetPrinterDestination(std::string_view port, std::string_view destination) {
    std::string name = normalPort(port);
    std::string value = trim(destination);
    // An empty destination is valid: it removes the port's lines, and printing then uses lp
    // without "-d".
    if (name.empty() || (!value.empty() && !validDestination(value))) {
        return kInvalidParameter;
    }
    // Keep every other line (comments too); the port gets one line.
    std::vector<std::string> lines;
    for (const std::string& line : readLines(DevicesConfigPath())) {
        std::string linePort;
        std::string lineValue;
        if (!parseDevicesLine(line, linePort, lineValue) || linePort != name) {
            lines.push_back(line);
        }
    }
    if (!value.empty()) {
        lines.push_back(name + " = " + value);
    }
    return writeLines(DevicesConfigPath(), lines);
}

std::vector<std::string> PrintCommand(std::string_view port, const std::string& hostFile) {
    std::string name = normalPort(port);
    if (name.empty()) {
        return {};
    }
    std::vector<std::string> command = {kPrintProgram};
    std::string destination = PrinterDestination(name);
    if (!destination.empty()) {
        // The settings can be edited by hand, so the value is checked again here. A bad one gives
        // an empty command, which PrintFile reports as kInvalidParameter.
        if (!validDestination(destination)) {
            return {};
        }
        command.push_back("-d");
        command.push_back(destination);
    }
    command.push_back(hostFile);
    return command;
}

// kOk only says that lp ran to its end within the limit; whether it accepted the file is in
// printExitCode, so callers need both.
Rc PrintFile(std::string_view port, std::string_view dosFile, int& printExitCode) {
    printExitCode = 0;
    if (normalPort(port).empty()) {
        return kInvalidParameter;
    }
    std::string hostFile;
    if (HostPath(dosFile, hostFile) != kOk) {
        return kFileNotFound;
    }
    struct stat info {};
    if (stat(hostFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return kFileNotFound;
    }
    if (hostFile[0] != '/') {
        return kFileNotFound; // an absolute path is never read as an option
    }
    std::vector<std::string> command = PrintCommand(port, hostFile);
    if (command.empty()) {
        return kInvalidParameter;
    }
    // RunProgram puts in argv[0] itself, so only the words behind the command name are passed on.
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    return RunProgram(command[0], arguments, kPrintTimeoutMs, printExitCode);
}

std::string PrintCommandText(std::string_view port, std::string_view dosFile) {
    return "PRINT /B /D:" + std::string(port) + " " + std::string(dosFile);
}

// --- Other process services

void Sleep(unsigned long ms) {
    // 1500 ms becomes 1 s and 500000000 ns. An interrupted nanosleep writes the time left into
    // remaining, so the loop sleeps just the rest.
    timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

int CurrentProcessId() {
    return static_cast<int>(getpid());
}

// --- Thread priority

int ThreadNiceValue() {
    // -1 is also a real nice value, so only errno, cleared beforehand, tells an error. An error
    // reads as 0.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    return errno == 0 ? nice : 0;
}

// The work gets a thread of its own because a thread without privileges usually cannot raise its
// priority again; the caller's stays as it was. The captured references hold because join() waits
// for the end. work must not throw, since an exception leaving a thread function ends the process.
bool RunAtLowestPriority(const std::function<void()>& work) {
    bool lowered = false;
    std::thread helper;
    try {
        helper = std::thread([&work, &lowered] {
            // On Linux the nice value of a thread id is that thread's alone.
            lowered = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()),
                                    kLowestPriorityNice) == 0;
            work();
        });
    } catch (const std::system_error&) {
        // No thread could be made, so the work is done here at the caller's priority, and false
        // says that it was not lowered.
        work();
        return false;
    }
    helper.join();
    return lowered;
}

} // namespace platform
