// tvforum commands over the browser's profile file: the stored reading
// position of a forum, saving one as closing a window does, reopening a
// forum with the change detection, and the registered fora list.

#include "browser/tools/tvforum.h"

#include "browser/core/change.h"
#include "browser/core/control_file.h"
#include "browser/core/navigation.h"
#include "browser/core/position.h"
#include "browser/core/registered.h"
#include "browser/core/settings.h"
#include "platform/dosfs.h"

#include <cstdlib>
#include <ostream>

namespace tvforum {

namespace {

using browser::BrowserWindowData;
using browser::ReadingPosition;

// Opens the profile file named on the command line; an existing file only,
// unless mayCreate.
bool OpenProfileArgument(const std::string& argument, bool mayCreate, std::ostream& err) {
    std::string path = DosPathArgument(argument);
    if (path.empty()) {
        err << "tvforum: " << argument << ": not on any drive\n";
        return false;
    }
    // Only save passes mayCreate. The test stands before the open, so that for the other commands
    // a mistyped name is reported instead of opened.
    if (!mayCreate && !platform::PathExists(path)) {
        err << "tvforum: " << argument << ": no such profile file\n";
        return false;
    }
    // The profile is opened for the whole process and no handle is returned. ReadPosition,
    // SavePosition and LoadRegisteredList are not given a profile, so this call has to succeed
    // before they are used.
    platform::Rc rc = browser::OpenForaProfile(browser::Settings(), path);
    if (rc != platform::kOk) {
        err << "tvforum: " << argument << ": cannot open the profile file (rc = " << rc << ")\n";
        return false;
    }
    return true;
}

// Returns an empty string after writing the message, so callers only test and leave. The file
// itself is not looked for: a stored position can be shown for a forum that is gone.
std::string ForumName(const std::string& argument, std::ostream& err) {
    std::string path = DosPathArgument(argument);
    if (path.empty()) {
        err << "tvforum: " << argument << ": not on any drive\n";
    }
    return path;
}

// Numbers are printed as stored, without the shift to lines from 1. The cast shows the size as an
// unsigned 32-bit number, so a stored -1 appears as 4294967295.
void PrintPosition(const ReadingPosition& p, std::ostream& out) {
    out << "name: " << ForTerminal(p.Name) << "\n"
        << "path: " << ForTerminal(p.Path) << "\n"
        << "TopAppDate: " << ForTerminal(p.TopAppDate) << "\n"
        << "TopAppLine: " << p.TopAppLine << "\n"
        << "NextAppLine: " << p.NextAppLine << "\n"
        << "IsLastAppend: " << p.IsLastAppend << "\n"
        << "TopAppByte: " << p.TopAppByte << "\n"
        << "LastWriteDate: " << p.LastWriteDate << "\n"
        << "LastWriteSize: " << static_cast<uint32_t>(p.LastWriteSize) << "\n"
        << "LastAppDate: " << p.LastAppDate << "\n";
}

// Accepts a whole decimal number from 1 to kMaxLineSlots: "12" gives 12, while "", "12x" and "0"
// are refused and leave line unchanged. The upper limit is tested on the long, before the value is
// narrowed to int.
bool ParseLineNumber(const std::string& text, int& line) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < 1 || value > browser::kMaxLineSlots) {
        return false;
    }
    line = static_cast<int>(value);
    return true;
}

} // namespace

int CommandPosition(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "usage: tvforum position PROFILE FORUM\n";
        return kExitUsage;
    }
    if (!OpenProfileArgument(args[0], false, err)) {
        return kExitFailed;
    }
    std::string forum = ForumName(args[1], err);
    if (forum.empty()) {
        return kExitFailed;
    }
    ReadingPosition record;
    // The record is found by the name made from the DOS path, so a host path and a drive path to
    // the same forum can lead to the same entry. Any result but 1 is treated as not registered.
    if (browser::ReadPosition(browser::ApplicationName(forum), record) != 1) {
        err << "tvforum: " << args[1] << ": not registered in this profile file\n";
        return kExitFailed;
    }
    PrintPosition(record, out);
    return kExitOk;
}

