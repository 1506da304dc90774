// The registered fora list: groups, marks, the list line, the path
// replacement, the diagnostic file and what saving a position changes.

#include "browser/core/control_file.h"
#include "browser/core/registered.h"
#include "browser/tests/core_position_fixture.h"

#include "platform/filestamp.h"

#include <gtest/gtest.h>

#include <ctime>

namespace browser::testing {
namespace {

// These tests write forum files and matching profile keys on a scratch drive, load the registered
// list and compare its text lines, counts and table entries with fixed answers. Register plays the
// part of an earlier save, List runs the load, and the saving tests go through a real window to
// see which flags and entries change. The control data, the fora profile and the registered table
// are shared by the whole process, so the fixture resets the control data around every test. A
// forum file has to exist before its stamp is taken for Register, and the table is read only after
// a List.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    when.tm_isdst = -1;
    return std::mktime(&when);
}

// Fixture for tests that need forum files, a profile and a registered table together. Tests that
// set a path replacement change process-wide control data, which is why set-up and tear-down both
// put back an empty one.
class RegisteredList : public ScratchDrive {
protected:
    // The base drive comes first here and goes last in TearDown, so the control data is reset
    // while the scratch drive is in place.
    void SetUp() override {
        ScratchDrive::SetUp();
        ControlData() = ControlFileData{};
    }
    void TearDown() override {
        ControlData() = ControlFileData{};
        ScratchDrive::TearDown();
    }

    // A forum file of size bytes, last written at a fixed time.
    std::string MakeForum(const std::string& name, std::size_t size, int day = 4) {
        // The stamp is set after the write, because writing the file would replace it with the
        // current time. With the default day the list shows 26\03\04.
        std::string path = WriteFile(name, std::string(size, 'x'));
        platform::SetLastWrite(path, localTime(2026, 3, day, 10, 20, 30));
        return path;
    }

    // Registers a forum as SavePosition leaves it, seen at stamp and size.
    void Register(const std::string& path, bool lastAppend, long topByte, const std::string& stamp,
                  long size) {
        // Sections in the profile are named by the first 49 characters of the path. A shorter path
        // is used whole, since substr stops at the end of the string.
        std::string app = path.substr(0, 49);
        platform::Profile& p = ForaProfile();
        p.writeString(app, "TopAppDate", "10:00:00 on 93/06/10");
        p.writeString(app, "TopAppLine", "3");
        p.writeString(app, "NextAppLine", "9");
        p.writeString(app, "IsLastAppend", lastAppend ? "1" : "0");
        p.writeString(app, "TopAppByte", std::to_string(topByte));
        // The recorded stamp is what the load compares with the file. Passing StampOf(path) makes
        // an unchanged forum, any other stamp a changed one.
        p.writeString(app, "LastWriteDate", stamp);
        p.writeString(app, "LastWriteSize", std::to_string(size));
        p.writeString(app, "LastAppDate", "130610100000");
    }

    // Gives the stamp in the same text form the profile stores, so it can be handed straight to
    // Register.
    std::string StampOf(const std::string& path) {
        std::string stamp;
        platform::FileStamp(path, stamp);
        return stamp;
    }

    // Expects a successful load, reported as 1. The check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    RegisteredListing List(bool listingFlag = false) {
        RegisteredListing listing;
        EXPECT_EQ(LoadRegisteredList(Registered(), listing, listingFlag, ui_), 1);
        return listing;
    }

    static std::vector<std::string> Texts(const RegisteredListing& listing) {
        std::vector<std::string> texts;
        for (const ListItem& item : listing.items) {
            texts.push_back(item.text);
        }
        return texts;
    }
};

