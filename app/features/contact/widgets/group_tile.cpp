/*
 * Builds the tile of one group in the constructor and keeps the group for whoever handles the tap.
 * The texts are taken from the group at that moment, so a renamed group or a new member count
 * needs a new tile. TapRow supplies the clicks, keys and focus frame.
 */
#include "features/contact/widgets/group_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/plain_label.h"
#include "shared/widgets/scroll_content.h"

namespace app {

// The argument is moved into group_, so the body must read group_ and not the emptied parameter.
GroupTile::GroupTile(ConversationModel group, QWidget* parent)
    : TapRow(parent), group_(std::move(group)) {
    setObjectName(QStringLiteral("groupTile"));
    setAccessibleName(group_.name);
    // Made from the id and not the name, so a rebuilt tile of the same group has the same key:
    // group 12 gives "group/12".
    setFocusKey(this, QStringLiteral("group/%1").arg(group_.id));
    setFixedHeight(kHeight);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(16, 0, 16, 0);
    l->setSpacing(12);
    l->addWidget(new AvatarWidget(
        group_.name,
        group_.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(group_.avatarUrl),
        kAvatarSize, AvatarShape::circle, this));
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    // Together with the stretch at the end, this keeps the two lines in the middle of the fixed
    // height.
    text->addStretch();
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* badge = new PlainLabel(app::tr(QStringLiteral("contact.groupBadge")), this);
    badge->setStyleSheet(QStringLiteral("font-size:10px;color:%1;background:%2;border-radius:3px;"
                                        "padding:1px 4px;")
                             .arg(QColor::fromRgba(AppTheme::kPrimary).name(),
                                  QColor::fromRgba(AppTheme::kSelectedBackground).name()));
    top->addWidget(badge);
    auto* name = new PlainLabel(group_.name, this);
    name->setObjectName(QStringLiteral("groupName"));
    name->setStyleSheet(QStringLiteral("font-size:15px;color:%1;")
                            .arg(QColor::fromRgba(AppTheme::kTextPrimary).name()));
    // The stretch goes to the name, so the badge keeps its natural width beside it.
    top->addWidget(name, 1);
    text->addLayout(top);
    auto* count =
        new PlainLabel(app::tr(QStringLiteral("contact.memberCount"), {group_.memberCount}), this);
    count->setStyleSheet(QStringLiteral("font-size:12px;color:%1;")
                             .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
    text->addWidget(count);
    text->addStretch();
    l->addLayout(text, 1);
}

}  // namespace app
