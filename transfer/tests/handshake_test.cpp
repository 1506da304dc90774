// TVSENDR and TVRECVR started by RunTransfer against the simulated host,
// through RELAYH32; the handshake's failures, a killed transfer program and
// objects left behind by dead processes.

#include "hostlib/run_transfer.h"
#include "hostlib/tests/posting_fixture.h"
#include "hostlib/transfer_handshake.h"
#include "platform/ipc.h"
#include "platform/process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace posting_test;
using hostlib::RunTransfer;

// Runs the real transfer programs through RunTransfer and judges them by the returned code, the
// files on either side and the console logs they leave.
class HandshakeTest : public HostFixture {
protected:
    void TearDown() override {
        // The hook and the wait count outlive a test, and a hook may refer to a local of the test
        // that set it, so both are reset here.
        hostlib::testing::SetTransferStarted(nullptr);
        hostlib::testing::SetTransferWaits(0);
        HostFixture::TearDown();
    }
    std::string Program(const char* name) { return ProgramDirectoryDos() + name; }
    // A PC file on drive C: whose DOS path is `length` characters long.
    std::string PcFileOfLength(std::size_t length) {
        const std::string directory = "C:\\PC\\";
        if (!platform::PathExists("C:\\PC")) {
            EXPECT_EQ(platform::MakeDir("C:\\PC"), platform::kOk);
        }
        // The directory takes 6 characters and the extension 4, so a length of 60 gives 50 letters
        // N. The length must be at least 10, or the unsigned subtraction wraps.
        std::string name = directory + std::string(length - directory.size() - 4, 'N') + ".TMP";
        std::string host;
        EXPECT_EQ(platform::HostPath(name, host), platform::kOk);
        WriteText(host, "line one\r\nline two\r\n");
        return name;
    }
    // Together with the terminal type these make the five arguments TVSENDR asks for. The file
    // type and session are fixed; only the PC file and host name vary between tests.
    std::uint16_t Send(const std::string& pcFile, const std::string& forum = "MYNOTES") {
        return RunTransfer(dialog, Program("TVSENDR.EXE"), "TAVTERM",
                           {pcFile, forum, "APPEND", "A"}, hostlib::kSendTransfer);
    }
    fs::path HostFile(const char* name) { return root / "disk" / name; }
    // The console of the last run of a transfer program (its log).
    static fs::path ConsoleDirectory() {
        return fs::path(std::getenv("XDG_RUNTIME_DIR")) / "talvorn";
    }
    static void ForgetConsoles() {
        std::error_code ec;
        // With the error code passed in, a directory that does not exist yet gives an empty loop
        // instead of an exception.
        for (const auto& entry : fs::directory_iterator(ConsoleDirectory(), ec)) {
            fs::remove(entry.path(), ec);
        }
    }
    // Picks the latest written log whose file name begins with the program name and a hyphen; an
    // empty string means there is none yet.
    static std::string NewestConsole(const std::string& program) {
        fs::path last;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(ConsoleDirectory(), ec)) {
            if (entry.path().filename().string().rfind(program + "-", 0) == 0 &&
                (last.empty() || fs::last_write_time(entry) > fs::last_write_time(last))) {
                last = entry.path();
            }
        }
        return last.empty() ? std::string() : ReadText(last);
    }
    // The console of the program's last run once it reads `expected`, or
    // what it reads after 10 s: the program reports its result before it
    // writes its last lines and ends, so the log may still be growing.
    static std::string LastConsole(const std::string& program, const std::string& expected) {
        std::string text;
        for (int tries = 0; tries < 500; ++tries) {
            text = NewestConsole(program);
            // Only the full text ends the loop, so a half-written log is read again. After the
            // last try the caller still gets what was there, and its EXPECT_EQ can show the
            // difference.
            if (text == expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return text;
    }
};

// The PC file has CRLF line ends and the host file is expected with LF only, so this covers the
// text conversion as well as the result code.
TEST_F(HandshakeTest, SendReportsSuccessAndTheFileIsOnTheHostDisk) {
    StartHost();
    EXPECT_EQ(Send(PcFileOfLength(60)), hostlib::kTransferComplete);
    EXPECT_EQ(ReadText(HostFile("MYNOTES.APPEND.A")), "line one\nline two\n");
    // The objects are gone: the next transfer starts as the first did.
    EXPECT_EQ(Send(PcFileOfLength(60)), hostlib::kTransferComplete);
}

// Checks both sides of the length limit. The sender tests the name before it opens the file, so
// the two runs differ in nothing but one character.
TEST_F(HandshakeTest, AFileNameOf89CharactersIsSentAndOneOf90Refused) {
    StartHost();
    ForgetConsoles();
    const std::string accepted = PcFileOfLength(89);
    EXPECT_EQ(Send(accepted), hostlib::kTransferComplete);
    {
        // The blank before the line end after 256 belongs to the parameter itself, which the
        // sender prints exactly as it passes it on.
        const std::string expected = "Disconnecting Presentation Space\nSEND " + accepted +
                                     " A:MYNOTES APPEND A3 (ASCII CRLF LRECL 256 \nUpload of " +
                                     accepted + " successful.\n";
        EXPECT_EQ(LastConsole("tvsendr", expected), expected);
    }
    ForgetConsoles();
    // This file does exist, so only its length can be the cause of the refusal.
    const std::string refused = PcFileOfLength(90);
    EXPECT_EQ(Send(refused), hostlib::kTransferNameTooLong);
    {
        // The name is refused before the presentation space is disconnected, so the error is the
        // whole log.
        const std::string expected = "\nError: filename " + refused +
                                     " length exceeds 88 characters, which is the max "
                                     "allowed in the HLLAPI interface.\n";
        EXPECT_EQ(LastConsole("tvsendr", expected), expected);
    }
}

TEST_F(HandshakeTest, FailuresOfTheSenderAreReportedThroughTheBlock) {
    StartHost();
    // Four arguments: the syntax, reported as 99.
    ForgetConsoles();
    // Three strings plus the terminal type make four arguments, one short. The sender attaches the
    // block before it counts them, which is how the code can still reach RunTransfer.
    EXPECT_EQ(RunTransfer(dialog, Program("TVSENDR.EXE"), "TAVTERM",
                          {PcFileOfLength(60), "MYNOTES", "APPEND"}, hostlib::kSendTransfer),
              hostlib::kTransferSyntax);
    {
        const std::string expected =
            "\nSyntax: TVSENDR 3270_emul_name fn.ext qz_fn qz_ft session\n\n"
            "You must have a 3270 session running, logged on to QZ.\n\n";
        EXPECT_EQ(LastConsole("tvsendr", expected), expected);
    }
    // A file that is not there.
    EXPECT_EQ(Send("C:\\MISSING.TMP"), hostlib::kTransferPcFileUnreadable);
    // An empty terminal type stays an argument: the package library sends it.
    EXPECT_EQ(RunTransfer(dialog, Program("TVSENDR.EXE"), "",
                          {PcFileOfLength(60), "MYNOTES", "APPEND", "A"}, hostlib::kSendTransfer),
              hostlib::kTransferComplete);
    // A host file name the host refuses.
    EXPECT_EQ(Send(PcFileOfLength(60), "BAD/NAME"), hostlib::kTransferFailed);
}

// The first run passes four arguments and stops at the count. The second passes seven, because the
// receiver takes all words after the fifth as transfer options.
TEST_F(HandshakeTest, ReceiverWithFourArgumentsReports99AndReceivesWithFive) {
    StartHost();
    WriteText(HostFile("LASTAPPD.NOW.A"), "MYNOTES FORUM\n");
    const std::string target = "C:\\LASTAPPD.NOW";
    EXPECT_EQ(RunTransfer(dialog, Program("TVRECVR.EXE"), "TAVTERM", {target, "A:LASTAPPD", "NOW"},
                          hostlib::kReceiveTransfer),
              hostlib::kTransferSyntax);
    ForgetConsoles(); // the next run's log is then the only one
    EXPECT_EQ(RunTransfer(dialog, Program("TVRECVR.EXE"), "TAVTERM",
                          {target, "A:LASTAPPD", "NOW", "A", "(ASCII", "CRLF"},
                          hostlib::kReceiveTransfer),
              hostlib::kTransferComplete);
    // The receiver was given a DOS path; reading the result needs the path of the same file on the
    // real file system.
    std::string host;
    ASSERT_EQ(platform::HostPath(target, host), platform::kOk);
    EXPECT_EQ(ReadText(host), "MYNOTES FORUM\r\n");
    {
        // Ten blanks follow CRLF: one that ends each word and the nine of the fixed tail.
        const std::string expected =
            "Issuing: RECEIVE C:\\LASTAPPD.NOW A:LASTAPPD NOW A (ASCII CRLF          \n"
            "Download of C:\\LASTAPPD.NOW successful.\n";
        EXPECT_EQ(LastConsole("tvrecvr", expected), expected);
    }
}

// Runs a program of the build to its end; its console goes to `printed`.
int RunAlone(const std::string& command, std::string& printed) {
    // The command goes through the shell, which joins stderr to the captured output and drops the
    // single backslashes in the paths. That does not matter to the callers here, whose programs
    // end before they use the paths.
    const std::string line = platform::ProgramDirectory() + "/" + command + " 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    char buffer[512];
    printed.clear();
    // Reads to the end of the output before closing the pipe, so the program is never cut off
    // while still printing.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        printed.append(buffer, n);
    }
    const int status = pclose(pipe);
    // A program ended by a signal has no exit status and gives -1, which no expected code can
    // match.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Nobody has created the semaphore, so each program stops at its first step, before the block and
// the argument count. The exit code is then the only report, as there is no block to write to.
TEST_F(HandshakeTest, ATransferProgramWithoutAStarterEndsWith91) {
    std::string printed;
    EXPECT_EQ(RunAlone("tvsendr TAVTERM C:\\X.TMP X APPEND A", printed), 91);
    EXPECT_EQ(printed, "Error; RC= 187 opening semaphore \\sem\\tvsendr.sem\n");
    EXPECT_EQ(RunAlone("tvrecvr TAVTERM C:\\X A:X NOW A", printed), 91);
    EXPECT_EQ(printed, "Error; RC= 187 opening semaphore \\sem\\tvrecvr.sem\n");
}

// No host is started, since the run must fail before any transfer. The time limit tells an
// immediate report from one that comes only after waiting for a result.
TEST_F(HandshakeTest, AProgramThatCannotBeStartedIsReportedAtOnce) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunTransfer(dialog, Dos(root) + "\\NOWHERE.EXE", "TAVTERM",
                          {"C:\\X", "X", "APPEND", "A"}, hostlib::kSendTransfer),
              hostlib::kTransferFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // ASSERT, not EXPECT: without a box the next line would index an empty list.
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0],
              "RC= 2 from START /C " + Dos(root) + "\\NOWHERE.EXE TAVTERM C:\\X X APPEND A");
}

