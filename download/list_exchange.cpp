/*
 * Brings local forum files up to date from a 3270 host through HLLAPI. GetUpdateList runs the
 * host's list tool and receives the current state lines, CompareLists matches them with those of
 * the last downloads and fills the process-wide tables, and DownloadForum fetches one listed entry
 * and records it. CompareLists has to come before DownloadForum, which looks up the new state line
 * in those tables. Both host exchanges go through ReceiveFile, which gives up the session before
 * and after its transfer. HLLAPI calls share one call state for input and output, so a result must
 * be read before the next call overwrites it.
 */
#include "download/list_exchange.h"

#include "hostlib/hllapi.h"
#include "hostlib/host_session.h"
#include "hostlib/posting.h"
#include "hostlib/run_transfer.h"
#include "hostlib/transfer_handshake.h"
#include "hostlib/words.h"
#include "platform/dosfs.h"
#include "winsys/dialog.h"
#include "winsys/message.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace download {
namespace {

constexpr const char* kNowName = "LASTAPPD.NOW";
constexpr const char* kDowName = "LASTAPPD.DOW";
// LASTAPPD.DOW is written under this name and then put in place.
constexpr const char* kDowScratchName = "LASTAPPD.$$$";
constexpr const char* kDeltaListName = "FORUM.DEL";
constexpr const char* kReceiverProgram = "TVRECVR.EXE";

// The host screen.
constexpr int kToolScreenEnd = 1000;
// With the look before the first wait, 59 waits of 1 000 ms give a host tool about a minute.
constexpr int kToolWaits = 59;
constexpr unsigned long kToolWaitMs = 1000;
constexpr int kScreenCopyLength = 1024;
// The patience values are handed to OpenConference: the small one for the first opening of an
// exchange, the larger ones for reopening after a host tool or a transfer has run.
constexpr int kFirstPatience = 3;
constexpr int kDeltaListPatience = 15;
constexpr int kQuarnetPatience = 30;
// Counted in pauses of kPauseMs: 8 x 250 ms is 2 seconds after receiving FORUM.DEL, and the 4
// below make 1 second after a delta.
constexpr int kDeltaListPauses = 8;
constexpr int kSettlePauses = 4;
constexpr unsigned long kPauseMs = 250;
constexpr unsigned long kParameterPauseMs = 500;

// The delta file's name: words 6 to 8 after "RQTGETDL complete." when word
// 4 begins with 0; shorter names count as none.
constexpr const char* kDeltaDoneText = "RQTGETDL complete.";
constexpr int kDeltaCodeWord = 4;
constexpr int kDeltaFirstNameWord = 6;
constexpr int kDeltaLastNameWord = 8;
// The length includes the blank that follows each of the three words, so "AB CD A " with exactly 8
// characters is the shortest name taken.
constexpr std::size_t kMinimumScreenDeltaName = 8;
// A name must be longer than this, so six characters is the least. Screen names already have at
// least eight, so the limit matters for the line read from FORUM.DEL.
constexpr std::size_t kShortestDeltaName = 5;
// A host file name or type: one to eight of these characters.
constexpr std::size_t kMaxHostNameLength = 8;
// Backslash, colon and dot are absent, so a word made of these characters cannot add a directory,
// drive or second extension to a local path.
constexpr std::string_view kHostNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789$#@+-_";
// DOS file names allow three characters after the dot.
constexpr std::size_t kForumExtensionLength = 3;
constexpr std::size_t kReadChunk = 4096;

const char* kSessionParameter = "TIMEOUT=0";

// The function-local static is built on first use, so the hook can be set or tested at any time
// without depending on the order of static initialisation.
std::function<void(testing::LineStep, int)>& LineHook() {
    static std::function<void(testing::LineStep, int)> hook;
    return hook;
}

void AfterLine(testing::LineStep step, std::size_t linesDone) {
    if (LineHook()) {
        LineHook()(step, static_cast<int>(linesDone));
    }
}

// Text beyond 1 023 characters is cut by snprintf. A format with a single %s may leave out b,
// since printf ignores surplus arguments.
std::string Format(const char* format, const std::string& a, const std::string& b = {}) {
    char text[1024];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

// The code is passed first, so %d must stand before %s in the format.
std::string FormatCode(const char* format, int code, const std::string& a = {}) {
    char text[1024];
    std::snprintf(text, sizeof text, format, code, a.c_str());
    return text;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// characters above 127 can be.
std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

bool Cancelled() {
    return hostlib::CheckCancel() != 0;
}

bool IsQz() {
    return hostlib::IsHostType(Settings().hostType, hostlib::kHostQz);
}

// Some steps ask for QZ or not QZ, others for Quarnet by name. A host type that is neither gets
// the non-QZ keys but skips the Quarnet step of GetUpdateList.
bool IsQuarnet() {
    return hostlib::IsHostType(Settings().hostType, hostlib::kHostQuarnet);
}

// Sends each string in turn; 99 as soon as one was cancelled, else 0
// (other refusals were reported by SendKeys and do not stop the steps).
std::uint16_t SendAll(winsys::Window dialog, char letter, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        if (hostlib::SendKeys(dialog, k, letter) == hostlib::kCancelled) {
            return kExchangeCancelled;
        }
    }
    return 0;
}

std::uint16_t SendOne(winsys::Window dialog, char letter, const std::string& keys) {
    return hostlib::SendKeys(dialog, keys, letter) == hostlib::kCancelled ? kExchangeCancelled : 0;
}

// Connects and, on QZ, clears the screen.  A connect answers 0 or 4 when it
// went through; Cancel is passed on.
std::uint16_t ConnectAndClear(winsys::Window dialog, char letter) {
    const std::uint16_t rc = hostlib::SendKeys(dialog, IsQz() ? "@C" : "", letter);
    if (rc == hostlib::kCancelled) {
        return kExchangeCancelled;
    }
    if (rc != 0 && rc != 4) {
        hostlib::ShowProgramMessage(hostlib::kDownloadHostScreenText);
        return kHostNotReady;
    }
    return 0;
}

std::uint16_t OpenConference(winsys::Window dialog, char letter, int patience) {
    return hostlib::OpenConference(dialog, letter, Settings().hostType, patience);
}

// Host messages off and a clean command line before a host tool runs.
std::uint16_t QuietHost(winsys::Window dialog, char letter, bool clearAgainOnQz) {
    // In HLLAPI key strings @E is Enter and @C is Clear. The message command is typed first and
    // takes effect with the Enter; the Clear then empties the screen for the tool's own output.
    if (IsQz()) {
        return clearAgainOnQz ? SendAll(dialog, letter, {"QK SET MSG OFF", "@E", "@C", "@E"})
                              : SendAll(dialog, letter, {"QK SET MSG OFF", "@E", "@C"});
    }
    return SendAll(dialog, letter, {"@D", "@D"});
}

// Waits for "TOOL complete." within the first 1 000 screen positions: a
// look now, then up to 59 more a second apart.
std::uint16_t AwaitTool(winsys::Window dialog, const char* tool) {
    const std::string done = std::string(tool) + " complete.";
    if (hostlib::FindString(dialog, done, 0, kToolScreenEnd) != 0) {
        return 0;
    }
    for (int second = 1; second <= kToolWaits; ++second) {
        hostlib::HostPause(kToolWaitMs);
        char text[80];
        std::snprintf(text, sizeof text, "Waiting for %s results... %d", tool, second);
        hostlib::ShowStatus(dialog, text);
        // Cancel is looked at before the screen, so it wins even when the tool finished during the
        // same second.
        if (Cancelled()) {
            return kExchangeCancelled;
        }
        if (hostlib::FindString(dialog, done, 0, kToolScreenEnd) != 0) {
            return 0;
        }
    }
    hostlib::ShowStatus(dialog, Format("Timeout waiting for %s results", tool));
    return kHostToolTimeout;
}

// Pauses of 250 ms, each after a look for Cancel.
bool PauseWatching(int pauses) {
    for (int i = 0; i < pauses; ++i) {
        if (Cancelled()) {
            return false;
        }
        hostlib::HostPause(kPauseMs);
    }
    // The last look catches a Cancel pressed during the final pause, which the loop no longer
    // checks.
    return !Cancelled();
}

std::int16_t Disconnect() {
    hostlib::CallHllapi(hostlib::kDisconnectPresentationSpace);
    // The return code comes out of the shared call state, so it has to be fetched before any other
    // HLLAPI call.
    return hostlib::CallState().returnCode;
}

// --- Files ---------------------------------------------------------------------

platform::Rc ReadWhole(const std::string& dosPath, std::string& bytes) {
    platform::File file;
    platform::Rc rc = platform::OpenFile(dosPath, platform::OpenMode{}, file);
    char chunk[kReadChunk];
    // Starting got at 1 lets the loop run once; it then ends at a read of 0 bytes or at an error.
    // Data is appended to bytes, so callers pass an empty string. A read error is returned just
    // like a failed open.
    for (std::size_t got = 1; rc == platform::kOk && got > 0;) {
        rc = file.read(chunk, sizeof chunk, got);
        bytes.append(chunk, got);
    }
    return rc;
}

bool Readable(const std::string& dosPath) {
    platform::File file;
    return platform::OpenFile(dosPath, platform::OpenMode{}, file) == platform::kOk;
}

// OpenOrCreate is used instead of CreateAlways because ReceiveFile needs only the file's presence
// here, not a fresh start.
bool CreateEmpty(const std::string& dosPath) {
    platform::File file;
    platform::OpenMode create;
    create.access = platform::OpenAccess::Write;
    create.action = platform::OpenAction::OpenOrCreate;
    return platform::OpenFile(dosPath, create, file) == platform::kOk;
}

// The first line of a file, without its line end.
bool FirstLine(const std::string& dosPath, std::string& line) {
    std::string bytes;
    if (ReadWhole(dosPath, bytes) != platform::kOk) {
        return false;
    }
    // Without a line feed find gives npos and substr takes the whole text. An empty file gives an
    // empty line and still true; DownloadForum then refuses the name as too short.
    line = bytes.substr(0, bytes.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

// --- The delta file ---------------------------------------------------------------

bool IsHostName(const std::string& word) {
    return !word.empty() && word.size() <= kMaxHostNameLength &&
           word.find_first_not_of(kHostNameCharacters) == std::string::npos;
}

// Step 4: the delta named on the screen after "RQTGETDL complete.".
std::string DeltaNameOnScreen() {
    hostlib::HllapiCallState& s = hostlib::CallState();
    // The call state carries the input here: length is the number of characters to copy and
    // returnCode, on entry, the starting screen position. After the call returnCode is the result.
    s.length = kScreenCopyLength;
    s.returnCode = 1; // from the first position
    hostlib::CallHllapi(hostlib::kCopyPresentationSpaceToString);
    // A failed copy counts as no name, which sends DownloadForum on to FORUM.DEL instead of ending
    // the download.
    if (s.returnCode != 0) {
        return {};
    }
    return DeltaNameFromScreen(std::string_view(s.data, kScreenCopyLength));
}

// Step 6: the delta named in FORUM.DEL.
std::uint16_t DeltaNameFromList(winsys::Window dialog, char letter, std::string& name) {
    const std::string listPath = Settings().listDirectory + kDeltaListName;
    char parameter[hostlib::kMaxTransferParameter + 1];
    // Without APPEND the transfer replaces an earlier FORUM.DEL, so its first line belongs to the
    // delta just cut.
    std::snprintf(parameter, sizeof parameter, "%s %c:%s ( ASCII CRLF", listPath.c_str(), letter,
                  "FORUM DELTA A");
    if (const std::uint16_t rc = ReceiveFile(dialog, parameter, listPath); rc != 0) {
        return rc;
    }
    if (!PauseWatching(kDeltaListPauses)) {
        return kExchangeCancelled;
    }
    if (!FirstLine(listPath, name)) {
        hostlib::ShowProgramMessage(Format("Unable to open %s; Download terminated", listPath));
        return kLocalFileUnopened;
    }
    // ReceiveFile has left the session disconnected, so the screen is brought back and the
    // conference reopened before the delta itself is requested.
    const std::uint16_t rc =
        IsQz() ? SendAll(dialog, letter, {"@E"}) : SendAll(dialog, letter, {"@C", "@D"});
    if (rc != 0) {
        return rc;
    }
    return OpenConference(dialog, letter, IsQz() ? kDeltaListPatience : kQuarnetPatience);
}

// --- The DOW table -------------------------------------------------------------------

std::string TableName(const std::string& line) {
    // Cuts the name to the eight characters on which the DOW table is sorted and matched, so both
    // sides of a comparison must go through here or be cut the same way.
    return ForumName(line).substr(0, kTableNameLength);
}

// The index of the NOW line of the delta's forum, or -1.
int NowLineOf(const std::vector<std::string>& now, const std::string& deltaName) {
    const std::string wanted = hostlib::WordN(deltaName, 1).substr(0, kTableNameLength);
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (TableName(now[i]) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Index of a DOW entry to drop from a full table: one whose forum the NOW
// table does not hold, else the last.
std::size_t EntryToDrop(const std::vector<std::string>& dow, const std::vector<std::string>& now) {
    for (std::size_t i = 0; i < dow.size(); ++i) {
        const std::string name = TableName(dow[i]);
        const bool onHost = std::any_of(now.begin(), now.end(), [&](const std::string& line) {
            return TableName(line) == name;
        });
        if (!onHost) {
            return i;
        }
    }
    // The table must not be empty, or size() - 1 would wrap around. RecordDownload calls this only
    // for a table of at least kMaxTableEntries lines.
    return dow.size() - 1;
}

// The list entry for one NOW line; false when the forum is unchanged.
bool ListEntryFor(const std::string& nowLine, const std::vector<std::string>& dow,
                  std::string& entry) {
    const std::string name = ForumName(nowLine);
    // The whole name is compared here, unlike the eight characters used when a download is
    // recorded, and the search is linear, so neither table has to be sorted.
    const auto old = std::find_if(dow.begin(), dow.end(),
                                  [&](const std::string& line) { return ForumName(line) == name; });
    if (old == dow.end()) {
        entry = NotYetDownloadedLine(nowLine);
        return true;
    }
    // A difference in either word is enough to list the forum. The old DOW line becomes the entry
    // because it is what DownloadForum later sends to the host's delta tool, describing the state
    // of the local copy.
    if (hostlib::WordN(nowLine, 5) != hostlib::WordN(*old, 5) ||
        hostlib::WordN(nowLine, 3) != hostlib::WordN(*old, 3)) {
        entry = *old;
        return true;
    }
    return false;
}

void ShowList(winsys::Window dialog, const std::vector<std::string>& list) {
    if (list.empty()) {
        hostlib::ShowStatus(dialog, "There have been no forum updates since the last download...");
        return;
    }
    hostlib::ShowStatus(dialog,
                        FormatCode("%d fora have been updated...", static_cast<int>(list.size())));
    for (const std::string& entry : list) {
        winsys::sendItem(dialog, kListId, winsys::msg::ListInsertItem, winsys::listindex::End,
                         reinterpret_cast<winsys::MsgParam>(entry.c_str()));
    }
}

} // namespace

// One object for the process, built at the first call. Callers get a reference and change it in
// place.
ExchangeSettings& Settings() {
    static ExchangeSettings settings;
    return settings;
}

// CompareLists replaces the contents and DownloadForum updates the DOW part, so a reference into
// the vectors does not stay valid across either call.
ForumTables& Tables() {
    static ForumTables tables;
    return tables;
}

std::string NowPath() {
    return Settings().listDirectory + kNowName;
}

std::string DowPath() {
    return Settings().listDirectory + kDowName;
}

// --- Table steps ------------------------------------------------------------------------

std::string ForumName(const std::string& line) {
    return hostlib::WordN(line, 1);
}

std::string WithStatus(const std::string& line, const char* status) {
    // Short lines are filled with blanks so that the status starts at position 16 whatever the
    // name's length. "PCDOS X" grows from 7 to 16 characters, and the 24 of kNotYetDownloaded
    // bring it to 40, within the limit of 53.
    std::string padded = line.substr(0, kStatusColumn);
    padded.resize(kStatusColumn, ' ');
    return (padded + status).substr(0, kForumLineLength);
}

std::string NotYetDownloadedLine(const std::string& nowLine) {
    // The marker is searched for in the whole line, not just the status column, and a line holding
    // it passes through unchanged.
    if (nowLine.find(kNothingToDownload) != std::string::npos) {
        return nowLine;
    }
    return WithStatus(nowLine, kNotYetDownloaded);
}

std::vector<std::string> SplitForumLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // For "A\r\n\r\nB" the ends are 2, 4 and 6: "A" is kept, the bare carriage return becomes
    // empty and is skipped, and "B" is taken although no line feed follows. Skipped lines do not
    // count towards the limit.
    while (at < bytes.size() && lines.size() < kMaxTableEntries) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            lines.emplace_back(line.substr(0, kForumLineLength));
        }
    }
    return lines;
}

std::string DeltaNameFromScreen(std::string_view screen) {
    const std::size_t at = screen.find(kDeltaDoneText);
    if (at == std::string_view::npos) {
        return {};
    }
    // Words are counted from the phrase itself: RQTGETDL is word 1, "complete." word 2, the code
    // word 4 and the name words 6 to 8. Whatever stands earlier on the screen has no influence.
    const std::string_view words = screen.substr(at);
    if (hostlib::WordN(words, kDeltaCodeWord).substr(0, 1) != "0") {
        return {};
    }
    std::string name;
    for (int n = kDeltaFirstNameWord; n <= kDeltaLastNameWord; ++n) {
        name += hostlib::WordN(words, n) + " ";
    }
    return name.size() < kMinimumScreenDeltaName ? std::string() : name;
}

bool UsableDeltaName(const std::string& deltaName) {
    const std::string type = hostlib::WordN(deltaName, 2);
    if (!IsHostName(hostlib::WordN(deltaName, 1)) || !IsHostName(type)) {
        return false;
    }
    // "U" alone names no forum type.
    return !(std::toupper(static_cast<unsigned char>(type[0])) == 'U' && type.size() == 1);
}

std::vector<std::string> ChangedFora(const std::vector<std::string>& now,
                                     const std::vector<std::string>& dow) {
    std::vector<std::string> list;
    for (const std::string& line : now) {
        std::string entry;
        // The same test as in CompareLists, but in one run without looking for Cancel.
        if (ListEntryFor(line, dow, entry)) {
            list.push_back(entry);
        }
    }
    return list;
}

void RecordDownload(std::vector<std::string>& dow, const std::string& nowLine,
                    const std::vector<std::string>& now) {
    const std::string name = TableName(nowLine);
    auto at = dow.begin();
    // Relies on the table being in ascending name order. The position found serves both the
    // replacement and the insertion, which keeps that order.
    while (at != dow.end() && TableName(*at) < name) {
        ++at;
    }
    if (at != dow.end() && TableName(*at) == name) {
        *at = nowLine;
        return;
    }
    // A full table: the download is still recorded, so that the delta just
    // appended is not asked for (and appended) again.
    if (dow.size() >= kMaxTableEntries) {
        const std::size_t drop = EntryToDrop(dow, now);
        const std::size_t insertAt = static_cast<std::size_t>(at - dow.begin());
        dow.erase(dow.begin() + static_cast<std::ptrdiff_t>(drop));
        // Erasing invalidates the iterator and moves later entries down by one, so the position is
        // worked out again. With drop 2 and insertAt 5 the line goes in at 4; with drop 5 and
        // insertAt 2 it stays at 2.
        at = dow.begin() + static_cast<std::ptrdiff_t>(drop < insertAt ? insertAt - 1 : insertAt);
    }
    dow.insert(at, nowLine);
}

std::string LocalForumPath(const std::string& foraDirectory, const std::string& deltaName) {
    const std::string name = hostlib::WordN(deltaName, 1);
    const std::string type = hostlib::WordN(deltaName, 2);
    // For "PCDOS UFORUM A" the U is removed and "FORUM" cut to "FOR", giving PCDOS.FOR; "PCDOS
    // FORUM A" gives the same path. An appended delta and a full copy thus reach the same local
    // file.
    const std::string extension =
        !type.empty() && std::toupper(static_cast<unsigned char>(type[0])) == 'U' ? type.substr(1)
                                                                                  : type;
    return foraDirectory + name + "." + extension.substr(0, kForumExtensionLength);
}

std::string DeltaReceiveParameter(const std::string& localPath, char sessionLetter,
                                  const std::string& deltaName) {
    const std::string type = Upper(hostlib::WordN(deltaName, 2));
    const char* format = "%s %c:%s ( ASCII CRLF";
    // BIN is tested before the leading U, so a type such as UBIN is received without text
    // conversion and without APPEND.
    if (type.find("BIN") != std::string::npos) {
        format = "%s %c:%s";
    } else if (!type.empty() && type[0] == 'U') {
        format = "%s %c:%s ( ASCII CRLF APPEND";
    }
    // The buffer holds the longest parameter allowed plus the terminator; anything longer is cut
    // here.
    char parameter[hostlib::kMaxTransferParameter + 1];
    std::snprintf(parameter, sizeof parameter, format, localPath.c_str(), sessionLetter,
                  deltaName.c_str());
    return parameter;
}

std::uint16_t ReadForumLines(const std::string& path, std::vector<std::string>& lines) {
    std::string bytes;
    if (ReadWhole(path, bytes) != platform::kOk) {
        return kLocalFileUnopened;
    }
    lines = SplitForumLines(bytes);
    // The lines are already split at this point; the loop gives Cancel one look per line after the
    // first. Clearing them keeps a caller from using a table whose reading was cancelled.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (Cancelled()) {
            lines.clear();
            return kExchangeCancelled;
        }
    }
    return 0;
}

