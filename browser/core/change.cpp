#include "browser/core/change.h"

#include "browser/core/findline.h"
#include "browser/core/navigation.h"
#include "browser/core/position.h"
#include "browser/core/prefixes.h"
#include "browser/core/reader.h"
#include "browser/core/references.h"
#include "browser/core/settings.h"
#include "browser/core/ui_sink.h"
#include "platform/codepage.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace browser {

namespace {

constexpr std::size_t kTargetPrefixLength = 255;
constexpr std::size_t kTargetDateLength = 128;
constexpr int kCallerChoseTopLine = -1; // PositionedTopLine after a failed positioning

// One positioning.  When the forum is not read to its end yet (right after a
// fast start), messages are held back and every result that a search of the
// unread part could change marks the positioning as uncertain.
struct Positioning {
    explicit Positioning(BrowserWindowData& shownWindow) : window(shownWindow) {}

    BrowserWindowData& window;
    bool partial = false;
    bool uncertain = false;
    std::vector<std::string> held;

    void show(std::string_view text) {
        if (partial) {
            held.emplace_back(text);
        } else {
            ShowMessage(window, text);
        }
    }
    // A search came back empty handed where unread lines could hold the hit.
    void missed() {
        if (partial) {
            uncertain = true;
        }
    }
    bool messageShown() const {
        return partial ? (!held.empty() ? !held.back().empty() : !window.MessageText.empty())
                       : !window.MessageText.empty();
    }
};

int compareStamps(std::string_view a, std::string_view b) {
    return platform::CompareIgnoringCase(a, b);
}

bool lineContains(const BrowserWindowData& window, int line, const char* text) {
    return line >= window.FirstLine && line < window.LineCount &&
           std::strstr(LineText(window, line), text) != nullptr;
}

// The file differs from the one seen at the last visit.
bool fileChangedSinceLastVisit(const BrowserWindowData& window, const ReadingPosition& record) {
    return compareStamps(window.LastWriteDate, record.LastWriteDate) != 0 ||
           window.LastWriteSize != static_cast<uint32_t>(record.LastWriteSize);
}

int find(const BrowserWindowData& window, std::string_view text, bool backward, int start) {
    int column = -1;
    return FindLine(window, text, true, backward, start, column);
}

int chooseStart(Positioning& context, const ReadingPosition& record, int a, bool quiet) {
    BrowserWindowData& window = context.window;
    // 1. The last viewed append was modified after the newest date seen last
    // time.  An equal date counts only when the file changed since.
    if (lineContains(window, a + 1, window.ModifiedAtPrefix)) {
        std::string stamp =
            StampFromDateText(DateTextAfter(LineText(window, a + 1), window.ModifiedAtPrefix));
        int order = compareStamps(record.LastAppDate, stamp);
        if (order < 0 || (order == 0 && fileChangedSinceLastVisit(window, record))) {
            if (!quiet) {
                context.show(kRepositionedModified);
            }
            return a;
        }
    }
    // 2. The first append after the last viewed one.
    int next = find(window, window.AppendedAtPrefix, false, a + 1);
    if (next >= 0) {
        return next;
    }
    context.missed();
    if (!quiet) {
        context.show(kNoNewAppends);
    }
    return a;
}

int findModified(const BrowserWindowData& window, const ReadingPosition& record, int b) {
    for (int from = b - 1;;) {
        int hit = find(window, window.ModifiedAtPrefix, true, from);
        if (hit < 0) {
            return -1;
        }
        std::string stamp =
            StampFromDateText(DateTextAfter(LineText(window, hit), window.ModifiedAtPrefix));
        if (compareStamps(stamp, record.LastAppDate) >= 0) {
            return hit;
        }
        from = hit - 1;
    }
}

// Found the last viewed append at line found, but not at its old place.
int positionAtMoved(Positioning& context, const ReadingPosition& record, int found, bool inserted) {
    BrowserWindowData& window = context.window;
    int rest = chooseStart(context, record, found, true);
    context.show(inserted ? kPossibleInserted : kPossibleModified);
    int modified = findModified(window, record, found);
    if (modified != -1) {
        context.show(kPositionedAtModified);
        PushReturn(window, rest);
        return modified;
    }
    context.missed();
    if (inserted) {
        context.show(kInsertedNotFound);
        return rest;
    }
    PushReturn(window, rest);
    context.show(kModifiedNotFound);
    return rest;
}

int locateLastViewed(Positioning& context, const ReadingPosition& record) {
    BrowserWindowData& window = context.window;
    // 1.
    HeaderPrefixes(window);
    if (record.TopAppDate[0] == '\0') {
        context.show(kCouldNotFindLastPosition);
        return 0;
    }

    // 2. The beginning of the last viewed append's header line.
    std::string target(window.AppendedAtPrefix,
                       strnlen(window.AppendedAtPrefix, kTargetPrefixLength));
    target += ' ';
    target.append(record.TopAppDate, strnlen(record.TopAppDate, kTargetDateLength));

    // 3. The forum still reaches the remembered line.
    int topLine = record.TopAppLine;
    if (topLine < window.LineCount) {
        if (lineContains(window, topLine, target.c_str())) {
            context.show("");
            return chooseStart(context, record, topLine, false);
        }
        int forward = find(window, target, false, topLine + 1);
        if (forward >= 0) {
            return positionAtMoved(context, record, forward, true);
        }
        int64_t shrink = int64_t{record.LastWriteSize} - int64_t{window.LastWriteSize};
        if (shrink > record.LastWriteSize / 5) {
            context.show(kPruned);
        }
        int backward = find(window, target, true, topLine - 1);
        if (backward < 0) {
            context.missed();
            context.show(kCouldNotFindLastPosition);
            return -1;
        }
        return positionAtMoved(context, record, backward, false);
    }

    // 4. The forum has fewer lines than before.
    int backward = find(window, target, true, window.LineCount - 1);
    if (backward < 0) {
        context.missed();
        context.show(kCouldNotFindLastPosition);
        return -1;
    }
    context.show(kLocatedAfterPruning);
    return chooseStart(context, record, backward, false);
}

// The view is still where the positioning (or, when it failed, the caller:
// the first line, or the first line read after the fast start) put it.
bool viewUnmoved(const BrowserWindowData& window) {
    if (window.PositionedTopLine != kCallerChoseTopLine) {
        return window.TopLine == window.PositionedTopLine;
    }
    return window.TopLine == 0 ||
           (window.pReadPos && window.TopLine == window.pReadPos->TopAppLine);
}

} // namespace

