// Drive map, path qualification, case-insensitive lookup, host paths,
// current directories, path and module searches, wildcards.

#include "dosfs_fixture.h"

#include "platform/codepage.h"
#include "platform/dosfs.h"

#include <sys/stat.h>

using namespace platform;

namespace {

// Drive numbers count from 1 at A:, so C: is 3 and Z: is 26. Queries take 0 for the current drive.
constexpr int kA = 1;
constexpr int kC = 3;
constexpr int kD = 4;
constexpr int kF = 6;
constexpr int kN = 14;
constexpr int kQ = 17;
constexpr int kZ = 26;

// Bit 0 belongs to A:, so kC gives 1 << 2 = 4. The drive must be at least 1: for 0 the shift count
// would be negative, which is undefined.
std::uint32_t Bit(int drive) {
    return std::uint32_t{1} << (drive - 1);
}

} // namespace

using DriveMapTest = ScratchDrives;

// The config home set by the fixture is empty, so with the variable unset as well nothing but the
// built-in defaults is left. The exact mask shows that no further drive is mapped.
TEST_F(DriveMapTest, DefaultsGiveCUnderDataHomeCreatedAndZAsRoot) {
    unsetenv("TALVORN_DRIVES");
    ReloadDriveMap();
    std::string root;
    ASSERT_EQ(DriveRoot(kC, root), kOk);
    EXPECT_EQ(root, (root_ / "data/talvorn/c").string());
    EXPECT_TRUE(fs::is_directory(root));
    ASSERT_EQ(DriveRoot(kZ, root), kOk);
    EXPECT_EQ(root, "/");
    EXPECT_EQ(LogicalDriveMap(), Bit(kC) | Bit(kZ));
}

// The lines of the file try the tolerated spellings: blanks around "=", a colon after the letter,
// a lower-case letter and a slash at the end of a root, which is dropped. A line that does not
// parse is passed over without spoiling the lines after it.
TEST_F(DriveMapTest, ConfigFileOverridesDefaultsAndVariableOverridesConfigFile) {
    write(root_ / "config/talvorn/drives.conf", "# drives of this machine\n"
                                                "C = " +
                                                    c().string() +
                                                    "/ | SYSTEM\n"
                                                    "d: = " +
                                                    d().string() +
                                                    "\n"
                                                    "Z =\n"
                                                    "not a line\n"
                                                    "E = relative/dir\n"
                                                    "H = ~/home-drive\n");
    const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    // HOME has to point into the scratch tree before the reload, because the "~" of H: is expanded
    // from it.
    setenv("HOME", root_.c_str(), 1);
    unsetenv("TALVORN_DRIVES");
    ReloadDriveMap();
    std::string root;
    std::string label;
    ASSERT_EQ(DriveRoot(kC, root), kOk);
    EXPECT_EQ(root, c().string());
    ASSERT_EQ(QueryVolumeLabel(kC, label), kOk);
    EXPECT_EQ(label, "SYSTEM");
    setenv("HOME", savedHome.c_str(), 1);
    // HOME has its old value again by now, so the root expected here also shows that "~" was
    // expanded earlier and not at this query.
    ASSERT_EQ(DriveRoot(8, root), kOk);
    EXPECT_EQ(root, (root_ / "home-drive").string());
    // Z: unmapped, E: relative is refused
    EXPECT_EQ(LogicalDriveMap(), Bit(kC) | Bit(kD) | Bit(8));
    EXPECT_FALSE(fs::exists(root_ / "data/talvorn/c")); // the default C: is not created

    // The variable is laid over the file drive by drive and does not replace it as a whole: D:
    // gets a new root and label and A: is added, while C: with its label and H: still come from
    // the file. The mask grows from 4 + 8 + 128 = 140 to 141.
    mapDrives("D=" + c().string() + "|OTHER;A=" + d().string());
    ASSERT_EQ(DriveRoot(kD, root), kOk);
    EXPECT_EQ(root, c().string());
    ASSERT_EQ(QueryVolumeLabel(kD, label), kOk);
    EXPECT_EQ(label, "OTHER");
    ASSERT_EQ(QueryVolumeLabel(kC, label), kOk);
    EXPECT_EQ(label, "SYSTEM");
    EXPECT_EQ(LogicalDriveMap(), Bit(kA) | Bit(kC) | Bit(kD) | Bit(8));
}

// A root that is missing (N:) and a root that is a plain file (F:) give different codes, and both
// differ from a drive without a mapping. 27 lies just past Z:. The label query must return the
// same code as CheckDrive for each drive.
TEST_F(DriveMapTest, ReadinessCodesPerDrive) {
    struct Case {
        int drive;
        Rc expected;
    } cases[] = {{kC, kOk},
                 {kD, kOk},
                 {0, kOk},
                 {kN, kNotReady},
                 {kF, kSectorNotFound},
                 {kQ, kInvalidDrive},
                 {kZ, kInvalidDrive},
                 {27, kInvalidDrive}};
    for (const auto& test : cases) {
        EXPECT_EQ(CheckDrive(test.drive), test.expected) << "drive " << test.drive;
        std::string label;
        EXPECT_EQ(QueryVolumeLabel(test.drive, label), test.expected) << "drive " << test.drive;
    }
}