TEST_F(HandshakeTest, AKilledTransferProgramIsSeenAndTheNextTransferRuns) {
    // The delay leaves a wide window in which the program is running and has not yet reported.
    StartHost({}, 3000); // every transfer takes three seconds
    int pid = 0;
    hostlib::testing::SetTransferStarted([&pid](int p) { pid = p; });
    std::thread killer([&pid] {
        for (int i = 0; i < 600 && pid == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // One second gives the program time to take over the semaphore and still falls well inside
        // the three-second transfer, so it dies with the semaphore set and no result written.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        kill(pid, SIGKILL);
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(PcFileOfLength(60)), hostlib::kTransferFailed);
    // The checks before this are EXPECT, so a failed one still gets here; destroying a thread that
    // was not joined would end the whole test program.
    killer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // A transfer the host refuses returns kTransferFailed too; only this text shows that the death
    // of the program was noticed.
    EXPECT_NE(Status().find("ended without reporting a result"), std::string::npos) << Status();

    hostlib::testing::SetTransferStarted(nullptr);
    EXPECT_EQ(Send(PcFileOfLength(60)), hostlib::kTransferComplete);
}

// A child process plays the starter that crashed: it creates both objects, sets the semaphore and
// dies, and the next transfer has to get past what it left.
TEST_F(HandshakeTest, ObjectsLeftByADeadStarterDoNotStopTheNextTransfer) {
    StartHost();
    const pid_t child = fork();
    if (child == 0) {
        platform::SharedMemory block;
        platform::SystemSemaphore semaphore;
        // Two bytes hold the 16-bit result word.
        platform::SharedMemory::Create(hostlib::kSendTransfer.block, 2, block);
        platform::SystemSemaphore::Create(hostlib::kSendTransfer.semaphore, semaphore);
        semaphore.Set();
        // SIGKILL runs no destructors or exit handlers, so nothing tidies up the objects. It also
        // keeps the child from running on into the rest of the test.
        raise(SIGKILL);
    }
    int status = 0;
    // Waiting first makes sure the owner is dead before the next transfer meets its objects.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Send(PcFileOfLength(60)), hostlib::kTransferComplete);
}

// The counterpart of the dead starter: here the semaphore is set by a process that is still alive,
// so the transfer must be refused. Neither a host nor the PC file is needed, as the refusal comes
// first.
TEST_F(HandshakeTest, ARunningTransferStillGives94) {
    platform::SharedMemory block;
    platform::SystemSemaphore semaphore;
    ASSERT_EQ(platform::SystemSemaphore::Create(hostlib::kSendTransfer.semaphore, semaphore),
              platform::kOk);
    semaphore.Set();
    EXPECT_EQ(Send("C:\\X.TMP"), hostlib::kTransferBlockUnallocated);
    EXPECT_EQ(Status(), "Error 183 allocating shared memory \\SHAREMEM\\TVSENDR.MEM");
    semaphore.Clear();
}

// The hook posts the cancel command as soon as the program has started, so the command arrives
// while RunTransfer is waiting. The five-second transfer cannot finish before it.
TEST_F(HandshakeTest, CancelEndsTheWaitWith99) {
    StartHost({}, 5000);
    hostlib::testing::SetTransferStarted(
        [this](int) { winsys::post(dialog, winsys::msg::Command, hostlib::kCancelCommand); });
    EXPECT_EQ(Send(PcFileOfLength(60)), hostlib::kTransferCancelled);
}

// Two waits run out before the five-second transfer ends, so no result has been reported when
// RunTransfer gives up.
TEST_F(HandshakeTest, AProgramThatNeverReportsGivesZeroAfterTheWaits) {
    StartHost({}, 5000);
    hostlib::testing::SetTransferWaits(2);
    EXPECT_EQ(Send(PcFileOfLength(60)), hostlib::kTransferNotReported);
}

} // namespace
