// Composing append files: targets from the host server table, file names of
// the five-second slots, subject and reference of the current append, and
// the texts of new and modification appends.

#include "browser/core/compose.h"
#include "browser/core/prefixes.h"
#include "browser/tests/core_reader_fixture.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace browser {
namespace {

using testing::TempDrive;

// The drive is built on the first call and then shared by the tests of this program, so the
// directories, append files and profile keys one test leaves are still there for the next. That is
// why the tests that create files each use a directory of their own, and why the signature test
// deletes its key when it ends.
TempDrive& Drive() {
    static TempDrive drive;
    return drive;
}

// The entries go into the table from index 0 in the order given, because the order matters: of two
// entries for one sub-directory the later one counts. The list must not be longer than the table,
// since nothing here checks it.
ControlFileData Servers(std::vector<std::string> entries) {
    ControlFileData data;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        data.HostServers[i] = entries[i];
    }
    data.HostServerCount = static_cast<int>(entries.size());
    return data;
}

// --- Targets --------------------------------------------------------------------------------

struct TargetCase {
    const char* path;
    std::vector<std::string> entries;
    const char* target;
    // Kept apart from the text because a refused target can still have one: "TOOLERY EDITORS
    // FORUM" is composed and then found invalid.
    bool valid;
};

// A target is made of the entry's words after the sub-directory, the file name without its
// extension, and a word chosen by the extension. With "TOOLERY QZVM1 CONF1 PCT", the file
// TOOLERY\EDITORS.FOR gives "QZVM1 CONF1 PCT" + "EDITORS" + "FORUM". An extension that is missing
// or not known, such as .TXT, also gives FORUM. Letter case in the path makes no difference.
TEST(AppendTarget, FromTheHostServerEntries) {
    const std::vector<TargetCase> cases = {
        {"C:\\FORA\\TOOLERY\\EDITORS.FOR",
         {"TOOLERY QZVM1 CONF1 PCT"},
         "QZVM1 CONF1 PCT EDITORS FORUM",
         true},
        {"c:\\fora\\toolery\\editors.for",
         {"TOOLERY QZVM1 CONF1 PCT"},
         "QZVM1 CONF1 PCT EDITORS FORUM",
         true},
        // No entry: three words, refused.
        {"C:\\FORA\\TOOLERY\\EDITORS.FOR", {"OTHER A B C"}, "TOOLERY EDITORS FORUM", false},
        // A later entry for the same sub-directory wins.
        {"C:\\FORA\\TOOLERY\\EDITORS.FOR",
         {"TOOLERY A1 B1 C1", "OTHER X Y Z", "TOOLERY A2 B2 C2"},
         "A2 B2 C2 EDITORS FORUM",
         true},
        // Extensions.
        {"C:\\F\\S\\NAME", {"S H1 H2 H3"}, "H1 H2 H3 NAME FORUM", true},
        {"C:\\F\\S\\NAME.SUM", {"S H1 H2 H3"}, "H1 H2 H3 NAME SUMMARY", true},
        {"C:\\F\\S\\NAME.PRO", {"S H1 H2 H3"}, "H1 H2 H3 NAME PROCS", true},
        {"C:\\F\\S\\NAME.ANS", {"S H1 H2 H3"}, "H1 H2 H3 NAME ANSWERS", true},
        {"C:\\F\\S\\NAME.CFO", {"S H1 H2 H3"}, "H1 H2 H3 NAME CFORUM", true},
        {"C:\\F\\S\\NAME.TXT", {"S H1 H2 H3"}, "H1 H2 H3 NAME FORUM", true},
        // A sub-directory with blanks and no entry looks like five words.
        {"C:\\A B C\\X.FOR", {}, "A B C X FORUM", false},
        // An entry with two host words and a name with a blank: five words, wrong.
        {"C:\\F\\SUB\\MY NOTES.FOR", {"SUB H1 H2"}, "H1 H2 MY NOTES FORUM", false},
        // Fewer than two "\": no target.
        {"C:\\X.FOR", {"X A B C"}, "", false},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.path);
        // The whole result is kept, not just its text, because the text alone does not decide
        // validity. "A B C X FORUM" and "H1 H2 H3 NAME FORUM" both have five words, yet only the
        // second is valid.
        const AppendTargetInfo target = AppendTarget(c.path, Servers(c.entries));
        EXPECT_EQ(target.text, c.target);
        EXPECT_EQ(ValidAppendTarget(target), c.valid);
    }
}

