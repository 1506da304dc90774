// The help instance: its library, the windows associated with it, the
// viewer and the reports of what is missing.

#include "winsys/help.h"
#include "winsys/frame.h"
#include "winsys/help_viewer_qt.h"
#include "winsys/msgbox.h"
#include "winsys/window.h"

#include "platform/codepage.h"
#include "platform/dosfs.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>

namespace winsys {

namespace {

// Upper bound of HelpInstance::history. At 100 stored pages, show drops the oldest before adding
// one, so the size goes 100, 99, 100 and Back reaches at most 100 pages.
constexpr std::size_t kMaxHistory = 100;

// Works byte by byte on a copy. The result serves only as a key for comparing file names and
// sorting index terms; the original spelling is what gets stored or shown.
std::string upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a char above 127 can be.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// For text in the process code page, such as the window title. Text of the help library goes
// straight to QString::fromStdString instead, which expects UTF-8.
QString fromProcessText(const std::string& text) {
    return QString::fromStdString(platform::ToUtf8(text));
}

// The file of that name in a host directory, found without regard to case.
bool findInDirectory(const std::string& directory, const std::string& name, std::string& hostPath) {
    // With the error code, a directory that cannot be opened gives an empty range instead of an
    // exception, and the result is then false.
    std::error_code error;
    const std::string wanted = upper(name);
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        // The name is compared first, so the file system is asked about the type only for a match.
        // A directory of the wanted name is passed over.
        if (upper(entry.path().filename().string()) == wanted && entry.is_regular_file(error)) {
            hostPath = entry.path().string();
            return true;
        }
    }
    return false;
}

// HostPath gets hostPath before the file itself is checked, so callers may use hostPath only when
// the result is true.
bool hostPathOfDos(const std::string& dosPath, std::string& hostPath) {
    std::error_code error;
    return platform::HostPath(dosPath, hostPath) == platform::kOk &&
           std::filesystem::is_regular_file(hostPath, error);
}

// Where a help library is: the path its name gives (a DOS path, or failing
// that a host path), else the program directory, else the directories
// along HELP.
bool findHelpLibrary(const std::string& name, std::string& hostPath) {
    // A colon or slash anywhere makes the name a path. A path that leads to no file fails here,
    // without a search of the program directory or HELP; a bare name such as APP.HLP skips this
    // block.
    if (name.find_first_of(":\\/") != std::string::npos) {
        if (hostPathOfDos(name, hostPath))
            return true;
        // A host path, as a program may be handed one on its command line.
        std::error_code error;
        // name[0] exists, since the search above found a character in it. Only an absolute host
        // path is accepted; a relative one has been tried as a DOS path alone.
        if (name[0] == '/' && std::filesystem::is_regular_file(name, error)) {
            hostPath = name;
            return true;
        }
        return false;
    }
    // Comes before the HELP search, so a library beside the program wins over one of the same name
    // elsewhere.
    if (findInDirectory(platform::ProgramDirectory(), name, hostPath))
        return true;
    std::string dosPath;
    if (platform::SearchPath("HELP", name, false, dosPath) == platform::kOk)
        return hostPathOfDos(dosPath, hostPath);
    return false;
}

// Shown when the library names no help-for-help panel of its own. Each array element becomes one
// paragraph; the comma ends an element, while adjacent literals without one are joined.
const char* const kHelpForHelpText[] = {
    "The help window shows one panel of help at a time.  Words shown as links lead to "
    "other panels: click one to read it.",
    "Contents shows the list of the main panels of this help.  Index shows the terms of "
    "this help in alphabetical order, each leading to its panel.",
    "Back returns to the panel shown before.  Esc closes the help window; F1 in the help "
    "window shows this panel.",
};

} // namespace

namespace help_detail {

// Names a page without holding its content. panel counts only for HelpPage::Panel and is 0 for the
// generated pages, so the memberwise comparison tells whether two references mean the same page.
struct PageRef {
    HelpPage page = HelpPage::None;
    int panel = 0;
    friend bool operator==(const PageRef&, const PageRef&) = default;
};

} // namespace help_detail

using help_detail::PageRef;

