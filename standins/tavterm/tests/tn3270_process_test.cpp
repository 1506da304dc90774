// The whole TN3270 chain on one machine: HLLAPI calls through RELAYH32 to
// tavterm, whose session A is a real host's reached through s3270, and the
// simulated host behind its TN3270 server (hostsim3270) as that host.

#include "platform/dosfs.h"
#include "platform/module.h"
#include "standins/tavterm/wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs the host simulator and the terminal as child processes and drives them through the HLLAPI
// entry loaded from RELAYH32 into the test's own process. The fixture builds a fresh directory
// tree with a PC drive, a host disk and a forum; a test then starts the host, gives its port to
// the terminal, connects with function 1 and checks return codes, screen text and files. The
// children inherit the test's environment, so both ends agree on the socket path and the drive
// map. Waiting is done by polling with a deadline, so a hang becomes a test failure.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Entry = std::uint16_t(std::uint16_t*, char*, std::int16_t*, std::int16_t*);

// A program or call that did not end within this is taken to hang.
constexpr auto kHangLimit = std::chrono::seconds(60);

// The directory of the running test binary, taken from the kernel's link to it, so the programs
// are found whatever the working directory is.
fs::path ProgramDirectory() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool S3270Installed() {
    return std::system("command -v s3270 >/dev/null 2>&1") == 0;
}

// A program of the build running in the background, its output in a file;
// ended with SIGTERM (and waited for) when it goes.
class Program {
public:
    Program(std::vector<std::string> args, const fs::path& output) : output_(output) {
        // Only the program's name is given by the caller; it is looked up beside the test binary,
        // not on PATH.
        args[0] = (ProgramDirectory() / args[0]).string();
        // argv holds bare pointers into the strings of args. Both stay alive until posix_spawn has
        // returned, so args must not be changed after this loop.
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 1 is opened on the file first and then copied to 2, so standard output and
        // errors share one file offset and do not overwrite each other.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() { End(); }
    // Waits until its output holds `text`; false after the hang limit.
    bool WaitForOutput(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        // The whole file is read again at each turn, because the child goes on writing to it. Text
        // that is already there is found at once, without sleeping.
        while (ReadText(output_).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    std::string Output() const { return ReadText(output_); }
    pid_t pid() const { return pid_; }
    // Signals the child and reaps it. A second call does nothing, so a test may end a program
    // early and leave the destructor to run as usual.
    void End(int signal = SIGTERM) {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, signal);
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        int status = 0;
        // waitpid with WNOHANG gives 0 as long as the child runs; its pid, or -1 on an error, ends
        // the loop.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                ADD_FAILURE() << "a program did not end on SIGTERM";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Forgetting the pid after reaping matters: the system may give the same number to another
        // process, which a later End would then signal.
        pid_ = -1;
    }

private:
    fs::path output_;
    pid_t pid_ = -1;
};

constexpr const char* kForum = "----- MYNOTES FORUM appended at 10:11:12 on 26/12/01 GMT\nHello\n";

class Tn3270ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so no test needs a check of its own
        // for s3270.
        if (!S3270Installed()) {
            GTEST_SKIP() << "s3270 is not installed (scripts/install-deps installs it)";
        }
        // XDG_RUNTIME_DIR must be set, as there is no fallback here. The tree is removed and made
        // again so that files of an earlier test cannot satisfy a check.
        root = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "tn3270-process";
        fs::remove_all(root);
        fs::create_directories(root / "pc");
        fs::create_directories(root / "fora");
        fs::create_directories(root / "disk");
        std::ofstream(root / "fora" / "MYNOTES.FOR") << kForum;
        // Must come before any Program is started, since a child gets the environment as it is at
        // that moment. The map is reloaded for this process too, where the RELAYH32 library runs.
        setenv("TALVORN_DRIVES", ("C=" + (root / "pc").string()).c_str(), 1);
        platform::ReloadDriveMap();
        void* address = nullptr;
        ASSERT_EQ(platform::LoadModuleEntry("RELAYH32", "HLLAPI", relay, address), platform::kOk);
        hllapi = reinterpret_cast<Entry*>(address);
    }

