#include "platform/profile.h"

#include "platform/dosfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "profile_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Opens a fresh profile file in the scratch directory.
    Profile openNew(const std::string& name = "test.prf") {
        Profile profile;
        EXPECT_EQ(profile.openHostPath(path(name)), kOk);
        return profile;
    }

    fs::path dir_;
};

std::string nulList(std::initializer_list<const char*> names) {
    std::string list;
    for (const char* name : names) {
        list += name;
        list += '\0';
    }
    list += '\0';
    return list;
}

TEST_F(ProfileTest, TextIntegerAndDataValuesReadBack) {
    Profile profile = openNew();
    ASSERT_EQ(profile.writeString("TALVORNA", "ForaIniPath", "C:\\TALVORN\\TALVORN.INI"), kOk);
    ASSERT_EQ(profile.writeInt("FORUM", "TopAppLine", -42), kOk);
    const unsigned char connect[2] = {1, 0};
    ASSERT_EQ(profile.writeData("TALVORNA", "CONNECT", connect, sizeof connect), kOk);

    std::string text;
    EXPECT_TRUE(profile.queryString("TALVORNA", "ForaIniPath", text));
    EXPECT_EQ(text, "C:\\TALVORN\\TALVORN.INI");
    EXPECT_EQ(profile.queryInt("FORUM", "TopAppLine", 7), -42);

    unsigned char buffer[4] = {9, 9, 9, 9};
    std::size_t size = sizeof buffer;
    EXPECT_TRUE(profile.queryData("TALVORNA", "CONNECT", buffer, size));
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[2], 9);
}

TEST_F(ProfileTest, TextValuesCarryTheirNulAsData) {
    Profile profile = openNew();
    ASSERT_EQ(profile.writeString("TALVORNA", "SIGLINE", "-- Ann"), kOk);
    std::size_t size = 0;
    EXPECT_TRUE(profile.querySize("TALVORNA", "SIGLINE", size));
    EXPECT_EQ(size, 7u);
    std::vector<unsigned char> data;
    EXPECT_TRUE(profile.queryData("TALVORNA", "SIGLINE", data));
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("-- Ann\0", 7));

    // Raw data read as text ends at its first NUL; an empty text is one NUL.
    const char raw[] = {'a', 'b', '\0', 'c'};
    ASSERT_EQ(profile.writeData("A", "RAW", raw, sizeof raw), kOk);
    std::string text;
    EXPECT_TRUE(profile.queryString("A", "RAW", text));
    EXPECT_EQ(text, "ab");
    ASSERT_EQ(profile.writeString("A", "EMPTY", ""), kOk);
    EXPECT_TRUE(profile.querySize("A", "EMPTY", size));
    EXPECT_EQ(size, 1u);
    ASSERT_EQ(profile.writeData("A", "NOTHING", raw, 0), kOk);
    EXPECT_TRUE(profile.querySize("A", "NOTHING", size));
    EXPECT_EQ(size, 0u);
}

TEST_F(ProfileTest, FixedBufferReadsTruncateAndFallBackToTheDefault) {
    Profile profile = openNew();
    ASSERT_EQ(profile.writeString("FORUM", "LastWriteDate", "260101120000"), kOk);
    struct Case {
        const char* key;
        const char* defaultValue;
        std::size_t bufferSize;
        const char* expected;
        std::size_t expectedCount;
    };
    const Case cases[] = {
        {"LastWriteDate", "000000000000", 14, "260101120000", 13},
        {"LastWriteDate", "000000000000", 5, "2601", 5},
        {"LastAppDate", "000000000000", 14, "000000000000", 13},
        {"LastAppDate", nullptr, 14, "", 1},
        {"LastWriteDate", "", 1, "", 1},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(profile.queryString("FORUM", c.key, c.defaultValue, buffer, c.bufferSize),
                  c.expectedCount)
            << c.key << " " << c.bufferSize;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.bufferSize], 'x') << "wrote past the buffer";
    }
    char untouched = 'x';
    EXPECT_EQ(profile.queryString("FORUM", "LastWriteDate", "", &untouched, 0), 0u);
    EXPECT_EQ(untouched, 'x');
}

