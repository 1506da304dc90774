// TVUPLD's dialog driven as a user does: the first list, List with the
// drive modes of a file spec, Send against the simulated host
// (through TVSENDR and RELAYH32), Erase, Help and the program's start.

#include "hostlib/tests/posting_fixture.h"
#include "upload/tvupld.h"
#include "upload/upload_ids.h"
#if TVUPLD_BUILT_IN_EDITOR
#include "editor/editor.h"
#endif

#include "platform/process.h"
#include "platform/profile.h"
#include "winsys/registry.h"

#include <chrono>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace posting_test;
using namespace upload;

// Written as MYNOTES.FOR before a test starts, so the forum named in the Append line below already
// exists and holds an earlier append.
constexpr const char* kForum =
    "----- MYNOTES FORUM appended at 10:11:12 on 26/12/01 GMT\r\nHello\r\n";

// Builds a whole append file: three header lines, an empty line, then the text. The text is what
// the tests later look for in the forum, so each file of a test gets its own.
std::string Append(const std::string& text) {
    return "Subject: Tabs\r\nRef: x\r\nAppend: QZHOST CONFER TOOLS MYNOTES FORUM \r\n\r\n" + text +
           "\r\n";
}

// Gives each test its own drives, forum and program settings. A test writes its files first and
// then calls Open, because the dialog fills its list as it opens.
class TvupldTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The waits of the posting code become no-ops, so the tests don't spend real time in them.
        hostlib::testing::SetSleep([](unsigned long) {});
        // Drives C: and D: of the test's own; E: is mapped to a directory
        // that is not there.
        for (const char* d : {"c", "d"}) {
            fs::create_directories(root / "drives" / d);
        }
        // The variable must be set before ReloadDriveMap, which puts the new map in force; the
        // directories of C: and D: are made beforehand so that both drives are ready.
        setenv("TALVORN_DRIVES",
               ("C=" + (root / "drives" / "c").string() + ";D=" + (root / "drives" / "d").string() +
                ";E=" + (root / "drives" / "none").string())
                   .c_str(),
               1);
        platform::ReloadDriveMap();
        // Drive 3 is C:. File specs without a drive letter are searched there, and the tests
        // expect it to be current again after each List.
        platform::SetCurrentDrive(3);
        fs::create_directories(C("APPENDS"));
        WriteText(root / "fora" / "MYNOTES.FOR", kForum);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to post
        // without the HLLAPI library bound.
        ASSERT_NE(hostlib::BindHllapi("RELAYH32"), nullptr);
        program.appendPath = "C:\\APPENDS";
        program.programDirectory = ProgramDirectoryDos();
        program.terminalType = "TAVTERM";
    }
    void TearDown() override {
        // The dialog goes first, while the program settings and the drives it was opened with
        // still exist. The handle is still kNoWindow when a test failed before Open.
        if (upload != winsys::kNoWindow) {
            winsys::destroyWindow(upload);
        }
        // Without the variable and a second reload, later tests in this process would still see
        // this test's drives.
        unsetenv("TALVORN_DRIVES");
        platform::ReloadDriveMap();
        HostFixture::TearDown();
    }
    fs::path C(const std::string& relative) { return root / "drives" / "c" / relative; }
    // A failed assertion here returns from Open only and not from the test that called it.
    void Open() {
        upload = OpenUploadDialog(program);
        ASSERT_NE(upload, winsys::kNoWindow);
    }
    // Reads the list box entry by entry, in the order shown, so that a test can compare the whole
    // list at once. The index and the buffer size travel packed in one parameter.
    std::vector<std::string> Listed() {
        std::vector<std::string> entries;
        const int count = static_cast<int>(
            winsys::sendItem(upload, ID_UPLOAD_LIST, winsys::msg::ListQueryItemCount));
        for (int i = 0; i < count; ++i) {
            char text[300] = {};
            winsys::sendItem(upload, ID_UPLOAD_LIST, winsys::msg::ListQueryItemText,
                             winsys::makeParam(i, sizeof text), winsys::fromPointer(text));
            entries.push_back(text);
        }
        return entries;
    }
    // Marks add up: Select(0) followed by Select(1) leaves both files marked.
    void Select(int index) {
        winsys::sendItem(upload, ID_UPLOAD_LIST, winsys::msg::ListSelectItem, index, 1);
    }
    // The message is sent, not posted, so the button's work is over when this returns and the
    // tests can check its result on the next line.
    void Press(int id) { winsys::send(upload, winsys::msg::Command, id); }
    void ListSpec(const std::string& spec) {
        winsys::setItemText(upload, ID_UPLOAD_SPEC, spec);
        Press(ID_UPLOAD_LIST_BUTTON);
    }
    std::string UploadStatus() { return winsys::itemText(upload, ID_UPLOAD_STATUS); }

    // The dialog keeps using this object after it is opened: it writes the session letter into it
    // and reads the help instance from it. The object must therefore outlive the window.
    UploadProgram program;
    winsys::Window upload = winsys::kNoWindow;
};

