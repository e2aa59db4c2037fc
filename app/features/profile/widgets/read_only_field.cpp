/*
 * Paints a fixed-height box with a symbol column at the left and two lines of text beside it. The
 * strings are set at construction and have no setters, so painting needs no state beyond them and
 * the current width.
 */
#include "features/profile/widgets/read_only_field.h"

#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_theme.h"

namespace app {

namespace {

constexpr int kPaddingH = 14;
constexpr int kSymbolWidth = 22;
constexpr int kLabelSize = 12;
constexpr int kValueSize = 15;

}  // namespace

ReadOnlyField::ReadOnlyField(QString label, QString value, QString symbol, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), value_(std::move(value)), symbol_(std::move(symbol)) {
    setFixedHeight(kHeight);
}

void ReadOnlyField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // Half a pixel inwards, the 1 px border falls on whole pixels and is not cut off at the
    // widget's edge.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(box, QColor(kFill));
    p.setPen(QColor(kBorder));
    p.drawPath(box);

    const QRect symbolRect(kPaddingH, 0, kSymbolWidth, height());
    p.setPen(AppTheme::color(AppTheme::kTextTertiary));
    p.setFont(AppTheme::font(16));
    p.drawText(symbolRect, Qt::AlignCenter, symbol_);

    const int left = kPaddingH + kSymbolWidth + 10;
    // With left at 14 + 22 + 10 = 46, a 300 px wide field leaves 240 px for the text.
    const int width = this->width() - left - kPaddingH;
    p.setFont(AppTheme::font(kLabelSize));
    p.drawText(QRect(left, 9, width, 18), Qt::AlignLeft | Qt::AlignVCenter, label_);
    p.setPen(AppTheme::color(AppTheme::kTextSecondary));
    const QFont valueFont = AppTheme::font(kValueSize, QFont::Medium);
    p.setFont(valueFont);
    // Only the drawn text is shortened; value() still returns it in full.
    const QString shown = QFontMetrics(valueFont).elidedText(value_, Qt::ElideRight, width);
    p.drawText(QRect(left, 28, width, 22), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

}  // namespace app