std::uint16_t WriteDowTable(winsys::Window dialog, const std::vector<std::string>& dow) {
    const std::string path = DowPath();
    const std::string scratch = Settings().listDirectory + kDowScratchName;
    hostlib::ShowStatus(dialog, Format("Saving updated %s file...", path));
    platform::File out;
    platform::OpenMode create;
    create.access = platform::OpenAccess::Write;
    create.action = platform::OpenAction::CreateAlways;
    if (platform::OpenFile(scratch, create, out) != platform::kOk) {
        hostlib::ShowProgramMessage(Format("Error Opening temp file %s", path));
        return kTableUnwritten;
    }
    // Cancel is noted between lines, but the table is written whole: a
    // shortened LASTAPPD.DOW would list its missing fora as never
    // downloaded.
    bool cancelled = false;
    for (std::size_t i = 0; i < dow.size(); ++i) {
        if (i > 0) {
            AfterLine(testing::LineStep::Written, i);
            // Cancelled() stands on the left so that it is called for each line, even once a
            // Cancel has been noted.
            cancelled = Cancelled() || cancelled;
        }
        const std::string line = dow[i] + "\r\n";
        std::size_t written = 0;
        // A short count is treated as an error even when the call reports success, as can happen
        // on a full disk. The scratch file is removed and LASTAPPD.DOW stays as it was.
        if (const platform::Rc rc = out.write(line.data(), line.size(), written);
            rc != platform::kOk || written != line.size()) {
            out.close();
            platform::DeleteFile(scratch);
            hostlib::ShowProgramMessage(Format("Error writing temp file %s", path));
            return rc != platform::kOk ? static_cast<std::uint16_t>(rc)
                                       : static_cast<std::uint16_t>(kTableUnwritten);
        }
    }
    // The file is closed before the copy so that the copy sees all the lines written.
    out.close();
    // The scratch file replaces LASTAPPD.DOW in one step.
    const platform::Rc rc = platform::CopyFile(scratch, path, true);
    platform::DeleteFile(scratch);
    if (rc != platform::kOk) {
        hostlib::ShowProgramMessage(Format("Error writing temp file %s", path));
        return static_cast<std::uint16_t>(rc);
    }
    return cancelled ? kExchangeCancelled : kExchangeOk;
}