// A one-byte buffer is enough to tell a drive's state: kOk at the root, kBufferOverflow below it,
// and the drive's own error when it is not usable.
TEST_F(DriveMapTest, OneByteCurrentDirectoryQueryTellsReadiness) {
    fs::create_directories(c() / "Fora");
    char oneByte[1];
    std::size_t needed = 0;
    EXPECT_EQ(QueryCurrentDir(kC, oneByte, sizeof oneByte, &needed), kOk); // root: ""
    ASSERT_EQ(ChangeDir("C:\\FORA"), kOk);
    EXPECT_EQ(QueryCurrentDir(kC, oneByte, sizeof oneByte, &needed), kBufferOverflow);
    // The needed size includes the terminating NUL: "Fora" takes 4 + 1 = 5 bytes, which is just
    // what the next buffer offers.
    EXPECT_EQ(needed, 5u);
    char fits[5];
    ASSERT_EQ(QueryCurrentDir(kC, fits, sizeof fits), kOk);
    EXPECT_STREQ(fits, "Fora"); // the spelling on disk
    EXPECT_EQ(QueryCurrentDir(kN, oneByte, sizeof oneByte), kNotReady);
    EXPECT_EQ(QueryCurrentDir(kQ, oneByte, sizeof oneByte), kInvalidDrive);
}

// "DATA" needs five bytes with its NUL, one more than the small buffer has. kMaxVolumeLabel does
// not count the NUL, hence the + 1.
TEST_F(DriveMapTest, VolumeLabelBufferTooSmall) {
    char small[4];
    EXPECT_EQ(QueryVolumeLabel(kD, small, sizeof small), kBufferOverflow);
    char fits[kMaxVolumeLabel + 1];
    ASSERT_EQ(QueryVolumeLabel(kD, fits, sizeof fits), kOk);
    EXPECT_STREQ(fits, "DATA");
}

using QualifyTest = ScratchDrives;

// Qualification works on the text alone. Components keep the case they were typed in
// ("C:/fora/sub/" stays lower case although the disk has FORA/SUB), and only the drive letter is
// raised. From C:\FORA one ".." reaches the root, so "..\X.TXT" is C:\X.TXT, while a second ".."
// would climb above it and gives kPathNotFound. D: has had no ChangeDir, so "D:X" starts at its
// root.
TEST_F(QualifyTest, PathsAgainstCurrentDriveAndDirectory) {
    fs::create_directories(c() / "FORA/SUB");
    ASSERT_EQ(ChangeDir("C:\\FORA"), kOk);
    struct Case {
        const char* input;
        Rc rc;
        const char* expected;
    } cases[] = {
        {"X.TXT", kOk, "C:\\FORA\\X.TXT"},
        {"SUB\\X.TXT", kOk, "C:\\FORA\\SUB\\X.TXT"},
        {"..\\X.TXT", kOk, "C:\\X.TXT"},
        {"C:\\FORA\\..\\X.TXT", kOk, "C:\\X.TXT"},
        {".\\X.TXT", kOk, "C:\\FORA\\X.TXT"},
        {"C:/fora/sub/", kOk, "C:\\fora\\sub"},
        {"c:", kOk, "C:\\FORA"},
        {"C:X", kOk, "C:\\FORA\\X"},
        {"D:X", kOk, "D:\\X"},
        {"\\", kOk, "C:\\"},
        {"\\A\\\\B", kOk, "C:\\A\\B"},
        {"FORUM.", kOk, "C:\\FORA\\FORUM"},
        {"Q:\\ANY", kOk, "Q:\\ANY"}, // qualification does not need the drive
        {"*.FOR", kOk, "C:\\FORA\\*.FOR"},
        {"C:\\..\\X.TXT", kPathNotFound, ""},
        {"..\\..\\X.TXT", kPathNotFound, ""},
        {"\\\\SRV\\SHARE\\FILE", kBadNetPath, ""},
        {"1:\\X", kInvalidDrive, ""},
        {"AB:FILE", kInvalidName, ""},
        {"A|B", kInvalidName, ""},
        {"A\"B", kInvalidName, ""},
        {"A\tB", kInvalidName, ""},
        {"...", kInvalidName, ""},
        {"", kPathNotFound, ""},
    };
    for (const auto& test : cases) {
        std::string full;
        EXPECT_EQ(QualifyPath(test.input, full), test.rc) << test.input;
        EXPECT_EQ(full, test.expected) << test.input;
    }
}

// "C:\ABCD" is 7 characters plus the NUL and fills the 8 bytes exactly. On overflow the buffer is
// set to an empty string and not to a cut-off path, which could name some other file.
TEST_F(QualifyTest, BufferFormReportsOverflow) {
    char buffer[8];
    EXPECT_EQ(QualifyPath("C:\\ABCDEFGH", buffer, sizeof buffer), kBufferOverflow);
    EXPECT_STREQ(buffer, "");
    ASSERT_EQ(QualifyPath("C:\\ABCD", buffer, sizeof buffer), kOk);
    EXPECT_STREQ(buffer, "C:\\ABCD");
}

