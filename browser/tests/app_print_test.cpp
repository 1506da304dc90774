// Printing: "Select Printer", the temporary file of "Print append..." (its
// name, its place, its removal) and "Print forum...", through a print
// command that records what it was given; then through a real print
// scheduler on a private socket with a queue on a file.

#include "browser/tests/app_fixture.h"

#include "browser/app/print_dialog.h"
#include "platform/dosfs.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "winsys/controls.h"
#include "winsys/dialog.h"
#include "winsys/msgbox.h"
#include "winsys/testing.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Drives the print commands from a browser window to the text that comes out at the far end. A
// test starts the browser on a small forum, queues a script for the dialog and sends the menu
// command; the dialog is modal, so the script runs inside that command and the checks follow once
// it returns. One fixture puts its own lp first in PATH and reads back what that script saved. The
// other starts cupsd for the test and polls the file its queue writes to. Both share the helpers
// that pick the append, script the dialog and look for leftover print files.
extern char** environ;

namespace talvorn::testing {
namespace {

using namespace winsys;

// A file that cannot be opened gives an empty string, so a comparison simply fails and a caller
// can poll for a file that does not exist yet. Binary mode keeps the line ends as they were
// written.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets an environment variable for the test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied into old_ before setenv runs, because setenv may invalidate the
        // pointer getenv returned.
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, perhaps after someone else had changed it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::string old_;
    // Tells a variable that was not set from one set to the empty string: the first is unset
    // again, the second gets "" back.
    bool had_ = false;
};

// The lines of the first append of ForumFor, as the print file holds them.
std::string FirstAppendText(const std::string& forum) {
    // Tests compare this with the whole printed file, so it must match to the byte, the newline
    // after the last line included.
    return Header(forum, 1) + "\nSubject: topic 1\nText 0 of append 1\nText 1 of append 1\n";
}

class PrintBase : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // With an error_code, remove does not throw, so a configuration file that is missing or
        // cannot be removed does not end the setup.
        std::error_code ignored;
        fs::remove(platform::DevicesConfigPath(), ignored); // every port prints to the default
    }
    // Two appends, so that printing the whole forum in place of the append shown would not pass
    // for FirstAppendText.
    std::string MyForum() {
        return WriteForum("FORA\\MYFORUM.FOR", ForumLines("MYFORUM", Appends(1, 2)));
    }
    // One-append view on the first append (line 1).
    void ShowFirstAppend() {
        // CMD_ONE_APPEND is a toggle. A view that is already on is switched off first, so that the
        // second command switches it on again and picks the append from the new TopLine.
        if (Data().OneAppend)
            Command(CMD_ONE_APPEND);
        Data().TopLine = 1;
        Command(CMD_ONE_APPEND);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(Data().AppStart, 1);
    }
    void SetPort(const char* port, const char* destination) {
        ASSERT_EQ(platform::SetPrinterDestination(port, destination), platform::kOk);
    }
    // Print append with the dialog answered by script.
    void PrintAppend(const std::function<void(Window)>& script) {
        // Queued before the command, which does not return until the dialog is closed. Scripts may
        // therefore capture the test's locals by reference, but one that never ran has to be
        // cleared before the test ends.
        testdrive::scriptDialog(DLG_PRINT, script);
        Command(CMD_PRINT_APPEND);
    }
    // Static, so that it can be passed as a dialog script itself.
    static void PressPrint(Window dialog) { testdrive::clickButton(item(dialog, ID_PRINT)); }
    std::vector<fs::path> PrintFilesLeft() {
        // Searches the whole drive directory rather than the expected places, so a print file left
        // anywhere on it is found. The match is for upper case ".PRT" only.
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(c()))
            if (entry.path().extension() == ".PRT")
                found.push_back(entry.path());
        return found;
    }
};

