#include "browser/core/reader.h"

#include "browser/core/bookmark_ring.h"
#include "browser/core/ui_sink.h"
#include "platform/codepage.h"
#include "platform/dosfs.h"
#include "platform/filestamp.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace browser {

struct ForumFile {
    platform::File file;
    // Where the next read of the file starts; -1 when not known (after a
    // failed seek or read).  A file just opened stands at its start.
    int64_t position = 0;
};

void ForumFileCloser::operator()(ForumFile* file) const {
    delete file;
}

namespace {

// Reads up to size bytes at offset; fewer only at the end of the file.
// The reads of a load follow one another, so the file is moved only when
// it does not already stand at offset.
bool ReadAt(ForumFile& forum, int64_t offset, char* buffer, std::size_t size,
            std::size_t& bytesRead) {
    bytesRead = 0;
    if (forum.position != offset) {
        forum.position = -1;
        if (forum.file.seek(offset, platform::SeekOrigin::Begin) != platform::kOk) {
            return false;
        }
        forum.position = offset;
    }
    while (bytesRead < size) {
        std::size_t got = 0;
        if (forum.file.read(buffer + bytesRead, size - bytesRead, got) != platform::kOk) {
            forum.position = -1;
            return false;
        }
        if (got == 0) {
            break;
        }
        bytesRead += got;
        forum.position += static_cast<int64_t>(got);
    }
    return true;
}

void ClearProgress(BrowserWindowData& d) {
    d.Progress = ReaderProgress{};
}

// Every line-table entry the reader wrote lies below this: it writes an
// entry only at NextLine, and after each read LineCount is at least the
// highest NextLine of that read.
int LinesInUse(const BrowserWindowData& d) {
    return std::clamp(std::max(d.LineCount, d.NextLine) + 1, 0, kMaxLineSlots);
}

void ClearLineTable(BrowserWindowData& d) {
    std::fill_n(d.LineTable.begin(), LinesInUse(d), nullptr);
}

ReadResult FreeSegments(BrowserWindowData& d) {
    for (TextSegment& segment : d.SegSel) {
        segment.reset();
    }
    d.SegUsed.fill(0);
    d.CurSeg = 0;
    // The line pointers pointed into the segments just freed.
    ClearLineTable(d);
    return ReadResult::Ok;
}

// A new load of the window: its segments are kept for the text of the next
// file (memory given back and taken again on every load costs more than
// the load's own work on a small forum); nothing in them counts any more.
// The line table is cleared by the rewind that follows.
void ForgetSegments(BrowserWindowData& d) {
    d.SegUsed.fill(0);
    d.CurSeg = 0;
}

ReadResult RewindReader(BrowserWindowData& d) {
    // The lines go with their count, so no entry above it stays behind.
    ClearLineTable(d);
    d.LinesShown = 0;
    d.LongestLine = 0;
    d.FirstLine = 0;
    d.LineCount = 0;
    d.NextLine = 0;
    d.PartialLength = 0;
    ClearProgress(d);
    if (!d.FileHandle) {
        return ReadResult::Finished;
    }
    return ReadResult::Ok;
}

ReadResult CloseForum(BrowserWindowData& d) {
    if (!d.FileHandle) {
        return ReadResult::CannotOpen;
    }
    d.FileHandle.reset();
    return ReadResult::Ok;
}

ReadResult OpenForum(BrowserWindowData& d) {
    d.FileHandle.reset();
    auto forum = std::unique_ptr<ForumFile>(new (std::nothrow) ForumFile);
    if (!forum) {
        return ReadResult::CannotOpen;
    }
    platform::OpenMode mode;
    mode.access = platform::OpenAccess::Read;
    mode.share = platform::ShareMode::DenyNone;
    mode.action = platform::OpenAction::OpenExisting;
    if (platform::OpenFile(d.FileName, mode, forum->file) != platform::kOk) {
        return ReadResult::CannotOpen;
    }
    platform::FileInfo info;
    if (forum->file.queryInfo(info) != platform::kOk) {
        std::strcpy(d.LastWriteDate, platform::kUnknownFileStamp);
        d.LastWriteSize = 0;
        return ReadResult::Empty;
    }
    platform::FormatFileStamp(info.lastWriteLocal, d.LastWriteDate);
    d.LastWriteSize =
        static_cast<uint32_t>(std::min<uint64_t>(info.size, std::numeric_limits<uint32_t>::max()));
    if (info.size == 0) {
        return ReadResult::Empty;
    }
    d.FileHandle = ForumFileHandle(forum.release());
    ForgetSegments(d);
    RewindReader(d);
    return ReadResult::Ok;
}

// After the tail of a fast-started file is in: read the head next, from the
// start of the file into the segment slots from 0 upward.
ReadResult StartHead(BrowserWindowData& d) {
    d.Progress.HeadPhase = true;
    d.Progress.ReadOffset = 0;
    d.Progress.SkipLeadingLineFeed = false;
    d.NextLine = 0;
    d.PartialLength = 0;
    d.CurSeg = -1;
    return ReadResult::Ok;
}

// The head is about to be read into the first slot of the tail: move the
// tail's segments one slot up (their text stays where it is, so no line
// pointer changes).  False when no slot is left above the tail.
bool MakeRoomBelowTail(BrowserWindowData& d) {
    ReaderProgress& p = d.Progress;
    if (p.TailLastSeg + 1 >= kMaxSegments) {
        return false;
    }
    for (int slot = p.TailLastSeg; slot >= p.TailFirstSeg; --slot) {
        d.SegSel[slot + 1] = std::move(d.SegSel[slot]);
        d.SegUsed[slot + 1] = d.SegUsed[slot];
    }
    d.SegUsed[p.TailFirstSeg] = 0;
    p.TailFirstSeg += 1;
    p.TailLastSeg += 1;
    return true;
}

// Finds line ends in one segment's data: the first CR or LF at or after a
// position, in one pass over the bytes (sixteen at a time where the
// processor compares them so).
class LineEndScanner {
public:
    LineEndScanner(const char* data, int end) : data_(data), end_(end) {}

