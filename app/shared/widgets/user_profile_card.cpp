/*
 * Lays out a person's avatar, name and detail line in a centred column and paints the rounded card
 * behind them. The close button floats outside that column and is placed again on every resize.
 * Pressing it only emits a signal; the static show function connects that signal to the overlay
 * holding the card, then waits for the overlay's result.
 */
#include "shared/widgets/user_profile_card.h"

#include <QCoroFuture>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/close_button.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

namespace {

constexpr int kPaddingTop = 36;
constexpr int kPaddingSide = 24;
constexpr int kPaddingBottom = 28;
constexpr int kAvatarNameGap = 14;
constexpr int kNameDetailGap = 6;
constexpr int kCloseMargin = 8;

}  // namespace

UserProfileCard::UserProfileCard(QString name, std::optional<QString> avatarUrl,
                                 std::optional<QString> deptName, std::optional<QString> roleName,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("userProfileCard"));
    // The avatar is given the raw name, while the label below gets the replacement text when the
    // name is empty.
    avatar_ = new AvatarWidget(name, avatarUrl, kAvatarSize, AvatarShape::circle, this);
    name_ = new ElidedLabel(displayName(name), AppTheme::font(kNameSize, QFont::DemiBold),
                            AppTheme::color(AppTheme::kTextPrimary), Qt::AlignCenter, this);
    name_->setObjectName(QStringLiteral("cardName"));
    detail_ = new ElidedLabel(detailLine(deptName, roleName), AppTheme::font(kDetailSize),
                              AppTheme::color(AppTheme::kTextTertiary), Qt::AlignCenter, this);
    detail_->setObjectName(QStringLiteral("cardDetail"));
    // Kept out of the column layout, so it takes no space from the avatar and name; resizeEvent()
    // positions it.
    close_ = new CloseButton(kCloseIconSize, this);
    close_->setObjectName(QStringLiteral("cardClose"));
    connect(close_, &QAbstractButton::clicked, this, &UserProfileCard::closeRequested);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPaddingSide, kPaddingTop, kPaddingSide, kPaddingBottom);
    column->setSpacing(0);
    column->addWidget(avatar_, 0, Qt::AlignHCenter);
    column->addSpacing(kAvatarNameGap);
    column->addWidget(name_);
    column->addSpacing(kNameDetailGap);
    column->addWidget(detail_);
}

QString UserProfileCard::displayName(const QString& name) {
    return name.isEmpty() ? app::tr(QStringLiteral("meeting.unknownUser")) : name;
}

// A missing part and an empty one are both skipped, so no separator is left hanging: a department
// alone is shown as it is, and with neither the result is an empty string. The department comes
// first when both are there.
QString UserProfileCard::detailLine(const std::optional<QString>& deptName,
                                    const std::optional<QString>& roleName) {
    QStringList parts;
    for (const auto& part : {deptName, roleName}) {
        if (part && !part->isEmpty()) parts.append(*part);
    }
    return parts.join(QString::fromUtf8(kDetailSeparator));
}

void UserProfileCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemePainter::fillRoundedRect(p, QRectF(rect()), kRadius, AppTheme::color(AppTheme::kSurface));
}

void UserProfileCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Measured from the right edge, so it must run again whenever the width changes: on a card 320
    // wide, a button 24 wide lands at x = 288, leaving the 8 pixel margin.
    close_->move(width() - close_->width() - kCloseMargin, kCloseMargin);
    close_->raise();
}

QCoro::Task<void> UserProfileCard::show(QWidget* context, QString name,
                                        std::optional<QString> avatarUrl,
                                        std::optional<QString> deptName,
                                        std::optional<QString> roleName) {
    // Made without a parent, as the overlay created next takes it as its content.
    auto* card = new UserProfileCard(name, avatarUrl, deptName, roleName);
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, card, kWidth, true);
    // The overlay is the receiver, so the connection ends with it and the raw pointer in the
    // lambda is never used after the overlay is gone.
    QObject::connect(card, &UserProfileCard::closeRequested, overlay,
                     [o = overlay.data()] { o->finish(ModalOverlay::kDismissed); });
    overlay->open();
    QFuture<int> finished = overlay->result();
    // The result code is dropped: the card has no answer to give, so every way of closing it ends
    // the wait alike.
    co_await finished;
}

}  // namespace app
