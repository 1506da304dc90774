// Painting a browse window: which lines are drawn, where, and in which
// colours (append headers, marked lines, plain text, found text, numbers).

#include "browser/tests/app_fixture.h"

#include "browser/core/reader.h"
#include "winsys/paint.h"

#include <cstdio>

namespace talvorn::testing {
namespace {

using namespace winsys;

// Records what the paint code draws.
class RecordingPainter : public Painter {
public:
    struct Text {
        int x, y;
        std::string text;
        int foreground;
    };
    struct Fill {
        Rect rect;
        int colour;
    };
    explicit RecordingPainter(Rect area) : area_(area) {}
    void setFont(const FontSpec& font) override { font_ = font; }
    const FontSpec& font() const override { return font_; }
    FontMetrics metrics() const override { return fontMetrics(font_); }
    int textWidth(const std::string& text) const override { return winsys::textWidth(font_, text); }
    void fillRect(const Rect& rect, int colourIndex) override {
        fills.push_back({rect, colourIndex});
    }
    void drawText(int x, int y, const std::string& text, int foreground, int) override {
        texts.push_back({x, y, text, foreground});
    }
    void drawTextClipped(const Rect&, int x, int y, const std::string& text, int foreground,
                         int) override {
        texts.push_back({x, y, text, foreground});
    }
    void invertRect(const Rect&) override {}
    void drawFrame(const Rect&, int) override {}
    void drawLine(Point, Point, int) override {}
    void drawBitmap(Bitmap, int, int) override {}
    void drawBitmapStretched(Bitmap, const Rect&) override {}
    void drawBitmapPart(Bitmap, const Rect&, int, int) override {}
    void drawPointer(std::uint32_t, int, int) override {}
    Rect updateRect() const override { return area_; }

    std::vector<Text> texts;
    std::vector<Fill> fills;

    // The colour of the band filled behind a baseline, or Default.
    int BandAt(int y) const {
        int colour = winsys::colour::Default;
        for (std::size_t i = 1; i < fills.size(); ++i) // 0 is the whole area
            if (fills[i].rect.bottom <= y && y < fills[i].rect.top)
                colour = fills[i].colour;
        return colour;
    }

private:
    Rect area_;
    FontSpec font_;
};

class Painting : public BrowserTest {
protected:
    RecordingPainter Paint() {
        BrowseWindow& w = Main();
        RecordingPainter painter(Rect{0, 0, w.data.ClientWidth, w.data.ClientHeight});
        PaintLines(w, painter);
        return painter;
    }
};

TEST_F(Painting, HeadersMarkedAndPlainLinesHaveTheirColours) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 2)))});
    Command(CMD_ONE_APPEND); // the whole forum
    browser::BrowserWindowData& d = Data();
    d.MarkFirst = 2; // lines 1 and 2 counted from 1: "Intro" and the first header
    d.MarkLast = 3;
    const RecordingPainter painter = Paint();
    ASSERT_GE(painter.texts.size(), 5u);
    EXPECT_EQ(painter.fills.front().colour, colour::White); // plain background
    EXPECT_EQ(painter.texts[0].text, "Intro");
    EXPECT_EQ(painter.texts[0].foreground, colour::Black);
    // Line 1, a header inside the marked lines, keeps the header colours.
    EXPECT_EQ(painter.texts[1].text, Header("T", 1));
    EXPECT_EQ(painter.texts[1].foreground, colour::DarkBlue);
    EXPECT_EQ(painter.BandAt(painter.texts[1].y), colour::White);
    // Line 2 is marked: Dark Blue on Pale Gray.
    EXPECT_EQ(painter.texts[2].foreground, colour::DarkBlue);
    EXPECT_EQ(painter.BandAt(painter.texts[2].y), colour::PaleGray);
    EXPECT_EQ(painter.texts[3].foreground, colour::Black);
    // Lines go down by one line height from the top, one character in.
    EXPECT_EQ(painter.texts[0].x, d.CharWidth - d.HorzPos);
    EXPECT_EQ(painter.texts[0].y, d.ClientHeight + d.Descender - d.LineHeight);
    EXPECT_EQ(painter.texts[0].y - painter.texts[1].y, d.LineHeight);
}

TEST_F(Painting, LineNumbersHaveFiveDigitsCountedFromOne) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    Command(CMD_ONE_APPEND);
    Command(CMD_LINE_NUMBERS);
    const RecordingPainter painter = Paint();
    ASSERT_FALSE(painter.texts.empty());
    EXPECT_EQ(painter.texts[0].text, "00001 Intro");
    EXPECT_EQ(painter.texts[1].text, "00002 " + Header("T", 1));
}

TEST_F(Painting, OneAppendViewDrawsOnlyTheAppendToItsLastLine) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 3)))});
    Command(CMD_NEXT_APPEND);
    const RecordingPainter painter = Paint();
    ASSERT_EQ(painter.texts.size(), 4u);
    EXPECT_EQ(painter.texts.front().text, Header("T", 2));
    EXPECT_EQ(painter.texts.back().text, "Text 1 of append 2");
    // The last append is drawn to the forum's final line.
    Command(CMD_NEXT_APPEND);
    const RecordingPainter last = Paint();
    ASSERT_EQ(last.texts.size(), 4u);
    EXPECT_EQ(last.texts.back().text, "Text 1 of append 3");
}

