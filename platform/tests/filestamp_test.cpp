// The 12-digit file stamp.

#include "dosfs_fixture.h"

#include "platform/filestamp.h"

#include <ctime>

using namespace platform;

// Checks the text form of a file's date and time: two digits each for years since 1980, month,
// day, hour, minute and half the seconds. The first test formats fixed dates, the second converts
// host times, and the last two ask for the stamps of paths on scratch drives. Tests that convert a
// host time set TZ and call tzset first, since the expected digits depend on the zone.
TEST(FileStampFormatTest, FieldsAndLimits) {
    struct Case {
        DosDateTime when;
        const char* expected;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0}, "000101000000"},
        {{2026, 12, 22, 15, 4, 59}, "461222150429"},
        {{1999, 7, 9, 23, 59, 1}, "190709235900"},
        {{2079, 12, 31, 23, 59, 58}, "991231235929"},
        {{1979, 12, 31, 23, 59, 59}, kUnknownFileStamp}, // before the first year
        {{2080, 1, 1, 0, 0, 0}, kUnknownFileStamp},      // would need three digits
        {{2026, 13, 1, 0, 0, 0}, kUnknownFileStamp},
        {{2026, 0, 1, 0, 0, 0}, kUnknownFileStamp},
        {{2026, 1, 1, 24, 0, 0}, kUnknownFileStamp},
        {{}, kUnknownFileStamp},
    };
    for (const auto& test : cases) {
        char stamp[kFileStampSize];
        // The buffer form and the string form must agree; 2026 gives 46 and second 59 gives 29.
        FormatFileStamp(test.when, stamp);
        EXPECT_STREQ(stamp, test.expected) << test.when.year << "-" << test.when.month;
        EXPECT_EQ(FormatFileStamp(test.when), test.expected);
    }
}

TEST(FileStampFormatTest, MomentsAreTakenInLocalTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(FileStampFromTime(1700000000),
              "431114221310"); // 2023-11-14 22:13:20 UTC, second 20 halves to 10
    // POSIX counts the offset as hours west, so CET-1 is one hour ahead of UTC and 22:13 becomes
    // 23:13.
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(FileStampFromTime(1700000000), "431114231310");
    EXPECT_EQ(FileStampFromTime(0), kUnknownFileStamp); // 1970
    unsetenv("TZ");
    tzset();
}

using FileStampTest = ScratchDrives;

TEST_F(FileStampTest, StampAndSizeOfAFile) {
    setenv("TZ", "UTC", 1);
    tzset();
    write(c() / "Fora/Forum.For", "0123456789");
    ASSERT_EQ(SetLastWrite("C:\\FORA\\FORUM.FOR", 1700000001), kOk);
    char stamp[kFileStampSize];
    EXPECT_EQ(FileStamp("C:\\FORA\\FORUM.FOR", stamp), 10u);
    EXPECT_STREQ(stamp, "431114221310"); // second 21 halves to 10
    std::string text;
    EXPECT_EQ(FileStamp("c:\\fora\\forum.for", text), 10u);
    EXPECT_EQ(text, "431114221310");
    unsetenv("TZ");
    tzset();
}

TEST_F(FileStampTest, UnreadableInformationGivesTheUnknownStamp) {
    const char* paths[] = {"C:\\FORA\\MISSING.FOR", "Q:\\X.FOR", "N:\\X.FOR", "C:\\..\\X", ""};
    for (const char* path : paths) {
        // The old text shows that a failed call overwrites the buffer instead of leaving it alone.
        char stamp[kFileStampSize] = "garbage";
        EXPECT_EQ(FileStamp(path, stamp), 0u) << path;
        EXPECT_STREQ(stamp, kUnknownFileStamp) << path;
    }
}
