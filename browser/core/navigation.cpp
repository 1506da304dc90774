/*
 * Moves a browse window through its loaded lines by searching for the append header prefix and
 * changing TopLine. In one-append view it also keeps AppStart and AppEnd, the first line of the
 * shown append and the line after its last. Backward moves end in GotoAppend, which searches from
 * TopLine - 1, so callers first put TopLine just below the lines where the header may stand. The
 * prefix in AppendedAtPrefix must be set before these searches mean anything.
 */
#include "browser/core/navigation.h"

#include "browser/core/findline.h"
#include "browser/core/prefixes.h"
#include "browser/core/reader.h"
#include "browser/core/ui_sink.h"
#include "browser/core/view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace browser {

namespace {

// The next line after `after` that holds an append header, or LineCount.
int NextHeaderAfter(const BrowserWindowData& d, int after) {
    int column = -1;
    int line = FindLine(d, d.AppendedAtPrefix, true, false, after + 1, column);
    return line >= 0 ? line : d.LineCount;
}

void SayUnlessQuiet(BrowserWindowData& d, bool quiet, std::string_view text) {
    if (!quiet) {
        ShowMessage(d, text);
    }
}

int LineLength(const BrowserWindowData& d, int line) {
    return static_cast<int>(std::strlen(LineText(d, line)));
}

} // namespace

int GotoAppend(BrowserWindowData& d, bool backward, bool quiet) {
    int found = -1;
    if (!backward && d.OneAppend) {
        // The next append begins where the shown one ends.
        found = d.AppEnd < d.LineCount ? d.AppEnd : -1;
    } else {
        int column = -1;
        // Starting one line off TopLine keeps a header that is already at the top from being found
        // again.
        found = backward ? FindLine(d, d.AppendedAtPrefix, true, true, d.TopLine - 1, column)
                         : FindLine(d, d.AppendedAtPrefix, true, false, d.TopLine + 1, column);
    }
    // Nothing has been changed yet at this point, so a failed move leaves TopLine and the shown
    // append as the caller set them.
    if (found < 0) {
        SayUnlessQuiet(d, quiet, kNoMoreAppends);
        return -1;
    }
    d.TopLine = found;
    if (d.OneAppend) {
        d.AppStart = found;
        d.AppEnd = NextHeaderAfter(d, found);
        // Reaching the last append still counts as a successful move; -1 comes with the next
        // attempt.
        if (d.AppEnd == d.LineCount) {
            SayUnlessQuiet(d, quiet, kLastAppend);
        }
    }
    return d.TopLine;
}

int NextAppend(BrowserWindowData& d) {
    int result = GotoAppend(d, false, false);
    // The command is posted in addition to the message GotoAppend has shown, and the result stays
    // -1. A StartList other than 1 leads to the file choice.
    if (result == -1 && (d.settings.Flags & kFlagNewForumOnLastAppend) != 0) {
        UiOf(d).PostCommand(d.settings.StartList == 1 ? kCmdListRegisteredFora
                                                      : kCmdViewAnotherFile);
    }
    return result;
}

int PreviousAppend(BrowserWindowData& d) {
    if (d.LinesShown < 2) {
        return -1;
    }
    if (d.OneAppend) {
        // TopLine may be scrolled down inside the append. With AppStart 100 and TopLine 120, a
        // search from 119 would find header 100 again; from 99 it finds the append before.
        d.TopLine = d.AppStart;
    }
    return GotoAppend(d, true, false);
}

int FollowSubject(BrowserWindowData& d, bool backward) {
    if (d.LinesShown < 2) {
        return -1;
    }
    // Step 1: the current append.
    int start = d.TopLine;
    int end = 0;
    if (d.OneAppend) {
        start = d.AppStart;
        end = d.AppEnd;
    } else {
        int column = -1;
        // Unlike NextHeaderAfter this search includes TopLine, so a header at the very top makes
        // end equal to TopLine.
        end = FindLine(d, d.AppendedAtPrefix, true, false, d.TopLine, column);
        if (end < 0) {
            end = d.LineCount;
        }
    }

    // Step 2: its subject line.
    int column = -1;
    int subjectLine = FindLine(d, kSubjectTag, false, false, start, column);
    if (subjectLine < 0 || subjectLine >= end) {
        if (d.OneAppend) {
            ShowMessage(d, kAppendHasNoSubject);
            return -1;
        }
        // This covers a page whose top line is a header. With the header at 40 and the subject at
        // 41, end is 40 and the hit at 41 is turned down above, so the line below the top is
        // looked at directly.
        const char* next = LineText(d, d.TopLine + 1);
        const char* tag = std::strstr(next, kSubjectTag.data());
        if (d.TopLine + 1 >= d.LineCount || tag == nullptr) {
            ShowMessage(d, kPageHasNoSubject);
            return -1;
        }
        subjectLine = d.TopLine + 1;
        column = static_cast<int>(tag - next);
    }

    // Step 3: the subject text.
    std::string_view subject = LineText(d, subjectLine);
    subject.remove_prefix(static_cast<std::size_t>(column) + kSubjectTag.size());
    while (!subject.empty() && subject.front() == ' ') {
        subject.remove_prefix(1);
    }
    const std::string subjectText(subject);
    const int subjectLength = LineLength(d, subjectLine);

    // Step 4: the next subject line that carries it.
    int hit = subjectLine;
    for (;;) {
        int hitColumn = -1;
        // Each pass starts one line beyond the previous hit, so the loop moves on and ends when
        // FindLine has nothing more.
        hit = FindLine(d, subjectText, true, backward, backward ? hit - 1 : hit + 1, hitColumn);
        if (hit < 0) {
            ShowMessage(d, kNoMoreWithSubject);
            return -1;
        }
        // The subject text may also occur in an append's body or inside a longer subject. A hit
        // counts only if its line holds the subject tag and is not much longer: after a line of 30
        // characters, 34 are accepted and 35 are passed over.
        if (std::strstr(LineText(d, hit), kSubjectTag.data()) != nullptr &&
            LineLength(d, hit) <= subjectLength + kSubjectSlack) {
            break;
        }
    }

    // Step 5: show the append that holds it.
    d.TopLine = hit;
    // TopLine is on the subject line now, so the backward search climbs to the header above it,
    // and in one-append view sets AppStart and AppEnd as well.
    return GotoAppend(d, true, false);
}

