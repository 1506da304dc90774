// The pass for every line holding a text: the exact scan of a run of bytes,
// and the lines and columns against a series of case-sensitive FindLine
// searches, in segments and line by line.

#include "browser/core/findline.h"
#include "browser/core/line_scan.h"
#include "browser/core/window_data.h"
#include "browser/tests/core_reader_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace browser {
namespace {

struct ExactCase {
    const char* name;
    std::string haystack;
    const char* text;
    int expected; // -1: none
};

TEST(FindExactIn, FindsTheFirstPlaceWhollyInTheRange) {
    const std::string filler(200, 'x');
    const ExactCase cases[] = {
        {"at the start", "Subject: a" + filler, "Subject:", 0},
        {"at the very end", filler + "Subject:", "Subject:", 200},
        {"cut by the end", filler + "Subject", "Subject:", -1},
        {"across a step of four blocks", filler.substr(0, 60) + "Subject:" + filler,
         "Subject:", 60},
        {"in the last block before the bytes one by one",
         filler.substr(0, 70) + "Subject:", "Subject:", 70},
        {"near misses first", filler.substr(0, 5) + "Subjecx: S:::::::Subject:", "Subject:", 22},
        {"letter case counts", "subject: SUBJECT: " + filler, "Subject:", -1},
        {"first and last bytes alike", "aaaaXa" + filler + "aXa", "aXa", 3},
        {"one byte", filler + "Q", "Q", 200},
        {"text longer than the range", "Subj", "Subject:", -1},
        {"the second of two", filler + "Subject:" + filler + "Subject:", "Subject:", 200},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char* begin = c.haystack.data();
        const char* hit = FindExactIn(begin, begin + c.haystack.size(), c.text);
        EXPECT_EQ(hit == nullptr ? -1 : static_cast<int>(hit - begin), c.expected);
    }
}

TEST(FindExactIn, EveryPlaceOfEveryLengthOfRange) {
    // The text at each place of ranges of 8 to 150 bytes, so that every
    // step and block boundary and the bytes one by one at the end are hit.
    for (int length = 8; length <= 150; ++length) {
        for (int at = 0; at + 8 <= length; ++at) {
            std::string bytes(static_cast<std::size_t>(length), 'S');
            bytes.replace(static_cast<std::size_t>(at), 8, "Subject:");
            const char* hit = FindExactIn(bytes.data(), bytes.data() + length, "Subject:");
            ASSERT_EQ(hit == nullptr ? -1 : static_cast<int>(hit - bytes.data()), at)
                << "length " << length;
        }
    }
}

// Every line a series of case-sensitive FindLine searches finds, each from
// the line after the last hit, with its column.
std::vector<std::pair<int, int>> LinesByFindLine(const BrowserWindowData& d, const char* text,
                                                 int start) {
    std::vector<std::pair<int, int>> hits;
    for (int line = start;;) {
        int column = -1;
        const int found = FindLine(d, text, true, false, line, column);
        if (found < 0) {
            return hits;
        }
        hits.emplace_back(found, column);
        line = found + 1;
    }
}

std::vector<std::pair<int, int>> LinesInOnePass(const BrowserWindowData& d, const char* text,
                                                int start) {
    std::vector<std::pair<int, int>> hits;
    ForEachLineHolding(d, text, start, [&](int line, int column) {
        hits.emplace_back(line, column);
        return true;
    });
    return hits;
}

TEST(ForEachLineHolding, GivesTheLinesOfASeriesOfFindLineSearches) {
    // Header words at line starts and within lines, twice in a line, in
    // other letter case, lines long enough to run across segments and one
    // longer than a segment, every kind of line end.
    const char* const words[] = {
        "Subject:", "subject:", "SUBJECT:", "Subject", "ject:", "the", "x", "Re:", "S", ":"};
    const char* const ends[] = {"\r\n", "\n", "\r"};
    std::string bytes;
    std::uint32_t state = 11;
    for (int line = 0; line < 3000; ++line) {
        state = state * 1103515245u + 12345u;
        if ((state >> 16) % 5 == 0) {
            bytes += "Subject: ";
        }
        const int count = line % 89 == 0 ? 900 : 1 + static_cast<int>((state >> 20) % 12);
        for (int w = 0; w < count; ++w) {
            state = state * 1103515245u + 12345u;
            bytes += words[(state >> 16) % std::size(words)];
            bytes += ' ';
        }
        bytes += ends[line % 3];
        if (line == 1700) {
            bytes += std::string(kSegmentTextBytes + 100, 'S') + "Subject:\r\n";
        }
        if (line % 400 == 7) {
            // The text behind a NUL the file holds in a line: not in the line.
            bytes += std::string("a NUL\0Subject: behind it\r\n", 26);
        }
    }
    testing::TempDrive drive;
    testing::Window w;
    ASSERT_EQ(testing::ReadWhole(*w, drive.Write("WORDS.FOR", bytes)), ReadResult::Finished);
    ASSERT_GT(w->CurSeg, 4);

    const char* const texts[] = {"Subject:", "ject: S", "S", "Subject:\r", "absent"};
    for (const char* text : texts) {
        for (int start : {0, 1, 1700, w->LineCount - 1}) {
            SCOPED_TRACE(std::string(text) + " from " + std::to_string(start));
            const auto expected = LinesByFindLine(*w, text, start);
            EXPECT_EQ(LinesInOnePass(*w, text, start), expected);
            // While the reader may still work on the window: line by line.
            w->AnalysisState = kAnalysisBackground;
            EXPECT_EQ(LinesInOnePass(*w, text, start), expected);
            w->AnalysisState = kAnalysisIdle;
            if (start == 0 && std::string(text) == "Subject:") {
                EXPECT_GT(expected.size(), 500u);
            }
        }
    }
}

TEST(ForEachLineHolding, StopsWhenTheVisitSaysSo) {
    testing::TempDrive drive;
    testing::Window w;
    ASSERT_EQ(testing::ReadWhole(*w, drive.Write("FEW.FOR", "a Subject:\r\nb\r\nSubject: c\r\n"
                                                            "Subject: d\r\n")),
              ReadResult::Finished);
    std::vector<int> lines;
    ForEachLineHolding(*w, "Subject:", 0, [&](int line, int) {
        lines.push_back(line);
        return lines.size() < 2;
    });
    EXPECT_EQ(lines, (std::vector<int>{0, 2}));
    lines.clear();
    ForEachLineHolding(*w, "", 0, [&](int line, int) {
        lines.push_back(line);
        return true;
    });
    EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace browser
