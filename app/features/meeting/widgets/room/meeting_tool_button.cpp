/*
 * Draws a pill-shaped button by hand and computes the width it needs. sizeHint() and paintEvent()
 * walk the same sequence of padding, glyph, label and badge, so a change to one must be made in
 * the other or the content no longer fits the pill. The active state and the count are set once in
 * the constructor; another value takes a new button.
 */
#include "features/meeting/widgets/room/meeting_tool_button.h"

#include <QPainter>

#include "features/meeting/pages/meeting_room_page_rules.h"

namespace app {

MeetingToolButton::MeetingToolButton(QString label, std::optional<MeetingGlyph> glyph,
                                     bool active, int badgeCount, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), active_(active), badge_(badgeCount) {
    setText(std::move(label));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont MeetingToolButton::labelFont() const {
    QFont f = font();
    f.setPixelSize(kTextSize);
    return f;
}

QSize MeetingToolButton::sizeHint() const {
    const QFontMetrics fm(labelFont());
    int w = 2 * kPaddingH + fm.horizontalAdvance(text());
    if (glyph_) w += kIconSize + kGap;
    // The badge is at least as wide as it is high, so a single narrow digit sits in a circle. With
    // a glyph, a 24 px label and a 7 px digit the width is 24 + 24 + 19 + 5 + max(16, 15) = 88.
    if (badge_ > 0) w += kGap + qMax(kBadgeHeight, fm.horizontalAdvance(QString::number(badge_)) + 8);
    return {w, kHeight};
}

void MeetingToolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // fromRgba() keeps the alpha of kInactive, 0x8C or 140 of 255; the QColor(QRgb) constructor
    // would make it opaque.
    p.setBrush(active_ ? QColor::fromRgba(room_page::kAccent) : QColor::fromRgba(kInactive));
    const QRectF r = rect();
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    qreal x = kPaddingH;
    if (glyph_) {
        paintMeetingGlyph(p, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), *glyph_,
                          Qt::white);
        x += kIconSize + kGap;
    }
    p.setFont(labelFont());
    p.setPen(Qt::white);
    const QFontMetrics fm(labelFont());
    const int textWidth = fm.horizontalAdvance(text());
    p.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (badge_ > 0) {
        x += textWidth + kGap;
        const QString n = QString::number(badge_);
        const qreal bw = qMax(kBadgeHeight, fm.horizontalAdvance(n) + 8);
        const QRectF badge(x, (height() - kBadgeHeight) / 2.0, bw, kBadgeHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(room_page::kAlert));
        p.drawRoundedRect(badge, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, n);
    }
    if (hasFocus()) {
        // The focus ring is inset by 1 px with its radius cut by the same 1 px, so it runs
        // parallel to the pill's edge.
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
    }
}

}  // namespace app