// --- The exchange -----------------------------------------------------------------------

std::uint16_t CompareLists(winsys::Window dialog, const std::string& nowPath,
                           const std::string& dowPath) {
    hostlib::WatchForCancel(dialog);
    ForumTables& tables = Tables();
    // 1. LASTAPPD.NOW.
    ForumTables fresh;
    // Everything is read into fresh first. If LASTAPPD.NOW cannot be opened the previous tables
    // stay; a Cancel empties them.
    if (const std::uint16_t rc = ReadForumLines(nowPath, fresh.now); rc != 0) {
        if (rc == kExchangeCancelled) {
            tables = ForumTables{};
        }
        return rc;
    }
    // 2.-3. The list, against LASTAPPD.DOW when there is one.  Nothing of a
    //       compare cut short by Cancel is kept or listed.
    if (platform::PathExists(dowPath)) {
        if (const std::uint16_t rc = ReadForumLines(dowPath, fresh.dow); rc != 0) {
            // Unlike a missing LASTAPPD.DOW, one that exists but cannot be read ends the compare
            // and empties the tables; otherwise each forum would appear as never downloaded.
            tables = ForumTables{};
            return rc;
        }
        for (std::size_t i = 0; i < fresh.now.size(); ++i) {
            if (i > 0) {
                AfterLine(testing::LineStep::Compared, i);
            }
            if (i > 0 && Cancelled()) {
                tables = ForumTables{};
                return kExchangeCancelled;
            }
            std::string entry;
            if (ListEntryFor(fresh.now[i], fresh.dow, entry)) {
                fresh.list.push_back(entry);
            }
        }
    } else {
        for (const std::string& line : fresh.now) {
            fresh.list.push_back(NotYetDownloadedLine(line));
        }
        // With no earlier downloads the list doubles as the DOW table. The first recorded download
        // therefore also writes the "Not Yet Downloaded" lines of the other fora to LASTAPPD.DOW.
        fresh.dow = fresh.list;
    }
    tables = std::move(fresh);
    // 4.
    ShowList(dialog, tables.list);
    return 0;
}