TEST_F(ProfileTest, IntegersAreTheLeadingNumberOfTheText) {
    Profile profile = openNew();
    struct Case {
        const char* stored; // nullptr: key missing
        long expected;
    };
    const Case cases[] = {{"12", 12},
                          {"-5", -5},
                          {"+3", 3},
                          {"  7", 7},
                          {"12abc", 12},
                          {"abc", 0},
                          {"", 0},
                          {"-", 0},
                          {nullptr, 99},
                          // Numbers beyond the range of a long stop at its ends.
                          {"99999999999999999999999", LONG_MAX},
                          {"-99999999999999999999999", LONG_MIN},
                          {"-9223372036854775808", LONG_MIN},
                          {"9223372036854775807", LONG_MAX}};
    for (const Case& c : cases) {
        ASSERT_EQ(profile.writeString("APP", "N", c.stored), kOk);
        EXPECT_EQ(profile.queryInt("APP", "N", 99), c.expected)
            << (c.stored ? c.stored : "(missing)");
    }
}

TEST_F(ProfileTest, NullValueDeletesTheKey) {
    Profile profile = openNew();
    ASSERT_EQ(profile.writeString("APP", "A", "1"), kOk);
    ASSERT_EQ(profile.writeString("APP", "B", "2"), kOk);
    ASSERT_EQ(profile.writeString("APP", "A", nullptr), kOk);
    EXPECT_FALSE(profile.hasKey("APP", "A"));
    ASSERT_EQ(profile.writeData("APP", "B", nullptr, 5), kOk);
    EXPECT_FALSE(profile.hasKey("APP", "B"));
    // Deleting what is not there is not an error.
    EXPECT_EQ(profile.deleteKey("APP", "B"), kOk);
    EXPECT_EQ(profile.deleteApplication("NONE"), kOk);
    EXPECT_EQ(profile.applicationNames(), "");
}

TEST_F(ProfileTest, ApplicationListIsNulSeparatedWithFinalEmptyName) {
    Profile profile = openNew();
    EXPECT_EQ(profile.applicationNames().size(), 0u);
    ASSERT_EQ(profile.writeString("C:\\FORA\\ZED.FOR", "TopAppDate", "x"), kOk);
    ASSERT_EQ(profile.writeString("C:\\FORA\\ALPHA.FOR", "TopAppDate", "y"), kOk);
    ASSERT_EQ(profile.writeString("C:\\FORA\\ZED.FOR", "TopAppLine", "3"), kOk);
    ASSERT_EQ(profile.writeString("C:\\FORA\\MID.FOR", "TopAppDate", "z"), kOk);
    // Rewriting a key keeps the application's place.
    ASSERT_EQ(profile.writeString("C:\\FORA\\ZED.FOR", "TopAppDate", "x2"), kOk);

    EXPECT_EQ(profile.applicationNames(),
              nulList({"C:\\FORA\\ZED.FOR", "C:\\FORA\\ALPHA.FOR", "C:\\FORA\\MID.FOR"}));
    EXPECT_EQ(profile.keyNames("C:\\FORA\\ZED.FOR"), nulList({"TopAppDate", "TopAppLine"}));
    EXPECT_EQ(profile.keyNames("C:\\FORA\\NONE.FOR"), "");
}

TEST_F(ProfileTest, DeleteApplicationRemovesAllItsKeysOnly) {
    Profile profile = openNew();
    for (const char* key : {"TopAppDate", "TopAppLine", "NextAppLine", "IsLastAppend"}) {
        ASSERT_EQ(profile.writeString("C:\\FORA\\ONE.FOR", key, "1"), kOk);
        ASSERT_EQ(profile.writeString("C:\\FORA\\TWO.FOR", key, "2"), kOk);
    }
    ASSERT_EQ(profile.deleteApplication("C:\\FORA\\ONE.FOR"), kOk);
    EXPECT_EQ(profile.applicationNames(), nulList({"C:\\FORA\\TWO.FOR"}));
    EXPECT_EQ(profile.keyNames("C:\\FORA\\ONE.FOR"), "");
    EXPECT_EQ(profile.queryInt("C:\\FORA\\TWO.FOR", "IsLastAppend", 0), 2);
}

