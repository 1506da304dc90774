// The table steps of the exchange: which fora are listed, how a download is
// recorded in LASTAPPD.DOW, the local file and receive options of a delta,
// and the limits of the tables.

#include "download/list_exchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using download::ChangedFora;
using download::RecordDownload;

// A forum line as the host writes it: name, type, date, time, size.
std::string Line(const std::string& name, const std::string& date = "26/12/01",
                 const std::string& size = "00000100") {
    // The widths put the fields in fixed columns: 8 for the name, 7 for the type, then date, time
    // and size, 43 characters in all. The time is the same for all lines made here, so a case that
    // varies it has to spell out its line.
    char text[80];
    std::snprintf(text, sizeof text, "%-8s %-7s %-8s %-8s %s", name.c_str(), "FORUM", date.c_str(),
                  "10:00:00", size.c_str());
    return text;
}

// The line a forum has when it is on the host but has no downloaded copy on record: name and type
// stay, and the status text covers the rest.
std::string NotYet(const std::string& name) {
    return download::WithStatus(Line(name), download::kNotYetDownloaded);
}

// One comparison: the host's lines, the recorded lines and the lines expected in the list. The
// text in what becomes part of the test's name, so it may hold letters and digits but no blanks.
struct CompareCase {
    const char* what;
    std::vector<std::string> now;
    std::vector<std::string> dow;
    std::vector<std::string> listed;
};

class CompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTest, ListsWhatChangedSinceTheLastDownload) {
    EXPECT_EQ(ChangedFora(GetParam().now, GetParam().dow), GetParam().listed);
}

// Dashes for date and time and a size of zero mark a forum that has nothing to fetch. Such a forum
// is listed with its own line and not with the status text, even when the recorded table lacks it.
const std::string kNothing = "EMPTY    FORUM   --/--/-- --:--:-- 00000000";

// A changed forum is listed with its recorded line, not the host's: in SizeChanged the host has
// 00000200 for B, but the expected line still has 00000100. Lines are paired by name wherever they
// stand, so a different order alone lists nothing, and a forum gone from the host is not listed
// either.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareTest,
    ::testing::Values(
        CompareCase{"Unchanged", {Line("A"), Line("B")}, {Line("A"), Line("B")}, {}},
        CompareCase{"SizeChanged",
                    {Line("A"), Line("B", "26/12/01", "00000200")},
                    {Line("A"), Line("B")},
                    {Line("B")}},
        CompareCase{"DateChanged", {Line("A", "26/12/02")}, {Line("A")}, {Line("A")}},
        CompareCase{"TimeAloneIsNotCompared",
                    {"A        FORUM   26/12/01 11:11:11 00000100"},
                    {Line("A")},
                    {}},
        CompareCase{"RemovedOnHost", {Line("A"), Line("C")}, {Line("A"), Line("B"), Line("C")}, {}},
        CompareCase{
            "OutOfOrder", {Line("A"), Line("B"), Line("C")}, {Line("C"), Line("A"), Line("B")}, {}},
        CompareCase{"NewForum", {Line("A"), Line("B")}, {Line("B")}, {NotYet("A")}},
        CompareCase{"NewForumWithNothingToDownload", {kNothing}, {}, {kNothing}},
        CompareCase{"NeverDownloadedStaysListed", {Line("A")}, {NotYet("A")}, {NotYet("A")}}),
    [](const auto& info) { return std::string(info.param.what); });

// Sixteen characters are kept and the status starts at the next one. SHORT has five characters, so
// eleven blanks are put in before the text.
TEST(StatusColumnTest, ReplacesFromTheSeventeenthCharacter) {
    EXPECT_EQ(NotYet("MYNOTES"), "MYNOTES  FORUM  Not Yet Downloaded...   ");
    EXPECT_EQ(download::WithStatus("SHORT", download::kGetEntireFile),
              "SHORT           Get entire file...");
}

// The entry keeps its place, and its status text gives way to the full host line, so the next
// comparison has a date and size to work with. The host list is empty here because a replacement
// needs no room.
TEST(RecordTest, ReplacesTheEntryOfTheSameName) {
    std::vector<std::string> dow = {Line("A"), NotYet("B"), Line("C")};
    RecordDownload(dow, Line("B", "26/12/03"), {});
    EXPECT_EQ(dow, (std::vector<std::string>{Line("A"), Line("B", "26/12/03"), Line("C")}));
}