// One loaded library with its associated windows, its viewer and the trail of pages shown.
// HelpHandle is a plain pointer to this object: CreateHelpInstance gives it out and
// DestroyHelpInstance deletes it. The viewer's callbacks hold the same pointer, so the object must
// stay at its address.
class HelpInstance {
public:
    HelpLibrary library;
    std::string libraryPath;
    // The name as the program gave it, used in error messages; libraryPath is the host file found
    // for it.
    std::string libraryName;
    std::string title;
    // Borrowed from HelpInit and not freed here, so the table must outlive the instance. Null
    // means that no window has an entry.
    const HelpTable* table = nullptr;
    std::vector<Window> associated; // in the order they were associated
    std::unique_ptr<help_detail::HelpViewer> viewer;
    // HelpPage::None until the first page is shown. It stays set when the viewer is hidden.
    PageRef current;
    // Oldest first, without the current page; Back takes from the end.
    std::vector<PageRef> history;

    HelpError show(PageRef page, Window window);
    HelpError report(HelpError error, int panel, Window window, int tableWindowId = 0);
    Window requestWindow(Window window);
    static Window listenerOf(Window window);
    const HelpTableEntry* tableEntryOf(Window window) const;
    HelpPanel pageContent(PageRef page) const;
    help_detail::HelpViewer& ensureViewer();
};

namespace {

// Registry of the valid handles, created on first use. It does not own the instances.
std::vector<HelpInstance*>& liveInstances() {
    static std::vector<HelpInstance*> instances;
    return instances;
}

// Compares the pointer without following it, so testing a handle whose instance was destroyed
// reads no freed memory. The public functions call this before touching the instance.
bool isLive(HelpHandle help) {
    auto& live = liveInstances();
    return help != nullptr && std::find(live.begin(), live.end(), help) != live.end();
}

// Link panel 0 marks a span as plain text, and false makes the paragraph flowing rather than
// preformatted.
HelpParagraph plainParagraph(const std::string& text) {
    return HelpParagraph{{HelpSpan{text, 0}}, false};
}

HelpParagraph linkParagraph(int panel, const std::string& label) {
    return HelpParagraph{{HelpSpan{label, panel}}, false};
}

// Falls back from the span's own text to the title of the target panel, then to a label such as
// "Panel 12" when the library lacks that panel. pageHtml and pageText both use it, so the viewer
// and QueryHelpViewer show the same words.
std::string linkLabel(const HelpLibrary& library, const HelpSpan& span) {
    if (!span.text.empty())
        return span.text;
    const HelpPanel* target = library.panel(span.linkPanel);
    return target != nullptr ? target->title : "Panel " + std::to_string(span.linkPanel);
}

// A key list: indented lines of a key (or keys) and what it does, the two
// set apart by at least this many blanks.
constexpr std::size_t kKeyListGap = 2;

struct KeyListRow {
    std::string keys;
    std::string meaning;
};

// The rows of a paragraph when it is a key list: indented, without links,
// every line a key and its meaning.
bool keyListRows(const HelpParagraph& paragraph, std::vector<KeyListRow>& rows) {
    // A row is appended as soon as its line is read, so rows may be partly filled when the result
    // is false. The caller passes a new vector for each paragraph and ignores it in that case.
    if (!paragraph.preformatted || paragraph.spans.size() != 1 ||
        paragraph.spans.front().linkPanel != 0)
        return false;
    const std::string& text = paragraph.spans.front().text;
    const std::string gap(kKeyListGap, ' ');
    std::size_t start = 0;
    // The comparison includes size() so that an empty text, or the empty line after a final
    // newline, is examined too. Such a line has no key, and the paragraph is then not a key list.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t keys = line.find_first_not_of(" \t");
        // The gap is searched from the first key character, so the indent does not count as one,
        // and a single blank stays within the key. In "  Page Up  Previous" keys is 2, split is 9
        // and meaning is 11, giving "Page Up" and "Previous".
        const std::size_t split = keys == std::string::npos ? keys : line.find(gap, keys);
        if (split == std::string::npos)
            return false;
        const std::size_t meaning = line.find_first_not_of(' ', split);
        // A key followed by nothing but blanks has no meaning text, which rules out the whole
        // paragraph.
        if (meaning == std::string::npos)
            return false;
        rows.push_back({line.substr(keys, split - keys), line.substr(meaning)});
        start = end + 1;
    }
    return !rows.empty();
}

