// The help facility driven as a program uses it: creating the instance from
// a library found along HELP or beside the program, showing panels, links,
// contents, index, help for help, keys and extended help, and the reports
// when a library or a panel is missing.

#include "winsys/frame.h"
#include "winsys/help.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include "platform/dosfs.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace winsys;

namespace {

// Panels are deliberately out of id order, and panel 2099 is linked but not defined. With no
// @contents or @helpforhelp line, the facility has to make those pages itself.
const char* const kLibrary = R"(@library Library Title
@panel 2043 Sending appends
@index sending
Choose the appends and press Send.  See {2044} and {2099|a panel that is missing}.
@panel 2044 Erasing appends
@index Erasing
Erase removes the marked files.  Back to {2043|sending}.
@panel 1998 Keys
  F1   Help
  F3   Cancel
)";

// Declares its own contents and help-for-help panels but no index terms, which makes the index
// fall back to panel titles.
const char* const kDeclaredLibrary = R"(@contents 10
@helpforhelp 11
@panel 10 Our contents
Start with {20}.
@panel 11 Our help for help
How to read this help.
@panel 20 First steps
Steps.
)";

// Keys longer than their column would be in a fixed layout, and a meaning
// longer than the viewer is wide; then indented lines that are no key list.
const char* const kKeyListLibrary = R"(@panel 1998 Keys
  Enter, N, n         next append
  Page Up, Page Down  one page; one line of the page before stays visible across the step, so the eye keeps its place while the text moves
@panel 30 Example
  FORASERVER=C:\FORA|sample fora server
  HOSTTYPE=QZ
)";

// The text browser of the help viewer, as the user sees it.
QTextBrowser* viewerBody() {
    // Searches the top-level widgets by object name. A hidden viewer is passed over, so null means
    // that no viewer is on show.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("HelpViewer") && top->isVisible())
            return top->findChild<QTextBrowser*>();
    return nullptr;
}

