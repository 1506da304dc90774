#pragma once
// The per-window record of a browse window: its settings, the loaded forum
// (text segments and line table), the view and navigation state, the find and
// mark state, the reference return stack and the reading position.  The
// window program owns one per browse window; the core functions work on it.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace browser {

class UiSink;

// ---------------------------------------------------------------------------
// Limits of the forum model.

inline constexpr int kSegmentTextBytes = 32768;             // text per segment
inline constexpr int kSegmentBytes = kSegmentTextBytes + 1; // plus a closing NUL
inline constexpr int kSegmentSlots = 40;                    // SegSel entries
inline constexpr int kMaxSegments = 39;                     // slots ever filled
inline constexpr int kMaxLineSlots = 15800;                 // LineTable entries
inline constexpr int kMaxUsableLines = kMaxLineSlots - 1;   // lines a full table keeps

inline constexpr int kFileNameSize = 256; // FileName: 255 characters and NUL
inline constexpr int kSearchTextSize = 256;
inline constexpr int kFoundTextSize = 264;
inline constexpr int kStampSize = 13;        // 12-digit stamp and NUL
inline constexpr int kForumNamePartMax = 79; // forum name part taken from a header

// "----- " + forum name part + "appended at" (and the "..... "/"modified at"
// twin): sized for the longest name part a header can give, plus NUL.
inline constexpr int kPrefixLeadLength = 6;   // "----- " or "..... "
inline constexpr int kPrefixTrailLength = 11; // "appended at" or "modified at"
inline constexpr int kPrefixSize = kPrefixLeadLength + kForumNamePartMax + kPrefixTrailLength + 1;

inline constexpr int kRefStackGrowth = 20; // RefStackSize at creation and per growth

// AnalysisState values.
inline constexpr int kAnalysisIdle = 0;
inline constexpr int kAnalysisBackground = 1; // reading the rest after a fast start
inline constexpr int kAnalysisFullRead = 2;   // full read before positioning

// ---------------------------------------------------------------------------
// Settings of a browse window: a fixed 298-byte record (the process keeps one
// as defaults, every window a copy; the profile keeps it under its keys).

#pragma pack(push, 2)
struct WindowSettings {
    int16_t x = 0;
    int16_t y = 0;
    int16_t cx = 0;
    int16_t cy = 0;
    int16_t WindowState = 0; // 0 normal, 1 minimised, 2 maximised
    uint16_t Flags = 8;      // kFlag* bits below
    int16_t PlainFg = 1;
    int16_t PlainBg = 0;
    int16_t MarkedFg = 9;
    int16_t MarkedBg = 15;
    int16_t MessageFg = 7;
    int16_t MessageBg = 2;
    int16_t HeaderFg = 9;
    int16_t HeaderBg = 0;
    int16_t FontFamily = 0;
    int16_t FontSize = 2;
    int16_t FontAttrs = 0;                    // 1 italic, 2 underscore, 16 strike-out, 32 bold
    int32_t SubjectDlgRect[4] = {0, 0, 0, 0}; // left, bottom, right, top
    int16_t StartList = 0; // 1: a window without a file opens the registered fora list
    int16_t AutoRefreshAvail = 0;
    int16_t AutoRefreshRegistered = 0;
    char EditorSpec[80] = {};
    char AppendDir[80] = {};
    char ForaDir[80] = {};
    int16_t ConnectionType = 1; // 1 relay library, 0 communications package
};
#pragma pack(pop)
static_assert(sizeof(WindowSettings) == 298, "WindowSettings is a 298-byte record");

inline constexpr uint16_t kFlagLineNumbers = 1;
inline constexpr uint16_t kFlagHideEmptyMessage = 2;
inline constexpr uint16_t kFlagNoBeep = 4;
inline constexpr uint16_t kFlagScrollAcrossAppends = 8;
inline constexpr uint16_t kFlagNewForumOnLastAppend = 16;

// ---------------------------------------------------------------------------
// Reading position of a forum (one per window, and one per entry of the
// registered fora table).

inline constexpr int kReadPosNameSize = 50; // application name: 49 characters and NUL
inline constexpr int kReadPosPathSize = 80;
inline constexpr int kTopAppDateSize = 22;
inline constexpr int kReadPosStampSize = 14;

struct ReadingPosition {
    char Name[kReadPosNameSize] = {};
    char Path[kReadPosPathSize] = {};
    int32_t TopAppByte = 0;
    int16_t TopAppLine = 0;
    int16_t NextAppLine = 0;
    char TopAppDate[kTopAppDateSize] = {};
    char LastAppDate[kReadPosStampSize] = {};
    char LastWriteDate[kReadPosStampSize] = {};
    int32_t LastWriteSize = 0;
    int16_t IsLastAppend = 0;
    int16_t Viewed = 0; // registered fora table only
};

// ---------------------------------------------------------------------------
// The open forum file of a window (owned by the reader).