// The group depends on two facts: a forum whose last append was not reached is partially viewed,
// whether or not it changed; the others are updated or fully viewed by their stamp. Within a group
// the later registration comes first, so FULL2 stands before FULL1.
TEST_F(RegisteredList, LinesAreGroupedUpdatedPartialFully) {
    std::string full1 = MakeForum("TOOLERY\\FULL1.FOR", 3000);
    std::string full2 = MakeForum("TOOLERY\\FULL2.FOR", 3000);
    std::string grown = MakeForum("HOSTNEWS\\GROWN.FOR", 5000);
    std::string partial = MakeForum("HOSTNEWS\\HALF.FOR", 2048);
    Register(full1, true, 100, StampOf(full1), 3000);
    Register(grown, true, 1000, "460101000000", 2000);
    Register(partial, false, 0, "460101000000", 1000);
    Register(full2, true, 100, StampOf(full2), 3000);

    RegisteredListing listing = List();
    // Sizes are whole units of 1024 bytes, rounded down. GROWN has 5000 bytes, shown as 4k, and
    // 5000 - 1000 = 4000 bytes past its top append, shown as 3k. A fully viewed forum shows 0k new
    // even though its top append starts at byte 100.
    std::vector<std::string> expected = {
        "---------- Updated Since Last Viewed",
        "> GROWN          HOSTNEWS   26\\03\\04     4k    3k",
        "---------- Partially Viewed",
        "> HALF           HOSTNEWS   26\\03\\04     2k    2k",
        "---------- Fully Viewed",
        "  FULL2          TOOLERY    26\\03\\04     2k    0k",
        "  FULL1          TOOLERY    26\\03\\04     2k    0k",
    };
    EXPECT_EQ(Texts(listing), expected);
    // GROWN and HALF count as changed. HALF carries the ">" mark although it stays in the partial
    // group.
    EXPECT_EQ(listing.changedCount, 2);
    EXPECT_EQ(listing.forumCount, 4);
    // Header lines hold a special handle instead of a table index, so they cannot be taken for a
    // forum. Forum lines hold the index in registration order: FULL1 0, GROWN 1, HALF 2, FULL2 3.
    EXPECT_EQ(listing.items[0].handle, kListItemHeader);
    EXPECT_EQ(listing.items[1].handle, 1); // table index of GROWN
    EXPECT_EQ(listing.items[5].handle, 3);
}

TEST_F(RegisteredList, HeadersOnlyForGroupsThatHaveLines) {
    std::string full = MakeForum("TOOLERY\\FULL.FOR", 3000);
    Register(full, true, 100, StampOf(full), 3000);
    EXPECT_EQ(Texts(List()),
              (std::vector<std::string>{"---------- Fully Viewed",
                                        "  FULL           TOOLERY    26\\03\\04     2k    0k"}));

    // Names once loaded are reused by later listings. Freeing the list makes the next one read the
    // profile again and find HALF.
    FreeRegisteredList(Registered());
    std::string half = MakeForum("TOOLERY\\HALF.FOR", 3000);
    Register(half, false, 100, StampOf(half), 3000);
    RegisteredListing listing = List();
    // FULL is still registered, so this listing has two groups and the partial one leads.
    EXPECT_EQ(listing.items.front().text, "---------- Partially Viewed");
    EXPECT_EQ(listing.changedCount, 0);
}

// A file whose stamp cannot be read is never marked ">", even when the recorded stamp is an old
// one. It keeps the group that its last-append flag gives it.
TEST_F(RegisteredList, FilesThatCannotBeExaminedAreNotChanged) {
    Register("C:\\GONE\\LOST.FOR", true, 0, "460101000000", 10);
    // A path without any backslash yields neither a name nor a directory, so its line has blanks
    // in both columns.
    Register("NOSLASH.CFO", true, 0, "460101000000", 10);
    Register("C:\\GONE\\HALF.FOR", false, 0, "460101000000", 10);
    // An empty file that is there has a stamp, and that stamp changed.
    std::string empty = MakeForum("CONF\\EMPTY.FOR", 0);
    Register(empty, true, 0, "460101000000", 10);
    RegisteredListing listing = List();
    std::vector<std::string> expected = {
        "---------- Updated Since Last Viewed",
        "> EMPTY          CONF       ?\?/?\?/?\?     0k    0k",
        "---------- Partially Viewed",
        "  HALF           GONE       ?\?/?\?/?\?     0k    0k",
        "---------- Fully Viewed",
        "                            ?\?/?\?/?\?     0k    0k",
        "  LOST           GONE       ?\?/?\?/?\?     0k    0k",
    };
    EXPECT_EQ(Texts(listing), expected);
    EXPECT_EQ(listing.changedCount, 1);
}

TEST_F(RegisteredList, NewSizeCanBeNegativeAfterPruning) {
    std::string forum = MakeForum("CONF\\PRUNED.FOR", 1000);
    Register(forum, true, 5000, "460101000000", 6000);
    // The new size is the file size less the top append's byte: 1000 - 5000 = -4000. Rounding goes
    // down and not toward zero, so -3.9 becomes -4k. The recorded size of 6000 plays no part.
    EXPECT_EQ(List().items[1].text, "> PRUNED         CONF       26\\03\\04     0k   -4k");
}

TEST_F(RegisteredList, NothingToLoadWithoutProfileOrRegistrations) {
    RegisteredListing listing;
    // A marker item shows that a load which returns 0 leaves the caller's listing as it was.
    listing.items.push_back({"kept", 0});
    EXPECT_EQ(LoadRegisteredList(Registered(), listing, false, ui_), 0);
    // The first call fails for want of registrations, this one for want of an open profile. Both
    // give the same result.
    ForaProfile().close();
    EXPECT_EQ(LoadRegisteredList(Registered(), listing, false, ui_), 0);
    EXPECT_EQ(listing.items.size(), 1u);
}

