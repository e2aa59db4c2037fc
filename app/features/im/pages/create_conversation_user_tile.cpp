/*
 * Builds a row out of child widgets for the avatar and texts, and paints the check circle, divider
 * and focus frame itself in the space the layout leaves free. Mouse and key handlers both end in
 * tapped() and leave the selection alone; the circle changes only when the receiver calls
 * setSelected(). The user is copied in at construction and the child widgets are filled once, so
 * changed user data needs a new tile.
 */
#include "features/im/pages/create_conversation_user_tile.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/keyboard_tap.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kPaddingH = 16;
constexpr int kGap = 12;
constexpr int kDotRing = 2;
constexpr int kNameSlack = 4;

QFont sizedFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The grey dot with a white ring at the avatar's lower right.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(CreateConversationUserTile::kStatusDot, CreateConversationUserTile::kStatusDot);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(rect());
        // The white disc is drawn first and the grey one over it, inset by 2 on each side: a 12
        // pixel dot shows 8 pixels of grey inside its ring.
        p.setBrush(QColor::fromRgba(CreateConversationUserTile::kStatusDotColor));
        p.drawEllipse(QRectF(rect()).adjusted(kDotRing, kDotRing, -kDotRing, -kDotRing));
    }
};

}  // namespace

CreateConversationUserTile::CreateConversationUserTile(const ContactUserModel& user, bool selected,
                                                       bool isMe, QWidget* parent)
    : QWidget(parent), user_(user), selected_(selected), isMe_(isMe) {
    setObjectName(QStringLiteral("userTile_%1").arg(user.id));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(user.displayName());

    auto* row = new QHBoxLayout(this);
    // The right margin, 16 + 22 + 12 = 50, keeps the texts clear of the check circle, which is
    // painted and so unknown to the layout. It must change together with checkRect().
    row->setContentsMargins(kPaddingH, 0, kPaddingH + kCheckSize + kGap, 0);
    row->setSpacing(kGap);

    const QString shownName = user.displayName();
    const std::optional<QString> url =
        user.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(user.avatarUrl);
    auto* avatar = new AvatarWidget(shownName, url, kAvatarSize, AvatarShape::circle, this);
    // Lets clicks on the avatar land on the tile, whose release handler tests positions against
    // its own rect.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Any status other than 1 gets the dot. As a child of the avatar it is placed in avatar
    // coordinates, at 42 - 12 = 30 both ways, which puts it in the lower right corner.
    if (user.status != 1) {
        auto* dot = new StatusDot(avatar);
        dot->move(kAvatarSize - kStatusDot, kAvatarSize - kStatusDot);
    }
    row->addWidget(avatar);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* firstLine = new QHBoxLayout;
    firstLine->setSpacing(6);
    auto* name = new ElidedLabel(shownName, sizedFont(kNameSize, QFont::Medium),
                                 QColor::fromRgba(AppTheme::kTextPrimary),
                                 Qt::AlignLeft | Qt::AlignVCenter, this);
    name->setObjectName(QStringLiteral("tileName"));
    // As wide as the whole name (with room for the painter's fractional advance), narrower only
    // when the row is, so that the tag follows the name.
    name->setMaximumWidth(name->sizeHint().width() + kNameSlack);
    firstLine->addWidget(name, 1);
    if (isMe) {
        auto* tag = new PlainLabel(app::tr(QStringLiteral("im.me")), this);
        tag->setObjectName(QStringLiteral("meTag"));
        tag->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:4px;"
                                          "padding:0px 6px;font-size:11px;")
                               .arg(QColor::fromRgba(kMeTagBackground).name(),
                                    QColor::fromRgba(AppTheme::kPrimary).name()));
        firstLine->addWidget(tag, 0);
    }
    firstLine->addStretch(1);
    texts->addStretch(1);
    texts->addLayout(firstLine);
    // The role wins over the department; with neither, the line stays but is empty.
    const QString detail = user.roleName.isEmpty() ? user.deptName : user.roleName;
    auto* second = new ElidedLabel(detail, sizedFont(kDetailSize, QFont::Normal),
                                   QColor::fromRgba(AppTheme::kTextTertiary),
                                   Qt::AlignLeft | Qt::AlignVCenter, this);
    second->setObjectName(QStringLiteral("tileDetail"));
    texts->addWidget(second);
    texts->addStretch(1);
    row->addLayout(texts, 1);
}

void CreateConversationUserTile::setSelected(bool selected) {
    // An unchanged value costs no repaint, so an owner can set the state on many tiles freely.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

QRect CreateConversationUserTile::checkRect() const {
    // In a tile 360 wide and 64 high the circle's square starts at x = 360 - 16 - 22 = 322 and y =
    // (64 - 22) / 2 = 21.
    return {width() - kPaddingH - kCheckSize, (height() - kCheckSize) / 2, kCheckSize, kCheckSize};
}

void CreateConversationUserTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // One pixel of inset holds the 1.5 pixel outline, of which 0.75 falls outside the ellipse,
    // within the square.
    const QRectF check = QRectF(checkRect()).adjusted(1, 1, -1, -1);
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppTheme::kPrimary));
        p.drawEllipse(check);
        QPen tick(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QPointF c = check.center();
        // The tick scales with the circle: at a width of 20, s is 5, and the line runs from 5 left
        // of the centre, down to 3.5 below it, then up to 5 right and 3 above.
        const qreal s = check.width() / 4;
        p.drawPolyline(QList<QPointF>{{c.x() - s, c.y()}, {c.x() - s / 3, c.y() + s * 0.7},
                                      {c.x() + s, c.y() - s * 0.6}});
    } else {
        p.setPen(QPen(QColor::fromRgba(kCheckOutline), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(check);
    }
    p.setPen(QPen(QColor::fromRgba(AppTheme::kDivider), 1));
    // The divider starts under the texts, at 16 + 42 + 12 = 70, and half a pixel above the bottom
    // edge so that its 1 pixel pen covers exactly the last row.
    const int x = kPaddingH + kAvatarSize + kGap;
    p.drawLine(QPointF(x, height() - 0.5), QPointF(width(), height() - 0.5));
    if (hasFocus()) KeyboardTap::paintFrame(p, rect(), kFocusRadius);
}

void CreateConversationUserTile::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the tile cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void CreateConversationUserTile::keyPressEvent(QKeyEvent* event) {
    // Holding the key down gives one tap, not a stream that would flip the choice back and forth.
    // Repeats go on to the base class like other keys.
    if (KeyboardTap::isTapKey(*event) && !event->isAutoRepeat()) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace app