int PositionAtLastViewed(BrowserWindowData& window) {
    // Without the profile file no reading positions are kept: the caller
    // chooses the top line and nothing is said.
    if (!window.pReadPos || !ForaProfile().isOpen()) {
        return 0;
    }
    Positioning context(window);
    context.partial = window.AnalysisState != kAnalysisIdle;
    if (window.RepositionPending) {
        // What a positioning on part of the forum pushed goes again.
        window.RefDepth = std::min(window.RefDepth, window.RefDepthBeforePositioning);
    }
    window.RepositionPending = 0;
    window.RefDepthBeforePositioning = window.RefDepth;

    // 1.
    int line = locateLastViewed(context, *window.pReadPos);
    if (context.uncertain) {
        // Judged on part of the forum only: say nothing yet and decide again
        // when the whole forum is in.  What the message line said before
        // this load does not stay.
        window.RepositionPending = 1;
        ShowMessage(window, "");
    } else {
        for (const std::string& text : context.held) {
            ShowMessage(window, text);
        }
    }
    if (line == -1) {
        window.PositionedTopLine = kCallerChoseTopLine;
        return 0;
    }

    // 2 and 3: one-append view, the append holding line + 1 at the top.
    window.OneAppend = 1;
    window.TopLine = line + 1;
    bool quiet = context.uncertain || !window.MessageText.empty();
    GotoAppend(window, true, quiet);
    window.PositionedTopLine = window.TopLine;
    return 1;
}

int CompleteDeferredPositioning(BrowserWindowData& window) {
    if (!window.RepositionPending || window.AnalysisState != kAnalysisIdle) {
        return 0;
    }
    if (!viewUnmoved(window)) {
        window.RepositionPending = 0;
        return 0; // the user has moved on
    }
    if (PositionAtLastViewed(window) == 0) {
        window.TopLine = window.FirstLine;
    }
    return 1;
}

int LocateLastViewed(BrowserWindowData& window, const ReadingPosition& record) {
    Positioning context(window);
    return locateLastViewed(context, record);
}

int ChooseStart(BrowserWindowData& window, const ReadingPosition& record, int a, bool quiet) {
    Positioning context(window);
    return chooseStart(context, record, a, quiet);
}

int FindModified(const BrowserWindowData& window, const ReadingPosition& record, int b) {
    return findModified(window, record, b);
}

} // namespace browser
