// The terminal stand-in as a process of its own, reached through RELAYH32
// and through the socket library, as the host programs reach it.

#include "platform/dosfs.h"
#include "platform/module.h"
#include "standins/tavterm/wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs tavterm and hllcall as child processes and compares what comes back: return codes, lengths,
// printed text, files and modes. The fixture builds a fresh root directory, maps drive C: into it
// and loads the HLLAPI entry of RELAYH32 into the test process. A test that needs a terminal then
// starts one on that root and waits for its ready line before the first call. Calls go directly
// through the loaded entry or through hllcall, whose output lands in a file that is read once the
// program has ended. Sessions belong to the terminal process, so a session held by one caller is
// in use for the others until that caller disconnects or ends.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Entry = std::uint16_t(std::uint16_t*, char*, std::int16_t*, std::int16_t*);

// Reads the link the kernel keeps for the running executable, so the programs are found beside the
// test binary whatever the working directory is.
fs::path ProgramDirectory() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// A missing or empty file gives an empty string, which lets a caller poll a file that has nothing
// in it yet. Binary mode leaves the CR LF pairs in place for the comparisons.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A program that did not end within this is taken to hang.
constexpr auto kHangLimit = std::chrono::seconds(60);

// Waits for `pid` to end, at most `limit`; a program still running then is
// killed.  The exit status (128 + n after signal n), or -1 when it hung.
int WaitForExit(pid_t pid, std::chrono::steady_clock::duration limit = kHangLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG the call returns 0 as long as the child runs, so the loop can watch the
    // deadline instead of blocking in waitpid.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon; it reaps the child, which
            // would otherwise stay as a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A program killed by SIGKILL, signal 9, gives 128 + 9 = 137. Neither branch can give -1,
    // which stays reserved for a hang.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts a program of the build with its output (stdout and stderr) going
// to `output`.
pid_t Start(std::vector<std::string> args, const fs::path& output) {
    // The vector was passed by value, so the caller keeps the bare program name while this copy
    // gets the full path.
    args[0] = (ProgramDirectory() / args[0]).string();
    std::vector<char*> argv;
    for (std::string& a : args) {
        // The pointers lead into the strings of args, so args must not change between here and the
        // spawn.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they were added: descriptor 1 is opened first,
    // then 2 becomes a duplicate of it. Sharing one file offset keeps the two streams from
    // overwriting each other, and O_TRUNC drops the output of an earlier run under the same file
    // name.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // Passing environ hands on the drive map that SetUp put in TALVORN_DRIVES. The check is an
    // EXPECT because an ASSERT returns without a value and does not compile in a function that
    // returns one.
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a program of the build to its end; what it printed goes to `printed`.
int RunToEnd(const std::vector<std::string>& args, const fs::path& output, std::string& printed) {
    // The output is read after the program ended, so it is complete; after a hang it is whatever
    // was printed before the kill.
    const int status = WaitForExit(Start(args, output));
    printed = ReadText(output);
    return status;
}

// A running tavterm, ready once it said so on its standard output (which
// goes to a file of its own); ended with SIGTERM unless the test kills it.
// A socket file alone does not tell: a killed terminal leaves its own.
class Terminal {
public:
    // The root must exist already, since the child's output file is opened in it. The running
    // number gives two terminals of one test separate files, so the ready line of the first is not
    // taken for that of the second.
    explicit Terminal(const fs::path& root, std::vector<std::string> extra = {})
        : output_(root / ("terminal-" + std::to_string(++started_) + ".out")) {
        std::vector<std::string> args{(ProgramDirectory() / "tavterm").string(),
                                      "--headless",
                                      "--disk",
                                      (root / "disk").string(),
                                      "--fora",
                                      (root / "fora").string(),
                                      "--tool-ms",
                                      "50"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Just standard output is redirected here; error messages of the terminal go where those
        // of the test go.
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // A constructor cannot use ASSERT, so a terminal that did not get ready is recorded as a
        // failure and the test body still runs.
        EXPECT_TRUE(WaitUntilReady()) << "tavterm did not get ready: " << ReadText(output_);
    }
    // Does nothing more when the test has ended the terminal itself, because End then finds pid at
    // -1.
    ~Terminal() { End(SIGTERM); }
    // A terminal that does not end on `signal` within the hang limit is
    // killed, and the status is -1.
    int End(int signal) {
        // Besides making a second End harmless, this keeps -1 and 0 away from kill, where they
        // mean all processes the user may signal and the caller's own process group. The status of
        // the first End is returned again.
        if (pid <= 0) {
            return exitStatus;
        }
        kill(pid, signal);
        exitStatus = WaitForExit(pid);
        pid = -1;
        return exitStatus;
    }
    pid_t pid = -1;
    int exitStatus = -1;

private:
    // Its relay objects and its socket are there once it printed this.
    bool WaitUntilReady() {
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (ReadText(output_).find("tavterm ready\n") == std::string::npos) {
            int status = 0;
            // A terminal that ended early is reaped by this waitpid. Its pid is then forgotten,
            // since the system may give the number to another process that End would signal. After
            // a timeout the pid is kept, so the destructor still ends the process.
            if (pid <= 0 || waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    fs::path output_;
    // Counts on over all tests of the process, so the numbers do not start again with a new
    // fixture.
    static inline int started_ = 0;
};

// The root is removed and built anew before a test, but the terminals and their socket are not
// part of the fixture: a test starts its own, and the module stays loaded while they come and go.
class TavtermProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // XDG_RUNTIME_DIR has to be set before the tests run, as the path is built straight from
        // the pointer getenv returns.
        root = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "tavterm-process";
        fs::remove_all(root);
        fs::create_directories(root / "pc");
        fs::create_directories(root / "fora");
        // The temporary stream closes the file at the end of the statement. The header line is 57
        // bytes with its newline and the text 6, which gives the size 63 expected in the list; the
        // date and time there are those of this header too.
        std::ofstream(root / "fora" / "MYNOTES.FOR")
            << "----- MYNOTES FORUM appended at 10:11:12 on 26/12/01 GMT\nHello\n";
        std::ofstream(root / "fora" / "ABOUT.ANS") << "";
        // Set before the reload, which picks up the new map for this process; child programs get
        // the variable through their environment.
        setenv("TALVORN_DRIVES", ("C=" + (root / "pc").string()).c_str(), 1);
        platform::ReloadDriveMap();
        void* address = nullptr;
        // A fatal failure in SetUp makes the test framework skip the test body, so no test calls
        // through a null hllapi.
        ASSERT_EQ(platform::LoadModuleEntry("RELAYH32", "HLLAPI", relay, address), platform::kOk);
        hllapi = reinterpret_cast<Entry*>(address);
    }

    // Both length and rc go in and come back: a search returns the position it found in length,
    // and a copy takes its start position in rc. The buffer is cleared first so that nothing of an
    // earlier answer can pass for a new one; text must fit in its 3840 bytes.
    std::int16_t Call(std::uint16_t function, const std::string& text, std::int16_t& length,
                      std::int16_t rc = 0) {
        std::memset(data, 0, sizeof data);
        std::memcpy(data, text.data(), text.size());
        hllapi(&function, data, &length, &rc);
        return rc;
    }
    std::int16_t Call(std::uint16_t function, const std::string& text) {
        std::int16_t length = static_cast<std::int16_t>(text.size());
        return Call(function, text, length);
    }
    // Whether `text` is found on the screen, at a position up to 1000,
    // within the hang limit.
    bool WaitOnScreen(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        for (;;) {
            // Set again on each pass, because the call before has replaced the text's size with
            // its own result.
            std::int16_t length = static_cast<std::int16_t>(text.size());
            // The limit keeps a match low on the screen from counting. Position 1000 is column 40
            // of row 13 with 80 columns, while typed input starts at row 22, position 1681.
            if (Call(6, text, length) == 0 && length <= 1000) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    fs::path root;
    platform::Module relay;
    Entry* hllapi = nullptr;
    char data[3840];
};

// The wait for the completion message comes before the receive, so that the list is finished when
// function 91 fetches it. The expected return code of the transfer is 3, not 0. The empty
// ABOUT.ANS is listed with dashes for its date and time and with size 0.
TEST_F(TavtermProcessTest, ListUpdatesTypedThroughTheRelayIsReceivedWithReceiveFile) {
    Terminal terminal(root);
    ASSERT_EQ(Call(1, "A"), 0);
    ASSERT_EQ(Call(3, "RQTLSTUP USER1 A"), 0);
    ASSERT_EQ(Call(3, "@E"), 0);
    ASSERT_TRUE(WaitOnScreen("RQTLSTUP complete."));
    ASSERT_EQ(Call(2, ""), 0);
    EXPECT_EQ(Call(91, "C:\\LASTAPPD.NOW A:LASTAPPD NOW A ( ASCII CRLF         "), 3);
    EXPECT_EQ(ReadText(root / "pc" / "LASTAPPD.NOW"),
              "ABOUT    ANSWERS --/--/-- --:--:-- 00000000\r\n"
              "MYNOTES  FORUM   26/12/01 10:11:12 00000063\r\n");
    EXPECT_EQ(terminal.End(SIGTERM), 0);
}

TEST_F(TavtermProcessTest, EndedTerminalRemovesItsObjects) {
    {
        Terminal terminal(root);
        ASSERT_EQ(Call(1, "A"), 0);
        EXPECT_EQ(terminal.End(SIGINT), 0);
    }
    EXPECT_FALSE(fs::exists(tavterm::SocketPath()));
    // With no terminal there, the call has to give 5 at once; the 200 ms bound shows that it does
    // not sit out a timeout.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(1, "A"), 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    // A new terminal is found by the next call.
    Terminal again(root);
    EXPECT_EQ(Call(1, "A"), 0);
}

TEST_F(TavtermProcessTest, KilledTerminalEndsAWaitingCallWithFive) {
    // The transfer would take 20 seconds and the kill comes after 0.3, so returning within 3
    // seconds proves that the waiting call noticed the death.
    Terminal terminal(root, {"--transfer-ms", "20000"});
    std::ofstream(root / "pc" / "UP.TXT") << "line\r\n";
    // The transfer blocks the test's thread, so the signal has to come from another one.
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        terminal.End(SIGKILL);
    });
    // The filler makes a write anywhere in the buffer visible, also behind the parameter. For the
    // same reason the entry is called directly: Call would clear the buffer.
    std::memset(data, 'q', sizeof data);
    const std::string parameter = "C:\\UP.TXT A:UP TEXT A (ASCII CRLF";
    std::memcpy(data, parameter.data(), parameter.size());
    const std::string before(data, sizeof data);
    std::uint16_t function = 90;
    std::int16_t length = static_cast<std::int16_t>(parameter.size());
    std::int16_t rc = 0;
    const auto start = std::chrono::steady_clock::now();
    hllapi(&function, data, &length, &rc);
    const auto waited = std::chrono::steady_clock::now() - start;
    // End changes pid and exitStatus in the other thread, so the join must come before the
    // terminal is used or destroyed here.
    killer.join();
    EXPECT_EQ(rc, 5);
    EXPECT_EQ(length, static_cast<std::int16_t>(parameter.size()));
    EXPECT_EQ(std::string(data, sizeof data), before);
    EXPECT_LT(waited, std::chrono::seconds(3));
    // The next terminal takes over the objects the killed one left.
    Terminal again(root);
    EXPECT_EQ(Call(1, "A"), 0);
}

TEST_F(TavtermProcessTest, TerminalKilledBetweenCallsAndStartedAgainIsFoundByTheNextCall) {
    {
        Terminal terminal(root);
        ASSERT_EQ(Call(1, "A"), 0);
        terminal.End(SIGKILL);
    }
    {
        Terminal again(root);
        EXPECT_EQ(Call(1, "A"), 0);
        EXPECT_EQ(Call(2, ""), 0);
        again.End(SIGKILL);
    }
    // Nothing answers the objects a killed one left behind.
    const auto start = std::chrono::steady_clock::now();
    // Two calls in a row, so that the one after a failed attempt is shown to fail quickly as well.
    EXPECT_EQ(Call(1, "A"), 5);
    EXPECT_EQ(Call(1, "A"), 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(TavtermProcessTest, HllcallThroughTheSocketLibrarySeesTheSameScreen) {
    Terminal terminal(root);
    const std::string output = (root / "hllcall.out").string();
    // The command goes through a shell, hence the quotes around the keys. A lone -- separates the
    // calls, which run in one process and so share its connection.
    const std::string command = (ProgramDirectory() / "hllcall").string() +
                                " --emulink 1 A -- 3 'QK SET MSG OFF@E' -- 8 > " + output;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string printed = ReadText(output);
    EXPECT_NE(printed.find("function 1 rc 0"), std::string::npos) << printed;
    EXPECT_NE(printed.find("|Ready;"), std::string::npos) << printed;
    EXPECT_NE(printed.find("RUNNING"), std::string::npos) << printed;
    // A second program through the relay sees the same session, and so does
    // this one.
    const std::string relayCommand =
        (ProgramDirectory() / "hllcall").string() + " --relay 1 A -- 6 'Ready;' -- 2 > " + output;
    ASSERT_EQ(std::system(relayCommand.c_str()), 0);
    // Position 81 is the first column of the second row: 1 * 80 + 1.
    EXPECT_NE(ReadText(output).find("function 6 rc 0 length 81"), std::string::npos)
        << ReadText(output);
    ASSERT_EQ(Call(1, "A"), 0);
    std::int16_t length = 6;
    EXPECT_EQ(Call(6, "Ready;", length), 0);
    EXPECT_EQ(length, 81);
}

// What the next caller of every case below prints: it connects to
// session A (free again even when the killed caller had it) and finds the
// status text on its own screen.
constexpr const char* kConnectAnswer = "function 1 rc 0 length 1\n";
// Position 1902 is column 62 of row 24: 23 * 80 + 62.
constexpr const char* kSearchAnswer = "function 6 rc 0 length 1902\n";

// One process that connects once and then searches over and over. The count just has to be large
// enough for the program to be still running when it is killed.
std::vector<std::string> ManySearches(int count) {
    std::vector<std::string> args{"hllcall", "1", "A"};
    for (int i = 0; i < count; ++i) {
        args.insert(args.end(), {"--", "6", "RUNNING"});
    }
    return args;
}

TEST_F(TavtermProcessTest, RelayCallerKilledMidCallLeavesTheRelayToTheNextCaller) {
    Terminal terminal(root, {"--transfer-ms", "1500"});
    std::ofstream(root / "pc" / "UP.TXT") << "line\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int killAfterMs;
    };
    // The transfer lasts 1500 ms, so a kill at 500 falls inside it. The three delays for the loop
    // hit the calls at different moments.
    const std::vector<Case> cases{
        {"during a file transfer", {"hllcall", "90", "C:\\UP.TXT A:UP TXT A (ASCII CRLF"}, 500},
        {"early in a loop of calls", ManySearches(40000), 30},
        {"in a loop of calls", ManySearches(40000), 120},
        {"late in a loop of calls", ManySearches(40000), 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t killed = Start(c.args, root / "killed.out");
        std::this_thread::sleep_for(std::chrono::milliseconds(c.killAfterMs));
        kill(killed, SIGKILL);
        // 137 is expected. A caller that got through all its calls would give its own exit status,
        // and the case would have tested nothing.
        EXPECT_EQ(WaitForExit(killed), 128 + SIGKILL) << "it ended before it was killed";

        std::string printed;
        EXPECT_EQ(RunToEnd({"hllcall", "1", "A", "--", "6", "RUNNING"}, root / "next.out", printed),
                  0)
            << printed;
        EXPECT_EQ(printed, std::string(kConnectAnswer) + kSearchAnswer);
    }
    EXPECT_EQ(terminal.End(SIGTERM), 0);
}

// What one of several relay callers found.
struct CallerResult {
    int calls = 0;
    int wrong = 0;
    // A fixed array instead of a string, because the whole struct is sent through a pipe as raw
    // bytes.
    char firstWrong[160] = {};
};

// One relay caller on its own session: it types a marker of its own at a
// place of its own in the input field, then for `duration` finds the marker
// (its position comes back in the length) and copies it back from there.
// Any answer that was meant for another caller shows as a wrong position,
// text or return code.
CallerResult CallOnOwnSession(Entry* hllapi, int index, std::chrono::seconds duration) {
    CallerResult result;
    char data[3840];
    const auto call = [&](std::uint16_t function, const std::string& text, std::int16_t length,
                          std::int16_t rc, std::int16_t wantRc, std::int16_t wantLength) {
        std::memset(data, 0, sizeof data);
        std::memcpy(data, text.data(), text.size());
        hllapi(&function, data, &length, &rc);
        ++result.calls;
        // A wrong answer is counted and the run goes on; the text of the first one is kept, as
        // later ones may just follow from it.
        if (rc != wantRc || length != wantLength) {
            if (result.wrong++ == 0) {
                std::snprintf(result.firstWrong, sizeof result.firstWrong,
                              "function %u: rc %d length %d, not rc %d length %d", function, rc,
                              length, wantRc, wantLength);
            }
            return false;
        }
        return true;
    };
    const std::string letter(1, static_cast<char>('A' + index));
    const std::string marker = "CALLER" + letter + "-" + std::to_string(getpid());
    // For index 2 this is 20 dots and then the marker, which so starts in column 21 of row 22: 21
    // * 80 + 20 + 1 = 1701. Letter and process id make the marker differ between callers.
    const std::string keys = std::string(static_cast<std::size_t>(index) * 10, '.') + marker;
    const auto position = static_cast<std::int16_t>(21 * 80 + index * 10 + 1);
    const auto size = static_cast<std::int16_t>(marker.size());
    call(1, letter, 1, 0, 0, 1);
    call(3, "@C", 2, 0, 0, 2);
    call(3, keys, static_cast<std::int16_t>(keys.size()), 0, 0,
         static_cast<std::int16_t>(keys.size()));
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        call(6, marker, size, 0, 0, position);
        // The start position goes in as rc, and 0 comes back in its place. The text is compared
        // when code and length were right, so one bad answer is not counted twice.
        if (call(8, "", size, position, 0, size) && std::string(data, marker.size()) != marker &&
            result.wrong++ == 0) {
            std::snprintf(result.firstWrong, sizeof result.firstWrong, "copied \"%.*s\", not %s",
                          static_cast<int>(marker.size()), data, marker.c_str());
        }
    }
    call(2, "", 0, 0, 0, 0);
    return result;
}

TEST_F(TavtermProcessTest, FourRelayCallersInSeparateProcessesEachGetTheirOwnAnswers) {
    constexpr int kCallers = 4;
    constexpr auto kDuration = std::chrono::seconds(10);
    // The callers use the letters from A on by index, so there must be as many sessions here as
    // kCallers.
    Terminal terminal(
        root, {"--session", "A:QZ", "--session", "B:QZ", "--session", "C:QZ", "--session", "D:QZ"});
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    std::vector<pid_t> callers;
    for (int index = 0; index < kCallers; ++index) {
        // The children inherit the loaded module and the hllapi pointer, so they call through the
        // same address without loading it again.
        const pid_t child = fork();
        if (child == 0) {
            close(results[0]);
            const CallerResult result = CallOnOwnSession(hllapi, index, kDuration);
            // _exit runs no destructors; a normal return would let the child's copy of terminal
            // send SIGTERM to the terminal the others still use. A result is far smaller than
            // PIPE_BUF, so the writes of the four children do not mix.
            _exit(write(results[1], &result, sizeof result) == sizeof result ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        callers.push_back(child);
    }
    // The read loop below ends when no write end is open any more, and the parent's own would keep
    // it waiting for ever.
    close(results[1]);
    for (const pid_t child : callers) {
        // The results wait in the pipe meanwhile; four small structs fit its buffer, so no child
        // blocks on its write.
        EXPECT_EQ(WaitForExit(child, kDuration + kHangLimit), 0) << "a caller hung or failed";
    }
    CallerResult result;
    int reported = 0;
    while (read(results[0], &result, sizeof result) == sizeof result) {
        ++reported;
        // Three calls set up the session, one round of the loop makes two and the disconnect one:
        // 3 + 2 + 1 = 6. More than 5 thus means at least one full round of search and copy.
        EXPECT_GT(result.calls, 5);
        EXPECT_EQ(result.wrong, 0) << result.firstWrong << " (" << result.calls << " calls)";
    }
    close(results[0]);
    EXPECT_EQ(reported, kCallers);
    EXPECT_EQ(terminal.End(SIGTERM), 0);
}

TEST_F(TavtermProcessTest, HllcallPassesSixteenBitLengthsAndRefusesOthersBeforeAnyCall) {
    Terminal terminal(root);
    struct Case {
        const char* length;
        int exitStatus;
        std::string printed;
    };
    const std::string usage =
        "usage: hllcall [--relay|--emulink] FUNCTION [DATA [LENGTH [RC]]] [-- FUNCTION ...]\n";
    // The two ends of the 16-bit range reach function 3, which answers 2 and hands the length back
    // unchanged. One step outside, hllcall exits with 2 and prints no line for function 1, which
    // shows that the arguments are checked before the connect. 65535 is refused although it would
    // fit an unsigned 16-bit number.
    const Case cases[] = {
        {"32767", 1, std::string(kConnectAnswer) + "function 3 rc 2 length 32767\n"},
        {"-32768", 1, std::string(kConnectAnswer) + "function 3 rc 2 length -32768\n"},
        {"32768", 2, "hllcall: LENGTH must be a number from -32768 to 32767, not 32768\n" + usage},
        {"65535", 2, "hllcall: LENGTH must be a number from -32768 to 32767, not 65535\n" + usage},
        {"-32769", 2,
         "hllcall: LENGTH must be a number from -32768 to 32767, not -32769\n" + usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string printed;
        EXPECT_EQ(RunToEnd({"hllcall", "1", "A", "--", "3", "x", c.length}, root / "hllcall.out",
                           printed),
                  c.exitStatus);
        EXPECT_EQ(printed, c.printed);
    }
}

TEST_F(TavtermProcessTest, HelpIsPrintedWithExitStatusZero) {
    struct Case {
        const char* program;
        const char* firstLine;
    };
    const Case cases[] = {
        {"hllcall",
         "usage: hllcall [--relay|--emulink] FUNCTION [DATA [LENGTH [RC]]] [-- FUNCTION ...]\n"},
        {"tavterm", "usage: tavterm [--headless] [--session L:QZ|QUARNET|DIALQRN|OTHER]...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        std::string printed;
        // No terminal runs here, so help has to work without one.
        EXPECT_EQ(RunToEnd({c.program, "--help"}, root / "help.out", printed), 0);
        EXPECT_EQ(printed.substr(0, std::strlen(c.firstLine)), c.firstLine);
        EXPECT_NE(printed.find("Exit status: 0"), std::string::npos) << printed;
    }
}

// A tavterm that must refuse its socket directory: it ends with 1 and says
// why, and has made no socket.
void ExpectSocketDirectoryRefused(const fs::path& root, const std::string& why) {
    std::string printed;
    // A tavterm that accepted the directory would keep running; RunToEnd would kill it at the hang
    // limit and return -1 instead of 1.
    EXPECT_EQ(RunToEnd({"tavterm", "--headless", "--disk", (root / "disk").string(), "--fora",
                        (root / "fora").string()},
                       root / "tavterm.out", printed),
              1);
    EXPECT_EQ(printed, "tavterm: " + why + "; the socket is not made there\n");
}

TEST_F(TavtermProcessTest, SocketDirectoryThatIsALinkOrAFileIsRefused) {
    const fs::path directory = tavterm::SocketDirectory();
    fs::create_directories(directory.parent_path());
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    // The target is private to the user, so the link itself is the one thing left to refuse.
    fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);

    fs::remove_all(directory);
    fs::create_directory_symlink(elsewhere, directory);
    ExpectSocketDirectoryRefused(
        root, directory.string() + " is not a directory (a link or another file is in its place)");
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // Removes the link and not the directory it leads to.
    fs::remove(directory);
    std::ofstream(directory) << "";
    ExpectSocketDirectoryRefused(
        root, directory.string() + " is not a directory (a link or another file is in its place)");
    // SetUp clears just the root, so the file is taken away here and does not stand in the way of
    // later tests.
    fs::remove(directory);
}

TEST_F(TavtermProcessTest, SocketDirectoryOfAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a directory to another user needs root";
    }
    const fs::path directory = tavterm::SocketDirectory();
    fs::remove_all(directory);
    fs::create_directories(directory);
    // The mode is already the private one, which leaves the owner as the reason for the refusal.
    fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(chown(directory.c_str(), 65534, 65534), 0);
    ExpectSocketDirectoryRefused(root, directory.string() + " belongs to another user");
    EXPECT_TRUE(fs::is_empty(directory));
    fs::remove_all(directory);
}

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    // lstat looks at a link itself instead of its target. The mask drops the file type and keeps
    // the permission, set-id and sticky bits.
    return info.st_mode & 07777;
}

TEST_F(TavtermProcessTest, OwnSocketDirectoriesAreClosedToOthersAndTheSocketIsTheUsersAlone) {
    const fs::path directory = tavterm::SocketDirectory();
    fs::remove_all(directory);
    fs::create_directories(directory);
    // chmod sets these modes exactly, whatever the umask is. Both are wider than 0700, so the
    // checks below show that the terminal narrows directories it finds, the parent included.
    chmod(directory.parent_path().c_str(), 0755);
    chmod(directory.c_str(), 0775);
    Terminal terminal(root);
    EXPECT_EQ(ModeOf(directory.parent_path()), 0700u);
    EXPECT_EQ(ModeOf(directory), 0700u);
    EXPECT_EQ(ModeOf(tavterm::SocketPath()), 0600u);

    // The socket library does not talk to a terminal behind a directory
    // that others can enter.
    chmod(directory.c_str(), 0755);
    std::string printed;
    // The terminal is running, so code 9 comes from the directory's mode; once that is 0700 again,
    // the same terminal answers.
    EXPECT_EQ(RunToEnd({"hllcall", "--emulink", "1", "A"}, root / "hllcall.out", printed), 1);
    EXPECT_EQ(printed, "function 1 rc 9 length 1\n");
    chmod(directory.c_str(), 0700);
    EXPECT_EQ(
        RunToEnd({"hllcall", "--emulink", "1", "A", "--", "2"}, root / "hllcall.out", printed), 0);
    EXPECT_EQ(printed, std::string(kConnectAnswer) + "function 2 rc 0 length 0\n");
}

TEST_F(TavtermProcessTest, SessionOfARelayCallerThatEndedWithoutDisconnectingIsFreeForOthers) {
    Terminal terminal(root);
    std::string printed;
    // This hllcall ends without function 2, yet the connect after it must succeed.
    ASSERT_EQ(RunToEnd({"hllcall", "1", "A"}, root / "hllcall.out", printed), 0);
    ASSERT_EQ(printed, kConnectAnswer);
    // A live program that holds the session keeps it.
    ASSERT_EQ(Call(1, "A"), 0);
    // Code 11 has to come back on both ways in, since the socket and the relay share the sessions.
    EXPECT_EQ(RunToEnd({"hllcall", "--emulink", "1", "A"}, root / "hllcall.out", printed), 1);
    EXPECT_EQ(printed, "function 1 rc 11 length 1\n");
    EXPECT_EQ(RunToEnd({"hllcall", "--relay", "1", "A"}, root / "hllcall.out", printed), 1);
    EXPECT_EQ(printed, "function 1 rc 11 length 1\n");
    EXPECT_EQ(Call(2, ""), 0);
    EXPECT_EQ(RunToEnd({"hllcall", "--emulink", "1", "A", "--", "6", "RUNNING", "--", "2"},
                       root / "hllcall.out", printed),
              0);
    EXPECT_EQ(printed, std::string(kConnectAnswer) + kSearchAnswer + "function 2 rc 0 length 0\n");
}

} // namespace