// The limit applies to each component after trailing dots and blanks are trimmed, so 255
// characters followed by " ." still pass. It is checked before ".." is folded: a component of 256
// characters is refused even where the next ".." would have removed it.
TEST_F(QualifyTest, ComponentsOf255CharactersAreTakenAnd256Refused) {
    const std::string longest = std::string(254, 'N') + "Z";
    const std::string tooLong = longest + "Z";
    struct Case {
        std::string input;
        Rc rc;
        std::string expected;
    } cases[] = {
        {"C:\\" + longest, kOk, "C:\\" + longest},
        {"C:\\" + longest + "\\X", kOk, "C:\\" + longest + "\\X"},
        // Trailing dots and blanks are no part of the name.
        {"C:\\" + longest + ".", kOk, "C:\\" + longest},
        {"C:\\" + longest + " .", kOk, "C:\\" + longest},
        {"C:\\" + tooLong, kFilenameExceedsRange, ""},
        {"C:\\" + tooLong + "\\X", kFilenameExceedsRange, ""},
        {"C:\\" + tooLong + "\\..\\X", kFilenameExceedsRange, ""},
    };
    for (const auto& test : cases) {
        std::string full;
        EXPECT_EQ(QualifyPath(test.input, full), test.rc) << test.input.size();
        EXPECT_EQ(full, test.expected) << test.input.size();
    }
}

using LookupTest = ScratchDrives;

// The same limit seen through the calls that reach the disk. One file on C: and one directory on
// D: are made with 255 characters; the calls after that use 256 and must fail with the length code
// whether they look up, open, create or change directory.
TEST_F(LookupTest, FilesOf255CharactersAreMadeAnd256Refused) {
    const std::string longest = std::string(254, 'n') + "z";
    const std::string tooLong = longest + "z";
    File file;
    const OpenMode create{OpenAccess::Write, ShareMode::DenyNone, OpenAction::CreateNew};
    ASSERT_EQ(OpenFile("C:\\" + longest, create, file), kOk);
    EXPECT_TRUE(fs::exists(c() / longest));
    FileInfo info;
    EXPECT_EQ(QueryPathInfo("C:\\" + longest, info), kOk);
    EXPECT_EQ(info.name, longest);
    ASSERT_EQ(MakeDir("D:\\" + longest), kOk);
    EXPECT_TRUE(fs::is_directory(d() / longest));

    // A name one longer is refused before any lookup: a missing file is not
    // "not found" but too long.
    std::string host;
    EXPECT_EQ(HostPath("C:\\" + tooLong, host), kFilenameExceedsRange);
    EXPECT_EQ(QueryPathInfo("C:\\" + tooLong, info), kFilenameExceedsRange);
    EXPECT_FALSE(PathExists("C:\\" + tooLong));
    EXPECT_EQ(OpenFile("C:\\" + tooLong, {}, file), kFilenameExceedsRange);
    EXPECT_EQ(OpenFile("C:\\" + tooLong, create, file), kFilenameExceedsRange);
    EXPECT_EQ(MakeDir("D:\\" + tooLong), kFilenameExceedsRange);
    EXPECT_EQ(ChangeDir("C:\\" + tooLong), kFilenameExceedsRange);
    // Each root still holds just the entry made above, so no refused call has left anything
    // behind, such as a file under a shortened name.
    EXPECT_EQ(std::distance(fs::directory_iterator(c()), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(d()), fs::directory_iterator()), 1);
}

// Components that exist come back in their spelling on disk. A last component that does not exist
// is no error: it keeps the spelling given, as NEW.TXT does, so that the host path can be used to
// create it.
TEST_F(LookupTest, EveryComponentIsFoundIgnoringCase) {
    write(c() / "Fora/Sub Dir/Forum.Txt", "text");
    struct Case {
        const char* dosPath;
        const char* hostBelowC;
    } cases[] = {
        {"C:\\FORA\\SUB DIR\\FORUM.TXT", "Fora/Sub Dir/Forum.Txt"},
        {"c:/fora/sub dir/forum.txt", "Fora/Sub Dir/Forum.Txt"},
        {"C:\\FORA\\SUB DIR\\NEW.TXT", "Fora/Sub Dir/NEW.TXT"},
        {"C:\\Fora", "Fora"},
        {"C:\\", ""},
    };
    for (const auto& test : cases) {
        std::string host;
        ASSERT_EQ(HostPath(test.dosPath, host), kOk) << test.dosPath;
        // Joining an empty string with "/" would add a separator at the end, so the root is
        // compared with c() itself.
        const fs::path expected = *test.hostBelowC ? c() / test.hostBelowC : c();
        EXPECT_EQ(host, expected.string()) << test.dosPath;
    }
}

// Needs a host file system that tells case apart; otherwise the second write would replace the
// first file.
TEST_F(LookupTest, ExactSpellingWinsOverOtherCases) {
    write(c() / "a.txt", "lower");
    write(c() / "A.TXT", "upper");
    std::string host;
    ASSERT_EQ(HostPath("C:\\A.TXT", host), kOk);
    EXPECT_EQ(host, (c() / "A.TXT").string());
    ASSERT_EQ(HostPath("C:\\a.txt", host), kOk);
    EXPECT_EQ(host, (c() / "a.txt").string());
}

