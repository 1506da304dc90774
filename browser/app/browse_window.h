#pragma once
// A browse window: the frame, its client and extra controls around the
// core's per-window record, and the process-wide state of the browser.

#include "browser/core/ui_sink.h"
#include "browser/core/window_data.h"
#include "winsys/help.h"
#include "winsys/paint.h"
#include "winsys/types.h"
#include "winsys/window.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace talvorn {

struct BrowseWindow;

// What the core shows, on this window's frame.
class WindowUi : public browser::UiSink {
public:
    explicit WindowUi(BrowseWindow& window) : window_(window) {}
    void ShowMessage(std::string_view text) override;
    void ShowStatus(std::string_view text) override;
    void ShowError(std::string_view text) override;
    void ShowStringMessage(int id, const char* argument) override;
    bool AskYesNo(std::string_view title, std::string_view text, browser::BoxIcon icon) override;
    void PostCommand(int command) override;
    void NoteAlarm() override;

private:
    BrowseWindow& window_;
};

struct BrowseWindow {
    BrowseWindow() : ui(*this) { data.Ui = &ui; }

    browser::BrowserWindowData data;
    WindowUi ui;

    winsys::Window hwndFrame = winsys::kNoWindow;
    winsys::Window hwndClient = winsys::kNoWindow;
    winsys::Window hwndNext = winsys::kNoWindow;
    winsys::Window hwndPrev = winsys::kNoWindow;
    winsys::Window hwndRefBack = winsys::kNoWindow;
    winsys::Window hwndRefForward = winsys::kNoWindow;
    winsys::Window hwndSubForward = winsys::kNoWindow;
    winsys::Window hwndSubBack = winsys::kNoWindow;
    winsys::Window hwndMessage = winsys::kNoWindow;
    winsys::Window hwndMessageFrame = winsys::kNoWindow;
    winsys::Window hwndHomeButton = winsys::kNoWindow;
    winsys::Window hwndStatus = winsys::kNoWindow;
    winsys::Window hwndStatusFrame = winsys::kNoWindow;
    winsys::Window hwndDropButton = winsys::kNoWindow;

    int slot = -1;  // WindowTable slot
    int FontId = 0; // window count + 1 at creation
    winsys::FontSpec font;
    winsys::Pointer markPointer = 0;

    // Each read handed to the worker has its own number; the answers carry
    // it, so a first-chunk report of a read that already ended is ignored.
    std::atomic<int> readNumber{0};
    std::atomic<bool> workerBusy{false}; // the worker is in a read for this window
    bool positionSaved = false;          // the close saved the reading position
    bool firstChunkSeen = false;

    // The subject list dialog (made on the first F9) and the subject list
    // requests posted to the worker that it has not finished yet.
    winsys::Window hwndSubjectDlg = winsys::kNoWindow;
    std::atomic<int> subjectRequests{0};
};

// One family of the font table with its sizes.
struct FontFamilyEntry {
    std::string family;
    std::string face;
    std::vector<int> pointSizes; // at most kFontSizesPerFamily
    std::vector<int> matchNumbers;
};
inline constexpr int kFontSizesPerFamily = 9;
inline constexpr int kMaxFontFamilies = 509;

struct BrowserProcess {
    std::string programDirectory; // with a trailing "\", or empty
    std::string commandLineFile;
    bool listingFlag = false;
    bool firstWindow = true;
    std::array<winsys::Window, 20> WindowTable{}; // client handles
    int windowCount = 0;
    winsys::Size screen;
    winsys::HelpHandle help = nullptr;
    std::unique_ptr<winsys::MessageQueueThread> worker;
    std::vector<FontFamilyEntry> fontTable;
    winsys::Bitmap pictureDrag = 0;
    winsys::Bitmap pictureHome = 0;
    winsys::Bitmap pictureHomePressed = 0;
    winsys::Window logoDialog = winsys::kNoWindow;
    winsys::Window taskListFrame = winsys::kNoWindow; // the window the task-list entry names
    std::string taskListTitle = "Talvorna";
    bool quitPosted = false;
    winsys::Window quitWindow = winsys::kNoWindow;
};

