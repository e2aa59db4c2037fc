/*
 * Keeps the full text and cuts it afresh for the current width at each paint, so a widened label
 * shows more again. The size hints tell the layout how much room the whole text wants and how
 * little it can do with.
 */
#include "shared/widgets/elided_label.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <cmath>
#include <QPainter>

#include "core/theme/theme_painter.h"

namespace app {

ElidedLabel::ElidedLabel(QString text, QFont font, QColor color, Qt::Alignment alignment,
                         QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      font_(std::move(font)),
      color_(std::move(color)),
      alignment_(alignment) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    // The hint's width depends on the text, so the layout must ask again.
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    return QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const {
    // Rounded up from the fractional advance the painter elides against, so a label given its
    // hint shows its whole text.
    const QFontMetricsF metrics(font_);
    return {int(std::ceil(metrics.horizontalAdvance(text_))), QFontMetrics(font_).height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Zero width lets a layout squeeze the label below its text.
    return {0, QFontMetrics(font_).height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemePainter::drawElidedText(p, QRectF(rect()), text_, font_, color_, alignment_);
}

}  // namespace app