// Host names that differ only in case: at each component the exact spelling
// wins, else the first match in byte order, and the look-up goes on from
// that one alone (another spelling that would lead on is not tried).
TEST_F(LookupTest, CaseVariantsTakeTheExactSpellingElseTheFirstInByteOrder) {
    // Each file holds its own path, so reading it back shows which variant was chosen. Upper-case
    // letters come first in byte order: CONF sorts before Conf, and LS.FOR before ls.for.
    write(c() / "Conf/Ls.for", "Conf/Ls.for");
    write(c() / "Conf/Only.for", "Conf/Only.for");
    write(c() / "CONF/LS.FOR", "CONF/LS.FOR");
    write(c() / "CONF/ls.for", "CONF/ls.for");
    struct Case {
        const char* dosPath;
        Rc rc;
        const char* hostBelowC;
    } cases[] = {
        {"C:\\Conf\\Ls.for", kOk, "Conf/Ls.for"},
        {"C:\\CONF\\LS.FOR", kOk, "CONF/LS.FOR"},
        {"C:\\CONF\\ls.for", kOk, "CONF/ls.for"},
        {"C:\\Conf\\LS.FOR", kOk, "Conf/Ls.for"}, // Ls.for found by LS.FOR
        {"C:\\conf\\lS.For", kOk, "CONF/LS.FOR"}, // no exact spelling at either step
        {"C:\\cONF\\ONLY.FOR", kFileNotFound, "CONF/ONLY.FOR"},
        {"C:\\Conf\\ONLY.FOR", kOk, "Conf/Only.for"},
    };
    for (const auto& test : cases) {
        std::string host;
        ASSERT_EQ(HostPath(test.dosPath, host), kOk) << test.dosPath;
        EXPECT_EQ(host, (c() / test.hostBelowC).string()) << test.dosPath;
        FileInfo info;
        // HostPath succeeds for a missing last component, and only the query reports it. For
        // "C:\cONF\ONLY.FOR" no directory has the exact spelling, so CONF is taken as the first in
        // byte order; it has no such file, and the one in Conf is not considered.
        ASSERT_EQ(QueryPathInfo(test.dosPath, info), test.rc) << test.dosPath;
        if (test.rc == kOk) {
            EXPECT_EQ(info.name, fs::path(test.hostBelowC).filename().string()) << test.dosPath;
            EXPECT_EQ(read(host), test.hostBelowC) << test.dosPath;
        }
    }
}

// Links on the way are entered however the path is spelled; a link to a
// file is no directory on the way; a dangling link at the end is an entry.
TEST_F(LookupTest, LinksOnTheWayAreFollowedWhateverTheSpelling) {
    write(c() / "Real/Forum.for", "x");
    fs::create_directory_symlink(c() / "Real", c() / "LINK");
    fs::create_symlink(c() / "Real/Forum.for", c() / "FILELINK");
    // The target does not exist. The query describes the link itself, with kAttrSystem, instead of
    // reporting a missing file.
    fs::create_symlink(c() / "nowhere", c() / "DANGLING");
    struct Case {
        const char* dosPath;
        Rc rc;
        std::uint16_t attributes;
    } cases[] = {
        {"C:\\LINK\\Forum.for", kOk, kAttrArchive}, {"C:\\link\\FORUM.FOR", kOk, kAttrArchive},
        {"C:\\FILELINK\\X", kPathNotFound, 0},      {"C:\\filelink\\X", kPathNotFound, 0},
        {"C:\\DANGLING", kOk, kAttrSystem},         {"C:\\dangling", kOk, kAttrSystem},
    };
    for (const auto& test : cases) {
        FileInfo info;
        EXPECT_EQ(QueryPathInfo(test.dosPath, info), test.rc) << test.dosPath;
        if (test.rc == kOk) {
            EXPECT_EQ(info.attributes, test.attributes) << test.dosPath;
        }
    }
    std::string host;
    // The link's own name is corrected to LINK, but the link is not replaced by its target: the
    // result does not go through Real.
    ASSERT_EQ(HostPath("C:\\link\\forum.FOR", host), kOk);
    EXPECT_EQ(host, (c() / "LINK/Forum.for").string());
}

// A root the user cannot read is a drive that is not ready, even for a file
// below it that is there as spelled.
TEST_F(LookupTest, UnreadableRootHidesFilesThereAsSpelled) {
    // Permission bits do not hold back the superuser, so the setup below would have no effect.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every directory";
    }
    write(c() / "FORA/A.FOR", "x");
    // Execute without read lets the host open a known name below the directory but not list it. A
    // look-up that tried the exact spelling first, without reading the root, would therefore find
    // the file and miss the drive error.
    fs::permissions(c(), fs::perms::owner_exec);
    FileInfo info;
    const Rc rc = QueryPathInfo("C:\\FORA\\A.FOR", info);
    std::string host;
    const Rc hostRc = HostPath("C:\\FORA\\A.FOR", host);
    // Both results are already stored, so the permissions can be put back before they are judged.
    // TearDown has to list the directory to delete it.
    fs::permissions(c(), fs::perms::owner_all);
    EXPECT_EQ(rc, kSectorNotFound);
    EXPECT_EQ(hostRc, kSectorNotFound);
}