void RecomputeAppendEnd(BrowserWindowData& d) {
    d.AppEnd = NextHeaderAfter(d, d.AppStart);
}

void SetOneAppendView(BrowserWindowData& d, bool on) {
    if (!on) {
        // TopLine is left alone, so the full view continues at the line that was on top.
        d.OneAppend = 0;
        d.AppStart = 0;
        d.AppEnd = 0;
        return;
    }
    d.OneAppend = 1;
    int column = -1;
    // The search includes TopLine, so a header on the top line is taken as the start. Lines before
    // the first header form an append of their own, beginning at FirstLine.
    int header = FindLine(d, d.AppendedAtPrefix, true, true, d.TopLine, column);
    d.AppStart = header >= 0 ? header : d.FirstLine;
    d.TopLine = d.AppStart;
    RecomputeAppendEnd(d);
}

void GoToBeginning(BrowserWindowData& d) {
    if (!d.OneAppend) {
        // Keep this call ahead of the use of TopMin; GoToEnd and MakeCurLineVisible read their
        // limits in the same order.
        UpdateScrollAndStatus(d);
        d.TopLine = d.TopMin;
        return;
    }
    // The first "append" is whatever stands before the first header.
    d.TopLine = 0;
    d.AppStart = d.FirstLine;
    d.AppEnd = NextHeaderAfter(d, 0);
}

void GoToEnd(BrowserWindowData& d) {
    if (!d.OneAppend) {
        UpdateScrollAndStatus(d);
        d.TopLine = d.TopMax;
        return;
    }
    // One past the last line, so that the backward search starts on the last line and a header
    // there is found too.
    d.TopLine = d.LineCount;
    GotoAppend(d, true, false);
}

bool GoToLine(BrowserWindowData& d, std::string_view entry) {
    if (entry.empty()) {
        UiOf(d).ShowError(kEnterLineNumber);
        return false;
    }
    // The leading number of the entry (as many digits as it has).
    std::string text(entry);
    // Text without leading digits gives 0, and "12abc" gives 12.
    long number = std::strtol(text.c_str(), nullptr, 10);
    // The upper limit comes first: with no lines loaded it yields -1, which the next step lifts to
    // 0. With 500 lines, 9999 becomes 499.
    number = std::min<long>(number, d.LineCount - 1);
    number = std::max<long>(number, 0);
    d.CurLine = static_cast<int>(number);
    MakeCurLineVisible(d);
    return true;
}

void MakeCurLineVisible(BrowserWindowData& d) {
    // Step 1: in one-append view, show the append that holds the line.
    if (d.OneAppend) {
        // One below CurLine, so that a header on CurLine itself is found. When no header stands at
        // or above the line, it belongs to the text before the first one.
        d.TopLine = d.CurLine + 1;
        if (GotoAppend(d, true, false) < 0) {
            GoToBeginning(d);
        }
    }
    UpdateScrollAndStatus(d);

    // Step 2: whole pages toward the line.
    const int page = std::max(PageLines(d), 1);
    if (d.CurLine < d.TopLine) {
        int pages = (d.TopLine - d.CurLine + page - 1) / page;
        d.TopLine -= pages * page;
    } else if (d.CurLine > d.TopLine + page - 1) {
        int pages = (d.CurLine - (d.TopLine + page - 1) + page - 1) / page;
        d.TopLine += pages * page;
    }
    // The page steps can overshoot either end of the forum. TopMin must not exceed TopMax here, as
    // std::clamp requires.
    d.TopLine = std::clamp(d.TopLine, d.TopMin, d.TopMax);

    // Step 3: the same across, with the found text's left edge.
    if (d.ClientWidth > 0) {
        const int width = d.ClientWidth;
        int pos = d.HorzPos;
        if (d.FoundLeft < pos) {
            pos -= ((pos - d.FoundLeft + width - 1) / width) * width;
        } else if (d.FoundLeft > pos + width - 1) {
            pos += ((d.FoundLeft - (pos + width - 1) + width - 1) / width) * width;
        }
        // A negative HorzRange is taken as 0 so that the clamp limits stay in order.
        d.HorzPos = std::clamp(pos, 0, std::max(d.HorzRange, 0));
    }
}

bool RefreshNeedsReload(BrowserWindowData& d) {
    char stamp[kStampSize] = {};
    FileStamp(d.FileName, stamp);
    // Any difference counts, so a file replaced by one with an earlier date is reloaded too.
    if (std::strcmp(stamp, d.LastWriteDate) != 0) {
        return true;
    }
    ShowMessage(d, kUpToDate);
    return false;
}

} // namespace browser
