#pragma once
// What the browser core shows to the user goes through a UiSink: the message
// line, the status field, the standard error box (by text or by string id),
// yes/no questions and commands posted back to the window.  The window program
// implements it on its frame; tests and tvforum use RecordingUiSink.  The
// reader writes the status field while the analysis worker reads, so a
// window's sink must take ShowStatus from that thread too.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

struct BrowserWindowData;

// Box title of every browser message box.
inline constexpr std::string_view kBoxTitle = "TALVORNA";

enum class BoxIcon { Exclamation, Question, Critical };

class UiSink {
public:
    virtual ~UiSink() = default;

    // The message line; an empty text clears it.  The window sounds the note
    // alarm for a text unless "Beep on messages" is off.
    virtual void ShowMessage(std::string_view text) = 0;
    // The status field of the frame.
    virtual void ShowStatus(std::string_view text) = 0;
    // Standard error box: title "TALVORNA", OK button, exclamation icon.
    virtual void ShowError(std::string_view text) = 0;
    // A string-table message in the standard error box; the text is the
    // string formatted with argument (see FormatStringMessage).  The error
    // alarm sounds first.
    virtual void ShowStringMessage(int id, const char* argument) = 0;
    // A question with Yes and No; returns true for Yes.
    virtual bool AskYesNo(std::string_view title, std::string_view text, BoxIcon icon) = 0;
    // A menu command posted to this window (e.g. 257 "View another file").
    virtual void PostCommand(int command) = 0;
    // The note alarm (the caller has checked "Beep on messages").
    virtual void NoteAlarm() {}
};

// The browser's string table: the text of id, or an empty view when the id
// has no text.
std::string_view StringTableText(int id);

// The text ShowStringMessage shows: the string used as a format with the one
// argument when there is one; a missing string becomes "Error ! (rc = %s)"
// with the argument, or "Error ! (rc = %d)" with the id.
std::string FormatStringMessage(int id, const char* argument);

// Formats a message with one string or number argument, printf style, within
// the given size (the texts of this program are short).
std::string FormatText(std::string_view format, std::string_view argument);
std::string FormatNumbers(std::string_view format, int first, int second);

// Menu commands the core posts.
inline constexpr int kCmdViewAnotherFile = 257;
inline constexpr int kCmdListRegisteredFora = 288;

// Records everything shown, and answers questions from a queue (No when it is
// empty).  For tests and the command-line tool.
class RecordingUiSink : public UiSink {
public:
    struct Question {
        std::string title;
        std::string text;
        BoxIcon icon;
        bool answer;
    };

    void ShowMessage(std::string_view text) override;
    void ShowStatus(std::string_view text) override;
    void ShowError(std::string_view text) override;
    void ShowStringMessage(int id, const char* argument) override;
    bool AskYesNo(std::string_view title, std::string_view text, BoxIcon icon) override;
    void PostCommand(int command) override;
    void NoteAlarm() override { ++noteAlarms; }

    // Answers for the next questions, in order.
    void QueueAnswer(bool yes) { answers.push_back(yes); }
    void Clear();

    std::vector<std::string> messages; // message line texts, in order ("" = cleared)
    std::vector<std::string> statuses; // status field texts, in order
    std::vector<std::string> errors;   // error box texts (string messages formatted)
    std::vector<int> stringIds;        // ids of ShowStringMessage, in order
    std::vector<Question> questions;
    std::vector<int> commands;
    std::deque<bool> answers;
    int noteAlarms = 0;

    // The last message line text, or "" when none was shown.
    std::string LastMessage() const { return messages.empty() ? std::string() : messages.back(); }
    std::string LastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }
};

// Drops everything; questions are answered No.
class NullUiSink : public UiSink {
public:
    void ShowMessage(std::string_view) override {}
    void ShowStatus(std::string_view) override {}
    void ShowError(std::string_view) override {}
    void ShowStringMessage(int, const char*) override {}
    bool AskYesNo(std::string_view, std::string_view, BoxIcon) override { return false; }
    void PostCommand(int) override {}
};

// Puts text in the window's message line (empty clears it) and remembers it
// in MessageText.
void ShowMessage(BrowserWindowData& window, std::string_view text);

// The sink of a window: its Ui, or one that drops everything when it has none.
UiSink& UiOf(const BrowserWindowData& window);

} // namespace browser