std::uint16_t GetUpdateList(winsys::Window dialog, const std::string& nowPath, char letter) {
    hostlib::WatchForCancel(dialog);
    hostlib::SetHostScreenText(hostlib::kDownloadHostScreenText);
    // 1.-2. A command line.
    std::uint16_t rc = ConnectAndClear(dialog, letter);
    if (rc == 0) {
        rc = OpenConference(dialog, letter, kFirstPatience);
    }
    if (rc != 0) {
        return rc;
    }
    // 3.
    if (QuietHost(dialog, letter, true) != 0 || Cancelled()) {
        return kExchangeCancelled;
    }
    // 4.-5. The list tool.
    char command[80];
    std::snprintf(command, sizeof command, "RQTLSTUP %s %s", Settings().hostUserId.c_str(),
                  Settings().hostDisk.c_str());
    if (SendOne(dialog, letter, command) != 0 || SendAll(dialog, letter, {"@E"}) != 0) {
        return kExchangeCancelled;
    }
    if (rc = AwaitTool(dialog, "RQTLSTUP"); rc != 0) {
        return rc;
    }
    // 6.
    hostlib::ShowStatus(dialog, "RQTLSTUP complete on host.");
    // The old list goes only after the tool has finished, so a timeout leaves it in place, while a
    // failed transfer cannot leave it behind looking like a new one.
    platform::DeleteFile(nowPath);
    if (Cancelled()) {
        return kExchangeCancelled;
    }
    // 7.
    if (IsQuarnet()) {
        if (SendAll(dialog, letter, {"@C"}) != 0) {
            return kExchangeCancelled;
        }
        if (rc = OpenConference(dialog, letter, kQuarnetPatience); rc != 0) {
            return rc;
        }
        if (SendAll(dialog, letter, {"@D"}) != 0) {
            return kExchangeCancelled;
        }
    }
    // 8. Receive the list.
    char parameter[hostlib::kMaxTransferParameter + 1];
    std::snprintf(parameter, sizeof parameter, "%s %c:%s ( ASCII CRLF", nowPath.c_str(), letter,
                  "LASTAPPD NOW A");
    if (rc = ReceiveFile(dialog, parameter, nowPath); rc != 0) {
        return rc;
    }
    // 9.
    if (Cancelled()) {
        return kExchangeCancelled;
    }
    // QZ gets a Clear and Enter ahead of the Clear that both kinds of host receive, before the
    // session is given up.
    if (IsQz() && SendAll(dialog, letter, {"@C", "@E"}) != 0) {
        return kExchangeCancelled;
    }
    if (SendAll(dialog, letter, {"@C"}) != 0) {
        return kExchangeCancelled;
    }
    Disconnect();
    return 0;
}