TEST_F(LookupTest, MissingOrFileDirectoryOnTheWayIsPathNotFound) {
    write(c() / "file.txt", "x");
    std::string host;
    EXPECT_EQ(HostPath("C:\\NODIR\\X.TXT", host), kPathNotFound);
    EXPECT_EQ(HostPath("C:\\FILE.TXT\\X.TXT", host), kPathNotFound);
    // The host does have a file of exactly this name, yet the wildcard is refused: HostPath and
    // QueryPathInfo take a single name, not a pattern.
    write(c() / "*.TXT", "a host name with a wildcard");
    EXPECT_EQ(HostPath("C:\\*.TXT", host), kInvalidName);
    FileInfo info;
    EXPECT_EQ(QueryPathInfo("C:\\*.TXT", info), kInvalidName);
    EXPECT_EQ(HostPath("N:\\X", host), kNotReady);
    EXPECT_EQ(HostPath("Q:\\X", host), kInvalidDrive);
}

// When no file has the .EXE name, the look-up tries the name without the extension and accepts it
// only if the file is executable. notes lacks the execute bit, so NOTES.EXE stays missing, while
// tvupld is found both with and without the extension.
TEST_F(LookupTest, ExeNameFindsExecutableWithoutExtension) {
    write(c() / "bin/tvupld", "#!/bin/sh\n");
    fs::permissions(c() / "bin/tvupld", fs::perms::owner_all);
    write(c() / "bin/notes", "plain");
    fs::permissions(c() / "bin/notes", fs::perms::owner_read | fs::perms::owner_write);
    std::string host;
    ASSERT_EQ(HostPath("C:\\BIN\\TVUPLD.EXE", host), kOk);
    EXPECT_EQ(host, (c() / "bin/tvupld").string());
    FileInfo info;
    EXPECT_EQ(QueryPathInfo("C:\\BIN\\TVUPLD.EXE", info), kOk);
    EXPECT_EQ(QueryPathInfo("C:\\BIN\\NOTES.EXE", info), kFileNotFound);
    EXPECT_EQ(QueryPathInfo("C:\\BIN\\TVUPLD", info), kOk);
}

// APPENDS has to resolve to the existing Appends, while the new names keep the case given. The
// final count of one entry shows that no second directory called APPENDS was made beside it.
TEST_F(LookupTest, NewFileInMixedCaseDirectoryKeepsItsGivenCase) {
    fs::create_directories(c() / "Appends");
    File file;
    ASSERT_EQ(OpenFile("C:\\APPENDS\\26122215.1",
                       {OpenAccess::Write, ShareMode::DenyWrite, OpenAction::CreateNew}, file),
              kOk);
    EXPECT_TRUE(fs::exists(c() / "Appends/26122215.1"));
    ASSERT_EQ(MakeDir("C:\\APPENDS\\Posted"), kOk);
    EXPECT_TRUE(fs::is_directory(c() / "Appends/Posted"));
    EXPECT_EQ(std::distance(fs::directory_iterator(c()), fs::directory_iterator()), 1);
}

// DOS names are bytes in the process code page and host names are UTF-8, so a look-up has to
// convert and also to fold case beyond ASCII: 0x9A finds the lower-case letter on disk. A new name
// is converted too, and DosPathFromHost goes the other way, failing where the code page has no
// such character.
TEST_F(LookupTest, CodePageNamesMeetUtf8HostNames) {
    SetProcessCodePage(kCodePage850);
    write(c() / "M\u00fcll.For", "x"); // u with diaeresis
    std::string host;
    ASSERT_EQ(HostPath("C:\\M\x9aLL.FOR", host), kOk); // 0x9A: upper-case U with diaeresis
    EXPECT_EQ(host, (c() / "M\u00fcll.For").string());
    ASSERT_EQ(HostPath("C:\\NEU\x81.TXT", host), kOk); // 0x81: u with diaeresis
    EXPECT_EQ(host, (c() / "NEU\u00fc.TXT").string());
    std::string dos;
    ASSERT_EQ(DosPathFromHost((c() / "M\u00fcll.For").string(), dos), kOk);
    EXPECT_EQ(dos, "C:\\M\x81ll.For");
    write(c() / "\u65e5.txt", "x"); // a character code page 850 lacks
    EXPECT_EQ(DosPathFromHost((c() / "\u65e5.txt").string(), dos), kInvalidName);
}