// A key list is a table: the keys never run into their meaning, and a long
// meaning wraps at the window's edge instead of being cut there.
QString keyListHtml(const std::vector<KeyListRow>& rows) {
    QString html =
        QStringLiteral("<table style=\"margin-left: 12px\" cellspacing=\"0\" cellpadding=\"1\">");
    // Both texts go into one arg call, which replaces the markers in a single pass; with chained
    // calls a "%2" within a key would be taken for a marker. Escaping keeps characters such as <
    // from being read as markup.
    for (const KeyListRow& row : rows)
        html += QStringLiteral("<tr><td nowrap>%1</td><td width=\"16\"></td><td>%2</td></tr>")
                    .arg(QString::fromStdString(row.keys).toHtmlEscaped(),
                         QString::fromStdString(row.meaning).toHtmlEscaped());
    return html + QStringLiteral("</table>");
}

// Turns each paragraph into a table, a pre block or a p block. Key lists are tried first because
// they are preformatted as well and would otherwise end up in pre, where long lines do not wrap.
QString pageHtml(const HelpLibrary& library, const HelpPanel& content) {
    QString html;
    for (const HelpParagraph& paragraph : content.paragraphs) {
        std::vector<KeyListRow> rows;
        if (keyListRows(paragraph, rows)) {
            html += keyListHtml(rows);
            continue;
        }
        QString inner;
        for (const HelpSpan& span : paragraph.spans) {
            QString text = QString::fromStdString(linkLabel(library, span)).toHtmlEscaped();
            // The target travels in the link address, for example panel:12. Chaining arg works
            // here because the first value is a number and cannot bring in a marker. Whether the
            // panel exists is checked by show when the link is followed.
            if (span.linkPanel != 0)
                inner +=
                    QStringLiteral("<a href=\"panel:%1\">%2</a>").arg(span.linkPanel).arg(text);
            else
                inner += text;
        }
        html += paragraph.preformatted ? QStringLiteral("<pre>%1</pre>").arg(inner)
                                       : QStringLiteral("<p>%1</p>").arg(inner);
    }
    return html;
}

// Plain-text counterpart of pageHtml, with a blank line between paragraphs. Key lists keep their
// original spacing here.
std::string pageText(const HelpLibrary& library, const HelpPanel& content) {
    std::string text;
    for (const HelpParagraph& paragraph : content.paragraphs) {
        if (!text.empty())
            text += "\n\n";
        for (const HelpSpan& span : paragraph.spans)
            text += linkLabel(library, span);
    }
    return text;
}

// Links in reading order, duplicates included. The position in this list is the index
// FollowHelpLink takes and matches HelpViewerState::links.
std::vector<int> pageLinks(const HelpPanel& content) {
    std::vector<int> links;
    for (const HelpParagraph& paragraph : content.paragraphs)
        for (const HelpSpan& span : paragraph.spans)
            if (span.linkPanel != 0)
                links.push_back(span.linkPanel);
    return links;
}

// libraryName appears only in the message for a missing panel. Errors without a case of their own
// are shown by number.
std::string errorText(HelpError error, int panel, const std::string& libraryName) {
    switch (error) {
    case HelpError::PanelNotFound:
        return "Help panel " + std::to_string(panel) + " is not in the help library " +
               libraryName + ".";
    case HelpError::SubitemNotFound:
        return "No help is available for this item.";
    case HelpError::ExtendedHelpUndefined:
        return "No extended help is defined for this window.";
    case HelpError::KeysHelpUndefined:
        return "No keys help is defined for this window.";
    default:
        return "Help is not available (error " + std::to_string(static_cast<int>(error)) + ").";
    }
}

} // namespace

// The window a request is made for: the one named, else the one associated
// last that still exists.
Window HelpInstance::requestWindow(Window window) {
    // A window that was named is returned without a check that it exists; report makes that check
    // before sending.
    if (window != kNoWindow)
        return window;
    // Destroyed windows stay in the list until this point, as nothing removes them when they go.
    // Removal keeps the order, so back() is still the window associated last.
    associated.erase(
        std::remove_if(associated.begin(), associated.end(), [](Window w) { return !isWindow(w); }),
        associated.end());
    return associated.empty() ? kNoWindow : associated.back();
}