std::uint16_t DownloadForum(winsys::Window dialog, const std::string& entry, char letter) {
    hostlib::WatchForCancel(dialog);
    hostlib::SetHostScreenText(hostlib::kDownloadHostScreenText);
    // 1.
    std::uint16_t rc = ConnectAndClear(dialog, letter);
    if (rc != 0) {
        return rc;
    }
    if (Cancelled()) {
        return kExchangeCancelled;
    }
    if (rc = OpenConference(dialog, letter, kFirstPatience); rc != 0) {
        return rc;
    }
    // 2.
    if (QuietHost(dialog, letter, false) != 0 || Cancelled()) {
        return kExchangeCancelled;
    }
    // 3. The delta tool.
    if (SendOne(dialog, letter, "RQTGETDL " + entry) != 0 || SendAll(dialog, letter, {"@E"}) != 0) {
        return kExchangeCancelled;
    }
    if (rc = AwaitTool(dialog, "RQTGETDL"); rc != 0) {
        return rc;
    }
    hostlib::ShowStatus(dialog, "RQTGETDL complete on host.");
    // 4. The delta named on the screen ...
    std::string deltaName = DeltaNameOnScreen();
    // 5.
    if (!IsQz()) {
        if (SendAll(dialog, letter, {"@C", "@D"}) != 0) {
            return kExchangeCancelled;
        }
        if (rc = OpenConference(dialog, letter, kQuarnetPatience); rc != 0) {
            return rc;
        }
    }
    // 6. ... or in FORUM.DEL.
    if (deltaName.empty()) {
        if (rc = DeltaNameFromList(dialog, letter, deltaName); rc != 0) {
            return rc;
        }
    }
    // 7.
    if (deltaName.size() <= kShortestDeltaName || !UsableDeltaName(deltaName)) {
        hostlib::ShowStatus(dialog, FormatCode("Error %d reading FORUM.DEL contents; Download "
                                               "terminated.",
                                               hostlib::CallState().returnCode));
        return kDeltaNameUnusable;
    }
    // 8. Receive the delta into the forum file.
    const std::string localPath = LocalForumPath(Settings().foraDirectory, deltaName);
    const std::string parameter = DeltaReceiveParameter(localPath, letter, deltaName);
    if (rc = ReceiveFile(dialog, parameter, localPath); rc != 0) {
        return rc;
    }
    if (Cancelled()) {
        return kExchangeCancelled;
    }
    // 9.
    if (SendAll(dialog, letter, {"@C", "@D"}) != 0) {
        return kExchangeCancelled;
    }
    Disconnect();
    if (!PauseWatching(kSettlePauses)) {
        return kExchangeCancelled;
    }
    // A BIN file ends here with success and without a DOW line, so the table is neither changed
    // nor written.
    if (Upper(hostlib::WordN(deltaName, 2)).find("BIN") != std::string::npos) {
        return 0;
    }
    // 10.-12. Record the forum's line.
    hostlib::ShowStatus(dialog, "Updating downloaded fora table...");
    ForumTables& tables = Tables();
    const int nowLine = NowLineOf(tables.now, deltaName);
    // The delta is already in place, so a forum missing from the NOW table brings a message but
    // still counts as success. The same happens when CompareLists has not filled the tables.
    if (nowLine < 0) {
        hostlib::ShowProgramMessage("Unexpected error comparing forum name with QZ Fora List");
        return 0;
    }
    // The change is made on a copy, so a failed write leaves the table in memory matching the
    // file.
    std::vector<std::string> dow = tables.dow;
    RecordDownload(dow, tables.now[static_cast<std::size_t>(nowLine)], tables.now);
    rc = WriteDowTable(dialog, dow);
    // Cancel counts as written too: WriteDowTable answers 99 only after the complete table has
    // replaced LASTAPPD.DOW.
    if (rc == kExchangeOk || rc == kExchangeCancelled) {
        tables.dow = std::move(dow);
    }
    return rc;
}

