// The forum reader: line ends, segment boundaries, the limits, the fast start
// with the head filled in later, and the load steps around it.

#include "browser/core/bookmark_ring.h"
#include "browser/core/navigation.h"
#include "browser/core/prefixes.h"
#include "browser/core/reader.h"
#include "browser/core/reader_load.h"
#include "browser/tests/core_reader_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>

namespace browser {
namespace {

using testing::CrLfLines;
using testing::ForumLines;
using testing::LoadedLines;
using testing::OffsetOfLine;
using testing::ReadWhole;
using testing::TempDrive;
using testing::Window;

// Writes small forum files to one shared temporary drive, loads them and compares the window's
// lines, counts, messages and results with what the bytes should give. The reader tests mostly
// call Reader directly: FileName is set, Open must succeed, then ReadSegment repeats while the
// result is Ok. The load tests go through BeginLoad, RunAnalysis and OnAnalysed, or LoadForumNow
// in one call. The fast start tests read from a stored position first, then let RunAnalysis fill
// in the head, and check that text, line numbers and segment order match the file.
TempDrive& Drive() {
    // Built on first use and kept until the program ends, so C: stays mapped to one directory for
    // all tests. A second TempDrive would point C: elsewhere. Writing a name again replaces the
    // earlier file.
    static TempDrive drive;
    return drive;
}

struct LineEndCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// A CR with an LF right after it is one line end; otherwise each ends a line by itself. In
// "one\n\rtwo\n" the LF ends "one", the CR ends an empty line and the last LF ends "two". Text
// after the last line end is no line, so "one\ntwo" loads one line and "lonely" none.
TEST(Reader, SplitsEveryKindOfLineEnd) {
    const LineEndCase cases[] = {
        {"cr", "one\rtwo\r", {"one", "two"}},
        {"lf", "one\ntwo\n", {"one", "two"}},
        {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
        {"lf then cr gives an empty line", "one\n\rtwo\n", {"one", "", "two"}},
        {"cr cr", "one\r\rtwo\r", {"one", "", "two"}},
        {"lf lf", "one\n\ntwo\n", {"one", "", "two"}},
        {"crlf crlf at the end", "one\r\n\r\n", {"one", ""}},
        {"final line without line end", "one\ntwo", {"one"}},
        {"only an unfinished line", "lonely", {}},
    };
    for (const LineEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        std::string path = Drive().Write("ENDS.FOR", c.bytes);
        EXPECT_EQ(ReadWhole(*w, path), ReadResult::Finished);
        EXPECT_EQ(LoadedLines(*w), c.lines);
        EXPECT_EQ(w->FirstLine, 0);
        EXPECT_EQ(w->LinesShown, static_cast<int>(c.lines.size()));
    }
}

TEST(Reader, CrLfAcrossTheSegmentBoundaryIsOneLineEnd) {
    // Byte 32 767 is the CR, byte 32 768 (first of the next read) its LF.
    std::string first(kSegmentTextBytes - 1 - 10, 'a');
    // 10 digits and 32 757 letters make 32 767 bytes, which puts the CR at the last byte of the
    // first read. If its LF counted as a line end of its own, an empty line would follow and
    // LineCount would be 3.
    std::string bytes = "0123456789" + first + "\r\nnext\r\n";
    ASSERT_EQ(bytes[kSegmentTextBytes - 1], '\r');
    Window w;
    EXPECT_EQ(ReadWhole(*w, Drive().Write("SPLIT.FOR", bytes)), ReadResult::Finished);
    ASSERT_EQ(w->LineCount, 2);
    EXPECT_EQ(std::strlen(LineText(*w, 0)), first.size() + 10);
    EXPECT_STREQ(LineText(*w, 1), "next");
}

TEST(Reader, FileOfExactlyOneSegmentNeedsASecondEmptyRead) {
    std::string line(99, 'x');
    std::string bytes;
    while (bytes.size() + 101 <= kSegmentTextBytes) {
        bytes += line + "\r\n";
    }
    // 324 lines of 101 bytes take 32 724 bytes. The 44 left over become 42 letters with their CR
    // LF, so the file ends exactly at the segment's edge.
    bytes += std::string(kSegmentTextBytes - bytes.size() - 2, 'y') + "\r\n";
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kSegmentTextBytes));
    Window w;
    std::snprintf(w->FileName, sizeof w->FileName, "%s", Drive().Write("EXACT.FOR", bytes).c_str());
    ASSERT_EQ(Reader(*w, ReaderMode::Open), ReadResult::Ok);
    // A full segment does not show that the file has ended, so this read still returns Ok. The
    // next one gets no bytes, returns Finished and must add no line: 32 768 / 101 + 1 is 325.
    EXPECT_EQ(Reader(*w, ReaderMode::ReadSegment), ReadResult::Ok);
    EXPECT_EQ(Reader(*w, ReaderMode::ReadSegment), ReadResult::Finished);
    EXPECT_EQ(w->LineCount, static_cast<int>(bytes.size() / 101 + 1));
    EXPECT_EQ(LineText(*w, w->LineCount - 1)[0], 'y');
}

std::string NumberedLines(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += "line " + std::to_string(i) + "\r\n";
    }
    return bytes;
}