TEST_F(ProfileTest, NamesAreExactBytes) {
    Profile profile = openNew();
    ASSERT_EQ(profile.writeString("App", "Key", "mixed"), kOk);
    ASSERT_EQ(profile.writeString("APP", "KEY", "upper"), kOk);
    // Code page 850 bytes in names and values are kept as they are.
    ASSERT_EQ(profile.writeString("C:\\FORA\\M\x9ANCHEN.FOR", "K\x82y", "\x82t\x82"), kOk);
    std::string text;
    EXPECT_TRUE(profile.queryString("App", "Key", text));
    EXPECT_EQ(text, "mixed");
    EXPECT_TRUE(profile.queryString("APP", "KEY", text));
    EXPECT_EQ(text, "upper");
    EXPECT_FALSE(profile.hasKey("app", "key"));
    EXPECT_TRUE(profile.queryString("C:\\FORA\\M\x9ANCHEN.FOR", "K\x82y", text));
    EXPECT_EQ(text, "\x82t\x82");
}

TEST_F(ProfileTest, BadNamesAreRefused) {
    Profile profile = openNew();
    EXPECT_EQ(profile.writeString("", "KEY", "v"), kInvalidParameter);
    EXPECT_EQ(profile.writeString("APP", "", "v"), kInvalidParameter);
    EXPECT_EQ(profile.writeString(std::string_view("A\0B", 3), "KEY", "v"), kInvalidParameter);
    EXPECT_EQ(profile.writeString("APP", std::string(kMaxProfileNameLength + 1, 'K'), "v"),
              kInvalidParameter);
    EXPECT_EQ(profile.deleteApplication(""), kInvalidParameter);
    EXPECT_FALSE(profile.hasKey("", "KEY"));
    EXPECT_EQ(profile.applicationNames(), "");
}

TEST_F(ProfileTest, NamesOf1024BytesAreTakenAnd1025Refused) {
    const std::string longest = std::string(1023, 'N') + "Z";
    const std::string tooLong = longest + "Z";
    Profile profile = openNew();
    struct Case {
        std::string application;
        std::string key;
        Rc rc;
    } cases[] = {
        {longest, "KEY", kOk},
        {"APP", longest, kOk},
        {longest, longest, kOk},
        {tooLong, "KEY", kInvalidParameter},
        {"APP", tooLong, kInvalidParameter},
        {tooLong, longest, kInvalidParameter},
        {longest, tooLong, kInvalidParameter},
    };
    for (const auto& test : cases) {
        const std::string where =
            std::to_string(test.application.size()) + "/" + std::to_string(test.key.size());
        EXPECT_EQ(profile.writeString(test.application, test.key, "text"), test.rc) << where;
        EXPECT_EQ(profile.hasKey(test.application, test.key), test.rc == kOk) << where;
        EXPECT_EQ(profile.writeInt(test.application, test.key, 7), test.rc) << where;
        EXPECT_EQ(profile.queryInt(test.application, test.key, -1), test.rc == kOk ? 7 : -1)
            << where;
        EXPECT_EQ(profile.writeData(test.application, test.key, "\1\2", 2), test.rc) << where;
        std::vector<unsigned char> data;
        EXPECT_EQ(profile.queryData(test.application, test.key, data), test.rc == kOk) << where;
        EXPECT_EQ(profile.deleteKey(test.application, test.key), test.rc) << where;
        EXPECT_FALSE(profile.hasKey(test.application, test.key)) << where;
    }

    // The names at the limit are listed whole, the longer ones never stored.
    ASSERT_EQ(profile.writeString(longest, "KEY", "a"), kOk);
    ASSERT_EQ(profile.writeString(longest, longest, "b"), kOk);
    ASSERT_EQ(profile.writeString("APP", "KEY", "c"), kOk);
    EXPECT_EQ(profile.applicationNames(), nulList({longest.c_str(), "APP"}));
    EXPECT_EQ(profile.keyNames(longest), nulList({"KEY", longest.c_str()}));
    EXPECT_EQ(profile.keyNames(tooLong), "");
    EXPECT_EQ(profile.deleteApplication(tooLong), kInvalidParameter);
    EXPECT_EQ(profile.deleteApplication(longest), kOk);
    EXPECT_EQ(profile.applicationNames(), nulList({"APP"}));
}

