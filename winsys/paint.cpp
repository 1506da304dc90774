// Colours, fonts and the drawing interface over the toolkit's painter.
#include "winsys/paint_internal.h"

#include "winsys/resources.h"
#include "winsys/window_table.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRawFont>
#include <QScreen>
#include <QSysInfo>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>
#include <png.h>
#include <thread>

namespace winsys {

using namespace detail;

namespace {

constexpr int kDefaultPointSize = 10;
constexpr int kStandardSizes[] = {8, 9, 10, 11, 12, 14, 18, 24};

struct NamedColour {
    int index;
    std::uint32_t rgb;
};

constexpr NamedColour kColours[] = {
    {colour::White, 0xFFFFFF},    {colour::Black, 0x000000},    {colour::Background, 0xFFFFFF},
    {colour::Blue, 0x0000FF},     {colour::Red, 0xFF0000},      {colour::Pink, 0xFF00FF},
    {colour::Green, 0x00FF00},    {colour::Cyan, 0x00FFFF},     {colour::Yellow, 0xFFFF00},
    {colour::Neutral, 0x000000},  {colour::DarkGray, 0x808080}, {colour::DarkBlue, 0x000080},
    {colour::DarkRed, 0x800000},  {colour::DarkPink, 0x800080}, {colour::DarkGreen, 0x008000},
    {colour::DarkCyan, 0x008080}, {colour::Brown, 0x808000},    {colour::PaleGray, 0xCCCCCC},
};

std::mutex bitmapMutex;
std::map<Bitmap, QImage> bitmaps;
Bitmap nextBitmap = 1;

std::map<Pointer, QCursor> pointers;
Pointer nextPointer = 100;
Pointer shownPointer = 0;

std::uint32_t systemRgb(int index) {
    const QPalette palette = QApplication::palette();
    switch (index) {
    case colour::WindowText:
        return palette.color(QPalette::WindowText).rgb() & 0xFFFFFF;
    case colour::Window:
        return palette.color(QPalette::Base).rgb() & 0xFFFFFF;
    case colour::HighlightBackground:
        return palette.color(QPalette::Highlight).rgb() & 0xFFFFFF;
    case colour::HighlightForeground:
        return palette.color(QPalette::HighlightedText).rgb() & 0xFFFFFF;
    case colour::DialogBackground:
        return palette.color(QPalette::Window).rgb() & 0xFFFFFF;
    default:
        return 0;
    }
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Face names the suite's programs ask for, mapped onto the fonts of this
// system by kind.
QFont::StyleHint styleHintOf(const std::string& face) {
    const std::string name = lower(face);
    if (name.find("courier") != std::string::npos || name.find("mono") != std::string::npos ||
        name.find("vio") != std::string::npos || name.find("fixed") != std::string::npos)
        return QFont::TypeWriter;
    if (name.find("tms") != std::string::npos || name.find("times") != std::string::npos ||
        name.find("roman") != std::string::npos || name.find("serif") == 0)
        return QFont::Serif;
    return QFont::SansSerif;
}

bool familyInstalled(const QString& family) {
    static const QStringList families = QFontDatabase::families();
    return families.contains(family, Qt::CaseInsensitive);
}

// --- The faces of the font database ---------------------------------------

// One face as the font database holds it, under the face name programs use.
struct DatabaseFace {
    QString family;
    QString style;
    std::string name;
    std::vector<int> pointSizes; // bitmap faces only
    bool outline = false;
    bool fixedPitch = false; // the database's word, not measured
    bool bold = false;
    bool italic = false; // italic or oblique
    int weight = QFont::Normal;
    QFont::Style slant = QFont::StyleNormal;
};

// The regular face of a family goes by the family's name alone.
bool isRegularStyle(const QString& style) {
    return style == QLatin1String("Book") || style == QLatin1String("Regular") ||
           style == QLatin1String("Roman");
}

std::vector<DatabaseFace> readDatabaseFaces() {
    std::vector<DatabaseFace> faces;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        for (const QString& style : QFontDatabase::styles(family)) {
            const QFont described = QFontDatabase::font(family, style, kDefaultPointSize);
            // A generic family the toolkit adds for the system's choice of
            // a fixed-pitch, serif or sans-serif face holds no face of its
            // own: its styles have no name.
            if (described.styleName().isEmpty())
                continue;
            DatabaseFace face;
            face.family = family;
            face.style = style;
            face.name = fromQt(isRegularStyle(style) ? family : family + QLatin1Char(' ') + style);
            face.outline = QFontDatabase::isScalable(family, style);
            if (!face.outline)
                for (int size : QFontDatabase::pointSizes(family, style))
                    face.pointSizes.push_back(size);
            face.fixedPitch = QFontDatabase::isFixedPitch(family, style);
            // The database's own test for bold, on the style the font was
            // described from; each question to the database looks the
            // family up again, and this read is on the start's path.
            face.bold = described.weight() >= QFont::Bold;
            face.weight = described.weight();
            face.slant = described.style();
            face.italic = face.slant != QFont::StyleNormal;
            faces.push_back(std::move(face));
        }
    }
    return faces;
}

// Read once: the toolkit's database does not change while the programs run.
const std::vector<DatabaseFace>& databaseFaces() {
    static const std::vector<DatabaseFace> faces = readDatabaseFaces();
    return faces;
}

// The thread that reads the font database ahead; joined before the process
// ends at the latest.
struct FontReader {
    std::thread thread;
    ~FontReader() { finish(); }
    void finish() {
        if (thread.joinable())
            thread.join();
    }
};

FontReader& fontReader() {
    static FontReader reader;
    return reader;
}

const DatabaseFace* faceNamed(const std::string& name) {
    static const std::map<std::string, std::size_t> byName = [] {
        std::map<std::string, std::size_t> names;
        const std::vector<DatabaseFace>& faces = databaseFaces();
        for (std::size_t i = 0; i < faces.size(); ++i)
            names.emplace(lower(faces[i].name), i); // the first face of a name wins
        return names;
    }();
    auto found = byName.find(lower(name));
    return found == byName.end() ? nullptr : &databaseFaces()[found->second];
}

// The toolkit's font for a face, with the face's own weight and slant; the
// attributes add bold and italic to it.
void selectFace(QFont& font, const DatabaseFace& face, int attributes) {
    font.setFamily(face.family);
    const bool addsBold = !face.bold && (attributes & fontattr::Bold);
    const bool addsItalic = !face.italic && (attributes & fontattr::Italic);
    font.setWeight(addsBold ? QFont::Bold : QFont::Weight(face.weight));
    font.setStyle(addsItalic ? QFont::StyleItalic : face.slant);
    // The style's name picks exactly this face (a condensed or a light one
    // among faces of the same weight), unless the attributes ask for more.
    if (!addsBold && !addsItalic)
        font.setStyleName(face.style);
}

constexpr char16_t kFirstPrintable = 0x20;
constexpr char16_t kLastPrintable = 0x7E;
// Advances are kept in 1/64 pixel: closer than that is the same advance.
constexpr qreal kAdvanceTolerance = 1.0 / 64;

// Whether every printable ASCII character advances by the same amount.
bool measuresFixedPitch(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal first = metrics.horizontalAdvance(QChar(kFirstPrintable));
    if (first <= 0)
        return false;
    for (char16_t c = kFirstPrintable + 1; c <= kLastPrintable; ++c)
        if (std::abs(metrics.horizontalAdvance(QChar(c)) - first) > kAdvanceTolerance)
            return false;
    return true;
}

// Outlines as they are drawn, without hinting: a page of text appears a
// quarter sooner (the first sight of every glyph costs less), and at the
// sizes the programs use it looks the same.  Nor are the font's optional
// rules applied (kerning pairs, ligatures) where the script does not need
// them: titles, menus and controls are measured and drawn without the
// shaper's first reading of the font's tables.
void drawAsThePrograms(QFont& font) {
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
}

bool isUprightRegular(const DatabaseFace& face) {
    return !face.bold && !face.italic;
}

bool faceMeasuresFixedPitch(const DatabaseFace& face) {
    QFont font;
    selectFace(font, face, 0);
    font.setPointSize(kDefaultPointSize);
    drawAsThePrograms(font); // the face measured is the one drawn later
    return measuresFixedPitch(font);
}

// Each step measures only what the step before did not find, so that a
// system whose database knows its fixed-pitch faces loads one face here.
std::string findFixedPitchFace() {
    const std::vector<DatabaseFace>& faces = databaseFaces();
    for (const DatabaseFace& face : faces)
        if (face.fixedPitch && isUprightRegular(face) && faceMeasuresFixedPitch(face))
            return face.name;
    // The database may not know a face for fixed pitch whose rarer
    // characters are wider: the desktop's own fixed-pitch face, then any.
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (measuresFixedPitch(desktop)) {
        const std::string resolved = fromQt(QFontInfo(desktop).family());
        if (faceNamed(resolved) != nullptr)
            return resolved;
    }
    for (const DatabaseFace& face : faces)
        if (!face.fixedPitch && isUprightRegular(face) && faceMeasuresFixedPitch(face))
            return face.name;
    return std::string();
}

// Letters, digits, punctuation, Greek, symbols and line drawing: characters
// that a font shows as one glyph each, with nothing joined or combined.
bool standsForItself(char16_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x300) || (c >= 0x370 && c < 0x400) ||
           (c >= 0x2000 && c < 0x2C00 && !(c >= 0x20D0 && c < 0x2100));
}

// Text in a fixed-pitch font whose characters all stand for themselves
// (letters, digits, punctuation, line drawing) is laid out glyph after
// glyph, each at the font's own advance, which is what shaping gives such
// text; without the shaper a page of forum text appears markedly sooner.
// Anything else (a character the font lacks, marks that combine, scripts
// that join) is left to the toolkit's shaping.
//
// The font's pitch and its raw font are looked up once for a run of texts
// in the same font (the rows of a list, the lines of a page).
struct PlainFont {
    QFont font;
    bool known = false;
    bool fixedPitch = false;
    QRawFont raw;
};

void lookUpPlainFont(PlainFont& plain, const QFont& font) {
    plain.font = font;
    plain.known = true;
    plain.fixedPitch = QFontInfo(font).fixedPitch();
    plain.raw = plain.fixedPitch ? QRawFont::fromFont(font) : QRawFont();
}

// Kept on the window thread only, and never destroyed: a font outliving the
// toolkit would be released after it.
PlainFont plainFontOf(const QFont& font) {
    static auto* last = new PlainFont;
    if (!isWindowThread()) {
        PlainFont plain;
        lookUpPlainFont(plain, font);
        return plain;
    }
    if (!last->known || !(last->font == font))
        lookUpPlainFont(*last, font);
    return *last;
}

std::optional<QGlyphRun> plainRun(const QFont& font, const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const PlainFont plain = plainFontOf(font);
    if (!plain.fixedPitch)
        return std::nullopt;
    for (QChar c : text)
        if (!standsForItself(c.unicode()))
            return std::nullopt;
    const QRawFont& raw = plain.raw;
    if (!raw.isValid())
        return std::nullopt;
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    if (glyphs.size() != text.size() || glyphs.contains(0u))
        return std::nullopt;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    qreal at = 0;
    for (const QPointF& advance : advances) {
        positions.append(QPointF(at, 0));
        at += advance.x();
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    run.setUnderline(font.underline());
    run.setStrikeOut(font.strikeOut());
    run.setBoundingRect(QRectF(0, -raw.ascent(), at, raw.ascent() + raw.descent()));
    return run;
}

// A picture drawn by a painter on a toolkit painter; y grows upwards.
class QtPainter : public Painter {
public:
    QtPainter(QPainter* painter, int height, const QRect& update, const FontSpec& font)
        : painter_(painter), height_(height), update_(update) {
        setFont(font);
    }

    void setFont(const FontSpec& font) override {
        font_ = font;
        painter_->setFont(toQtFont(font));
    }
    const FontSpec& font() const override { return font_; }
    FontMetrics metrics() const override { return fontMetrics(font_); }
    int textWidth(const std::string& text) const override {
        return QFontMetrics(painter_->font()).horizontalAdvance(toQt(text));
    }

    void fillRect(const Rect& rect, int colourIndex) override {
        painter_->fillRect(toQtRect(rect, height_), toQtColour(colourIndex));
    }

    void drawText(int x, int y, const std::string& text, int foreground, int background) override {
        const QString converted = toQt(text);
        const QPoint baseline(x, height_ - y);
        const std::optional<QGlyphRun> run = plainRun(painter_->font(), converted);
        if (background != colour::Default) {
            const QFontMetrics metrics(painter_->font());
            const int width =
                run ? qRound(run->boundingRect().right()) : metrics.horizontalAdvance(converted);
            painter_->fillRect(QRect(x, baseline.y() - metrics.ascent(), width, metrics.height()),
                               toQtColour(background));
        }
        painter_->setPen(toQtColour(foreground));
        if (run)
            painter_->drawGlyphRun(baseline, *run);
        else
            painter_->drawText(baseline, converted);
    }

    void drawTextClipped(const Rect& clip, int x, int y, const std::string& text, int foreground,
                         int background) override {
        painter_->save();
        painter_->setClipRect(toQtRect(clip, height_), Qt::IntersectClip);
        drawText(x, y, text, foreground, background);
        painter_->restore();
    }

    void invertRect(const Rect& rect) override {
        painter_->save();
        painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter_->fillRect(toQtRect(rect, height_), Qt::white);
        painter_->restore();
    }

    void drawFrame(const Rect& rect, int colourIndex) override {
        const QRect box = toQtRect(rect, height_);
        painter_->setPen(toQtColour(colourIndex));
        painter_->setBrush(Qt::NoBrush);
        painter_->drawRect(box.adjusted(0, 0, -1, -1));
    }

    void drawLine(Point from, Point to, int colourIndex) override {
        painter_->setPen(toQtColour(colourIndex));
        painter_->drawLine(QPoint(from.x, height_ - 1 - from.y), QPoint(to.x, height_ - 1 - to.y));
    }

    void drawBitmap(Bitmap bitmap, int x, int y) override {
        QImage* image = bitmapImage(bitmap);
        if (image != nullptr)
            painter_->drawImage(QPoint(x, height_ - y - image->height()), *image);
    }

    void drawBitmapStretched(Bitmap bitmap, const Rect& target) override {
        QImage* image = bitmapImage(bitmap);
        if (image != nullptr)
            painter_->drawImage(toQtRect(target, height_), *image);
    }

    void drawBitmapPart(Bitmap bitmap, const Rect& source, int x, int y) override {
        QImage* image = bitmapImage(bitmap);
        if (image == nullptr)
            return;
        const QRect from = toQtRect(source, image->height());
        painter_->drawImage(QPoint(x, height_ - y - from.height()), *image, from);
    }

    void drawPointer(std::uint32_t pointer, int x, int y) override {
        auto found = pointers.find(pointer);
        if (found == pointers.end())
            return;
        const QPixmap picture = found->second.pixmap();
        if (!picture.isNull())
            painter_->drawPixmap(QPoint(x, height_ - y - picture.height()), picture);
    }

    Rect updateRect() const override { return fromQtRect(update_, height_); }

protected:
    QPainter* painter_;
    int height_;
    QRect update_;
    FontSpec font_;
};

void ensureBacking(WindowObject& object) {
    const QSize size = object.widget->size().expandedTo(QSize(1, 1));
    if (object.backing.size() == size)
        return;
    QImage resized(size, QImage::Format_RGB32);
    resized.fill(toQtColour(colour::Window));
    if (!object.backing.isNull()) {
        QPainter copy(&resized);
        copy.drawImage(0, resized.height() - object.backing.height(), object.backing);
    }
    object.backing = resized;
}

// Draws on a window's kept picture.  Every call opens the picture anew, so a
// painter may be kept for the window's lifetime (across resizes and paints);
// outside paint the window shows what was drawn at once.
class BackingPainter : public Painter {
public:
    BackingPainter(Window window, const FontSpec& font, bool inPaint, const QRect& clip)
        : window_(window), font_(font), inPaint_(inPaint), clip_(clip) {}

    void setFont(const FontSpec& font) override { font_ = font; }
    const FontSpec& font() const override { return font_; }
    FontMetrics metrics() const override { return fontMetrics(font_); }
    int textWidth(const std::string& text) const override {
        return QFontMetrics(toQtFont(font_)).horizontalAdvance(toQt(text));
    }
    void fillRect(const Rect& rect, int colourIndex) override {
        draw([&](Painter& p) { p.fillRect(rect, colourIndex); });
    }
    void drawText(int x, int y, const std::string& text, int fg, int bg) override {
        draw([&](Painter& p) { p.drawText(x, y, text, fg, bg); });
    }
    void drawTextClipped(const Rect& clip, int x, int y, const std::string& text, int fg,
                         int bg) override {
        draw([&](Painter& p) { p.drawTextClipped(clip, x, y, text, fg, bg); });
    }
    void invertRect(const Rect& rect) override {
        draw([&](Painter& p) { p.invertRect(rect); });
    }
    void drawFrame(const Rect& rect, int colourIndex) override {
        draw([&](Painter& p) { p.drawFrame(rect, colourIndex); });
    }
    void drawLine(Point from, Point to, int colourIndex) override {
        draw([&](Painter& p) { p.drawLine(from, to, colourIndex); });
    }
    void drawBitmap(Bitmap bitmap, int x, int y) override {
        draw([&](Painter& p) { p.drawBitmap(bitmap, x, y); });
    }
    void drawBitmapStretched(Bitmap bitmap, const Rect& target) override {
        draw([&](Painter& p) { p.drawBitmapStretched(bitmap, target); });
    }
    void drawBitmapPart(Bitmap bitmap, const Rect& source, int x, int y) override {
        draw([&](Painter& p) { p.drawBitmapPart(bitmap, source, x, y); });
    }
    void drawPointer(std::uint32_t pointer, int x, int y) override {
        draw([&](Painter& p) { p.drawPointer(pointer, x, y); });
    }
    Rect updateRect() const override {
        WindowObject* object = find(window_);
        if (object == nullptr || object->widget.isNull())
            return Rect{};
        const int height = object->widget->height();
        const QRect area = inPaint_ && !clip_.isNull() ? clip_ : object->widget->rect();
        return fromQtRect(area, height);
    }

private:
    template <typename Operation> void draw(Operation operation) {
        WindowObject* object = find(window_);
        if (object == nullptr || object->widget.isNull())
            return;
        ensureBacking(*object);
        QPainter painter(&object->backing);
        const bool clipped = inPaint_ && !clip_.isNull();
        if (clipped)
            painter.setClipRect(clip_);
        QtPainter inner(&painter, object->backing.height(),
                        clipped ? clip_ : object->backing.rect(), font_);
        operation(inner);
        painter.end();
        if (!inPaint_)
            object->widget->update();
    }

    Window window_;
    FontSpec font_;
    bool inPaint_;
    QRect clip_;
};

std::unique_ptr<Painter> painterOnBacking(Window window, bool inPaint) {
    WindowObject* object = find(window);
    if (object == nullptr || object->widget.isNull())
        return nullptr;
    return std::make_unique<BackingPainter>(window, windowFont(*object), inPaint,
                                            inPaint ? object->paintRect : QRect());
}

} // namespace

// --- Colours ---------------------------------------------------------------

std::uint32_t rgbOfColour(int colourIndex) {
    if (colourIndex <= colour::WindowText)
        return systemRgb(colourIndex);
    for (const NamedColour& entry : kColours)
        if (entry.index == colourIndex)
            return entry.rgb;
    return 0;
}

namespace detail {

ControlPaint* currentControlPaint = nullptr;

QColor toQtColour(int colourIndex) {
    if (colourIndex == colour::Default)
        return QColor(Qt::transparent);
    return QColor(static_cast<QRgb>(0xFF000000u | rgbOfColour(colourIndex)));
}

// A face the system has by that name; a family the toolkit knows by name
// (generic ones included); else a face of the kind the name asks for: for
// fixed pitch the face fixedPitchFace() judged so, for the others the
// system's serif or sans-serif choice.
void selectNamedFace(QFont& font, const FontSpec& spec) {
    if (const DatabaseFace* face = spec.face.empty() ? nullptr : faceNamed(spec.face)) {
        selectFace(font, *face, spec.attributes);
        return;
    }
    font.setBold(spec.attributes & fontattr::Bold);
    font.setItalic(spec.attributes & fontattr::Italic);
    const QString family = toQt(spec.face);
    if (!family.isEmpty() && familyInstalled(family)) {
        font.setFamily(family);
        return;
    }
    const QFont::StyleHint hint = styleHintOf(spec.face);
    font.setStyleHint(hint);
    if (hint == QFont::TypeWriter) {
        if (const DatabaseFace* face = faceNamed(fixedPitchFace())) {
            selectFace(font, *face, spec.attributes);
            return;
        }
    }
    font.setFamily(hint == QFont::TypeWriter ? QStringLiteral("Monospace")
                   : hint == QFont::Serif    ? QStringLiteral("Serif")
                                             : QStringLiteral("Sans Serif"));
}

namespace {

QFont makeQtFont(const FontSpec& spec) {
    QFont font;
    selectNamedFace(font, spec);
    font.setPointSize(spec.pointSize > 0 ? spec.pointSize : kDefaultPointSize);
    font.setUnderline(spec.attributes & fontattr::Underscore);
    font.setStrikeOut(spec.attributes & fontattr::StrikeOut);
    drawAsThePrograms(font);
    return font;
}

} // namespace

// The last font asked for is kept: a list paints each of its rows, and a
// window each of its paints, in one font.
QFont toQtFont(const FontSpec& spec) {
    struct Made {
        FontSpec spec;
        QFont font;
        bool known = false;
    };
    // Kept on the window thread only, and never destroyed (see plainFontOf).
    static auto* last = new Made;
    if (!isWindowThread())
        return makeQtFont(spec);
    if (!last->known || last->spec.face != spec.face || last->spec.pointSize != spec.pointSize ||
        last->spec.attributes != spec.attributes) {
        last->font = makeQtFont(spec);
        last->spec = spec;
        last->known = true;
    }
    return last->font;
}

FontSpec standardDialogFont() {
    return FontSpec{"Sans", 9, 0};
}

FontSpec windowFont(const WindowObject& object) {
    // Presentation parameters are inherited from the parent chain.
    const WindowObject* current = &object;
    while (current != nullptr) {
        auto found = current->presParams.find(presparam::Font);
        FontSpec font;
        if (found != current->presParams.end() && parseFontText(found->second, font))
            return font;
        current = find(current->parent);
    }
    return object.kind == Kind::Generic ? FontSpec{"Sans", kDefaultPointSize, 0}
                                        : standardDialogFont();
}

std::unique_ptr<Painter> makeWidgetPainter(QPainter& painter, int height, const QRect& update,
                                           const FontSpec& font) {
    return std::make_unique<QtPainter>(&painter, height, update, font);
}

QImage* bitmapImage(Bitmap bitmap) {
    std::lock_guard lock(bitmapMutex);
    auto found = bitmaps.find(bitmap);
    return found == bitmaps.end() ? nullptr : &found->second;
}

Bitmap storeBitmap(const QImage& image) {
    if (image.isNull())
        return 0;
    std::lock_guard lock(bitmapMutex);
    const Bitmap handle = nextBitmap++;
    bitmaps.emplace(handle, image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return handle;
}

Pointer storePointer(const QCursor& cursor) {
    const Pointer handle = nextPointer++;
    pointers.emplace(handle, cursor);
    return handle;
}

} // namespace detail

// --- Fonts ---------------------------------------------------------------------

bool parseFontText(const std::string& text, FontSpec& font) {
    const auto dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size())
        return false;
    int size = 0;
    for (std::size_t i = 0; i < dot; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        size = size * 10 + (text[i] - '0');
        if (size > 1000)
            return false;
    }
    if (size == 0)
        return false;
    font.pointSize = size;
    font.face = text.substr(dot + 1);
    font.attributes = 0;
    return true;
}

std::string fontText(const FontSpec& font) {
    return std::to_string(font.pointSize) + "." + font.face;
}

namespace {

FontMetrics measureFont(const FontSpec& spec) {
    const QFont font = toQtFont(spec);
    const QFontMetrics metrics(font);
    const QFontMetricsF exact(font);
    FontMetrics result;
    result.fixedPitch = measuresFixedPitch(font);
    result.charAdvance =
        result.fixedPitch ? exact.horizontalAdvance(QChar('0')) : exact.averageCharWidth();
    result.averageCharWidth = metrics.averageCharWidth();
    result.maxCharWidth = metrics.maxWidth();
    result.maxBaselineExtent = metrics.height();
    result.ascender = metrics.ascent();
    result.descender = metrics.descent();
    result.emHeight = metrics.ascent() + metrics.descent() - metrics.leading();
    result.internalLeading = std::max(0, metrics.height() - font.pixelSize());
    result.externalLeading = metrics.leading();
    return result;
}

} // namespace

// Measured once per font: layout asks for the same few fonts again and again.
FontMetrics fontMetrics(const FontSpec& spec) {
    static std::mutex mutex;
    static std::map<std::string, FontMetrics> measured;
    const std::string key = fontText(spec) + "/" + std::to_string(spec.attributes);
    std::lock_guard lock(mutex);
    auto found = measured.find(key);
    if (found == measured.end())
        found = measured.emplace(key, measureFont(spec)).first;
    return found->second;
}

int textWidth(const FontSpec& font, const std::string& text) {
    return QFontMetrics(toQtFont(font)).horizontalAdvance(toQt(text));
}

std::vector<FontFace> enumerateFonts() {
    std::vector<FontFace> faces;
    int match = 1;
    for (const DatabaseFace& known : databaseFaces()) {
        FontFace face;
        face.family = fromQt(known.family);
        face.face = known.name;
        face.outline = known.outline;
        face.fixedPitch = known.fixedPitch;
        face.bold = known.bold;
        face.italic = known.italic;
        if (face.outline)
            face.pointSizes.assign(std::begin(kStandardSizes), std::end(kStandardSizes));
        else
            face.pointSizes = known.pointSizes;
        face.matchNumber = match++;
        faces.push_back(std::move(face));
    }
    return faces;
}

namespace detail {

void readFontsAhead() {
    FontReader& reader = fontReader();
    if (!reader.thread.joinable())
        reader.thread = std::thread([] { databaseFaces(); });
}

void finishReadingFonts() {
    fontReader().finish();
}

} // namespace detail

std::string fixedPitchFace() {
    static const std::string face = findFixedPitchFace();
    return face;
}

Size fontResolution() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return Size{96, 96};
    return Size{static_cast<int>(screen->logicalDotsPerInchX()),
                static_cast<int>(screen->logicalDotsPerInchY())};
}