const HelpTableEntry* HelpInstance::tableEntryOf(Window window) const {
    if (table == nullptr || window == kNoWindow)
        return nullptr;
    // The window's own id is tried against the whole table before the client's. An entry for the
    // frame therefore wins even when one for the client stands earlier in the table.
    std::vector<int> ids{windowId(window)};
    if (Window client = frameControl(window, frameid::Client); client != kNoWindow)
        ids.push_back(windowId(client));
    for (int id : ids)
        for (const HelpTableEntry& entry : table->entries)
            if (entry.windowId == id)
                return &entry;
    return nullptr;
}

// The procedure that hears the facility for a window: a frame's client
// (where the program's own procedure is), else the window itself.
Window HelpInstance::listenerOf(Window window) {
    Window client = frameControl(window, frameid::Client);
    return client != kNoWindow ? client : window;
}

// Tells the window; when it leaves the report to us, the box says it.
HelpError HelpInstance::report(HelpError error, int panel, Window window, int tableWindowId) {
    // Callers that have already resolved the window pass it in and get it back unchanged;
    // kNoWindow is resolved here.
    Window target = requestWindow(window);
    Window listener = listenerOf(target);
    MsgResult handled = 0;
    if (target != kNoWindow && isWindow(listener)) {
        // The parameters differ by error: a missing subitem sends the table's window id and the
        // subitem number, which arrives in panel; undefined extended help sends nothing; the rest,
        // undefined keys help included, send the error code and panel.
        switch (error) {
        case HelpError::SubitemNotFound:
            handled = send(listener, helpmsg::SubitemNotFound, tableWindowId, panel);
            break;
        case HelpError::ExtendedHelpUndefined:
            handled = send(listener, helpmsg::ExtendedHelpUndefined, 0, 0);
            break;
        default:
            handled = send(listener, helpmsg::Error, static_cast<MsgParam>(error), panel);
            break;
        }
    }
    // handled is also 0 when there was no window to tell, so the user still gets the box. A
    // nonzero answer from the program suppresses it.
    if (handled == 0) {
        alarm(Alarm::Error);
        messageBox(target, errorText(error, panel, libraryName), title,
                   mb::Ok | mb::IconExclamation);
    }
    return error;
}

// Builds the content anew on each call, for display as well as for queries. HelpPage::None gives
// an empty panel.
HelpPanel HelpInstance::pageContent(PageRef page) const {
    HelpPanel content;
    switch (page.page) {
    case HelpPage::Panel:
        // The panel must exist. show checks this before it makes a page current, and the library
        // is loaded only once, so the current page can be passed here later without another check.
        return *library.panel(page.panel);
    case HelpPage::Contents:
        content.title = "Contents";
        for (int id : library.panelIds())
            content.paragraphs.push_back(linkParagraph(id, library.panel(id)->title));
        return content;
    case HelpPage::Index: {
        content.title = "Index";
        std::vector<HelpIndexEntry> entries = library.index();
        // A library without an index gets one made from its panel titles, sorted without regard to
        // case. The stable sort keeps equal titles in panelIds order. An index the library brings
        // is shown in its own order.
        if (entries.empty()) {
            for (int id : library.panelIds())
                entries.push_back(HelpIndexEntry{library.panel(id)->title, id});
            std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                return upper(a.term) < upper(b.term);
            });
        }
        for (const HelpIndexEntry& entry : entries)
            content.paragraphs.push_back(linkParagraph(entry.panel, entry.term));
        return content;
    }
    case HelpPage::HelpForHelp:
        content.title = "Using help";
        for (const char* text : kHelpForHelpText)
            content.paragraphs.push_back(plainParagraph(text));
        return content;
    case HelpPage::None:
        break;
    }
    return content;
}

// Creates the viewer on the first page shown and keeps it for the life of the instance. The
// callbacks capture this, which works because the instance owns the viewer and both go together.
help_detail::HelpViewer& HelpInstance::ensureViewer() {
    if (viewer)
        return *viewer;
    help_detail::HelpViewer::Actions actions;
    actions.followLink = [this](int panel) { show(PageRef{HelpPage::Panel, panel}, kNoWindow); };
    actions.contents = [this] { ShowHelpContents(this); };
    actions.index = [this] { ShowHelpIndex(this); };
    actions.back = [this] { HelpViewerBack(this); };
    actions.helpForHelp = [this] { ShowHelpForHelp(this); };
    viewer = std::make_unique<help_detail::HelpViewer>(fromProcessText(title), std::move(actions));
    return *viewer;
}