TEST_F(ProfileTest, ValuesPersistAndAreSharedBetweenHandles) {
    {
        Profile first = openNew();
        ASSERT_EQ(first.writeString("APP", "KEY", "one"), kOk);
        Profile second;
        ASSERT_EQ(second.openHostPath(path("test.prf")), kOk);
        std::string text;
        EXPECT_TRUE(second.queryString("APP", "KEY", text));
        EXPECT_EQ(text, "one");
        // A handle that read before sees what another handle wrote since.
        EXPECT_TRUE(first.queryString("APP", "KEY", text));
        EXPECT_EQ(text, "one");
        EXPECT_FALSE(first.queryString("APP", "OTHER", text));
        ASSERT_EQ(second.writeString("APP", "KEY", "two"), kOk);
        ASSERT_EQ(second.writeString("APP", "OTHER", "three"), kOk);
        EXPECT_TRUE(first.queryString("APP", "KEY", text));
        EXPECT_EQ(text, "two");
        EXPECT_TRUE(first.queryString("APP", "OTHER", text));
        EXPECT_EQ(text, "three");
    }
    Profile reopened;
    ASSERT_EQ(reopened.openHostPath(path("test.prf")), kOk);
    EXPECT_EQ(reopened.queryInt("APP", "KEY", 5), 0);
    std::string text;
    EXPECT_TRUE(reopened.queryString("APP", "KEY", text));
    EXPECT_EQ(text, "two");
}

// Bytes 18 and 19 of a database file: the write and read versions of its
// format, 2 in the write-ahead log's journal mode and 1 in the rollback
// journal's.
void setFileFormatVersions(const std::string& file, char version) {
    std::fstream database(file, std::ios::in | std::ios::out | std::ios::binary);
    database.seekp(18);
    const char versions[2] = {version, version};
    database.write(versions, 2);
}

// A profile is kept in the write-ahead log's journal mode, which shows as
// its log file beside it while it is open: a reopened profile of ours is
// only read, and one found in another journal mode is set back to it.
TEST_F(ProfileTest, AReopenedProfileReadsTheSameInTheWriteAheadLogMode) {
    const std::string log = path("test.prf") + "-wal";
    {
        Profile profile = openNew();
        ASSERT_EQ(profile.writeString("APP", "KEY", "kept"), kOk);
        EXPECT_TRUE(fs::exists(log));
    }
    ASSERT_FALSE(fs::exists(log)); // the last close folds the log into the file
    for (const char version : {'\2', '\1'}) {
        setFileFormatVersions(path("test.prf"), version);
        Profile reopened;
        ASSERT_EQ(reopened.openHostPath(path("test.prf")), kOk) << int(version);
        EXPECT_TRUE(fs::exists(log)) << int(version);
        std::string text;
        EXPECT_TRUE(reopened.queryString("APP", "KEY", text));
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(reopened.writeString("APP", "KEY", "kept"), kOk);
    }
}

TEST_F(ProfileTest, ClosedProfileAnswersMissingAndRefusesWrites) {
    Profile profile = openNew();
    ASSERT_EQ(profile.writeString("APP", "KEY", "v"), kOk);
    profile.close();
    EXPECT_FALSE(profile.isOpen());
    EXPECT_EQ(profile.hostPath(), "");
    EXPECT_FALSE(profile.hasKey("APP", "KEY"));
    EXPECT_EQ(profile.queryInt("APP", "KEY", 3), 3);
    EXPECT_EQ(profile.applicationNames(), "");
    EXPECT_EQ(profile.writeString("APP", "KEY", "w"), kInvalidHandle);
    EXPECT_EQ(profile.deleteApplication("APP"), kInvalidHandle);

    Profile moved = openNew();
    Profile target = std::move(moved);
    EXPECT_TRUE(target.hasKey("APP", "KEY"));
}