// --- Painting ---------------------------------------------------------------------

std::unique_ptr<Painter> beginPaint(Window window) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return nullptr;
    if (currentControlPaint != nullptr && currentControlPaint->control == window)
        return makeWidgetPainter(*currentControlPaint->painter, currentControlPaint->height,
                                 currentControlPaint->update, windowFont(*object));
    return painterOnBacking(window, !object->paintRect.isNull());
}

std::unique_ptr<Painter> windowPainter(Window window) {
    return painterOnBacking(window, false);
}

Size bitmapSize(Bitmap bitmap) {
    QImage* image = bitmapImage(bitmap);
    return image == nullptr ? Size{} : Size{image->width(), image->height()};
}

bool destroyBitmap(Bitmap bitmap) {
    std::lock_guard lock(bitmapMutex);
    return bitmaps.erase(bitmap) == 1;
}

Bitmap bitmapFromPng(const unsigned char* data, std::size_t size) {
    QImage image;
    if (data == nullptr || !image.loadFromData(data, static_cast<int>(size), "PNG"))
        return 0;
    return storeBitmap(image);
}

// --- Pointers -----------------------------------------------------------------------

Pointer systemPointer(SystemPointer which) {
    static std::map<SystemPointer, Pointer> made;
    auto found = made.find(which);
    if (found != made.end())
        return found->second;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (which) {
    case SystemPointer::Arrow:
        shape = Qt::ArrowCursor;
        break;
    case SystemPointer::Text:
        shape = Qt::IBeamCursor;
        break;
    case SystemPointer::Wait:
        shape = Qt::WaitCursor;
        break;
    case SystemPointer::Size:
        shape = Qt::SizeAllCursor;
        break;
    case SystemPointer::Move:
        shape = Qt::SizeAllCursor;
        break;
    case SystemPointer::Illegal:
        shape = Qt::ForbiddenCursor;
        break;
    case SystemPointer::File:
        shape = Qt::DragCopyCursor;
        break;
    }
    const Pointer handle = storePointer(QCursor(shape));
    made.emplace(which, handle);
    return handle;
}

