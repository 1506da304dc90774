// C:\TALVORN: the program directory the suite sees, with links to the
// installed files beside the program.

#include "dosfs_fixture.h"

#include "platform/suite_directory.h"

#include <sys/stat.h>

using namespace platform;

namespace {

class SuiteDirectoryTest : public ScratchDrives {
protected:
    // The base class runs first because install() is built on its root_. Each file is filled with
    // its own name, so a test that reads through a link or a DOS path can tell which file it
    // reached.
    void SetUp() override {
        ScratchDrives::SetUp();
        // An install directory that is on no drive, as /usr/bin is when Z:
        // is not mapped.
        for (const char* name : {"talvorn", "tvupld", "TALVORN.HLP", "libstddlgs.so", "other"})
            write(install() / name, name);
        // Adds the execute bit to the two programs only and keeps their other permissions.
        for (const char* program : {"talvorn", "tvupld"})
            fs::permissions(install() / program, fs::perms::owner_exec, fs::perm_options::add);
    }

    fs::path install() const { return root_ / "prefix" / "bin"; }
    fs::path suite() const { return c() / "TALVORN"; }

    // With the error code a missing file or one that is no link gives an empty path instead of an
    // exception, so the comparison in the test fails and names the file.
    static fs::path linkTarget(const fs::path& link) {
        std::error_code error;
        return fs::read_symlink(link, error);
    }
};

} // namespace

TEST_F(SuiteDirectoryTest, ProgramLivesInTalvornOnDriveCWithLinksToTheSuitesInstalledFiles) {
    std::string program;
    ASSERT_EQ(SuiteProgramPathFor((install() / "talvorn").string(), program), kOk);
    EXPECT_EQ(program, "C:\\TALVORN\\TALVORN");
    ASSERT_TRUE(fs::is_directory(suite()));
    for (const char* name : {"talvorn", "tvupld", "TALVORN.HLP"})
        EXPECT_EQ(linkTarget(suite() / name), install() / name) << name;
    // Only the suite's programs and help libraries: no library, no stranger.
    EXPECT_FALSE(fs::exists(fs::symlink_status(suite() / "libstddlgs.so")));
    // symlink_status looks at the link itself, so even a link with a missing target would count as
    // present here.
    EXPECT_FALSE(fs::exists(fs::symlink_status(suite() / "other")));
    // This name is not among the files SetUp installs, so no link may be made for it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(suite() / "tvdnload")));
}

TEST_F(SuiteDirectoryTest, InstalledFilesAreFoundThroughTheirDosNames) {
    std::string program;
    ASSERT_EQ(SuiteProgramPathFor((install() / "talvorn").string(), program), kOk);
    std::string host;
    ASSERT_EQ(HostPath("C:\\TALVORN\\TALVORN.HLP", host), kOk);
    EXPECT_EQ(read(host), "TALVORN.HLP");
    // The installed file is called tvupld, in lower case and without an extension, yet the DOS
    // name with .EXE has to reach it.
    ASSERT_EQ(HostPath("C:\\TALVORN\\TVUPLD.EXE", host), kOk);
    EXPECT_EQ(read(host), "tvupld");
}

TEST_F(SuiteDirectoryTest, WhatIsWrittenBesideTheProgramLandsOnDriveC) {
    std::string program;
    ASSERT_EQ(SuiteProgramPathFor((install() / "talvorn").string(), program), kOk);
    File file;
    OpenMode mode;
    mode.access = OpenAccess::ReadWrite;
    mode.action = OpenAction::CreateAlways;
    ASSERT_EQ(OpenFile("C:\\TALVORN\\TALVORN.INI", mode, file), kOk);
    // Lets go of the open file before the directories are examined.
    file = File();
    EXPECT_TRUE(fs::is_regular_file(suite() / "TALVORN.INI"));
    EXPECT_FALSE(fs::exists(install() / "TALVORN.INI"));
}

TEST_F(SuiteDirectoryTest, AnEarlierInstallsLinksArePointedAtThisOneAndTheUsersOwnFilesStay) {
    fs::create_directories(suite());
    // This test creates nothing under "old", so the link dangles; it must be replaced all the
    // same.
    fs::create_symlink(root_ / "old" / "tvupld", suite() / "tvupld");
    write(suite() / "TALVORN.HLP", "the user's own");
    std::string program;
    ASSERT_EQ(SuiteProgramPathFor((install() / "talvorn").string(), program), kOk);
    EXPECT_EQ(linkTarget(suite() / "tvupld"), install() / "tvupld");
    // A link to a regular file would be reported as a link here, so this proves the user's file
    // was not swapped for one.
    EXPECT_EQ(fs::symlink_status(suite() / "TALVORN.HLP").type(), fs::file_type::regular);
    EXPECT_EQ(read(suite() / "TALVORN.HLP"), "the user's own");
    // No temporary link is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(suite()))
        ++entries;
    EXPECT_EQ(entries, 3); // talvorn, tvupld, TALVORN.HLP
}

TEST_F(SuiteDirectoryTest, WithoutDriveCTheProgramsOwnDirectoryServes) {
    // C is left without a directory, while Z covers the host's root so that the install directory
    // still has a DOS name. The scratch directory for C stays on disk, which gives the last check
    // its meaning.
    mapDrives("C=;Z=/");
    std::string program;
    ASSERT_EQ(SuiteProgramPathFor((install() / "talvorn").string(), program), kOk);
    std::string expected;
    ASSERT_EQ(DosPathFromHost((install() / "talvorn").string(), expected), kOk);
    EXPECT_EQ(program, expected);
    EXPECT_FALSE(fs::exists(suite()));
}

TEST_F(SuiteDirectoryTest, APlainFileNamedTalvornOnDriveCLeavesTheProgramsOwnDirectory) {
    write(suite(), "not a directory");
    // Z is mapped as well, because the fallback needs a drive that reaches the install directory.
    mapDrives("C=" + c().string() + ";Z=/");
    std::string program;
    ASSERT_EQ(SuiteProgramPathFor((install() / "talvorn").string(), program), kOk);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix;
    // the rest of the path depends on where the scratch directory lies.
    EXPECT_EQ(program.rfind("Z:\\", 0), 0u) << program;
}
