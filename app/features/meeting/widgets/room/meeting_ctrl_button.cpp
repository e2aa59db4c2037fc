/*
 * Draws a round icon button with its label underneath, using one of two sets of sizes. Glyph, look
 * and width mode are fixed at construction, so a change of state means a new button. The look
 * alone decides the three colours, and the size hints and paintEvent read the same metrics, so the
 * layout reserves the space that painting uses.
 */
#include "features/meeting/widgets/room/meeting_ctrl_button.h"

#include <QPainter>

namespace app {

using room_page::CtrlLook;

MeetingCtrlButton::MeetingCtrlButton(QString label, MeetingGlyph glyph, CtrlLook look, bool wide,
                                     QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), look_(look), wide_(wide) {
    setText(std::move(label));
    setCursor(Qt::PointingHandCursor);
    // Only the Tab key brings focus here, so a mouse click does not leave the dotted ring on the
    // button.
    setFocusPolicy(Qt::TabFocus);
    if (!wide_) setFixedWidth(kNarrowWidth);
    setSizePolicy(wide_ ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor MeetingCtrlButton::circleColor() const {
    switch (look_) {
        case CtrlLook::danger:
        case CtrlLook::off: return QColor::fromRgba(room_page::kAlert);
        case CtrlLook::active: return QColor::fromRgba(room_page::kAccent);
        // Plain leaves the switch for the return below, which also serves as the fallback.
        case CtrlLook::plain: break;
    }
    return QColor::fromRgba(kPlainCircle);
}

QColor MeetingCtrlButton::iconColor() const {
    return look_ == CtrlLook::plain ? QColor::fromRgba(kPlainIcon) : QColor(Qt::white);
}

QColor MeetingCtrlButton::labelColor() const {
    switch (look_) {
        case CtrlLook::danger:
        case CtrlLook::off: return QColor::fromRgba(kRedLabel);
        case CtrlLook::active: return QColor(Qt::white);
        case CtrlLook::plain: break;
    }
    return QColor::fromRgba(kPlainLabel);
}

QSize MeetingCtrlButton::sizeHint() const {
    const Metrics& m = metrics();
    // Circle, gap, text and 6 px of slack add up to 46 + 5 + 11 + 6 = 68 when wide and 50 + 5 + 10
    // + 6 = 71 when narrow.
    return {wide_ ? m.circle + 16 : kNarrowWidth, m.circle + kLabelGap + m.text + 6};
}

QSize MeetingCtrlButton::minimumSizeHint() const {
    const Metrics& m = metrics();
    // A crowded wide row may squeeze a button down to its circle, 46 px instead of the preferred
    // 62; the height does not give way.
    return {wide_ ? m.circle : kNarrowWidth, sizeHint().height()};
}

void MeetingCtrlButton::paintEvent(QPaintEvent*) {
    const Metrics& m = metrics();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - m.circle) / 2.0, 1, m.circle, m.circle);
    // The soft shadow.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    // Drawn before the circle, 1 px larger and 2 px lower, so it shows mostly below.
    p.drawEllipse(circle.translated(0, 2).adjusted(-1, -1, 1, 1));
    p.setBrush(circleColor());
    p.drawEllipse(circle);
    const QRectF icon(circle.center().x() - m.icon / 2.0, circle.center().y() - m.icon / 2.0,
                      m.icon, m.icon);
    paintMeetingGlyph(p, icon, glyph_, iconColor());
    if (hasFocus()) {
        p.setPen(QPen(Qt::white, 1.5, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(-3, -3, 3, 3));
    }
    QFont f = font();
    f.setPixelSize(m.text);
    // Shrunk to fit on one line.
    const int available = width() - 4;
    // A narrow button has 76 - 4 = 72 px for its label. The size drops from 10 one pixel at a time
    // and stops at 7, even if the text is still too wide.
    while (f.pixelSize() > 7 && QFontMetrics(f).horizontalAdvance(text()) > available)
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(labelColor());
    // The box uses the full text size, not the shrunk one, so labels start at the same height
    // across the row.
    p.drawText(QRectF(0, circle.bottom() + kLabelGap, width(), m.text + 6),
               Qt::AlignHCenter | Qt::AlignTop, text());
}

}  // namespace app