TEST_F(RegisteredList, SavingAPositionMarksTheEntryAndMakesTheListStale) {
    std::vector<std::string> lines = {Header("SAVED", "10:00:00 on 93/06/10"), "Subject: s", "b"};
    std::string saved = WriteForum("CONF\\SAVED.FOR", lines);
    Register(saved, false, 0, "460101000000", 1);
    // Fills the table and clears the stale flag, so that a flag found set later must come from the
    // save.
    List();
    ASSERT_FALSE(Registered().ListStale);

    auto window = LoadWhole(saved);
    SaveAt(*window, 0);
    // The forum is already registered, so saving has nothing to ask.
    EXPECT_TRUE(ui_.questions.empty());
    EXPECT_TRUE(Registered().ListStale);
    // Only the content of an existing entry changed. The names stay valid and the list has to be
    // built again, but not read from scratch.
    EXPECT_TRUE(Registered().nameListLoaded);
    const ReadingPosition& entry = Registered().table[0];
    EXPECT_EQ(entry.Viewed, kViewedSaved);
    // The forum has a single append, so a position in it is at the last one. That moves the entry
    // from partially to fully viewed in the next listing.
    EXPECT_EQ(entry.IsLastAppend, 1);
    EXPECT_STREQ(entry.LastWriteDate, window->LastWriteDate);

    RegisteredListing listing = List();
    ASSERT_EQ(listing.items.size(), 2u);
    EXPECT_EQ(listing.items[0].text, "---------- Fully Viewed");
    // The star takes the place of the blank or ">" for a forum viewed in this session.
    EXPECT_EQ(listing.items[1].text[0], '*');

    // A forum opened from the list keeps ">" away even when its file changed.
    Registered().table[0].Viewed = kViewedFromList;
    WriteForum("CONF\\SAVED.FOR", lines);
    listing = List();
    EXPECT_EQ(listing.items[1].text[0], '*');
    // The viewed mark wins over the stamp comparison, so the forum is not counted as changed
    // either.
    EXPECT_EQ(listing.changedCount, 0);
}

TEST_F(RegisteredList, ANewRegistrationDropsTheNamesSoTheNextListingFindsIt) {
    std::string old = MakeForum("CONF\\OLD.FOR", 100);
    Register(old, true, 0, StampOf(old), 100);
    ASSERT_EQ(List().forumCount, 1);

    std::string fresh = WriteForum("CONF\\NEW.FOR", {Header("NEW", "10:00:00 on 93/06/10")});
    auto window = LoadWhole(fresh);
    SaveAt(*window, 0);
    // This forum has no section in the profile yet, and saving its position asks one question,
    // unlike the save of a registered forum.
    ASSERT_EQ(ui_.questions.size(), 1u);
    // The loaded names lack the new section. Had they stayed marked as loaded, the next listing
    // would still show one forum.
    EXPECT_FALSE(Registered().nameListLoaded);
    EXPECT_EQ(List().forumCount, 2);
}

// Plays a save that arrives while a worker is loading. The position must wait in the pending list
// and must not be lost when the load finishes.
TEST_F(RegisteredList, PositionsSavedDuringALoadGoInWhenItEnds) {
    std::string forum = MakeForum("CONF\\BUSY.FOR", 100);
    Register(forum, false, 0, StampOf(forum), 100);
    List();

    ReadingPosition saved = Registered().table[0];
    saved.IsLastAppend = 1;
    {
        // The block ends the lock before the next call, since a std::mutex must not be locked
        // twice by one thread.
        std::lock_guard<std::mutex> lock(Registered().mutex);
        Registered().loading = true;
    }
    NoteSavedPosition(saved, true);
    EXPECT_EQ(Registered().table[0].IsLastAppend, 0); // the worker has the table
    EXPECT_EQ(Registered().pending.size(), 1u);

    // This load applies the waiting position to the table, empties the pending list and clears the
    // loading flag.
    List();
    EXPECT_EQ(Registered().table[0].IsLastAppend, 1);
    EXPECT_EQ(Registered().table[0].Viewed, kViewedSaved);
    EXPECT_TRUE(Registered().pending.empty());
    EXPECT_FALSE(Registered().loading);
}

TEST_F(RegisteredList, PathReplacementListsAndOpensUnderTheNewPath) {
    std::string moved = MakeForum("NEWFORA\\CONF\\MOVED.FOR", 4096, 5);
    // The registration names the old directory while the file exists under the new one. The stamp
    // can match only if the load examines the replaced path.
    Register("C:\\OLDFORA\\CONF\\MOVED.FOR", true, 0, StampOf(moved), 4096);
    // The old text is in lower case on purpose: the match ignores letter case, and the replaced
    // path comes out in upper case.
    ControlData().ReplaceOld = "c:\\oldfora";
    ControlData().ReplaceNew = "C:\\NewFora";

    RegisteredListing listing = List();
    ASSERT_EQ(listing.items.size(), 2u);
    EXPECT_EQ(listing.items[1].text, "  MOVED          CONF       26\\03\\05     4k    0k");
    EXPECT_STREQ(Registered().table[0].Path, "C:\\NEWFORA\\CONF\\MOVED.FOR");
    // Replacement affects the table entry only. The section in the profile keeps its old name.
    EXPECT_TRUE(ForaProfile().hasKey("C:\\OLDFORA\\CONF\\MOVED.FOR", "TopAppDate"));
}

