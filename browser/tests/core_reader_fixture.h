#pragma once
// Test helpers for the forum model: a temporary C: drive, small forum files
// written in a line or two, and loading them the way a window does.

#include "browser/core/reader.h"
#include "browser/core/reader_load.h"
#include "browser/core/ui_sink.h"
#include "browser/core/window_data.h"
#include "platform/dosfs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace browser::testing {

// A C: drive in a fresh directory for the test program's lifetime.
class TempDrive {
public:
    TempDrive() {
        const char* base = std::getenv("XDG_DATA_HOME");
        root_ =
            std::filesystem::path(base ? base : std::filesystem::temp_directory_path().c_str()) /
            ("drive-" + std::to_string(std::rand()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        std::string drives = "C=" + root_.string();
        setenv("TALVORN_DRIVES", drives.c_str(), 1);
        platform::ReloadDriveMap();
    }
    ~TempDrive() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Writes bytes to C:\<name> (directories created) and returns the DOS path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::path host = root_;
        std::string dos = "C:";
        std::string part;
        for (char c : name) {
            if (c == '\\') {
                host /= part;
                dos += "\\" + part;
                part.clear();
            } else {
                part += c;
            }
        }
        std::filesystem::create_directories(host);
        host /= part;
        dos += "\\" + part;
        std::ofstream out(host, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return dos;
    }

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// Lines joined with CR LF, each ended.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// The header line of an append of forum NAME of type FORUM.
inline std::string Header(const std::string& forum, int number) {
    char time[64];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d on 93/%02d/%02d", number % 24, number % 60,
                  (number * 7) % 60, number % 12 + 1, number % 28 + 1);
    return "----- " + forum + " FORUM appended at " + time + " GMT";
}

// A forum of `appends` appends, each a header, a subject and `bodyLines`
// body lines.
inline std::vector<std::string> ForumLines(const std::string& forum, int appends, int bodyLines) {
    std::vector<std::string> lines;
    for (int a = 0; a < appends; ++a) {
        lines.push_back(Header(forum, a));
        lines.push_back("Subject: topic " + std::to_string(a % 7));
        for (int b = 0; b < bodyLines; ++b) {
            lines.push_back("Body line " + std::to_string(b) + " of append " + std::to_string(a) +
                            " with some words to give it a realistic length.");
        }
    }
    return lines;
}

// A window record with a recording UI.
struct Window {
    Window() { data->Ui = &ui; }
    std::unique_ptr<BrowserWindowData> data = std::make_unique<BrowserWindowData>();
    RecordingUiSink ui;
    BrowserWindowData& operator*() { return *data; }
    BrowserWindowData* operator->() { return data.get(); }
};

// Opens path and reads it whole with ReadSegment; returns the last result.
inline ReadResult ReadWhole(BrowserWindowData& d, const std::string& path) {
    std::snprintf(d.FileName, sizeof d.FileName, "%s", path.c_str());
    ReadResult result = Reader(d, ReaderMode::Open);
    if (result != ReadResult::Ok) {
        return result;
    }
    do {
        result = Reader(d, ReaderMode::ReadSegment);
    } while (result == ReadResult::Ok);
    return result;
}

inline std::vector<std::string> LoadedLines(const BrowserWindowData& d) {
    std::vector<std::string> lines;
    for (int i = d.FirstLine; i < d.LineCount; ++i) {
        lines.emplace_back(LineText(d, i));
    }
    return lines;
}

// Byte offset in the file of a loaded line, from the segments' used counts
// in slot order.
inline int64_t OffsetOfLine(const BrowserWindowData& d, int line) {
    const char* text = d.LineTable[line];
    int64_t before = 0;
    for (int slot = 0; slot < kSegmentSlots; ++slot) {
        const char* start = d.SegSel[slot].get();
        if (start != nullptr && text >= start && text < start + kSegmentBytes) {
            return before + (text - start);
        }
        before += d.SegUsed[slot];
    }
    return -1;
}

} // namespace browser::testing
