// The settings of application TALVORNA in the user profile.

#include "browser/core/control_file.h"
#include "browser/core/registered.h"
#include "browser/core/settings.h"
#include "browser/tests/core_position_fixture.h"

#include <gtest/gtest.h>

namespace browser::testing {
namespace {

// These tests write text into the settings application of the user profile, load it and check the
// resulting numbers, then go the other way and check the text a save leaves behind. Load passes a
// fixed screen of 1024 by 768, from which the default window and dialog places follow, and records
// each request for a profile file name instead of showing a dialog. Every Load starts from a fresh
// settings object, so a value can come only from the defaults or the profile. Later tests replace
// the open position file and read single settings through their own functions.
constexpr ScreenSize kScreen{1024, 768};

// The user profile outlives a single test, so the application's keys are deleted both before and
// after each one.
class SettingsTest : public ScratchDrive {
protected:
    void SetUp() override {
        ScratchDrive::SetUp();
        user().deleteApplication(kSettingsApplication);
        // A fixed PATH keeps a search along it from depending on the machine that runs the test.
        setenv("PATH", "C:\\NOWHERE", 1);
        // A usable profile file name, so that no dialog is asked for.
        WriteFile("TALVORN.INI.OK", "");
        // Written after the application was deleted, which would have removed it, and after the
        // file it names was made.
        Put("ForaIniPath", "C:\\TALVORN.INI.OK");
    }
    void TearDown() override {
        user().deleteApplication(kSettingsApplication);
        ScratchDrive::TearDown();
    }

    static platform::Profile& user() { return platform::UserProfile(); }
    static void Put(const char* key, const char* value) {
        user().writeString(kSettingsApplication, key, value);
    }
    static std::string Get(const char* key) {
        std::string value;
        user().queryString(kSettingsApplication, key, value);
        return value;
    }

    // The callback stands in for the dialog: it notes the warning flag and returns 0. The notes
    // add up over several loads in one test.
    ProcessSettings Load() {
        ProcessSettings settings;
        LoadSettings(settings, kScreen, [this](bool warn) {
            dialogs_.push_back(warn);
            return 0;
        });
        return settings;
    }

