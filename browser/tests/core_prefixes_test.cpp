// Header prefixes from the forum's own headers or from its file name, and the
// subject and label of the shown append.

#include "browser/core/prefixes.h"
#include "browser/core/window_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace browser {
namespace {

// Builds windows straight from lists of strings, with no file or reader involved, and checks the
// prefixes and labels worked out from them. The class owns the strings while the window's line
// table only points into them, so the window is usable just as long as the object lives.
// HeaderPrefixes runs first in each test and fills the two prefixes from the lines or the file
// name. The subject tests then set the append's bounds by hand and call AppendSubjectAndLabel.
class ForumWindow {
public:
    ForumWindow(const std::string& fileName, std::vector<std::string> lines)
        : lines_(std::move(lines)) {
        std::snprintf(data_.FileName, sizeof data_.FileName, "%s", fileName.c_str());
        data_.LineCount = static_cast<int>(lines_.size());
        // The pointers are taken from lines_ after the move, because a short string keeps its text
        // inside the string object itself. Changing lines_ later would leave the table pointing at
        // old text.
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            data_.LineTable[i] = lines_[i].data();
        }
    }
    BrowserWindowData& operator*() { return data_; }
    BrowserWindowData* operator->() { return &data_; }

private:
    std::vector<std::string> lines_;
    BrowserWindowData data_;
};

// The file is called OTHER but its header says MYFORUM, and the header decides.
TEST(HeaderPrefixes, HeaderOnTheFirstLineGivesTheNamePart) {
    ForumWindow w("C:\\CONF\\OTHER.FOR",
                  {"----- MYFORUM FORUM appended at 12:00:00 on 93/01/02 GMT", "text"});
    HeaderPrefixes(*w);
    EXPECT_STREQ(w->AppendedAtPrefix, "----- MYFORUM FORUM appended at");
    EXPECT_STREQ(w->ModifiedAtPrefix, "..... MYFORUM FORUM modified at");
}

// A header counts only when the dashes open the line and the words follow, so the quoted line and
// the divider are passed over and NEWNAME, the later of two real headers, is used.
TEST(HeaderPrefixes, LastHeaderOfTheFileWinsAndLookalikesAreSkipped) {
    ForumWindow w("C:\\A.FOR", {
                                   "----- OLDNAME FORUM appended at 01:00:00 on 92/01/01",
                                   "text",
                                   "----- NEWNAME FORUM appended at 02:00:00 on 93/01/01",
                                   "quoted: ----- QUOTED FORUM appended at 03:00:00",
                                   "----- a divider without the words",
                               });
    HeaderPrefixes(*w);
    EXPECT_STREQ(w->AppendedAtPrefix, "----- NEWNAME FORUM appended at");
}

