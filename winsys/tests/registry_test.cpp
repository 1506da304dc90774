// The desktop registry across two processes on the session bus: this test
// and a second program (registry_child) with a frame whose client has the
// class "Editor".  Run under a session bus (make test provides one).

#include "winsys/msgbox.h"
#include "winsys/registry.h"
#include "winsys/tests/registry_messages.h"
#include "winsys/window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Starts a second program once for the whole suite and drives its windows through the desktop
// registry, checking both the returned results and the lines that program prints. Child owns the
// process and the pipe from its standard output; the fixture shares one Child and one window of
// this process among the tests. Waiting goes through processMessagesUntil, so this process goes on
// answering the other while it waits. The tests depend on their order: the title is checked before
// a later test renames the frame, and the last test ends the program. The environment declared
// here is handed to posix_spawn, so both programs see the same session bus address.
extern char** environ;

using namespace winsys;
using namespace registry_test;

namespace {

// Limit in milliseconds for a single wait. findChild waits up to this long by itself, so a
// predicate that calls it can take longer than one limit.
constexpr int kWaitMs = 10000;
constexpr int kOwnWindowId = 77;
constexpr Msg kOwnMessage = 0x1700;

// The second program with its standard output read line by line.
class Child {
public:
    // Spawns the program with its standard output on a pipe and keeps the read end. Call it once
    // per object, as a second call would overwrite pid_ and fd_ and lose the first process.
    bool start() {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the new process the pipe's write end becomes standard output; the read end is closed
        // there because this process alone reads.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char* argv[] = {const_cast<char*>(REGISTRY_CHILD), nullptr};
        int rc = posix_spawn(&pid_, REGISTRY_CHILD, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Kept even when the spawn failed, so that the destructor closes it. It is made
        // non-blocking because readAvailable reads until nothing is left, and a blocking read
        // would stop the message handling of the wait around it.
        fd_ = fds[0];
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
        return rc == 0;
    }

    // Kills and reaps a program that is still running, even a stopped one. Once waitForExit has
    // reaped it the pid is left alone, since the system may have given the number to another
    // process.
    ~Child() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }

    pid_t pid() const { return pid_; }

    // Waits, handling this process's messages, for the next line that
    // starts with prefix; lines before it are dropped.  (The wait may ask
    // the predicate again after it said yes, so the answer is kept.)
    bool waitForLine(const std::string& prefix, std::string& line) {
        bool found = false;
        return processMessagesUntil(
            [&] {
                readAvailable();
                while (!found && !lines_.empty()) {
                    // A line leaves the queue before it is compared, so lines that do not match
                    // are gone for later waits too. Lines after the match stay queued for the next
                    // call.
                    std::string next = lines_.front();
                    lines_.pop_front();
                    if (next.rfind(prefix, 0) == 0) {
                        line = next;
                        found = true;
                    }
                }
                return found;
            },
            kWaitMs);
    }

