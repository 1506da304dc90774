// The toolkit's style with the layer's changes: flat scroll bars and a menu
// bar extension icon made only when it is needed.
#include "winsys/core_internal.h"

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

namespace winsys::detail {

namespace {

// A standard icon that is made the first time it is drawn or measured.  The
// menu bar asks for its extension button's icon when it is made, and making
// that icon loads every image plugin to read a PNG file: a cost at the start
// of every program with a menu, for a button that is rarely shown.
class DeferredStandardIcon : public QIconEngine {
public:
    explicit DeferredStandardIcon(QStyle::StandardPixmap which) : which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QIconEngine* clone() const override { return new DeferredStandardIcon(*this); }

private:
    const QIcon& icon() {
        if (!made_) {
            QStyle* style = QApplication::style();
            if (auto* proxy = qobject_cast<QProxyStyle*>(style))
                style = proxy->baseStyle();
            icon_ = style->standardIcon(which_);
            made_ = true;
        }
        return icon_;
    }

    QStyle::StandardPixmap which_;
    QIcon icon_;
    bool made_ = false;
};

// The toolkit's style with the menu bar's extension icon made when needed.
class DeferredIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // A scroll bar's groove and slider are drawn here in flat colours, by
    // plain rectangle fills; its arrows by the style.  The style shades
    // them, and a shaded fill (or a line) that long makes the toolkit start
    // a pool of threads to blend it, about a millisecond at the first one.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        drawFlatGrooveAndSlider(*bar, painter, widget);
        QStyleOptionSlider arrows = *bar;
        arrows.subControls &= SC_ScrollBarAddLine | SC_ScrollBarSubLine;
        if (arrows.subControls != SC_None)
            QProxyStyle::drawComplexControl(control, &arrows, painter, widget);
    }

    // The bars paint all of themselves, so what lies under them is never
    // painted first (the toolkit's polish leaves them transparent).
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (qobject_cast<QScrollBar*>(widget) != nullptr)
            widget->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    using QProxyStyle::polish;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (which == SP_ToolBarHorizontalExtensionButton && option == nullptr)
            return QIcon(new DeferredStandardIcon(which));
        return QProxyStyle::standardIcon(which, option, widget);
    }

private:
    void drawFlatGrooveAndSlider(const QStyleOptionSlider& bar, QPainter* painter,
                                 const QWidget* widget) const {
        const QColor window = bar.palette.color(QPalette::Window);
        const bool vertical = bar.orientation == Qt::Vertical;
        const QRect groove = subControlRect(CC_ScrollBar, &bar, SC_ScrollBarGroove, widget);
        // Between the arrows and beside them (the corner of the arrows' row).
        painter->fillRect(bar.rect, window.darker(kGrooveDarker));
        painter->fillRect(vertical ? QRect(bar.rect.left(), bar.rect.top(), 1, bar.rect.height())
                                   : QRect(bar.rect.left(), bar.rect.top(), bar.rect.width(), 1),
                          window.darker(kEdgeDarker));
        if (!(bar.subControls & SC_ScrollBarSlider) || !(bar.state & State_Enabled) ||
            bar.minimum == bar.maximum)
            return;
        const QRect slider =
            subControlRect(CC_ScrollBar, &bar, SC_ScrollBarSlider, widget) & groove;
        if (slider.width() < 3 || slider.height() < 3)
            return;
        const bool active = bar.activeSubControls & SC_ScrollBarSlider;
        QColor face = bar.palette.color(QPalette::Button);
        if (active && (bar.state & State_Sunken))
            face = face.darker(kPressedDarker);
        else if (active && (bar.state & State_MouseOver))
            face = face.lighter(kHoverLighter);
        const QColor outline = window.darker(kOutlineDarker);
        const QRect inner = slider.adjusted(1, 1, -1, -1);
        painter->fillRect(inner, face);
        painter->fillRect(QRect(slider.left(), slider.top(), slider.width(), 1), outline);
        painter->fillRect(QRect(slider.left(), slider.bottom(), slider.width(), 1), outline);
        painter->fillRect(QRect(slider.left(), slider.top(), 1, slider.height()), outline);
        painter->fillRect(QRect(slider.right(), slider.top(), 1, slider.height()), outline);
    }

    // Shades of the window colour (percent, as QColor::darker takes them).
    static constexpr int kGrooveDarker = 104;
    static constexpr int kEdgeDarker = 125;
    static constexpr int kOutlineDarker = 140;
    static constexpr int kPressedDarker = 110;
    static constexpr int kHoverLighter = 104;
};

} // namespace

void useLayerStyle() {
    if (qobject_cast<QProxyStyle*>(QApplication::style()) != nullptr)
        return;
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (base != nullptr)
        QApplication::setStyle(new DeferredIconStyle(base));
}

} // namespace winsys::detail