// The extension picks the word after the name, with FORUM for an unknown one such as TXT, and the
// name is put in upper case.
TEST(HeaderPrefixes, WithoutHeaderTheFileNameAndExtensionGiveTheNamePart) {
    struct Case {
        const char* path;
        const char* appended;
    };
    const Case cases[] = {
        {"C:\\FORA\\ABC.PRO", "----- ABC PROCS appended at"},
        {"C:\\FORA\\abc.for", "----- ABC FORUM appended at"},
        {"C:\\X\\NEWS1.CFO", "----- NEWS1 CFORUM appended at"},
        {"C:\\X\\N.USE", "----- N USENET appended at"},
        {"C:\\X\\N.ANS", "----- N ANSWERS appended at"},
        {"C:\\X\\N.NEW", "----- N NEWS appended at"},
        {"C:\\X\\N.TXT", "----- N FORUM appended at"},
        // Every rule looks at the whole path; the last one that matches wins.
        {"C:\\OLD.PRO\\N.CFO", "----- N PROCS appended at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ForumWindow w(c.path, {"no header here"});
        HeaderPrefixes(*w);
        EXPECT_STREQ(w->AppendedAtPrefix, c.appended);
    }
}

TEST(HeaderPrefixes, LongestNamePartFitsBothPrefixes) {
    // The 7 is the length of " FORUM " with both spaces, so 72 letters N bring the name part to
    // exactly 79 characters.
    const std::string name(kForumNamePartMax - 7, 'N');
    const std::string namePart = name + " FORUM ";
    ASSERT_EQ(namePart.size(), static_cast<std::size_t>(kForumNamePartMax));
    ForumWindow w("C:\\A.FOR", {"----- " + namePart + "appended at 12:00:00 on 93/01/02"});
    w->SubjectsValid = 7; // the field right behind the prefixes
    HeaderPrefixes(*w);
    EXPECT_EQ(std::string(w->AppendedAtPrefix), "----- " + namePart + "appended at");
    EXPECT_EQ(std::string(w->ModifiedAtPrefix), "..... " + namePart + "modified at");
    EXPECT_EQ(w->SubjectsValid, 7);

    // A longer name part is cut to 79 characters.
    ForumWindow longer("C:\\A.FOR",
                       {"----- " + std::string(120, 'L') + " FORUM appended at 12:00:00"});
    // The cut keeps 79 of the 120 letters, so the word FORUM and its spaces are lost and "appended
    // at" follows the last L directly.
    HeaderPrefixes(*longer);
    EXPECT_EQ(std::string(longer->AppendedAtPrefix),
              "----- " + std::string(kForumNamePartMax, 'L') + "appended at");
}

TEST(AppendSubjectAndLabel, SubjectAndLabelOfTheShownAppend) {
    ForumWindow w("C:\\F.FOR", {
                                   "----- F FORUM appended at 12:34:56 on 93/02/03 GMT  ---- ",
                                   "Subject:    Tea at five",
                                   "body",
                                   "----- F FORUM appended at 13:00:00 on 93/02/03 GMT",
                                   "Subject: second",
                               });
    HeaderPrefixes(*w);
    w->OneAppend = 1;
    w->AppStart = 0;
    w->AppEnd = 3;
    std::string subject;
    std::string label;
    EXPECT_EQ(AppendSubjectAndLabel(*w, subject, label, 255), 1);
    EXPECT_EQ(subject, "Tea at five");
    EXPECT_EQ(label, "Append at 12:34:56 on 93/02/03 GMT");

    // The last argument limits both texts: 6 characters leave "Tea at" and "Append".
    EXPECT_EQ(AppendSubjectAndLabel(*w, subject, label, 6), 1);
    EXPECT_EQ(subject, "Tea at");
    EXPECT_EQ(label, "Append");
}

TEST(AppendSubjectAndLabel, SubjectOfTheNextAppendDoesNotCount) {
    ForumWindow w("C:\\F.FOR", {
                                   "----- F FORUM appended at 12:34:56 on 93/02/03",
                                   "no subject line",
                                   "----- F FORUM appended at 13:00:00 on 93/02/03",
                                   "Subject: second",
                               });
    HeaderPrefixes(*w);
    w->OneAppend = 1;
    w->AppStart = 0;
    w->AppEnd = 2;
    std::string subject = "stale";
    std::string label;
    EXPECT_EQ(AppendSubjectAndLabel(*w, subject, label, 255), 0);
    EXPECT_EQ(subject, "");
    EXPECT_EQ(label, "Append at 12:34:56 on 93/02/03");
}

// OneAppend is not set here, so the result is 0 and both texts are emptied, although the lines
// hold a header and a subject.
TEST(AppendSubjectAndLabel, NothingOutsideOneAppendView) {
    ForumWindow w("C:\\F.FOR", {"----- F FORUM appended at 1", "Subject: x"});
    HeaderPrefixes(*w);
    std::string subject = "stale";
    std::string label = "stale";
    EXPECT_EQ(AppendSubjectAndLabel(*w, subject, label, 255), 0);
    EXPECT_EQ(subject, "");
    EXPECT_EQ(label, "");
}

} // namespace
} // namespace browser
