#pragma once
// The updated-fora exchange of TVDNLOAD.  The host's list tool RQTLSTUP
// writes one state line per forum (LASTAPPD.NOW); LASTAPPD.DOW keeps, per
// forum, the line of its last download.  CompareLists lists the fora whose
// lines differ, DownloadForum has the host's delta tool RQTGETDL cut what
// the local copy lacks, receives it into the fora directory (appended for a
// U... delta, replacing the file otherwise) and records the forum's line in
// LASTAPPD.DOW.  ReceiveFile makes one host file transfer through TVRECVR,
// or in-process when that program is missing.
//
// Results: 0 success; 28 a local file cannot be opened; 78 a host tool did
// not finish in time; 79 a transfer (or the disconnect before it) failed;
// 82 FORUM.DEL is unusable; 87 LASTAPPD.DOW cannot be written; 89 host
// screen not ready; 93, 94 the transfer handshake; 99 Cancel.

#include "winsys/types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace download {

// Only the first 53 characters of a forum line are used.
inline constexpr std::size_t kForumLineLength = 53;
// A table holds at most this many forum lines.
inline constexpr std::size_t kMaxTableEntries = 1200;
// From this position on a forum line holds its status column.
inline constexpr std::size_t kStatusColumn = 16;
// Names are matched on this many characters when LASTAPPD.DOW is updated.
inline constexpr std::size_t kTableNameLength = 8;

inline constexpr const char* kNotYetDownloaded = "Not Yet Downloaded...   ";
inline constexpr const char* kGetEntireFile = "Get entire file...";
// A line holding this has nothing to download.
inline constexpr const char* kNothingToDownload = "--";

inline constexpr int kListId = 330; // the dialog's list of updated fora

enum ExchangeResult : std::uint16_t {
    kExchangeOk = 0,
    kLocalFileUnopened = 28,
    kHostToolTimeout = 78,
    kTransferFailed = 79,
    kDeltaNameUnusable = 82,
    kTableUnwritten = 87,
    kHostNotReady = 89,
    kExchangeCancelled = 99,
};

// The three tables of forum lines, each at most kMaxTableEntries.
struct ForumTables {
    std::vector<std::string> now;  // LASTAPPD.NOW
    std::vector<std::string> dow;  // LASTAPPD.DOW
    std::vector<std::string> list; // what the dialog lists
};

// What the exchange works with (one per process).  Directories end in '\'.
struct ExchangeSettings {
    std::string programDirectory; // TVRECVR.EXE is looked for here
    std::string listDirectory;    // LASTAPPD.NOW, LASTAPPD.DOW, FORUM.DEL
    std::string foraDirectory;    // downloaded forum files
    std::string hostUserId;
    std::string hostDisk;
    std::string hostType = "QZ";
    std::string terminalType;
};

ExchangeSettings& Settings();
ForumTables& Tables();

std::string NowPath();
std::string DowPath();

// --- Table steps (no host work) -----------------------------------------------

// Word 1 of a forum line.
std::string ForumName(const std::string& line);
// The line with its status column (from kStatusColumn on) replaced.
std::string WithStatus(const std::string& line, const char* status);
// What the list shows for a forum never downloaded.
std::string NotYetDownloadedLine(const std::string& nowLine);

// The list table for a NOW and a DOW table: each NOW line is matched with
// the DOW line of the same forum name, wherever it stands.  A forum without
// a DOW line is listed as not yet downloaded; one whose words 5 and 3
// differ from its DOW line is listed with the DOW line.
std::vector<std::string> ChangedFora(const std::vector<std::string>& now,
                                     const std::vector<std::string>& dow);

// Records `nowLine` in the DOW table in name order (first 8 characters):
// it replaces the entry of the same name or is inserted before the first
// entry that sorts after it.  A full table makes room by dropping an entry
// of a forum the NOW table no longer has, else the entry sorting last.
void RecordDownload(std::vector<std::string>& dow, const std::string& nowLine,
                    const std::vector<std::string>& now);

// The local forum file of a delta "NAME TYPE MODE": fora directory + NAME
// + "." + three characters of TYPE (the three after a leading U).
std::string LocalForumPath(const std::string& foraDirectory, const std::string& deltaName);
// The receive parameter of a delta: no options for a BIN type, appended
// for a type beginning with U, replacing otherwise.
std::string DeltaReceiveParameter(const std::string& localPath, char sessionLetter,
                                  const std::string& deltaName);

// The forum lines of a list file's bytes: line ends removed, empty lines
// skipped, each line cut to 53 characters, at most kMaxTableEntries lines.
std::vector<std::string> SplitForumLines(std::string_view bytes);

// The delta file named on the screen after "RQTGETDL complete." (words 6
// to 8 when word 4 begins with 0, each followed by a blank); "" for none
// or a name shorter than 8 characters.
std::string DeltaNameFromScreen(std::string_view screen);
// Whether a delta's name and type are plain host names (one to eight
// letters, digits or $#@+-_), so that the local path stays in the fora
// directory.
bool UsableDeltaName(const std::string& deltaName);

// Reads a list file into a table (line ends removed, each line cut to 53
// characters, at most kMaxTableEntries lines).  99 when Cancel was pressed
// between lines, 28 when the file cannot be opened.
std::uint16_t ReadForumLines(const std::string& path, std::vector<std::string>& lines);
// Writes the DOW table to LASTAPPD.DOW as a whole (under a scratch name,
// then put in place), one entry per line.
std::uint16_t WriteDowTable(winsys::Window dialog, const std::vector<std::string>& dow);

// --- The exchange ----------------------------------------------------------------

std::uint16_t CompareLists(winsys::Window dialog, const std::string& nowPath,
                           const std::string& dowPath);
std::uint16_t GetUpdateList(winsys::Window dialog, const std::string& nowPath, char sessionLetter);
std::uint16_t DownloadForum(winsys::Window dialog, const std::string& entry, char sessionLetter);
std::uint16_t ReceiveFile(winsys::Window dialog, const std::string& parameter,
                          const std::string& localPath);

namespace testing {
// Called between the lines CompareLists compares and between the lines
// WriteDowTable writes, with the number of lines done (nullptr: none).
enum class LineStep { Compared, Written };
void SetLineHook(std::function<void(LineStep step, int linesDone)> hook);
} // namespace testing

} // namespace download
