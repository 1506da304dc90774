// Painting: the kept picture, painters held across messages, inverting,
// scrolling that repaints only the uncovered strip, parts hidden under
// children left unpainted until they show.
#include "winsys/core_internal.h"
#include "winsys/paint.h"
#include "winsys/testing.h"
#include "winsys/window.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

using namespace winsys;

namespace {

// The rectangles paintingProc was asked to paint, in order. Windows of class PaintedBlue leave no
// entry, so a child's painting is not mistaken for its parent's.
std::vector<Rect> painted;
// Read at the moment of painting. Changing it between two steps lets a test tell newly painted
// pixels from kept ones.
int paintColour = colour::White;

MsgResult paintingProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Paint) {
        auto painter = beginPaint(window);
        painted.push_back(painter->updateRect());
        painter->fillRect(painter->updateRect(), paintColour);
        return 0;
    }
    return defaultWindowProc(window, message, mp1, mp2);
}

MsgResult blueProc(Window window, Msg message, MsgParam mp1, MsgParam mp2) {
    if (message == msg::Paint) {
        auto painter = beginPaint(window);
        painter->fillRect(painter->updateRect(), colour::Blue);
        return 0;
    }
    return defaultWindowProc(window, message, mp1, mp2);
}

// Coordinates grow upwards, so bottom is the smaller value. The comparisons are strict: rectangles
// that only share an edge do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

// Goes through a file, and gives a null image if the window could not be grabbed. Grabbing also
// paints whatever is still pending.
QImage grab(Window window) {
    const std::string path = ::testing::TempDir() + "/pixel.png";
    if (!testdrive::grabToPng(window, path))
        return QImage();
    return QImage(QString::fromStdString(path));
}

// The colour of a pixel in the window's coordinates (origin lower left).
std::uint32_t pixelOf(const QImage& image, int x, int y) {
    // Image rows count from the top: in a window 60 high, y = 0 is row 59. The mask drops the
    // alpha byte, so colours compare as plain RGB.
    return image.pixel(x, image.height() - 1 - y) & 0xFFFFFF;
}

std::uint32_t pixelAt(Window window, int x, int y) {
    return pixelOf(grab(window), x, y);
}

class Painting : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(initialise());
        registerClass("Painted", paintingProc);
        registerClass("PaintedBlue", blueProc);
    }
    void SetUp() override {
        paintColour = colour::White;
        window_ = createWindow(kDesktopWindow, "Painted", "", style::Visible, 0, 0, 120, 60,
                               kNoWindow, 1);
        // Lets the first full painting happen now and then forgets it, so that painted holds only
        // what the test itself causes.
        processPendingMessages();
        painted.clear();
    }
    void TearDown() override { destroyWindow(window_); }
    Window window_ = kNoWindow;
};

TEST_F(Painting, PainterKeptAcrossResizesStillDrawsOnTheWindow) {
    auto kept = windowPainter(window_);
    ASSERT_TRUE(kept);
    // Grows the window from 120 by 60 to 200 by 90 while the painter is held; the painter must
    // follow to the new picture.
    setWindowPos(window_, 0, 0, 200, 90);
    processPendingMessages();
    kept->fillRect(Rect{0, 0, 10, 10}, colour::Red);
    processPendingMessages();
    EXPECT_EQ(pixelAt(window_, 5, 5), 0xFF0000u);
    // This point lay outside the old size, so white here means that the gained area was painted.
    EXPECT_EQ(pixelAt(window_, 150, 80), 0xFFFFFFu);
}

TEST_F(Painting, InvertingTwiceGivesThePictureBack) {
    auto painter = windowPainter(window_);
    painter->fillRect(Rect{0, 0, 40, 40}, colour::Blue);
    // Inverting flips each colour bit: blue 0x0000FF becomes 0xFFFF00, and a second pass brings it
    // back.
    painter->invertRect(Rect{0, 0, 20, 20});
    EXPECT_EQ(pixelAt(window_, 10, 10), 0xFFFF00u);
    EXPECT_EQ(pixelAt(window_, 30, 30), 0x0000FFu);
    painter->invertRect(Rect{0, 0, 20, 20});
    EXPECT_EQ(pixelAt(window_, 10, 10), 0x0000FFu);
}