TEST_F(ProfileTest, OpenFailuresAndTheirCodes) {
    Profile profile;
    EXPECT_EQ(profile.openHostPath(path("missing/dir/test.prf")), kPathNotFound);
    EXPECT_EQ(profile.openHostPath(dir_.string()), kAccessDenied);

    // A text file is not taken for a profile, and is left as it was.
    {
        std::ofstream text(path("old.ini"));
        text << "[TALVORNA]\nForaIniPath=C:\\X\n";
    }
    EXPECT_EQ(profile.openHostPath(path("old.ini")), kOpenFailed);
    std::ifstream back(path("old.ini"));
    std::string firstLine;
    std::getline(back, firstLine);
    EXPECT_EQ(firstLine, "[TALVORNA]");
    EXPECT_FALSE(profile.isOpen());

    if (geteuid() != 0) {
        Profile writable = openNew("ro.prf");
        ASSERT_EQ(writable.writeString("A", "K", "v"), kOk);
        writable.close();
        chmod(path("ro.prf").c_str(), 0444);
        EXPECT_EQ(profile.openHostPath(path("ro.prf")), kAccessDenied);
    }
}

TEST_F(ProfileTest, AnEmptyFileBecomesAProfile) {
    { std::ofstream empty(path("empty.prf")); }
    Profile profile;
    ASSERT_EQ(profile.openHostPath(path("empty.prf")), kOk);
    EXPECT_EQ(profile.writeString("A", "K", "v"), kOk);
}

