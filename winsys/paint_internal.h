// Inside the window-system layer: fonts, colours, pictures and painters in
// the toolkit's terms.
#pragma once

#include "winsys/paint.h"
#include "winsys/window_table.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>

#include <memory>

class QPainter;

namespace winsys::detail {

// Fonts and colours.
QFont toQtFont(const FontSpec& font);
QColor toQtColour(int colourIndex);
FontSpec standardDialogFont();
// Applies presentation parameters to the widget.
void applyPresParams(WindowObject& object);

// Painting into a window's backing picture.
std::unique_ptr<Painter> makeImagePainter(QImage& image, const QRect& clip, const FontSpec& font);
std::unique_ptr<Painter> makeWidgetPainter(QPainter& painter, int height, const QRect& update,
                                           const FontSpec& font);
FontSpec windowFont(const WindowObject& object);

// A control being painted through its procedure chain (beginPaint hands out
// a painter on it).
struct ControlPaint {
    Window control;
    QPainter* painter;
    int height;
    QRect update;
};
extern ControlPaint* currentControlPaint;

// Bitmaps.
QImage* bitmapImage(Bitmap bitmap);
Bitmap storeBitmap(const QImage& image);

// The font database (the toolkit's, and the faces the layer knows of it) is
// read on a thread of its own from the moment the application object exists,
// while the program goes on starting; the first use of a font waits for the
// rest of the read.  finishReadingFonts waits for a read still running.
void readFontsAhead();
void finishReadingFonts();

} // namespace winsys::detail
