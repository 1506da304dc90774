#include "platform/process.h"

#include "platform/dosfs.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// What the child program recorded about itself.
struct ChildReport {
    long pid = 0;
    long sid = 0;
    std::string stdinTarget;
    std::vector<std::string> arguments;
};

bool readReport(const fs::path& file, ChildReport& report) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream lines(text);
    std::string line;
    int argc = 0;
    std::size_t consumed = 0;
    for (int i = 0; i < 4 && std::getline(lines, line); ++i) {
        consumed += line.size() + 1;
        if (line.rfind("pid=", 0) == 0) {
            report.pid = std::stol(line.substr(4));
        } else if (line.rfind("sid=", 0) == 0) {
            report.sid = std::stol(line.substr(4));
        } else if (line.rfind("stdin=", 0) == 0) {
            report.stdinTarget = line.substr(6);
        } else if (line.rfind("argc=", 0) == 0) {
            argc = std::stoi(line.substr(5));
        }
    }
    std::string rest = text.substr(consumed);
    for (int i = 1; i < argc; ++i) {
        std::size_t end = rest.find('\0');
        if (end == std::string::npos) {
            return false;
        }
        report.arguments.push_back(rest.substr(0, end));
        rest.erase(0, end + 1);
    }
    return true;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "process_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        child_ = ProgramDirectory() + "/prof_argvdump";
        ASSERT_TRUE(fs::exists(child_)) << child_;
        report_ = dir_ / "report";
        setenv("PROF_ARGV_OUT", report_.c_str(), 1);
        unsetenv("PROF_EXIT_CODE");
        unsetenv("PROF_SLEEP_MS");
        unsetenv("TALVORN_TERMINAL");
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("TALVORN_DRIVES", ("C=" + dir_.string()).c_str(), 1);
        ReloadDriveMap();
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("TALVORN_DRIVES");
        unsetenv("TALVORN_TERMINAL");
        ReloadDriveMap();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Starts the child program, waits for it and reads its report.
    ChildReport runChild(const StartOptions& options, const std::string& program,
                         const std::vector<std::string>& arguments) {
        ChildProcess process;
        EXPECT_EQ(StartProgram(options, program, arguments, &process), kOk) << program;
        int exitCode = -1;
        EXPECT_EQ(process.wait(10000, exitCode), kOk);
        EXPECT_EQ(exitCode, 0);
        ChildReport report;
        EXPECT_TRUE(readReport(report_, report)) << "the child wrote no report";
        return report;
    }

    // A copy of the child program at dir_/relative.
    std::string installChild(const std::string& relative) {
        fs::path target = dir_ / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(child_, target);
        return target.string();
    }

    fs::path dir_;
    std::string child_;
    fs::path report_;
    std::string oldPath_;
};

TEST_F(ProcessTest, ArgumentsWithBlanksQuotesAndSemicolonsStayWhole) {
    const std::vector<std::string> arguments = {
        "C:\\My Fora\\it's \"odd\"; rm -rf ~ & echo.txt",
        "",
        "a;b",
        "$(echo hi) `id`",
        "*",
        "two  spaces ",
        "back\\slash\\",
        "'",
        "\"",
    };
    ChildReport report = runChild({}, child_, arguments);
    EXPECT_EQ(report.arguments, arguments);
}

TEST_F(ProcessTest, ProgramPathWithBlanksAndExeNameFindsTheExecutable) {
    installChild("Bin Dir; x/tvsendr");
    ChildReport report =
        runChild({.console = true}, "C:\\BIN DIR; X\\TVSENDR.EXE", {"TAVTERM", "C:\\F X.TMP"});
    EXPECT_EQ(report.arguments, (std::vector<std::string>{"TAVTERM", "C:\\F X.TMP"}));
}

TEST_F(ProcessTest, StartedProgramHasItsOwnSessionAndNoInput) {
    ChildReport report = runChild({.foreground = true, .windowed = true}, child_, {});
    EXPECT_EQ(report.sid, report.pid) << "not the leader of a new session";
    EXPECT_NE(report.sid, static_cast<long>(getsid(0)));
    EXPECT_EQ(report.stdinTarget, "/dev/null");
}