// The three insertions cover the middle, the end and the front of the table. "0" goes first
// because digits come before letters in character order.
TEST(RecordTest, InsertsANewForumAtItsPlaceInNameOrder) {
    std::vector<std::string> dow = {Line("A"), Line("C")};
    RecordDownload(dow, Line("B"), {});
    RecordDownload(dow, Line("D"), {});
    RecordDownload(dow, Line("0"), {});
    EXPECT_EQ(dow,
              (std::vector<std::string>{Line("0"), Line("A"), Line("B"), Line("C"), Line("D")}));
}

TEST(RecordTest, AnEmptyTableGetsTheForumAsItsOnlyEntry) {
    std::vector<std::string> dow;
    RecordDownload(dow, Line("A"), {Line("A")});
    EXPECT_EQ(dow, (std::vector<std::string>{Line("A")}));
}

// LONGNAME1 and LONGNAME2 share LONGNAME, their first eight characters, so the second replaces the
// first and the ninth character of the new line is kept as it came.
TEST(RecordTest, NamesAreMatchedOnTheirFirstEightCharacters) {
    std::vector<std::string> dow = {"LONGNAME1 FORUM  26/12/01 10:00:00 00000100"};
    RecordDownload(dow, "LONGNAME2 FORUM  26/12/02 10:00:00 00000200", {});
    EXPECT_EQ(dow.size(), 1u);
    EXPECT_EQ(dow[0], "LONGNAME2 FORUM  26/12/02 10:00:00 00000200");
}

// Names F0000 ... of a table of `count` entries, in order.
std::vector<std::string> Table(int count) {
    // Entry i is named F followed by 2 * i, so entry 5 is F0010. The odd numbers stay free for
    // tests that insert between two entries, and the leading zeros make text order agree with
    // number order.
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d", i * 2);
        lines.push_back(Line(name));
    }
    return lines;
}

// F0001 falls between F0000 and F0002 and so lands at index 1. Nothing has to be dropped, as the
// table has room for exactly one more.
TEST(RecordTest, OneBelowTheLimitTheTableGrowsToTheLimit) {
    std::vector<std::string> dow = Table(download::kMaxTableEntries - 1);
    RecordDownload(dow, Line("F0001"), dow);
    EXPECT_EQ(dow.size(), download::kMaxTableEntries);
    EXPECT_EQ(dow[1], Line("F0001"));
}

// F0003 belongs after F0000 and F0002, at index 2. Room for it comes from F0010, which the host
// list lacks, so the size stays at the limit and the last entry survives.
TEST(RecordTest, AFullTableDropsAForumNoLongerOnTheHost) {
    std::vector<std::string> dow = Table(download::kMaxTableEntries);
    std::vector<std::string> now = dow;
    now.erase(now.begin() + 5); // F0010 was removed on the host
    now.push_back(Line("F0003"));
    RecordDownload(dow, Line("F0003"), now);
    ASSERT_EQ(dow.size(), download::kMaxTableEntries);
    EXPECT_EQ(dow[2], Line("F0003"));
    EXPECT_EQ(std::count(dow.begin(), dow.end(), Line("F0010")), 0);
    EXPECT_EQ(dow.back(), Table(download::kMaxTableEntries).back());
}

// The table also serves as the host list, so no entry counts as removed and the last one has to
// go. Its text is saved first because the call changes the table.
TEST(RecordTest, AFullTableOfForaAllOnTheHostDropsTheLastEntry) {
    std::vector<std::string> dow = Table(download::kMaxTableEntries);
    const std::string last = dow.back();
    RecordDownload(dow, Line("F0003"), dow);
    ASSERT_EQ(dow.size(), download::kMaxTableEntries);
    EXPECT_EQ(dow[2], Line("F0003"));
    EXPECT_NE(dow.back(), last);
    // The dropped forum is listed as never downloaded and arrives whole.
    std::vector<std::string> now = Table(download::kMaxTableEntries);
    EXPECT_EQ(ChangedFora({last}, dow),
              (std::vector<std::string>{download::WithStatus(last, download::kNotYetDownloaded)}));
}

// The new forum sorts behind the whole table, yet it is the old last entry that goes. Otherwise a
// forum just downloaded would be listed again as never downloaded.
TEST(RecordTest, AForumSortingLastIsRecordedInAFullTable) {
    std::vector<std::string> dow = Table(download::kMaxTableEntries);
    RecordDownload(dow, Line("ZZZ"), dow);
    ASSERT_EQ(dow.size(), download::kMaxTableEntries);
    EXPECT_EQ(dow.back(), Line("ZZZ"));
}