// 0x95 is a lead byte in code page 932, so the 0x5C after it belongs to the same character. A scan
// byte by byte would split the name there and look for a directory called "\x95".
TEST_F(LookupTest, DoubleByteNamesAreNotSplitAtTheirSecondByte) {
    SetProcessCodePage(kCodePage932);
    const std::string name = "\x95\x5c.TXT"; // second byte has the code of a backslash
    std::string full;
    ASSERT_EQ(QualifyPath("C:\\" + name, full), kOk);
    EXPECT_EQ(full, "C:\\" + name);
    std::string host;
    ASSERT_EQ(HostPath("C:\\" + name, host), kOk);
    // The host name is expected to carry the same two bytes. The path is joined as plain strings.
    EXPECT_EQ(host, c().string() + "/" + name);
    EXPECT_EQ(QualifyPath("C:\\\x95|", full), kOk); // "|" as a second byte is no bar
    // The code page is state of the whole process, so it is set back for the tests that run after
    // this one.
    SetProcessCodePage(kCodePage850);
}

using HostToDosTest = ScratchDrives;

TEST_F(HostToDosTest, HostPathsBecomeDrivePaths) {
    // The roots overlap on purpose: d/inner/b lies below D:, E: and Z:, and the deepest root, E:,
    // has to win. Z: at "/" takes what no other drive covers. None of the files named need exist,
    // and neither does E:'s root. A backslash or colon is legal in a host name but would change
    // the meaning of a DOS path, hence kInvalidName.
    mapDrives("C=" + c().string() + ";D=" + d().string() + ";E=" + (d() / "inner").string() +
              ";Z=/");
    struct Case {
        std::string host;
        Rc rc;
        std::string expected;
    } cases[] = {
        {c().string() + "/Fora/My.For", kOk, "C:\\Fora\\My.For"},
        {c().string(), kOk, "C:\\"},
        {c().string() + "/./x/../y", kOk, "C:\\y"},
        {d().string() + "/a", kOk, "D:\\a"},
        {d().string() + "/inner/b", kOk, "E:\\b"}, // the deepest root
        {"/home/u/f.for", kOk, "Z:\\home\\u\\f.for"},
        {"/", kOk, "Z:\\"},
        {"/tmp/back\\slash", kInvalidName, ""},
        {"/tmp/a:b", kInvalidName, ""},
        {"", kPathNotFound, ""},
    };
    for (const auto& test : cases) {
        std::string dos;
        EXPECT_EQ(DosPathFromHost(test.host, dos), test.rc) << test.host;
        EXPECT_EQ(dos, test.expected) << test.host;
    }
}

// The file lies below three roots at once. C: leaves just "x" as the rest, where D: would give
// "D:\inner\x".
TEST_F(HostToDosTest, CIsPreferredWhenItLiesInsideAnotherDrive) {
    mapDrives("C=" + (d() / "inner").string() + ";D=" + d().string() + ";Z=/");
    std::string dos;
    ASSERT_EQ(DosPathFromHost((d() / "inner/x").string(), dos), kOk);
    EXPECT_EQ(dos, "C:\\x");
}

// Host paths are made absolute against the working directory, and links are resolved before they
// are compared with the drive roots.
TEST_F(HostToDosTest, RelativePathsAndUnmappedPlaces) {
    fs::create_directories(c() / "work");
    fs::current_path(c() / "work");
    std::string dos;
    ASSERT_EQ(DosPathFromHost("f.for", dos), kOk);
    EXPECT_EQ(dos, "C:\\work\\f.for");
    EXPECT_EQ(DosPathFromHost("/usr/bin", dos), kPathNotFound); // Z: is unmapped here
    fs::create_directory_symlink(c() / "work", root_ / "link");
    // As spelled, root_/link lies outside C: and D:. Only its target, c/work, is on a drive, so
    // the path maps once the link is resolved, even though g.for itself does not exist.
    ASSERT_EQ(DosPathFromHost((root_ / "link/g.for").string(), dos), kOk);
    EXPECT_EQ(dos, "C:\\work\\g.for");
    mapDrives("C=" + (root_ / "link").string()); // a root that is itself a link
    // The root is resolved in the same way: C: now stands for c/work, so a file in there sits
    // directly below C:\.
    ASSERT_EQ(DosPathFromHost((c() / "work/h.for").string(), dos), kOk);
    EXPECT_EQ(dos, "C:\\h.for");
}

// The working directory must be set before the reload, because that is when the current drive and
// its directory are taken from it. The directory is returned without drive or leading backslash.
TEST_F(HostToDosTest, StartingDirectoryFollowsTheHostWorkingDirectory) {
    fs::create_directories(d() / "Start/Here");
    fs::current_path(d() / "Start/Here");
    ReloadDriveMap();
    EXPECT_EQ(CurrentDrive(), kD);
    std::string dir;
    ASSERT_EQ(QueryCurrentDir(0, dir), kOk);
    EXPECT_EQ(dir, "Start\\Here");
    std::string full;
    ASSERT_EQ(QualifyPath("X.FOR", full), kOk);
    EXPECT_EQ(full, "D:\\Start\\Here\\X.FOR");
}

using CurrentDirTest = ScratchDrives;