TEST_F(ProcessTest, ProgramsThatCannotBeStarted) {
    fs::create_directory(dir_ / "Folder");
    { std::ofstream(dir_ / "notexec") << "data\n"; }
    { std::ofstream(dir_ / "garbage") << "\x01\x02\x03 not a program\n"; }
    fs::permissions(dir_ / "garbage", fs::perms::owner_all);
    struct Case {
        const char* program;
        Rc expected;
    };
    const Case cases[] = {
        {"C:\\NOWHERE\\PROG.EXE", kFileNotFound},
        {"C:\\MISSING.EXE", kFileNotFound},
        {"NOSUCHPROGRAM.EXE", kFileNotFound},
        {"", kFileNotFound},
        {"C:\\FOLDER", kAccessDenied},
        {"C:\\NOTEXEC", kAccessDenied},
        {"C:\\GARBAGE", kBadExeFormat},
    };
    for (const Case& c : cases) {
        ChildProcess process;
        EXPECT_EQ(StartProgram({}, c.program, {}, &process), c.expected) << c.program;
        EXPECT_FALSE(process.isValid());
    }
    EXPECT_FALSE(fs::exists(report_));
}

TEST_F(ProcessTest, BareNamesAreLookedUpAlongPath) {
    installChild("bin/myprog");
    setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
    for (const char* name : {"myprog", "MYPROG.EXE"}) {
        fs::remove(report_);
        ChildReport report = runChild({}, name, {name});
        EXPECT_EQ(report.arguments, std::vector<std::string>{name});
    }
    std::string found;
    EXPECT_EQ(FindProgram("myprog", found), kOk);
    EXPECT_EQ(found, (dir_ / "bin/myprog").string());

    // DOS directories separated by ';' work too.
    setenv("PATH", "C:\\NONE;C:\\BIN", 1);
    EXPECT_EQ(FindProgram("MYPROG.EXE", found), kOk);
    EXPECT_EQ(found, (dir_ / "bin/myprog").string());
    // The current directory is not searched.
    setenv("PATH", "/nonexistent", 1);
    fs::path oldCwd = fs::current_path();
    fs::current_path(dir_ / "bin");
    EXPECT_EQ(FindProgram("myprog", found), kFileNotFound);
    fs::current_path(oldCwd);
}

TEST_F(ProcessTest, ConsoleProgramWritesItsConsoleToALog) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string oldRuntime = runtime ? runtime : "";
    setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1); // does not exist yet
    ChildProcess process;
    ASSERT_EQ(StartProgram({.console = true}, child_, {"x"}, &process), kOk);
    int exitCode = -1;
    ASSERT_EQ(process.wait(10000, exitCode), kOk);
    ASSERT_FALSE(process.consoleLog().empty());
    EXPECT_EQ(fs::path(process.consoleLog()).parent_path(), dir_ / "runtime/talvorn");
    EXPECT_EQ(fs::path(process.consoleLog()).extension(), ".log");
    std::string log = readFile(process.consoleLog());
    EXPECT_NE(log.find("console line"), std::string::npos) << log;
    EXPECT_NE(log.find("error line"), std::string::npos) << log;
    EXPECT_EQ(fs::status(dir_ / "runtime/talvorn").permissions() & fs::perms::all,
              fs::perms::owner_all);

    // Two runs never share a log.
    ChildProcess second;
    ASSERT_EQ(StartProgram({.console = true}, child_, {}, &second), kOk);
    EXPECT_NE(second.consoleLog(), process.consoleLog());
    second.wait(10000, exitCode);

    // Without /C nothing is logged.
    ChildProcess windowed;
    ASSERT_EQ(StartProgram({.windowed = true}, child_, {}, &windowed), kOk);
    EXPECT_TRUE(windowed.consoleLog().empty());
    windowed.wait(10000, exitCode);
    if (oldRuntime.empty()) {
        unsetenv("XDG_RUNTIME_DIR");
    } else {
        setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    }
}

