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
    EXPECT_EQ(HorizontalScrollStep(w.d, ScrollAction::PageUp), -60); // to column 80
    EXPECT_EQ(HorizontalScrollStep(w.d, ScrollAction::Thumb, -50), -700);
    w.d.HorzPos = 0;
    EXPECT_FALSE(UpdateScrollAndStatus(w.d).homeEnabled);
}

// A fixed-pitch face of 7.8125 pixels a character (10 points on a screen of
// 96 dots per inch): steps go from column start to column start, so the
// view never drifts from the drawn columns.
TEST(View, HorizontalStepsGoByTheRealAdvance) {
    struct Case {
        int from;
        ScrollAction action;
        int to;
    };
    const Case cases[] = {
        {0, ScrollAction::LineDown, 8},       // column 1 at 7.8
        {8, ScrollAction::LineDown, 16},      // column 2 at 15.6
        {78, ScrollAction::LineDown, 86},     // column 10 at 78.1, column 11 at 85.9
        {0, ScrollAction::PageDown, 63},      // column 8 at 62.5
        {63, ScrollAction::PageDown, 125},    // column 16 at 125.0
        {63, ScrollAction::LineUp, 55},       // column 7 at 54.7
        {4, ScrollAction::LineUp, 0},         // column 0
        {30, ScrollAction::PageUp, 0},        // held at 0
        {7800, ScrollAction::PageDown, 7859}, // column 998 at 7796.9, 1006 at 7859.4
    };
    for (const Case& c : cases) {
        ViewWindow w(10, 5);
        w.d.CharWidth = 8;
        w.d.CharAdvance = 7.8125;
        w.d.LongestLine = 2000;
        w.d.TextWidth = TextWidthOf(w.d);
        w.d.ClientWidth = 300;
        w.d.HorzPos = c.from;
        UpdateScrollAndStatus(w.d);
        EXPECT_EQ(c.from + HorizontalScrollStep(w.d, c.action), c.to) << c.from;
    }
}

TEST(View, TextWidthAndEndFollowTheRealAdvance) {
    ViewWindow w(10, 5);
    w.d.CharWidth = 8;
    w.d.CharAdvance = 7.8125;
    w.d.ClientWidth = 640;
    w.d.LongestLine = 15000;
    w.d.TextWidth = TextWidthOf(w.d);
    EXPECT_EQ(w.d.TextWidth, 117235); // 8 of margin, 15005 columns of 7.8125 pixels rounded up
    UpdateScrollAndStatus(w.d);
    EXPECT_EQ(w.d.HorzRange, 117235 - 640);
    EXPECT_EQ(EndPosition(w.d), w.d.HorzRange);
    // Where End leaves the last character: its right edge five columns
    // inside the client (the margin is CharWidth).
    const double lastRight = w.d.CharWidth + 15000 * 7.8125 - EndPosition(w.d);
    EXPECT_NEAR(w.d.ClientWidth - lastRight, 5 * 7.8125, 1.0);

    w.d.LongestLine = 20; // the whole text fits: End stays at 0
    w.d.TextWidth = TextWidthOf(w.d);
    UpdateScrollAndStatus(w.d);
    EXPECT_EQ(EndPosition(w.d), 0);
}

// The bar's messages carry 16-bit positions: a wider range is counted in
// units of several pixels, its last position is always HorzRange.
TEST(View, HorizontalBarPositionsFitSixteenBits) {
    struct Case {
        int range;
        int scale;
        int last;
    };
    const Case cases[] = {
        {0, 1, 0},
        {32767, 1, 32767},
        {32768, 2, 16384},
        {116595, 4, 29149},
    };
    for (const Case& c : cases) {
        ViewWindow w(10, 5);
        w.d.HorzRange = c.range;
        EXPECT_EQ(HorizontalBarScale(w.d), c.scale) << c.range;
        EXPECT_EQ(HorizontalBarPosition(w.d, c.range), c.last) << c.range;
        EXPECT_LE(HorizontalBarPosition(w.d, c.range), kScrollBarLast);
        EXPECT_EQ(HorizontalBarPixels(w.d, c.last), c.range) << c.range;
        EXPECT_EQ(HorizontalBarPixels(w.d, 0), 0);
        if (c.range > 2) {
            EXPECT_EQ(HorizontalBarPixels(w.d, HorizontalBarPosition(w.d, c.range / 2)),
                      c.range / 2 / c.scale * c.scale);
        }
    }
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