// Every page change ends up here. window matters only for reporting a missing panel, and that exit
// comes before any state changes, so the page shown and the history stay as they were.
HelpError HelpInstance::show(PageRef page, Window window) {
    if (page.page == HelpPage::Panel && library.panel(page.panel) == nullptr)
        return report(HelpError::PanelNotFound, page.panel, window);
    HelpPanel content = pageContent(page);
    // The page being left is remembered, except at the first page or when the same page is asked
    // for again; otherwise pressing F1 twice would make Back lead to the page already shown.
    if (current.page != HelpPage::None && !(current == page)) {
        if (history.size() >= kMaxHistory)
            history.erase(history.begin());
        history.push_back(current);
    }
    current = page;
    // Runs after the history update because the last argument tells the viewer whether there is a
    // page to go back to.
    ensureViewer().showPage(QString::fromStdString(content.title), pageHtml(library, content),
                            !history.empty());
    return HelpError::Ok;
}

// --- Public interface ----------------------------------------------------------

HelpHandle CreateHelpInstance(const HelpInit& init, HelpError* error, std::string* detail) {
    // Both outputs are optional. They are set on success too, to Ok and an empty text, so a caller
    // need not clear them beforehand.
    auto setError = [&](HelpError code, const std::string& text) {
        if (error != nullptr)
            *error = code;
        if (detail != nullptr)
            *detail = text;
    };
    // Owned by the unique_ptr until the end, so each early return frees the instance.
    auto help = std::make_unique<HelpInstance>();
    if (!findHelpLibrary(init.libraryName, help->libraryPath)) {
        setError(HelpError::LibraryNotFound, init.libraryName + " was not found");
        return nullptr;
    }
    switch (help->library.load(help->libraryPath)) {
    case HelpLoadResult::Ok:
        break;
    case HelpLoadResult::NotFound:
        setError(HelpError::LibraryNotFound, help->libraryPath + " cannot be read");
        return nullptr;
    case HelpLoadResult::Invalid:
        setError(HelpError::LibraryInvalid, help->libraryPath + ": " + help->library.error());
        return nullptr;
    }
    help->libraryName = init.libraryName;
    help->title = init.windowTitle.empty() ? help->library.title() : init.windowTitle;
    help->table = init.table;
    setError(HelpError::Ok, std::string());
    // Registered only once loading has succeeded, and before release, so the instance is still
    // freed if growing the list throws.
    liveInstances().push_back(help.get());
    return help.release();
}

void DestroyHelpInstance(HelpHandle help) {
    if (!isLive(help))
        return;
    auto& live = liveInstances();
    // Taken off the list before the delete, so the handle no longer counts as live while the
    // viewer is being destroyed. The command handler stays on the windows and passes commands on
    // once it finds no instance for them.
    live.erase(std::find(live.begin(), live.end(), help));
    delete help;
}

namespace {

// Procedures that were in place before the help command handler, by window.
std::map<Window, WindowProc>& replacedProcs() {
    // An entry means that helpCommandProc is installed on that window. AssociateHelpInstance adds
    // it and msg::Destroy removes it.
    static std::map<Window, WindowProc> procs;
    return procs;
}

HelpError runHelpCommand(HelpHandle help, int command, Window window) {
    switch (command) {
    case helpcmd::ExtendedHelp:
        return ShowExtendedHelp(help, window);
    case helpcmd::KeysHelp:
        return ShowKeysHelp(help, window);
    case helpcmd::Index:
        return ShowHelpIndex(help, window);
    case helpcmd::Contents:
        return ShowHelpContents(help, window);
    case helpcmd::HelpForHelp:
        return ShowHelpForHelp(help, window);
    default:
        return HelpError::Ok;
    }
}

// Depends on ExtendedHelp being the lowest help command and HelpForHelp the highest. A command
// added to runHelpCommand must lie between them to get there.
bool isHelpCommand(int command) {
    return command >= helpcmd::ExtendedHelp && command <= helpcmd::HelpForHelp;
}

// Put in front of the procedure of an associated window (a frame's client):
// the help commands are the facility's own, everything else passes on.
MsgResult helpCommandProc(Window window, Msg msg, MsgParam mp1, MsgParam mp2) {
    auto found = replacedProcs().find(window);
    // Copied before the entry is erased below, so msg::Destroy still reaches the program's own
    // procedure.
    WindowProc next = found != replacedProcs().end() ? found->second : defaultWindowProc;
    if (msg == msg::Command && isHelpCommand(lowWord(mp1))) {
        // Looked up for each command, because the window may have been moved to another instance
        // or disassociated since the handler was installed. Without an instance the command goes
        // to the program.
        if (HelpHandle help = HelpInstanceOf(window); help != nullptr) {
            // The handler usually sits on a client, while the request is made for its frame, so
            // that both ids can be matched against the help table.
            Window frame = frameOf(window);
            runHelpCommand(help, lowWord(mp1), frame != kNoWindow ? frame : window);
            return 0;
        }
    }
    if (msg == msg::Destroy)
        replacedProcs().erase(window);
    return callProc(next, window, msg, mp1, mp2);
}

} // namespace

