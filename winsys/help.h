#pragma once
// The help facility: one help instance per program, bound to a help library
// file (help_library.h), and its viewer window.
//
// The library is looked for where its name says (a DOS path with a drive or
// a "\"), else in the program's directory and then along the directories of
// the HELP environment variable (DOS paths separated by ';', or host
// directories separated by ':').  A missing or broken library fails the
// creation; the program reports that in its own words.
//
// Windows associated with the instance are told about help errors by
// messages (helpmsg below).  A window that does not handle one (its procedure
// answers 0) leaves the report to the facility, which shows it in a message
// box titled with the help window title.

#include "winsys/help_library.h"
#include "winsys/types.h"

#include <string>
#include <vector>

namespace winsys {

// Messages the help facility sends to the associated window.
namespace helpmsg {
// mp1: HelpError, mp2: the panel id concerned.  Non-zero result: handled.
constexpr Msg Error = 0x0220;
// mp1: id of the window's help table entry, mp2: the subitem.  Non-zero: handled.
constexpr Msg SubitemNotFound = 0x0221;
// No extended help panel for the window.  Non-zero: handled.
constexpr Msg ExtendedHelpUndefined = 0x0222;
// Result: the panel of the window's keys help, 0 when it has none.
constexpr Msg QueryKeysHelp = 0x0223;
} // namespace helpmsg

// Commands of the facility's own: a menu item or accelerator of an
// associated window with one of these ids is handled by the facility.
namespace helpcmd {
constexpr int ExtendedHelp = 0x7E10;
constexpr int KeysHelp = 0x7E11;
constexpr int Index = 0x7E12;
constexpr int Contents = 0x7E13;
constexpr int HelpForHelp = 0x7E14;
} // namespace helpcmd

enum class HelpError {
    Ok = 0,
    LibraryNotFound = 1,
    LibraryInvalid = 2,
    PanelNotFound = 3,
    SubitemNotFound = 4,
    ExtendedHelpUndefined = 5,
    KeysHelpUndefined = 6,
    NoInstance = 7,
};

// A help table: for each window (by window id) its extended help panel and
// the panels of its items (menu commands, controls).
struct HelpSubitem {
    int id = 0;
    int panel = 0;
};
struct HelpTableEntry {
    int windowId = 0;
    int extendedPanel = 0; // 0: none
    std::vector<HelpSubitem> subitems;
};
struct HelpTable {
    int id = 0;
    std::vector<HelpTableEntry> entries;
};

struct HelpInit {
    std::string libraryName;          // "TALVORN.HLP"
    std::string windowTitle;          // "Talvorna Help", process code page
    const HelpTable* table = nullptr; // may be null; must outlive the instance
};

class HelpInstance;
using HelpHandle = HelpInstance*;

// Creates the instance and loads its library.  On failure returns null and
// sets *error (LibraryNotFound or LibraryInvalid) and *detail (what was
// wrong, for a message or a log of the caller).
HelpHandle CreateHelpInstance(const HelpInit& init, HelpError* error = nullptr,
                              std::string* detail = nullptr);
// Closes the viewer and frees the instance; null is allowed.
void DestroyHelpInstance(HelpHandle help);

// Associates a window (frame or dialog) with the instance, so that the help
// requests made for it find its help table entry, its procedure (a frame's:
// its client's) hears the messages above, and the helpcmd commands it gets
// are carried out.  A window is associated with one instance at a time.
bool AssociateHelpInstance(HelpHandle help, Window window);
bool DisassociateHelpInstance(HelpHandle help, Window window);
// The instance associated with the window or one of its owners or parents.
HelpHandle HelpInstanceOf(Window window);

// Help requests.  Each shows the viewer on the asked panel or reports the
// error to the associated window (see above) and returns it.
// `window` names the window the request is made for; kNoWindow: the one
// associated last.
HelpError ShowHelpPanel(HelpHandle help, int panel, Window window = kNoWindow);
HelpError ShowHelpContents(HelpHandle help, Window window = kNoWindow);
HelpError ShowHelpIndex(HelpHandle help, Window window = kNoWindow);
HelpError ShowHelpForHelp(HelpHandle help, Window window = kNoWindow);
HelpError ShowKeysHelp(HelpHandle help, Window window = kNoWindow);
HelpError ShowExtendedHelp(HelpHandle help, Window window = kNoWindow);
HelpError ShowSubitemHelp(HelpHandle help, int subitem, Window window = kNoWindow);

// --- The viewer, as a user sees it (tests read and drive it) -------------------

enum class HelpPage { None, Panel, Contents, Index, HelpForHelp };

struct HelpViewerState {
    bool visible = false;
    std::string windowTitle; // process code page
    HelpPage page = HelpPage::None;
    int panel = 0;          // the panel shown; 0 for a page the facility made
    std::string heading;    // heading and text as the library has them (UTF-8)
    std::string text;       // plain text of the page, paragraphs separated by "\n\n"
    std::vector<int> links; // the panels the page links to, in order
};
HelpViewerState QueryHelpViewer(HelpHandle help);
// Follows the n-th link of the page (as a click on it would).
HelpError FollowHelpLink(HelpHandle help, int linkIndex);
// Goes back to the page shown before; false when there is none.
bool HelpViewerBack(HelpHandle help);
void CloseHelpViewer(HelpHandle help);
// The library the instance was bound to (host path) and its contents.
std::string HelpLibraryPath(HelpHandle help);
const HelpLibrary* HelpLibraryOf(HelpHandle help);

} // namespace winsys