TEST_F(TvupldTest, StartListsTheAppendFilesAndOffersTheHostSessions) {
    StartHost(
        {{'A', 'H', "HOSTA", hostsim::HostKind::Qz}, {'B', 'H', "HOSTB", hostsim::HostKind::Qz}});
    // The later name is written first, so the expected order shows that the list is sorted.
    WriteText(C("APPENDS/92091514.345"), Append("two"));
    WriteText(C("APPENDS/92091514.344"), Append("one"));
    fs::create_directories(C("APPENDS/POSTED"));
    // This file would match "*.*" but lies in a subdirectory; neither it nor POSTED itself may be
    // listed.
    WriteText(C("APPENDS/POSTED/92010101.1"), Append("old"));
    Open();
    EXPECT_EQ(winsys::windowText(upload), "TVUPLD");
    EXPECT_EQ(winsys::itemText(upload, ID_UPLOAD_SPEC), "C:\\APPENDS\\*.*");
    EXPECT_EQ(Listed(),
              (std::vector<std::string>{"C:\\APPENDS\\92091514.344", "C:\\APPENDS\\92091514.345"}));
    EXPECT_EQ(UploadStatus(), "File List Completed... ");
    EXPECT_EQ(winsys::itemText(upload, ID_UPLOAD_FIRST_SESSION), "- A");
    EXPECT_TRUE(winsys::isEnabled(winsys::item(upload, ID_UPLOAD_SEND)));
    // The first session is already chosen on opening, with no button clicked.
    EXPECT_EQ(program.sessionLetter, 'A');
}

TEST_F(TvupldTest, WithoutHostSessionsSendIsDisabled) {
    // No StartHost comes before this, so the dialog finds no session to offer, and the first
    // session button shows no letter.
    Open();
    EXPECT_FALSE(winsys::isEnabled(winsys::item(upload, ID_UPLOAD_SEND)));
    EXPECT_EQ(winsys::itemText(upload, ID_UPLOAD_FIRST_SESSION), "- ");
}

