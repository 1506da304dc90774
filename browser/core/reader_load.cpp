#include "browser/core/reader_load.h"

#include "browser/core/findline.h"
#include "browser/core/navigation.h"
#include "browser/core/position.h"
#include "browser/core/prefixes.h"
#include "browser/core/ui_sink.h"
#include "browser/core/view.h"
#include "platform/codepage.h"

#include <cstring>
#include <new>
#include <string>

namespace browser {

namespace {

constexpr int kNotEnoughMemoryId = 1;

void SetTextWidth(BrowserWindowData& d) {
    d.TextWidth = TextWidthOf(d);
}

void ClearFindMarkAndReferences(BrowserWindowData& d) {
    d.LastFindOk = 0;
    d.FoundShown = 0;
    d.FindNextPending = 0;
    d.MarkAnchor = 0;
    d.MarkFirst = 0;
    d.MarkAtEnd = 0;
    d.MarkLast = 0;
    d.PointerLine = 0;
    d.SubjectsValid = 0;
    d.RefDepth = 0;
}

void ShowPathError(BrowserWindowData& d, std::string_view format) {
    UiOf(d).ShowError(FormatText(format, d.FileName));
}

void RefreshViewMode(BrowserWindowData& d) {
    SetOneAppendView(d, d.OneAppend != 0);
}

// After the rest of a fast-started forum is in: the shown append may run on
// past the part that was read first.
void RecomputeShownAppend(BrowserWindowData& d) {
    if (!d.OneAppend) {
        return;
    }
    const char* start = LineText(d, d.AppStart);
    if (std::strstr(start, d.AppendedAtPrefix) == nullptr) {
        int column = -1;
        int header = FindLine(d, d.AppendedAtPrefix, true, true, d.AppStart, column);
        d.AppStart = header >= 0 ? header : d.FirstLine;
    }
    RecomputeAppendEnd(d);
    if (d.MessageText == kLastAppend && d.AppEnd != d.LineCount) {
        ShowMessage(d, "");
    }
}

} // namespace

LoadStart BeginLoad(BrowserWindowData& d, std::string_view path, bool commandLineEndsInBackslash) {
    // Step 2: the forum shown so far keeps its reading position; then the
    // new file name, upper case.
    SavePosition(d);
    d.ReadStoppedEarly = 0;
    std::size_t length = std::min(path.size(), sizeof d.FileName - 1);
    std::memcpy(d.FileName, path.data(), length);
    d.FileName[length] = '\0';
    platform::ToUpperInPlace(d.FileName, platform::ProcessCodePage());
    UiOf(d).ShowStatus("Loading...");

    // Step 3: open it.
    ReadResult opened = Reader(d, ReaderMode::Open);
    if (opened != ReadResult::Ok) {
        if (opened == ReadResult::Empty) {
            ShowPathError(d, "File %s is empty!");
        } else if (commandLineEndsInBackslash || d.settings.ForaDir[0] != '\0') {
            UiOf(d).PostCommand(kCmdViewAnotherFile);
        } else {
            ShowPathError(d, "File %s does not exist or is not accessible!");
        }
        // Nothing is loaded now: the text of the forum shown before goes,
        // so that it is neither shown nor saved under the new file name.
        Reader(d, ReaderMode::Close);
        Reader(d, ReaderMode::Free);
        Reader(d, ReaderMode::Rewind);
        d.TopLine = 0;
        return LoadStart::NotLoaded;
    }

    // Step 4: nothing found, marked or followed yet in this file.
    ClearFindMarkAndReferences(d);

    // Steps 5 and 6: the reading position of this forum.
    d.pReadPos.reset(new (std::nothrow) ReadingPosition);
    if (!d.pReadPos) {
        UiOf(d).ShowStringMessage(kNotEnoughMemoryId, nullptr);
        Reader(d, ReaderMode::Close);
        return LoadStart::NotLoaded;
    }
    const bool stored = ReadPosition(d.FileName, *d.pReadPos) == 1;
    FastStartResult fast = FastStart(d, stored ? d.pReadPos.get() : nullptr);

    // Step 7: read it all first.
    if (fast != FastStartResult::Started) {
        ShowMessage(d, kFullLoadNotice);
        d.AnalysisState = kAnalysisFullRead;
        return LoadStart::FullRead;
    }

    // Step 8: the top append is in; the prefixes come from what was read.
    HeaderPrefixes(d);
    SetTextWidth(d);
    d.AnalysisState = kAnalysisBackground;
    d.TopLine = 0;
    return LoadStart::FastStarted;
}

ReadResult RunAnalysis(BrowserWindowData& d, const std::function<void(ReadResult)>& firstChunk) {
    ReadResult result = ReadResult::Ok;
    if (d.AnalysisState.load() == kAnalysisFullRead) {
        result = Reader(d, ReaderMode::ReadSegment);
        if (firstChunk) {
            firstChunk(result);
        }
    }
    while (result == ReadResult::Ok) {
        if (d.StopSem.load() != 0) {
            break;
        }
        result = Reader(d, ReaderMode::ReadSegment);
    }
    return result;
}

void OnFirstChunk(BrowserWindowData& d) {
    SetTextWidth(d);
    d.TopLine = d.FirstLine;
    HeaderPrefixes(d);
}

AnalysedOutcome OnAnalysed(BrowserWindowData& d, ReadResult last) {
    Reader(d, ReaderMode::Close);
    if (d.StopSem.load() != 0) {
        // Stopped with more to read, before the part read first reached the
        // end of the file (in the head of a fast-started file it has).
        d.ReadStoppedEarly = last == ReadResult::Ok && !d.Progress.HeadPhase ? 1 : 0;
        d.StopSem = 0;
        d.AnalysisState = kAnalysisIdle;
        return AnalysedOutcome::Stopped;
    }

    // The part read first did not join the rest: read the file again whole.
    if (last == ReadResult::ReadAgain) {
        if (Reader(d, ReaderMode::Open) == ReadResult::Ok) {
            // Lines found, marked or pushed on the return stack so far were
            // numbered by the part read first: they go, as at a new load.
            ClearFindMarkAndReferences(d);
            d.RepositionPending = 0;
            d.TopLine = 0;
            d.AnalysisState = kAnalysisFullRead;
            ShowMessage(d, kFullLoadNotice);
            return AnalysedOutcome::ReadAgain;
        }
        Reader(d, ReaderMode::Free);
        Reader(d, ReaderMode::Rewind);
        ShowPathError(d, "Unexpected Error reading file %s!");
    } else if (last == ReadResult::OutOfMemory) {
        ShowPathError(d, "Not enough memory reading file %s!");
    } else if (last == ReadResult::TooBig) {
        ShowPathError(d, "File %s is too big!");
    } else if (last != ReadResult::Ok && last != ReadResult::Finished) {
        ShowPathError(d, "Unexpected Error reading file %s!");
    }
    SetTextWidth(d);

    const int state = d.AnalysisState.load();
    d.AnalysisState = kAnalysisIdle;
    d.StopSem = 0;
    // The prefixes are those of the last header of the whole forum.
    HeaderPrefixes(d);
    if (state == kAnalysisFullRead) {
        return AnalysedOutcome::PositionNow;
    }
    RecomputeShownAppend(d);
    return AnalysedOutcome::Completed;
}

LoadOutcome LoadForumNow(BrowserWindowData& d, std::string_view path,
                         const std::function<bool(BrowserWindowData&, PositionPoint)>& position) {
    LoadOutcome outcome;
    outcome.start = BeginLoad(d, path);
    if (outcome.start == LoadStart::NotLoaded) {
        return outcome;
    }
    if (outcome.start == LoadStart::FastStarted) {
        if (!position || !position(d, PositionPoint::AfterFastStart)) {
            d.TopLine = 0;
        }
        RefreshViewMode(d);
    }
    for (;;) {
        ReadResult last = RunAnalysis(d, [&d](ReadResult) {
            OnFirstChunk(d);
            RefreshViewMode(d);
        });
        outcome.last = last;
        AnalysedOutcome analysed = OnAnalysed(d, last);
        if (analysed == AnalysedOutcome::ReadAgain) {
            continue;
        }
        if (analysed == AnalysedOutcome::PositionNow) {
            if (!position || !position(d, PositionPoint::AfterFullRead)) {
                d.TopLine = d.FirstLine;
            }
            RefreshViewMode(d);
        } else if (analysed == AnalysedOutcome::Completed && position &&
                   position(d, PositionPoint::AfterBackground)) {
            RefreshViewMode(d);
        }
        return outcome;
    }
}

} // namespace browser