TEST_F(Painting, ScrollingMovesThePictureAndPaintsOnlyTheUncoveredStrip) {
    auto painter = windowPainter(window_);
    painter->fillRect(Rect{0, 0, 120, 10}, colour::Green); // a band at the bottom
    processPendingMessages();
    painted.clear();
    // Only pixels painted after the scroll can be yellow; a repaint of the whole window would wipe
    // out the green band.
    paintColour = colour::Yellow;
    scrollWindow(window_, 0, 15); // contents move up 15 pixels
    processPendingMessages();
    pixelAt(window_, 0, 0); // grabbing paints what is pending
    // The band moves from rows 0 to 9 up to rows 15 to 24, and only rows 0 to 14 are uncovered and
    // painted.
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].bottom, 0);
    EXPECT_EQ(painted[0].top, 15);
    EXPECT_EQ(painted[0].width(), 120);
    EXPECT_EQ(pixelAt(window_, 60, 20), 0x00FF00u); // the band, moved up
    EXPECT_EQ(pixelAt(window_, 60, 5), 0xFFFF00u);  // the strip, painted anew
}

TEST_F(Painting, PartStillToBePaintedMovesWithTheScrolledPicture) {
    paintColour = colour::Red;
    const Rect band{0, 0, 120, 10};
    invalidate(window_, &band); // not painted yet when the picture moves
    // The pending band has to move from 0..10 to 15..25 with the picture. Left at its old place,
    // it would fall within the uncovered strip, and row 20 would stay white.
    scrollWindow(window_, 0, 15);
    processPendingMessages();
    const QImage image = grab(window_);
    EXPECT_EQ(pixelOf(image, 60, 20), 0xFF0000u); // the band, moved up and painted
    EXPECT_EQ(pixelOf(image, 60, 5), 0xFF0000u);  // the uncovered strip
    EXPECT_EQ(pixelOf(image, 60, 40), 0xFFFFFFu); // the rest kept its picture
}

TEST_F(Painting, PartUnderAChildIsPaintedOnlyOnceItShows) {
    // The fixture's window has already been painted. A new hidden one gets its child first, so its
    // very first painting happens with the child in place.
    destroyWindow(window_);
    paintColour = colour::Green;
    window_ = createWindow(kDesktopWindow, "Painted", "", 0, 0, 0, 120, 60, kNoWindow, 1);
    const Window child =
        createWindow(window_, "PaintedBlue", "", style::Visible, 20, 10, 60, 40, kNoWindow, 2);
    painted.clear();
    showWindow(window_, true);
    processPendingMessages();
    const QImage shown = grab(window_);
    // The child's area in its parent: 20 + 60 = 80 across and 10 + 40 = 50 up.
    const Rect under{20, 10, 80, 50};
    ASSERT_FALSE(painted.empty());
    for (const Rect& part : painted)
        EXPECT_FALSE(overlaps(part, under))
            << part.left << "," << part.bottom << " " << part.right << "," << part.top;
    EXPECT_EQ(pixelOf(shown, 50, 30), 0x0000FFu); // the child
    EXPECT_EQ(pixelOf(shown, 100, 30), 0x00FF00u);
    EXPECT_EQ(pixelOf(shown, 50, 55), 0x00FF00u);

    // Hiding the child uncovers a part that was never painted, so it has to be painted now.
    showWindow(child, false);
    processPendingMessages();
    EXPECT_EQ(pixelAt(window_, 50, 30), 0x00FF00u); // painted now that it shows
}

TEST_F(Painting, InvalidatedPartIsPaintedAgain) {
    const Rect part{10, 10, 30, 20};
    invalidate(window_, &part);
    // Paints at once, without a message loop, and asks for exactly the rectangle that was
    // invalidated.
    updateWindow(window_);
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].left, 10);
    EXPECT_EQ(painted[0].bottom, 10);
    EXPECT_EQ(painted[0].right, 30);
    EXPECT_EQ(painted[0].top, 20);
}

