/*
 * Paints a rounded chip with an optional dot and icon before its text, sized to fit that content.
 * sizeHint and paintEvent add up the same widths in the same order, so a change to one must be
 * matched in the other.
 */
#include "features/meeting/widgets/room/meeting_info_chip.h"

#include <QPainter>

namespace app {

MeetingInfoChip::MeetingInfoChip(QString text, std::optional<MeetingGlyph> glyph,
                                 std::optional<QColor> color, bool dot, QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      glyph_(glyph),
      color_(color.value_or(QColor::fromRgba(kDefaultColor))),
      dot_(dot) {
    // A fixed policy makes layouts use the size hint exactly, neither stretching nor squeezing the
    // chip.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MeetingInfoChip::setText(const QString& text) {
    // Setting the same text again costs neither a new layout nor a repaint.
    if (text == text_) return;
    text_ = text;
    // The width depends on the text, so the layout must ask for the hint again; the repaint is
    // requested separately.
    updateGeometry();
    update();
}

// Used for both measuring and drawing, so the text fits the width computed for it.
QFont MeetingInfoChip::textFont() const {
    QFont f = font();
    f.setPixelSize(kTextSize);
    return f;
}

QSize MeetingInfoChip::sizeHint() const {
    int w = 2 * kPaddingH + QFontMetrics(textFont()).horizontalAdvance(text_);
    if (dot_) w += kDotSize + kGap;
    if (glyph_) w += kIconSize + kGap;
    return {w, kHeight};
}

void MeetingInfoChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kBackground));
    p.drawRoundedRect(rect(), 6, 6);
    qreal x = kPaddingH;
    if (dot_) {
        p.setBrush(color_);
        p.drawEllipse(QRectF(x, (height() - kDotSize) / 2.0, kDotSize, kDotSize));
        x += kDotSize + kGap;
    }
    if (glyph_) {
        paintMeetingGlyph(p, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize),
                          *glyph_, color_);
        x += kIconSize + kGap;
    }
    p.setPen(color_);
    p.setFont(textFont());
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

}  // namespace app