TEST_F(CurrentDirTest, EachDriveKeepsItsOwnDirectory) {
    fs::create_directories(c() / "Fora");
    fs::create_directories(d() / "Lists");
    ASSERT_EQ(ChangeDir("C:\\FORA"), kOk);
    ASSERT_EQ(ChangeDir("D:\\LISTS"), kOk);
    EXPECT_EQ(CurrentDrive(), kC); // changing D:'s directory does not select D:
    // ChangeDir on the current drive moves the host working directory along. For D: the directory
    // was only remembered, and the host moves there when SetCurrentDrive selects it below.
    EXPECT_EQ(fs::current_path(), c() / "Fora");
    std::string dir;
    ASSERT_EQ(QueryCurrentDir(kD, dir), kOk);
    EXPECT_EQ(dir, "Lists");

    ASSERT_EQ(SetCurrentDrive(kD), kOk);
    EXPECT_EQ(CurrentDrive(), kD);
    EXPECT_EQ(fs::current_path(), d() / "Lists");
    std::string full;
    // C: is no longer current, yet "C:X" still starts from the directory remembered for C:. A path
    // with a leading backslash but no drive goes to the root of the current drive, now D:.
    ASSERT_EQ(QualifyPath("C:X", full), kOk);
    EXPECT_EQ(full, "C:\\Fora\\X");
    ASSERT_EQ(QualifyPath("\\Y", full), kOk);
    EXPECT_EQ(full, "D:\\Y");
}

// Each call fails for its own reason: a missing directory, a file in place of one, a drive not
// ready and a drive not mapped. The checks at the end show that none of them moved the drive or
// directory. SetCurrentDrive refuses 0, although queries accept it as the current drive.
TEST_F(CurrentDirTest, FailedChangesKeepTheDirectory) {
    write(c() / "file.txt", "x");
    fs::create_directories(c() / "Fora");
    ASSERT_EQ(ChangeDir("C:\\FORA"), kOk);
    EXPECT_EQ(ChangeDir("C:\\MISSING"), kPathNotFound);
    EXPECT_EQ(ChangeDir("C:\\FILE.TXT"), kPathNotFound);
    EXPECT_EQ(ChangeDir("N:\\"), kNotReady);
    EXPECT_EQ(ChangeDir("Q:\\"), kInvalidDrive);
    EXPECT_EQ(SetCurrentDrive(kQ), kInvalidDrive);
    EXPECT_EQ(SetCurrentDrive(0), kInvalidDrive);
    std::string dir;
    ASSERT_EQ(QueryCurrentDir(0, dir), kOk);
    EXPECT_EQ(dir, "Fora");
    EXPECT_EQ(CurrentDrive(), kC);
}

using SearchPathTest = ScratchDrives;

TEST_F(SearchPathTest, DosListIsSearchedInOrderAfterTheCurrentDirectory) {
    write(c() / "One/other.ctl", "1");
    write(c() / "Two/Talvorn.Ctl", "2");
    write(c() / "Three/TALVORN.CTL", "3");
    fs::create_directories(c() / "Here");
    // The list tries the awkward entries: a directory that does not exist, a blank before a path
    // and an empty entry between two semicolons. ONE exists but lacks the file, so TWO supplies it
    // before THREE is reached.
    setenv("DPATH", "C:\\MISSING; C:\\ONE;;C:\\TWO;C:\\THREE", 1);
    std::string found;
    ASSERT_EQ(SearchPath("DPATH", "TALVORN.CTL", true, found), kOk);
    // The result joins the directory as the list spells it and the name as it was asked for; the
    // spelling on disk (Two/Talvorn.Ctl) is not used.
    EXPECT_EQ(found, "C:\\TWO\\TALVORN.CTL");

    write(c() / "Here/talvorn.ctl", "here");
    ASSERT_EQ(ChangeDir("C:\\HERE"), kOk);
    ASSERT_EQ(SearchPath("DPATH", "TALVORN.CTL", true, found), kOk);
    EXPECT_EQ(found, "C:\\Here\\TALVORN.CTL"); // the current directory as it is spelled
    // With false the current directory is left out, so the copy in Here is ignored and the search
    // ends at TWO again.
    ASSERT_EQ(SearchPath("DPATH", "TALVORN.CTL", false, found), kOk);
    EXPECT_EQ(found, "C:\\TWO\\TALVORN.CTL");
    unsetenv("DPATH");
}

TEST_F(SearchPathTest, HostListAndFailures) {
    write(d() / "bin/tool.cfg", "x");
    fs::create_directories(d() / "bin/dir.cfg");
    // A list in host form is separated by colons, and its directories are turned into drive paths
    // for the result. /nowhere lies on no mapped drive and is skipped.
    setenv("TALVORN_TEST_PATH", ("/nowhere:" + (d() / "bin").string()).c_str(), 1);
    std::string found;
    ASSERT_EQ(SearchPath("TALVORN_TEST_PATH", "TOOL.CFG", false, found), kOk);
    EXPECT_EQ(found, "D:\\bin\\TOOL.CFG");
    // dir.cfg is there, but as a directory, and the search accepts only files.
    EXPECT_EQ(SearchPath("TALVORN_TEST_PATH", "DIR.CFG", false, found), kFileNotFound);
    EXPECT_EQ(SearchPath("TALVORN_TEST_PATH", "NONE.CFG", false, found), kFileNotFound);
    // The earlier hit was still in the string, so this shows that a failed search clears it.
    EXPECT_EQ(found, "");
    EXPECT_EQ(SearchPath("TALVORN_UNSET_VARIABLE", "TOOL.CFG", false, found), kFileNotFound);
    char small[4];
    // "D:\bin\TOOL.CFG" needs 15 characters and a NUL, far more than the 4 bytes given.
    EXPECT_EQ(SearchPath("TALVORN_TEST_PATH", "TOOL.CFG", false, small, sizeof small),
              kBufferOverflow);
    unsetenv("TALVORN_TEST_PATH");
}

