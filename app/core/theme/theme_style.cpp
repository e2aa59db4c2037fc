/*
 * Proxies Fusion and takes over the look and measurements of framed line edits, along with their
 * clear button icon. Painting, text inset and size hint share one test for which fields count, so
 * a field is either themed in all three or left to Fusion's measurements. Colours and sizes come
 * from AppTheme, and the drawing itself is done by ThemePainter.
 */
#include "core/theme/theme_style.h"

#include <QLineEdit>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <optional>

#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"

namespace app {

namespace {

// Fusion's frame and the line edit's own margin already inset the text by 4 pixels.
constexpr int kContentInset = AppTheme::kFieldPaddingH - 4;

// A framed, stand-alone line edit (not the editor inside a combo or spin box).
bool isThemedField(const QStyleOption* option, const QWidget* widget) {
    // A QLineEdit with its frame turned off reports a line width of 0, and a null or different
    // option makes the cast return null; none of these count as themed.
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (!frame || frame->lineWidth <= 0) return false;
    return qobject_cast<const QLineEdit*>(widget) != nullptr;
}

// A grey disc with a white cross, at the clear button's size and twice that.
QIcon clearButtonIcon() {
    constexpr int kSize = 16;
    constexpr qreal kCrossInset = 5.0;
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(kSize * scale, kSize * scale);
        // With the ratio set before the painter opens, drawing uses logical coordinates: the 32
        // pixel pixmap at ratio 2 takes the same 16 unit drawing as the small one.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::color(AppTheme::kTextTertiary));
        painter.drawEllipse(QRectF(1, 1, kSize - 2, kSize - 2));
        painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(kCrossInset, kCrossInset), QPointF(kSize - kCrossInset, kSize - kCrossInset));
        painter.drawLine(QPointF(kSize - kCrossInset, kCrossInset), QPointF(kCrossInset, kSize - kCrossInset));
        // Painting has to end before the pixmap is copied into the icon, while the painter is
        // still in scope.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon ThemeStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                               const QWidget* widget) const {
    if (icon == SP_LineEditClearButton) {
        // Drawn on the first request and shared by all fields afterwards. QPixmap needs a running
        // GUI application, so this cannot be a file-level static.
        static const QIcon clear = clearButtonIcon();
        return clear;
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

// QProxyStyle takes ownership of the Fusion instance.
ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Picks one of three looks: the brand outline when focused, the grey one when merely enabled, and
// for a disabled field no outline, because the optional stays empty.
void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    if (element == PE_PanelLineEdit && isThemedField(option, widget)) {
        const bool enabled = option->state & State_Enabled;
        const bool focused = enabled && (option->state & State_HasFocus);
        std::optional<QColor> outline;
        qreal outlineWidth = AppTheme::kFieldOutlineWidth;
        if (focused) {
            outline = AppTheme::color(AppTheme::kPrimary);
            outlineWidth = AppTheme::kFieldFocusedOutlineWidth;
        } else if (enabled) {
            outline = AppTheme::color(AppTheme::kFieldOutline);
        }
        ThemePainter::paintField(*painter, QRectF(option->rect), AppTheme::kFieldRadius,
                                 AppTheme::color(AppTheme::kFieldFill), outline, outlineWidth);
        return;
    }
    // The panel above already includes the outline, and Fusion's frame would be drawn over it.
    // Calls without a line edit widget still reach Fusion.
    if (element == PE_FrameLineEdit && qobject_cast<const QLineEdit*>(widget)) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QRect ThemeStyle::subElementRect(SubElement element, const QStyleOption* option,
                                 const QWidget* widget) const {
    QRect r = QProxyStyle::subElementRect(element, option, widget);
    if (element == SE_LineEditContents && isThemedField(option, widget)) {
        // Moves the text in by 8 on each side (12 less the 4 already there). sizeFromContents()
        // adds the same 16 to the width, so the two have to change together or the text area
        // shrinks.
        r.adjust(kContentInset, 0, -kContentInset, 0);
    }
    return r;
}

QSize ThemeStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                   const QSize& contentsSize, const QWidget* widget) const {
    QSize s = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    if (type == CT_LineEdit && isThemedField(option, widget)) {
        s.rwidth() += 2 * kContentInset;
        // Only raises the height: a field that needs 28 pixels gets 40, while one that needs 46
        // for larger text keeps 46.
        s.setHeight(qMax(s.height(), AppTheme::kFieldMinHeight));
    }
    return s;
}

}  // namespace app