TEST_F(ProcessTest, ConsoleProgramRunsInTheNamedTerminal) {
    std::string program = installChild("prog dir/tvrecvr");
    struct Case {
        std::string terminal;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {child_, {"-e", program, "EL", "a b"}},
        {child_ + "  --hold  --", {"--hold", "--", program, "EL", "a b"}},
    };
    for (const Case& c : cases) {
        fs::remove(report_);
        setenv("TALVORN_TERMINAL", c.terminal.c_str(), 1);
        // The terminal (our child program) records its arguments and does
        // not run the program, so the report is the terminal's.
        ChildProcess process;
        ASSERT_EQ(
            StartProgram({.console = true}, "C:\\PROG DIR\\TVRECVR.EXE", {"EL", "a b"}, &process),
            kOk);
        int exitCode = -1;
        ASSERT_EQ(process.wait(10000, exitCode), kOk);
        EXPECT_TRUE(process.consoleLog().empty());
        ChildReport report;
        ASSERT_TRUE(readReport(report_, report));
        EXPECT_EQ(report.arguments, c.expected) << c.terminal;
    }

    // A terminal that cannot be found leaves the console in a log.
    setenv("TALVORN_TERMINAL", "no-such-terminal-program", 1);
    ChildProcess process;
    ASSERT_EQ(StartProgram({.console = true}, child_, {}, &process), kOk);
    EXPECT_FALSE(process.consoleLog().empty());
    int exitCode = -1;
    process.wait(10000, exitCode);
}

TEST_F(ProcessTest, WaitReportsExitCodesAndTimeouts) {
    setenv("PROF_EXIT_CODE", "7", 1);
    setenv("PROF_SLEEP_MS", "300", 1);
    ChildProcess process;
    ASSERT_EQ(StartProgram({}, child_, {}, &process), kOk);
    int exitCode = -1;
    EXPECT_EQ(process.wait(20, exitCode), kTimeout);
    EXPECT_TRUE(process.isRunning());
    EXPECT_EQ(process.wait(-1, exitCode), kOk);
    EXPECT_EQ(exitCode, 7);
    EXPECT_FALSE(process.isRunning());
    // Asking again gives the same answer.
    EXPECT_EQ(process.wait(0, exitCode), kOk);
    EXPECT_EQ(exitCode, 7);

    ChildProcess none;
    EXPECT_EQ(none.wait(0, exitCode), kInvalidHandle);
}

TEST_F(ProcessTest, ProgramEndedByASignalReports128PlusItsNumber) {
    setenv("PROF_SLEEP_MS", "60000", 1);
    const struct {
        int signal;
        int exitCode;
    } cases[] = {{SIGKILL, 137}, {SIGTERM, 143}, {SIGINT, 130}};
    for (const auto& test : cases) {
        ChildProcess process;
        ASSERT_EQ(StartProgram({}, child_, {}, &process), kOk);
        ASSERT_EQ(::kill(process.pid(), test.signal), 0);
        int exitCode = -1;
        ASSERT_EQ(process.wait(30000, exitCode), kOk) << test.signal;
        EXPECT_EQ(exitCode, test.exitCode) << test.signal;
        EXPECT_FALSE(process.isRunning());
    }
}

TEST_F(ProcessTest, RunProgramReturnsTheExitCode) {
    setenv("PROF_EXIT_CODE", "3", 1);
    int exitCode = -1;
    ASSERT_EQ(RunProgram(child_, {"one arg"}, 10000, exitCode), kOk);
    EXPECT_EQ(exitCode, 3);
    ChildReport report;
    ASSERT_TRUE(readReport(report_, report));
    EXPECT_EQ(report.arguments, std::vector<std::string>{"one arg"});
    EXPECT_EQ(report.sid, static_cast<long>(getsid(0))) << "a run stays in our session";
    EXPECT_EQ(RunProgram("C:\\NONE.EXE", {}, 1000, exitCode), kFileNotFound);
}

