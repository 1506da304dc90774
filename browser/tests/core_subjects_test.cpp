// The subject list: distinct subjects with their counts and first lines.

#include "browser/core/subjects.h"
#include "browser/tests/core_position_fixture.h"

#include <gtest/gtest.h>

namespace browser::testing {
namespace {

using SubjectList = ScratchDrive;

// The tests load a small forum into a window, build its subject list and compare each item's text,
// count and first line. The eleven sample lines mix repeated, quoted and lower-case subjects, and
// the numbers beside them are the line numbers the items report. Other tests change the window's
// top line, its one-append view or its stop flag and watch the selection or the build react.
std::vector<std::string> sample() {
    return {
        "Subject: before any header",                   // 0
        Header("SUBJ", "10:00:00 on 93/06/10"),         // 1
        "Subject: Printing wide listings",              // 2
        Header("SUBJ", "11:00:00 on 93/06/11"),         // 3
        "Subject:    Disk cache",                       // 4
        Header("SUBJ", "12:00:00 on 93/06/12"),         // 5
        "Subject: Re: Printing wide listings",          // 6
        Header("SUBJ", "13:00:00 on 93/06/13"),         // 7
        "Subject: PRINTING WIDE LISTINGS",              // 8
        "a quoted line with Subject: Disk cache in it", // 9: a subject of its own
        "subject: lower case is not a subject line",    // 10
    };
}

std::vector<std::string> texts(const std::vector<SubjectItem>& items) {
    std::vector<std::string> out;
    for (const SubjectItem& item : items) {
        out.push_back(item.text + " " + std::to_string(item.count) + " " +
                      std::to_string(item.firstLine));
    }
    return out;
}

TEST_F(SubjectList, FileOrderWithCountsAndFirstLines) {
    auto window = LoadWhole(WriteForum("CONF\\SUBJ.FOR", sample()));
    EXPECT_EQ(texts(BuildSubjectList(*window, false)),
              (std::vector<std::string>{"before any header 1 0", "Printing wide listings 2 2",
                                        "Disk cache 1 4", "Re: Printing wide listings 1 6",
                                        "Disk cache in it 1 9"}));
}

TEST_F(SubjectList, SortedAscendingIgnoringCase) {
    auto window = LoadWhole(WriteForum("CONF\\SUBJ.FOR", sample()));
    EXPECT_EQ(
        texts(BuildSubjectList(*window, true)),
        (std::vector<std::string>{"before any header 1 0", "Disk cache 1 4", "Disk cache in it 1 9",
                                  "Printing wide listings 2 2", "Re: Printing wide listings 1 6"}));
}

TEST_F(SubjectList, NoSubjectsGiveAnEmptyList) {
    auto window = LoadWhole(
        WriteForum("CONF\\SUBJ.FOR", {Header("SUBJ", "10:00:00 on 93/06/10"), "no subject here"}));
    EXPECT_TRUE(BuildSubjectList(*window, false).empty());
    // With nothing to select the answer is -1, so callers must test it before using it as an
    // index.
    EXPECT_EQ(SubjectToSelect(*window, {}), -1);
    // A window that never loaded a file gives an empty list as well.
    BrowserWindowData empty;
    EXPECT_TRUE(BuildSubjectList(empty, true).empty());
}

TEST_F(SubjectList, TheCurrentAppendsSubjectIsSelectedInOneAppendView) {
    auto window = LoadWhole(WriteForum("CONF\\SUBJ.FOR", sample()));
    std::vector<SubjectItem> items = BuildSubjectList(*window, true);
    // Outside the one-append view the first item is chosen, whatever the top line.
    EXPECT_EQ(SubjectToSelect(*window, items), 0);
    window->TopLine = 3;
    SetOneAppendView(*window, true);
    EXPECT_EQ(items[static_cast<std::size_t>(SubjectToSelect(*window, items))].text, "Disk cache");
    // The first item that contains the subject, letter case aside.
    window->TopLine = 7;
    SetOneAppendView(*window, true);
    EXPECT_EQ(items[static_cast<std::size_t>(SubjectToSelect(*window, items))].text,
              "Printing wide listings");
}

// A handle packs both numbers into 32 bits. The last case takes both to their upper end at once,
// where one could run into the other; 15798 alone needs 14 bits.
TEST_F(SubjectList, ItemHandlesCarryCountAndFirstLineUpToTheLastLineSlot) {
    struct Case {
        int count;
        int firstLine;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 15798}, Case{kMaxUsableLines, 15798}}) {
        const std::uint32_t handle = SubjectItemHandle(SubjectItem{"x", c.count, c.firstLine});
        EXPECT_EQ(SubjectHandleCount(handle), c.count);
        EXPECT_EQ(SubjectHandleFirstLine(handle), c.firstLine);
    }
}

TEST_F(SubjectList, AStopEndsTheBuildWithNothingMore) {
    auto window = LoadWhole(WriteForum("CONF\\SUBJ.FOR", sample()));
    // A set stop flag gives an empty list, not a partial one. The build leaves the window usable:
    // with the flag cleared, the same window yields all five subjects.
    window->StopSem = 1;
    EXPECT_TRUE(BuildSubjectList(*window, false).empty());
    window->StopSem = 0;
    EXPECT_EQ(BuildSubjectList(*window, false).size(), 5u);
}

} // namespace
} // namespace browser::testing