TEST_F(TvupldTest, SendPostsTheMarkedFilesAndTheListLosesThem) {
    StartHost();
    WriteText(C("APPENDS/92091514.344"), Append("First of two"));
    WriteText(C("APPENDS/92091514.345"), Append("Second of two"));
    WriteText(C("APPENDS/92091514.346"), Append("Not marked"));
    Open();
    ASSERT_EQ(Listed().size(), 3u);
    Select(0);
    Select(1);
    Press(ID_UPLOAD_SEND);
    EXPECT_EQ(Listed(), std::vector<std::string>{"C:\\APPENDS\\92091514.346"});
    EXPECT_TRUE(fs::exists(C("APPENDS/POSTED/92091514.344")));
    EXPECT_TRUE(fs::exists(C("APPENDS/POSTED/92091514.345")));
    // The posted files have already left the list, but the host works in its own time; the forum
    // is read only once the host is idle.
    ASSERT_TRUE(host->WaitIdle(std::chrono::seconds(30)));
    const std::string forum = ReadText(root / "fora" / "MYNOTES.FOR");
    const std::size_t first = forum.find("First of two");
    EXPECT_NE(first, std::string::npos);
    EXPECT_GT(forum.find("Second of two"), first);
    EXPECT_EQ(forum.find("Not marked"), std::string::npos);

    // Send with nothing marked only lists again.
    WriteText(C("APPENDS/92091514.347"), Append("New"));
    Press(ID_UPLOAD_SEND);
    EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(TvupldTest, CancelWhilePostingStopsThatFileOnly) {
    StartHost();
    WriteText(C("APPENDS/92091514.344"), Append("Cancelled"));
    WriteText(C("APPENDS/92091514.345"), Append("Posted"));
    Open();
    Select(0);
    Select(1);
    // Posted, not sent, so Cancel waits in the queue until the dialog takes messages while it
    // posts the first file. A sent Cancel would be handled before Send had even begun.
    winsys::post(upload, winsys::msg::Command, ID_UPLOAD_CANCEL);
    Press(ID_UPLOAD_SEND);
    // The cancelled file stays in the list for another try, while the second one is posted and
    // moved to POSTED as usual.
    EXPECT_EQ(Listed(), std::vector<std::string>{"C:\\APPENDS\\92091514.344"});
    EXPECT_TRUE(fs::exists(C("APPENDS/POSTED/92091514.345")));
    EXPECT_TRUE(winsys::isWindow(upload)); // Cancel during a post does not close the program
}

TEST_F(TvupldTest, FileSpecificationsNameOneDriveSomeDrivesOrAll) {
    WriteText(C("APPENDS/X.1"), "x");
    WriteText(C("APPENDS/X.2"), "x");
    WriteText(C("APPENDS/Y.1"), "y");
    WriteText(root / "drives" / "d" / "APPENDS" / "X.3", "x");
    Open();
    // One file spec with the entries it must list, in sorted order, and the boxes it must raise,
    // in the order of the drives searched.
    struct Case {
        const char* spec;
        std::vector<std::string> listed;
        std::vector<std::string> boxes;
    };
    // Every other ready drive is searched too, and has no such directory.
    std::vector<std::string> otherDrives;
    // Counting starts at 5 because C: and D: have an APPENDS directory and raise no box. A drive
    // that is not ready is passed over silently, so only ready ones add a text.
    for (int drive = 5; drive <= 26; ++drive) {
        if (platform::CheckDrive(drive) == platform::kOk) {
            otherDrives.push_back("Error accessing path \\APPENDS");
        }
    }
    // In the first case "\APPENDS\X" has no dot and is searched as "\APPENDS\X.*", which finds X.1
    // and X.2 but not Y.1. The second shows that lower case is accepted, and the last, with no
    // drive, is searched on the current drive C:.
    const Case cases[] = {
        {"C:\\APPENDS\\X", {"C:\\APPENDS\\X.1", "C:\\APPENDS\\X.2"}, {}},
        {"c:\\appends\\y.*", {"C:\\APPENDS\\Y.1"}, {}},
        {"*:\\APPENDS\\X.*",
         {"C:\\APPENDS\\X.1", "C:\\APPENDS\\X.2", "D:\\APPENDS\\X.3"},
         otherDrives},
        {"CD:\\APPENDS\\X.*", {"C:\\APPENDS\\X.1", "C:\\APPENDS\\X.2", "D:\\APPENDS\\X.3"}, {}},
        {"DQ:\\APPENDS\\*.*", {"D:\\APPENDS\\X.3"}, {"Error accessing drive Q:"}},
        {"Q:\\APPENDS\\*.*",
         {},
         {"Unable to access drive.  Perhaps you specified an incorrect drive letter."}},
        {"C:\\NOPE\\*.*", {}, {"Error accessing path \\NOPE"}},
        {"\\APPENDS\\Y.1", {"C:\\APPENDS\\Y.1"}, {}},
    };
    for (const Case& c : cases) {
        // Box records pile up until cleared; without this a case would also be compared with the
        // boxes of those before it.
        winsys::clearMessageBoxRecords();
        ListSpec(c.spec);
        EXPECT_EQ(Listed(), c.listed) << c.spec;
        EXPECT_EQ(BoxTexts(), c.boxes) << c.spec;
        // Cases with a bad drive or directory end this way too: the error is shown in a box, and
        // the search still counts as completed.
        EXPECT_EQ(UploadStatus(), "File List Completed... ") << c.spec;
        // The cases that reach D: make it the current drive on the way, so this checks that it is
        // put back.
        EXPECT_EQ(platform::CurrentDrive(), 3) << c.spec;
    }
    // Too short a file spec lists nothing and keeps the list.
    ListSpec("C:");
    // The one entry is that of the last case, "C:\APPENDS\Y.1". A case added at the end of the
    // table changes this number.
    EXPECT_EQ(Listed().size(), 1u);
}

TEST_F(TvupldTest, EraseAsksFirstAndDeletesTheMarkedFiles) {
    WriteText(C("APPENDS/92091514.344"), Append("one"));
    WriteText(C("APPENDS/92091514.345"), Append("two"));
    Open();
    Select(1);
    // The answer is queued before the button is pressed, because the box opens and is answered
    // inside Press.
    winsys::queueMessageBoxAnswer(winsys::mbid::Cancel);
    Press(ID_UPLOAD_ERASE);
    EXPECT_TRUE(fs::exists(C("APPENDS/92091514.345")));
    // Exactly one box since the fixture started, so opening the dialog raised none.
    ASSERT_EQ(winsys::recordedMessageBoxes().size(), 1u);
    EXPECT_EQ(winsys::recordedMessageBoxes()[0].text, "Erase marked files... Are you sure?");
    EXPECT_EQ(winsys::recordedMessageBoxes()[0].title, " ");

    winsys::queueMessageBoxAnswer(winsys::mbid::Ok);
    // Nothing is selected again before this press: the mark has to survive the refused erase for
    // the file to be deleted now.
    Press(ID_UPLOAD_ERASE);
    EXPECT_FALSE(fs::exists(C("APPENDS/92091514.345")));
    EXPECT_EQ(Listed(), std::vector<std::string>{"C:\\APPENDS\\92091514.344"});
}

TEST_F(TvupldTest, HelpShowsItsPanelOrSaysWhyNot) {
    Open();
    // The dialog gets the Help message directly, as from its push button. No help instance has
    // been set yet, so the answer is a box.
    winsys::send(upload, winsys::msg::Help, ID_UPLOAD_HELP,
                 winsys::makeParam(winsys::source::PushButton, 1));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"TVUPLD.HLP not found. Help not available"});

    winsys::HelpError error = winsys::HelpError::Ok;
    // The instance is made after the dialog was opened and is still used by the next Help message,
    // so the dialog looks at program.help each time.
    program.help = winsys::CreateHelpInstance(
        winsys::HelpInit{"TVUPLD.HLP", "TvUpld Help", &upload::HelpTable()}, &error);
    ASSERT_NE(program.help, nullptr);
    winsys::send(upload, winsys::msg::Help, ID_UPLOAD_HELP,
                 winsys::makeParam(winsys::source::PushButton, 1));
    const winsys::HelpViewerState state = winsys::QueryHelpViewer(program.help);
    EXPECT_EQ(state.panel, HELP_UPLOAD);
    EXPECT_EQ(state.windowTitle, "TvUpld Help");
    winsys::CloseHelpViewer(program.help);
    winsys::DestroyHelpInstance(program.help);
    // Cleared at once, since the dialog is still open until TearDown and would otherwise hold on
    // to a destroyed instance.
    program.help = nullptr;
}