    // The host behind its TN3270 server; its port.
    int StartHost() {
        host = std::make_unique<Program>(
            std::vector<std::string>{"hostsim3270", "--disk", (root / "disk").string(), "--fora",
                                     (root / "fora").string(), "--tool-ms", "50"},
            root / "host.out");
        // The port is announced in the first line, so waiting for a newline makes sure that the
        // number is complete before it is read.
        EXPECT_TRUE(host->WaitForOutput("\n"));
        const std::string out = host->Output();
        const std::string prefix = "hostsim3270 listening on ";
        // Anything but the expected prefix gives port 0. std::stoi stops at the newline after the
        // number.
        return out.rfind(prefix, 0) == 0 ? std::stoi(out.substr(prefix.size())) : 0;
    }

    // tavterm with session A on 127.0.0.1:`port` (`kind` tn3270 or tn3270s).
    void StartTerminal(int port, const std::string& kind = "tn3270") {
        terminal = std::make_unique<Program>(
            std::vector<std::string>{"tavterm", "--headless", "--backend",
                                     "A:" + kind + ":127.0.0.1:" + std::to_string(port)},
            root / "terminal.out");
        ASSERT_TRUE(terminal->WaitForOutput("tavterm ready"));
    }

    // HLLAPI passes everything by address and answers in place: `length` and `rc` go in as
    // arguments and come back as results. For a copy from the screen (8), `rc` carries the 1-based
    // start position in. The buffer is cleared so that no data of the previous call is mistaken
    // for an answer; `text` must fit its 3840 bytes.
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
    // Copies all 24 rows of 80 columns, 1920 characters, from position 1. A failed call gives an
    // empty string, which WaitOnScreen treats as text not there yet.
    std::string Screen() {
        std::int16_t length = 1920;
        if (Call(8, "", length, 1) != 0) {
            return "";
        }
        return std::string(data, 1920);
    }
    bool WaitOnScreen(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (Screen().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    fs::path root;
    // Members are destroyed in reverse order, so the terminal is ended before the host it is
    // connected to.
    std::unique_ptr<Program> host;
    std::unique_ptr<Program> terminal;
    platform::Module relay;
    Entry* hllapi = nullptr;
    char data[3840];
};

TEST_F(Tn3270ProcessTest, AppendSentAndPostedWithKonfexJoinsTheHostForum) {
    StartTerminal(StartHost());
    std::ofstream(root / "pc" / "MYNOTES.APP", std::ios::binary)
        << "A first line of the append\r\nand its second line\r\n";
    ASSERT_EQ(Call(1, "A"), 0);
    EXPECT_EQ(Call(90, "C:\\MYNOTES.APP A:MYNOTES APPEND A (ASCII CRLF LRECL 98 APPEND"), 3);
    // The CRLF option turns each CR LF of the PC file into the single LF the host file holds.
    EXPECT_EQ(ReadText(root / "disk" / "MYNOTES.APPEND.A"),
              "A first line of the append\nand its second line\n");
    ASSERT_EQ(Call(3, "KONFEX SENDTO QZHOST MYCONF TVUSER APPEND MYNOTES@E"), 0);
    ASSERT_TRUE(WaitOnScreen("KONFEX complete. Append added to forum MYNOTES."));
    const std::string forum = ReadText(root / "fora" / "MYNOTES.FOR");
    // rfind with start 0 can match only at the beginning, so this checks that the old forum text
    // is still there, unchanged and in front of the new append.
    EXPECT_EQ(forum.rfind(kForum, 0), 0u);
    EXPECT_NE(forum.find("A first line of the append\nand its second line\n"), std::string::npos);
    // The host removes the uploaded file from its disk once it has been added to the forum.
    EXPECT_FALSE(fs::exists(root / "disk" / "MYNOTES.APPEND.A"));
    EXPECT_EQ(Call(2, ""), 0);
}

TEST_F(Tn3270ProcessTest, ChangedForumsDeltaIsDownloadedWithCrLfAndAppended) {
    std::ofstream(root / "fora" / "MYNOTES.FOR", std::ios::app)
        << "----- MYNOTES FORUM appended at 11:00:00 on 26/12/02 GMT\nNews\n";
    StartTerminal(StartHost());
    ASSERT_EQ(Call(1, "A"), 0);
    // The request names the last append the PC already has, by date and time, and the forum's size
    // then: kForum is 57 bytes of heading line and 6 of "Hello", 63 in all. The delta is therefore
    // just the append of 11:00:00 added above.
    ASSERT_EQ(Call(3, "RQTGETDL MYNOTES  FORUM   26/12/01 10:11:12 00000063@E"), 0);
    ASSERT_TRUE(WaitOnScreen("RQTGETDL complete. RC= 0 DELTA MYNOTES UFORUM A"));
    std::ofstream(root / "pc" / "MYNOTES.DLT", std::ios::binary) << "held\r\n";
    EXPECT_EQ(Call(91, "C:\\MYNOTES.DLT A:MYNOTES UFORUM A (ASCII CRLF APPEND"), 3);
    EXPECT_EQ(ReadText(root / "pc" / "MYNOTES.DLT"),
              "held\r\n----- MYNOTES FORUM appended at 11:00:00 on 26/12/02 GMT\r\nNews\r\n");
    // Without APPEND the PC file is replaced.
    EXPECT_EQ(Call(91, "C:\\MYNOTES.DLT A:MYNOTES UFORUM A (ASCII CRLF"), 3);
    EXPECT_EQ(ReadText(root / "pc" / "MYNOTES.DLT"),
              "----- MYNOTES FORUM appended at 11:00:00 on 26/12/02 GMT\r\nNews\r\n");
}

TEST_F(Tn3270ProcessTest, ScreenIsSearchedAndCopiedAtTheSimulatorsPositions) {
    StartTerminal(StartHost());
    ASSERT_EQ(Call(1, "A"), 0);
    ASSERT_EQ(Call(3, "QK SET MSG OFF@E"), 0);
    ASSERT_TRUE(WaitOnScreen("Ready;"));
    struct Case {
        const char* text;
        std::int16_t rc;
        // Positions count from 1 along rows of 80. Row 2, column 1 is 80 + 1 = 81; the status word
        // in the last row starts at 23 * 80 + 61 + 1 = 1902.
        std::int16_t position;
    } cases[] = {
        {"QK SET MSG OFF", 0, 1},         {"Ready;", 0, 81},
        {"RUNNING", 0, 23 * 80 + 61 + 1}, {"QZHOST", 0, 23 * 80 + 71 + 1},
        {"NOT ON THE SCREEN", 24, 0},
    };
    for (const Case& c : cases) {
        std::int16_t length = static_cast<std::int16_t>(std::strlen(c.text));
        EXPECT_EQ(Call(6, c.text, length), c.rc) << c.text;
        if (c.rc == 0) {
            // A search that succeeds returns the position found in `length`; the return code only
            // says whether there was a match.
            EXPECT_EQ(length, c.position) << c.text;
        }
    }
    // Copy from a position: the status word, and the last position alone.
    std::int16_t length = 7;
    ASSERT_EQ(Call(8, "", length, 23 * 80 + 61 + 1), 0);
    EXPECT_EQ(std::string(data, 7), "RUNNING");
    length = 5;
    // Five characters are asked for where only one remains. The call still succeeds; 1921 and 0,
    // just outside the screen, are refused with 7.
    ASSERT_EQ(Call(8, "", length, 1920), 0);
    EXPECT_EQ(data[0], ' ');
    EXPECT_EQ(Call(8, "", length, 1921), 7);
    EXPECT_EQ(Call(8, "", length, 0), 7);
    // Clear reaches the host, which empties the output.
    ASSERT_EQ(Call(3, "@C"), 0);
    length = 6;
    EXPECT_EQ(Call(6, "Ready;", length), 24);
    EXPECT_EQ(Call(4, ""), 0);
    std::int16_t sessions = 3840;
    ASSERT_EQ(Call(10, "", sessions), 0);
    EXPECT_EQ(sessions, 1);
    // One session's description starts with its short name in 1 character, its long name padded to
    // 8, and its type in 1.
    EXPECT_EQ(std::string(data, 10), "AHOSTA   H");
}

TEST_F(Tn3270ProcessTest, RefusedConnectionGivesResultsAndNeverHangs) {
    // A port nothing listens on: the host server is started and ended.
    const int port = StartHost();
    host->End();
    StartTerminal(port);
    EXPECT_EQ(Call(1, "A"), 9);
    // Needed before the next StartTerminal: that constructs the new Program before the old one is
    // released, so two terminals would otherwise run at once with the same socket path and output
    // file.
    terminal->End();
    StartTerminal(port, "tn3270s");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(1, "A"), 9);
    // After the failed connect no session is held, so each further call must answer 1 at once and
    // not wait for a host.
    EXPECT_EQ(Call(3, "HELLO@E"), 1);
    std::int16_t length = 1920;
    EXPECT_EQ(Call(8, "", length, 1), 1);
    EXPECT_EQ(Call(91, "C:\\X.TXT A:LASTAPPD NOW A (ASCII CRLF"), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHangLimit);
}

TEST_F(Tn3270ProcessTest, HostThatGoesAwayMidSessionGivesResults) {
    StartTerminal(StartHost());
    ASSERT_EQ(Call(1, "A"), 0);
    ASSERT_EQ(Call(3, "QK SET MSG OFF@E"), 0);
    host->End();
    // Gives the terminal time to notice the closed connection, so that the next calls meet a
    // session already lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Call(3, "HELLO@E"), 1);
    std::int16_t length = 6;
    EXPECT_EQ(Call(6, "Ready;", length), 1);
    EXPECT_EQ(Call(90, "C:\\X.TXT A:X TXT A (ASCII CRLF"), 1);
}

// The children of `pid` (all its threads').
std::vector<pid_t> Children(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::istringstream list(ReadText(task.path() / "children"));
        pid_t child = 0;
        while (list >> child) {
            children.push_back(child);
        }
    }
    return children;
}