void setPointer(Pointer pointer) {
    auto found = pointers.find(pointer);
    if (found == pointers.end())
        return;
    const bool arrow = pointer == systemPointer(SystemPointer::Arrow);
    if (arrow) {
        while (QGuiApplication::overrideCursor() != nullptr)
            QGuiApplication::restoreOverrideCursor();
    } else if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::changeOverrideCursor(found->second);
    } else {
        QGuiApplication::setOverrideCursor(found->second);
    }
    shownPointer = pointer;
}

Pointer currentPointer() {
    return shownPointer != 0 ? shownPointer : systemPointer(SystemPointer::Arrow);
}

bool destroyPointer(Pointer pointer) {
    if (pointer == shownPointer)
        setPointer(systemPointer(SystemPointer::Arrow));
    return pointers.erase(pointer) == 1;
}

// --- Pictures and pointers from resources ------------------------------------------

namespace {
// A PNG file read by the PNG library itself: the toolkit's reader first
// reads the description of every image plugin installed, which costs more
// than reading a small picture.  A null image when the file is no PNG.
QImage readPngFile(const QString& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, QFile::encodeName(path).constData()))
        return QImage();
    // Blue, green, red, alpha bytes are the toolkit's 32-bit pixel here.
    png.format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
    if (image.isNull() ||
        !png_image_finish_read(&png, nullptr, image.bits(),
                               static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return QImage();
    }
    return image;
}

