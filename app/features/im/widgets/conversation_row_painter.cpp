/*
 * Computes the geometry shared by conversation rows once, in the constructor, and paints each part
 * on it. The avatar is centred by itself, and the name and preview lines are centred together as
 * one block. The paint calls set the font and pen they need, so they do not rely on each other's
 * state, but the background must come first because it covers the row. The painter's state is
 * saved on construction and restored on destruction.
 */
#include "features/im/widgets/conversation_row_painter.h"

#include <QPainter>

#include "core/theme/app_theme.h"
#include "shared/widgets/avatar_widget.h"

namespace app {

QFont ConversationRowPainter::font(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The initialisers rely on the declaration order in the class: each metrics object is built from a
// font declared before it. An avatar of 44 in a row of 68 starts (68 - 44) / 2 = 12 px down.
ConversationRowPainter::ConversationRowPainter(QPainter& painter, const QRect& rect,
                                               const Metrics& metrics)
    : p_(painter),
      rect_(rect),
      nameFont_(font(metrics.nameSize, metrics.nameWeight)),
      timeFont_(font(metrics.timeSize)),
      previewFont_(font(metrics.previewSize)),
      nameMetrics_(nameFont_),
      timeMetrics_(timeFont_),
      previewMetrics_(previewFont_),
      shape_(metrics.avatarShape),
      avatarRect_(rect.left() + metrics.paddingH,
                  rect.top() + (rect.height() - metrics.avatarSize) / 2.0, metrics.avatarSize,
                  metrics.avatarSize) {
    left_ = avatarRect_.right() + metrics.gap;
    // QRect::right() is left + width - 1, so a row 280 wide at x 0 with padding 12 ends its texts
    // at 267.
    right_ = rect.right() - metrics.paddingH;
    // With line heights of 20 and 17 and a gap of 4, the block is 41 high. In a row of 68 it
    // starts at 13.5, and the preview line at 37.5.
    const qreal blockHeight = nameMetrics_.height() + metrics.lineGap + previewMetrics_.height();
    top_ = rect.top() + (rect.height() - blockHeight) / 2;
    lineTop_ = top_ + nameMetrics_.height() + metrics.lineGap;
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing);
}

ConversationRowPainter::~ConversationRowPainter() {
    // Pairs with the save() in the constructor, so this object must be gone before the QPainter
    // ends, and other saves made in between must be restored first.
    p_.restore();
}

void ConversationRowPainter::paintBackground(QRgb colour) {
    p_.fillRect(rect_, QColor::fromRgba(colour));
}

void ConversationRowPainter::paintAvatar(const QString& name, const QImage& avatar) {
    if (avatar.isNull()) {
        AvatarWidget::paintPlaceholder(p_, avatarRect_, name, shape_);
    } else {
        AvatarWidget::paintImage(p_, avatarRect_, avatar, shape_);
    }
}

QString ConversationRowPainter::paintName(qreal x, qreal width, const QString& name, QRgb colour) {
    // The shortened text is returned so that a caller can measure it and place a mark right behind
    // it.
    const QString shown = nameMetrics_.elidedText(name, Qt::ElideRight, width);
    p_.setFont(nameFont_);
    p_.setPen(QColor::fromRgba(colour));
    p_.drawText(QRectF(x, top_, width, nameMetrics_.height()), Qt::AlignLeft | Qt::AlignVCenter,
                shown);
    return shown;
}

void ConversationRowPainter::paintTime(const QString& time, qreal width) {
    p_.setFont(timeFont_);
    p_.setPen(QColor::fromRgba(AppTheme::kTextTertiary));
    // Uses the name line's height, which centres the smaller time text on the same line as the
    // name.
    p_.drawText(QRectF(right_ - width, top_, width, nameMetrics_.height()),
                Qt::AlignRight | Qt::AlignVCenter, time);
}

void ConversationRowPainter::paintPreview(qreal x, qreal width, QString text, QRgb colour) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p_.setFont(previewFont_);
    p_.setPen(QColor::fromRgba(colour));
    p_.drawText(QRectF(x, lineTop_, width, previewMetrics_.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                previewMetrics_.elidedText(text, Qt::ElideRight, width));
}

void ConversationRowPainter::paintTag(const QRectF& box, const QFont& font, const QString& text,
                                      QRgb background, QRgb colour) {
    // No pen, so the rounded box gets no outline; the text colour is set afterwards.
    p_.setPen(Qt::NoPen);
    p_.setBrush(QColor::fromRgba(background));
    p_.drawRoundedRect(box, kTagRadius, kTagRadius);
    p_.setFont(font);
    p_.setPen(QColor::fromRgba(colour));
    p_.drawText(box, Qt::AlignCenter, text);
}

}  // namespace app