bool AssociateHelpInstance(HelpHandle help, Window window) {
    if (!isLive(help) || !isWindow(window))
        return false;
    // A window belongs to one instance at most. The loop covers help itself too, so associating a
    // window again moves it to the end, where requestWindow looks first.
    for (HelpInstance* other : liveInstances())
        DisassociateHelpInstance(other, window);
    help->associated.push_back(window);
    Window listener = HelpInstance::listenerOf(window);
    // Installed once per window. A second time, helpCommandProc would be saved as its own
    // predecessor and call itself without end.
    if (replacedProcs().count(listener) == 0)
        replacedProcs()[listener] = subclassWindow(listener, helpCommandProc);
    return true;
}

// Removes only the association; the command handler stays in place and passes messages through.
// False when the window was not associated with this instance.
bool DisassociateHelpInstance(HelpHandle help, Window window) {
    if (!isLive(help))
        return false;
    auto& windows = help->associated;
    auto found = std::find(windows.begin(), windows.end(), window);
    if (found == windows.end())
        return false;
    windows.erase(found);
    return true;
}

// Climbs from the window until one is associated, so the nearest association wins. A client finds
// the instance of its frame this way.
HelpHandle HelpInstanceOf(Window window) {
    constexpr int kMaxDepth = 64;
    // The depth limit ends the walk even if owners and parents should form a loop.
    for (int depth = 0; window != kNoWindow && window != kDesktopWindow && depth < kMaxDepth;
         ++depth) {
        for (HelpInstance* help : liveInstances()) {
            const auto& windows = help->associated;
            if (std::find(windows.begin(), windows.end(), window) != windows.end())
                return help;
        }
        // The owner is preferred to the parent, so an owned window finds the help of the window it
        // belongs to.
        Window owner = ownerOf(window);
        window = owner != kNoWindow ? owner : parentOf(window);
    }
    return nullptr;
}

// A handle that is not live gives NoInstance without a message, since reporting needs an instance.
// A missing panel is reported by show.
HelpError ShowHelpPanel(HelpHandle help, int panel, Window window) {
    if (!isLive(help))
        return HelpError::NoInstance;
    return help->show(PageRef{HelpPage::Panel, panel}, window);
}

HelpError ShowHelpContents(HelpHandle help, Window window) {
    if (!isLive(help))
        return HelpError::NoInstance;
    // The library's own contents panel comes first; 0 means it names none, and the list of panels
    // is generated instead.
    if (int panel = help->library.contentsPanel(); panel != 0)
        return help->show(PageRef{HelpPage::Panel, panel}, window);
    return help->show(PageRef{HelpPage::Contents, 0}, window);
}

HelpError ShowHelpIndex(HelpHandle help, Window window) {
    if (!isLive(help))
        return HelpError::NoInstance;
    return help->show(PageRef{HelpPage::Index, 0}, window);
}

HelpError ShowHelpForHelp(HelpHandle help, Window window) {
    if (!isLive(help))
        return HelpError::NoInstance;
    if (int panel = help->library.helpForHelpPanel(); panel != 0)
        return help->show(PageRef{HelpPage::Panel, panel}, window);
    return help->show(PageRef{HelpPage::HelpForHelp, 0}, window);
}

