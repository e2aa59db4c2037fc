/*
 * Draws one picked person as a narrow column, an avatar with the name under it, and puts a red
 * cross mark over the avatar's upper right corner. The mark stands outside the column layout and
 * is placed by hand. A click on it is only passed on as removeRequested; the chip holds no
 * selection state and leaves the change to its listener.
 */
#include "features/im/pages/create_conversation_picked_chip.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/elided_label.h"

namespace app {

namespace {

constexpr int kTopInset = 4;  // room for the mark above the avatar

// The red circle with a white cross.
class RemoveMark : public QAbstractButton {
public:
    explicit RemoveMark(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(CreateConversationPickedChip::kMarkSize,
                     CreateConversationPickedChip::kMarkSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor::fromRgba(AppTheme::kError));
        // The white outline is 1.5 wide and centred on the circle's edge, so an inset of 0.75
        // keeps its outer half inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.drawEllipse(r);
        const qreal d = r.width() * 0.22;
        const QPointF c = r.center();
        p.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
        p.drawLine(QPointF(c.x() + d, c.y() - d), QPointF(c.x() - d, c.y() + d));
    }
};

}  // namespace

CreateConversationPickedChip::CreateConversationPickedChip(const ContactUserModel& user,
                                                           QWidget* parent)
    : QWidget(parent), user_(user) {
    setObjectName(QStringLiteral("pickedChip_%1").arg(user.id));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kTopInset, 0, 0);
    column->setSpacing(4);
    auto* avatar =
        new AvatarWidget(user.displayName(), std::nullopt, kAvatarSize, AvatarShape::circle, this);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    QFont font;
    font.setPixelSize(kNameSize);
    auto* name = new ElidedLabel(user.displayName(), font, QColor::fromRgba(AppTheme::kTextBody),
                                 Qt::AlignCenter, this);
    column->addWidget(name);
    column->addStretch(1);

    mark_ = new RemoveMark(this);
    mark_->setObjectName(QStringLiteral("removeMark"));
    // The avatar is centred, so its right edge lies at (kWidth + kAvatarSize) / 2; the mark ends 2
    // pixels past it, level with the chip's top.
    mark_->move((kWidth + kAvatarSize) / 2 - kMarkSize + 2, 0);
    mark_->raise();
    connect(mark_, &QAbstractButton::clicked, this, &CreateConversationPickedChip::removeRequested);
}

}  // namespace app
