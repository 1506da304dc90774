#pragma once
// A scratch C: drive with the browser's profile file on it, small forum
// files written by the tests, and windows loaded from them the way the
// browser loads a forum.

#include "browser/core/change.h"
#include "browser/core/findline.h"
#include "browser/core/navigation.h"
#include "browser/core/position.h"
#include "browser/core/prefixes.h"
#include "browser/core/reader.h"
#include "browser/core/reader_load.h"
#include "browser/core/registered.h"
#include "browser/core/settings.h"
#include "browser/core/ui_sink.h"
#include "browser/core/window_data.h"
#include "platform/dosfs.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace browser::testing {

namespace fs = std::filesystem;

// "----- NAME FORUM appended at hh:mm:ss on yy/mm/dd GMT from ..." and the
// modification line, for forum NAME.
inline std::string Header(const std::string& name, const std::string& date,
                          const std::string& rest = " GMT from USER at NODE") {
    return "----- " + name + " FORUM appended at " + date + rest;
}
inline std::string Modified(const std::string& name, const std::string& date) {
    return "..... " + name + " FORUM modified at " + date + " GMT";
}

class ScratchDrive : public ::testing::Test {
protected:
    void SetUp() override {
        const char* data = std::getenv("XDG_DATA_HOME");
        fs::path base = data != nullptr ? fs::path(data) : fs::temp_directory_path();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = base / "drives" / (std::string(info->test_suite_name()) + "." + info->name());
        std::error_code ignored;
        fs::remove_all(root_, ignored);
        fs::create_directories(root_ / "c");
        setenv("TALVORN_DRIVES", ("C=" + (root_ / "c").string()).c_str(), 1);
        platform::ReloadDriveMap();
        platform::SetCurrentDrive(3);
        platform::ChangeDir("C:\\");
        ASSERT_EQ(OpenForaProfile(Settings(), "C:\\TALVORN.INI"), platform::kOk);
        FreeRegisteredList(Registered());
        Registered().ListStale = false;
    }

    void TearDown() override {
        ForaProfile().close();
        FreeRegisteredList(Registered());
        unsetenv("TALVORN_DRIVES");
        platform::ReloadDriveMap();
    }

    fs::path c() const { return root_ / "c"; }

    // Writes lines with CR LF line ends as C:\<dosName> (a name like
    // "CONF\\TEST.FOR"); returns the DOS path in upper case.
    std::string WriteForum(const std::string& dosName, const std::vector<std::string>& lines,
                           const std::string& lineEnd = "\r\n") {
        std::string text;
        for (const std::string& line : lines) {
            text += line + lineEnd;
        }
        return WriteFile(dosName, text);
    }

    std::string WriteFile(const std::string& dosName, const std::string& text) {
        std::string hostName = dosName;
        for (char& ch : hostName) {
            if (ch == '\\') {
                ch = '/';
            }
        }
        fs::path path = c() / hostName;
        fs::create_directories(path.parent_path());
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }
        // Every rewrite gets a new last-write stamp (two-second resolution).
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(4 * ++writes_));
        std::string dos = "C:\\" + dosName;
        for (char& ch : dos) {
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        return dos;
    }

    // A window with the forum read whole, as after a full read.
    std::unique_ptr<BrowserWindowData> LoadWhole(const std::string& path) {
        auto window = NewWindow(path);
        EXPECT_EQ(Reader(*window, ReaderMode::Open), ReadResult::Ok);
        ReadRest(*window);
        return window;
    }

    std::unique_ptr<BrowserWindowData> NewWindow(const std::string& path) {
        auto window = std::make_unique<BrowserWindowData>();
        window->Ui = &ui_;
        std::snprintf(window->FileName, sizeof window->FileName, "%s", path.c_str());
        window->pReadPos = std::make_unique<ReadingPosition>();
        ReadPosition(window->FileName, *window->pReadPos);
        return window;
    }

    static void ReadRest(BrowserWindowData& window) {
        ReadResult result;
        do {
            result = Reader(window, ReaderMode::ReadSegment);
        } while (result == ReadResult::Ok);
        Reader(window, ReaderMode::Close);
        HeaderPrefixes(window);
    }

    // Puts the append holding line on screen in one-append view and saves
    // the position as closing the window does, answering the question Yes.
    void SaveAt(BrowserWindowData& window, int line) {
        window.TopLine = line;
        SetOneAppendView(window, true);
        ui_.QueueAnswer(true);
        SavePosition(window);
        ui_.answers.clear();
    }

    // Loads the forum as the browser does (fast start when a position is
    // stored, the rest read afterwards) with the change detection at each
    // point where the browser positions the window.
    std::unique_ptr<BrowserWindowData> Reopen(const std::string& path) {
        auto window = std::make_unique<BrowserWindowData>();
        window->Ui = &ui_;
        ui_.Clear();
        LoadForumNow(*window, path, [](BrowserWindowData& d, PositionPoint point) {
            if (point == PositionPoint::AfterBackground) {
                return CompleteDeferredPositioning(d) == 1;
            }
            return PositionAtLastViewed(d) == 1;
        });
        return window;
    }

    std::string Key(const std::string& application, const std::string& key) {
        std::string value;
        ForaProfile().queryString(application, key, value);
        return value;
    }

    RecordingUiSink ui_;
    fs::path root_;
    int writes_ = 0;
};

} // namespace browser::testing
