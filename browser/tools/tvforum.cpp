// tvforum: the browser's forum model on the command line, for people and
// scripts.  Plain lines on standard output; messages on standard error.

#include "browser/tools/tvforum.h"

#include "browser/core/findline.h"
#include "browser/core/position.h"
#include "browser/core/prefixes.h"
#include "browser/core/reader.h"
#include "platform/codepage.h"
#include "platform/dosfs.h"

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>

namespace tvforum {

namespace {

using browser::BrowserWindowData;

// Runs one forum command per process: main looks up the first word in a table and passes the
// remaining arguments to that entry's function, whose result becomes the exit code. The help text
// is printed from the same table, so a new entry appears in both places. The info, appends and
// find commands load the file through LoadForumArgument and walk it with browser::FindLine.
// Inside, lines count from 0 and text stays in the forum's code page; the change to lines from 1
// and to UTF-8 is made only when printing.
const Command kCommands[] = {
    {"info", "FILE", "stamp, size, lines, appends, the two prefixes, last append date",
     CommandInfo},
    {"appends", "FILE", "each append: header line number and subject", CommandAppends},
    {"find", "FILE TEXT [--case] [--backward] [--from LINE]",
     "the lines holding TEXT, in search order", CommandFind},
    {"subjects", "FILE [--sorted]", "subjects with their counts and first lines", CommandSubjects},
    {"position", "PROFILE FORUM", "the reading position stored for FORUM", CommandPosition},
    {"save", "PROFILE FORUM LINE", "store the position with the append of LINE on screen",
     CommandSave},
    {"reopen", "PROFILE FORUM", "load FORUM and position it as the browser does", CommandReopen},
    {"registered", "PROFILE", "the registered fora list with its group headers",
     CommandRegistered},
};

// The stream is a parameter because requested help goes to standard output and help for a missing
// command to standard error.
void PrintHelp(std::ostream& out) {
    out << "usage: tvforum COMMAND ARGUMENTS...\n"
           "       tvforum --help\n"
           "\n"
           "Reads forum files as the browser does.  FILE is a DOS path (C:\\FORA\\X.FOR)\n"
           "or a host path.  Line numbers count from 1, as the browser shows them.\n"
           "Forum text is written in UTF-8.\n"
           "\n"
           "Commands:\n";
    for (const Command& command : kCommands) {
        out << "  " << command.name << " " << command.usage << "\n      " << command.summary
            << "\n";
    }
    out << "\n"
           "find searches without regard to letter case unless --case is given, from the\n"
           "first line (or the last with --backward, or LINE with --from) and prints\n"
           "LINE:COLUMN:TEXT for every line found.\n"
           "\n"
           "subjects prints COUNT FIRSTLINE SUBJECT per subject, in file order or\n"
           "sorted.  PROFILE is the browser's profile file; position, save and reopen\n"
           "print the stored keys (TopAppLine and NextAppLine count from 0, as stored).\n"
           "save stores the position as closing a one-append window with the append\n"
           "holding LINE on screen does, answering the registration question Yes.\n"
           "reopen prints each message-line text shown, the last one, and where the\n"
           "window is positioned; registered prints the list lines as the dialog shows\n"
           "them, using the control file TALVORN.CTL found along DPATH and PATH.\n"
           "\n"
           "Exit codes: 0 done (find: something found), 1 the forum or profile could\n"
           "not be used or nothing was found, 2 wrong command line.\n";
}

// Looks at the first two characters only, so "C:" alone counts and "1:X" does not. The cast is
// needed because isalpha is undefined for negative char values.
bool HasDrive(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

int AppendCount(const BrowserWindowData& d) {
    int count = 0;
    int column = -1;
    for (int line = browser::FindLine(d, d.AppendedAtPrefix, true, false, 0, column); line >= 0;
         line = browser::FindLine(d, d.AppendedAtPrefix, true, false, line + 1, column)) {
        ++count;
        // FindLine hands back the match column in this variable, so it is reset before the loop
        // header searches again.
        column = -1;
    }
    return count;
}

// The stamp of the newest date in the forum: the last append's modification
// date when it has one, else its append date.
std::string LastAppendStamp(const BrowserWindowData& d) {
    int column = -1;
    // Searching backward from the last line makes the first hit the last append's header.
    int header = browser::FindLine(d, d.AppendedAtPrefix, true, true, d.LineCount - 1, column);
    if (header < 0) {
        // A forum without any append header gets a stamp of twelve zeros, so info still prints its
        // line.
        return "000000000000";
    }
    const char* next = browser::LineText(d, header + 1);
    // The modified-at prefix counts only on the line directly below the header. When the header is
    // the last line of the forum, the append date is used instead.
    if (header + 1 < d.LineCount &&
        std::string_view(next).find(d.ModifiedAtPrefix) != std::string_view::npos) {
        return browser::StampFromDateText(browser::DateTextAfter(next, d.ModifiedAtPrefix));
    }
    return browser::StampFromDateText(
        browser::DateTextAfter(browser::LineText(d, header), d.AppendedAtPrefix));
}

const char* ResultText(browser::ReadResult result) {
    switch (result) {
    case browser::ReadResult::Finished:
        return "whole";
    case browser::ReadResult::TooBig:
        return "too big";
    case browser::ReadResult::OutOfMemory:
        return "not enough memory";
    // Every result not named above is reported as a read error, including values added to the enum
    // later.
    default:
        return "read error";
    }
}

} // namespace

std::string DosPathArgument(const std::string& argument) {
    // A path with a drive is returned unchecked, so a file that does not exist shows up only when
    // it is opened or loaded.
    if (HasDrive(argument)) {
        return argument;
    }
    std::string dos;
    if (platform::DosPathFromHost(argument, dos) != platform::kOk) {
        // The empty string is the failure signal; callers test for it and write the message
        // themselves.
        return {};
    }
    return dos;
}

std::string ForTerminal(std::string_view text) {
    return platform::ToUtf8(text);
}

std::string FromTerminal(std::string_view text) {
    return platform::FromUtf8(text);
}

std::unique_ptr<LoadedForum> LoadForumArgument(const std::string& argument, std::ostream& err) {
    std::string path = DosPathArgument(argument);
    if (path.empty()) {
        err << "tvforum: " << argument << ": not on any drive\n";
        return nullptr;
    }
    auto forum = std::make_unique<LoadedForum>();
    // The sink has to be attached before the load, which reports its errors through it. Window and
    // sink belong to the same heap object, so the pointer stays good when the unique_ptr is moved
    // to the caller.
    forum->window->Ui = &forum->ui;
    forum->outcome = browser::LoadForumNow(*forum->window, path);
    // Printed before the outcome is tested, so the reasons for a failed load reach the user too.
    for (const std::string& error : forum->ui.errors) {
        err << "tvforum: " << ForTerminal(error) << "\n";
    }
    // Only NotLoaded counts as failure. A load that started but ended early still returns the
    // forum, and info shows how the reading ended on its "read:" line.
    if (forum->outcome.start == browser::LoadStart::NotLoaded) {
        return nullptr;
    }
    return forum;
}

int CommandInfo(const Arguments& args, std::ostream& out, std::ostream& err) {
    // Checked before any file is touched, so a wrong command line gives exit code 2 and a forum
    // that cannot be loaded gives 1.
    if (args.size() != 1) {
        err << "usage: tvforum info FILE\n";
        return kExitUsage;
    }
    std::unique_ptr<LoadedForum> forum = LoadForumArgument(args[0], err);
    if (!forum) {
        return kExitFailed;
    }
    const BrowserWindowData& d = *forum->window;
    out << "file: " << ForTerminal(d.FileName) << "\n"
        << "stamp: " << d.LastWriteDate << "\n"
        << "size: " << d.LastWriteSize << "\n"
        << "lines: " << d.LineCount << "\n"
        << "read: " << ResultText(forum->outcome.last) << "\n"
        << "appends: " << AppendCount(d) << "\n"
        << "appended-at prefix: " << ForTerminal(d.AppendedAtPrefix) << "\n"
        << "modified-at prefix: " << ForTerminal(d.ModifiedAtPrefix) << "\n"
        << "last append date: " << LastAppendStamp(d) << "\n";
    return kExitOk;
}

int CommandAppends(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: tvforum appends FILE\n";
        return kExitUsage;
    }
    std::unique_ptr<LoadedForum> forum = LoadForumArgument(args[0], err);
    if (!forum) {
        return kExitFailed;
    }
    BrowserWindowData& d = *forum->window;
    // AppendSubjectAndLabel gets no line range of its own; the append is described to it by the
    // window's one-append fields, which are therefore set before each call.
    d.OneAppend = 1;
    int column = -1;
    int header = browser::FindLine(d, d.AppendedAtPrefix, true, false, 0, column);
    while (header >= 0) {
        column = -1;
        // The next header is looked up before the current append is printed, because it marks
        // where this append ends.
        int next = browser::FindLine(d, d.AppendedAtPrefix, true, false, header + 1, column);
        d.AppStart = header;
        // AppEnd is exclusive. In a forum of 30 lines with headers at 0 and 12 the appends are 0
        // to 12 and 12 to 30; the last one ends at LineCount.
        d.AppEnd = next >= 0 ? next : d.LineCount;
        std::string subject;
        std::string label;
        browser::AppendSubjectAndLabel(d, subject, label, browser::kFileNameSize - 1);
        out << header + 1 << "\t" << ForTerminal(subject) << "\n";
        // Reuses the header already found, so no stretch of the forum is searched twice. A
        // negative value ends the loop.
        header = next;
    }
    return kExitOk;
}

int CommandFind(const Arguments& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> words;
    bool caseSensitive = false;
    bool backward = false;
    int from = -1;
    // Options may stand anywhere among the words. Anything not recognized, including a --from with
    // nothing after it, is kept as a plain word, so "FILE TEXT --from" has three words and ends in
    // the usage message.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--case") {
            caseSensitive = true;
        } else if (args[i] == "--backward") {
            backward = true;
        } else if (args[i] == "--from" && i + 1 < args.size()) {
            char* end = nullptr;
            long line = std::strtol(args[i + 1].c_str(), &end, 10);
            if (end == args[i + 1].c_str() || *end != '\0' || line < 1) {
                err << "tvforum: --from needs a line number from 1\n";
                return kExitUsage;
            }
            from = static_cast<int>(line - 1);
            // Skips the number, which would otherwise be taken for FILE or TEXT.
            ++i;
        } else {
            words.push_back(args[i]);
        }
    }
    if (words.size() != 2 || words[1].empty()) {
        err << "usage: tvforum find FILE TEXT [--case] [--backward] [--from LINE]\n";
        return kExitUsage;
    }
    std::unique_ptr<LoadedForum> forum = LoadForumArgument(words[0], err);
    if (!forum) {
        return kExitFailed;
    }
    const BrowserWindowData& d = *forum->window;
    // The forum is held in its own code page, so the search text must be converted before it can
    // match characters outside ASCII.
    const std::string text = FromTerminal(words[1]);
    int line = from >= 0 ? from : (backward ? d.LineCount - 1 : 0);
    int found = 0;
    for (;;) {
        int column = -1;
        line = browser::FindLine(d, text, caseSensitive, backward, line, column);
        if (line < 0) {
            break;
        }
        ++found;
        out << line + 1 << ":" << column + 1 << ":" << ForTerminal(browser::LineText(d, line))
            << "\n";
        // Moves off the line just printed, so a line with several matches appears once, with the
        // column FindLine reported. Staying on it would find the same match forever.
        line += backward ? -1 : 1;
    }
    // Finding nothing shares its exit code with a failed load, though without a message.
    return found > 0 ? kExitOk : kExitFailed;
}

} // namespace tvforum

int main(int argc, char** argv) {
    using namespace tvforum;
    if (argc < 2) {
        PrintHelp(std::cerr);
        return kExitUsage;
    }
    const std::string word = argv[1];
    if (word == "--help" || word == "-h" || word == "help") {
        PrintHelp(std::cout);
        return kExitOk;
    }
    // With argc at least 2 this range is valid; a command word without arguments gives an empty
    // vector, which the command itself judges.
    Arguments args(argv + 2, argv + argc);
    for (const Command& command : kCommands) {
        if (word == command.name) {
            return command.run(args, std::cout, std::cerr);
        }
    }
    std::cerr << "tvforum: unknown command " << word << " (see tvforum --help)\n";
    return kExitUsage;
}