std::uint16_t ReceiveFile(winsys::Window dialog, const std::string& parameter,
                          const std::string& localPath) {
    hostlib::WatchForCancel(dialog);
    hostlib::HllapiCallState& s = hostlib::CallState();
    // 1. No host time limit on the transfer.
    std::strcpy(s.data, kSessionParameter);
    s.length = static_cast<std::int16_t>(std::strlen(kSessionParameter));
    hostlib::CallHllapi(hostlib::kSetSessionParameters);
    if (s.returnCode == 0) {
        hostlib::ShowStatus(dialog, "Host timeout session parameter set.");
    } else {
        // A refused parameter does not stop the transfer; the half second just keeps the message
        // on the screen long enough to be seen.
        hostlib::ShowStatus(dialog, "3270 session parms not set; proceeding...");
        hostlib::HostPause(kParameterPauseMs);
    }
    // 2. The session must be free for the transfer.
    if (const std::int16_t rc = Disconnect(); rc > 1) {
        hostlib::ShowStatus(dialog, FormatCode("Error %d disc 3270 PS before RECEIVE", rc));
        return kTransferFailed;
    }
    hostlib::ShowStatus(dialog, "Host presentation space ready for download.");
    if (Cancelled()) {
        return kExchangeCancelled;
    }
    // 3. The target file.
    if (!Readable(localPath) && !CreateEmpty(localPath)) {
        hostlib::ShowProgramMessage(
            Format("Unable to open target file %s; Download terminated.", localPath));
        return kLocalFileUnopened;
    }
    if (Cancelled()) {
        return kExchangeCancelled;
    }
    // 4.-5. The transfer, by TVRECVR when it is there.
    hostlib::ShowStatus(dialog, Format("Downloading %s...", parameter));
    const std::string receiver = Settings().programDirectory + kReceiverProgram;
    std::uint16_t result = 0;
    if (Readable(receiver)) {
        std::vector<std::string> words;
        // The receiver takes its arguments word by word: "C:\F\X.FOR A:X FORUM A ( ASCII CRLF"
        // becomes seven words, the bracket being one of its own.
        for (int n = 1; n <= hostlib::CountWords(parameter); ++n) {
            words.push_back(hostlib::WordN(parameter, n));
        }
        result = hostlib::RunTransfer(dialog, receiver, Settings().terminalType, words,
                                      hostlib::kReceiveTransfer);
        // 6. TVRECVR reports 3 for a complete transfer; a program that never
        //    reported received nothing.
        if (result == hostlib::kTransferComplete) {
            result = 0;
        } else if (result == hostlib::kTransferNotReported) {
            result = kTransferFailed;
        }
    } else {
        // The length is capped so that the text and its terminator fit the call's data area.
        const std::size_t length = std::min(parameter.size(), hostlib::kMaxTransferParameter);
        std::memcpy(s.data, parameter.data(), length);
        s.data[length] = '\0';
        s.length = static_cast<std::int16_t>(length);
        s.returnCode = 0;
        hostlib::CallHllapi(hostlib::kReceiveFile);
        // 6. 3 and 4 mean complete.
        const std::int16_t rc = s.returnCode;
        if (rc == 3 || rc == 4) {
            result = 0;
        } else {
            // A return code of 0 is not one of the completion codes, but callers read 0 as
            // success, so it is turned into 79.
            result = rc != 0 ? static_cast<std::uint16_t>(rc)
                             : static_cast<std::uint16_t>(kTransferFailed);
        }
    }
    // Cancel was the user's own choice and brings no error line.
    if (result != 0 && result != kExchangeCancelled) {
        hostlib::ShowStatus(dialog, FormatCode("Error %d downloading %s", result, localPath));
    }
    // Done after success and failure alike, so that the caller's next step starts from a free
    // session.
    Disconnect();
    return result;
}

namespace testing {

// The hook stays set until replaced, and AfterLine calls it before the following look for Cancel,
// so a hook that triggers Cancel takes effect at that very line.
void SetLineHook(std::function<void(LineStep step, int linesDone)> hook) {
    LineHook() = std::move(hook);
}

} // namespace testing

} // namespace download