using ModuleTest = ScratchDrives;

TEST_F(ModuleTest, ModuleNamesFindLibrariesAlongLibPath) {
    write(d() / "libs/librelayh32.so", "elf");
    write(c() / "Mods/LibEmuHll16.so", "elf");
    setenv("LIBPATH", ("C:\\NOWHERE;D:\\LIBS;C:\\MODS"), 1);
    struct Case {
        const char* name;
        Rc rc;
        fs::path expected;
    } cases[] = {
        {"RELAYH32", kOk, d() / "libs/librelayh32.so"},
        {"relayh32.dll", kOk, d() / "libs/librelayh32.so"},
        {" EMUHLL16 ", kOk, c() / "Mods/LibEmuHll16.so"},
        {"D:\\LIBS\\RELAYH32.DLL", kOk, d() / "libs/librelayh32.so"},
        {"D:\\LIBS\\LIBRELAYH32.SO", kOk, d() / "libs/librelayh32.so"},
        {"NOSUCH", kModuleNotFound, ""},
        {"", kModuleNotFound, ""},
        {"REL*", kModuleNotFound, ""},
    };
    for (const auto& test : cases) {
        std::string host;
        EXPECT_EQ(FindModule(test.name, host), test.rc) << test.name;
        EXPECT_EQ(host, test.expected.string()) << test.name;
    }
    unsetenv("LIBPATH");
}

// The library sits in the working directory throughout; only LIBPATH changes between the two
// calls, so it alone makes the second one succeed.
TEST_F(ModuleTest, CurrentDirectoryIsNotSearched) {
    write(c() / "libstray.so", "elf");
    fs::current_path(c());
    unsetenv("LIBPATH");
    std::string host;
    EXPECT_EQ(FindModule("STRAY", host), kModuleNotFound);
    setenv("LIBPATH", c().c_str(), 1); // a host directory list
    EXPECT_EQ(FindModule("STRAY", host), kOk);
    unsetenv("LIBPATH");
}

TEST(ProgramPathTest, ProgramDirectoryHoldsThisTest) {
    const std::string directory = ProgramDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(fs::path(ProgramPath()).parent_path().string(), directory);
    // The file name is that of the test executable as built, so renaming the build target means
    // changing it here.
    EXPECT_TRUE(fs::exists(fs::path(directory) / "platform_dosfs_paths_test"));
}

// A name without a dot counts as having an empty extension: "*.*", "FORUM.*" and "FORUM." match
// FORUM, but "*.FOR" does not match myfor. "?" needs a character here, so "A?C.*" refuses ac.txt.
// A pattern has to cover the whole name, which is why "*.FOR" refuses my.for.bak.
TEST(WildcardTest, PatternsMatchIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "FORUM", true},     {"*.*", "a.b.c", true},         {"*", "x.y", true},
        {"*.FOR", "my.for", true},  {"*.FOR", "my.for.bak", false}, {"*.FOR", "myfor", false},
        {"A?C.*", "abc.txt", true}, {"A?C.*", "ac.txt", false},     {"FORUM.*", "FORUM", true},
        {"FORUM.", "FORUM", true},  {"FORUM.", "FORUM.X", false},   {"*AP*", "lastappd.now", true},
        {"", "x", false},           {"X.TXT", "x.txt", true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(MatchesPattern(test.pattern, test.name), test.matches)
            << test.pattern << " " << test.name;
    }
}

// The pattern edits the source name: "?" copies one character, a letter replaces one, and "*"
// copies up to the dot or the end. With "?X*.*", FORUM.FOR keeps F, has O replaced by X, then
// copies RUM and the extension, giving FXRUM.FOR. In "NEW.*" the dot skips the unused rest of
// FORUM. Spare "?" add no padding, and a source without an extension gets no trailing dot.
TEST(WildcardTest, NameEditingAsCopyTargets) {
    struct Case {
        const char* source;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"FORUM.FOR", "*.BAK", "FORUM.BAK"}, {"FORUM.FOR", "*.*", "FORUM.FOR"},
        {"FORUM.FOR", "*", "FORUM.FOR"},     {"FORUM.FOR", "?X*.*", "FXRUM.FOR"},
        {"FORUM", "*.*", "FORUM"},           {"FORUM.FOR", "NEW.*", "NEW.FOR"},
        {"A.B", "????????.???", "A.B"},      {"forum.for", "*.FOR", "forum.FOR"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(EditName(test.source, test.pattern), test.expected)
            << test.source << " " << test.pattern;
    }
}
