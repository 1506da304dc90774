// The reading position: what closing a one-append window stores in the
// profile file, and reading it back.

#include "browser/core/position.h"
#include "browser/tests/core_position_fixture.h"

#include "platform/filestamp.h"

#include <gtest/gtest.h>

namespace browser::testing {
namespace {

// Runs forums written to the scratch drive through load, one-append view and save, then reads back
// the keys from the profile section named after the forum's path. A window must hold a loaded
// forum and show one append before SavePosition stores anything, and a forum without a section
// brings up a question first. Later tests make the load fail or stop early and check which windows
// may still save. The last two tests need no drive and check how date text is cut from a header
// and turned into a stamp.
const std::string kApp = "C:\\CONF\\TEST.FOR";

// Ten lines, 0 to 9: an intro line outside the appends, then three appends of three lines each.
// The tests hard-code these positions, so a line added here shifts the line and byte values they
// expect.
std::vector<std::string> threeAppends() {
    return {
        "Intro line",
        Header("TEST", "10:42:07 on 93/05/14"), // line 1
        "Subject: First",
        "Body one",
        Header("TEST", "11:00:00 on 93/05/15"), // line 4
        "Subject: Second",
        "Body two",
        Header("TEST", "12:30:58 on 93/05/16"), // line 7
        "Subject: Third",
        "Body three",
    };
}

using ReadingPositionTest = ScratchDrive;

TEST_F(ReadingPositionTest, ClosingOnTheLastAppendStoresEveryKey) {
    std::string path = WriteForum("CONF\\TEST.FOR", threeAppends());
    auto window = LoadWhole(path);
    SaveAt(*window, 8);

    ASSERT_EQ(ui_.questions.size(), 1u);
    EXPECT_EQ(ui_.questions[0].title, "TALVORNA");
    EXPECT_EQ(ui_.questions[0].text,
              "The forum C:\\CONF\\TEST.FOR is not in your profile.  Do you want to add it?");
    EXPECT_EQ(ui_.questions[0].icon, BoxIcon::Question);

    EXPECT_EQ(Key(kApp, "TopAppDate"), "12:30:58 on 93/05/16");
    EXPECT_EQ(Key(kApp, "TopAppLine"), "7");
    EXPECT_EQ(Key(kApp, "NextAppLine"), "10");
    EXPECT_EQ(Key(kApp, "IsLastAppend"), "1");
    // Lines 0 to 6 with their CR LF line ends come before the header.
    std::size_t offset = 0;
    for (int i = 0; i < 7; ++i) {
        offset += threeAppends()[i].size() + 2;
    }
    EXPECT_EQ(Key(kApp, "TopAppByte"), std::to_string(offset));
    char stamp[platform::kFileStampSize];
    uint32_t size = platform::FileStamp(path, stamp);
    EXPECT_EQ(Key(kApp, "LastWriteDate"), stamp);
    EXPECT_EQ(Key(kApp, "LastWriteSize"), std::to_string(size));
    // Made from 12:30:58 on 93/05/16: year 93 - 80 = 13, then 05, 16, 12, 30, and the seconds
    // halved to 29.
    EXPECT_EQ(Key(kApp, "LastAppDate"), "130516123029");
}

// The first save creates the forum's section, so the second one overwrites the keys without
// asking.
TEST_F(ReadingPositionTest, AMiddleAppendIsNotTheLastAndTheQuestionComesOnlyOnce) {
    std::string path = WriteForum("CONF\\TEST.FOR", threeAppends());
    auto window = LoadWhole(path);
    SaveAt(*window, 5);
    EXPECT_EQ(Key(kApp, "TopAppLine"), "4");
    EXPECT_EQ(Key(kApp, "NextAppLine"), "7");
    EXPECT_EQ(Key(kApp, "IsLastAppend"), "0");

    ui_.Clear();
    SaveAt(*window, 1);
    EXPECT_TRUE(ui_.questions.empty());
    EXPECT_EQ(Key(kApp, "TopAppLine"), "1");
    EXPECT_EQ(Key(kApp, "TopAppDate"), "10:42:07 on 93/05/14");
}

TEST_F(ReadingPositionTest, TheAppendBeforeALastAppendOfOneLineIsNotTheLast) {
    std::vector<std::string> lines = threeAppends();
    lines.push_back(Header("TEST", "13:00:00 on 93/05/17")); // line 10, the whole last append
    std::string path = WriteForum("CONF\\TEST.FOR", lines);
    auto window = LoadWhole(path);
    SaveAt(*window, 8);
    EXPECT_EQ(Key(kApp, "TopAppLine"), "7");
    EXPECT_EQ(Key(kApp, "NextAppLine"), "10");
    EXPECT_EQ(Key(kApp, "IsLastAppend"), "0");
    SaveAt(*window, 10);
    EXPECT_EQ(Key(kApp, "IsLastAppend"), "1");
}

// Three cases store nothing: the answer No, a window outside one-append view, and a closed
// profile. The question count stays at 1 because the last two never reach the question.
TEST_F(ReadingPositionTest, AnsweringNoOrNotReadingOneAppendSavesNothing) {
    std::string path = WriteForum("CONF\\TEST.FOR", threeAppends());
    auto window = LoadWhole(path);
    window->TopLine = 4;
    SetOneAppendView(*window, true);
    ui_.QueueAnswer(false);
    SavePosition(*window);
    EXPECT_EQ(ui_.questions.size(), 1u);
    EXPECT_FALSE(ForaProfile().hasKey(kApp, "TopAppDate"));

    SetOneAppendView(*window, false);
    ui_.QueueAnswer(true);
    SavePosition(*window);
    EXPECT_EQ(ui_.questions.size(), 1u);
    EXPECT_FALSE(ForaProfile().hasKey(kApp, "TopAppLine"));

    ForaProfile().close();
    SaveAt(*window, 4);
    EXPECT_EQ(ui_.questions.size(), 1u);
}

// The No stores nothing, so the second save asks again: two questions, but just one alarm.
TEST_F(ReadingPositionTest, TheQuestionSoundsTheNoteAlarmUnlessBeepingIsOff) {
    std::string path = WriteForum("CONF\\TEST.FOR", threeAppends());
    auto window = LoadWhole(path);
    window->TopLine = 4;
    SetOneAppendView(*window, true);
    int before = ui_.noteAlarms;
    SavePosition(*window); // answered No
    EXPECT_EQ(ui_.noteAlarms, before + 1);
    window->settings.Flags |= kFlagNoBeep;
    SavePosition(*window);
    EXPECT_EQ(ui_.noteAlarms, before + 1);
    EXPECT_EQ(ui_.questions.size(), 2u);
}

// The modification line goes in right below the last header, and its date replaces the append date
// even though the first append is the one shown. 09:15:33 gives 09 15 16, as 33 / 2 rounds down.
TEST_F(ReadingPositionTest, ModifiedLastAppendGivesItsModificationDate) {
    std::vector<std::string> lines = threeAppends();
    lines.insert(lines.begin() + 8, Modified("TEST", "09:15:33 on 94/01/02"));
    std::string path = WriteForum("CONF\\TEST.FOR", lines);
    auto window = LoadWhole(path);
    SaveAt(*window, 1);
    EXPECT_EQ(Key(kApp, "LastAppDate"), "140102091516");
}

// The dashed line lacks the header words, so no append is found, yet the position is still stored.
// The twelve zeros differ from the 200000000000 that StampFromDateText gives for empty text.
TEST_F(ReadingPositionTest, ForumWithoutItsOwnHeadersHasNoDates) {
    std::string path =
        WriteForum("CONF\\TEST.FOR", {"Notes", "----- a dashed line, not a header", "more notes"});
    auto window = LoadWhole(path);
    SaveAt(*window, 1);
    EXPECT_TRUE(ForaProfile().hasKey(kApp, "TopAppDate"));
    EXPECT_EQ(Key(kApp, "TopAppDate"), "");
    EXPECT_EQ(Key(kApp, "LastAppDate"), "000000000000");

    ReadingPosition record;
    EXPECT_EQ(ReadPosition(kApp, record), 1);
    EXPECT_STREQ(record.TopAppDate, "");
}

TEST_F(ReadingPositionTest, ReadPositionGivesBackWhatWasSaved) {
    std::string path = WriteForum("CONF\\TEST.FOR", threeAppends());
    auto window = LoadWhole(path);
    SaveAt(*window, 5);

    ReadingPosition record;
    ASSERT_EQ(ReadPosition(kApp, record), 1);
    EXPECT_STREQ(record.Name, kApp.c_str());
    EXPECT_STREQ(record.Path, kApp.c_str());
    EXPECT_STREQ(record.TopAppDate, "11:00:00 on 93/05/15");
    EXPECT_EQ(record.TopAppLine, 4);
    EXPECT_EQ(record.NextAppLine, 7);
    EXPECT_EQ(record.IsLastAppend, 0);
    EXPECT_EQ(record.TopAppByte, LineFileOffset(*window, 4));
    EXPECT_STREQ(record.LastWriteDate, window->LastWriteDate);
    EXPECT_EQ(static_cast<uint32_t>(record.LastWriteSize), window->LastWriteSize);
    EXPECT_STREQ(record.LastAppDate, "130516123029");

    // A forum without a section returns 0 and also clears the record, so text left from an earlier
    // forum cannot pass for a stored position.
    ReadingPosition missing;
    std::snprintf(missing.TopAppDate, sizeof missing.TopAppDate, "stale");
    EXPECT_EQ(ReadPosition("C:\\OTHER.FOR", missing), 0);
    EXPECT_STREQ(missing.TopAppDate, "");
}

// The section name is the path cut to 49 characters. This path has 3 + 44 + 12 = 59, so the cut
// falls after LO, and another forum in this directory starting with LO would get the same section.
// ReadPosition cuts the path the same way, so the full path still finds the record.
TEST_F(ReadingPositionTest, LongPathsShareTheirFirst49Characters) {
    std::string dir = "AAAAAAAAAA\\BBBBBBBBBB\\CCCCCCCCCC\\DDDDDDDDDD\\";
    std::string path = WriteForum(dir + "LONGNAME.FOR", threeAppends());
    auto window = LoadWhole(path);
    SaveAt(*window, 1);
    std::string application = path.substr(0, 49);
    EXPECT_EQ(Key(application, "TopAppLine"), "1");

    ReadingPosition record;
    ASSERT_EQ(ReadPosition(path, record), 1);
    EXPECT_STREQ(record.Name, application.c_str());
    // The name part of the prefixes comes from the headers, not the file name.
    EXPECT_STREQ(record.TopAppDate, "10:42:07 on 93/05/14");
}

TEST_F(ReadingPositionTest, TopAppByteIsTheFileOffsetBeforeAndAfterTheHeadIsRead) {
    // About 100 KB: the saved append lies in the third segment.
    std::vector<std::string> lines;
    for (int a = 0; a < 200; ++a) {
        lines.push_back(Header("TEST", "10:00:00 on 93/06/" + std::to_string(10 + a % 18)) + " #" +
                        std::to_string(a));
        for (int l = 0; l < 8; ++l) {
            lines.push_back("Line " + std::to_string(l) + " of append " + std::to_string(a) +
                            std::string(40, '.'));
        }
    }
    std::string path = WriteForum("CONF\\TEST.FOR", lines);
    auto window = LoadWhole(path);
    int header = 9 * 150;
    SaveAt(*window, header + 2);
    std::size_t offset = 0;
    for (int i = 0; i < header; ++i) {
        offset += lines[i].size() + 2;
    }
    ASSERT_EQ(Key(kApp, "TopAppByte"), std::to_string(offset));

    // A fast start reads that segment first; the offset is the same before
    // the head of the file is in and after.
    auto again = NewWindow(path);
    ASSERT_EQ(Reader(*again, ReaderMode::Open), ReadResult::Ok);
    ASSERT_EQ(FastStart(*again, again->pReadPos.get()), FastStartResult::Started);
    // A nonzero FirstLine means that the lines before it are not loaded yet. Line numbers still
    // count from the start of the file, so 1350 names the same header in both windows.
    ASSERT_NE(again->FirstLine, 0);
    EXPECT_EQ(LineFileOffset(*again, header), static_cast<int32_t>(offset));
    EXPECT_EQ(LineFileOffset(*again, header + 9), LineFileOffset(*window, header + 9));
    ReadRest(*again);
    EXPECT_EQ(again->FirstLine, 0);
    EXPECT_EQ(LineFileOffset(*again, header), static_cast<int32_t>(offset));
    EXPECT_EQ(LineFileOffset(*again, 9 * 10), LineFileOffset(*window, 9 * 10));
}

// Tries a path that does not exist and a file of zero bytes, each on a window that still holds a
// forum. The failing BeginLoad has to drop the old lines, or SavePosition would store them under
// the new name.
TEST_F(ReadingPositionTest, AFailedLoadLeavesNothingToSaveUnderTheNewName) {
    std::string path = WriteForum("CONF\\TEST.FOR", threeAppends());
    std::string empty = WriteFile("CONF\\EMPTY.FOR", "");
    for (const std::string& failed : {std::string("C:\\CONF\\NOSUCH.FOR"), empty}) {
        SCOPED_TRACE(failed);
        auto window = LoadWhole(path);
        SaveAt(*window, 5);
        ui_.Clear();
        ASSERT_EQ(BeginLoad(*window, failed), LoadStart::NotLoaded);
        EXPECT_EQ(window->LinesShown, 0);
        EXPECT_EQ(window->LineCount, 0);
        EXPECT_STREQ(LineText(*window, 0), "");

        // Closing the window now must not take the old forum's position
        // for the file that failed to load.
        ui_.QueueAnswer(true);
        SavePosition(*window);
        EXPECT_TRUE(ui_.questions.empty());
        EXPECT_FALSE(ForaProfile().hasKey(failed, "TopAppDate"));
        EXPECT_EQ(Key(kApp, "TopAppLine"), "4");
    }
}

// About 100 KB of appends 0 .. 199, the last one with its own date.
std::vector<std::string> longForum() {
    std::vector<std::string> lines;
    for (int a = 0; a < 200; ++a) {
        // The last date differs from the one the other appends share, so a stored 141231230000
        // shows that the real end of the forum was read.
        std::string date = a == 199 ? "23:00:00 on 94/12/31" : "10:00:00 on 93/06/10";
        lines.push_back(Header("TEST", date) + " #" + std::to_string(a));
        for (int l = 0; l < 8; ++l) {
            lines.push_back("Line " + std::to_string(l) + " of append " + std::to_string(a) +
                            std::string(40, '.'));
        }
    }
    return lines;
}

// LastAppDate describes the end of the forum, so a window that has not read that far must not
// save. The steps stop a read before the end, then in the head once the end is in, then in a first
// full read, and last let one finish.
TEST_F(ReadingPositionTest, AReadStoppedBeforeTheEndOfTheForumKeepsTheStoredPosition) {
    std::string path = WriteForum("CONF\\TEST.FOR", longForum());
    {
        auto window = LoadWhole(path);
        SaveAt(*window, 9 * 20 + 1);
    }
    ASSERT_EQ(Key(kApp, "LastAppDate"), "141231230000");
    const std::string topLine = Key(kApp, "TopAppLine");

    // Fast started at append 20; stopped before the rest of the forum (and
    // its last append) is read, as when the window loads another file.
    BrowserWindowData window;
    window.Ui = &ui_;
    ASSERT_EQ(BeginLoad(window, path), LoadStart::FastStarted);
    ASSERT_EQ(PositionAtLastViewed(window), 1);
    SetOneAppendView(window, true);
    // Set before RunAnalysis, so the read stops with the end still missing. The window then moves
    // to append 21, where a save would change TopAppLine from 180 to 189.
    window.StopSem = 1;
    ReadResult last = RunAnalysis(window);
    ASSERT_EQ(OnAnalysed(window, last), AnalysedOutcome::Stopped);
    window.TopLine = 9 * 21 + 1;
    SetOneAppendView(window, true);
    SavePosition(window);
    EXPECT_EQ(Key(kApp, "LastAppDate"), "141231230000");
    EXPECT_EQ(Key(kApp, "TopAppLine"), topLine);

    // Stopped while the head of a fast-started forum is read: the part read
    // first reached the end of the forum, so the position is saved.
    {
        BrowserWindowData head;
        head.Ui = &ui_;
        ASSERT_EQ(BeginLoad(head, path), LoadStart::FastStarted);
        // Reads on until the end of the forum is in and the reader turns to the head. The assert
        // leaves the test when a segment fails, which keeps the loop from running on after an
        // error.
        while (!head.Progress.HeadPhase) {
            ASSERT_EQ(Reader(head, ReaderMode::ReadSegment), ReadResult::Ok);
        }
        head.StopSem = 1;
        ASSERT_EQ(OnAnalysed(head, RunAnalysis(head)), AnalysedOutcome::Stopped);
        head.TopLine = 9 * 22 + 1;
        SetOneAppendView(head, true);
        SavePosition(head);
        EXPECT_EQ(Key(kApp, "TopAppLine"), std::to_string(9 * 22));
    }
    // Back to the position stored before.
    {
        auto window = LoadWhole(path);
        SaveAt(*window, 9 * 20 + 1);
    }

    // A full read stopped after its first segment: no question either.
    std::string other = WriteForum("CONF\\OTHER.FOR", longForum());
    BrowserWindowData full;
    full.Ui = &ui_;
    full.OneAppend = 1;
    ui_.Clear();
    ASSERT_EQ(BeginLoad(full, other), LoadStart::FullRead);
    // The stop is raised in the callback, after the window has been set to show an append, so the
    // unread end is what keeps SavePosition from asking.
    last = RunAnalysis(full, [&full](ReadResult) {
        OnFirstChunk(full);
        SetOneAppendView(full, true);
        full.StopSem = 1;
    });
    ASSERT_EQ(OnAnalysed(full, last), AnalysedOutcome::Stopped);
    ui_.QueueAnswer(true);
    SavePosition(full);
    EXPECT_TRUE(ui_.questions.empty());
    EXPECT_FALSE(ForaProfile().hasKey("C:\\CONF\\OTHER.FOR", "TopAppDate"));

    // Once a forum is read to its end, closing saves as always.
    auto whole = LoadWhole(path);
    SaveAt(*whole, 9 * 21 + 1);
    EXPECT_EQ(Key(kApp, "TopAppLine"), std::to_string(9 * 21));
}

struct StampCase {
    const char* dateText;
    const char* stamp;
};

// A stamp has two digits each for year, month, day, hour, minute and halved seconds, with years
// counted from 1980 as in DOS file dates. Years from 80 on lose 80 and lower ones gain 20, so 79
// gives 99 and 05 gives 25. Empty text reads as year 00, hence 20 and ten zeros.
TEST(DateStamp, HeaderDatesBecomeTwelveDigitStamps) {
    const StampCase cases[] = {
        {"10:42:07 on 93/05/14", "130514104203"}, // 1993: seconds halved
        {"23:59:59 on 79/12/31", "991231235929"}, // 2079
        {"00:00:00 on 80/01/01", "000101000000"}, // 1980
        {"08:30:00 on 05/06/07", "250607083000"}, // 2005
        {"08:30:00 on 05/06", "250600083000"},    // a short text reads as zeros
        {"", "200000000000"},
    };
    for (const StampCase& c : cases) {
        EXPECT_EQ(StampFromDateText(c.dateText), c.stamp) << c.dateText;
    }
}

// The date is the 20 characters after the prefix and one space, which leaves GMT out. A line that
// ends sooner gives what is there, and one without the prefix gives empty text.
TEST(DateStamp, DateTextStopsAtTheEndOfTheLine) {
    EXPECT_EQ(DateTextAfter("----- X FORUM appended at 10:42:07 on 93/05/14 GMT",
                            "----- X FORUM appended at"),
              "10:42:07 on 93/05/14");
    EXPECT_EQ(DateTextAfter("----- X FORUM appended at 10:42", "----- X FORUM appended at"),
              "10:42");
    EXPECT_EQ(DateTextAfter("----- X FORUM appended at", "----- X FORUM appended at"), "");
    EXPECT_EQ(DateTextAfter("no header", "----- X FORUM appended at"), "");
}

} // namespace
} // namespace browser::testing