// The keys panel does not come from the help table: the program's procedure is asked for it, and
// its answer is the panel number.
HelpError ShowKeysHelp(HelpHandle help, Window window) {
    if (!isLive(help))
        return HelpError::NoInstance;
    Window target = help->requestWindow(window);
    MsgResult panel =
        target != kNoWindow ? send(help->listenerOf(target), helpmsg::QueryKeysHelp, 0, 0) : 0;
    // No window, no answer and a number outside the panel range all count as undefined. The check
    // also keeps the cast to int below within range.
    if (panel <= 0 || panel > kMaxHelpPanelId)
        return help->report(HelpError::KeysHelpUndefined, 0, target);
    return help->show(PageRef{HelpPage::Panel, static_cast<int>(panel)}, target);
}

HelpError ShowExtendedHelp(HelpHandle help, Window window) {
    if (!isLive(help))
        return HelpError::NoInstance;
    Window target = help->requestWindow(window);
    const HelpTableEntry* entry = help->tableEntryOf(target);
    // A window without an entry and an entry with panel 0 are treated alike.
    if (entry == nullptr || entry->extendedPanel == 0)
        return help->report(HelpError::ExtendedHelpUndefined, 0, target);
    return help->show(PageRef{HelpPage::Panel, entry->extendedPanel}, target);
}

HelpError ShowSubitemHelp(HelpHandle help, int subitem, Window window) {
    if (!isLive(help))
        return HelpError::NoInstance;
    Window target = help->requestWindow(window);
    const HelpTableEntry* entry = help->tableEntryOf(target);
    if (entry != nullptr) {
        // The first matching subitem decides. If its panel is not in the library, show reports
        // PanelNotFound rather than SubitemNotFound.
        for (const HelpSubitem& item : entry->subitems)
            if (item.id == subitem)
                return help->show(PageRef{HelpPage::Panel, item.panel}, target);
    }
    return help->report(HelpError::SubitemNotFound, subitem, target,
                        entry != nullptr ? entry->windowId : 0);
}

HelpViewerState QueryHelpViewer(HelpHandle help) {
    HelpViewerState state;
    // Before the first page is shown there is no viewer, and the default state is returned. A
    // hidden viewer still reports its page, with visible false.
    if (!isLive(help) || !help->viewer)
        return state;
    state.visible = help->viewer->isVisible();
    state.windowTitle = platform::FromUtf8(help->viewer->windowTitle().toStdString());
    state.page = help->current.page;
    state.panel = help->current.page == HelpPage::Panel ? help->current.panel : 0;
    // Rebuilt from the current page rather than read back from the viewer, so the text is free of
    // markup and the links are in the order FollowHelpLink expects.
    HelpPanel content = help->pageContent(help->current);
    state.heading = content.title;
    state.text = pageText(help->library, content);
    state.links = pageLinks(content);
    return state;
}

HelpError FollowHelpLink(HelpHandle help, int linkIndex) {
    if (!isLive(help))
        return HelpError::NoInstance;
    std::vector<int> links = pageLinks(help->pageContent(help->current));
    // Also covers the time before any page is shown, when the list is empty. A bad index is
    // returned to the caller without a message box.
    if (linkIndex < 0 || linkIndex >= static_cast<int>(links.size()))
        return HelpError::PanelNotFound;
    return help->show(PageRef{HelpPage::Panel, links[static_cast<std::size_t>(linkIndex)]},
                      kNoWindow);
}

bool HelpViewerBack(HelpHandle help) {
    if (!isLive(help) || help->history.empty())
        return false;
    PageRef previous = help->history.back();
    help->history.pop_back();
    // Clearing current keeps show from storing the page being left; otherwise Back would swap
    // between two pages. With history A, B and current C, this leaves history A and current B, and
    // C is forgotten.
    help->current = PageRef{};
    help->show(previous, kNoWindow);
    return true;
}

// Only hides the window. The page and history remain, and the next request uses the same viewer.
void CloseHelpViewer(HelpHandle help) {
    if (isLive(help) && help->viewer)
        help->viewer->hide();
}

std::string HelpLibraryPath(HelpHandle help) {
    return isLive(help) ? help->libraryPath : std::string();
}

// The library belongs to the instance, so the pointer is valid only until DestroyHelpInstance.
const HelpLibrary* HelpLibraryOf(HelpHandle help) {
    return isLive(help) ? &help->library : nullptr;
}

} // namespace winsys
