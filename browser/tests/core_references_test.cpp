// Following "Ref:" lines to the appends they name, and the return stack.

#include "browser/core/references.h"
#include "browser/tests/core_position_fixture.h"

#include <gtest/gtest.h>

namespace browser::testing {
namespace {

// Builds small forums whose appends quote and refer to one another, then follows the references.
// FollowReference gives the header line of the append named, or -1; FollowRefMessage also moves
// the window there and remembers the way back. Load writes and loads the forum, ShowAppend picks
// the append to start from, and headerLine turns an append number into the line expected. The
// return stack is also tested alone, through PushReturn and PopReturn.
const std::string kName = "CONF\\REFS.FOR";

// i must be a single digit, as it completes both the hour and the day: 2 gives "12:00:00 on
// 93/06/12". The date is what tells the appends apart.
std::string dateOf(int i) {
    return "1" + std::to_string(i) + ":00:00 on 93/06/1" + std::to_string(i);
}
std::string rest(int i) {
    return " GMT from USER" + std::to_string(i) + " at NODE";
}
std::string header(int i) {
    return Header("REFS", dateOf(i), rest(i));
}
// The reference line the browser writes for append i.
std::string label(int i) {
    return "Ref: Append at " + dateOf(i) + rest(i);
}

class References : public ScratchDrive {
protected:
    // Appends 0 .. n-1; append i (i > 0) has the lines given for it.
    std::unique_ptr<BrowserWindowData> Load(const std::vector<std::vector<std::string>>& bodies) {
        std::vector<std::string> lines = {"Intro"};
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            lines.push_back(header(static_cast<int>(i)));
            lines.push_back("Subject: thread");
            lines.insert(lines.end(), bodies[i].begin(), bodies[i].end());
        }
        auto window = LoadWhole(WriteForum(kName, lines));
        ui_.Clear();
        return window;
    }

    int headerLine(const BrowserWindowData& window, int i) {
        int column = -1;
        return FindLine(window, header(i), true, false, 0, column);
    }