struct ForumFile;
struct ForumFileCloser {
    void operator()(ForumFile* file) const;
};
using ForumFileHandle = std::unique_ptr<ForumFile, ForumFileCloser>;

// One text segment: kSegmentBytes bytes, lines NUL-terminated in place.
using TextSegment = std::unique_ptr<char[]>;

// Where the reader stands in the file, beyond FirstLine/NextLine/CurSeg.  A
// fast start reads the tail of the file first (from TailByte, into segment
// slots from TailFirstSeg up) and then the head from the start of the file.
struct ReaderProgress {
    int64_t ReadOffset = 0;        // file offset of the next byte to read
    int64_t SegmentFileOffset = 0; // file offset of the first byte of the segment being filled
    int64_t TailByte = -1;         // file offset of line FirstLine after a fast start; -1 none
    int TailFirstSeg = -1;         // segment slots holding the tail
    int TailLastSeg = -1;
    bool HeadPhase = false;           // the tail is in; the head is being read
    bool TailTruncated = false;       // the tail filled the line table before the end of file
    bool SkipLeadingLineFeed = false; // the last segment ended in the CR of a CR LF
};

// ---------------------------------------------------------------------------

struct BrowserWindowData {
    BrowserWindowData();
    ~BrowserWindowData();
    BrowserWindowData(const BrowserWindowData&) = delete;
    BrowserWindowData& operator=(const BrowserWindowData&) = delete;

    WindowSettings settings;

    // Where this window shows its messages, boxes and questions; never null
    // in practice (a window sets it at creation; without one nothing is shown).
    UiSink* Ui = nullptr;

    ForumFileHandle FileHandle; // open forum file; empty when closed

    int LinesShown = 0;  // LineCount - FirstLine; 0 = no file loaded
    int LongestLine = 0; // characters
    char FileName[kFileNameSize] = {};

    // Find state.
    char SearchText[kSearchTextSize] = {};
    int CurLine = 0;
    int MatchColumn = 0;
    int SearchLine = 0;
    char FoundText[kFoundTextSize] = {};
    int32_t FoundRight = 0;
    int32_t FoundLeft = 0;
    int32_t FoundBaseline = 0;
    int FoundShown = 0;
    int LastFindOk = 0;
    int FindNextPending = 0;
    int CaseSensitive = 0;
    int SearchAllAppends = 1;
    int ReverseSearch = 0;
    int KeepSearchText = 0;

    // View.
    int HorzRange = 0;
    int TopMax = 0;
    int TopMin = 0;
    int HorzPos = 1;
    int TopLine = 1;
    int CharWidth = 0;      // CharAdvance rounded: the margin left of the text
    double CharAdvance = 0; // the font's advance of one character, in fractional pixels
    int LineHeight = 0;
    int Descender = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    int TextWidth = 0;

    // Reader.  While the analysis worker reads (AnalysisState not 0) it
    // changes FirstLine, LineCount, LinesShown and LongestLine only while
    // holding ReaderLock; the window thread holds it to read them then.
    std::mutex ReaderLock;
    int FirstLine = 0;
    int LineCount = 0;
    int NextLine = 0;
    int PartialLength = 0;

    // Navigation.
    int AppStart = 0;
    int AppEnd = 0;
    int OneAppend = 0;

    char AppendedAtPrefix[kPrefixSize] = {1, 0}; // code 1: matches no line
    char ModifiedAtPrefix[kPrefixSize] = {};

    int SubjectsValid = 0;
    int SubjectsBusy = 0;
    int MessageShown = 1;
    std::string MessageText; // what the core last put in the message line

    std::atomic<int> StopSem{0};
    std::atomic<int> AnalysisState{kAnalysisIdle};

    // Marked lines.
    int MarkAnchor = 0;
    int MarkFirst = 0;
    int MarkAtEnd = 0;
    int MarkLast = 0;
    int PointerLine = 0;

    // Reference return stack: RefStack holds RefStackSize entries.
    int RefStackSize = kRefStackGrowth;
    std::vector<int16_t> RefStack;
    int RefDepth = 0;

    // Positioning at the last viewed append made before the whole forum was
    // read: it is made again on the whole forum once the read is complete,
    // when the view is still where it was put (PositionedTopLine).
    int RepositionPending = 0;
    int PositionedTopLine = 0;
    int RefDepthBeforePositioning = 0;

    // The read of this forum was stopped before the rest of the file was in
    // (a new load or the window's end came first): the file's newest date and
    // the shown append's end are not known, so no reading position is saved.
    int ReadStoppedEarly = 0;

    char LastWriteDate[kStampSize] = {};
    uint32_t LastWriteSize = 0;

    std::unique_ptr<ReadingPosition> pReadPos;

    // Text segments, in file order once the forum is whole.
    std::array<TextSegment, kSegmentSlots> SegSel;
    std::array<int, kSegmentSlots> SegUsed{};
    int CurSeg = 0;
    ReaderProgress Progress;

    std::array<char*, kMaxLineSlots> LineTable{};
};

} // namespace browser