    // Waits for the program to end; its exit code, or -1.
    int waitForExit() {
        // Filled by the waitpid call that reaps the program, and read after the wait.
        int status = 0;
        bool ended = processMessagesUntil(
            [&] {
                // WNOHANG makes waitpid return 0 while the program runs, so the comparison is true
                // just once, when it is reaped. exited_ then prevents a second waitpid, which
                // would fail, should the predicate be asked again.
                if (!exited_)
                    exited_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
                return exited_;
            },
            kWaitMs);
        if (!ended)
            return -1;
        // An end by signal gives -1, the same as running out of time, so callers cannot tell the
        // two apart.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Moves what the pipe holds now into pending_ and cuts complete lines from it into lines_,
    // without their newline.
    void readAvailable() {
        char chunk[512];
        ssize_t got;
        // An empty pipe gives -1 and a closed one gives 0; either ends the loop without waiting.
        while ((got = ::read(fd_, chunk, sizeof chunk)) > 0) {
            pending_.append(chunk, static_cast<std::size_t>(got));
            std::size_t end;
            // A read may end in the middle of a line. From "ready 12 1\nclo" the line "ready 12 1"
            // is queued and "clo" stays in pending_ until its newline arrives.
            while ((end = pending_.find('\n')) != std::string::npos) {
                lines_.push_back(pending_.substr(0, end));
                pending_.erase(0, end + 1);
            }
        }
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    // True once waitpid has reaped the program; from then on pid_ must not be signalled or waited
    // for.
    bool exited_ = false;
    std::string pending_;
    std::deque<std::string> lines_;
};

// What reached this process's own window: the text up to the first NUL, and
// every byte of the block.
std::vector<std::string> ownReceived;
std::vector<std::string> ownBlocks;

MsgResult ownWindowProc(Window window, Msg msg, MsgParam mp1, MsgParam mp2) {
    if (msg == kOwnMessage) {
        // Stops at the first NUL, whereas the next line takes the full length. A block of eight
        // NULs, a tab, "A" and a NUL is recorded here as an empty string and there as 11 bytes.
        ownReceived.push_back(toPointer<const char>(mp1));
        // The size has to be asked for before the block is freed.
        ownBlocks.emplace_back(toPointer<const char>(mp1), MessageBlockSize(mp1));
        FreeMessageBlock(mp1);
        return 0;
    }
    return defaultWindowProc(window, msg, mp1, mp2);
}

// The window and the second program live as long as the suite, so what one test changes in them is
// seen by the next. Tests that use the recorded messages clear the vectors first.
class RegistryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
            std::error_code error;
            std::filesystem::create_directories(runtime, error);
        }
        ASSERT_TRUE(initialise());
        registerClass("RegistryTestOwn", ownWindowProc);
        // Placed at the origin with a size of 120 by 80, which the test that looks for windows
        // under a point relies on.
        ownWindow = createWindow(kDesktopWindow, "RegistryTestOwn", "Registry test window",
                                 style::Visible, 0, 0, 120, 80, kNoWindow, kOwnWindowId);
        ASSERT_NE(ownWindow, kNoWindow);
        child = new Child;
        ASSERT_TRUE(child->start());
        std::string ready;
        // The program prints this line after its frame is up and its messages are allowed, so the
        // tests need no start-up delay of their own.
        ASSERT_TRUE(child->waitForLine("ready", ready)) << "the second program did not start";
        // The line is "ready <pid> <connected>": "ready 4711 1" means that the program reached the
        // registry, and a final 0 that it did not.
        childConnected = ready.size() > 2 && ready.back() == '1';
    }

    static void TearDownTestSuite() {
        // Deleting kills the program if the last test did not end it, for instance when a filter
        // left that test out. After a failed set-up the pointer may still be null, which delete
        // accepts.
        delete child;
        child = nullptr;
        destroyWindow(ownWindow);
    }

    void SetUp() override {
        // Both ends must be connected; with just one of them on the bus the tests would fail for
        // want of a bus and not for a fault in the registry.
        if (!DesktopRegistryConnected() || !childConnected)
            GTEST_SKIP() << "no session bus";
    }