    // One-append view of append i.
    void ShowAppend(BrowserWindowData& window, int i) {
        // TopLine comes first: the one-append view is made for the append that lies there.
        window.TopLine = headerLine(window, i);
        SetOneAppendView(window, true);
    }
};

struct RefCase {
    const char* name;
    std::vector<std::string> lines; // of append 2 (appends 0 and 1 come before it)
    int expectedAppend;             // -1: none
    std::string message;            // last message line text ("" none)
};

TEST_F(References, ReferenceLineWordings) {
    // At least five words are needed: "Ref: Append at 11:00:00 on" has just five, and its time is
    // enough to find append 1. Without a Ref: line the text is used as a guess, and that message
    // stays although the append is found.
    const RefCase cases[] = {
        {"label form", {label(0), "text"}, 0, ""},
        {"upper-case REF:", {"REF: Append at " + dateOf(1) + rest(1)}, 1, ""},
        {"other wording, two ats", {"ref: see the Append by USER0 at NODE at " + dateOf(0)}, 0, ""},
        {"APPEND in capitals is skipped for the next Ref: line",
         {"Ref: APPEND at " + dateOf(1) + rest(1), "Ref: Append at " + dateOf(0) + rest(0)},
         0,
         ""},
        {"exactly five words", {"Ref: Append at 11:00:00 on"}, 1, ""},
        {"fewer than five words",
         {"Ref: Append at 10:00:00"},
         -1,
         std::string(kReferenceNotRecognised)},
        {"only one at",
         {"Ref: see the Append of USER0 at " + dateOf(0)},
         -1,
         std::string(kReferenceBadFormat)},
        {"no reference at all",
         {"just text", "more text here and there"},
         -1,
         std::string(kReferenceNotRecognised)},
        {"educated guess",
         {"As said in the Append at " + dateOf(1) + rest(1)},
         1,
         std::string(kReferenceGuess)},
        {"an append below is never found",
         {"Ref: Append at " + dateOf(3) + rest(3)},
         -1,
         std::string(kReferenceNotFound)},
    };
    for (const RefCase& c : cases) {
        ui_.Clear();
        auto window =
            Load({{"zero"}, {"one", "> Append at " + dateOf(0) + " quoted"}, c.lines, {"three"}});
        // Append 1 quotes the date of append 0, and append 3 lies below with a real header. The
        // upward search must pass over the quote and must not find the header below.
        ShowAppend(*window, 2);
        int found = FollowReference(*window);
        EXPECT_EQ(found, c.expectedAppend < 0 ? -1 : headerLine(*window, c.expectedAppend))
            << c.name;
        EXPECT_EQ(window->MessageText, c.message) << c.name;
    }
}

TEST_F(References, QuotedReferenceTextIsSkippedOnTheWayUp) {
    // Append 1 quotes append 0's header text; the search goes on above it.
    auto window = Load({{"zero"}, {"> " + dateOf(0) + rest(0)}, {label(0)}});
    ShowAppend(*window, 2);
    EXPECT_EQ(FollowReference(*window), headerLine(*window, 0));
}

TEST_F(References, RejectedHitOnLineZeroEndsTheSearch) {
    std::vector<std::string> lines = {"Quote: " + dateOf(5) + rest(5), header(1), "Subject: x",
                                      "Ref: Append at " + dateOf(5) + rest(5)};
    auto window = LoadWhole(WriteForum(kName, lines));
    window->TopLine = 1;
    SetOneAppendView(*window, true);
    EXPECT_EQ(FollowReference(*window), -1);
    EXPECT_EQ(window->MessageText, kReferenceNotFound);
}

TEST_F(References, NormalViewWithTheHeaderAtTheTopFindsTheAppendsReference) {
    auto window = Load({{"zero"}, {label(0), "text"}, {"two"}});
    window->TopLine = headerLine(*window, 1);
    ASSERT_EQ(window->OneAppend, 0);
    EXPECT_EQ(FollowReference(*window), headerLine(*window, 0));

    // The append ends at the next header: its reference is not the next append's.
    window->TopLine = headerLine(*window, 2);
    EXPECT_EQ(FollowReference(*window), -1);
    EXPECT_EQ(window->MessageText, kReferenceNotRecognised);
}

TEST_F(References, FollowingThreeAndReturningThreeTimes) {
    auto window = Load({{"zero"}, {label(0)}, {label(1)}, {label(2)}});
    ShowAppend(*window, 3);
    // Each append refers to the one before, so the walk is 3, 2, 1, 0. The header lines of 3, 2
    // and 1 are pushed and come back as 1, 2, 3.
    for (int i = 2; i >= 0; --i) {
        EXPECT_EQ(FollowRefMessage(*window, false), headerLine(*window, i));
        EXPECT_EQ(window->AppStart, headerLine(*window, i));
    }
    EXPECT_EQ(window->RefDepth, 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(FollowRefMessage(*window, true), headerLine(*window, i));
        EXPECT_EQ(window->AppStart, headerLine(*window, i));
    }
    ui_.Clear();
    EXPECT_EQ(FollowRefMessage(*window, true), -1);
    EXPECT_EQ(window->MessageText, kBackWhereYouWere);
    EXPECT_EQ(window->AppStart, headerLine(*window, 3));
}

TEST_F(References, AFailedFollowDoesNotPush) {
    auto window = Load({{"zero"}, {"no reference here"}});
    ShowAppend(*window, 1);
    EXPECT_EQ(FollowRefMessage(*window, false), -1);
    EXPECT_EQ(window->RefDepth, 0);
    EXPECT_EQ(window->AppStart, headerLine(*window, 1));
}

TEST_F(References, TheStackGrowsPastTwentyAndKeepsItsOrder) {
    BrowserWindowData window;
    for (int line = 1; line <= 45; ++line) {
        PushReturn(window, line * 3);
    }
    EXPECT_EQ(window.RefDepth, 45);
    // 45 rounded up to the next multiple of 20; doubling from 20 would have given 80.
    EXPECT_EQ(window.RefStackSize, 60);
    for (int line = 45; line >= 1; --line) {
        ASSERT_EQ(PopReturn(window), line * 3);
    }
    EXPECT_EQ(PopReturn(window), -1);
}

TEST_F(References, ARememberedLineZeroIsConsumedWithoutMoving) {
    auto window = Load({{"zero"}, {"one"}});
    ShowAppend(*window, 1);
    PushReturn(*window, 0);
    EXPECT_EQ(FollowRefMessage(*window, true), -1);
    EXPECT_EQ(window->MessageText, kBackWhereYouWere);
    // The entry is popped although it leads nowhere, with the same result and message as an empty
    // stack.
    EXPECT_EQ(window->RefDepth, 0);
    EXPECT_EQ(window->AppStart, headerLine(*window, 1));
}

#ifdef TALVORN_SAMPLE_FORA
TEST_F(References, EveryReferenceOfASampleForumLeadsToItsAppend) {
    std::string host = std::string(TALVORN_SAMPLE_FORA) + "/TOOLERY/EDITORS.FOR";
    std::ifstream in(host, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto window = LoadWhole(WriteFile("TOOLERY\\EDITORS.FOR", text));

    int followed = 0;
    int column = -1;
    for (int header = FindLine(*window, window->AppendedAtPrefix, true, false, 0, column);
         header >= 0;
         header = FindLine(*window, window->AppendedAtPrefix, true, false, header + 1, column)) {
        window->TopLine = header;
        SetOneAppendView(*window, true);
        int ref = FindLine(*window, "Ref:", false, false, header + 1, column);
        // The first Ref: found may belong to a later append; AppEnd, set by the view above, marks
        // where this one ends.
        if (ref < 0 || ref >= window->AppEnd) {
            continue;
        }
        int target = FollowReference(*window);
        ASSERT_GE(target, 0) << LineText(*window, ref);
        // The referenced header holds the date the reference names.
        std::string_view refLine = LineText(*window, ref);
        // In other wordings the date follows the last " at ". After "Append at " it comes at once,
        // and a later " at " may stand before the node, so that form is handled separately below.
        std::string_view date = refLine.substr(refLine.rfind(" at ") + 4, 20);
        if (refLine.find("Append at ") != std::string_view::npos) {
            date = refLine.substr(refLine.find("Append at ") + 10, 20);
        }
        EXPECT_NE(std::string_view(LineText(*window, target)).find(date), std::string_view::npos)
            << refLine;
        ++followed;
        column = -1;
    }
    // Guards against a run in which nearly all appends are skipped and little is checked.
    EXPECT_GT(followed, 40);
}
#endif

// The texts the user reads, letter for letter.
TEST(MessageTexts, ReadAsTheUserSeesThem) {
    struct Case {
        std::string_view shown;
        const char* text;
    };
    // The first two texts differ only in their last character. The tests above compare with the
    // constants, so a changed text shows up only here.
    const Case cases[] = {
        {kReferenceNotRecognised, "Couldn't recognize the reference. Sorry."},
        {kReferenceBadFormat, "Couldn't recognize the reference. Sorry!"},
        {kReferenceGuess, "Unexpected reference format; trying an educated guess..."},
        {kReferenceNotFound, "Couldn't find the reference. Sorry!"},
        {kBackWhereYouWere, "You're back where you were !"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, c.text);
    }
}

} // namespace
} // namespace browser::testing