TEST_F(TvupldTest, ViewOpensTheMarkedFilesInTheEditor) {
    WriteText(C("APPENDS/92091514.344"), Append("one"));
    WriteText(C("APPENDS/92091514.345"), Append("two"));
    Open();
#if TVUPLD_BUILT_IN_EDITOR
    Select(1);
    Press(ID_UPLOAD_VIEW);
    EXPECT_EQ(editor::OpenEditorCount(), 1);
    bool titled = false;
    // The editor's window handle is not known to the test, so it is found among the top-level
    // windows by its title, which carries the path of the marked file.
    for (winsys::Window w : winsys::topLevelWindows()) {
        titled = titled || winsys::windowText(w) == "Viewing C:\\APPENDS\\92091514.345";
    }
    EXPECT_TRUE(titled);
    // Viewing takes the mark off the file, so a following Send or Erase does not act on it.
    EXPECT_EQ(winsys::sendItem(upload, ID_UPLOAD_LIST, winsys::msg::ListQuerySelection,
                               winsys::listindex::First),
              winsys::listindex::None);
    // Editors count for the whole process; one left open would upset a later check of the number
    // of open editors.
    EXPECT_TRUE(editor::CloseAllEditors());
#else
    // A build without the built-in editor has nothing to view with.
    EXPECT_FALSE(winsys::isEnabled(winsys::item(upload, ID_UPLOAD_VIEW)));
#endif
}