TEST(PathReplacement, EveryOccurrenceOnceAndNeverTwice) {
    struct Case {
        const char* path;
        const char* oldText;
        const char* newText;
        const char* expected;
    };
    // Static, so the pointer that c_str gives to the case table stays valid while the cases run.
    static const std::string kLong(90, 'L');
    // Inserted text is not searched again, so replacing C:\FORA by C:\FORA\ARCHIVE ends after one
    // step. A path that already holds the new text is left alone, which keeps a second pass from
    // adding ARCHIVE twice or making NEWNEWFORA.
    const Case cases[] = {
        {"c:\\fora\\x.for", "C:\\FORA", "D:\\SERVER", "D:\\SERVER\\X.FOR"},
        {"C:\\A\\A\\A.FOR", "A", "BB", "C:\\BB\\BB\\BB.FOR"},
        {"C:\\FORA\\X.FOR", "C:\\FORA", "C:\\FORA\\ARCHIVE", "C:\\FORA\\ARCHIVE\\X.FOR"},
        {"C:\\FORA\\ARCHIVE\\X.FOR", "C:\\FORA", "C:\\FORA\\ARCHIVE", "C:\\FORA\\ARCHIVE\\X.FOR"},
        {"D:\\NEWFORA\\X.FOR", "FORA", "NEWFORA", "D:\\NEWFORA\\X.FOR"},
        {"C:\\X.FOR", "C:", kLong.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        std::string result = ReplacePathText(c.path, c.oldText, c.newText);
        // A null expectation means that only the length counts. The 90 letters and \X.FOR make 96
        // characters, which are cut to 79.
        if (c.expected == nullptr) {
            EXPECT_EQ(result.size(), 79u);
        } else {
            EXPECT_EQ(result, c.expected) << c.path;
        }
    }
}

TEST_F(RegisteredList, DiagnosticFileHasALinePerEntry) {
    std::string full = MakeForum("TOOLERY\\FULL.FOR", 3000);
    Register(full, true, 100, StampOf(full), 3000);
    Register("C:\\GONE\\LOST.FOR", true, 0, "460101000000", 10);
    ForaProfile().writeString("C:\\UNREGISTERED", "OtherKey", "x"); // read as an empty entry
    // The listing flag makes the load write REGISTER.FOR, so this has to run before the file is
    // opened.
    List(true);

    std::ifstream in(c() / "REGISTER.FOR");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u);
    char expected[512];
    // Each text field has both a width and a precision, so short values are padded and long ones
    // cut, and the columns stay in place.
    std::snprintf(expected, sizeof expected,
                  "%-50.50s%-50.50s(%5d ; %5d)%20.20s %9ld(%12.12s - %12.12s)(%6ld - %6ld)%1d",
                  full.c_str(), full.c_str(), 3, 9, "10:00:00 on 93/06/10", 100L,
                  StampOf(full).c_str(), StampOf(full).c_str(), 3000L, 2L, 1);
    EXPECT_EQ(lines[0], expected);
    // The section without position keys still gets a line, and its path field is blank.
    EXPECT_EQ(lines[2].substr(0, 5), std::string(5, ' '));
}

// The table holds at most 280 entries. Going past that still loads the first 280 and reports one
// message instead of failing.
TEST_F(RegisteredList, ExactlyTheLimitLoadsAndOneMoreIsCutWithAMessage) {
    struct Case {
        int registered;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {280, {}},
        {281,
         {"Registered fora list currently limited to 280 items.  This should be fixed in a later "
          "version."}},
    };
    // Kept across the cases, so the second case adds just one registration to the 280 already
    // there.
    int written = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registered);
        for (; written < c.registered; ++written) {
            ForaProfile().writeString("C:\\F\\F" + std::to_string(written) + ".FOR", "TopAppDate",
                                      "x");
        }
        ui_.Clear();
        // Without this the second case would reuse the names of the first and never see number
        // 281.
        FreeRegisteredList(Registered());
        RegisteredListing listing = List();
        EXPECT_EQ(Registered().table.size(), 280u);
        EXPECT_EQ(ui_.errors, c.errors);
        EXPECT_EQ(listing.forumCount, 280);
    }
}

} // namespace
} // namespace browser::testing
