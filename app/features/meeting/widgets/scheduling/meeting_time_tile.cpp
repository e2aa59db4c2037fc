/*
 * Draws a button that looks like an input field, with a calendar mark, a text and a chevron.
 * setValue() stores the moment, and paintEvent() turns it into text through shownText() at each
 * paint, so the stored value is the single source of what is seen. The helpers draw the two marks
 * as lines inside a box they are given.
 */
#include "features/meeting/widgets/scheduling/meeting_time_tile.h"

#include <QPainter>
#include <QPainterPath>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"

namespace app {

namespace {

constexpr int kIconSize = 16;
constexpr int kGap = 8;
constexpr qreal kIconStroke = 1.4;

void paintCalendar(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(QPen(color, kIconStroke));
    p.setBrush(Qt::NoBrush);
    // In a 16 by 16 box the page spans 1 to 15 across and 3 to 15 down. The two rings run from 1
    // to 5, so they cross its top edge.
    const QRectF body = box.adjusted(1, 3, -1, -1);
    p.drawRoundedRect(body, 2, 2);
    p.drawLine(QPointF(body.left(), body.top() + 4), QPointF(body.right(), body.top() + 4));
    p.drawLine(QPointF(box.left() + 4.5, box.top() + 1), QPointF(box.left() + 4.5, box.top() + 5));
    p.drawLine(QPointF(box.right() - 4.5, box.top() + 1), QPointF(box.right() - 4.5, box.top() + 5));
}

void paintChevron(QPainter& p, const QRectF& box, const QColor& color) {
    p.setPen(QPen(color, kIconStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    // In a 16 by 16 box the centre is (8, 8), and the stroke runs (6, 3), (11, 8), (6, 13),
    // pointing right.
    const QPointF c = box.center();
    path.moveTo(c.x() - 2, c.y() - 5);
    path.lineTo(c.x() + 3, c.y());
    path.lineTo(c.x() - 2, c.y() + 5);
    p.drawPath(path);
}

}  // namespace

MeetingTimeTile::MeetingTimeTile(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(shownText());
}

void MeetingTimeTile::setValue(const std::optional<QDateTime>& value) {
    value_ = value;
    // The painting does not use the button's text; it is kept in step for what reads it from
    // outside, such as accessibility tools.
    setText(shownText());
    update();
}

QString MeetingTimeTile::textFor(const std::optional<QDateTime>& value) {
    if (!value) return app::tr(QStringLiteral("meeting.pickTime"));
    return value->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QSize MeetingTimeTile::sizeHint() const { return {240, kHeight}; }

void MeetingTimeTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    const bool focused = hasFocus();
    ThemePainter::paintField(p, frame, kRadius, AppTheme::color(kFill),
                             AppTheme::color(focused ? AppTheme::kPrimary : AppTheme::kFieldOutline),
                             focused ? AppTheme::kFieldFocusedOutlineWidth
                                     : AppTheme::kFieldOutlineWidth);
    const QColor grey = AppTheme::color(kPromptColor);
    // Centres the marks vertically: at a height of 44 they start at (44 - 16) / 2 = 14.
    const qreal iconTop = (height() - kIconSize) / 2.0;
    paintCalendar(p, QRectF(kPadding, iconTop, kIconSize, kIconSize), AppTheme::color(AppTheme::kPrimary));
    paintChevron(p, QRectF(width() - kPadding - kIconSize, iconTop, kIconSize, kIconSize), grey);
    const qreal textLeft = kPadding + kIconSize + kGap;
    // The space between the marks, with a gap on each side: at a width of 240 it starts at 12 + 16
    // + 8 = 36 and is 240 - 36 - 36 = 168 wide. Longer text is elided, so it does not run into the
    // chevron.
    const QRectF textBox(textLeft, 0, width() - textLeft - kPadding - kIconSize - kGap, height());
    ThemePainter::drawElidedText(p, textBox, shownText(), AppTheme::font(kTextSize),
                                 value_ ? AppTheme::color(kValueColor) : grey);
}

}  // namespace app