TEST_F(TvupldTest, SessionButtonChoosesTheSession) {
    // The printer session comes first but gets no button. If it were counted, the second button
    // would belong to A and not to B.
    StartHost({{'P', 'P', "PRINTER", hostsim::HostKind::Qz},
               {'A', 'H', "HOSTA", hostsim::HostKind::Qz},
               {'B', 'H', "HOSTB", hostsim::HostKind::Qz}});
    Open();
    EXPECT_EQ(winsys::itemText(upload, ID_UPLOAD_FIRST_SESSION + 1), "- B");
    // A click reaches the dialog as a Control message, with the button's id and the notification
    // code packed into one parameter.
    winsys::send(upload, winsys::msg::Control,
                 winsys::makeParam(ID_UPLOAD_FIRST_SESSION + 1, winsys::notify::ButtonClicked));
    EXPECT_EQ(program.sessionLetter, 'B');
}

TEST(TvupldArguments, AreTakenWithTheirDefaultsAndLimits) {
    struct Case {
        std::vector<std::string> arguments;
        bool taken;
        std::string hostType;
        std::string terminalType;
    };
    // Types are turned to upper case and cut to a limit: "DIALQRNDIALQRN" keeps its first 11
    // characters, and the terminal type its first 19. Without any argument the call is refused and
    // the host type stays "QZ".
    const Case cases[] = {
        {{}, false, "QZ", ""},
        {{"C:\\APPENDS"}, true, "QZ", ""},
        {{"C:\\APPENDS", "", ""}, true, "QZ", "TAVTERM"},
        {{"C:\\APPENDS", "quarnettc", "el"}, true, "QUARNETTC", "EL"},
        {{"C:\\APPENDS", "DIALQRNDIALQRN", "TAVTERMTAVTERMTAVTERM"},
         true,
         "DIALQRNDIAL",
         "TAVTERMTAVTERMTAVTE"},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that defaults are checked and not values left by the case
        // before.
        UploadProgram program;
        EXPECT_EQ(TakeArguments(c.arguments, program), c.taken);
        EXPECT_EQ(program.hostType, c.hostType);
        EXPECT_EQ(program.terminalType, c.terminalType);
    }
}

// Without arguments the program takes those Talvorn would pass, from the
// installation defaults of the user profile and the control file found from
// the current directory.
TEST_F(TvupldTest, WithoutArgumentsTheSettingsGiveTalvornsArguments) {
    constexpr const char* kDefaults = "# TALVORN.EXE C:\\APPENDS C:\\FORA";
    struct Case {
        const char* what;
        const char* defData; // nullptr: no DEFDATA
        int connect;         // -1: no CONNECT
        const char* control; // nullptr: no control file
        std::vector<std::string> arguments;
    };
    // Each case after the first changes one or more settings. CONNECT 0 gives the terminal type
    // "EL", while 1 or no CONNECT gives "TAVTERM"; without a control file the host type is "QZ".
    // Without a usable DEFDATA there are no arguments, whatever else is set.
    const Case cases[] = {
        {"all set", kDefaults, 1, "HOSTTYPE=DIALQRN\r\n", {"C:\\APPENDS", "DIALQRN", "TAVTERM"}},
        {"the communications package",
         kDefaults,
         0,
         "HOSTTYPE=QUARNET\r\n",
         {"C:\\APPENDS", "QUARNET", "EL"}},
        {"no CONNECT",
         kDefaults,
         -1,
         "HOSTTYPE=QUARNETTC\r\n",
         {"C:\\APPENDS", "QUARNETTC", "TAVTERM"}},
        {"no control file", kDefaults, 1, nullptr, {"C:\\APPENDS", "QZ", "TAVTERM"}},
        {"no DEFDATA", nullptr, 1, "HOSTTYPE=QUARNET\r\n", {}},
        {"DEFDATA without #", "TALVORN.EXE C:\\APPENDS C:\\FORA", 1, "HOSTTYPE=QUARNET\r\n", {}},
        {"DEFDATA without an append directory", "# TALVORN.EXE", 1, "HOSTTYPE=QUARNET\r\n", {}},
    };
    fs::create_directories(C("TALVORN"));
    // The control file is looked for from the current directory, so this must be the directory in
    // which the cases write it.
    ASSERT_EQ(platform::ChangeDir("\\TALVORN"), platform::kOk);
    platform::Profile& profile = platform::UserProfile();
    for (const Case& c : cases) {
        // The settings of the case before are removed first, as a case with no DEFDATA or no
        // CONNECT writes nothing that would replace them.
        profile.deleteApplication("TALVORNA");
        if (c.defData != nullptr) {
            profile.writeString("TALVORNA", "DEFDATA", c.defData);
        }
        if (c.connect >= 0) {
            // CONNECT is stored as two bytes of binary data and not as text; the value goes in the
            // first, so 1 is written as the bytes 1 and 0.
            const char bytes[2] = {static_cast<char>(c.connect), 0};
            profile.writeData("TALVORNA", "CONNECT", bytes, sizeof bytes);
        }
        // Removing a file that is not there is no error, so this also holds for the first case and
        // after one without a control file.
        fs::remove(C("TALVORN/TALVORN.CTL"));
        if (c.control != nullptr) {
            WriteText(C("TALVORN/TALVORN.CTL"), c.control);
        }
        std::vector<std::string> arguments;
        // The call must report success exactly when the case expects arguments.
        EXPECT_EQ(ArgumentsFromSettings(arguments), !c.arguments.empty()) << c.what;
        EXPECT_EQ(arguments, c.arguments) << c.what;
    }
    profile.deleteApplication("TALVORNA");
    platform::ChangeDir("\\");
}