// The input has one line more than the limit, and each is 60 characters long, so both cuts apply.
// The short input mixes LF and CRLF, a blank line and an end without a line break, and gives three
// lines, not four.
TEST(SplitTest, TakesAtMostTheTableLimitOfLinesCutTo53Characters) {
    std::string bytes;
    for (std::size_t i = 0; i < download::kMaxTableEntries + 1; ++i) {
        bytes += std::string(60, 'A' + static_cast<char>(i % 26)) + "\r\n";
    }
    const std::vector<std::string> lines = download::SplitForumLines(bytes);
    ASSERT_EQ(lines.size(), download::kMaxTableEntries);
    EXPECT_EQ(lines[0], std::string(53, 'A'));
    EXPECT_EQ(download::SplitForumLines("A\nB\r\n\r\nC").size(), 3u);
}

// A delta's name as the host reports it, trailing blank included, with the local file and the
// receive options it must lead to.
struct DeltaCase {
    const char* deltaName;
    const char* localPath;
    const char* parameter;
};

class DeltaTest : public ::testing::TestWithParam<DeltaCase> {};

// The session letter stands before the colon and the delta name follows unchanged. Its trailing
// blank is why two blanks precede the bracket in the text cases.
TEST_P(DeltaTest, LocalFileAndReceiveOptions) {
    const DeltaCase c = GetParam();
    const std::string local = download::LocalForumPath("C:\\FORA\\", c.deltaName);
    EXPECT_EQ(local, c.localPath);
    EXPECT_EQ(download::DeltaReceiveParameter(local, 'B', c.deltaName), c.parameter);
}

// A type with a leading U carries new appends and gets APPEND, while plain FORUM replaces the
// local file. The file extension ignores that U: UFORUM and FORUM both give FOR, and UCFORUM gives
// CFO. ZIPBIN gets no text options, since converting line ends would damage binary data.
INSTANTIATE_TEST_SUITE_P(
    Types, DeltaTest,
    ::testing::Values(DeltaCase{"MYNOTES UFORUM A ", "C:\\FORA\\MYNOTES.FOR",
                                "C:\\FORA\\MYNOTES.FOR B:MYNOTES UFORUM A  ( ASCII CRLF APPEND"},
                      DeltaCase{"MYNOTES FORUM A ", "C:\\FORA\\MYNOTES.FOR",
                                "C:\\FORA\\MYNOTES.FOR B:MYNOTES FORUM A  ( ASCII CRLF"},
                      DeltaCase{"TOOLS UCFORUM A ", "C:\\FORA\\TOOLS.CFO",
                                "C:\\FORA\\TOOLS.CFO B:TOOLS UCFORUM A  ( ASCII CRLF APPEND"},
                      DeltaCase{"PICTURES ZIPBIN A ", "C:\\FORA\\PICTURES.ZIP",
                                "C:\\FORA\\PICTURES.ZIP B:PICTURES ZIPBIN A "}));

// Text before the completion message is skipped, and of the blanks after the name one is kept. A
// return code other than 0, a message without one, or no completion message at all gives an empty
// name.
TEST(DeltaNameTest, TakenFromTheScreenAfterTheCompletionText) {
    EXPECT_EQ(download::DeltaNameFromScreen("x RQTGETDL complete. RC= 0 DELTA MYNOTES UFORUM A  "),
              "MYNOTES UFORUM A ");
    EXPECT_EQ(download::DeltaNameFromScreen("RQTGETDL complete. RC= 4 DELTA MYNOTES UFORUM A"), "");
    EXPECT_EQ(download::DeltaNameFromScreen("RQTGETDL complete. Nothing was prepared."), "");
    EXPECT_EQ(download::DeltaNameFromScreen("RQTGETDL complete. RC= 0 DELTA A B C"), "");
    EXPECT_EQ(download::DeltaNameFromScreen("RQTGETDL running"), "");
}

// The name becomes part of a local path, so dots, slashes and backslashes are refused in both name
// and type. Also refused are a name of more than eight characters, a type of a single letter and a
// lone word, while $ and # are accepted.
TEST(DeltaNameTest, OnlyPlainHostNamesNameALocalFile) {
    EXPECT_TRUE(download::UsableDeltaName("MYNOTES UFORUM A "));
    EXPECT_TRUE(download::UsableDeltaName("$NEWS#1 FORUM A"));
    EXPECT_FALSE(download::UsableDeltaName("..\\..\\X FORUM A"));
    EXPECT_FALSE(download::UsableDeltaName("MYNOTES ..\\FOR A"));
    EXPECT_FALSE(download::UsableDeltaName("A/B FORUM A"));
    EXPECT_FALSE(download::UsableDeltaName("TOOLONGNAME FORUM A"));
    EXPECT_FALSE(download::UsableDeltaName("MYNOTES U A"));
    EXPECT_FALSE(download::UsableDeltaName("MYNOTES"));
}

} // namespace
