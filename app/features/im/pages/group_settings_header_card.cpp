/*
 * Lays out an avatar, two stacked labels and an edit mark in a row on a white rounded card. The
 * constructor makes the widgets empty and not editable; setGroup() fills in the content and
 * setEditable() switches the right to tap. The two are independent and may be called in either
 * order and repeatedly, because neither touches the other's state.
 */
#include "features/im/pages/group_settings_header_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/plain_label.h"

namespace app {

GroupSettingsHeaderCard::GroupSettingsHeaderCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("groupHeaderCard"));
    // A QWidget subclass does not draw a style sheet background by itself; without this attribute
    // the white card would not appear.
    setAttribute(Qt::WA_StyledBackground);
    // The id selector confines the rule to the card; a bare background would also apply to the
    // child labels.
    setStyleSheet(QStringLiteral("#groupHeaderCard{background:white;border-radius:%1px;}")
                      .arg(AppTheme::kCardRadius));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    avatar_ = new AvatarWidget(QString(), std::nullopt, kAvatarSize, AvatarShape::circle, this);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    name_ = new PlainLabel(this);
    name_->setObjectName(QStringLiteral("groupName"));
    name_->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:600;color:%2;")
                             .arg(kNameSize)
                             .arg(QColor::fromRgba(AppTheme::kTextPrimary).name()));
    // Ignored takes the name's text width out of the layout's sums, so a long group name cannot
    // force the card wider; the label gets whatever room is left.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    count_ = new PlainLabel(this);
    count_->setObjectName(QStringLiteral("groupMemberCount"));
    count_->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;")
                              .arg(kCountSize)
                              .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
    texts->addStretch(1);
    texts->addWidget(name_);
    texts->addWidget(count_);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    edit_ = new PlainLabel(QStringLiteral("\u270E"), this);
    edit_->setObjectName(QStringLiteral("editNameMark"));
    edit_->setStyleSheet(QStringLiteral("font-size:18px;color:%1;")
                             .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
    // Matches the initial editable_ of false. A hidden widget takes no room in the layout, so the
    // texts reach further right until the mark is shown.
    edit_->hide();
    row->addWidget(edit_);
}

void GroupSettingsHeaderCard::setGroup(const QString& name, const QString& avatarUrl,
                                       const QString& memberCountText) {
    avatar_->setName(name);
    // An empty address is passed as no address at all, which also clears the one set for an
    // earlier group.
    avatar_->setUrl(avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(avatarUrl));
    name_->setText(name);
    count_->setText(memberCountText);
}

void GroupSettingsHeaderCard::setEditable(bool editable) {
    // The flag, the mark and the cursor change together, so the card never looks tappable while
    // the release handler would refuse the tap.
    editable_ = editable;
    edit_->setVisible(editable);
    setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString GroupSettingsHeaderCard::nameText() const { return name_->text(); }

void GroupSettingsHeaderCard::mouseReleaseEvent(QMouseEvent* event) {
    if (editable_ && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit tapped();
}

}  // namespace app
