/*
 * Switches between a child AvatarWidget for the picture and an initial painted by the widget
 * itself. set() updates both sides at once, and the child's hidden state is the single record of
 * which one shows, read back by paintEvent().
 */
#include "features/profile/widgets/profile_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_theme.h"
#include "features/profile/pages/profile_page_rules.h"
#include "shared/widgets/avatar_widget.h"

namespace app {

ProfileAvatar::ProfileAvatar(QWidget* parent)
    : QWidget(parent),
      picture_(new AvatarWidget(QString(), std::nullopt, kSize, AvatarShape::rounded, this)) {
    setFixedSize(kSize, kSize);
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    picture_->hide();
    set(QString(), std::nullopt);
}

void ProfileAvatar::set(const QString& name, const std::optional<QString>& avatarUrl) {
    initial_ = profile_page::avatarInitial(name);
    color_ = profile_page::avatarColor(name);
    // A missing address and an empty one both select the initial.
    const bool picture = avatarUrl && !avatarUrl->isEmpty();
    picture_->setName(name);
    picture_->setUrl(picture ? avatarUrl : std::nullopt);
    picture_->setVisible(picture);
    update();
}

bool ProfileAvatar::showsPicture() const {
    // isVisible() would also be false while a parent is not shown yet; isHidden() tells only what
    // set() chose.
    return !picture_->isHidden();
}

void ProfileAvatar::paintEvent(QPaintEvent*) {
    if (showsPicture()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(path, QColor(color_));
    p.setPen(Qt::white);
    p.setFont(AppTheme::font(kInitialSize, QFont::DemiBold));
    p.drawText(rect(), Qt::AlignCenter, initial_);
}

}  // namespace app