TEST(Reader, FileOf15799LinesLoadsWhole) {
    Window w;
    EXPECT_EQ(ReadWhole(*w, Drive().Write("L15799.FOR", NumberedLines(kMaxUsableLines))),
              ReadResult::Finished);
    EXPECT_EQ(w->LineCount, kMaxUsableLines);
    EXPECT_STREQ(LineText(*w, kMaxUsableLines - 1), "line 15798");
}

TEST(Reader, FileOf15800LinesIsTooBigAndKeepsTheFirst15799) {
    for (int count : {kMaxLineSlots, kMaxLineSlots + 500}) {
        SCOPED_TRACE(count);
        Window w;
        std::string path = Drive().Write("BIG.FOR", NumberedLines(count));
        LoadOutcome outcome = LoadForumNow(*w, path);
        EXPECT_EQ(outcome.last, ReadResult::TooBig);
        EXPECT_EQ(w->LineCount, kMaxUsableLines);
        EXPECT_STREQ(LineText(*w, kMaxUsableLines - 1), "line 15798");
        ASSERT_EQ(w.ui.errors.size(), 1u);
        EXPECT_EQ(w.ui.errors[0], "File " + path + " is too big!");
    }
}

TEST(Reader, LineLongerThanASegmentIsCutAndTheRestStaysIntact) {
    std::string bytes = "first\r\n" + std::string(kSegmentTextBytes + 5000, 'L') + "\r\nlast\r\n";
    Window w;
    EXPECT_EQ(ReadWhole(*w, Drive().Write("LONG.FOR", bytes)), ReadResult::Finished);
    std::vector<std::string> lines = LoadedLines(*w);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "first");
    // Where the cut falls is left open; only the sum of both pieces, 37 768 characters, is fixed,
    // so no byte may be lost or doubled there.
    EXPECT_EQ(lines[1].size() + lines[2].size(),
              static_cast<std::size_t>(kSegmentTextBytes + 5000));
    EXPECT_EQ(lines[3], "last");
}

TEST(Reader, OpenReportsMissingAndEmptyFiles) {
    Window w;
    std::snprintf(w->FileName, sizeof w->FileName, "C:\\NOSUCH.FOR");
    EXPECT_EQ(Reader(*w, ReaderMode::Open), ReadResult::CannotOpen);
    std::snprintf(w->FileName, sizeof w->FileName, "%s", Drive().Write("EMPTY.FOR", "").c_str());
    EXPECT_EQ(Reader(*w, ReaderMode::Open), ReadResult::Empty);
    EXPECT_FALSE(w->FileHandle);
}

TEST(Reader, ModesWithoutAFileAndUnknownModes) {
    Window w;
    // Finished rather than an error, so a loop that reads while the result is Ok ends at once when
    // no file is open.
    EXPECT_EQ(Reader(*w, ReaderMode::ReadSegment), ReadResult::Finished);
    EXPECT_EQ(Reader(*w, ReaderMode::Close), ReadResult::CannotOpen);
    EXPECT_EQ(Reader(*w, ReaderMode::Rewind), ReadResult::Finished);
    EXPECT_EQ(Reader(*w, ReaderMode::Free), ReadResult::Ok);
    EXPECT_EQ(Reader(*w, 9), ReadResult::BadMode);
}

