/*
 * Draws one row of the mention picker by hand and reports mouse input as two signals. The owner
 * decides the highlight: hovering just emits hovered, and the look changes when the owner answers
 * with setSelected, which schedules a repaint. paintEvent works out its geometry anew on each call
 * from the current width, member_ and selected_, so there is no cached layout to refresh.
 */
#include "features/im/widgets/mention_member_tile.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/theme/app_theme.h"
#include "features/im/widgets/mention_rules.h"

namespace app {

namespace {
constexpr int kPadding = 10;
const auto kUnknownName = QStringLiteral("未知用户");
}  // namespace

MentionMemberTile::MentionMemberTile(const ConversationMemberModel& member, QWidget* parent)
    : QWidget(parent), member_(member) {
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void MentionMemberTile::setSelected(bool selected) {
    // Returning early on no change matters because the popup calls this on all its tiles at each
    // highlight move; just the rows that change repaint.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void MentionMemberTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected_) p.fillRect(rect(), QColor(AppTheme::kSelectedBackground));
    const QString name = member_.displayName();
    const QRect circle(kPadding, (height() - kCircle) / 2, kCircle, kCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(AppTheme::kPrimary));
    p.drawEllipse(circle);
    p.setPen(Qt::white);
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(circle, Qt::AlignCenter, name.isEmpty() ? QStringLiteral("?") : name.left(1));

    // QRect::right() is left + width - 1, so the circle from 10 with width 28 ends at 37 and the
    // text starts at 47. A selected row gives up 20 px more so a long name is elided before the
    // check mark.
    const int textLeft = circle.right() + kPadding;
    const int textWidth = width() - textLeft - kPadding - (selected_ ? 20 : 0);
    const QString role = mention::roleLabel(member_.role);
    QFont nameFont = font();
    nameFont.setPixelSize(14);
    nameFont.setBold(selected_);
    p.setFont(nameFont);
    p.setPen(selected_ ? QColor(AppTheme::kPrimary) : QColor(AppTheme::kTextPrimary));
    // With a role, the name takes y 4 to 24 and the role 24 to 40 of the 44 px row; without one,
    // the name is centred in the full height.
    const QRect nameRect(textLeft, role.isEmpty() ? 0 : 4, textWidth,
                         role.isEmpty() ? height() : 20);
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(nameFont).elidedText(name.isEmpty() ? kUnknownName : name,
                                                  Qt::ElideRight, textWidth));
    if (!role.isEmpty()) {
        QFont roleFont = font();
        roleFont.setPixelSize(11);
        p.setFont(roleFont);
        p.setPen(QColor(AppTheme::kTextTertiary));
        p.drawText(QRect(textLeft, 24, textWidth, 16), Qt::AlignVCenter | Qt::AlignLeft, role);
    }
    if (selected_) {
        p.setPen(QPen(QColor(AppTheme::kPrimary), 2));
        const int x = width() - kPadding - 14;
        const int y = height() / 2;
        p.drawPolyline(QList<QPointF>{{x + 0.0, y + 0.0}, {x + 5.0, y + 5.0}, {x + 13.0, y - 5.0}});
    }
}

void MentionMemberTile::enterEvent(QEnterEvent*) { emit hovered(); }

void MentionMemberTile::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the tile and released outside it does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

}  // namespace app
