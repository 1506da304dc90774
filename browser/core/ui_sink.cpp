/*
 * Builds the message texts and routes them to whatever shows them. A string id is looked up in a
 * fixed table and its argument put in place of the first %s, with a generic error text when the id
 * is unknown. A window's messages go to its own sink, or to one shared sink that drops them when
 * it has none. The recording sink keeps what it is given in order and takes its yes/no answers
 * from a queue.
 */
#include "browser/core/ui_sink.h"

#include "browser/core/window_data.h"

#include <array>
#include <cstdio>
#include <string>

namespace browser {

namespace {

struct StringEntry {
    int id;
    std::string_view text;
};

// Entries are matched by id and not by position, as the ids have a gap at 2. The array size must
// follow the number of entries.
constexpr std::array<StringEntry, 18> kStringTable = {{
    {1, "Not Enough Memory!"},
    {3, "Couldn't create the 2nd thread."},
    {4, "Invalid Path %s."},
    {5, "Couldn't load Talvorna's resources."},
    {6, "Couldn't open the clipboard."},
    {7, "Couldn't deconnect %s."},
    {8, "Couldn't connect to %s."},
    {9, "This window doesn't support Talvorna's drag & drop."},
    {10, "The size of an append must be lower than 64k for this operation."},
    {11, "Couldn't open %s. You specified a bad forum server path or its list file is missing."},
    {12, "Couldn't find the forum file\n%s\non the current fora server."},
    {13, "Do you really want to delete the forum entry:\n%s?"},
    {14, "Sorry. Help not available!"},
    {15, "Help terminated due to error."},
    {16, "Do you really want to quit Talvorna?\n(all Talvorna windows will be closed)"},
    {17, "The forum %s is already registered!"},
    {18, "Warning, Background Marked Text and Forground Text colors identical. This can cause "
         "highlighting conflicts."},
    {19, "Warning, Foreground Marked Text and Background Text colors identical. This can cause "
         "higlighting conflicts."},
}};

// A loaded string holds at most this many characters.
constexpr std::size_t kMaxStringLength = 255;

// Shared by the windows without a Ui; it holds no state, so nothing passes between them.
NullUiSink nullSink;

} // namespace

std::string_view StringTableText(int id) {
    for (const StringEntry& entry : kStringTable) {
        if (entry.id == id) {
            return entry.text.substr(0, kMaxStringLength);
        }
    }
    return {};
}

// Replaces the first %s of format by argument; the rest of the format is kept
// as it stands, so a text with no %s is shown unchanged.
std::string FormatText(std::string_view format, std::string_view argument) {
    std::string out;
    std::size_t at = format.find("%s");
    if (at == std::string_view::npos) {
        return std::string(format);
    }
    out.reserve(format.size() + argument.size());
    out.append(format.substr(0, at));
    out.append(argument);
    // The 2 skips "%s" itself. The argument is not searched again, so a %s inside it is shown as
    // it stands.
    out.append(format.substr(at + 2));
    return out;
}

std::string FormatNumbers(std::string_view format, int first, int second) {
    char buffer[256];
    // snprintf needs a NUL at the end, which a view does not promise. The format may hold at most
    // two conversions, both for int; a result over 255 characters is cut.
    std::string formatText(format);
    std::snprintf(buffer, sizeof buffer, formatText.c_str(), first, second);
    return buffer;
}

std::string FormatStringMessage(int id, const char* argument) {
    std::string_view text = StringTableText(id);
    // Id 2 has no entry: without an argument it gives "Error ! (rc = 2)", and with "X" it gives
    // "Error ! (rc = X)", where the id no longer appears.
    if (text.empty()) {
        if (argument != nullptr) {
            return FormatText("Error ! (rc = %s)", argument);
        }
        return "Error ! (rc = " + std::to_string(id) + ")";
    }
    if (argument != nullptr) {
        return FormatText(text, argument);
    }
    return std::string(text);
}

void RecordingUiSink::ShowMessage(std::string_view text) {
    messages.emplace_back(text);
}

void RecordingUiSink::ShowStatus(std::string_view text) {
    statuses.emplace_back(text);
}

void RecordingUiSink::ShowError(std::string_view text) {
    errors.emplace_back(text);
}

void RecordingUiSink::ShowStringMessage(int id, const char* argument) {
    // The text also goes to errors, which ShowError fills too, so positions in stringIds and
    // errors need not match.
    stringIds.push_back(id);
    errors.push_back(FormatStringMessage(id, argument));
}

bool RecordingUiSink::AskYesNo(std::string_view title, std::string_view text, BoxIcon icon) {
    // The answer is No unless one is queued. Each question uses up one queued answer and is
    // recorded with the answer it got.
    bool answer = false;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    questions.push_back({std::string(title), std::string(text), icon, answer});
    return answer;
}

void RecordingUiSink::PostCommand(int command) {
    commands.push_back(command);
}

void RecordingUiSink::Clear() {
    messages.clear();
    statuses.clear();
    errors.clear();
    stringIds.clear();
    questions.clear();
    commands.clear();
    // Unused answers go too, so the next question gets No until new ones are queued.
    answers.clear();
}

void ShowMessage(BrowserWindowData& window, std::string_view text) {
    // MessageText is set even when the window has no sink.
    window.MessageText = std::string(text);
    UiOf(window).ShowMessage(text);
}

UiSink& UiOf(const BrowserWindowData& window) {
    return window.Ui != nullptr ? *window.Ui : nullSink;
}

} // namespace browser
