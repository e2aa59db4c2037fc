/*
 * Builds a fixed-height row from a member: avatar, elided name and, for some roles, a badge.
 * Whether there is a badge, and its text, comes from the key that GroupSettingsRights gives for
 * the role; only its colours are decided here. Everything is read once in the constructor, so a
 * changed role or name needs a new row.
 */
#include "features/im/pages/group_settings_member_row.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "features/im/pages/group_settings_rights.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/plain_label.h"

namespace app {

GroupSettingsMemberRow::GroupSettingsMemberRow(const ConversationMemberModel& member,
                                               QWidget* parent)
    : QWidget(parent), member_(member) {
    setObjectName(QStringLiteral("memberRow_%1").arg(member.userId));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    const QString name = member.displayName();
    const std::optional<QString> url =
        member.userAvatar.isEmpty() ? std::nullopt : std::optional<QString>(member.userAvatar);
    row->addWidget(new AvatarWidget(name, url, kAvatarSize, AvatarShape::circle, this));
    QFont font;
    font.setPixelSize(15);
    auto* label = new ElidedLabel(name, font, QColor::fromRgba(AppTheme::kTextPrimary),
                                  Qt::AlignLeft | Qt::AlignVCenter, this);
    // The stretch gives the name all spare width, which pushes the badge to the right edge and
    // makes a long name shorten before the badge does.
    row->addWidget(label, 1);

    const QString key = GroupSettingsRights::roleBadgeKey(member.role);
    // With no key for the role, badge_ stays null, and later code has to allow for that.
    if (!key.isEmpty()) {
        const bool owner = member.role == member_role::kOwner;
        badge_ = new PlainLabel(app::tr(key), this);
        badge_->setObjectName(QStringLiteral("roleBadge"));
        badge_->setStyleSheet(
            QStringLiteral("background:%1;color:%2;border-radius:4px;padding:1px 8px;"
                           "font-size:12px;%3")
                .arg(QColor::fromRgba(owner ? kOwnerBadgeBackground : kBadgeBackground).name(),
                     QColor::fromRgba(owner ? kOwnerBadgeText : AppTheme::kPrimary).name(),
                     owner ? QStringLiteral("font-weight:600;") : QString()));
        row->addWidget(badge_, 0, Qt::AlignVCenter);
    }
}

QString GroupSettingsMemberRow::badgeText() const { return badge_ ? badge_->text() : QString(); }

}  // namespace app