    // Position of the first CR or LF at or after from; end when none.
    int Next(int from) const {
        const char* at = data_ + from;
        const char* end = data_ + end_;
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        for (; end - at >= kScanBlock; at += kScanBlock) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const int ends = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
            if (ends != 0) {
                return static_cast<int>(at - data_) + __builtin_ctz(static_cast<unsigned>(ends));
            }
        }
#endif
        for (; at < end; ++at) {
            if (*at == '\r' || *at == '\n') {
                return static_cast<int>(at - data_);
            }
        }
        return end_;
    }

private:
    static constexpr std::ptrdiff_t kScanBlock = 16;

    const char* data_;
    int end_;
};

enum class SplitStop { Unfinished, TableFull, Joined };

ReadResult ReadSegment(BrowserWindowData& d) {
    // Step 1: nothing to read without an open file.
    if (!d.FileHandle) {
        return ReadResult::Finished;
    }
    ReaderProgress& p = d.Progress;

    // The head of a fast-started file must not run into the tail's slots.
    if (p.HeadPhase && d.CurSeg == p.TailFirstSeg && !MakeRoomBelowTail(d)) {
        return ReadResult::ReadAgain;
    }

    // Step 2: a new segment.  The part read first that runs out of slots
    // may still fit when the file is read from its start.
    const bool inTailPhase = p.TailByte >= 0 && !p.HeadPhase && d.FirstLine != 0;
    if (inTailPhase && d.CurSeg >= kMaxSegments) {
        return ReadResult::ReadAgain;
    }
    if (d.CurSeg < 0 || d.CurSeg >= kMaxSegments) {
        d.FileHandle.reset();
        return ReadResult::OutOfMemory;
    }
    // A segment this window kept from an earlier load, or a new one.
    TextSegment segment = std::move(d.SegSel[d.CurSeg]);
    if (!segment) {
        segment.reset(new (std::nothrow) char[kSegmentBytes]);
    }
    if (!segment) {
        d.FileHandle.reset();
        return ReadResult::OutOfMemory;
    }
    char* seg = segment.get();

    // Step 3: the unfinished line first, then as much of the file as fits.
    const int partial = d.PartialLength;
    if (partial > 0) {
        std::memcpy(seg, d.LineTable[d.NextLine], static_cast<std::size_t>(partial));
    }
    const std::size_t asked = static_cast<std::size_t>(kSegmentTextBytes - partial);
    std::size_t n = 0;
    if (!ReadAt(*d.FileHandle, p.ReadOffset, seg + partial, asked, n)) {
        return ReadResult::ReadError;
    }
    p.SegmentFileOffset = p.ReadOffset - partial;
    p.ReadOffset += static_cast<int64_t>(n);
    const bool atEnd = n < asked;
    const int end = partial + static_cast<int>(n);
    seg[end] = '\0';
    d.SegSel[d.CurSeg] = std::move(segment);

    // Step 4: split into lines in place.
    int pos = 0;
    if (p.SkipLeadingLineFeed) {
        p.SkipLeadingLineFeed = false;
        if (end > 0 && seg[0] == '\n') {
            pos = 1;
        }
    }
    LineEndScanner scanner(seg, end);
    SplitStop stop = SplitStop::Unfinished;
    int longest = d.LongestLine;
    // Kept in locals while the loop runs: a store into the segment's bytes
    // could otherwise alias them and have them read again on every line.
    char** const lineTable = d.LineTable.data();
    const int firstLine = d.FirstLine;
    int nextLine = d.NextLine;
    for (;;) {
        lineTable[nextLine] = seg + pos;
        nextLine += 1;
        int lineEnd = scanner.Next(pos);
        bool cut = false;
        // A CR that ends the data may have its LF in the next read.
        bool crAtEnd = lineEnd == end - 1 && seg[lineEnd] == '\r' && !atEnd;
        if (lineEnd == end || crAtEnd) {
            if (pos != 0 || end != kSegmentTextBytes || atEnd) {
                break; // the line is unfinished
            }
            // A line longer than a whole segment ends where the segment ends.
            cut = true;
        }
        longest = std::max(longest, lineEnd - pos);
        if (cut) {
            if (crAtEnd) {
                seg[lineEnd] = '\0';
                p.SkipLeadingLineFeed = true;
            }
            pos = end;
        } else {
            const char lineEndChar = seg[lineEnd];
            seg[lineEnd] = '\0';
            pos = lineEnd + 1;
            if (lineEndChar == '\r' && pos < end && seg[pos] == '\n') {
                pos += 1;
            }
        }
        if (nextLine == kMaxLineSlots) {
            stop = SplitStop::TableFull;
            break;
        }
        if (nextLine == firstLine) {
            stop = SplitStop::Joined;
            break;
        }
    }
    d.NextLine = nextLine;

    // The head of the file met the part that was read first: the forum is
    // whole, provided the head ends exactly where that part began.
    if (stop == SplitStop::Joined) {
        d.SegUsed[d.CurSeg] = pos;
        if (p.SegmentFileOffset + pos != p.TailByte) {
            return ReadResult::ReadAgain;
        }
        d.NextLine -= 1;
        d.PartialLength = 0;
        {
            std::lock_guard<std::mutex> publish(d.ReaderLock);
            d.LongestLine = longest;
            d.FirstLine = 0;
            d.LinesShown = d.LineCount;
        }
        d.CurSeg += 1;
        const bool truncated = p.TailTruncated;
        p.HeadPhase = false;
        return truncated ? ReadResult::TooBig : ReadResult::Finished;
    }

    // Step 4 end and step 5: NextLine names the unfinished (or last stored) line.
    d.NextLine -= 1;
    const int lineStart = static_cast<int>(d.LineTable[d.NextLine] - seg);
    d.PartialLength = end - lineStart;
    d.SegUsed[d.CurSeg] = lineStart;

    // Step 6: the count of lines.
    const bool linesWereShown = d.LinesShown != 0;
    bool moreLines = false;
    {
        std::lock_guard<std::mutex> publish(d.ReaderLock);
        d.LongestLine = longest;
        if (d.NextLine > d.LineCount) {
            d.LineCount = d.NextLine;
            moreLines = true;
        }
        d.LinesShown = d.LineCount - d.FirstLine;
    }
    if (moreLines && linesWereShown) {
        UiOf(d).ShowStatus(FormatNumbers("Line %6d (of %6d)", d.TopLine + 1, d.LineCount));
    }
    const bool inTail = inTailPhase;
    if (inTail) {
        p.TailLastSeg = d.CurSeg;
    }

    // Step 7: the result.
    ReadResult result = ReadResult::Ok;
    if (stop == SplitStop::TableFull) {
        if (inTail) {
            // The head still gets its slots; the forum stays too big.
            p.TailTruncated = true;
            result = StartHead(d);
        } else {
            result = ReadResult::TooBig;
        }
    } else if (atEnd) {
        if (d.FirstLine != 0) {
            if (p.HeadPhase) {
                // The head ended before it reached the part read first.
                return ReadResult::ReadAgain;
            }
            result = StartHead(d);
        } else {
            result = ReadResult::Finished;
        }
    }

    // Step 8.
    d.CurSeg += 1;
    return result;
}

} // namespace

