/*
 * Builds the text and the file of a new or modified append from the lines of a browse window. The
 * forum's path and the control file give the target words, while the append on view gives its line
 * range, from which the subject and the reference are taken. The reference in turn gives the words
 * that mark a modification. The text builders join these pieces with CR LF line ends, and the file
 * gets a name made from the time. The functions pass everything through arguments and results and
 * keep no state between calls.
 */
#include "browser/core/compose.h"

#include "browser/core/findline.h"
#include "browser/core/prefixes.h"
#include "browser/core/reader.h"
#include "platform/codepage.h"
#include "platform/profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace browser {

namespace {

constexpr std::string_view kAppendAt = "Append at";
constexpr std::string_view kAppendAtInText = " Append at ";
constexpr std::string_view kGmt = "GMT";
constexpr std::string_view kModify = "MODIFY";
constexpr std::size_t kSubLookahead = 5;

struct TypeWord {
    std::string_view extension;
    std::string_view word;
};
constexpr TypeWord kTypeWords[] = {
    {"FOR", "FORUM"}, {"PRO", "PROCS"}, {"ANS", "ANSWERS"}, {"SUM", "SUMMARY"}, {"CFO", "CFORUM"},
};

// The match is exact, so the extension must already be in upper case; an unlisted or empty one
// counts as a forum.
std::string_view TargetTypeWord(std::string_view extension) {
    for (const TypeWord& entry : kTypeWords) {
        if (entry.extension == extension) {
            return entry.word;
        }
    }
    return "FORUM";
}

std::string Upper(std::string_view text) {
    return platform::ToUpper(std::string(text), platform::ProcessCodePage());
}

std::string_view FirstWord(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find(' ', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The words first .. last (from 1) of a text, each with the blank after it.
std::string WordsWithBlanks(std::string_view text, int first, int last) {
    // Runs of blanks shrink to one, and a word that ends the text gets none: words 3 to 4 of "a b
    // c  d" give "c d".
    std::string words;
    int number = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        if (i == text.size()) {
            break;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') {
            ++i;
        }
        ++number;
        if (number >= first && number <= last) {
            words.append(text.substr(start, i - start));
            if (i < text.size()) {
                words += ' ';
            }
        }
    }
    return words;
}

// LF line ends become CR LF; CR LF stays as it is.
void AppendWithCrLf(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only this piece is looked at, so a CR at the end of what out already holds does not
        // count.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
}

void TrimTrailing(std::string& text, std::string_view characters) {
    while (!text.empty() && characters.find(text.back()) != std::string_view::npos) {
        text.pop_back();
    }
}

} // namespace

// Turns the last directory and the file name into words: C:\FORA\TOOLS\EDIT.PRO gives "TOOLS EDIT
// PROCS" when no host server entry starts with TOOLS. With an entry "TOOLS NODE1 ID1" it gives
// "NODE1 ID1 EDIT PROCS" and a host word count of 2. A path without two backslashes returns the
// target as constructed.
AppendTargetInfo AppendTarget(std::string_view forumPath, const ControlFileData& control) {
    AppendTargetInfo target;
    const std::string path = Upper(forumPath);
    const std::size_t lastSlash = path.rfind('\\');
    // A slash at 0 must stop here, since lastSlash - 1 would wrap around and make the next search
    // cover the whole path.
    if (lastSlash == std::string::npos || lastSlash == 0) {
        return target;
    }
    const std::size_t previousSlash = path.rfind('\\', lastSlash - 1);
    if (previousSlash == std::string::npos) {
        return target;
    }
    const std::string fileName = path.substr(lastSlash + 1);
    const std::string subdirectory = path.substr(previousSlash + 1, lastSlash - previousSlash - 1);

    std::string hostWords = subdirectory.substr(0, kMaxHostWordsLength);
    for (int i = 0; i < control.HostServerCount && i < kHostServerSlots; ++i) {
        const std::string entry = Upper(control.HostServers[static_cast<std::size_t>(i)]);
        // Both sides are in upper case, so the comparison ignores case. The loop does not stop at
        // a hit: the last matching entry decides.
        if (FirstWord(entry) != subdirectory) {
            continue;
        }
        // The search starts at the first word, so that leading blanks are not taken for the end of
        // the directory name.
        const std::size_t blank = entry.find(' ', entry.find_first_not_of(' '));
        const std::string rest =
            blank == std::string::npos ? std::string() : entry.substr(blank + 1);
        hostWords = rest.substr(0, kMaxHostWordsLength);
        // Counted after the cut, so the number fits the words really used. Without a matching
        // entry this count is never set here.
        target.hostWords = CountWords(hostWords);
    }

    const std::size_t lastDot = fileName.rfind('.');
    const std::size_t firstDot = fileName.find('.');
    // Without a dot lastDot is npos and substr keeps the whole name.
    const std::string name = fileName.substr(0, lastDot);
    const std::string extension =
        firstDot == std::string::npos ? std::string("FOR") : fileName.substr(firstDot + 1);
    target.text = hostWords + " " + name + " " + std::string(TargetTypeWord(extension));
    return target;
}

bool ValidAppendTarget(const AppendTargetInfo& target) {
    // The total is checked too, because a blank inside the file name adds a word even when the
    // host words are right.
    return target.hostWords == kTargetHostWords && CountWords(target.text) == kTargetWords;
}

int CountWords(std::string_view text) {
    int words = 0;
    bool inWord = false;
    for (char c : text) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

int AppendSlot(int minute, int second) {
    // Number of the five-second step within the hour: 10 min 7 s gives (1200 + 14 + 1) / 10 = 121,
    // and 59 min 59 s gives 719.
    return (minute * 120 + second * 2 + 1) / 10;
}

std::string AppendFileName(const std::tm& time, int slot) {
    char name[32];
    // Hour 14 on 9 March 1994 with slot 121 gives "94030914.121". The slot is not padded, so slot
    // 7 ends in ".7".
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d.%d", time.tm_year % 100, time.tm_mon + 1,
                  time.tm_mday, time.tm_hour, slot);
    return name;
}

std::string AppendFilePath(std::string_view appendDir, std::string_view name) {
    std::string path(appendDir);
    path += '\\';
    path.append(name);
    if (path.size() > kMaxAppendPath) {
        path.resize(kMaxAppendPath);
    }
    return path;
}

// Tries the slot of the current time and then the following ones until a name is free. Any result
// other than kFileExists ends the search and is returned; kFileExists comes back when no slot up
// to the last is free. On success path holds the name that was opened.
platform::Rc CreateAppendFile(std::string_view appendDir, const std::tm& now, std::string& path,
                              platform::File& file) {
    platform::OpenMode mode;
    mode.access = platform::OpenAccess::Write;
    mode.share = platform::ShareMode::DenyWrite;
    // Creating only a new file makes the test for a free name and the claim on it one step, so an
    // existing append is not overwritten.
    mode.action = platform::OpenAction::CreateNew;
    platform::Rc rc = platform::kFileExists;
    for (int slot = AppendSlot(now.tm_min, now.tm_sec);
         slot <= kLastAppendSlot && rc == platform::kFileExists; ++slot) {
        path = AppendFilePath(appendDir, AppendFileName(now, slot));
        rc = platform::OpenFile(path, mode, file);
    }
    return rc;
}

AppendLines CurrentAppendLines(const BrowserWindowData& d) {
    // The stored range serves only in one-append view and when it is not empty; otherwise the
    // headers around the top line are searched.
    if (d.OneAppend && d.AppStart < d.AppEnd) {
        return {d.AppStart, d.AppEnd};
    }
    int column = -1;
    const int header = FindLine(d, d.AppendedAtPrefix, true, true, d.TopLine, column);
    AppendLines append;
    // Lines above the first header count as an append that starts at FirstLine.
    append.first = header >= 0 ? header : d.FirstLine;
    column = -1;
    // Starting one line below keeps the search from finding the same header again. The end is
    // exclusive, and the last append runs to LineCount.
    const int next = FindLine(d, d.AppendedAtPrefix, true, false, append.first + 1, column);
    append.end = next >= 0 ? next : d.LineCount;
    return append;
}

std::string AppendSubject(const BrowserWindowData& d, AppendLines append, std::size_t maxLength) {
    int column = -1;
    const int line = FindLine(d, kSubjectTag, true, false, append.first, column);
    // The search does not stop at the append's end, so a hit at or past it belongs to a later
    // append.
    if (line < 0 || line >= append.end) {
        return {};
    }
    std::string_view text = LineText(d, line);
    text.remove_prefix(static_cast<std::size_t>(column) + kSubjectTag.size());
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    return std::string(text.substr(0, maxLength));
}

// Replaces the window's header prefix by "Append at" and keeps the rest of the header line. The
// prefix is removed by length, without comparing it.
std::string AppendReference(const BrowserWindowData& d, AppendLines append, std::size_t maxLength) {
    const std::string_view header = LineText(d, append.first);
    const std::size_t prefixLength = std::strlen(d.AppendedAtPrefix);
    std::string reference(kAppendAt);
    if (header.size() > prefixLength) {
        reference.append(header.substr(prefixLength));
    }
    if (reference.size() > maxLength) {
        reference.resize(maxLength);
    }
    // Trimming follows the cut, so a blank or dash that the cut leaves at the end goes as well.
    TrimTrailing(reference, " -");
    return reference;
}

std::string ModificationWords(std::string_view reference) {
    // Words 1 and 2 are the "Append at" set by AppendReference. From "Append at 12:34 on 94/03/09
    // GMT by X" this takes "12:34 on 94/03/09 GMT ", which becomes "12:34 on 94/03/09 MODIFY". No
    // GMT among these four words gives an empty result.
    std::string words = WordsWithBlanks(reference, 3, 6);
    const std::size_t gmt = words.find(kGmt);
    if (gmt == std::string::npos) {
        return {};
    }
    words.resize(gmt);
    words.append(kModify);
    return words;
}

std::optional<std::string> ReadSignature() {
    char buffer[kSigLineBytes] = {};
    std::size_t size = sizeof buffer;
    if (!platform::UserProfile().queryData("TALVORNA", "SIGLINE", buffer, size)) {
        return std::nullopt;
    }
    // A value without its terminator within the 80 bytes keeps 79.
    return std::string(buffer, strnlen(buffer, std::min(size, kSigLineBytes - 1)));
}

std::string NewAppendText(std::string_view subject, std::string_view reference,
                          std::string_view target, const std::optional<std::string>& signature) {
    std::string text;
    text += "Subject: ";
    text.append(subject);
    text += "\nRef: ";
    text.append(reference);
    text += "\nAppend: ";
    text.append(target);
    // Ends the target line with a blank and leaves two empty lines before the signature.
    text += " \n\n\n";
    if (signature) {
        text += *signature;
    }
    text += '\n';
    std::string out;
    // Converted once at the end, so bare LFs inside the subject or signature are covered too.
    AppendWithCrLf(out, text);
    return out;
}

std::string ModificationAppendText(std::string_view copied, std::string_view target,
                                   std::string_view modificationWords) {
    // The header line of the copied append is not part of the file.
    std::string_view rest = copied;
    // A copy without any LF is kept whole, as there is no header line to split off.
    if (const std::size_t lf = rest.find('\n'); lf != std::string_view::npos) {
        rest.remove_prefix(lf + 1);
    }
    const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
    std::string_view firstLine = rest.substr(0, lineEnd);
    // The CR is left out so that the length test on the ")" below works for both kinds of line
    // end.
    if (!firstLine.empty() && firstLine.back() == '\r') {
        firstLine.remove_suffix(1);
    }
    std::string_view head;
    if (const std::size_t at = rest.find(kAppendAtInText); at != std::string_view::npos) {
        const std::size_t close = rest.find(')', at);
        // Taken whole only when the ")" ends the first line.
        if (close != std::string_view::npos && close + 1 == firstLine.size()) {
            head = firstLine;
        }
    } else if (Upper(rest.substr(0, kSubLookahead)).find("SUB") != std::string::npos &&
               lineEnd < rest.size()) {
        head = firstLine;
    }
    if (head.size() > kMaxHeadLength) {
        // A head that is too long is not lost: with head empty, body stays the whole rest and the
        // line follows the "Append:" line instead.
        head = {};
    }
    std::string_view body = rest;
    std::string out;
    if (!head.empty()) {
        out.append(head);
        out += "\r\n";
        // Skips the head and its LF, so the line is not written twice; a head without an LF leaves
        // no body.
        body = lineEnd < rest.size() ? rest.substr(lineEnd + 1) : std::string_view();
    }
    out += "Append: ";
    out.append(target);
    out += ' ';
    out.append(modificationWords);
    out += "\r\n\r\n";
    AppendWithCrLf(out, body);
    return out;
}

} // namespace browser
