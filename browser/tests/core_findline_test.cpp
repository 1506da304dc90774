// The line search: directions, start column, letter case by the code page,
// long lines, and starts outside the loaded lines.

#include "browser/core/findline.h"
#include "browser/core/folded_scan.h"
#include "browser/core/window_data.h"
#include "browser/tests/core_reader_fixture.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace browser {
namespace {

// A window whose lines are the given texts (slots first .. first + n - 1).
class LinesWindow {
public:
    LinesWindow(std::vector<std::string> lines, int first = 0) : lines_(std::move(lines)) {
        data_.FirstLine = first;
        data_.LineCount = first + static_cast<int>(lines_.size());
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            data_.LineTable[first + i] = lines_[i].data();
        }
    }
    const BrowserWindowData& operator*() const { return data_; }

private:
    std::vector<std::string> lines_;
    BrowserWindowData data_;
};

struct FindCase {
    const char* name;
    std::string text;
    bool caseSensitive;
    bool backward;
    int startLine;
    int column;
    int expectedLine;
    int expectedColumn;
};

TEST(FindLine, FindsByDirectionCaseAndStartColumn) {
    LinesWindow w({"alpha beta", "Gamma delta", "beta again beta", "nothing"});
    const FindCase cases[] = {
        {"forward from the top", "beta", true, false, 0, -1, 0, 6},
        {"forward from the next line", "beta", true, false, 1, -1, 2, 0},
        {"start column skips an earlier hit", "beta", true, false, 2, 0, 2, 11},
        {"case-sensitive misses other case", "gamma", true, false, 0, -1, -1, 0},
        {"case-insensitive finds other case", "gamma", false, false, 0, -1, 1, 0},
        {"case-insensitive upper needle", "DELTA", false, false, 0, -1, 1, 6},
        {"backward from the last line", "beta", true, true, 3, -1, 2, 0},
        {"backward skips to earlier lines", "alpha", true, true, 3, -1, 0, 0},
        {"backward first line searched from the column", "beta", true, true, 2, 5, 2, 11},
        {"not found", "zeta", false, false, 0, -1, -1, 0},
        {"column past the line end", "beta", true, false, 0, 40, 2, 0},
        {"forward start before the first line clamps to it", "alpha", true, false, -5, -1, 0, 0},
        {"backward start past the last line clamps to it", "nothing", true, true, 15000, -1, 3, 0},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        int column = c.column;
        EXPECT_EQ(FindLine(*w, c.text, c.caseSensitive, c.backward, c.startLine, column),
                  c.expectedLine);
        if (c.expectedLine >= 0) {
            EXPECT_EQ(column, c.expectedColumn);
        }
    }
}

TEST(FindLine, BackwardSearchStartingBelowTheFirstLineFindsNothing) {
    // A caller that rejected a hit on line 0 goes on from line -1: it must end.
    LinesWindow w({"Subject: x", "other"});
    int column = -1;
    EXPECT_EQ(FindLine(*w, "Subject:", true, true, -1, column), -1);
    LinesWindow tail({"Subject: x", "other"}, 100);
    EXPECT_EQ(FindLine(*tail, "Subject:", true, true, 99, column), -1);
    EXPECT_EQ(FindLine(*tail, "Subject:", true, true, 100, column), 100);
}

TEST(FindLine, ForwardSearchPastTheLastLineFindsNothing) {
    LinesWindow w({"a", "a"});
    int column = -1;
    EXPECT_EQ(FindLine(*w, "a", true, false, 2, column), -1);
    EXPECT_EQ(FindLine(*w, "a", true, false, kMaxLineSlots + 4, column), -1);
}

TEST(FindLine, CaseInsensitiveSearchComparesWholeLongLines) {
    std::string longLine(300, '.');
    longLine += "Needle at the far end";
    std::string straddling(250, '-');
    straddling += "NEEDLE";
    LinesWindow w({longLine, straddling});
    int column = -1;
    EXPECT_EQ(FindLine(*w, "needle AT", false, false, 0, column), 0);
    EXPECT_EQ(column, 300);
    column = 0;
    EXPECT_EQ(FindLine(*w, "needle", false, false, 1, column), 1);
    EXPECT_EQ(column, 250);
}

