#pragma once
// Composing append files: the append target of a forum from the control
// file's host server table, the file name of the current five-second slot,
// and the texts of a new append and of a modification of the current one.
// Every text built here has CR LF line ends.  The window program writes the
// file and opens the editor on it.

#include "browser/core/control_file.h"
#include "browser/core/window_data.h"
#include "platform/dosfs.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace browser {

inline constexpr std::size_t kMaxHostWordsLength = 79;
inline constexpr std::size_t kMaxAppendSubject = 99;
inline constexpr std::size_t kMaxAppendReference = 99;
inline constexpr std::size_t kMaxHeadLength = 253;
inline constexpr std::size_t kMaxAppendPath = 255;
inline constexpr std::size_t kSigLineBytes = 80; // SIGLINE: raw data, zero-terminated text
inline constexpr int kLastAppendSlot = 719;      // five-second slots of an hour: 0 .. 719
inline constexpr int kTargetWords = 5;
inline constexpr int kTargetHostWords = 3;

// Results of CreateAppend; any other non-zero value is the code of the
// editor's start or of a failed write.
inline constexpr int kAppendCannotCreate = 28;
inline constexpr int kAppendNoTarget = 53;
inline constexpr int kAppendNoClipboard = 99;

struct AppendTargetInfo {
    std::string text;  // host words, name and target type word; empty without two "\"
    int hostWords = 0; // words the matching HOSTSERVER entry gave (0: no entry matched)
};

// The append target of a forum path: the host words of the last HOSTSERVER
// entry whose first word is the forum's sub-directory (the sub-directory
// itself when none is), the file's base name and the target type word of
// its extension, upper case, separated by blanks.
AppendTargetInfo AppendTarget(std::string_view forumPath, const ControlFileData& control);
// A target is valid when a HOSTSERVER entry matched with exactly three host
// words and the whole target is five words.
bool ValidAppendTarget(const AppendTargetInfo& target);

// Blank-separated words of a text.
int CountWords(std::string_view text);

// The five-second slot of an hour: (minutes x 120 + seconds x 2 + 1) / 10.
int AppendSlot(int minute, int second);
// "YYMMDDHH.N" for a local time and a slot.
std::string AppendFileName(const std::tm& time, int slot);
// The append directory, "\" and the name, at most kMaxAppendPath characters.
std::string AppendFilePath(std::string_view appendDir, std::string_view name);

// Creates the append file for writing in the first free slot of the hour
// from the slot of now on (an append file is never replaced) and gives its
// path.  kFileExists when every later slot of the hour is taken.
platform::Rc CreateAppendFile(std::string_view appendDir, const std::tm& now, std::string& path,
                              platform::File& file);

// The current append: the one of one-append view, else the one holding the
// top line.  first is its header line, end the first line after it.
struct AppendLines {
    int first = 0;
    int end = 0;
};
AppendLines CurrentAppendLines(const BrowserWindowData& window);
// Text after "Subject:" in the first line of the append holding it, leading
// blanks skipped, at most kMaxAppendSubject characters; empty when none.
std::string AppendSubject(const BrowserWindowData& window, AppendLines append,
                          std::size_t maxLength = kMaxAppendSubject);
// "Append at" and the header line without the appended-at prefix's length
// of characters, without trailing blanks and dashes, at most
// kMaxAppendReference characters.  A header shorter than the prefix gives
// "Append at" alone.
std::string AppendReference(const BrowserWindowData& window, AppendLines append,
                            std::size_t maxLength = kMaxAppendReference);

// Words 3 to 6 of the reference (time, "on", date, zone) cut at "GMT" and
// followed by "MODIFY"; empty when they hold no "GMT".
std::string ModificationWords(std::string_view reference);

// The signature text of the user profile (SIGLINE), cut to 79 characters
// when its value has no terminator; nothing when the key is missing.
std::optional<std::string> ReadSignature();

// The file of a new append.
std::string NewAppendText(std::string_view subject, std::string_view reference,
                          std::string_view target, const std::optional<std::string>& signature);
// The file of a modification: the head of the copied append (its text
// after the header line), the "Append:" line with the modification words,
// an empty line and the rest.  A head that cannot be taken whole (longer
// than kMaxHeadLength, text after its ")", or reaching past its line) is not
// written and the whole text is the body.
std::string ModificationAppendText(std::string_view copied, std::string_view target,
                                   std::string_view modificationWords);

} // namespace browser