TEST_F(Tn3270ProcessTest, KilledTerminalLeavesNoEmulatorBehind) {
    StartTerminal(StartHost());
    ASSERT_EQ(Call(1, "A"), 0);
    const std::vector<pid_t> emulators = Children(terminal->pid());
    ASSERT_EQ(emulators.size(), 1u);
    // SIGKILL cannot be caught, so the terminal gets no chance to stop s3270 itself.
    terminal->End(SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    // The emulator counts as gone when its /proc entry has vanished or its state is Z, that is, it
    // has exited but its new parent has not reaped it. The state follows the closing bracket of
    // the program name in stat.
    while (fs::exists("/proc/" + std::to_string(emulators[0])) &&
           ReadText("/proc/" + std::to_string(emulators[0]) + "/stat").find(") Z") ==
               std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "s3270 still runs";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST_F(Tn3270ProcessTest, TransferTheHostFailsIsReportedAndLeavesThePcFile) {
    StartTerminal(StartHost());
    ASSERT_EQ(Call(1, "A"), 0);
    std::ofstream(root / "pc" / "KEEP.TXT", std::ios::binary) << "kept\r\n";
    // No such host file: the host ends the transfer with its message.
    EXPECT_EQ(Call(91, "C:\\KEEP.TXT A:NOSUCH FILE A (ASCII CRLF"), 9);
    // The receive was asked to replace the file, yet a transfer that fails must leave the old
    // content in place.
    EXPECT_EQ(ReadText(root / "pc" / "KEEP.TXT"), "kept\r\n");
    EXPECT_TRUE(WaitOnScreen("TRANS34 Host file not found"));
    // A PC file that is not there is never sent.
    EXPECT_EQ(Call(90, "C:\\MISSING.TXT A:MISSING FILE A (ASCII CRLF"), 9);
    EXPECT_FALSE(fs::exists(root / "disk" / "MISSING.FILE.A"));
    // A parameter string that is not understood.
    EXPECT_EQ(Call(90, "C:\\KEEP.TXT A:KEEP"), 2);
    // The session goes on working after the failures.
    EXPECT_EQ(Call(90, "C:\\KEEP.TXT A:KEEP TXT A (ASCII CRLF"), 3);
    EXPECT_EQ(ReadText(root / "disk" / "KEEP.TXT.A"), "kept\n");
}

} // namespace