TEST(FindLine, CaseInsensitiveSearchFoldsNationalLettersByTheCodePage) {
    platform::SetProcessCodePage(platform::kCodePage850);
    // 0x82 e acute, 0x90 E acute; 0x84 a diaeresis, 0x8E A diaeresis.
    LinesWindow w({"caf\x82 ouvert", "CAF\x90 FERM\x90", "\x84rger"});
    int column = -1;
    EXPECT_EQ(FindLine(*w, "caf\x90 f", false, false, 0, column), 1);
    column = -1;
    EXPECT_EQ(FindLine(*w, "\x8ERGER", false, false, 0, column), 2);
    column = -1;
    EXPECT_EQ(FindLine(*w, "\x8ERGER", true, false, 0, column), -1);
}

TEST(FindLine, EmptyTextOrEmptyWindowFindsNothing) {
    LinesWindow w({"abc"});
    int column = -1;
    EXPECT_EQ(FindLine(*w, "", false, false, 0, column), -1);
    LinesWindow none({});
    EXPECT_EQ(FindLine(*none, "abc", false, false, 0, column), -1);
    EXPECT_EQ(FindLine(*none, "abc", false, true, 0, column), -1);
}

// Every hit, one after another, of a forward search through a forum read
// from a file: the text in its segments as the reader left it.
std::vector<std::pair<int, int>> EveryHit(const BrowserWindowData& d, const char* text) {
    std::vector<std::pair<int, int>> hits;
    int line = 0;
    int column = -1;
    for (;;) {
        const int found = FindLine(d, text, false, false, line, column);
        if (found < 0) {
            return hits;
        }
        hits.emplace_back(found, column);
        line = found;
    }
}

TEST(FindLine, ForumReadFromAFileGivesTheHitsOfALineByLineSearch) {
    // Words of common and rare letters, national letters and the ends of
    // lines of every kind; some lines long enough to run across segments,
    // one longer than a segment.
    const char* const words[] = {"the",     "Station", "INTERNET", "neat", "tart",    "@",
                                 "caf\x82", "CAF\x90", "ta",       "t",    "quetzal", "xylophone,"};
    const char* const ends[] = {"\r\n", "\n", "\r"};
    std::string bytes;
    std::uint32_t state = 7;
    for (int line = 0; line < 3000; ++line) {
        state = state * 1103515245u + 12345u;
        const int count = line % 97 == 0 ? 900 : 1 + static_cast<int>((state >> 16) % 14);
        for (int w = 0; w < count; ++w) {
            state = state * 1103515245u + 12345u;
            bytes += words[(state >> 16) % std::size(words)];
            bytes += ' ';
        }
        bytes += ends[line % 3];
        if (line == 1500) {
            bytes += std::string(kSegmentTextBytes + 100, 't') + "\r\n";
        }
    }
    testing::TempDrive drive;
    testing::Window w;
    ASSERT_EQ(testing::ReadWhole(*w, drive.Write("WORDS.FOR", bytes)), ReadResult::Finished);
    ASSERT_GT(w->CurSeg, 4);

    const char* const needles[] = {"internet", "the station", "neat tart", "@",   "caf\x82",
                                   "T",        "ta t",        "tt",        "t\r", "xylophone, the",
                                   "absent"};
    for (const char* needle : needles) {
        SCOPED_TRACE(needle);
        const auto inSegments = EveryHit(*w, needle);
        // While the reader may still work on the window the search goes
        // line by line.
        w->AnalysisState = kAnalysisBackground;
        const auto lineByLine = EveryHit(*w, needle);
        w->AnalysisState = kAnalysisIdle;
        EXPECT_EQ(inSegments, lineByLine);
        if (std::string(needle) != "absent" && std::string(needle) != "t\r") {
            EXPECT_FALSE(lineByLine.empty());
        }
    }
}

