#pragma once
// A scratch C: drive with a program directory, the control file, the fora
// directory and the browser's profile file, the user profile's browser keys,
// and a running browser driven by commands, keys and messages.

#include "browser/app/app_ids.h"
#include "browser/app/browse_window.h"
#include "browser/core/window_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace talvorn::testing {

namespace fs = std::filesystem;

// Time and date of append i, as a header carries them.
std::string DateOf(int i);
std::string Header(const std::string& forum, int i);
std::string Modified(const std::string& forum, const std::string& date);

struct AppendSpec {
    int id = 0;
    int bodyLines = 2;
    std::string subject;            // "topic <id>" when empty
    std::vector<std::string> extra; // lines after the subject
    std::string modifiedDate;       // a modification line after the header when set
};
// "Intro" then each append: header, "Subject: ...", extra lines, body lines.
std::vector<std::string> ForumLines(const std::string& forum,
                                    const std::vector<AppendSpec>& appends);
std::vector<AppendSpec> Appends(int first, int last, int bodyLines = 2);

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path c() const { return root_ / "c"; }
    // Writes lines with CR LF ends as C:\<dosName>; returns the DOS path.
    std::string WriteForum(const std::string& dosName, const std::vector<std::string>& lines);
    // The user profile's browser keys, before Start.
    void SetInitData(const std::string& text);
    void SetDefData(const std::string& text);

    // Starts the browser with these arguments and lets it settle.
    void Start(const std::vector<std::string>& args);
    void StartAs(const std::string& programPath, const std::vector<std::string>& args);
    // Starts without a forum; the file dialog is cancelled.
    void StartEmpty();
    void Stop();
    // Handles messages until every read is done and nothing is queued.
    void Settle();

    BrowseWindow& Main();
    BrowseWindow* WindowInSlot(int slot);
    browser::BrowserWindowData& Data() { return Main().data; }
    void Command(int command, BrowseWindow* window = nullptr);
    void Key(int virtualKey, int flags = 0, BrowseWindow* window = nullptr);
    void Char(char character, BrowseWindow* window = nullptr);

    std::string MessageLine(BrowseWindow* window = nullptr);
    std::string Status(BrowseWindow* window = nullptr);
    std::string Title(BrowseWindow* window = nullptr);
    std::vector<std::string> BoxTexts();
    bool BoxShown(const std::string& text);
    // The header line of append id in the window, or -1.
    int HeaderLine(const std::string& forum, int id, BrowseWindow* window = nullptr);
    // Sets the client to show this many lines.
    void ShowLines(int lines, BrowseWindow* window = nullptr);

private:
    fs::path root_;
    bool started_ = false;
};

} // namespace talvorn::testing