// A new profile and its log files are the user's alone; a file that
// already exists keeps its mode.
TEST_F(ProfileTest, ANewProfileAndItsLogAreTheUsersAlone) {
    const mode_t old = umask(022);
    {
        Profile profile = openNew("private.prf");
        ASSERT_EQ(profile.writeString("A", "K", "v"), kOk);
        for (const char* name : {"private.prf", "private.prf-wal", "private.prf-shm"}) {
            struct stat info {};
            ASSERT_EQ(stat(path(name).c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
        }
    }
    { std::ofstream shared(path("shared.prf")); }
    fs::permissions(path("shared.prf"), fs::perms(0644));
    { Profile profile = openNew("shared.prf"); }
    struct stat info {};
    ASSERT_EQ(stat(path("shared.prf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    umask(old);
}

TEST_F(ProfileTest, NamedProfileOpensByDosPathCaseInsensitively) {
    fs::create_directory(dir_ / "Talvorn");
    setenv("TALVORN_DRIVES", ("C=" + dir_.string()).c_str(), 1);
    ReloadDriveMap();
    {
        Profile profile;
        ASSERT_EQ(profile.open("C:\\TALVORN\\TALVORN.INI"), kOk);
        EXPECT_EQ(profile.hostPath(), path("Talvorn/TALVORN.INI"));
        ASSERT_EQ(profile.writeString("APP", "KEY", "dos"), kOk);
    }
    Profile again;
    ASSERT_EQ(again.open("c:/talvorn/talvorn.ini"), kOk);
    EXPECT_EQ(again.hostPath(), path("Talvorn/TALVORN.INI"));
    EXPECT_TRUE(again.hasKey("APP", "KEY"));
    EXPECT_NE(again.open("C:\\NOWHERE\\X.INI"), kOk);
    unsetenv("TALVORN_DRIVES");
    ReloadDriveMap();
}

TEST_F(ProfileTest, UserProfileLivesUnderTheConfigHome) {
    std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
    CloseUserProfile();
    EXPECT_EQ(UserProfilePath(), path("config/talvorn/user.prf"));
    Profile& user = UserProfile();
    ASSERT_TRUE(user.isOpen());
    ASSERT_EQ(user.writeString("WX_ControlPanel", "LogoDisplayTime", "0"), kOk);
    EXPECT_TRUE(fs::exists(path("config/talvorn/user.prf")));
    EXPECT_EQ(&UserProfile(), &user);
    CloseUserProfile();
    if (oldConfig.empty()) {
        unsetenv("XDG_CONFIG_HOME");
    } else {
        setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    }
}

// --- Crash safety and several writers

// A child that writes keys K<first>, K<first+1>, ... and a 64 KiB record
// filled with the key's number, and reports each finished write on a pipe.
[[noreturn]] void writeUntilKilled(const std::string& file, int first, int reportFd) {
    Profile profile;
    if (profile.openHostPath(file) != kOk) {
        _exit(2);
    }
    std::vector<unsigned char> record(64 * 1024);
    for (int n = first;; ++n) {
        std::fill(record.begin(), record.end(), static_cast<unsigned char>(n & 0xFF));
        if (profile.writeData("CRASH", "RECORD", record.data(), record.size()) != kOk ||
            profile.writeInt("CRASH", "K" + std::to_string(n), n) != kOk) {
            _exit(3);
        }
        if (write(reportFd, &n, sizeof n) != sizeof n) {
            _exit(4);
        }
    }
}

TEST_F(ProfileTest, KillDuringWritesNeverLosesOrCorrupts) {
    const std::string file = path("crash.prf");
    {
        Profile profile = openNew("crash.prf");
        ASSERT_EQ(profile.writeString("EARLIER", "KEY", "kept"), kOk);
    }
    std::mt19937 random(12345);
    int committed = 0; // keys K0 .. K<committed-1> were reported written
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            writeUntilKilled(file, committed, pipeFds[1]);
        }
        close(pipeFds[1]);
        // Let it write a few keys, then kill it at a moment inside a write.
        int wanted = 1 + static_cast<int>(random() % 12);
        int last = committed - 1;
        for (int seen = 0; seen < wanted; ++seen) {
            ASSERT_EQ(read(pipeFds[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
        }
        usleep(static_cast<useconds_t>(random() % 3000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself: " << WEXITSTATUS(status);
        while (read(pipeFds[0], &last, sizeof last) == static_cast<ssize_t>(sizeof last)) {
        }
        close(pipeFds[0]);
        committed = last + 1;

        Profile check;
        ASSERT_EQ(check.openHostPath(file), kOk) << "round " << round;
        std::string text;
        EXPECT_TRUE(check.queryString("EARLIER", "KEY", text));
        EXPECT_EQ(text, "kept");
        for (int n = 0; n < committed; ++n) {
            ASSERT_EQ(check.queryInt("CRASH", "K" + std::to_string(n), -1), n) << "round " << round;
        }
        std::vector<unsigned char> record;
        ASSERT_TRUE(check.queryData("CRASH", "RECORD", record));
        ASSERT_EQ(record.size(), 64u * 1024u);
        EXPECT_EQ(std::count(record.begin(), record.end(), record[0]),
                  static_cast<long>(record.size()))
            << "a record mixes two writes";
    }
}

TEST_F(ProfileTest, TwoProcessesWritingAtOnceLoseNothing) {
    const std::string file = path("shared.prf");
    openNew("shared.prf");
    constexpr int kKeysPerWriter = 60;
    std::vector<pid_t> children;
    for (const char* application : {"FIRST", "SECOND"}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Profile profile;
            if (profile.openHostPath(file) != kOk) {
                _exit(2);
            }
            for (int n = 0; n < kKeysPerWriter; ++n) {
                if (profile.writeInt(application, "K" + std::to_string(n), n) != kOk) {
                    _exit(3);
                }
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Profile check;
    ASSERT_EQ(check.openHostPath(file), kOk);
    for (const char* application : {"FIRST", "SECOND"}) {
        for (int n = 0; n < kKeysPerWriter; ++n) {
            EXPECT_EQ(check.queryInt(application, "K" + std::to_string(n), -1), n);
        }
    }
}

} // namespace
