#include "core/theme/theme_style.h"

#include <QLineEdit>
#include <QPainter>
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
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (!frame || frame->lineWidth <= 0) return false;
    return qobject_cast<const QLineEdit*>(widget) != nullptr;
}

}  // namespace

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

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
    if (element == PE_FrameLineEdit && qobject_cast<const QLineEdit*>(widget)) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QRect ThemeStyle::subElementRect(SubElement element, const QStyleOption* option,
                                 const QWidget* widget) const {
    QRect r = QProxyStyle::subElementRect(element, option, widget);
    if (element == SE_LineEditContents && isThemedField(option, widget)) {
        r.adjust(kContentInset, 0, -kContentInset, 0);
    }
    return r;
}

QSize ThemeStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                   const QSize& contentsSize, const QWidget* widget) const {
    QSize s = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    if (type == CT_LineEdit && isThemedField(option, widget)) {
        s.rwidth() += 2 * kContentInset;
        s.setHeight(qMax(s.height(), AppTheme::kFieldMinHeight));
    }
    return s;
}

}  // namespace app
