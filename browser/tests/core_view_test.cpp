// View arithmetic: the range of TopLine, scroll steps, the status field and
// the frame title.

#include "browser/core/ui_sink.h"
#include "browser/core/view.h"
#include "browser/core/window_data.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace browser {
namespace {

struct ViewWindow {
    ViewWindow(int lines, int page) {
        d.Ui = &ui;
        d.LineCount = lines;
        d.LinesShown = lines;
        d.LineHeight = 12;
        d.ClientHeight = page * 12 + 5; // a partly visible line does not count
        d.TopLine = 0;
    }
    BrowserWindowData d;
    RecordingUiSink ui;
};

TEST(View, RangeOfTheTopLineInNormalAndOneAppendView) {
    ViewWindow w(100, 20);
    w.d.TopLine = 95;
    ScrollUpdate update = UpdateScrollAndStatus(w.d);
    EXPECT_EQ(update.page, 20);
    EXPECT_EQ(w.d.TopMin, 0);
    EXPECT_EQ(w.d.TopMax, 80);
    EXPECT_EQ(w.d.TopLine, 80);
    EXPECT_TRUE(update.verticalChanged);
    EXPECT_FALSE(UpdateScrollAndStatus(w.d).verticalChanged);

    w.d.AppStart = 30;
    w.d.AppEnd = 40;
    UpdateScrollAndStatus(w.d);
    EXPECT_EQ(w.d.TopMin, 30);
    EXPECT_EQ(w.d.TopMax, 38);
    EXPECT_EQ(w.d.TopLine, 38);
}

TEST(View, WholeForumThatFitsCannotScroll) {
    ViewWindow w(10, 20);
    w.d.FirstLine = 0;
    w.d.TopLine = 4;
    UpdateScrollAndStatus(w.d);
    EXPECT_EQ(w.d.TopMax, w.d.TopMin);
    EXPECT_EQ(w.d.TopLine, 0);
    EXPECT_EQ(VerticalScrollStep(w.d, ScrollAction::PageDown), 0);
    EXPECT_EQ(VerticalScrollStep(w.d, ScrollAction::LineDown), 0);
}

TEST(View, PageStepsKeepOneLineAndMoveAtLeastOne) {
    ViewWindow w(200, 20);
    w.d.TopLine = 50;
    UpdateScrollAndStatus(w.d);
    EXPECT_EQ(VerticalScrollStep(w.d, ScrollAction::PageUp), -20);
    EXPECT_EQ(VerticalScrollStep(w.d, ScrollAction::PageDown), 19);
    EXPECT_EQ(VerticalScrollStep(w.d, ScrollAction::Thumb, 500), 130);

    ViewWindow low(200, 0); // a client lower than one line
    low.d.TopLine = 50;
    UpdateScrollAndStatus(low.d);
    EXPECT_EQ(VerticalScrollStep(low.d, ScrollAction::PageUp), -1);
    EXPECT_EQ(VerticalScrollStep(low.d, ScrollAction::PageDown), 1);
}

TEST(View, HorizontalRangeAndSteps) {
    ViewWindow w(10, 5);
    w.d.CharWidth = 8;
    w.d.TextWidth = 1000;
    w.d.ClientWidth = 300;
    w.d.HorzPos = 900;
    ScrollUpdate update = UpdateScrollAndStatus(w.d);
    EXPECT_TRUE(update.horizontalChanged);
    EXPECT_EQ(w.d.HorzRange, 700);
    EXPECT_EQ(w.d.HorzPos, 700);
    EXPECT_TRUE(update.homeEnabled);
    EXPECT_EQ(HorizontalScrollStep(w.d, ScrollAction::LineDown), 0);
    EXPECT_EQ(HorizontalScrollStep(w.d, ScrollAction::PageUp), -64);
    EXPECT_EQ(HorizontalScrollStep(w.d, ScrollAction::Thumb, -50), -700);
    w.d.HorzPos = 0;
    EXPECT_FALSE(UpdateScrollAndStatus(w.d).homeEnabled);
}

TEST(View, StatusFieldTexts) {
    ViewWindow w(1234, 10);
    w.d.TopLine = 6;
    w.d.AnalysisState = kAnalysisBackground;
    EXPECT_EQ(StatusText(w.d), "Line      7 (of   1234)");
    w.d.AnalysisState = kAnalysisIdle;
    EXPECT_EQ(StatusText(w.d), "Line      7 of   1234");
    UpdateScrollAndStatus(w.d);
    EXPECT_EQ(w.ui.LastStatus(), "Line      7 of   1234");
    w.d.LinesShown = 0;
    EXPECT_EQ(StatusText(w.d), "No File Loaded");
}

TEST(View, FrameTitles) {
    struct Case {
        const char* path;
        int linesShown;
        bool oneAppend;
        bool minimised;
        const char* title;
    };
    const Case cases[] = {
        {"", 0, false, false, "Talvorna"},
        {"C:\\CONF\\TEA.FOR", 0, false, false, "Talvorna"}, // its load failed
        {"C:\\CONF\\TEA.FOR", 40, false, true, "Talvorna"},
        {"C:\\CONF\\TEA.FOR", 40, false, false, "Browsing C:\\CONF\\TEA.FOR"},
        {"C:\\FORA\\CONF\\TEA.FOR", 40, true, false, "TEA.FOR from CONF conference"},
        {"C:\\TEA.FOR", 40, true, false, "Browsing TEA.FOR by Appends"},
        {"TEA.FOR", 40, true, false, "Browsing TEA.FOR by Appends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BrowserWindowData d;
        std::snprintf(d.FileName, sizeof d.FileName, "%s", c.path);
        d.LinesShown = c.linesShown;
        d.OneAppend = c.oneAppend;
        EXPECT_EQ(TitleText(d, c.minimised), c.title);
    }
}

} // namespace
} // namespace browser
