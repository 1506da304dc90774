// Fuzzes the forum reader.  Input: one control byte (bit 0: fast start;
// bits 1-6: how many times the rest is repeated to make larger files), four
// bytes of fast-start byte offset, two of line, one of date length, then the
// file.  Checked: no crash; the loaded lines are readable and bounded; a
// forum read whole has exactly the lines of the file, each at its offset;
// a long text cut from a line is found at the same places in place and line
// by line; the subject list counts every subject line once.

#include "browser/core/findline.h"
#include "browser/core/folded_scan.h"
#include "browser/core/navigation.h"
#include "browser/core/prefixes.h"
#include "browser/core/print_file.h"
#include "browser/core/reader.h"
#include "browser/core/subjects.h"
#include "browser/core/window_data.h"
#include "platform/dosfs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace browser;

std::filesystem::path gFile;

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Up to 50 hits, one after another, of a forward case-insensitive search.
std::vector<std::pair<int, int>> ForwardHits(const BrowserWindowData& d, const std::string& text) {
    std::vector<std::pair<int, int>> hits;
    int start = d.FirstLine;
    int column = -1;
    for (int hit = 0; hit < 50; ++hit) {
        const int found = FindLine(d, text, false, false, start, column);
        if (found < 0) {
            break;
        }
        hits.emplace_back(found, column);
        start = found;
    }
    return hits;
}

// A text long enough for the in-place scan to skip, cut from the first line
// that holds one: its hits in place are those of a search line by line.
void CheckLongTextHits(BrowserWindowData& d) {
    const std::size_t length = FoldedScan::kSkipFrom + 3;
    for (int i = d.FirstLine; i < d.LineCount; ++i) {
        const std::string line = d.LineTable[i];
        if (line.size() >= length) {
            const std::string text = line.substr(line.size() - length);
            const auto inPlace = ForwardHits(d, text);
            d.AnalysisState = kAnalysisBackground;
            const auto lineByLine = ForwardHits(d, text);
            d.AnalysisState = kAnalysisIdle;
            Check(inPlace == lineByLine && !inPlace.empty());
            return;
        }
    }
}

void Setup() {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("fuzz-reader-" + std::to_string(std::rand()));
    std::filesystem::create_directories(root);
    std::string drives = "C=" + root.string();
    setenv("TALVORN_DRIVES", drives.c_str(), 1);
    platform::ReloadDriveMap();
    gFile = root / "F.FOR";
}

struct Line {
    int64_t offset;
    std::string text;
};

// The lines of a file by the forum rules: CR, LF or CR LF end a line; a
// final line without line end is not part of the forum.  Empty when a line
// is too long for a segment (the reader cuts those).
bool SplitLines(const std::string& bytes, std::vector<Line>& lines) {
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            return true;
        }
        if (end - pos > 30000) {
            return false;
        }
        std::string text = bytes.substr(pos, end - pos);
        text = text.substr(0, text.find('\0'));
        lines.push_back({static_cast<int64_t>(pos), text});
        pos = end + 1;
        if (bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;
        }
    }
}