ReadResult Reader(BrowserWindowData& window, int mode) {
    ProcessBookmarkRing().Clear();
    switch (static_cast<ReaderMode>(mode)) {
    case ReaderMode::Open:
        return OpenForum(window);
    case ReaderMode::Free:
        return FreeSegments(window);
    case ReaderMode::ReadSegment:
        return ReadSegment(window);
    case ReaderMode::Rewind:
        return RewindReader(window);
    case ReaderMode::Close:
        return CloseForum(window);
    }
    return ReadResult::BadMode;
}

FastStartResult FastStart(BrowserWindowData& d, const ReadingPosition* position) {
    platform::ToUpperInPlace(d.FileName, platform::ProcessCodePage());
    if (position == nullptr || position->TopAppDate[0] == '\0' || !d.FileHandle) {
        return FastStartResult::Failed;
    }
    const int64_t offset = position->TopAppByte;
    const int line = position->TopAppLine;
    // A start at line 0 is a start at byte 0 and the other way round; the
    // line needs a slot below the table's end; the byte must lie in the file.
    if (offset < 0 || line < 0 || line >= kMaxUsableLines || (offset == 0) != (line == 0) ||
        static_cast<uint64_t>(offset) >= d.LastWriteSize) {
        return FastStartResult::Failed;
    }
    // Leave the head of the file free slots below; a tail that would have
    // no slot of its own is read with the rest instead.
    const int reserved = offset == 0 ? 0 : static_cast<int>(offset / kSegmentTextBytes) + 1;
    if (reserved >= kMaxSegments) {
        return FastStartResult::Failed;
    }
    d.CurSeg = reserved;
    d.FirstLine = d.LineCount = d.NextLine = line;
    d.PartialLength = 0;
    d.Progress = ReaderProgress{};
    d.Progress.ReadOffset = offset;
    d.Progress.TailByte = offset;
    d.Progress.TailFirstSeg = reserved;
    d.Progress.TailLastSeg = reserved;

    ReadResult result = Reader(d, ReaderMode::ReadSegment);
    if ((result == ReadResult::Ok || result == ReadResult::Finished) && line < d.LineCount &&
        std::strstr(LineText(d, line), position->TopAppDate) != nullptr) {
        return FastStartResult::Started;
    }
    Reader(d, ReaderMode::Free);
    if (!d.FileHandle) {
        OpenForum(d);
    }
    Reader(d, ReaderMode::Rewind);
    return FastStartResult::Failed;
}

uint32_t FileStamp(std::string_view path, char (&stamp)[kStampSize]) {
    return platform::FileStamp(path, stamp);
}

const char* LineText(const BrowserWindowData& d, int line) {
    if (line < d.FirstLine || line >= d.LineCount || line < 0 || line >= kMaxLineSlots ||
        d.LineTable[line] == nullptr) {
        return "";
    }
    return d.LineTable[line];
}

} // namespace browser
