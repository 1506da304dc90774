// Drawing without toolkit headers: colours, fonts, font metrics and a small
// drawing interface handed to paint handlers and owner-drawn items.
#pragma once

#include "winsys/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace winsys {

// Colour indexes of the window system.  0..15 are the standard colours,
// negative values are named colours and system colours.
namespace colour {
constexpr int Default = -3;
constexpr int White = -2;
constexpr int Black = -1;
constexpr int Background = 0;
constexpr int Blue = 1;
constexpr int Red = 2;
constexpr int Pink = 3;
constexpr int Green = 4;
constexpr int Cyan = 5;
constexpr int Yellow = 6;
constexpr int Neutral = 7;
constexpr int DarkGray = 8;
constexpr int DarkBlue = 9;
constexpr int DarkRed = 10;
constexpr int DarkPink = 11;
constexpr int DarkGreen = 12;
constexpr int DarkCyan = 13;
constexpr int Brown = 14;
constexpr int PaleGray = 15;
// System colours.
constexpr int WindowText = -17;
constexpr int Window = -18;
constexpr int HighlightBackground = -32;
constexpr int HighlightForeground = -33;
constexpr int DialogBackground = -34;
} // namespace colour

// 0xRRGGBB for a colour index (unknown indexes give black).
std::uint32_t rgbOfColour(int colourIndex);

namespace fontattr {
constexpr int Italic = 1;
constexpr int Underscore = 2;
constexpr int StrikeOut = 16;
constexpr int Bold = 32;
} // namespace fontattr

struct FontSpec {
    std::string face;   // family or face name, e.g. "Courier"
    int pointSize = 10; // nominal size in points
    int attributes = 0; // fontattr bits
};
// "10.Courier" -> {Courier, 10}; false when the text is not of that form.
bool parseFontText(const std::string& text, FontSpec& font);
std::string fontText(const FontSpec& font);

struct FontMetrics {
    int averageCharWidth = 0;
    // The advance of one character as the text is drawn, in fractional
    // pixels: in a fixed-pitch face the advance every character has, in
    // any other face the average.  Columns are this many pixels apart.
    double charAdvance = 0;
    int maxCharWidth = 0;
    int maxBaselineExtent = 0; // line height
    int ascender = 0;
    int descender = 0;
    int emHeight = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    // Measured: every printable ASCII character advances by the same amount.
    bool fixedPitch = false;
};
FontMetrics fontMetrics(const FontSpec& font);
int textWidth(const FontSpec& font, const std::string& text);

// One face the window system can draw.  Bitmap faces come in fixed sizes;
// outline faces scale and report an empty size list.  A face name is the
// family for the family's regular face, else the family and the style
// ("DejaVu Sans Mono Bold"); a FontSpec may name either.
struct FontFace {
    std::string family;
    std::string face;
    std::vector<int> pointSizes;
    bool outline = false;
    bool fixedPitch = false; // as the font database describes the face
    bool bold = false;
    bool italic = false; // italic or oblique
    int matchNumber = 0; // distinct per (face, size) entry; stable within a run
};
// The faces of the screen, grouped by family in a stable order.  Generic
// families that only stand for a face the system configuration picks
// (for fixed-pitch, serif or sans-serif text) hold no face and are left out.
std::vector<FontFace> enumerateFonts();
// The face fixed-pitch text is drawn in when a FontSpec names no face of the
// system but one of fixed pitch ("Courier", "System VIO"): the first upright
// face the font database lists as fixed pitch whose characters all measure
// the same advance (the face the desktop uses for fixed-pitch text, or any
// face that measures so, when the database lists none).  Empty when no face
// of the system is of fixed pitch.
std::string fixedPitchFace();
// Font resolution of the screen in dots per inch.
Size fontResolution();

using Bitmap = std::uint32_t; // 0 = none; from resources.h or createBitmap

// What paint handlers and owner-drawn items draw with.  Coordinates are the
// window's (origin lower left).  Text is in the process code page.
class Painter {
public:
    virtual ~Painter() = default;
    virtual void setFont(const FontSpec& font) = 0;
    virtual const FontSpec& font() const = 0;
    virtual FontMetrics metrics() const = 0;
    virtual int textWidth(const std::string& text) const = 0;
    virtual void fillRect(const Rect& rect, int colourIndex) = 0;
    // Draws text with its baseline at (x, y), left to right; a background
    // colour of colour::Default leaves the background as it is.
    virtual void drawText(int x, int y, const std::string& text, int foreground,
                          int background = colour::Default) = 0;
    // Text clipped to rect.
    virtual void drawTextClipped(const Rect& clip, int x, int y, const std::string& text,
                                 int foreground, int background = colour::Default) = 0;
    virtual void invertRect(const Rect& rect) = 0;
    virtual void drawFrame(const Rect& rect, int colourIndex) = 0; // one-pixel border
    virtual void drawLine(Point from, Point to, int colourIndex) = 0;
    // Bitmap with its lower left corner at (x, y), at its own size, or
    // stretched into a target rectangle.
    virtual void drawBitmap(Bitmap bitmap, int x, int y) = 0;
    virtual void drawBitmapStretched(Bitmap bitmap, const Rect& target) = 0;
    // Draws only the part of the bitmap given by source (bitmap coordinates).
    virtual void drawBitmapPart(Bitmap bitmap, const Rect& source, int x, int y) = 0;
    virtual void drawPointer(std::uint32_t pointer, int x, int y) = 0;
    // The area that needs painting (whole window outside paint).
    virtual Rect updateRect() const = 0;
};

// In the handler of msg::Paint: the painter for the invalid area.  Outside
// paint (the "cached presentation space"): a painter that draws on the window
// now; what it draws shows at once.
std::unique_ptr<Painter> beginPaint(Window window);
std::unique_ptr<Painter> windowPainter(Window window);

Size bitmapSize(Bitmap bitmap);
bool destroyBitmap(Bitmap bitmap);

} // namespace winsys