TEST_F(ProcessTest, ProgramsNobodyWaitsForLeaveNoZombie) {
    ChildProcess process;
    ASSERT_EQ(StartProgram({}, child_, {}, &process), kOk);
    pid_t pid = process.pid();
    process.detach();
    EXPECT_FALSE(process.isValid());
    std::string stat = "/proc/" + std::to_string(pid);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::exists(stat) && std::chrono::steady_clock::now() < deadline) {
        Sleep(5);
    }
    EXPECT_FALSE(fs::exists(stat)) << "pid " << pid << " left behind";
}

TEST_F(ProcessTest, CommandTextIsForMessagesOnly) {
    EXPECT_EQ(StartCommandText({.foreground = true, .windowed = true}, "C:\\TV\\TVUPLD.EXE",
                               {"C:\\APPENDS", "QZ", "TAVTERM"}),
              "START /F /WX C:\\TV\\TVUPLD.EXE C:\\APPENDS QZ TAVTERM");
    EXPECT_EQ(StartCommandText({.console = true}, "C:\\TV\\TVSENDR.EXE", {"a b", ""}),
              "START /C C:\\TV\\TVSENDR.EXE \"a b\" \"\"");
    EXPECT_EQ(PrintCommandText("LPT1", "C:\\FORA\\X.FOR"), "PRINT /B /D:LPT1 C:\\FORA\\X.FOR");
}

TEST_F(ProcessTest, SleepWaitsAtLeastTheTimeAsked) {
    auto start = std::chrono::steady_clock::now();
    Sleep(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(CurrentProcessId(), static_cast<int>(getpid()));
}

// --- Thread priority

// Nice values of a run of lowered work, as the calling thread sees them.
struct PriorityRun {
    int before = 0;
    int during = 0;
    int after = 0;
    bool lowered = false;
};

PriorityRun RunLowered() {
    PriorityRun run;
    run.before = ThreadNiceValue();
    run.lowered = RunAtLowestPriority([&run] { run.during = ThreadNiceValue(); });
    run.after = ThreadNiceValue();
    return run;
}

// Checked in a child process that, when started as root, gives up root's
// rights first: without them a thread that lowered itself could not climb
// back, and the caller must still get its priority back every time.
TEST(ThreadPriorityTest, WorkRunsAtTheBottomAndTheCallerKeepsItsPriority) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr uid_t kNobody = 65534;
            if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
                std::_Exit(2);
            }
            bool right = true;
            for (int run = 0; run < 2; ++run) {
                const PriorityRun seen = RunLowered();
                std::fprintf(stderr, "run %d: before %d, during %d, after %d, lowered %d\n", run,
                             seen.before, seen.during, seen.after, seen.lowered ? 1 : 0);
                right = right && seen.lowered && seen.during == 19 && seen.after == seen.before;
            }
            std::_Exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- PRINT, with a stand-in print command that records its arguments.

class PrintTest : public ProcessTest {
protected:
    void SetUp() override {
        ProcessTest::SetUp();
        fs::create_directories(dir_ / "printbin");
        fs::create_symlink(child_, dir_ / "printbin/lp");
        setenv("PATH", ((dir_ / "printbin").string() + ":" + oldPath_).c_str(), 1);
        const char* config = std::getenv("XDG_CONFIG_HOME");
        oldConfig_ = config ? config : "";
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        CloseUserProfile();
        fs::create_directories(dir_ / "Fora Dir");
        std::ofstream(dir_ / "Fora Dir/My; Forum.PRT") << "line\n";
    }
    void TearDown() override {
        CloseUserProfile();
        if (oldConfig_.empty()) {
            unsetenv("XDG_CONFIG_HOME");
        } else {
            setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        }
        ProcessTest::TearDown();
    }
    std::string hostFile() const { return (dir_ / "Fora Dir/My; Forum.PRT").string(); }
    std::string oldConfig_;
};