int CommandSave(const Arguments& args, std::ostream& out, std::ostream& err) {
    int line = 0;
    // The line number is parsed before the profile is opened, because this command may create the
    // profile and a bad command line should not.
    if (args.size() != 3 || !ParseLineNumber(args[2], line)) {
        err << "usage: tvforum save PROFILE FORUM LINE   (LINE from 1)\n";
        return kExitUsage;
    }
    if (!OpenProfileArgument(args[0], true, err)) {
        return kExitFailed;
    }
    std::unique_ptr<LoadedForum> forum = LoadForumArgument(args[1], err);
    if (!forum) {
        return kExitFailed;
    }
    BrowserWindowData& d = *forum->window;
    if (line > d.LineCount) {
        err << "tvforum: line " << line << " is past the end of the forum (" << d.LineCount
            << " lines)\n";
        return kExitFailed;
    }
    // The append holding the line on screen in one-append view, then the
    // window closes; the registration question is answered Yes.
    d.TopLine = line - 1;
    // The view is switched after TopLine is set, because the append to show is the one holding
    // that line.
    browser::SetOneAppendView(d, true);
    // Drops what the load recorded, so the questions printed below come from the save alone. The
    // answer has to be queued before SavePosition asks.
    forum->ui.Clear();
    forum->ui.QueueAnswer(true);
    browser::SavePosition(d);
    for (const auto& question : forum->ui.questions) {
        out << "question: " << ForTerminal(question.text) << " -> Yes\n";
    }
    // The position is read back from the profile instead of being taken from the window, so the
    // output shows what was really stored and a save that left no record is noticed.
    ReadingPosition record;
    if (browser::ReadPosition(browser::ApplicationName(d.FileName), record) != 1) {
        err << "tvforum: the position could not be stored\n";
        return kExitFailed;
    }
    PrintPosition(record, out);
    return kExitOk;
}

int CommandReopen(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "usage: tvforum reopen PROFILE FORUM\n";
        return kExitUsage;
    }
    if (!OpenProfileArgument(args[0], false, err)) {
        return kExitFailed;
    }
    std::string path = ForumName(args[1], err);
    if (path.empty()) {
        return kExitFailed;
    }
    // The window is built here and not by LoadForumArgument, which has no way to pass the
    // positioning callback.
    BrowserWindowData d;
    browser::RecordingUiSink ui;
    d.Ui = &ui;
    browser::LoadOutcome outcome =
        browser::LoadForumNow(d, path, [](BrowserWindowData& window, browser::PositionPoint point) {
            // Positioning can happen at more than one point of the load. After the background read
            // the deferred part is completed; at any other point the last viewed position is
            // tried. The callback returns true only when the browser function gives 1.
            if (point == browser::PositionPoint::AfterBackground) {
                return browser::CompleteDeferredPositioning(window) == 1;
            }
            return browser::PositionAtLastViewed(window) == 1;
        });
    for (const std::string& error : ui.errors) {
        err << "tvforum: " << ForTerminal(error) << "\n";
    }
    if (outcome.start == browser::LoadStart::NotLoaded) {
        return kExitFailed;
    }
    out << "load: "
        << (outcome.start == browser::LoadStart::FastStarted ? "fast start" : "full read") << "\n";
    for (const std::string& message : ui.messages) {
        // Empty texts are skipped, so a message line that was merely blanked leaves no output.
        if (!message.empty()) {
            out << "message: " << ForTerminal(message) << "\n";
        }
    }
    out << "message line: " << ForTerminal(d.MessageText) << "\n"
        << "one-append view: " << (d.OneAppend ? "on" : "off") << "\n"
        << "top line: " << d.TopLine + 1 << "\n";
    if (d.OneAppend) {
        out << "append: lines " << d.AppStart + 1 << " to " << d.AppEnd << "\n";
    }
    out << "top line text: " << ForTerminal(browser::LineText(d, d.TopLine)) << "\n";
    // Goes from the newest entry down, the order in which Esc would take them. With a RefDepth of
    // 2, entry 1 is printed before entry 0; with 0, nothing is printed.
    for (int i = d.RefDepth - 1; i >= 0; --i) {
        out << "esc goes to line: " << d.RefStack[static_cast<std::size_t>(i)] + 1 << "\n";
    }
    return kExitOk;
}

int CommandRegistered(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: tvforum registered PROFILE\n";
        return kExitUsage;
    }
    if (!OpenProfileArgument(args[0], false, err)) {
        return kExitFailed;
    }
    // The path replacement comes from the control file, as at start-up.
    browser::ChooseForaServerPath(browser::ControlData());
    browser::RecordingUiSink ui;
    browser::RegisteredListing listing;
    // Fills listing with the lines and both counts. Errors are collected in the local sink and
    // written before the result is judged, so they appear even when the list fails to load.
    int loaded = browser::LoadRegisteredList(browser::Registered(), listing, false, ui);
    for (const std::string& error : ui.errors) {
        err << "tvforum: " << ForTerminal(error) << "\n";
    }
    if (loaded != 1) {
        err << "tvforum: no registered fora in this profile file\n";
        return kExitFailed;
    }
    // The items include group headers, so more lines than forumCount can be printed.
    for (const browser::ListItem& item : listing.items) {
        out << ForTerminal(item.text) << "\n";
    }
    out << listing.forumCount << " Fora (" << listing.changedCount << " files changed)\n";
    return kExitOk;
}

} // namespace tvforum
