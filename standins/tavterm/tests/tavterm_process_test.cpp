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
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Entry = std::uint16_t(std::uint16_t*, char*, std::int16_t*, std::int16_t*);

fs::path ProgramDirectory() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A running tavterm; ended with SIGTERM unless the test kills it.
class Terminal {
public:
    explicit Terminal(const fs::path& root, std::vector<std::string> extra = {}) {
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
        EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // Ready once its socket answers.
        for (int i = 0; i < 200 && !fs::exists(tavterm::SocketPath()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Terminal() { End(SIGTERM); }
    int End(int signal) {
        if (pid <= 0) {
            return exitStatus;
        }
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitStatus;
    }
    pid_t pid = -1;
    int exitStatus = -1;
};

class TavtermProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "tavterm-process";
        fs::remove_all(root);
        fs::create_directories(root / "pc");
        fs::create_directories(root / "fora");
        std::ofstream(root / "fora" / "MYNOTES.FOR")
            << "----- MYNOTES FORUM appended at 10:11:12 on 26/12/01 GMT\nHello\n";
        std::ofstream(root / "fora" / "ABOUT.ANS") << "";
        setenv("TALVORN_DRIVES", ("C=" + (root / "pc").string()).c_str(), 1);
        platform::ReloadDriveMap();
        void* address = nullptr;
        ASSERT_EQ(platform::LoadModuleEntry("RELAYH32", "HLLAPI", relay, address), platform::kOk);
        hllapi = reinterpret_cast<Entry*>(address);
    }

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
    bool WaitOnScreen(const std::string& text) {
        for (int i = 0; i < 100; ++i) {
            std::int16_t length = static_cast<std::int16_t>(text.size());
            if (Call(6, text, length) == 0 && length <= 1000) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    fs::path root;
    platform::Module relay;
    Entry* hllapi = nullptr;
    char data[3840];
};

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
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(1, "A"), 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    // A new terminal is found by the next call.
    Terminal again(root);
    EXPECT_EQ(Call(1, "A"), 0);
}

TEST_F(TavtermProcessTest, KilledTerminalEndsAWaitingCallWithFive) {
    Terminal terminal(root, {"--transfer-ms", "20000"});
    std::ofstream(root / "pc" / "UP.TXT") << "line\r\n";
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        terminal.End(SIGKILL);
    });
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
    EXPECT_EQ(Call(1, "A"), 5);
    EXPECT_EQ(Call(1, "A"), 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(TavtermProcessTest, HllcallThroughTheSocketLibrarySeesTheSameScreen) {
    Terminal terminal(root);
    const std::string output = (root / "hllcall.out").string();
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
    EXPECT_NE(ReadText(output).find("function 6 rc 0 length 81"), std::string::npos)
        << ReadText(output);
    ASSERT_EQ(Call(1, "A"), 0);
    std::int16_t length = 6;
    EXPECT_EQ(Call(6, "Ready;", length), 0);
    EXPECT_EQ(length, 81);
}

} // namespace