TEST(FindLine, LongNeedlesInAForumGiveTheSameLinesAndColumnsEitherWay) {
    const std::string needle = "the station near the internet and the neat tart are not here";
    std::string nearMiss = needle;
    nearMiss.back() = 'd';
    const std::string lines[] = {
        "Subject: long needles",
        needle + " and more after it", // 1: at the line's start
        "text before it: " + needle,   // 2: at the line's end
        needle,                        // 3: the line is the needle
        needle.substr(1),              // 4: the needle one byte longer
        nearMiss,                      // 5: differs in the last letter
        "x THE Station NEAR the INTERNET and the neat tart ARE not HERE", // 6
        needle.substr(0, 30),                                             // 7, 8: cut by a line end
        needle.substr(30),
        "THE STATION NEAR THE INTERNET AND THE NEAT TART ARE NOT HEREtail", // 9
        "nothing to find",                                                  // 10
        std::string("a NUL\0", 6) + needle, // 11: the needle behind a NUL in the line
        needle + " last",                   // 12
    };
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    testing::TempDrive drive;
    testing::Window w;
    ASSERT_EQ(testing::ReadWhole(*w, drive.Write("LONG.FOR", bytes)), ReadResult::Finished);

    // The length from which the in-place scan skips, and one below it.
    const std::string skipping = needle.substr(0, FoldedScan::kSkipFrom);
    const std::string belowSkipping = needle.substr(0, FoldedScan::kSkipFrom - 1);
    const FindCase cases[] = {
        {"at a line's start", needle, false, false, 0, -1, 1, 0},
        {"at a line's end", needle, false, false, 2, -1, 2, 16},
        {"as long as the line", needle, false, false, 3, -1, 3, 0},
        {"one byte longer and a near miss are passed", needle, false, false, 4, -1, 6, 2},
        {"other case", needle, false, false, 7, -1, 9, 0},
        {"not across a line end", needle.substr(10, 40), false, false, 7, -1, 9, 10},
        {"case-sensitive skips the other case", needle, true, false, 4, -1, 12, 0},
        {"backward", needle, false, true, 5, -1, 3, 0},
        {"from a column in the first line", skipping, false, false, 1, 0, 2, 16},
        {"one below the skipping length", belowSkipping, false, false, 2, -1, 2, 16},
        {"at the skipping length", skipping, false, false, 3, -1, 3, 0},
        {"the near miss itself", nearMiss, false, false, 0, -1, 5, 0},
        {"not behind a NUL in a line", needle, false, false, 10, -1, 12, 0},
        {"short, not behind a NUL in a line", "tart are", false, false, 10, -1, 12, 43},
        {"upper-case needle", "NOT HERE AND MORE", false, false, 0, -1, 1, 52},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // In place through the segments, then line by line as while the
        // reader still works on the window.
        for (const int state : {kAnalysisIdle, kAnalysisBackground}) {
            w->AnalysisState = state;
            int column = c.column;
            EXPECT_EQ(FindLine(*w, c.text, c.caseSensitive, c.backward, c.startLine, column),
                      c.expectedLine);
            if (c.expectedLine >= 0) {
                EXPECT_EQ(column, c.expectedColumn);
            }
        }
        w->AnalysisState = kAnalysisIdle;
    }
}

TEST(FindInText, MatchesEveryCandidateOfTheRarestCharacter) {
    // The needle's rarest letter (z) occurs often; only one place matches.
    EXPECT_EQ(FindInText("zaz zbz zoo-zoo ZOOM", "zoom", false), 16);
    EXPECT_EQ(FindInText("zaz zbz zoo-zoo ZOOM", "zoom", true), -1);
    EXPECT_EQ(FindInText("ab", "abc", false), -1);
    EXPECT_EQ(FindInText("abcabc", "ABC", false, 1), 3);
}

} // namespace
} // namespace browser