TEST_F(Painting, FoundTextIsDrawnInTheMarkedColours) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    Command(CMD_ONE_APPEND);
    browser::BrowserWindowData& d = Data();
    d.CurLine = 3;
    d.FoundShown = 1;
    std::snprintf(d.FoundText, sizeof d.FoundText, "%s", "append");
    d.FoundLeft = 10 * d.CharWidth;
    d.FoundRight = 16 * d.CharWidth;
    const RecordingPainter painter = Paint();
    ASSERT_FALSE(painter.texts.empty());
    EXPECT_EQ(painter.texts.back().text, "append");
    EXPECT_EQ(painter.texts.back().foreground, colour::DarkBlue);
    EXPECT_EQ(painter.fills.back().colour, colour::PaleGray);
    EXPECT_EQ(painter.fills.back().rect.left, d.FoundLeft - d.HorzPos);
}

// While a mark is dragged the area is not erased first; every line's band
// is filled instead (plain ones too, with line numbers on), so no line is
// drawn over its old picture.  Once the mark reaches the end it is erased.
TEST_F(Painting, WhileMarkingTheAreaIsPaintedOverLineByLine) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 1)))});
    Command(CMD_ONE_APPEND);
    Command(CMD_LINE_NUMBERS);
    BrowseWindow& w = Main();
    browser::BrowserWindowData& d = w.data;
    d.MarkFirst = 3;
    d.MarkLast = 4;
    captureMouse(w.hwndClient);
    const RecordingPainter marking = Paint();
    const Rect area{0, 0, d.ClientWidth, d.ClientHeight};
    ASSERT_FALSE(marking.fills.empty());
    const Rect& first = marking.fills.front().rect;
    EXPECT_FALSE(first.left == area.left && first.bottom == area.bottom &&
                 first.right == area.right && first.top == area.top);
    EXPECT_EQ(marking.fills.size(), marking.texts.size());
    EXPECT_EQ(marking.fills.front().colour, colour::White); // the first line's band
    EXPECT_EQ(marking.BandAt(marking.texts[2].y), colour::PaleGray);

    d.MarkAtEnd = 1;
    const RecordingPainter atEnd = Paint();
    EXPECT_EQ(atEnd.fills.front().rect.top, area.top);
    EXPECT_EQ(atEnd.fills.front().rect.bottom, area.bottom);
    captureMouse(kNoWindow);
}

TEST_F(Painting, OnlyTheLinesMeetingTheAreaAreDrawn) {
    Start({WriteForum("FORA\\T.FOR", ForumLines("T", Appends(1, 6)))});
    Command(CMD_ONE_APPEND);
    BrowseWindow& w = Main();
    const int height = w.data.LineHeight;
    // The strip of the second and third lines from the top.
    RecordingPainter painter(Rect{0, w.data.ClientHeight - 3 * height, w.data.ClientWidth,
                                  w.data.ClientHeight - height});
    PaintLines(w, painter);
    ASSERT_GE(painter.texts.size(), 2u);
    EXPECT_LE(painter.texts.size(), 3u);
    EXPECT_EQ(painter.texts.front().text, browser::LineText(w.data, w.data.TopLine + 1));
}

// End on a long line brings its last character to the right margin: the
// line's right edge, as the toolkit lays the drawn text out, stands five
// columns of the font's real advance inside the client.  With columns
// counted in whole pixels of the average width the end drifted off by a
// fifth of a pixel per character.
TEST_F(Painting, EndShowsTheLastCharacterOfALongLineAtTheRightMargin) {
    struct Case {
        int length;
        bool numbers;
    };
    for (const Case c :
         {Case{303, false}, Case{4000, false}, Case{15000, false}, Case{303, true}}) {
        SCOPED_TRACE(c.length);
        SCOPED_TRACE(c.numbers ? "with line numbers" : "");
        const std::string line = std::string(c.length - 1, 'x') + "E";
        std::vector<AppendSpec> appends = Appends(1, 2);
        appends[0].extra = {line};
        Start({WriteForum("FORA\\T.FOR", ForumLines("T", appends))});
        if (Data().OneAppend)
            Command(CMD_ONE_APPEND); // the whole forum: End goes across
        const bool numbered = (Data().settings.Flags & browser::kFlagLineNumbers) != 0;
        if (numbered != c.numbers)
            Command(CMD_LINE_NUMBERS);
        const browser::BrowserWindowData& d = Data();
        ASSERT_FALSE(d.OneAppend);
        ASSERT_EQ(d.LongestLine, c.length);
        ASSERT_TRUE(fontMetrics(Main().font).fixedPitch);
        Key(vkey::End);
        ASSERT_EQ(d.HorzPos, d.HorzRange);

        const RecordingPainter painter = Paint();
        const RecordingPainter::Text* drawn = nullptr;
        for (const RecordingPainter::Text& text : painter.texts)
            if (text.text.size() >= line.size() &&
                text.text.compare(text.text.size() - line.size(), line.size(), line) == 0)
                drawn = &text;
        ASSERT_NE(drawn, nullptr);
        const double advance = fontMetrics(Main().font).charAdvance;
        const int right = drawn->x + painter.textWidth(drawn->text);
        // Five columns of margin, give or take the rounding of the text
        // width up to whole pixels and of the toolkit's measure.
        EXPECT_NEAR(d.ClientWidth - right, 5 * advance + 0.5, 1.0);
        EXPECT_NEAR(drawn->x + drawn->text.size() * d.CharAdvance, right, 1.0);
        EXPECT_LE(right, d.ClientWidth);
        if (c.numbers)
            Command(CMD_LINE_NUMBERS); // as the next case expects
        Stop();
    }
}

} // namespace
} // namespace talvorn::testing