QImage loadImage(const std::string& source) {
    QImage image;
    if (source.empty())
        return image;
    QString path = QString::fromStdString(source);
    if (!path.startsWith(QLatin1Char(':')) && !path.startsWith(QLatin1Char('/')))
        path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + path;
    const bool png = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
    if (png && !path.startsWith(QLatin1Char(':'))) {
        image = readPngFile(path);
        if (!image.isNull())
            return image;
    }
    // A PNG goes straight to the toolkit's own reader: detecting the format
    // would load every image plugin to ask whether it knows the file.
    if (png) {
        QImageReader reader(path, "png");
        reader.setAutoDetectImageFormat(false);
        if (reader.read(&image))
            return image;
    }
    image.load(path);
    return image;
}
} // namespace

Bitmap loadBitmap(const ResourceModule& module, int id) {
    const PictureResource* entry = module.findPicture(id);
    if (entry == nullptr)
        return 0;
    return storeBitmap(loadImage(entry->source));
}

Pointer loadPointer(const ResourceModule& module, int id) {
    const PointerResource* entry = module.findPointer(id);
    if (entry == nullptr)
        return 0;
    const QImage image = loadImage(entry->source);
    if (image.isNull())
        return 0;
    const QPixmap picture = QPixmap::fromImage(image);
    return storePointer(QCursor(picture, entry->hotX, picture.height() - 1 - entry->hotY));
}