// Looks at the direct children of the root frame, so a table nested in another frame is not found.
// Null means that the page has no such table.
QTextTable* firstTable(QTextDocument* document) {
    for (QTextFrame* frame : document->rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            return table;
    return nullptr;
}

// Selects from the first to the last cursor position of the cell and returns that text. Qt gives a
// paragraph break in selectedText as U+2029 and not as a newline, which matters if a cell ever
// holds more than one block.
QString cellText(QTextTable* table, int row, int column) {
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// The help tables in the tests below select their entry by this id, so it must be the id that
// SetUp gives the window.
constexpr int kTestWindowId = 400;
constexpr int kKeysPanel = 1998;

// What the test window was told by the help facility, and what it answers.
struct Heard {
    // Each entry is the message followed by its two parameters: first is the message, second.first
    // is mp1 and second.second is mp2.
    std::vector<std::pair<Msg, std::pair<MsgParam, MsgParam>>> messages;
    // When true, the window answers 1 to the three report messages, which keeps the facility from
    // showing its own box.
    bool handleErrors = false;
    // The answer to QueryKeysHelp; 0 says that the window has no keys panel.
    int keysPanel = 0;
    std::vector<int> commands;
};
// Global because the window procedure is a plain function with no access to the fixture. SetUp
// resets it before each test.
Heard heard;

// Records the help messages and answers them as the test has set in heard. Whatever is neither a
// help message listed here nor a command goes to the default procedure.
MsgResult testWindowProc(Window window, Msg msg, MsgParam mp1, MsgParam mp2) {
    switch (msg) {
    case helpmsg::Error:
    case helpmsg::SubitemNotFound:
    case helpmsg::ExtendedHelpUndefined:
        heard.messages.push_back({msg, {mp1, mp2}});
        return heard.handleErrors ? 1 : 0;
    case helpmsg::QueryKeysHelp:
        heard.messages.push_back({msg, {mp1, mp2}});
        return heard.keysPanel;
    case msg::Command:
        // The command id is in the low word of mp1. Recording it here lets a test see which
        // commands got as far as the window's own procedure.
        heard.commands.push_back(lowWord(mp1));
        return 0;
    default:
        return defaultWindowProc(window, msg, mp1, mp2);
    }
}

// The stream closes on return, so a library can be loaded straight after the call.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// Gives each test a directory of libraries named by HELP, a visible window and cleared records. A
// test then calls create, drives the facility through help_, and reads the outcome from
// QueryHelpViewer, heard and the recorded message boxes.
class HelpTest : public ::testing::Test {
protected:
    // Runs once for the suite: the window system has to be up and the class registered before
    // SetUp can create a window.
    static void SetUpTestSuite() {
        ASSERT_TRUE(initialise());
        registerClass("HelpTestWindow", testWindowProc);
    }

    void SetUp() override {
        // The process id in the name keeps test runs going on at the same time out of each other's
        // files.
        directory_ = std::filesystem::path(::testing::TempDir()) /
                     ("helptest-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
        // The file names differ in case on purpose: tests ask for "tvtest.hlp" and "DECLARED.HLP"
        // to show that lookup ignores it.
        writeFile(directory_ / "TVTEST.HLP", kLibrary);
        writeFile(directory_ / "Declared.hlp", kDeclaredLibrary);
        writeFile(directory_ / "BROKEN.HLP", "@panel 1 A\n@panel 1 B\n");
        ::setenv("HELP", directory_.string().c_str(), 1);

        // Tests compare exact counts of messages and boxes, so anything left from the test before
        // would break them.
        heard = Heard{};
        clearMessageBoxRecords();
        window_ = createWindow(kDesktopWindow, "HelpTestWindow", "Help test", style::Visible, 10,
                               10, 200, 100, kNoWindow, kTestWindowId);
        ASSERT_NE(window_, kNoWindow);
    }

    void TearDown() override {
        // The instance goes before the window it is associated with. help_ is null here when a
        // test created no instance or has already destroyed it.
        DestroyHelpInstance(help_);
        destroyWindow(window_);
        std::error_code error;
        // The overload with an error code does not throw, so a directory that can't be removed
        // does not fail the test.
        std::filesystem::remove_all(directory_, error);
    }

    // Creates an instance, associates it with window_ and keeps it in help_ for TearDown. A second
    // call overwrites help_, so a test that creates several must destroy each one first. The
    // result may be null, which callers assert on before going further.
    HelpHandle create(const std::string& name, const HelpTable* table = nullptr) {
        HelpInit init;
        init.libraryName = name;
        init.windowTitle = "TvTest Help";
        init.table = table;
        HelpError error = HelpError::Ok;
        help_ = CreateHelpInstance(init, &error);
        EXPECT_EQ(error, HelpError::Ok);
        if (help_ != nullptr)
            AssociateHelpInstance(help_, window_);
        return help_;
    }

    std::filesystem::path directory_;
    Window window_ = kNoWindow;
    HelpHandle help_ = nullptr;
};

} // namespace

TEST_F(HelpTest, MissingAndBrokenLibrariesFailTheCreation) {
    struct Case {
        const char* name;
        HelpError error;
        const char* detail;
    };
    const Case cases[] = {
        {"NOSUCH.HLP", HelpError::LibraryNotFound, "NOSUCH.HLP was not found"},
        {"BROKEN.HLP", HelpError::LibraryInvalid, "line 2: panel 1 is defined twice"},
    };
    for (const Case& c : cases) {
        HelpInit init;
        init.libraryName = c.name;
        HelpError error = HelpError::Ok;
        std::string detail;
        // The reason comes back through the return value, the error code and the detail text. The
        // facility shows no box of its own here, as the check after the loop confirms.
        EXPECT_EQ(CreateHelpInstance(init, &error, &detail), nullptr) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
    }
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

TEST_F(HelpTest, LibraryIsFoundAlongHelpWithoutRegardToCase) {
    ASSERT_NE(create("tvtest.hlp"), nullptr);
    EXPECT_EQ(std::filesystem::path(HelpLibraryPath(help_)).filename(), "TVTEST.HLP");
    // The file defines the panels in the order 2043, 2044, 1998, so this also shows that panelIds
    // is sorted by id.
    EXPECT_EQ(HelpLibraryOf(help_)->panelIds(), (std::vector<int>{1998, 2043, 2044}));
}

TEST_F(HelpTest, LibraryBesideTheProgramComesBeforeHelp) {
    // The same file name is placed beside the program and in the HELP directory, so the path
    // returned tells which place was searched first. The process id keeps the name from meeting a
    // real library.
    std::filesystem::path beside = std::filesystem::path(platform::ProgramDirectory()) /
                                   ("HELPTEST" + std::to_string(::getpid()) + ".HLP");
    writeFile(beside, kDeclaredLibrary);
    writeFile(directory_ / beside.filename(), kLibrary);
    HelpHandle help = create(beside.filename().string());
    // Removed before the assertion, which would otherwise leave the file in the program directory
    // on failure.
    std::filesystem::remove(beside);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(HelpLibraryPath(help), beside.string());
}

TEST_F(HelpTest, LibraryNamedByDosOrHostPath) {
    const std::string hostPath = (directory_ / "Declared.hlp").string();
    std::string dosPath;
    ASSERT_EQ(platform::DosPathFromHost(hostPath, dosPath), platform::kOk);
    // Both spellings name the same file. Contents panel 10 is declared in that library alone, so
    // it proves that the right file was opened.
    for (const std::string& name : {dosPath, hostPath}) {
        ASSERT_NE(create(name), nullptr) << name;
        EXPECT_EQ(HelpLibraryOf(help_)->contentsPanel(), 10);
        DestroyHelpInstance(help_);
        // Cleared so that TearDown does not destroy the same instance again should the next create
        // fail an assertion.
        help_ = nullptr;
    }
    HelpInit init;
    init.libraryName = (directory_ / "NOSUCH.HLP").string();
    HelpError error = HelpError::Ok;
    EXPECT_EQ(CreateHelpInstance(init, &error), nullptr);
    EXPECT_EQ(error, HelpError::LibraryNotFound);
}

TEST_F(HelpTest, PanelShowsInTheViewerWithItsLinks) {
    ASSERT_NE(create("TVTEST.HLP"), nullptr);
    ASSERT_EQ(ShowHelpPanel(help_, 2043), HelpError::Ok);

    HelpViewerState viewer = QueryHelpViewer(help_);
    EXPECT_TRUE(viewer.visible);
    EXPECT_EQ(viewer.windowTitle, "TvTest Help");
    EXPECT_EQ(viewer.page, HelpPage::Panel);
    EXPECT_EQ(viewer.panel, 2043);
    EXPECT_EQ(viewer.heading, "Sending appends");
    // The bare link {2044} is shown under the title of its panel, "Erasing appends", while the
    // link to 2099 shows the words written after its bar.
    EXPECT_EQ(viewer.text, "Choose the appends and press Send.  See Erasing appends and a panel "
                           "that is missing.");
    // Links are listed in text order, and the one to the missing panel is among them. Showing a
    // page does not report dangling links; that waits until one is followed.
    EXPECT_EQ(viewer.links, (std::vector<int>{2044, 2099}));
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

TEST_F(HelpTest, FollowingLinksAndGoingBack) {
    ASSERT_NE(create("TVTEST.HLP"), nullptr);
    ASSERT_EQ(ShowHelpPanel(help_, 2043), HelpError::Ok);
    // The argument is the position of the link on the page and not a panel id: link 0 of panel
    // 2043 leads to 2044, and link 0 of 2044 leads back to 2043.
    ASSERT_EQ(FollowHelpLink(help_, 0), HelpError::Ok);
    EXPECT_EQ(QueryHelpViewer(help_).panel, 2044);
    ASSERT_EQ(FollowHelpLink(help_, 0), HelpError::Ok);
    EXPECT_EQ(QueryHelpViewer(help_).panel, 2043);

    // The visits were 2043, 2044, 2043. Coming to 2043 again counts as a new step, so two steps
    // back succeed and the third finds nothing before the first page.
    EXPECT_TRUE(HelpViewerBack(help_));
    EXPECT_EQ(QueryHelpViewer(help_).panel, 2044);
    EXPECT_TRUE(HelpViewerBack(help_));
    EXPECT_EQ(QueryHelpViewer(help_).panel, 2043);
    EXPECT_FALSE(HelpViewerBack(help_));
}

TEST_F(HelpTest, MissingPanelIsReportedToTheWindowOrInABox) {
    ASSERT_NE(create("TVTEST.HLP"), nullptr);

    // The window leaves the report to the facility: a box names the panel.
    EXPECT_EQ(ShowHelpPanel(help_, 2099), HelpError::PanelNotFound);
    ASSERT_EQ(heard.messages.size(), 1u);
    EXPECT_EQ(heard.messages[0].first, helpmsg::Error);
    // For an Error report the first parameter is the error code and the second is the panel asked
    // for.
    EXPECT_EQ(heard.messages[0].second.first, static_cast<MsgParam>(HelpError::PanelNotFound));
    EXPECT_EQ(heard.messages[0].second.second, 2099);
    auto boxes = recordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "TvTest Help");
    // The box names the library by its file name, without the directory, and its title is the
    // window title given at creation.
    EXPECT_EQ(boxes[0].text, "Help panel 2099 is not in the help library TVTEST.HLP.");
    EXPECT_EQ(boxes[0].owner, window_);
    // A failed request does not bring up an empty viewer.
    EXPECT_FALSE(QueryHelpViewer(help_).visible);

    // A window that handles the report gets no box; a dangling link reports the same way.
    heard.handleErrors = true;
    clearMessageBoxRecords();
    ASSERT_EQ(ShowHelpPanel(help_, 2043), HelpError::Ok);
    // Link 1 of panel 2043 is the one to 2099. The failure leaves the viewer on the page it was
    // showing.
    EXPECT_EQ(FollowHelpLink(help_, 1), HelpError::PanelNotFound);
    EXPECT_EQ(heard.messages.back().second.second, 2099);
    EXPECT_TRUE(recordedMessageBoxes().empty());
    EXPECT_EQ(QueryHelpViewer(help_).panel, 2043);
}

TEST_F(HelpTest, ContentsAndIndexAreMadeFromTheLibrary) {
    ASSERT_NE(create("TVTEST.HLP"), nullptr);
    ASSERT_EQ(ShowHelpContents(help_), HelpError::Ok);
    HelpViewerState contents = QueryHelpViewer(help_);
    EXPECT_EQ(contents.page, HelpPage::Contents);
    // The generated contents page has a link for each panel in id order, 1998 first, although the
    // file puts that panel last.
    EXPECT_EQ(contents.links, (std::vector<int>{1998, 2043, 2044}));
    EXPECT_EQ(contents.text, "Keys\n\nSending appends\n\nErasing appends");

    ASSERT_EQ(ShowHelpIndex(help_), HelpError::Ok);
    HelpViewerState index = QueryHelpViewer(help_);
    EXPECT_EQ(index.page, HelpPage::Index);
    EXPECT_EQ(index.text, "Erasing\n\nsending");
    // The links follow the sorted terms, so "Erasing" gives 2044 before "sending" gives 2043. Link
    // 1 of this page is therefore panel 2043.
    EXPECT_EQ(index.links, (std::vector<int>{2044, 2043}));
    ASSERT_EQ(FollowHelpLink(help_, 1), HelpError::Ok);
    EXPECT_EQ(QueryHelpViewer(help_).panel, 2043);
}

TEST_F(HelpTest, DeclaredContentsAndHelpForHelpPanelsAreUsed) {
    ASSERT_NE(create("DECLARED.HLP"), nullptr);
    ASSERT_EQ(ShowHelpContents(help_), HelpError::Ok);
    // With a declared contents panel, that panel opens in place of the generated list.
    EXPECT_EQ(QueryHelpViewer(help_).panel, 10);
    ASSERT_EQ(ShowHelpForHelp(help_), HelpError::Ok);
    EXPECT_EQ(QueryHelpViewer(help_).heading, "Our help for help");
    // Without index terms the index lists the panels by title.
    ASSERT_EQ(ShowHelpIndex(help_), HelpError::Ok);
    // The order is by title and not by id: panel 20 comes first because "First steps" sorts before
    // the titles of panels 10 and 11.
    EXPECT_EQ(QueryHelpViewer(help_).text, "First steps\n\nOur contents\n\nOur help for help");
}

TEST_F(HelpTest, HelpForHelpHasItsOwnPanelWhenTheLibraryHasNone) {
    ASSERT_NE(create("TVTEST.HLP"), nullptr);
    ASSERT_EQ(ShowHelpForHelp(help_), HelpError::Ok);
    HelpViewerState viewer = QueryHelpViewer(help_);
    // The built-in text has a page kind of its own, since there is no library panel behind it.
    EXPECT_EQ(viewer.page, HelpPage::HelpForHelp);
    EXPECT_EQ(viewer.heading, "Using help");
    EXPECT_NE(viewer.text.find("Contents"), std::string::npos);
}

TEST_F(HelpTest, KeysHelpAsksTheWindowForItsPanel) {
    ASSERT_NE(create("TVTEST.HLP"), nullptr);
    heard.keysPanel = kKeysPanel;
    ASSERT_EQ(ShowKeysHelp(help_), HelpError::Ok);
    // The facility asks the window each time keys help is wanted, so the answer can change between
    // calls, as it does below.
    EXPECT_EQ(heard.messages.at(0).first, helpmsg::QueryKeysHelp);
    EXPECT_EQ(QueryHelpViewer(help_).panel, kKeysPanel);
    EXPECT_EQ(QueryHelpViewer(help_).text, "  F1   Help\n  F3   Cancel");

    heard.keysPanel = 0;
    // An answer of 0 ends in an error and a box, and no panel is looked up.
    EXPECT_EQ(ShowKeysHelp(help_), HelpError::KeysHelpUndefined);
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    EXPECT_EQ(recordedMessageBoxes()[0].text, "No keys help is defined for this window.");
}

TEST_F(HelpTest, ExtendedAndSubitemHelpFollowTheHelpTable) {
    // Window 400 has extended help in panel 2043, and its subitem 352 has help in panel 2044. The
    // table is static, so it is still there when TearDown destroys the instance after the test
    // body has ended.
    static const HelpTable table{1999, {{kTestWindowId, 2043, {{352, 2044}}}}};
    ASSERT_NE(create("TVTEST.HLP", &table), nullptr);

    ASSERT_EQ(ShowExtendedHelp(help_), HelpError::Ok);
    EXPECT_EQ(QueryHelpViewer(help_).panel, 2043);
    ASSERT_EQ(ShowSubitemHelp(help_, 352), HelpError::Ok);
    EXPECT_EQ(QueryHelpViewer(help_).panel, 2044);

    heard.handleErrors = true;
    // Subitem 353 is not in the table. The report carries the window id first and the subitem
    // second, and it is the sole message because the two successful requests sent none.
    EXPECT_EQ(ShowSubitemHelp(help_, 353), HelpError::SubitemNotFound);
    ASSERT_EQ(heard.messages.size(), 1u);
    EXPECT_EQ(heard.messages[0].first, helpmsg::SubitemNotFound);
    EXPECT_EQ(heard.messages[0].second.first, kTestWindowId);
    EXPECT_EQ(heard.messages[0].second.second, 353);
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

TEST_F(HelpTest, ExtendedHelpOfAWindowWithoutTableEntryIsUndefined) {
    // The entry is for window 401 while the test window is 400, so the table is present but has
    // nothing for this window.
    static const HelpTable table{1999, {{kTestWindowId + 1, 2043, {}}}};
    ASSERT_NE(create("TVTEST.HLP", &table), nullptr);
    heard.handleErrors = true;
    EXPECT_EQ(ShowExtendedHelp(help_), HelpError::ExtendedHelpUndefined);
    ASSERT_EQ(heard.messages.size(), 1u);
    EXPECT_EQ(heard.messages[0].first, helpmsg::ExtendedHelpUndefined);
    EXPECT_FALSE(QueryHelpViewer(help_).visible);
}

TEST_F(HelpTest, AssociationIsFoundFromOwnedWindowsAndEndsWithTheInstance) {
    ASSERT_NE(create("TVTEST.HLP"), nullptr);
    // This window is owned by window_ and is never associated itself; the instance is found by
    // going from it to its owner.
    Window owned =
        createWindow(kDesktopWindow, "HelpTestWindow", "Owned", 0, 0, 0, 50, 50, window_, 401);
    ASSERT_NE(owned, kNoWindow);
    EXPECT_EQ(HelpInstanceOf(window_), help_);
    EXPECT_EQ(HelpInstanceOf(owned), help_);
    destroyWindow(owned);

    DestroyHelpInstance(help_);
    EXPECT_EQ(HelpInstanceOf(window_), nullptr);
    // The handle is stale on purpose: a destroyed instance is answered with NoInstance. Clearing
    // help_ afterwards keeps TearDown from destroying it a second time.
    EXPECT_EQ(ShowHelpPanel(help_, 2043), HelpError::NoInstance);
    help_ = nullptr;
}

TEST_F(HelpTest, FrameClientHearsTheFacilityAndHelpCommandsAreItsOwn) {
    FrameWindows windows = createStandardFrame(kDesktopWindow, style::Visible, frameflag::TitleBar,
                                               "HelpTestWindow", "Help frame", 0, nullptr, 0);
    ASSERT_NE(windows.client, kNoWindow);
    ASSERT_NE(create("TVTEST.HLP"), nullptr);
    // create has associated the instance with window_, so the frame has to be named here before
    // its client can receive the reports.
    ASSERT_TRUE(AssociateHelpInstance(help_, windows.frame));

    // The command is sent to the client, whose own procedure would merely record it. The viewer
    // changes page because the facility takes help commands before that procedure sees them.
    send(windows.client, msg::Command, helpcmd::Index, 0);
    EXPECT_EQ(QueryHelpViewer(help_).page, HelpPage::Index);
    send(windows.client, msg::Command, helpcmd::HelpForHelp, 0);
    EXPECT_EQ(QueryHelpViewer(help_).page, HelpPage::HelpForHelp);

    heard.keysPanel = kKeysPanel;
    send(windows.client, msg::Command, helpcmd::KeysHelp, 0);
    ASSERT_EQ(heard.messages.size(), 1u);
    EXPECT_EQ(heard.messages[0].first, helpmsg::QueryKeysHelp);
    EXPECT_EQ(QueryHelpViewer(help_).panel, kKeysPanel);

    // The program's own commands still reach it; no help command does.
    send(windows.client, msg::Command, 274, 0);
    // The three help commands sent above are absent from this list, which shows that they were
    // taken on the way.
    EXPECT_EQ(heard.commands, std::vector<int>{274});

    // A missing panel is reported to the client, not to the frame.
    heard.handleErrors = true;
    EXPECT_EQ(ShowHelpPanel(help_, 9), HelpError::PanelNotFound);
    EXPECT_EQ(heard.messages.back().first, helpmsg::Error);
    EXPECT_TRUE(recordedMessageBoxes().empty());
    // TearDown destroys window_ alone, so the test has to remove its own frame.
    destroyWindow(windows.frame);
}

TEST_F(HelpTest, KeyListIsATableWhoseMeaningsWrapAtTheViewersEdge) {
    // Written before create, because the library is looked up and read when the instance is
    // created.
    writeFile(directory_ / "KEYS.HLP", kKeyListLibrary);
    ASSERT_NE(create("KEYS.HLP"), nullptr);
    ASSERT_EQ(ShowHelpPanel(help_, 1998), HelpError::Ok);
    QTextBrowser* body = viewerBody();
    ASSERT_NE(body, nullptr);

    QTextTable* table = firstTable(body->document());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows(), 2);
    // Single blanks inside "Enter, N, n" do not end the key; the longer run of blanks before "next
    // append" does. The meaning stands in column 2, not in column 1.
    EXPECT_EQ(cellText(table, 0, 0), "Enter, N, n");
    EXPECT_EQ(cellText(table, 0, 2), "next append");
    EXPECT_EQ(cellText(table, 1, 0), "Page Up, Page Down");
    EXPECT_TRUE(cellText(table, 1, 2).startsWith("one page; one line"));
    // Nothing is cut at the right edge: the page needs no sideways scrolling.
    body->document()->adjustSize();
    // Lets Qt handle the pending layout events, so that the scroll bar's range is up to date when
    // it is read.
    QApplication::processEvents();
    // A maximum of 0 means that there is nothing to scroll to, so the long meaning has wrapped
    // within the viewer.
    EXPECT_EQ(body->horizontalScrollBar()->maximum(), 0);
    // The reported text keeps the lines as the library has them, blanks included, even though the
    // screen shows a table.
    EXPECT_EQ(QueryHelpViewer(help_).text,
              "  Enter, N, n         next append\n"
              "  Page Up, Page Down  one page; one line of the page before stays visible across "
              "the step, so the eye keeps its place while the text moves");
}

TEST_F(HelpTest, IndentedLinesThatAreNoKeyListKeepTheirLines) {
    writeFile(directory_ / "KEYS.HLP", kKeyListLibrary);
    ASSERT_NE(create("KEYS.HLP"), nullptr);
    ASSERT_EQ(ShowHelpPanel(help_, 30), HelpError::Ok);
    QTextBrowser* body = viewerBody();
    ASSERT_NE(body, nullptr);
    // Neither line has a run of blanks that would divide a key from a meaning, so no table is
    // made.
    EXPECT_EQ(firstTable(body->document()), nullptr);
    // A bar outside braces is ordinary text, and the indentation and the line break both survive
    // on the page.
    EXPECT_EQ(body->toPlainText().toStdString(),
              "  FORASERVER=C:\\FORA|sample fora server\n  HOSTTYPE=QZ");
}