    // The child's frame entry, once the registry lists it.
    static bool findChild(DesktopWindow& found) {
        return processMessagesUntil(
            [&] {
                // Lists the desktop afresh on each try until an entry has the child's pid. The
                // argument is written just on success, so after a time-out it holds what it held
                // before.
                for (const DesktopWindow& entry : ListDesktopWindows()) {
                    if (entry.id.process == static_cast<std::uint32_t>(child->pid())) {
                        found = entry;
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
    }

    // The entry's id names the frame. The test messages must go to the client, whose procedure in
    // the second program answers them, so the client handle is paired with the same process.
    static DesktopWindowId childClient(const DesktopWindow& entry) {
        return DesktopWindowId{entry.id.process, entry.client};
    }

    static Child* child;
    static bool childConnected;
    static Window ownWindow;
};

Child* RegistryTest::child = nullptr;
bool RegistryTest::childConnected = false;
Window RegistryTest::ownWindow = kNoWindow;

// A view of the characters without the string's closing NUL. It does not own them, so the string
// must stay alive while the view is used.
std::span<const std::byte> bytesOf(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

} // namespace

TEST_F(RegistryTest, ListsOwnWindowsFirstThenTheOtherProgramsWithTextAndClass) {
    DesktopWindow entry;
    ASSERT_TRUE(findChild(entry));
    // Holds just while the frame has its first title; the next test renames it for the rest of the
    // suite.
    EXPECT_EQ(entry.text, kChildTitle);
    EXPECT_EQ(entry.windowClass, kChildClass);
    EXPECT_NE(entry.client, kNoWindow);
    EXPECT_TRUE(entry.visible);
    EXPECT_FALSE(entry.minimised);

    std::vector<DesktopWindow> all = ListDesktopWindows();
    ASSERT_FALSE(all.empty());
    // ownWindow is the one top-level window this program creates, so it must lead the list
    // whatever other programs are running.
    EXPECT_EQ(all.front().id, DesktopIdOf(ownWindow));
    EXPECT_EQ(all.front().id.process, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(all.front().text, "Registry test window");
    EXPECT_EQ(all.front().windowClass, "RegistryTestOwn");
}

TEST_F(RegistryTest, TextAndClassAreReadAfresh) {
    DesktopWindow entry;
    ASSERT_TRUE(findChild(entry));
    MsgResult result = 0;
    // Sending waits for the answer, so the new title is already set when the query below is made.
    // The result 1 comes from the child's own handler.
    ASSERT_EQ(SendDesktopMessage(childClient(entry), kRename, 0, 0, result), RegistryResult::Ok);
    EXPECT_EQ(result, 1);

    std::string text;
    ASSERT_EQ(QueryDesktopWindowText(entry.id, text), RegistryResult::Ok);
    EXPECT_EQ(text, kRenamedText);
    std::string windowClass;
    // Asked about the frame, the registry gives the client's class, the same answer as for the
    // client itself below.
    ASSERT_EQ(QueryDesktopWindowClass(entry.id, windowClass), RegistryResult::Ok);
    EXPECT_EQ(windowClass, kChildClass);
    ASSERT_EQ(QueryDesktopWindowClass(childClient(entry), windowClass), RegistryResult::Ok);
    EXPECT_EQ(windowClass, kChildClass);
}

TEST_F(RegistryTest, PostedBlockArrivesAsTheReceiversOwnCopy) {
    DesktopWindow entry;
    ASSERT_TRUE(findChild(entry));
    // A drop list: 8 bytes the receiver skips, then entries; no NUL at the
    // end, the receiver's copy is terminated all the same.
    std::string dropList(kDropListHeader, '\0');
    dropList += "\tFORUM1\nC:\\FORA\\X.FOR";
    ASSERT_EQ(PostDesktopMessage(childClient(entry), kDropList, bytesOf(dropList), 5),
              RegistryResult::Ok);
    std::string line;
    ASSERT_TRUE(child->waitForLine("block", line));
    // The child prints from byte 8 on, so the header is missing. 769 is kDropList and 5 the second
    // parameter. The newline inside the block ends this printed line, and the rest arrives as a
    // line of its own that does not begin with "block".
    EXPECT_EQ(line, "block 769 5 \tFORUM1");
    ASSERT_TRUE(child->waitForLine("C:", line));
    EXPECT_EQ(line, "C:\\FORA\\X.FOR");

    std::string command = "'tv_append QZ HOST FORUMS NAME FORUM\x01Append at x\x01subject'";
    ASSERT_EQ(PostDesktopMessage(childClient(entry), kEditorCommand, bytesOf(command), 9),
              RegistryResult::Ok);
    ASSERT_TRUE(child->waitForLine("block", line));
    // 5386 is 0x150A, kEditorCommand. This message has no header to skip, so the text is reported
    // from its first byte.
    EXPECT_EQ(line, "block 5386 9 " + command);
}

TEST_F(RegistryTest, SendReturnsTheAnswerOfTheOtherWindow) {
    DesktopWindow entry;
    ASSERT_TRUE(findChild(entry));
    MsgResult result = 0;
    ASSERT_EQ(SendDesktopMessage(childClient(entry), kEditorQuery, 0, 0, result),
              RegistryResult::Ok);
    // The answer is 32 and result began as 0, so a value that was never passed back would be
    // noticed.
    EXPECT_EQ(result, kEditorAnswer);
}

TEST_F(RegistryTest, ProcessWaitingForAnAnswerStillAnswersTheOther) {
    DesktopWindow entry;
    ASSERT_TRUE(findChild(entry));
    // The other window lists the desktop while this process waits for it.
    // Its question to this process has a limit of its own (a second), which
    // a heavily loaded machine can pass: the listing is asked again a few
    // times, and a process that never answers while it waits fails each.
    constexpr int kTries = 5;
    // The child counts the listed windows that are not its own. This process has one, so 1 is
    // right; were it left out for not answering, the count would be 0. A second foreign window on
    // the bus would break the test.
    MsgResult others = 0;
    for (int attempt = 0; attempt < kTries && others != 1; ++attempt) {
        ASSERT_EQ(SendDesktopMessage(childClient(entry), kListOthers, 0, 0, others),
                  RegistryResult::Ok);
    }
    EXPECT_EQ(others, 1);
}

TEST_F(RegistryTest, MessagesThatWouldCarryPointersAreRefused) {
    DesktopWindow entry;
    ASSERT_TRUE(findChild(entry));
    const DesktopWindowId client = childClient(entry);
    const std::string small = "x";
    // One byte over the limit. The block size test further down sends exactly the limit and
    // expects it to arrive.
    const std::string huge(kMaxMessageBlockBytes + 1, 'x');
    MsgResult result = 0;

    // A message not allowed from another process, with a pointer of ours.
    EXPECT_EQ(PostDesktopMessage(client, kLoadFile, fromPointer(&result), 0),
              RegistryResult::Refused);
    // A block message without its block, and a number message with one.
    EXPECT_EQ(PostDesktopMessage(client, kDropList, fromPointer(&result), 0),
              RegistryResult::Refused);
    EXPECT_EQ(PostDesktopMessage(client, kDropQuery, bytesOf(small), 0), RegistryResult::Refused);
    // result serves twice here: its address is the forbidden parameter, and it is also the place
    // for the answer.
    EXPECT_EQ(SendDesktopMessage(client, kDropList, fromPointer(&result), 0, result),
              RegistryResult::Refused);
    EXPECT_EQ(PostDesktopMessage(client, kDropList, bytesOf(huge), 0),
              RegistryResult::BlockTooLarge);
    // A window handle that names nothing in that process.
    EXPECT_EQ(PostDesktopMessage(DesktopWindowId{entry.id.process, 999999}, kDropQuery, 0, 0),
              RegistryResult::NoSuchWindow);

    // The child still works and got none of them.
    ASSERT_EQ(SendDesktopMessage(client, kEditorQuery, 0, 0, result), RegistryResult::Ok);
    EXPECT_EQ(result, kEditorAnswer);
}

TEST_F(RegistryTest, RestoreActivateAndRaiseAnotherProgramsWindow) {
    DesktopWindow entry;
    ASSERT_TRUE(findChild(entry));
    MsgResult result = 0;
    ASSERT_EQ(SendDesktopMessage(childClient(entry), kMinimise, 0, 0, result), RegistryResult::Ok);
    // The state is polled, as the listing may lag behind the answer. Each try overwrites entry, so
    // the calls below use the newest one.
    ASSERT_TRUE(processMessagesUntil([&] { return findChild(entry) && entry.minimised; }, kWaitMs));

    EXPECT_EQ(RestoreDesktopWindow(entry.id), RegistryResult::Ok);
    EXPECT_TRUE(
        processMessagesUntil([&] { return findChild(entry) && !entry.minimised; }, kWaitMs));

    EXPECT_EQ(ActivateDesktopWindow(entry.id), RegistryResult::Ok);
    EXPECT_EQ(RaiseDesktopWindow(entry.id), RegistryResult::Ok);
    // The child is asked for its own view of the active window, so this does not rest on the
    // registry's result codes alone.
    ASSERT_EQ(SendDesktopMessage(childClient(entry), kIsActive, 0, 0, result), RegistryResult::Ok);
    EXPECT_EQ(result, 1);
}

TEST_F(RegistryTest, WindowUnderAPointIsFoundInTheOtherProcess) {
    DesktopWindow entry;
    ASSERT_TRUE(findChild(entry));
    // The child puts its frame at 40, 40 with a size of 300 by 200, which makes the middle 190,
    // 140. That is outside this process's window, although the two overlap near the child's
    // corner.
    Point inside{(entry.frame.left + entry.frame.right) / 2,
                 (entry.frame.bottom + entry.frame.top) / 2};
    DesktopHit hit;
    ASSERT_EQ(DesktopWindowFromPoint(inside, hit), RegistryResult::Ok);
    EXPECT_EQ(hit.hit.process, entry.id.process);
    EXPECT_EQ(hit.frame, entry.id.window);
    EXPECT_EQ(hit.client, entry.client);
    EXPECT_EQ(hit.topClient, entry.client);

    // Inside this process's window, which covers 0 to 120 by 0 to 80, and outside the child's
    // frame, which starts at 40, 40.
    Point ownPoint{10, 10};
    ASSERT_EQ(DesktopWindowFromPoint(ownPoint, hit), RegistryResult::Ok);
    EXPECT_EQ(hit.hit, DesktopIdOf(ownWindow));
    EXPECT_EQ(hit.client, ownWindow);
}

TEST_F(RegistryTest, OwnWindowsAreServedDirectly) {
    // Shared with the block size test, which also adds to it, so it is emptied before use.
    ownReceived.clear();
    const std::string text = "to myself";
    // Nothing in this program allows kOwnMessage for other processes; a window of the same process
    // gets it nevertheless. It is posted, so it arrives when messages are processed.
    ASSERT_EQ(PostDesktopMessage(DesktopIdOf(ownWindow), kOwnMessage, bytesOf(text), 0),
              RegistryResult::Ok);
    EXPECT_TRUE(processMessagesUntil([] { return !ownReceived.empty(); }, kWaitMs));
    EXPECT_EQ(ownReceived, std::vector<std::string>{"to myself"});
    std::string read;
    ASSERT_EQ(QueryDesktopWindowText(DesktopIdOf(ownWindow), read), RegistryResult::Ok);
    EXPECT_EQ(read, "Registry test window");
}

TEST_F(RegistryTest, BlockSizeIsTheSizeSentWithNulsAndAllBelowTheHeaderOfADropList) {
    // A block's end cannot be found from its bytes: it may hold NULs, and a
    // drop list's header may be all NULs.
    const std::vector<std::string> blocks{
        std::string(), std::string(1, '\0'), std::string("\0\0\0\0\0\0\0\0\tA\0", 11),
        std::string("\tALPHA", 6), std::string(kMaxMessageBlockBytes, 'b')};
    ownBlocks.clear();
    for (const std::string& block : blocks) {
        ASSERT_EQ(PostDesktopMessage(DesktopIdOf(ownWindow), kOwnMessage, bytesOf(block), 0),
                  RegistryResult::Ok);
    }
    EXPECT_TRUE(processMessagesUntil([&] { return ownBlocks.size() == blocks.size(); }, kWaitMs));
    // Compares order as well as content, so posted blocks must arrive in the order they were sent.
    EXPECT_EQ(ownBlocks, blocks);
    EXPECT_EQ(MessageBlockSize(0), 0u);
}

TEST_F(RegistryTest, UnknownProcessIsNoSuchWindow) {
    // Far above the largest pid Linux hands out, so no process can have it. With a bus the answer
    // is NoSuchWindow; without one it would be NotConnected.
    DesktopWindowId nobody{0x7FFFFFF0u, 5};
    std::string text;
    EXPECT_EQ(QueryDesktopWindowText(nobody, text), RegistryResult::NoSuchWindow);
    EXPECT_EQ(CloseDesktopWindow(nobody), RegistryResult::NoSuchWindow);
}

TEST_F(RegistryTest, ProgramThatDoesNotAnswerIsLeftOutOfTheList) {
    DesktopWindow entry;
    ASSERT_TRUE(findChild(entry));
    // A stopped process keeps its connection to the bus but cannot answer, so the listing and the
    // query have to give up by themselves.
    ASSERT_EQ(::kill(child->pid(), SIGSTOP), 0);
    std::vector<DesktopWindow> all = ListDesktopWindows();
    std::string text;
    RegistryResult query = QueryDesktopWindowText(entry.id, text);
    // The child is resumed before the results are checked, so a failed check does not leave it
    // stopped for the tests that follow.
    ASSERT_EQ(::kill(child->pid(), SIGCONT), 0);

    for (const DesktopWindow& listed : all)
        EXPECT_NE(listed.id.process, entry.id.process);
    // Differs from the answer for an unknown pid, because the process is still there and merely
    // silent.
    EXPECT_EQ(query, RegistryResult::NotConnected);
    // Being left out once is not lasting: the program is listed again as soon as it answers.
    EXPECT_TRUE(findChild(entry));
}

// Last: the second program ends.
TEST_F(RegistryTest, CloseEndsTheOtherProgramAndItsEntry) {
    DesktopWindow entry;
    ASSERT_TRUE(findChild(entry));
    // Ok means that the request was accepted. The child's frame procedure then prints "close" and
    // quits its loop with code 0, which becomes the exit code checked below.
    ASSERT_EQ(CloseDesktopWindow(entry.id), RegistryResult::Ok);
    std::string line;
    EXPECT_TRUE(child->waitForLine("close", line));
    EXPECT_EQ(child->waitForExit(), 0);

    for (const DesktopWindow& listed : ListDesktopWindows())
        EXPECT_NE(listed.id.process, entry.id.process);
    // The id was valid a moment ago; once its process has gone it is treated like one that never
    // existed.
    EXPECT_EQ(RestoreDesktopWindow(entry.id), RegistryResult::NoSuchWindow);
    EXPECT_TRUE(recordedMessageBoxes().empty());
}