    std::vector<bool> dialogs_;
};

TEST_F(SettingsTest, MissingKeysGiveTheDefaults) {
    ProcessSettings s = Load();
    const WindowSettings& w = s.Defaults;
    // The window takes three quarters of the screen and is centred: 1024 * 3/4 = 768 wide, 768 *
    // 3/4 = 576 high, x = (1024 - 768) / 2 = 128 and y = (768 - 576) / 2 = 96.
    EXPECT_EQ(w.cx, 768);
    EXPECT_EQ(w.cy, 576);
    EXPECT_EQ(w.x, 128);
    EXPECT_EQ(w.y, 96);
    EXPECT_EQ(w.Flags, 8);
    EXPECT_EQ(w.FontSize, 2);
    EXPECT_EQ(w.MarkedBg, 15);
    EXPECT_EQ(w.MessageBg, 2);
    EXPECT_EQ(w.HeaderFg, 9);
    // The edges lie at one quarter and three quarters of the screen in both directions.
    const int32_t rect[4] = {256, 192, 768, 576}; // left, bottom, right, top
    EXPECT_TRUE(std::equal(rect, rect + 4, w.SubjectDlgRect));
    // The list dialogs start at a quarter of the screen and take half of it. The fifth number
    // belongs to the second dialog alone, so the first compare stops after four.
    const int list[5] = {256, 192, 512, 384, 0};
    EXPECT_TRUE(std::equal(list, list + 4, s.ForaListDlg));
    EXPECT_TRUE(std::equal(list, list + 5, s.AvForaListDlg));
    EXPECT_TRUE(dialogs_.empty());
}

// One INITDATA text and the eighteen numbers that a load must make of it.
struct InitDataCase {
    const char* name;
    const char* text;
    std::vector<int> expected; // font family .. header bg, as INITDATA orders them
};

TEST_F(SettingsTest, InitDataCases) {
    const std::vector<int> defaults = {0,   2,  0,   1,   0, 9, 15, 8, 0,
                                       128, 96, 768, 576, 7, 2, 0,  9, 0};
    // Numbers replace the defaults from the left, and those not reached keep theirs. A width under
    // 150 or a height under 100 puts x, y, width and height back together, while the window state
    // before them keeps its 2. Without the leading # the whole text is ignored. In "#7 6 x 5" the
    // scan ends at x, so the 5 is never stored.
    const InitDataCase cases[] = {
        {"all eighteen",
         "# 1 3 32 4 5 6 7 9 2 10 20 300 200 11 12 1 13 14",
         {1, 3, 32, 4, 5, 6, 7, 9, 2, 10, 20, 300, 200, 11, 12, 1, 13, 14}},
        {"fewer numbers fill in order",
         "# 5 4 1",
         {5, 4, 1, 1, 0, 9, 15, 8, 0, 128, 96, 768, 576, 7, 2, 0, 9, 0}},
        {"width 149 resets the placement",
         "# 0 2 0 1 0 9 15 8 2 10 20 149 300",
         {0, 2, 0, 1, 0, 9, 15, 8, 2, 128, 96, 768, 576, 7, 2, 0, 9, 0}},
        {"width 150 is kept",
         "# 0 2 0 1 0 9 15 8 0 10 20 150 100",
         {0, 2, 0, 1, 0, 9, 15, 8, 0, 10, 20, 150, 100, 7, 2, 0, 9, 0}},
        {"height 99 resets the placement", "# 0 2 0 1 0 9 15 8 0 10 20 400 99", defaults},
        {"no # at the start", "1 3 32 4 5 6 7 9 2 10 20 300 200 11 12 1 13 14", defaults},
        {"scan stops at a word",
         "#7 6 x 5",
         {7, 6, 0, 1, 0, 9, 15, 8, 0, 128, 96, 768, 576, 7, 2, 0, 9, 0}},
    };
    for (const InitDataCase& c : cases) {
        Put("INITDATA", c.text);
        WindowSettings w = Load().Defaults;
        // The fields are gathered in the order of the text, not of the structure, so each position
        // matches the number at the same place in INITDATA.
        std::vector<int> got = {w.FontFamily, w.FontSize, w.FontAttrs, w.PlainFg,     w.PlainBg,
                                w.MarkedFg,   w.MarkedBg, w.Flags,     w.WindowState, w.x,
                                w.y,          w.cx,       w.cy,        w.MessageFg,   w.MessageBg,
                                w.StartList,  w.HeaderFg, w.HeaderBg};
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(SettingsTest, AutoDataSubjectDialogAndListDialog) {
    Put("AUTODATA", "# 1 1");
    // The text holds left, right, bottom, top, while the rectangle in memory is left, bottom,
    // right, top. The two middle numbers therefore change places: 10 500 20 400 becomes 10, 20,
    // 500, 400.
    Put("SUBJECTDLG", "10 500 20 400");
    Put("ForaListDlg", "1 2 3 4");
    Put("AvForaListDlg", "5 6 7 8 9");
    ProcessSettings s = Load();
    EXPECT_EQ(s.Defaults.AutoRefreshAvail, 1);
    EXPECT_EQ(s.Defaults.AutoRefreshRegistered, 1);
    const int32_t rect[4] = {10, 20, 500, 400};
    EXPECT_TRUE(std::equal(rect, rect + 4, s.Defaults.SubjectDlgRect));
    const int list[4] = {1, 2, 3, 4};
    EXPECT_TRUE(std::equal(list, list + 4, s.ForaListDlg));
    const int kept[5] = {5, 6, 7, 8, 9};
    EXPECT_TRUE(std::equal(kept, kept + 5, s.AvForaListDlg));

    // AUTODATA needs the leading # as INITDATA does. Without it both ones are ignored and the
    // default 0 returns.
    Put("AUTODATA", "1 1");
    EXPECT_EQ(Load().Defaults.AutoRefreshRegistered, 0);
}

TEST_F(SettingsTest, SaveWritesEveryKeyAndLoadReadsThemBack) {
    ProcessSettings s = Load();
    s.Defaults.FontFamily = 3;
    s.Defaults.Flags = 1 | 8 | 16;
    s.Defaults.AutoRefreshRegistered = 1;
    // The three name fields hold 80 bytes with the closing null, and snprintf never writes past
    // that.
    std::snprintf(s.Defaults.EditorSpec, 80, "C:\\TOOLS\\E.EXE");
    std::snprintf(s.Defaults.AppendDir, 80, "C:\\APPENDS");
    std::snprintf(s.Defaults.ForaDir, 80, "C:\\FORA");
    s.AvForaListDlg[4] = 2;
    SaveSettings(s);

    // The eighth number is the flags: 1 + 8 + 16 = 25. The first is the changed font family, and
    // the rest are the defaults.
    EXPECT_EQ(Get("INITDATA"), "# 3 2 0 1 0 9 15 25 0 128 96 768 576 7 2 0 9 0");
    EXPECT_EQ(Get("AUTODATA"), "# 0 1");
    EXPECT_EQ(Get("DEFDATA"), "# C:\\TOOLS\\E.EXE C:\\APPENDS C:\\FORA");
    // Saving swaps the middle pair back, so the text form stays left, right, bottom, top.
    EXPECT_EQ(Get("SUBJECTDLG"), "256 768 192 576");
    EXPECT_EQ(Get("ForaListDlg"), "256 192 512 384");
    EXPECT_EQ(Get("AvForaListDlg"), "256 192 512 384 2");
    EXPECT_EQ(Get("ForaIniPath"), "C:\\TALVORN.INI.OK");

    ProcessSettings again = Load();
    // The compare covers only the bytes in front of EditorSpec. The words from there on are
    // checked through ReadDefData below.
    EXPECT_EQ(std::memcmp(&again.Defaults, &s.Defaults, offsetof(WindowSettings, EditorSpec)), 0);
    WindowSettings words;
    EXPECT_TRUE(ReadDefData(words));
    EXPECT_STREQ(words.EditorSpec, "C:\\TOOLS\\E.EXE");
    EXPECT_STREQ(words.ForaDir, "C:\\FORA");
}

// Four names fail in turn: none at all, a file that does not exist, a bare root directory and a
// read-only file. Each load asks exactly once and passes the warning flag.
TEST_F(SettingsTest, AnUnusableProfileFileNameAsksForOneWithTheWarning) {
    user().deleteKey(kSettingsApplication, "ForaIniPath");
    Load();
    Put("ForaIniPath", "C:\\MISSING.INI");
    Load();
    Put("ForaIniPath", "C:\\");
    Load();
    WriteFile("READONLY.INI", "");
    platform::SetReadOnly("C:\\READONLY.INI", true);
    Put("ForaIniPath", "C:\\READONLY.INI");
    Load();
    EXPECT_EQ(dialogs_, (std::vector<bool>{true, true, true, true}));
    // Makes the file writable again before the tear-down deals with the scratch drive.
    platform::SetReadOnly("C:\\READONLY.INI", false);
}

TEST_F(SettingsTest, SettingTheProfileFileWritesItsNameAtOnce) {
    ProcessSettings s;
    ASSERT_EQ(SetProfileFile(s, "C:\\POSITIONS.INI"), platform::kOk);
    EXPECT_TRUE(s.ForaProfile.isOpen());
    EXPECT_EQ(Get("ForaIniPath"), "C:\\POSITIONS.INI");

    // This key marks the first file, so later checks can tell which file is open.
    ASSERT_EQ(s.ForaProfile.writeString("C:\\F\\ONE.FOR", "TopAppLine", "3"), platform::kOk);

    // A name that cannot be opened leaves the open file in use.
    EXPECT_NE(SetProfileFile(s, "C:\\NO\\SUCH\\DIR\\X.INI"), platform::kOk);
    EXPECT_NE(SetProfileFile(s, ""), platform::kOk);
    ASSERT_TRUE(s.ForaProfile.isOpen());
    EXPECT_EQ(s.ProfileFileName, "C:\\POSITIONS.INI");
    EXPECT_EQ(Get("ForaIniPath"), "C:\\POSITIONS.INI");
    char value[8] = {};
    s.ForaProfile.queryString("C:\\F\\ONE.FOR", "TopAppLine", "", value, sizeof value);
    EXPECT_STREQ(value, "3");

    // A new file replaces it, and the registered fora are read again.
    Registered().ListStale = false;
    ASSERT_EQ(SetProfileFile(s, "C:\\OTHER.INI"), platform::kOk);
    EXPECT_EQ(Get("ForaIniPath"), "C:\\OTHER.INI");
    // The key was written to the first file, so its absence shows that queries now go to the new
    // one.
    EXPECT_FALSE(s.ForaProfile.hasKey("C:\\F\\ONE.FOR", "TopAppLine"));
    EXPECT_TRUE(Registered().ListStale);
    EXPECT_FALSE(Registered().tableLoaded);
    // The proposed name is the directory, with its closing backslash, followed by the fixed file
    // name.
    EXPECT_EQ(ProposedProfileFileName("C:\\TALVORN\\"), "C:\\TALVORN\\TALVORN.INI");
}

TEST_F(SettingsTest, DefDataConnectAndSignature) {
    WindowSettings w;
    EXPECT_FALSE(ReadDefData(w));
    // The first word is longer than its field. It is cut to 79 characters plus the null, and the
    // 21 left over are dropped and do not spill into the next word.
    Put("DEFDATA", ("# " + std::string(100, 'E') + " C:\\APP").c_str());
    ASSERT_TRUE(ReadDefData(w));
    EXPECT_EQ(std::string(w.EditorSpec), std::string(79, 'E'));
    EXPECT_STREQ(w.AppendDir, "C:\\APP");
    EXPECT_STREQ(w.ForaDir, ""); // not in the text: unchanged

    // With no key stored the answer is 1, so a stored 0 can be told from the default.
    EXPECT_EQ(ReadConnect(), 1);
    WriteConnect(0);
    EXPECT_EQ(ReadConnect(), 0);
    std::vector<unsigned char> raw;
    ASSERT_TRUE(user().queryData(kSettingsApplication, "CONNECT", raw));
    // The value is stored as two raw bytes and not as text, which is why it is read with
    // queryData.
    EXPECT_EQ(raw.size(), 2u);

    EXPECT_EQ(ReadSigLine(), "");
    WriteSigLine(std::string(90, 's'));
    // A signature line keeps at most 79 characters; of the 90 written, 11 are lost.
    EXPECT_EQ(ReadSigLine(), std::string(79, 's'));
}

} // namespace
} // namespace browser::testing