// --- File names -------------------------------------------------------------------------------

std::tm At(int year, int month, int day, int hour, int minute, int second) {
    // The fields follow the C library's counting, years from 1900 and months from 0, so September
    // 1992 is stored as 92 and 8. The fields not set here, such as the weekday, stay zero.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// The name is year, month, day and hour in two digits each, then the number of the five-second
// slot without leading zeros. For 14:28:43 the slot is (28 * 60 + 43) / 5 = 1723 / 5 = 344, and
// 59:59 gives 3599 / 5 = 719, the highest. Seconds 0 to 4 share slot 0, and second 5 begins slot
// 1.
TEST(AppendFileName, SlotsOfTheHour) {
    struct Case {
        std::tm time;
        const char* name;
    };
    const Case cases[] = {
        {At(1992, 9, 15, 14, 28, 43), "92091514.344"},
        {At(2026, 12, 31, 23, 59, 59), "26123123.719"},
        {At(2027, 1, 1, 0, 0, 0), "27010100.0"},
        {At(2027, 1, 1, 0, 0, 4), "27010100.0"},
        {At(2027, 1, 1, 0, 0, 5), "27010100.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppendFileName(c.time, AppendSlot(c.time.tm_min, c.time.tm_sec)), c.name);
    }
}

TEST(AppendFileName, PathIsCutAt255Characters) {
    // The directory is 3 + 260 = 263 characters, over the limit before the file name is even
    // added, so the cut must apply to the joined path.
    const std::string dir = "C:\\" + std::string(260, 'D');
    EXPECT_EQ(AppendFilePath(dir, "92091514.344").size(), kMaxAppendPath);
    EXPECT_EQ(AppendFilePath("C:\\APPENDS", "92091514.344"), "C:\\APPENDS\\92091514.344");
}

TEST(AppendFile, NeverReplacesAnAppendOfTheSameSlot) {
    TempDrive& drive = Drive();
    std::filesystem::create_directories(drive.root() / "APPENDS");
    const std::string dir = "C:\\APPENDS";
    const std::tm at = At(1992, 9, 15, 14, 28, 43);
    std::string first, second;
    // Both files stay in scope until the end, so the first append still exists when the second is
    // created for the same time.
    platform::File a, b;
    ASSERT_EQ(CreateAppendFile(dir, at, first, a), platform::kOk);
    ASSERT_EQ(CreateAppendFile(dir, at, second, b), platform::kOk);
    EXPECT_EQ(first, dir + "\\92091514.344");
    // Slot 344 is taken, so the next free number is used although the clock has not moved on. The
    // name therefore gives the earliest possible slot, not the exact time.
    EXPECT_EQ(second, dir + "\\92091514.345");
}

TEST(AppendFile, TheLastSlotOfTheHourTakenLeavesNoName) {
    TempDrive& drive = Drive();
    std::filesystem::create_directories(drive.root() / "LATE");
    const std::string dir = "C:\\LATE";
    const std::tm late = At(2026, 12, 31, 23, 59, 59);
    std::string path;
    platform::File a, b, c;
    ASSERT_EQ(CreateAppendFile(dir, late, path, a), platform::kOk);
    EXPECT_EQ(path, dir + "\\26123123.719");
    // Slot 719 has no successor within the hour, so the search ends with an error instead of
    // running into the next hour's names.
    EXPECT_EQ(CreateAppendFile(dir, late, path, b), platform::kFileExists);
    const std::tm midnight = At(2027, 1, 1, 0, 0, 0);
    ASSERT_EQ(CreateAppendFile(dir, midnight, path, c), platform::kOk);
    // A new hour changes the part before the dot, so the numbers start again at 0.
    EXPECT_EQ(path, dir + "\\27010100.0");
}

// --- Subject and reference of the current append -------------------------------------------------

class Lines {
public:
    // The line table holds bare pointers into the strings of lines_, so it is filled from the
    // member after the move, not from the parameter, which is empty by then. The strings must not
    // change or move while the window is in use, and for the same reason a copy of this object
    // would point into the original.
    explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {
        d_.Ui = &ui;
        std::snprintf(d_.FileName, sizeof d_.FileName, "C:\\CONF\\F.FOR");
        d_.LineCount = static_cast<int>(lines_.size());
        d_.LinesShown = d_.LineCount;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            d_.LineTable[i] = lines_[i].data();
        }
        d_.TopLine = 0;
        // Comes last, when the file name and the lines are in place. The test lines head their
        // appends with "----- F FORUM" to go with the F.FOR set above.
        HeaderPrefixes(d_);
    }
    BrowserWindowData& operator*() { return d_; }
    RecordingUiSink ui;

private:
    std::vector<std::string> lines_;
    BrowserWindowData d_;
};

TEST(CurrentAppend, SubjectAndReference) {
    Lines lines({"----- F FORUM appended at 10:00:00 on 93/01/01 GMT   from A at B  ---",
                 "Subject:   first", "body", "----- F FORUM appended at 11:22:33 on 93/02/03 GMT",
                 "no subject here", "  Subject: second one", "more"});
    (*lines).TopLine = 4;
    const AppendLines append = CurrentAppendLines(*lines);
    EXPECT_EQ(append.first, 3);
    EXPECT_EQ(append.end, 7);
    EXPECT_EQ(AppendSubject(*lines, append), "second one");
    EXPECT_EQ(AppendReference(*lines, append), "Append at 11:22:33 on 93/02/03 GMT");
    (*lines).TopLine = 1;
    const AppendLines first = CurrentAppendLines(*lines);
    EXPECT_EQ(AppendSubject(*lines, first), "first");
    // Everything after "appended at" is carried over, the sender included, but the closing dashes
    // and the blanks before them are dropped.
    EXPECT_EQ(AppendReference(*lines, first), "Append at 10:00:00 on 93/01/01 GMT   from A at B");
}

TEST(CurrentAppend, ShortFirstLineGivesAppendAtAlone) {
    Lines lines({"short", "text", "----- F FORUM appended at 10:00:00 on 93/01/01 GMT"});
    const AppendLines append = CurrentAppendLines(*lines);
    EXPECT_EQ(append.first, 0);
    EXPECT_EQ(AppendReference(*lines, append), "Append at");
    EXPECT_EQ(AppendSubject(*lines, append), "");
}

TEST(CurrentAppend, SubjectAndReferenceAreCutAt99) {
    const std::string longText(150, 'x');
    Lines lines({"----- F FORUM appended at " + longText, "Subject: " + longText});
    const AppendLines append = CurrentAppendLines(*lines);
    EXPECT_EQ(AppendSubject(*lines, append), longText.substr(0, 99));
    // The limit covers the whole reference, its leading words included, so less of the long text
    // survives here than in the subject.
    EXPECT_EQ(AppendReference(*lines, append).size(), 99u);
}

// --- Modification words --------------------------------------------------------------------------

TEST(ModificationWords, CutAtGmt) {
    // The time and date between "Append at" and "GMT" are kept, the sender is dropped and MODIFY
    // is added.
    EXPECT_EQ(ModificationWords("Append at 12:34:56 on 92/09/15 GMT   from A at B"),
              "12:34:56 on 92/09/15 MODIFY");
    // Without GMT nothing is returned, not a partial result. The bare "Append at" below is what
    // AppendReference gives for a first line that is no header.
    EXPECT_EQ(ModificationWords("Append at 12:34:56 on 92/09/15 EST"), "");
    EXPECT_EQ(ModificationWords("Append at"), "");
}

// --- New appends ---------------------------------------------------------------------------------

TEST(NewAppend, WithoutSignatureThreeEmptyLines) {
    // A blank follows the target even when nothing comes after it, and the Append line is then
    // followed by three empty lines.
    EXPECT_EQ(NewAppendText("Topic", "Append at 1", "H1 H2 H3 F FORUM", std::nullopt),
              "Subject: Topic\r\nRef: Append at 1\r\nAppend: H1 H2 H3 F FORUM \r\n\r\n\r\n\r\n");
}

TEST(NewAppend, WithSignatureTwoEmptyLinesAndTheSignature) {
    EXPECT_EQ(NewAppendText("", "Append at 1", "H1 H2 H3 F FORUM", std::string("Ida Mertens")),
              "Subject: \r\nRef: Append at 1\r\nAppend: H1 H2 H3 F FORUM \r\n\r\n\r\nIda "
              "Mertens\r\n");
}

TEST(Signature, FromTheProfileCutTo79) {
    Drive();
    platform::Profile& profile = platform::UserProfile();
    profile.deleteKey("TALVORNA", "SIGLINE");
    EXPECT_FALSE(ReadSignature().has_value());
    profile.writeString("TALVORNA", "SIGLINE", "Ida Mertens");
    EXPECT_EQ(ReadSignature(), std::optional<std::string>("Ida Mertens"));
    const std::string full(79, 's');
    profile.writeString("TALVORNA", "SIGLINE", full.c_str());
    EXPECT_EQ(ReadSignature(), std::optional<std::string>(full));
    // Set outside the program: 100 bytes and no terminator.
    const std::string raw(100, 'r');
    // Stored as raw data, the value has no closing NUL, so the reader must stop by its own limit:
    // of 100 bytes 79 remain.
    profile.writeData("TALVORNA", "SIGLINE", raw.data(), raw.size());
    EXPECT_EQ(ReadSignature(), std::optional<std::string>(std::string(79, 'r')));
    profile.deleteKey("TALVORNA", "SIGLINE");
}

// --- Modification appends ------------------------------------------------------------------------

TEST(ModificationAppend, HeadsAndBodies) {
    struct Case {
        const char* name;
        std::string copied;
        std::string file;
    };
    const std::string target = "H1 H2 H3 F FORUM";
    const std::string words = "12:34:56 on 92/09/15 MODIFY";
    // The Append line is followed by one empty line, and its place among the copied lines is what
    // the cases vary.
    const std::string line = "Append: " + target + " " + words + "\r\n\r\n";
    // "Subject: " is 9 characters, so 9 + 291 = 300. Cutting this string to 253 and 254 gives both
    // sides of the limit: 253 characters still make a head, 254 are treated as body.
    const std::string longSubject = "Subject: " + std::string(291, 'l');
    const std::vector<Case> cases = {
        {"reference head", "HEADER\nSubject: s (Ref: Append at 1 GMT)\nbody 1\nbody 2\n",
         "Subject: s (Ref: Append at 1 GMT)\r\n" + line + "body 1\r\nbody 2\r\n"},
        {"subject head", "HEADER\r\nSubject: plain\r\nbody\r\n",
         "Subject: plain\r\n" + line + "body\r\n"},
        {"no head", "HEADER\nJust text\nmore\n", line + "Just text\r\nmore\r\n"},
        {"text after the )", "HEADER\nSubject: s (Ref: Append at 1 GMT) said\nbody\n",
         line + "Subject: s (Ref: Append at 1 GMT) said\r\nbody\r\n"},
        {"head of 300 characters", "HEADER\n" + longSubject + "\nbody\n",
         line + longSubject + "\r\nbody\r\n"},
        {"head of 253 characters", "HEADER\n" + longSubject.substr(0, 253) + "\nbody\n",
         longSubject.substr(0, 253) + "\r\n" + line + "body\r\n"},
        {"head of 254 characters", "HEADER\n" + longSubject.substr(0, 254) + "\nbody\n",
         line + longSubject.substr(0, 254) + "\r\nbody\r\n"},
        {"no line feed", "HEADER ONLY", line + "HEADER ONLY"},
        {"missing )", "HEADER\nSubject: s (Ref: Append at 1 GMT\nbody\n",
         line + "Subject: s (Ref: Append at 1 GMT\r\nbody\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first copied line is dropped, and line feeds become CR LF. If the next line is a
        // subject head, it goes above the Append line; otherwise the Append line comes first and
        // that line stays in the body, so no text is lost. A copied text without a line feed is
        // kept whole, and no line end is added to it.
        EXPECT_EQ(ModificationAppendText(c.copied, target, words), c.file);
    }
}

// Empty words are what ModificationWords returns for a reference without GMT. The append is still
// composed, with only the blank after the target.
TEST(ModificationAppend, WithoutModificationWords) {
    EXPECT_EQ(ModificationAppendText("HEADER\nSubject: x\nbody\n", "H1 H2 H3 F FORUM", ""),
              "Subject: x\r\nAppend: H1 H2 H3 F FORUM \r\n\r\nbody\r\n");
}

} // namespace
} // namespace browser