TEST_F(Painting, TextIsDrawnAtItsBaseline) {
    auto painter = windowPainter(window_);
    painter->setFont(FontSpec{"Courier", 20, 0});
    const FontMetrics metrics = painter->metrics();
    painter->drawText(2, 20, "Ix", colour::Black);
    const QImage image = grab(window_);
    // Ink just above the baseline, none below the descender.
    bool inkAbove = false;
    for (int x = 2; x < 30; ++x)
        inkAbove = inkAbove || pixelOf(image, x, 22) != 0xFFFFFFu;
    EXPECT_TRUE(inkAbove);
    for (int x = 0; x < 60; ++x)
        EXPECT_EQ(pixelOf(image, x, 20 - metrics.descender - 2), 0xFFFFFFu) << x;
}

TEST_F(Painting, FixedPitchTextIsDrawnAsTheToolkitShapesIt) {
    // Plain text in a fixed-pitch font is laid out without the shaper; it
    // must come out exactly as the shaped text would, glyph for glyph.
    setWindowPos(window_, 0, 0, 420, 40);
    processPendingMessages();
    const FontSpec font{"Courier", 12, 0};
    // The literal is split because a hex escape takes in every hex digit that follows, and would
    // swallow the b and e of the next word.
    const std::string text = "Line 15702 of 15740 -- {a_b} \xDA\xC4\xBF \x81"
                             "ber";
    auto painter = windowPainter(window_);
    painter->fillRect(Rect{0, 0, 420, 40}, colour::White);
    painter->setFont(font);
    painter->drawText(3, 12, text, colour::Black);
    const QImage drawn = grab(window_);

    QImage shaped(drawn.size(), QImage::Format_RGB32);
    shaped.fill(Qt::white);
    {
        QPainter reference(&shaped);
        reference.setFont(detail::toQtFont(font));
        reference.setPen(Qt::black);
        // Qt counts the baseline from the top, so 12 from the bottom becomes height - 12.
        reference.drawText(QPoint(3, shaped.height() - 12), detail::toQt(text));
    }
    int ink = 0;
    int differing = 0;
    for (int y = 0; y < shaped.height(); ++y)
        for (int x = 0; x < shaped.width(); ++x) {
            ink += pixelOf(shaped, x, y) != 0xFFFFFFu;
            differing += pixelOf(shaped, x, y) != pixelOf(drawn, x, y);
        }
    // Two blank images would be equal as well, so the reference must contain a fair amount of ink.
    EXPECT_GT(ink, 200);
    EXPECT_EQ(differing, 0);
}

// A line far longer than the window, drawn so that its end shows: the end
// lands where its length in advances puts it, to the pixel.
TEST_F(Painting, TheEndOfAVeryLongFixedPitchLineLandsAtItsLengthInAdvances) {
    setWindowPos(window_, 0, 0, 420, 40);
    processPendingMessages();
    const FontSpec font{"Courier", 10, 0};
    // Kept as a fraction: an error of only 0.01 in each cell would shift the end of 15000 cells by
    // 150 pixels.
    const double advance = fontMetrics(font).charAdvance;
    constexpr int kLength = 15000;
    const std::string line(kLength, '_'); // ink across every whole cell
    // Places the start far to the left, so that the line ends near 380. With an advance of 6 it
    // would start at 380 - 90000 = -89620.
    const int x = 380 - static_cast<int>(kLength * advance);
    auto painter = windowPainter(window_);
    painter->fillRect(Rect{0, 0, 420, 40}, colour::White);
    painter->setFont(font);
    painter->drawText(x, 20, line, colour::Black);
    const QImage image = grab(window_);
    // Stays at -1 if nothing was drawn, which is far enough from the expected end to fail the
    // check.
    int rightmost = -1;
    for (int column = 0; column < image.width(); ++column)
        for (int y = 0; y < image.height(); ++y)
            if (pixelOf(image, column, y) != 0xFFFFFFu)
                rightmost = column;
    // rightmost is the index of a pixel, so its right edge is one further; that edge is what the
    // sum of the advances gives.
    EXPECT_NEAR(rightmost + 1, x + kLength * advance, 1.5);
}

} // namespace