// The program itself, started as the browser starts it.
int RunTvupld(const std::string& arguments) {
    // The line goes through the shell, so the arguments are split and expanded there; a path with
    // backslashes would need quoting.
    const std::string line =
        platform::ProgramDirectory() + "/tvupld " + arguments + " >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    // Gives the program's own exit code, or -1 when it did not end by itself, which no expected
    // code can match.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TvupldProgram, EndsWith98WithoutArgumentsOrAnAppendDirectory) {
    // The program reads the same user profile, so an append directory left there would open the
    // dialog instead of ending with 98.
    platform::UserProfile().deleteApplication("TALVORNA");
    EXPECT_EQ(RunTvupld(""), 98);
}

} // namespace

namespace {

// The program as the browser starts it, and as its menu entry starts it
// (no arguments, an append directory in the installation defaults): its
// dialog is on the desktop under the title "TVUPLD" (the browser finds a
// running TVUPLD by it) and a close request ends it.
class TvupldProgramStart : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(TvupldProgramStart, RunsUnderItsTitleAndEndsOnClose) {
    ASSERT_TRUE(winsys::initialise());
    // Needed by the case without arguments, which takes its append directory from here; the other
    // case brings its own.
    platform::UserProfile().writeString("TALVORNA", "DEFDATA",
                                        "# TALVORN.EXE C:\\APPENDS C:\\FORA");
    platform::StartOptions options;
    options.foreground = true;
    options.windowed = true;
    platform::ChildProcess child;
    ASSERT_EQ(platform::StartProgram(options, platform::ProgramDirectory() + "/tvupld", GetParam(),
                                     &child),
              platform::kOk);
    winsys::DesktopWindowId found;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The program runs as its own process and needs time to open its window, so the desktop is
    // polled every 50 ms for at most 60 seconds. A process number of 0 means not found yet.
    while (found.process == 0 && std::chrono::steady_clock::now() < deadline) {
        for (const winsys::DesktopWindow& entry : winsys::ListDesktopWindows()) {
            // The process id is compared as well as the title, so that another TVUPLD on the same
            // desktop is not closed by mistake.
            if (entry.id.process == static_cast<std::uint32_t>(child.pid()) &&
                entry.text == "TVUPLD") {
                found = entry.id;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(found.process, 0u) << "no TVUPLD window on the desktop";
    EXPECT_EQ(winsys::CloseDesktopWindow(found), winsys::RegistryResult::Ok);
    // Starts at -1, so that a wait that fails to deliver a code can't pass for a normal end with
    // 0.
    int exitCode = -1;
    EXPECT_EQ(child.wait(60000, exitCode), platform::kOk);
    EXPECT_EQ(exitCode, 0);
    platform::UserProfile().deleteApplication("TALVORNA");
}

INSTANTIATE_TEST_SUITE_P(Arguments, TvupldProgramStart,
                         ::testing::Values(std::vector<std::string>{"C:\\APPENDS", "QZ", "TAVTERM"},
                                           std::vector<std::string>{}),
                         [](const auto& info) {
                             // The names are built by hand because GoogleTest allows no other
                             // characters than letters, digits and underscores in them, which
                             // rules out the paths.
                             return info.param.empty() ? std::string("FromItsMenuEntry")
                                                       : std::string("AsTalvornStartsIt");
                         });

} // namespace
