// The control file: its keyword and value rules, where it is found, and the
// fora server path in force.

#include "browser/core/control_file.h"
#include "browser/core/settings.h"
#include "browser/tests/core_position_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace browser::testing {
namespace {

// The parser reports through three channels, its return value, the path and the data, and this
// bundles them so that one call can be checked as a whole. The flag is needed beside the path
// because a blank FORASERVER value and a missing one both leave the path empty.
struct ParseResult {
    bool foraServerSeen;
    std::string path;
    ControlFileData data;
};

ParseResult parse(const std::string& text) {
    ParseResult result{};
    // A value the parser must replace: a text without HOSTTYPE has to end with "QZ", not with
    // this.
    result.data.HostType = "OLD";
    result.foraServerSeen = ParseControlText(text, result.data, result.path, 255);
    return result;
}

struct PathCase {
    const char* name;
    std::string text;
    bool seen;
    std::string path;
};

// The separators are "=", ";" and "|", and a run of them counts as one. Blanks before a value are
// dropped and blanks after it stay. The first statement with a value decides, and blanks alone are
// a value: "FORASERVER=  ;x" sets the empty path and shuts out C:\TWO, while "FORASERVER=;" has no
// value and is passed over. The NUL case gives its length, 18, because the string would otherwise
// end at the NUL.
TEST(ControlFileParse, ForaServerValueRules) {
    const PathCase cases[] = {
        {"blanks before, bar after", "FORASERVER=   C:\\FORA|the fora\n", true, "C:\\FORA"},
        {"keyword with blanks around", "  FORASERVER  =C:\\X\n", true, "C:\\X"},
        {"only the first counts", "FORASERVER=C:\\ONE\nFORASERVER=C:\\TWO\n", true, "C:\\ONE"},
        {"trailing blanks stay", "FORASERVER=C:\\A  ;comment\n", true, "C:\\A  "},
        {"lower-case keyword ignored", "foraserver=C:\\X\n", false, ""},
        {"comment line", "*FORASERVER=C:\\X\n", false, ""},
        {"no value", "FORASERVER\nFORASERVER=\nFORASERVER=;\n", false, ""},
        {"a run of separators is one", "FORASERVER=;=C:\\RUN\n", true, "C:\\RUN"},
        {"blank value is the empty path", "FORASERVER=   \n", true, ""},
        {"blank value is the first", "FORASERVER=  ;x\nFORASERVER=C:\\TWO\n", true, ""},
        {"leading separators skipped", "==;FORASERVER;=C:\\Y\n", true, "C:\\Y"},
        {"value ends at = or ;", "FORASERVER=C:\\P=Q\n", true, "C:\\P"},
        {"CR LF line end", "FORASERVER=C:\\CRLF\r\n", true, "C:\\CRLF"},
        {"last line without line end", "FORASERVER=C:\\END", true, "C:\\END"},
        {"line stops at NUL", std::string("FORASERVER=C:\\N\0UL\n", 18), true, "C:\\N"},
    };
    for (const PathCase& c : cases) {
        ParseResult r = parse(c.text);
        EXPECT_EQ(r.foraServerSeen, c.seen) << c.name;
        EXPECT_EQ(r.path, c.path) << c.name;
    }
}

TEST(ControlFileParse, HostServerEntriesAreCutAndLimitedTo19) {
    // With this line, 24 numbered ones and the long one, 26 statements compete for 19 places.
    // CONF2 lands at index 1, so index 18 holds CONF19 and the rest are ignored.
    std::string text = "HOSTSERVER=   TOOLERY TOOLS DISK  ; comment\n";
    for (int i = 2; i <= 25; ++i) {
        text += "HOSTSERVER=CONF" + std::to_string(i) + " HOST\n";
    }
    text += "HOSTSERVER=" + std::string(60, 'L') + "\n";
    ParseResult r = parse(text);
    ASSERT_EQ(r.data.HostServerCount, 19);
    EXPECT_EQ(r.data.HostServers[0], "TOOLERY TOOLS DISK  ");
    EXPECT_EQ(r.data.HostServers[18], "CONF19 HOST");
    EXPECT_EQ(r.data.HostServers[19], "");

    // Parsed on its own because in the text above the long entry comes after the table is full. Of
    // its 60 characters 49 are kept.
    ParseResult longEntry = parse("HOSTSERVER=" + std::string(60, 'L') + "\n");
    ASSERT_EQ(longEntry.data.HostServerCount, 1);
    EXPECT_EQ(longEntry.data.HostServers[0], std::string(49, 'L'));
}

TEST(ControlFileParse, HostTypeAndReplacementPair) {
    ParseResult r = parse("HOSTTYPE=quarnettcx\nREPREGSERVER=C:\\OLD D:\\NEW\n"
                          "REPREGSERVER= E:\\A   F:\\B extra\n");
    // The value is turned to upper case and cut to 9 characters, which drops the final "x". For
    // the replacement pair the later statement wins, and words after the second are ignored.
    EXPECT_EQ(r.data.HostType, "QUARNETTC");
    EXPECT_EQ(r.data.ReplaceOld, "E:\\A");
    EXPECT_EQ(r.data.ReplaceNew, "F:\\B");

    // Every parse starts from an empty table and the "QZ" host type.
    ParseResult none = parse("* nothing\n\n   \n");
    EXPECT_EQ(none.data.HostType, "QZ");
    EXPECT_EQ(none.data.HostServerCount, 0);
    // Unlike FORASERVER, where the first value counts, the last HOSTTYPE is the one in force.
    ParseResult last = parse("HOSTTYPE=DIALQRN\nHOSTTYPE=QUARNET\n");
    EXPECT_EQ(last.data.HostType, "QUARNET");
}

// A blank value overwrites what an earlier statement set, and for HOSTSERVER it even takes up a
// table entry.
TEST(ControlFileParse, BlanksAloneAreAnEmptyValue) {
    ParseResult r = parse("HOSTTYPE=ABC\nHOSTTYPE=   \nREPREGSERVER=C:\\OLD D:\\NEW\n"
                          "REPREGSERVER=  \nHOSTSERVER=  \n");
    EXPECT_EQ(r.data.HostType, "");
    EXPECT_EQ(r.data.ReplaceOld, "");
    EXPECT_EQ(r.data.ReplaceNew, "");
    ASSERT_EQ(r.data.HostServerCount, 1);
    EXPECT_EQ(r.data.HostServers[0], "");

    // Without even a blank there is no value, and the statement is skipped.
    ParseResult none = parse("HOSTTYPE=ABC\nHOSTTYPE=\nHOSTTYPE\n");
    EXPECT_EQ(none.data.HostType, "ABC");
}

TEST(ControlFileParse, LongLinesAreReadInPiecesOf254) {
    // The second piece of a long line is a line of its own.
    std::string text = "* " + std::string(252, 'x') + "HOSTTYPE=CUT\n";
    EXPECT_EQ(parse(text).data.HostType, "CUT");
    // A line of exactly 254 characters and its line feed is one line.
    std::string exact = "HOSTTYPE=ABC" + std::string(242, ' ') + "\n" + "HOSTSERVER=NEXT\n";
    ParseResult r = parse(exact);
    EXPECT_EQ(r.data.HostType, "ABC      ");
    EXPECT_EQ(r.data.HostServerCount, 1);
}

class ControlFileSearch : public ScratchDrive {
protected:
    void SetUp() override {
        ScratchDrive::SetUp();
        // A ForaListPath left in the profile would take precedence over the control file, and a
        // DPATH from the caller's environment would be searched before PATH, so both are removed
        // before each test.
        platform::UserProfile().deleteApplication(kSettingsApplication);
        unsetenv("DPATH");
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override {
        unsetenv("DPATH");
        setenv("PATH", savedPath_.c_str(), 1);
        platform::UserProfile().deleteApplication(kSettingsApplication);
        ScratchDrive::TearDown();
    }
    std::string savedPath_;
};

TEST_F(ControlFileSearch, NameWithDriveMustExistAndIsUpperCased) {
    WriteFile("CFG\\talvorn.ctl", "HOSTTYPE=QZ\n");
    std::string found;
    EXPECT_TRUE(FindOnPath("  c:\\cfg\\talvorn.ctl", found, 255));
    EXPECT_EQ(found, "C:\\CFG\\TALVORN.CTL");
    EXPECT_FALSE(FindOnPath("C:\\CFG\\MISSING.CTL", found, 255));
    // The limit shortens only the returned name, not the name looked up: the file is still found,
    // and a limit of 8 leaves 7 characters.
    EXPECT_TRUE(FindOnPath("c:\\cfg\\talvorn.ctl", found, 8));
    EXPECT_EQ(found, "C:\\CFG\\");
}

TEST_F(ControlFileSearch, SearchesCurrentDirectoryThenDpathThenPath) {
    WriteFile("DP\\TALVORN.CTL", "HOSTTYPE=DPATH\n");
    WriteFile("PP\\TALVORN.CTL", "HOSTTYPE=PATH\n");
    // Makes C:\WORK exist as a directory without a control file in it, so the first search has to
    // go on to PATH.
    WriteFile("WORK\\README", "");
    platform::ChangeDir("C:\\WORK");
    setenv("PATH", "C:\\PP", 1);
    std::string found;
    ASSERT_TRUE(FindOnPath("TALVORN.CTL", found, 255));
    EXPECT_EQ(found, "C:\\PP\\TALVORN.CTL");

    // The directory that does not exist is passed over, and DPATH is searched before PATH, which
    // still holds a copy.
    setenv("DPATH", "C:\\NONE;C:\\DP", 1);
    ASSERT_TRUE(FindOnPath("TALVORN.CTL", found, 255));
    EXPECT_EQ(found, "C:\\DP\\TALVORN.CTL");

    WriteFile("WORK\\TALVORN.CTL", "HOSTTYPE=HERE\n");
    ASSERT_TRUE(FindOnPath("TALVORN.CTL", found, 255));
    EXPECT_EQ(found, "C:\\WORK\\TALVORN.CTL");
}

TEST_F(ControlFileSearch, NameFromTheRootIsFoundInTheRootAndTheDirectoryIsKept) {
    WriteFile("TALVORN.CTL", "HOSTTYPE=ROOT\n");
    WriteFile("WORK\\README", "");
    platform::ChangeDir("C:\\WORK");
    setenv("PATH", "C:\\NOWHERE", 1);
    std::string found;
    // The leading backslash names the root of the current drive, so neither C:\WORK nor PATH can
    // supply the file.
    ASSERT_TRUE(FindOnPath("\\TALVORN.CTL", found, 255));
    EXPECT_EQ(found, "C:\\TALVORN.CTL");
    std::string current;
    platform::QueryCurrentDir(0, current);
    // The current directory is reported without drive and leading backslash, and the search must
    // leave it as it was.
    EXPECT_EQ(current, "WORK");
}

TEST_F(ControlFileSearch, MissingControlFileChangesNothing) {
    setenv("PATH", "C:\\NOWHERE", 1);
    ControlFileData data;
    data.HostType = "";
    data.HostServerCount = 3;
    std::string path = "KEEP";
    // With no file, nothing is parsed, so even the defaults are not set: a parse would have put
    // "QZ" and a count of 0 here.
    EXPECT_EQ(ReadControlFile(data, path, 255), 0);
    EXPECT_EQ(data.HostType, "");
    EXPECT_EQ(data.HostServerCount, 3);
    EXPECT_EQ(path, "KEEP");
}

TEST_F(ControlFileSearch, ProfileForaListPathWinsButTheControlFileIsStillRead) {
    WriteFile("TALVORN.CTL",
              "FORASERVER=C:\\CTLFORA|x\nHOSTSERVER=TOOLERY TOOLS\nHOSTTYPE=dialqrn\n");
    setenv("PATH", "C:\\NOWHERE", 1);

    ControlFileData data;
    ChooseForaServerPath(data);
    EXPECT_EQ(data.ForaServerPath, "C:\\CTLFORA");

    platform::UserProfile().writeString(kSettingsApplication, "ForaListPath", "C:\\PROFILEFORA");
    // A fresh structure, so the host type and the server entry checked below can only come from
    // reading the control file again, although the path comes from the profile.
    ControlFileData fromProfile;
    ChooseForaServerPath(fromProfile);
    EXPECT_EQ(fromProfile.ForaServerPath, "C:\\PROFILEFORA");
    EXPECT_EQ(fromProfile.HostType, "DIALQRN");
    ASSERT_EQ(fromProfile.HostServerCount, 1);
    EXPECT_EQ(fromProfile.HostServers[0], "TOOLERY TOOLS");
}

TEST_F(ControlFileSearch, NoPathAnywhereLeavesTheServerPathEmpty) {
    WriteFile("TALVORN.CTL", "HOSTTYPE=QUARNET\n");
    ControlFileData data;
    // An old path must not survive when neither the profile nor the control file names one.
    data.ForaServerPath = "C:\\STALE";
    ChooseForaServerPath(data);
    EXPECT_EQ(data.ForaServerPath, "");
    EXPECT_EQ(data.HostType, "QUARNET");
}

} // namespace
} // namespace browser::testing
