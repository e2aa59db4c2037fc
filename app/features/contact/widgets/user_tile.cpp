/*
 * Builds the tile of one user, with two places to click. A click on the avatar opens the profile
 * card and stops there; a click elsewhere reaches TapRow and emits tapped(). An event filter on
 * the avatar keeps the two apart. The contents are fixed at construction.
 */
#include "features/contact/widgets/user_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/plain_label.h"
#include "shared/widgets/scroll_content.h"
#include "shared/widgets/user_profile_card.h"

namespace app {

namespace {
constexpr QRgb kOfflineDot = 0xFFB0B3B8;
// A user with any other status gets the grey dot.
constexpr int kNormalStatus = 1;

std::optional<QString> nonEmpty(const QString& s) {
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}
}  // namespace

// The role wins over the department; with neither, the subtitle is empty and its label is still
// added.
QString UserTile::subtitleOf(const ContactUserModel& user) {
    return user.roleName.isEmpty() ? user.deptName : user.roleName;
}

UserTile::UserTile(ContactUserModel user, QWidget* parent)
    : TapRow(parent), user_(std::move(user)) {
    setObjectName(QStringLiteral("userTile"));
    setAccessibleName(user_.displayName());
    // Based on the id, so it stays the same when the tile is rebuilt after a change of name.
    setFocusKey(this, QStringLiteral("user/%1").arg(user_.id));
    setFixedHeight(kHeight);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(16, 0, 16, 0);
    l->setSpacing(12);
    // The avatar and the profile card fall back to the username when the name is empty, while the
    // label below uses displayName().
    avatar_ = new AvatarWidget(user_.name.isEmpty() ? user_.username : user_.name,
                               nonEmpty(user_.avatarUrl), kAvatarSize, AvatarShape::circle, this);
    avatar_->setCursor(Qt::PointingHandCursor);
    avatar_->installEventFilter(this);
    l->addWidget(avatar_);
    if (user_.status != kNormalStatus) {
        // As a child of the avatar the dot is placed in the avatar's coordinates, and the move()
        // below puts it in the bottom right corner.
        auto* dot = new QWidget(avatar_);
        dot->setObjectName(QStringLiteral("statusDot"));
        dot->setFixedSize(kStatusDotSize, kStatusDotSize);
        dot->move(kAvatarSize - kStatusDotSize, kAvatarSize - kStatusDotSize);
        dot->setStyleSheet(
            QStringLiteral("background:%1;border:1.5px solid white;border-radius:5px;")
                .arg(QColor::fromRgba(kOfflineDot).name()));
    }
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addStretch();
    auto* name = new PlainLabel(user_.displayName(), this);
    name->setObjectName(QStringLiteral("userName"));
    name->setStyleSheet(QStringLiteral("font-size:15px;color:%1;")
                            .arg(QColor::fromRgba(AppTheme::kTextPrimary).name()));
    text->addWidget(name);
    auto* sub = new PlainLabel(subtitleOf(user_), this);
    sub->setObjectName(QStringLiteral("userSubtitle"));
    sub->setStyleSheet(QStringLiteral("font-size:12px;color:%1;")
                           .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
    text->addWidget(sub);
    text->addStretch();
    l->addLayout(text, 1);
}

bool UserTile::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends the event here, so the release does not travel on to the tile and the
    // same click cannot also tap the row. Other buttons and event types are handled as usual.
    if (watched == avatar_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        UserProfileCard::show(this, user_.name.isEmpty() ? user_.username : user_.name,
                              nonEmpty(user_.avatarUrl), user_.deptName, user_.roleName);
        return true;
    }
    return TapRow::eventFilter(watched, event);
}

}  // namespace app