int64_t OffsetOfLine(const BrowserWindowData& d, int line) {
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

ReadResult ReadRest(BrowserWindowData& d) {
    ReadResult result = ReadResult::Ok;
    while (result == ReadResult::Ok) {
        result = Reader(d, ReaderMode::ReadSegment);
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    constexpr std::size_t kHeader = 8;
    if (size < kHeader) {
        return 0;
    }
    const bool fast = (data[0] & 1) != 0;
    const int repeat = 1 + ((data[0] >> 1) & 0x3F);
    uint32_t offset = 0;
    std::memcpy(&offset, data + 1, 4);
    uint16_t line = 0;
    std::memcpy(&line, data + 5, 2);
    const int dateLength = 1 + data[7] % 8;

    std::string piece(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    std::string bytes;
    for (int i = 0; i < repeat; ++i) {
        bytes += piece;
    }
    {
        std::ofstream out(gFile, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    auto window = std::make_unique<BrowserWindowData>();
    BrowserWindowData& d = *window;
    std::strcpy(d.FileName, "C:\\F.FOR");
    if (Reader(d, ReaderMode::Open) != ReadResult::Ok) {
        Check(bytes.empty());
        return 0;
    }

    if (fast) {
        // Mostly a true line start with its own number (the fast start then
        // joins), sometimes a number off by a little or any byte at all.
        std::vector<Line> starts;
        SplitLines(bytes, starts);
        ReadingPosition position;
        if (!starts.empty() && (line & 0x8000) == 0) {
            const std::size_t k = offset % starts.size();
            const int skew = (line & 0x4000) ? static_cast<int>(line % 7) - 3 : 0;
            position.TopAppByte = static_cast<int32_t>(starts[k].offset);
            position.TopAppLine = static_cast<int16_t>(std::max(0, static_cast<int>(k) + skew));
        } else {
            position.TopAppByte = static_cast<int32_t>(offset % (bytes.size() + 1));
            position.TopAppLine = static_cast<int16_t>(line % (kMaxLineSlots + 10));
        }
        std::string date = bytes.substr(static_cast<std::size_t>(position.TopAppByte), dateLength);
        date = date.substr(0, date.find_first_of(std::string("\r\n\0", 3)));
        std::snprintf(position.TopAppDate, sizeof position.TopAppDate, "%s", date.c_str());
        FastStart(d, &position);
    }
    ReadResult result = ReadRest(d);
    if (result == ReadResult::ReadAgain) {
        Reader(d, ReaderMode::Close);
        Check(Reader(d, ReaderMode::Open) == ReadResult::Ok);
        result = ReadRest(d);
    }
    Check(result == ReadResult::Finished || result == ReadResult::TooBig ||
          result == ReadResult::OutOfMemory);

    Check(d.FirstLine >= 0 && d.FirstLine <= d.LineCount && d.LineCount <= kMaxUsableLines);
    for (int i = d.FirstLine; i < d.LineCount; ++i) {
        Check(d.LineTable[i] != nullptr);
        Check(std::strlen(d.LineTable[i]) <= static_cast<std::size_t>(kSegmentTextBytes));
    }

    std::vector<Line> lines;
    if (result == ReadResult::Finished && SplitLines(bytes, lines)) {
        Check(d.FirstLine == 0);
        Check(d.LineCount == static_cast<int>(lines.size()));
        for (int i = 0; i < d.LineCount; ++i) {
            Check(lines[i].text == d.LineTable[i]);
            Check(OffsetOfLine(d, i) == lines[i].offset);
        }
    }

    HeaderPrefixes(d);
    for (bool caseSensitive : {false, true}) {
        for (bool backward : {false, true}) {
            int column = -1;
            int start = backward ? d.LineCount - 1 : d.FirstLine;
            for (int hits = 0; hits < 50; ++hits) {
                int found = FindLine(d, "Subject:", caseSensitive, backward, start, column);
                if (found < 0) {
                    break;
                }
                Check(found >= d.FirstLine && found < d.LineCount);
                start = found + (backward ? -1 : 1);
                column = -1;
            }
        }
    }
    if (d.AnalysisState.load() == kAnalysisIdle) {
        CheckLongTextHits(d);
    }
    // The subject list: each item's first line carries its subject; the
    // counts add up to the subject lines; the print file's name is made of
    // file-name characters.
    for (bool sorted : {false, true}) {
        int counted = 0;
        for (const SubjectItem& item : BuildSubjectList(d, sorted)) {
            Check(item.count >= 1 && item.firstLine >= d.FirstLine && item.firstLine < d.LineCount);
            Check(std::strstr(d.LineTable[item.firstLine], "Subject:") != nullptr);
            Check(SubjectHandleFirstLine(SubjectItemHandle(item)) == item.firstLine);
            counted += item.count;
        }
        int lines = 0;
        for (int i = d.FirstLine; i < d.LineCount; ++i)
            lines += std::strstr(d.LineTable[i], "Subject:") != nullptr ? 1 : 0;
        Check(counted == lines);
    }
    const std::string printName = PrintFileName(d);
    Check(printName.size() >= 6 && printName.find_first_of("\\/:. ") == printName.size() - 4);

    SetOneAppendView(d, true);
    for (int step = 0; step < 5 && GotoAppend(d, false, true) >= 0; ++step) {
        Check(d.AppStart < d.AppEnd && d.AppEnd <= d.LineCount);
    }
    FollowSubject(d, true);
    Reader(d, ReaderMode::Close);
    return 0;
}