BrowserProcess& Process();

// The browse window of a client (or frame) handle; null for other windows.
BrowseWindow* WindowOf(winsys::Window window);
// The same as a shared reference, which keeps the record alive for a
// request to the worker; empty for other windows.
std::shared_ptr<BrowseWindow> SharedWindowOf(winsys::Window window);

// --- Shared operations.
void ShowError(winsys::Window owner, std::string_view text);
void ShowStringMessage(winsys::Window owner, int id, const char* argument);
void CentreDialog(winsys::Window dialog);

// --- Process start and end.
// Steps of the process start up to the first window (the window system must
// be initialised).  args: the arguments after the program name; programPath
// the program's own path (DOS form).  False when no window could be made.
bool StartBrowser(const std::string& programPath, const std::vector<std::string>& args);
// Ends what StartBrowser began: the worker, the help instance, every window.
void ShutDownBrowser();
// The whole program: initialise, start, loop, shut down; exit code 1.
int TalvornMain(int argc, char** argv);

// --- Windows.
// Creates a browse window (no file); the client, or kNoWindow when refused.
winsys::Window CreateBrowseWindow();
// Runs the per-load steps for the first window (one-time initialisation,
// creation, defaults, the first load or command).
winsys::Window OpenFirstWindow(const std::string& file);
// Closes a browse window as "~Close" does.
void CloseBrowseWindow(BrowseWindow& window);
// Copies the window's settings and frame position into the defaults and
// writes them to the user profile.
void SaveWindowSettings(BrowseWindow& window);
// Hands the rest of the window's forum to the analysis worker.
void PostAnalyse(BrowseWindow& window);
// Stops a read the worker runs for the window (10 seconds at most).
void StopReading(BrowseWindow& window);

// The "~Window" items: the text of an item; renaming after a load.
std::string WindowItemText(int number, const char* fileName);
void RenameWindowItem(BrowseWindow& window);

// A command-line argument as a DOS path (host paths are turned into DOS
// paths; options, DOS paths and names that fit no drive stay as given).
std::string HostArgumentToDos(const std::string& argument);

// --- View (browse_view.cpp).
void BuildFontTable();
void CreateWindowFont(BrowseWindow& window);
void MeasureFont(BrowseWindow& window);
void UpdateScrollAndStatus(BrowseWindow& window);
void SetTitle(BrowseWindow& window);
void PaintClient(BrowseWindow& window);
// The lines of the window that meet the painter's area, in their colours.
void PaintLines(BrowseWindow& window, winsys::Painter& painter);
bool HandleKey(BrowseWindow& window, winsys::MsgParam mp1, winsys::MsgParam mp2);
void HandleScroll(BrowseWindow& window, bool vertical, winsys::MsgParam mp2);
void ScrollVertically(BrowseWindow& window, int step);
void ScrollHorizontally(BrowseWindow& window, int step);
void HomeButton(BrowseWindow& window);
// Repaint, scroll bars, title, menu states after the view changed.
void RefreshView(BrowseWindow& window);
int ColourOfSetting(int tableIndex);

// --- Commands (browse_commands.cpp).
void HandleCommand(BrowseWindow& window, int command);
winsys::MsgResult HandleBrowserMessage(BrowseWindow& window, winsys::Msg msg, winsys::MsgParam mp1,
                                       winsys::MsgParam mp2);
void SyncMenuStates(BrowseWindow& window);

// --- Start-up dialogs (settings_dialogs.cpp).
int ProfileFileDialog(winsys::Window owner, bool warn);
winsys::Window DefaultsDialog(BrowseWindow& window);
int MakeDirectory(winsys::Window owner, std::string directory, bool alsoPosted);

} // namespace talvorn