// --- Presentation parameters ----------------------------------------------------------

bool setPresParam(Window window, int which, const std::string& value) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return false;
    object->presParams[which] = value;
    applyPresParams(*object);
    for (Window child : childrenOf(window))
        if (WindowObject* childObject = find(child))
            applyPresParams(*childObject);
    dispatch(window, msg::PresParamChanged, which, 0);
    return true;
}

bool setPresParamColour(Window window, int which, int colourIndex) {
    return setPresParam(window, which, std::to_string(colourIndex));
}

std::string presParam(Window window, int which) {
    WindowObject* object = find(window);
    if (object == nullptr)
        return std::string();
    auto found = object->presParams.find(which);
    return found == object->presParams.end() ? std::string() : found->second;
}

namespace detail {

void applyPresParams(WindowObject& object) {
    if (object.widget.isNull())
        return;
    QWidget* widget = object.widget;
    widget->setFont(toQtFont(windowFont(object)));
    QPalette palette = widget->palette();
    auto colourOf = [&](int which, int& value) {
        auto found = object.presParams.find(which);
        if (found == object.presParams.end())
            return false;
        try {
            value = std::stoi(found->second);
        } catch (...) {
            return false;
        }
        return true;
    };
    int value = 0;
    if (colourOf(presparam::Foreground, value)) {
        palette.setColor(QPalette::WindowText, toQtColour(value));
        palette.setColor(QPalette::Text, toQtColour(value));
        palette.setColor(QPalette::ButtonText, toQtColour(value));
    }
    if (colourOf(presparam::Background, value)) {
        palette.setColor(QPalette::Window, toQtColour(value));
        palette.setColor(QPalette::Base, toQtColour(value));
        widget->setAutoFillBackground(true);
    }
    widget->setPalette(palette);
}

} // namespace detail

} // namespace winsys