TEST(Reader, EveryCallEmptiesTheBookmarkRing) {
    Window w;
    for (int mode = 0; mode <= 6; ++mode) {
        // The ring belongs to the process, not to the window. It gets a line again before each
        // call, so each mode has something to empty.
        ProcessBookmarkRing().Add("    1 some line");
        Reader(*w, mode);
        EXPECT_EQ(ProcessBookmarkRing().Size(), 0) << "mode " << mode;
    }
}

TEST(Reader, TakesTheStampAndSizeOnOpen) {
    Window w;
    std::string path = Drive().Write("STAMP.FOR", "a\r\n");
    std::snprintf(w->FileName, sizeof w->FileName, "%s", path.c_str());
    ASSERT_EQ(Reader(*w, ReaderMode::Open), ReadResult::Ok);
    char stamp[kStampSize];
    // FileStamp returns the size and writes the stamp into the buffer. For a missing file it gives
    // 0 and twelve zeros, so the buffer is set in both cases.
    EXPECT_EQ(FileStamp(path, stamp), 3u);
    EXPECT_STREQ(w->LastWriteDate, stamp);
    EXPECT_EQ(std::strlen(stamp), 12u);
    EXPECT_EQ(w->LastWriteSize, 3u);
    EXPECT_EQ(FileStamp("C:\\NOSUCH.FOR", stamp), 0u);
    EXPECT_STREQ(stamp, "000000000000");
}