TEST_F(PrintTest, PortsMapToThePrintCommandOfTheirDestination) {
    ASSERT_EQ(SetPrinterDestination("lpt2:", "office_laser"), kOk);
    EXPECT_EQ(PrinterDestination("LPT2"), "office_laser");
    struct Case {
        const char* port;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"LPT1", {hostFile()}},
        {"lpt2", {"-d", "office_laser", hostFile()}},
        {"LPT2:", {"-d", "office_laser", hostFile()}},
    };
    for (const Case& c : cases) {
        fs::remove(report_);
        int exitCode = -1;
        EXPECT_EQ(PrintFile(c.port, "C:\\FORA DIR\\MY; FORUM.PRT", exitCode), kOk) << c.port;
        EXPECT_EQ(exitCode, 0) << c.port;
        ChildReport report;
        ASSERT_TRUE(readReport(report_, report)) << c.port;
        EXPECT_EQ(report.arguments, c.expected) << c.port;
    }
    EXPECT_EQ(SetPrinterDestination("LPT2", "  "), kOk);
    EXPECT_EQ(PrinterDestination("LPT2"), "");
}

TEST_F(PrintTest, DevicesSettingsAreAnEditableTextFile) {
    EXPECT_EQ(DevicesConfigPath(), (dir_ / "config/talvorn/devices.conf").string());
    fs::create_directories(dir_ / "config/talvorn");
    std::ofstream(DevicesConfigPath()) << "# my printers\n"
                                       << "lpt1: = front_desk\r\n"
                                       << "LPT4 = old\n"
                                       << "nonsense line\n";
    EXPECT_EQ(PrinterDestination("LPT1"), "front_desk");
    EXPECT_EQ(PrinterDestination("LPT4"), "old");
    EXPECT_EQ(PrinterDestination("LPT2"), "");

    ASSERT_EQ(SetPrinterDestination("LPT4", "new_one"), kOk);
    ASSERT_EQ(SetPrinterDestination("LPT1", ""), kOk);
    EXPECT_EQ(readFile(DevicesConfigPath()), "# my printers\nnonsense line\nLPT4 = new_one\n");
}

TEST_F(PrintTest, TheCommandsExitCodeIsKeptApartFromTheLayersCodes) {
    // The print command's 2 is not the layer's "file not found".
    for (const char* code : {"2", "4"}) {
        setenv("PROF_EXIT_CODE", code, 1);
        int exitCode = -1;
        EXPECT_EQ(PrintFile("LPT1", "C:\\FORA DIR\\MY; FORUM.PRT", exitCode), kOk) << code;
        EXPECT_EQ(exitCode, std::atoi(code));
    }
}

TEST_F(PrintTest, PrintFailures) {
    int exitCode = -1;
    EXPECT_EQ(PrintFile("LPT5", "C:\\FORA DIR\\MY; FORUM.PRT", exitCode), kInvalidParameter);
    EXPECT_EQ(PrintFile("COM1", "C:\\FORA DIR\\MY; FORUM.PRT", exitCode), kInvalidParameter);
    EXPECT_EQ(PrintFile("LPT1", "C:\\FORA DIR\\NONE.PRT", exitCode), kFileNotFound);
    EXPECT_EQ(PrintFile("LPT1", "C:\\FORA DIR", exitCode), kFileNotFound);
    setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(PrintFile("LPT1", "C:\\FORA DIR\\MY; FORUM.PRT", exitCode), kFileNotFound);
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(fs::exists(report_));
}

TEST_F(PrintTest, DestinationsThatCouldBeMisreadAreRefused) {
    for (const char* bad : {"-o raw", "a b", "-x", "x/y", "p#1", "tab\there"}) {
        EXPECT_EQ(SetPrinterDestination("LPT1", bad), kInvalidParameter) << bad;
    }
    EXPECT_EQ(SetPrinterDestination("LPT9", "ok"), kInvalidParameter);
    EXPECT_EQ(PrinterDestination("LPT1"), "");

    // A bad value put into the settings by hand is not passed on either.
    fs::create_directories(fs::path(DevicesConfigPath()).parent_path());
    std::ofstream(DevicesConfigPath(), std::ios::app) << "LPT3 = -o evil\n";
    EXPECT_TRUE(PrintCommand("LPT3", "/f").empty());
    int exitCode = -1;
    EXPECT_EQ(PrintFile("LPT3", "C:\\FORA DIR\\MY; FORUM.PRT", exitCode), kInvalidParameter);
    EXPECT_FALSE(fs::exists(report_));
}

} // namespace
