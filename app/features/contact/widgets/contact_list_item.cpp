/*
 * Builds a directory row once, in the constructor: avatar on the left, name and optional subtitle
 * on the right. Nothing can be changed afterwards, so a new name or selection needs a new item.
 * Clicks, keys and the painting of the background come from TapRow.
 */
#include "features/contact/widgets/contact_list_item.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/plain_label.h"

namespace app {

ContactListItem::ContactListItem(const QString& name, const QString& avatarUrl,
                                 const QString& subtitle, bool selected, QWidget* parent)
    : TapRow(parent), name_(name), selected_(selected) {
    setObjectName(QStringLiteral("contactListItem"));
    setAccessibleName(name);
    setFixedHeight(kHeight);
    // An unselected row keeps TapRow's transparent background, for which nothing is painted.
    if (selected) setBackground(QColor::fromRgba(AppTheme::kSelectedBackground));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(16, 0, 16, 0);
    l->setSpacing(12);
    l->addWidget(new AvatarWidget(
        name, avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(avatarUrl), kAvatarSize,
        AvatarShape::circle, this));
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    // This stretch and the one at the end centre the text vertically, with or without a subtitle.
    text->addStretch();
    auto* title = new PlainLabel(name, this);
    title->setStyleSheet(
        QStringLiteral("font-size:14px;color:%1;")
            .arg(QColor::fromRgba(selected ? AppTheme::kPrimary : AppTheme::kTextPrimary).name()));
    text->addWidget(title);
    if (!subtitle.isEmpty()) {
        auto* sub = new PlainLabel(subtitle, this);
        sub->setStyleSheet(QStringLiteral("font-size:12px;color:%1;")
                               .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
        text->addWidget(sub);
    }
    text->addStretch();
    l->addLayout(text, 1);
}

}  // namespace app