TEST(Reader, ThirtyNineSegmentsLoadAndTheFortiethIsOutOfMemory) {
    // Lines of 2 048 bytes with their CR LF, 16 to a segment: a file of
    // exactly 39 full segments needs a fortieth (empty) read.
    struct Case {
        const char* what;
        std::size_t bytes;
        ReadResult last;
    };
    const std::size_t full = 39u * kSegmentTextBytes;
    const Case cases[] = {
        {"one byte short of 39 segments", full - 1, ReadResult::Finished},
        {"exactly 39 full segments", full, ReadResult::OutOfMemory},
        {"into a fortieth segment", full + 2048, ReadResult::OutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        while (bytes.size() < c.bytes) {
            const std::size_t left = c.bytes - bytes.size();
            // left is what the file still lacks, and 2 bytes of it go to the CR LF. One byte short
            // of 39 segments, the last line has left = 2 047 and gets 2 045 letters; in the other
            // cases each line gets 2 046.
            const std::size_t text = std::min<std::size_t>(2046, left > 2 ? left - 2 : 0);
            bytes += std::string(text, 'a' + bytes.size() / 2048 % 26) + "\r\n";
        }
        ASSERT_EQ(bytes.size(), c.bytes);
        Window w;
        LoadOutcome outcome = LoadForumNow(*w, Drive().Write("SEG39.FOR", bytes));
        EXPECT_EQ(outcome.last, c.last);
        // Both branches come to 624. The full file loses no line; it fails only because its end is
        // not seen without a fortieth read.
        EXPECT_EQ(w->LineCount, c.last == ReadResult::Finished ? 624 : 39 * 16);
    }
}

TEST(Reader, FileNeedingMoreThan39SegmentsKeepsWhatWasRead) {
    // Long lines, few of them: the segments run out before the line table.
    std::string bytes;
    int lines = 0;
    while (bytes.size() < 40u * kSegmentTextBytes) {
        // 2 000 bytes with the CR LF do not divide 32 768, so lines cross segment ends here. The
        // letter follows the line number, which lets the last line kept be checked below.
        bytes += std::string(1998, 'a' + lines % 26) + "\r\n";
        ++lines;
    }
    Window w;
    std::string path = Drive().Write("WIDE40.FOR", bytes);
    LoadOutcome outcome = LoadForumNow(*w, path);
    EXPECT_EQ(outcome.last, ReadResult::OutOfMemory);
    EXPECT_GT(w->LineCount, 600);
    EXPECT_LT(w->LineCount, lines);
    EXPECT_EQ(std::string(LineText(*w, w->LineCount - 1)),
              std::string(1998, 'a' + (w->LineCount - 1) % 26));
    ASSERT_EQ(w.ui.errors.size(), 1u);
    EXPECT_EQ(w.ui.errors[0], "Not enough memory reading file " + path + "!");
}

// --- Load steps

TEST(Load, MissingAndEmptyFilesShowTheirBoxes) {
    Window w;
    EXPECT_EQ(BeginLoad(*w, "c:\\nosuch.for"), LoadStart::NotLoaded);
    std::string empty = Drive().Write("EMPTY.FOR", "");
    EXPECT_EQ(BeginLoad(*w, empty), LoadStart::NotLoaded);
    ASSERT_EQ(w.ui.errors.size(), 2u);
    // The path was passed in lower case, and the box shows it in upper case.
    EXPECT_EQ(w.ui.errors[0], "File C:\\NOSUCH.FOR does not exist or is not accessible!");
    EXPECT_EQ(w.ui.errors[1], "File " + empty + " is empty!");
    EXPECT_EQ(w.ui.statuses.front(), "Loading...");
}

TEST(Load, MissingFileWithAForaDirectoryOpensTheFileDialogInstead) {
    Window w;
    std::snprintf(w->settings.ForaDir, sizeof w->settings.ForaDir, "C:\\FORA");
    EXPECT_EQ(BeginLoad(*w, "C:\\NOSUCH.FOR"), LoadStart::NotLoaded);
    EXPECT_TRUE(w.ui.errors.empty());
    EXPECT_EQ(w.ui.commands, std::vector<int>{kCmdViewAnotherFile});
}

TEST(Load, FullLoadShowsTheNoticeAndClearsPerFileState) {
    Window w;
    // Leftovers as from an earlier file. They must be cleared, since line numbers and return
    // positions of one file mean nothing in the next.
    w->RefDepth = 3;
    w->LastFindOk = 1;
    w->MarkFirst = 4;
    std::string path = Drive().Write("CONF\\SMALL.FOR", CrLfLines(ForumLines("SMALL", 3, 2)));
    LoadOutcome outcome = LoadForumNow(*w, path);
    EXPECT_EQ(outcome.start, LoadStart::FullRead);
    EXPECT_EQ(outcome.last, ReadResult::Finished);
    EXPECT_EQ(w.ui.messages.front(), kFullLoadNotice);
    EXPECT_EQ(w->RefDepth, 0);
    EXPECT_EQ(w->LastFindOk, 0);
    EXPECT_EQ(w->MarkFirst, 0);
    // 3 appends of 4 lines: header, subject and 2 body lines.
    EXPECT_EQ(w->LineCount, 12);
    EXPECT_EQ(w->AnalysisState.load(), kAnalysisIdle);
    EXPECT_FALSE(w->FileHandle);
    EXPECT_STREQ(w->AppendedAtPrefix, "----- SMALL FORUM appended at");
}

TEST(Load, EndOfTheReadReportsEachFailure) {
    struct Case {
        ReadResult last;
        const char* format; // "" when nothing is reported
    };
    const Case cases[] = {
        {ReadResult::Finished, ""},
        {ReadResult::Ok, ""},
        {ReadResult::OutOfMemory, "Not enough memory reading file %s!"},
        {ReadResult::TooBig, "File %s is too big!"},
        {ReadResult::BadMode, "Unexpected Error reading file %s!"},
        {ReadResult::ReadError, "Unexpected Error reading file %s!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.last));
        Window w;
        std::snprintf(w->FileName, sizeof w->FileName, "C:\\F.FOR");
        w->AnalysisState = kAnalysisFullRead;
        // A full read ends in PositionNow and the idle state whether it failed or not; a failure
        // only adds its box.
        EXPECT_EQ(OnAnalysed(*w, c.last), AnalysedOutcome::PositionNow);
        EXPECT_EQ(w->AnalysisState.load(), kAnalysisIdle);
        if (std::string(c.format).empty()) {
            EXPECT_TRUE(w.ui.errors.empty());
        } else {
            ASSERT_EQ(w.ui.errors.size(), 1u);
            EXPECT_EQ(w.ui.errors[0], FormatText(c.format, "C:\\F.FOR"));
        }
    }
}

TEST(Load, StopRequestEndsTheReadBetweenSegments) {
    Window w;
    std::string path = Drive().Write("STOP.FOR", CrLfLines(ForumLines("STOP", 200, 10)));
    ASSERT_EQ(BeginLoad(*w, path), LoadStart::FullRead);
    int chunks = 0;
    // The request is set before the read begins, yet one segment is still read and passed to the
    // callback. The file needs more than four segments, so Ok instead of Finished shows that the
    // read broke off early.
    w->StopSem = 1;
    ReadResult last = RunAnalysis(*w, [&](ReadResult) { ++chunks; });
    EXPECT_EQ(chunks, 1);
    EXPECT_EQ(last, ReadResult::Ok);
    // OnAnalysed also takes the request back: with StopSem still set, the next load would stop
    // after its first segment as well.
    EXPECT_EQ(OnAnalysed(*w, last), AnalysedOutcome::Stopped);
    EXPECT_EQ(w->StopSem.load(), 0);
    EXPECT_EQ(w->AnalysisState.load(), kAnalysisIdle);
    EXPECT_TRUE(w.ui.errors.empty());

    // The load that was waiting then reads its file normally.
    std::string next = Drive().Write("NEXT.FOR", CrLfLines(ForumLines("NEXT", 5, 1)));
    LoadOutcome outcome = LoadForumNow(*w, next);
    EXPECT_EQ(outcome.last, ReadResult::Finished);
    EXPECT_EQ(w->LineCount, 15);
    EXPECT_STREQ(w->AppendedAtPrefix, "----- NEXT FORUM appended at");
}

// --- Fast start

struct FastStartForum {
    std::string path;
    std::vector<std::string> lines;
    std::vector<int64_t> offsets; // byte offset of each line
};

FastStartForum WriteForum(const std::string& name, const std::vector<std::string>& lines) {
    FastStartForum forum;
    forum.lines = lines;
    int64_t offset = 0;
    for (const std::string& line : lines) {
        forum.offsets.push_back(offset);
        // 2 for the CR LF that CrLfLines adds. The offsets must match the written bytes exactly,
        // because stored positions are made from them.
        offset += static_cast<int64_t>(line.size()) + 2;
    }
    forum.path = Drive().Write(name, CrLfLines(lines));
    return forum;
}

// A reading position at the header line `line` of the forum.
ReadingPosition PositionAt(const FastStartForum& forum, int line) {
    ReadingPosition position;
    // Byte and line must describe the same header. FastStart numbers the tail from the stored
    // line, and only the join with the head shows whether that number fits the byte.
    position.TopAppByte = static_cast<int32_t>(forum.offsets[line]);
    position.TopAppLine = static_cast<int16_t>(line);
    // "appended at " has 12 characters and a date 20. Append 5 of ForumLines gives "05:05:35 on
    // 93/06/06".
    std::string date = forum.lines[line].substr(forum.lines[line].find("appended at ") + 12, 20);
    std::snprintf(position.TopAppDate, sizeof position.TopAppDate, "%s", date.c_str());
    return position;
}

// The first header at or after line.
int HeaderAtOrAfter(const FastStartForum& forum, int line) {
    // rfind with start 0 can match only at the beginning of the line. The loop has no other end,
    // so a header must exist at or after the given line.
    while (forum.lines[line].rfind("----- ", 0) != 0) {
        ++line;
    }
    return line;
}

// The name goes in first, since Open takes the file from there. A failed ASSERT leaves only this
// helper, not the test that called it.
void OpenForFastStart(BrowserWindowData& d, const std::string& path) {
    std::snprintf(d.FileName, sizeof d.FileName, "%s", path.c_str());
    ASSERT_EQ(Reader(d, ReaderMode::Open), ReadResult::Ok);
}

// Equal text alone would not show a segment in the wrong slot, because LineTable points straight
// at the text. OffsetOfLine adds up the used bytes slot by slot, so a line has its file offset
// only when the slots follow file order without gaps.
void ExpectWholeAndInFileOrder(const BrowserWindowData& d, const FastStartForum& forum) {
    EXPECT_EQ(d.FirstLine, 0);
    ASSERT_EQ(LoadedLines(d), forum.lines);
    for (int line = 0; line < d.LineCount; ++line) {
        ASSERT_EQ(OffsetOfLine(d, line), forum.offsets[line]) << "line " << line;
    }
}

TEST(FastStart, SecondHalfShowsAtOnceAndTheHeadFillsInLater) {
    FastStartForum forum = WriteForum("HALF.FOR", ForumLines("HALF", 300, 8));
    const int top = HeaderAtOrAfter(forum, static_cast<int>(forum.lines.size() * 2 / 3));
    ReadingPosition position = PositionAt(forum, top);
    Window w;
    OpenForFastStart(*w, forum.path);
    ASSERT_EQ(FastStart(*w, &position), FastStartResult::Started);
    EXPECT_EQ(w->FirstLine, top);
    EXPECT_EQ(std::string(LineText(*w, top)), forum.lines[top]);
    EXPECT_LT(w->LineCount, static_cast<int>(forum.lines.size()));
    // Keeps the pointer, not the text: the head must be put in front of the tail without copying
    // the tail to another place.
    const char* shown = w->LineTable[top];

    w->AnalysisState = kAnalysisBackground;
    EXPECT_EQ(RunAnalysis(*w), ReadResult::Finished);
    EXPECT_EQ(w->LineTable[top], shown) << "the text on screen never moves";
    ExpectWholeAndInFileOrder(*w, forum);
}

TEST(FastStart, WindowReadsShownLinesWhileTheWorkerReadsOn) {
    FastStartForum forum = WriteForum("BUSY.FOR", ForumLines("BUSY", 400, 8));
    const int top = HeaderAtOrAfter(forum, static_cast<int>(forum.lines.size() / 2));
    ReadingPosition position = PositionAt(forum, top);
    Window w;
    OpenForFastStart(*w, forum.path);
    ASSERT_EQ(FastStart(*w, &position), FastStartResult::Started);
    w->AnalysisState = kAnalysisBackground;

    ReadResult last = ReadResult::Ok;
    std::thread worker([&] {
        last = RunAnalysis(*w);
        // The worker's last step, which ends the loop below. last is a plain variable, so it is
        // read only after join.
        w->AnalysisState = kAnalysisIdle;
    });
    int checks = 0;
    while (w->AnalysisState.load() != kAnalysisIdle || checks == 0) {
        int first = 0;
        int count = 0;
        {
            // FirstLine and LineCount are taken under the lock so that they belong together. The
            // texts are then read without it, which works only as long as the worker neither moves
            // nor changes a line inside that range.
            std::lock_guard<std::mutex> lock(w->ReaderLock);
            first = w->FirstLine;
            count = w->LineCount;
        }
        for (int line = first; line < count; line += 97) {
            ASSERT_EQ(std::string(w->LineTable[line]), forum.lines[line]);
        }
        ++checks;
    }
    worker.join();
    EXPECT_EQ(last, ReadResult::Finished);
    ExpectWholeAndInFileOrder(*w, forum);
}

TEST(FastStart, HeadThatOutgrowsItsReservedSlotsStillJoins) {
    // The top append starts just below a multiple of 32 768 bytes, so the
    // slots reserved below it hold exactly that many bytes; the long lines
    // carried from segment to segment make the head need one slot more.
    const int64_t target = 10LL * kSegmentTextBytes - 100;
    std::vector<std::string> lines;
    int64_t offset = 0;
    // The last pass starts more than 8 000 bytes short of target and adds at most 3 701. At least
    // 4 300 bytes therefore remain, so the filler line below has a positive length.
    for (int i = 0; offset + 8000 < target; ++i) {
        std::string line = i % 10 == 0 ? testing::Header("WIDE", i)
                                       : std::string(3000 + (i * 37) % 700, 'a' + i % 26);
        offset += static_cast<int64_t>(line.size()) + 2;
        lines.push_back(line);
    }
    // Takes up the rest, less its own CR LF, so that the next header begins exactly at byte 327
    // 580.
    lines.push_back(std::string(static_cast<std::size_t>(target - offset - 2), 'f'));
    const int top = static_cast<int>(lines.size());
    lines.push_back(testing::Header("WIDE", 999));
    for (int i = 0; i < 40; ++i) {
        lines.push_back(std::string(3000 + i * 11, 'b'));
    }
    FastStartForum forum = WriteForum("WIDE.FOR", lines);
    ASSERT_EQ(forum.offsets[top], target);
    ReadingPosition position = PositionAt(forum, top);
    Window w;
    OpenForFastStart(*w, forum.path);
    ASSERT_EQ(FastStart(*w, &position), FastStartResult::Started);
    w->AnalysisState = kAnalysisBackground;
    EXPECT_EQ(RunAnalysis(*w), ReadResult::Finished);
    ExpectWholeAndInFileOrder(*w, forum);
}

TEST(FastStart, PositionNearTheEndOfTheSegmentTableStillLoadsTheForum) {
    // The top append lies at 38 x 32 768 bytes or beyond: the tail has no
    // slot of its own, so the forum is read whole instead.
    std::vector<std::string> lines;
    int64_t size = 0;
    int i = 0;
    // 20 000 bytes past the 38th segment hold several headers, and the file still ends within the
    // 39th segment, so the full read can succeed.
    while (size < 38LL * kSegmentTextBytes + 20000) {
        std::string line = i % 20 == 0 ? testing::Header("FULL", i) : std::string(120, 'z');
        size += static_cast<int64_t>(line.size()) + 2;
        lines.push_back(line);
        ++i;
    }
    FastStartForum forum = WriteForum("FULL.FOR", lines);
    int top = 0;
    while (forum.offsets[top] < 38LL * kSegmentTextBytes || lines[top].rfind("-----", 0) != 0) {
        ++top;
    }
    ReadingPosition position = PositionAt(forum, top);
    Window w;
    OpenForFastStart(*w, forum.path);
    EXPECT_EQ(FastStart(*w, &position), FastStartResult::Failed);
    ASSERT_TRUE(w->FileHandle) << "the full read needs the file";
    w->AnalysisState = kAnalysisFullRead;
    EXPECT_EQ(RunAnalysis(*w), ReadResult::Finished);
    EXPECT_EQ(w->LineCount, static_cast<int>(lines.size()));
}

TEST(FastStart, TailThatRunsOutOfSlotsIsReadAgainFromTheStart) {
    // About 38 segments of text with the top append near the middle: the
    // slots reserved below it and the tail's own need more than 39 slots,
    // while the file read from its start fits.
    std::vector<std::string> lines;
    int64_t size = 0;
    for (int i = 0; size < 38LL * kSegmentTextBytes + 26000; ++i) {
        std::string line = i % 20 == 0 ? testing::Header("MID", i) : std::string(110, 'm');
        size += static_cast<int64_t>(line.size()) + 2;
        lines.push_back(line);
    }
    FastStartForum forum = WriteForum("MID.FOR", lines);
    int top = 0;
    while (forum.offsets[top] < 20LL * kSegmentTextBytes || lines[top].rfind("-----", 0) != 0) {
        ++top;
    }
    ReadingPosition position = PositionAt(forum, top);
    Window w;
    OpenForFastStart(*w, forum.path);
    ASSERT_EQ(FastStart(*w, &position), FastStartResult::Started);
    w->AnalysisState = kAnalysisBackground;
    ReadResult last = RunAnalysis(*w);
    EXPECT_EQ(last, ReadResult::ReadAgain);
    // OnAnalysed prepares the second read itself, so RunAnalysis follows with nothing set in
    // between. No box may appear, since the forum does fit when read from its start.
    ASSERT_EQ(OnAnalysed(*w, last), AnalysedOutcome::ReadAgain);
    EXPECT_EQ(RunAnalysis(*w), ReadResult::Finished);
    ExpectWholeAndInFileOrder(*w, forum);
    EXPECT_TRUE(w.ui.errors.empty());
}

TEST(FastStart, PartReadFirstThatDoesNotJoinTheHeadIsReadAgainWhole) {
    // The stored line number is too high for the stored byte offset (lines
    // were removed above it): the head reaches the offset with fewer lines.
    FastStartForum forum = WriteForum("MOVED.FOR", ForumLines("MOVED", 100, 8));
    const int top = HeaderAtOrAfter(forum, 700);
    ReadingPosition position = PositionAt(forum, top);
    position.TopAppLine = static_cast<int16_t>(top + 3);
    Window w;
    OpenForFastStart(*w, forum.path);
    ASSERT_EQ(FastStart(*w, &position), FastStartResult::Started);
    w->AnalysisState = kAnalysisBackground;
    ReadResult last = RunAnalysis(*w);
    EXPECT_EQ(last, ReadResult::ReadAgain);
    ASSERT_EQ(OnAnalysed(*w, last), AnalysedOutcome::ReadAgain);
    EXPECT_EQ(w->AnalysisState.load(), kAnalysisFullRead);
    EXPECT_EQ(RunAnalysis(*w), ReadResult::Finished);
    ExpectWholeAndInFileOrder(*w, forum);
}

TEST(FastStart, TailThatFillsTheLineTableStillGetsItsHeadAndIsTooBig) {
    std::vector<std::string> lines = ForumLines("HUGE", 1700, 8); // 17 000 lines
    FastStartForum forum = WriteForum("HUGE.FOR", lines);
    // The tail has 7 000 lines but only 5 799 places, from 10 000 to 15 798, so it fills the table
    // by itself. The head must still be read before TooBig is returned.
    const int top = HeaderAtOrAfter(forum, 10000);
    ReadingPosition position = PositionAt(forum, top);
    Window w;
    OpenForFastStart(*w, forum.path);
    ASSERT_EQ(FastStart(*w, &position), FastStartResult::Started);
    w->AnalysisState = kAnalysisBackground;
    EXPECT_EQ(RunAnalysis(*w), ReadResult::TooBig);
    EXPECT_EQ(w->FirstLine, 0);
    EXPECT_EQ(w->LineCount, kMaxUsableLines);
    for (int line : {0, top - 1, top, kMaxUsableLines - 1}) {
        EXPECT_EQ(std::string(LineText(*w, line)), lines[line]) << line;
    }
}

TEST(FastStart, RefusesPositionsThatCannotHoldAnAppend) {
    FastStartForum forum = WriteForum("REFUSE.FOR", ForumLines("REFUSE", 50, 5));
    const int top = HeaderAtOrAfter(forum, 100);
    struct Case {
        const char* name;
        ReadingPosition position;
    };
    std::vector<Case> cases;
    // Each case copies this usable position and spoils one field, so a refusal comes from that
    // field.
    ReadingPosition good = PositionAt(forum, top);
    ReadingPosition noDate = good;
    noDate.TopAppDate[0] = '\0';
    ReadingPosition wrongDate = good;
    std::snprintf(wrongDate.TopAppDate, sizeof wrongDate.TopAppDate, "99:99:99 on 99/99/99");
    ReadingPosition pastEnd = good;
    pastEnd.TopAppByte = 10'000'000;
    ReadingPosition lineZeroElsewhere = good;
    lineZeroElsewhere.TopAppLine = 0;
    cases = {{"no date", noDate},
             {"date not on the line", wrongDate},
             {"byte past the end", pastEnd},
             {"line 0 at a later byte", lineZeroElsewhere}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        OpenForFastStart(*w, forum.path);
        EXPECT_EQ(FastStart(*w, &c.position), FastStartResult::Failed);
        // A refusal leaves the window as Open left it, with the file open and no lines, and must
        // not disturb the full load that follows.
        EXPECT_TRUE(w->FileHandle);
        EXPECT_EQ(w->LineCount, 0);
        EXPECT_EQ(ReadWhole(*w, forum.path), ReadResult::Finished);
        EXPECT_EQ(LoadedLines(*w), forum.lines);
    }
}

TEST(FastStart, ShownAppendIsMeasuredAgainWhenTheReadCompletes) {
    // An append much longer than one segment, with one more append after it.
    std::vector<std::string> lines = ForumLines("LONGAPP", 40, 3);
    const int top = static_cast<int>(lines.size());
    lines.push_back(testing::Header("LONGAPP", 77));
    lines.push_back("Subject: long");
    // 1 200 lines take about 59 000 bytes, so one segment cannot hold the append up to the next
    // header.
    for (int i = 0; i < 1200; ++i) {
        lines.push_back("A long append keeps going for a while, line " + std::to_string(i));
    }
    const int next = static_cast<int>(lines.size());
    lines.push_back(testing::Header("LONGAPP", 78));
    lines.push_back("Subject: after");
    FastStartForum forum = WriteForum("LONGAPP.FOR", lines);
    ReadingPosition position = PositionAt(forum, top);

    Window w;
    w->OneAppend = 1;
    OpenForFastStart(*w, forum.path);
    ASSERT_EQ(FastStart(*w, &position), FastStartResult::Started);
    HeaderPrefixes(*w);
    w->AnalysisState = kAnalysisBackground;
    // What the window does right after the fast start: the append is cut
    // off at what was read, so it looks like the last one.
    w->TopLine = top + 1;
    GotoAppend(*w, true, false);
    ASSERT_EQ(w->AppStart, top);
    EXPECT_EQ(w->AppEnd, w->LineCount);
    EXPECT_EQ(w->MessageText, kLastAppend);

    ReadResult last = RunAnalysis(*w);
    EXPECT_EQ(OnAnalysed(*w, last), AnalysedOutcome::Completed);
    EXPECT_EQ(w->AppStart, top);
    EXPECT_EQ(w->AppEnd, next);
    EXPECT_EQ(w->MessageText, "");
}

} // namespace
} // namespace browser