// The print command is a script that keeps a copy of the file it is given
// and its arguments, and ends with FAKE_LP_EXIT.
class Print : public PrintBase {
protected:
    void SetUp() override {
        PrintBase::SetUp();
        // Beside the drive directory and not in it: a drive at /x/drive gives /x/drive-bin. The
        // copies the script keeps also end in .PRT, and inside the drive PrintFilesLeft would
        // count them as leftovers.
        bin_ = c().parent_path() / (c().filename().string() + "-bin");
        fs::create_directories(bin_);
        fs::create_directories(captured());
        // The empty loop leaves the last argument in $last, which is the file to print. The copy
        // is taken while the script runs, since the browser deletes its file afterwards. The
        // unnamed stream closes at the end of the statement, so the script is complete before
        // anyone runs it.
        std::ofstream(bin_ / "lp") << "#!/bin/sh\n"
                                   << "for last; do :; done\n"
                                   << "printf '%s\\n' \"$@\" > \"$CAPTURE_DIR/args\"\n"
                                   << "cp \"$last\" \"$CAPTURE_DIR/\"\n"
                                   << "exit ${FAKE_LP_EXIT:-0}\n";
        // A file made by ofstream has no execute permission, and without it the script could not
        // be run as a command.
        fs::permissions(bin_ / "lp", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        // The new directory comes first so that this lp is found before an installed one. The old
        // PATH must follow it, because the script itself needs cp.
        path_ = std::make_unique<ScopedEnv>("PATH", bin_.string() + ":" + (path ? path : ""));
        capture_ = std::make_unique<ScopedEnv>("CAPTURE_DIR", captured().string());
    }
    void TearDown() override {
        PrintBase::TearDown();
        capture_.reset();
        path_.reset();
        // A test sets this one with plain setenv, so no ScopedEnv restores it; left in place, it
        // would make the prints of later tests in this process fail too.
        unsetenv("FAKE_LP_EXIT");
    }
    fs::path captured() const { return bin_ / "captured"; }
    // One argument per line, or an empty string when the script never ran. A single path and a
    // newline therefore mean that lp was given the file and no options.
    std::string Arguments() { return ReadText(captured() / "args"); }

    fs::path bin_;
    std::unique_ptr<ScopedEnv> path_;
    std::unique_ptr<ScopedEnv> capture_;
};

TEST_F(Print, AnAppendOfMyforumIsPrintedThroughMyforumPrtWhichIsDeletedAfterwards) {
    Start({MyForum()});
    ShowFirstAppend();
    ASSERT_EQ(Data().OneAppend, 1);
    // Title and file name are kept to show that printing leaves the window on its own forum.
    const std::string title = Title();
    const std::string fileName = Data().FileName;
    // The expectations inside the script count only if it ran, which this flag proves.
    bool ran = false;
    PrintAppend([&](Window dialog) {
        ran = true;
        EXPECT_EQ(windowText(dialog), "Select Printer");
        const Window ports = item(dialog, ID_PRINT_PORTS);
        ASSERT_EQ(send(ports, msg::ListQueryItemCount), 4);
        for (int i = 0; i < 4; ++i) {
            // Room for "LPT1" and its terminator; the size travels with the item index in the
            // first parameter.
            char text[8] = {};
            send(ports, msg::ListQueryItemText, makeParam(i, sizeof text), fromPointer(text));
            EXPECT_EQ(std::string(text), "LPT" + std::to_string(i + 1));
        }
        // LPT1 is already selected when the dialog opens, so pressing Print without choosing a
        // port prints there.
        EXPECT_EQ(send(ports, msg::ListQuerySelection, listindex::First), 0);
        // The file is written before the dialog appears, not when Print is pressed, so each way
        // out of the dialog has to delete it.
        EXPECT_TRUE(fs::exists(c() / "TALVORN" / "MYFORUM.PRT"));
        PressPrint(dialog);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(testdrive::pendingDialogScripts(), 0);
    EXPECT_EQ(ReadText(captured() / "MYFORUM.PRT"), FirstAppendText("MYFORUM"));
    EXPECT_EQ(Arguments(), (c() / "TALVORN" / "MYFORUM.PRT").string() + "\n");
    EXPECT_TRUE(PrintFilesLeft().empty());
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(std::string(Data().FileName), fileName);
}

TEST_F(Print, ACancelledPrintDeletesTheFileToo) {
    Start({MyForum()});
    ShowFirstAppend();
    PrintAppend([&](Window dialog) {
        EXPECT_TRUE(fs::exists(c() / "TALVORN" / "MYFORUM.PRT"));
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    EXPECT_EQ(testdrive::pendingDialogScripts(), 0);
    // The script writes args whenever it runs, so a missing file shows that no print command was
    // started.
    EXPECT_FALSE(fs::exists(captured() / "args"));
    EXPECT_TRUE(PrintFilesLeft().empty());
}

TEST_F(Print, TheFileNameIsTheForumNameInFileNameCharactersOnly) {
    struct Case {
        std::string forum; // the forum name part of the headers
        std::string printFile;
    };
    // The dropped characters do not end the name, they just vanish: "A/B:C.D" loses the slash,
    // colon and dot and becomes ABCD. "..\\..\\X" shrinks to X, which is under two characters, so
    // the fixed name TALVORN is used.
    const Case cases[] = {
        {"MYFORUM", "MYFORUM.PRT"},   {"X", "TALVORN.PRT"}, // shorter than 2 characters
        {"..\\..\\X", "TALVORN.PRT"},                       // a path leaves one character
        {"..\\..\\EVIL", "EVIL.PRT"},                       // never a file two directories up
        {"A/B:C.D", "ABCD.PRT"},
    };
    Start({MyForum()});
    ShowFirstAppend();
    for (const Case& entry : cases) {
        // The same file is rewritten for each case. Its name NAMED never shows up in a print file
        // name, which proves that the name comes from the headers.
        const std::string forum =
            WriteForum("FORA\\NAMED.FOR", ForumLines(entry.forum, Appends(1, 2)));
        // The message is handled later, inside Settle, so the string has to live on the heap and
        // not in this loop pass.
        post(Main().hwndClient, UM_LOADFILE, fromPointer(new std::string(forum)));
        Settle();
        ShowFirstAppend();
        // The second and third cases both print TALVORN.PRT, so a copy left from the one before
        // could hide a print that did not happen.
        fs::remove_all(captured());
        fs::create_directories(captured());
        PrintAppend(PressPrint);
        EXPECT_EQ(ReadText(captured() / entry.printFile), FirstAppendText(entry.forum))
            << entry.forum;
        EXPECT_EQ(Arguments(), (c() / "TALVORN" / entry.printFile).string() + "\n") << entry.forum;
        EXPECT_TRUE(PrintFilesLeft().empty()) << entry.forum;
    }
}

TEST_F(Print, AReadOnlyCurrentDirectoryPutsTheFileInTheAppendDirectory) {
    fs::create_directories(c() / "APPENDS");
    Start({MyForum()});
    ShowFirstAppend();
    // With the first place closed, the file has to go to APPENDS; the argument lp received shows
    // which directory was used.
    ASSERT_EQ(platform::SetReadOnly("C:\\TALVORN", true), platform::kOk);
    PrintAppend(PressPrint);
    EXPECT_EQ(Arguments(), (c() / "APPENDS" / "MYFORUM.PRT").string() + "\n");
    EXPECT_EQ(ReadText(captured() / "MYFORUM.PRT"), FirstAppendText("MYFORUM"));
    EXPECT_TRUE(PrintFilesLeft().empty());

    // Neither place: the box, and no dialog.
    fs::remove_all(c() / "APPENDS");
    clearMessageBoxRecords();
    testdrive::scriptDialog(DLG_PRINT, PressPrint);
    Command(CMD_PRINT_APPEND);
    // A script still waiting proves that no dialog opened. It is then cleared so that it cannot
    // answer a later dialog.
    EXPECT_EQ(testdrive::pendingDialogScripts(), 1);
    testdrive::clearDialogScripts();
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Unable to open temporary print output file MYFORUM.PRT"}));
    platform::SetReadOnly("C:\\TALVORN", false);
}

TEST_F(Print, WithoutAnAppendShownNothingIsPrinted) {
    Start({MyForum()});
    ShowFirstAppend();
    // ShowFirstAppend leaves the one-append view on, so this toggle switches it off.
    Command(CMD_ONE_APPEND);
    ASSERT_EQ(Data().OneAppend, 0);
    clearMessageBoxRecords();
    testdrive::scriptDialog(DLG_PRINT, PressPrint);
    Command(CMD_PRINT_APPEND);
    EXPECT_EQ(testdrive::pendingDialogScripts(), 1);
    testdrive::clearDialogScripts();
    const std::vector<AlarmRecord> alarms = recordedAlarms();
    ASSERT_FALSE(alarms.empty());
    EXPECT_EQ(alarms.back().kind, Alarm::Error);
    EXPECT_TRUE(PrintFilesLeft().empty());
}

TEST_F(Print, AFailedPrintShowsItsCodeAndKeepsTheDialogForAnotherPort) {
    Start({MyForum()});
    ShowFirstAppend();
    // The script ends with this value, and the same 2 must come back as the error code in the
    // message box.
    setenv("FAKE_LP_EXIT", "2", 1);
    clearMessageBoxRecords();
    PrintAppend([&](Window dialog) {
        // List positions count from 0, so 2 is LPT3.
        sendItem(dialog, ID_PRINT_PORTS, msg::ListSelectItem, 2, 1);
        PressPrint(dialog);
        // After a failure the dialog stays open, so the script has to cancel it; otherwise the
        // print command would not return.
        EXPECT_TRUE(isModalRunning(dialog));
        testdrive::clickButton(item(dialog, ID_CANCEL));
    });
    const std::vector<MessageBoxRecord> boxes = recordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The message names the file by its DOS path, while lp is given the path on the host.
    EXPECT_EQ(boxes[0].text, "Error Code 2 occurred while trying to print C:\\TALVORN\\MYFORUM.PRT "
                             "to LPT3");
    EXPECT_EQ(boxes[0].title, "TALVORNA");
    EXPECT_NE(boxes[0].flags & mb::IconExclamation, 0u);
    EXPECT_TRUE(PrintFilesLeft().empty());
}

TEST_F(Print, PrintForumPrintsTheForumFileItself) {
    Start({MyForum()});
    testdrive::scriptDialog(DLG_PRINT, PressPrint);
    Command(CMD_PRINT_FORUM);
    EXPECT_EQ(testdrive::pendingDialogScripts(), 0);
    EXPECT_EQ(ReadText(captured() / "MYFORUM.FOR"), ReadText(c() / "FORA" / "MYFORUM.FOR"));
    // Unlike the temporary file of an append, the forum file must still be there after printing.
    EXPECT_TRUE(fs::exists(c() / "FORA" / "MYFORUM.FOR"));
}

// --- A real print scheduler -------------------------------------------------------

constexpr int kSchedulerStartMs = 20000;
// An upper limit and not a delay: WaitFor returns as soon as its condition holds.
constexpr int kJobOutputMs = 60000;
constexpr const char* kQueue = "talvorn_test";

// Runs a program to its end; its exit code, or -1 when it could not run.
int RunToEnd(const std::vector<std::string>& command) {
    // The array points into the strings of command, which outlive the call, and must end with a
    // null pointer. The const_cast only satisfies the signature of posix_spawnp.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The result is an error number and not -1, hence the test against 0. Passing environ hands on
    // CUPS_SERVER, so lpstat and lpadmin talk to the test's own scheduler.
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    // A program ended by a signal has no exit code and also gives -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    // The condition is tested before the clock, so it is tried at least once whatever the timeout.
    // A steady clock is not moved by changes of the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A scheduler of its own: configuration, spool and socket in a scratch
// directory, one text queue on a file with no margins, pages or form feeds,
// so that the file receives the text as printed.
class CupsPrint : public PrintBase {
protected:
    void SetUp() override {
        PrintBase::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before going on.
        if (::testing::Test::IsSkipped() || HasFatalFailure())
            return;
        // A short path: the socket's name must fit a socket address.
        char scratch[] = "/tmp/tvcups-XXXXXX";
        // mkdtemp replaces the X characters in place, which is why the template is a writable
        // array.
        ASSERT_NE(mkdtemp(scratch), nullptr);
        dir_ = scratch;
        for (const char* sub : {"spool", "cache", "state", "tmp", "log", "out"})
            fs::create_directories(dir_ / sub);
        fs::permissions(dir_ / "out", fs::perms::all);
        socket_ = (dir_ / "cups.sock").string();
        // The only Listen line names the socket, so no network port is opened and a scheduler
        // already running on the machine is not disturbed.
        std::ofstream(dir_ / "cupsd.conf") << "Listen " << socket_ << "\n"
                                           << "LogLevel warn\n"
                                           << "<Location />\nOrder allow,deny\nAllow all\n"
                                           << "</Location>\n";
        // Each path lies below dir_, so removing that directory clears everything up. FileDevice
        // must be on because cupsd otherwise refuses queues with a file: address.
        std::ofstream(dir_ / "cups-files.conf")
            << "ServerRoot " << dir_.string() << "\n"
            << "RequestRoot " << (dir_ / "spool").string() << "\n"
            << "CacheDir " << (dir_ / "cache").string() << "\n"
            << "StateDir " << (dir_ / "state").string() << "\n"
            << "TempDir " << (dir_ / "tmp").string() << "\n"
            << "ErrorLog " << (dir_ / "log/error_log").string() << "\n"
            << "AccessLog " << (dir_ / "log/access_log").string() << "\n"
            << "PageLog " << (dir_ / "log/page_log").string() << "\n"
            << "FileDevice Yes\n";
        // Set before the scheduler starts, since the lpstat and lpadmin calls in StartScheduler
        // already need it to find the socket.
        server_ = std::make_unique<ScopedEnv>("CUPS_SERVER", socket_);
        const std::string reason = StartScheduler();
        if (!reason.empty())
            GTEST_SKIP() << "no print scheduler: " << reason;
    }
    // Also runs after a skipped or failed SetUp, so each part has to cope with something that was
    // never set up.
    void TearDown() override {
        PrintBase::TearDown();
        // The test matters: kill with -1 would signal every process this user may signal.
        if (scheduler_ > 0) {
            kill(scheduler_, SIGTERM);
            int status = 0;
            // Waits for the scheduler to end, so that it no longer writes to the directory removed
            // below.
            waitpid(scheduler_, &status, 0);
        }
        server_.reset();
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // "" when the scheduler runs with the queue, else why not.
    std::string StartScheduler() {
        // Named strings, because argv holds pointers into them until the program has been started.
        const std::string conf = (dir_ / "cupsd.conf").string();
        const std::string files = (dir_ / "cups-files.conf").string();
        // -f keeps cupsd in the foreground. Without it the started process would fork and exit,
        // and scheduler_ would not be the scheduler's process id.
        const char* argv[] = {"cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
        std::string program;
        // The loop does not stop at the first hit, so /usr/local wins when both exist.
        for (const char* candidate : {"/usr/sbin/cupsd", "/usr/local/sbin/cupsd"})
            if (access(candidate, X_OK) == 0)
                program = candidate;
        if (program.empty())
            return "cupsd is not installed";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int started = posix_spawn(&scheduler_, program.c_str(), &actions, nullptr,
                                        const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0) {
            // After a failed start the process id is unspecified; -1 keeps TearDown from
            // signalling it.
            scheduler_ = -1;
            return "cupsd could not be started";
        }
        const bool running = WaitFor(
            [&] {
                int status = 0;
                // With WNOHANG the result is 0 while cupsd runs and its id once it has ended.
                // Ending also stops the wait, and the -1 tells that case from success below.
                if (waitpid(scheduler_, &status, WNOHANG) == scheduler_) {
                    scheduler_ = -1;
                    return true;
                }
                // lpstat is started only once the socket exists, and then asks whether the
                // scheduler answers.
                return fs::exists(socket_) && RunToEnd({"lpstat", "-r"}) == 0;
            },
            kSchedulerStartMs);
        if (scheduler_ < 0)
            return "cupsd ended at once (see its configuration in " + dir_.string() + ")";
        // The 20 s in the text is kSchedulerStartMs and has to change with it.
        if (!running)
            return "cupsd did not answer on " + socket_ + " within 20 s";
        output_ = dir_ / "out" / "printed.txt";
        // -E after -p enables the queue and lets it accept jobs; before -p it would ask for
        // encryption instead. The options turn off whatever would add to or alter the text,
        // because the output is compared byte for byte.
        const int added = RunToEnd({"lpadmin", "-p",
                                    kQueue,    "-E",
                                    "-v",      "file://" + output_.string(),
                                    "-m",      "drv:///cupsfilters.drv/textonly.ppd",
                                    "-o",      "page-left=0",
                                    "-o",      "page-right=0",
                                    "-o",      "page-top=0",
                                    "-o",      "page-bottom=0",
                                    "-o",      "Pagination=False",
                                    "-o",      "NewlineCharacters=LF",
                                    "-o",      "SendFF=False",
                                    "-o",      "OverLongLines=Truncate"});
        if (added != 0)
            return "lpadmin could not make a text queue on a file (the text-only driver of "
                   "cups-filters is needed)";
        return "";
    }

    fs::path dir_;
    fs::path output_;
    std::string socket_;
    pid_t scheduler_ = -1;
    std::unique_ptr<ScopedEnv> server_;
};

TEST_F(CupsPrint, AnAppendReachesTheQueueAndAMissingDestinationGivesTheError) {
    SetPort("LPT1", kQueue);
    SetPort("LPT2", "no_such_queue");
    Start({MyForum()});
    ShowFirstAppend();
    clearMessageBoxRecords();
    PrintAppend([&](Window dialog) {
        sendItem(dialog, ID_PRINT_PORTS, msg::ListSelectItem, 1, 1);
        PressPrint(dialog);
        EXPECT_TRUE(isModalRunning(dialog)); // LPT2 has no queue: try another port
        // Position 0 is LPT1, which has the real queue. This print succeeds and closes the dialog,
        // so no Cancel follows.
        sendItem(dialog, ID_PRINT_PORTS, msg::ListSelectItem, 0, 1);
        PressPrint(dialog);
    });
    EXPECT_EQ(testdrive::pendingDialogScripts(), 0);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    // The code in the middle is not fixed, so the text before and after it is checked separately,
    // and the last check only rules out 0.
    EXPECT_EQ(boxes[0].rfind("Error Code ", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(" occurred while trying to print C:\\TALVORN\\MYFORUM.PRT to LPT2"),
              std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0],
              "Error Code 0 occurred while trying to print C:\\TALVORN\\MYFORUM.PRT to LPT2");

    const std::string expected = FirstAppendText("MYFORUM");
    // The job is printed after the command has returned, so the file is polled. Comparing the
    // whole text keeps half-written output from ending the wait.
    EXPECT_TRUE(WaitFor([&] { return ReadText(output_) == expected; }, kJobOutputMs))
        << "the queue's output: \"" << ReadText(output_) << "\"";
    EXPECT_TRUE(PrintFilesLeft().empty());
}

} // namespace
} // namespace talvorn::testing
