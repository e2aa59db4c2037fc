/*
 * Builds the dark column and keeps it in step with the model it is given. setModel creates new
 * tiles only when the list of branches changes and otherwise updates those it has. Taps on the
 * avatar, a tile or the settings button leave as signals, so the bar itself neither navigates nor
 * changes its selection. The avatar has no tap signal connected here, so an event filter turns its
 * mouse and key events into one.
 */
#include "core/shell/side_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/shell/side_bar_item.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/keyboard_tap.h"

namespace app {

SideBar::SideBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sideBar"));
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, kTopMargin, 0, kBottomMargin);
    layout->setSpacing(0);

    avatar_ = new AvatarWidget(QString(), std::nullopt, kAvatarSize, AvatarShape::circle, this);
    avatar_->setCursor(Qt::PointingHandCursor);
    // The avatar must be able to take focus for the key handling in eventFilter and the ring in
    // paintEvent to come into play.
    avatar_->setFocusPolicy(Qt::StrongFocus);
    avatar_->installEventFilter(this);
    layout->addWidget(avatar_, 0, Qt::AlignHCenter);
    layout->addSpacing(kAvatarGap);

    // The tiles have a layout of their own, so rebuildItems can replace them without disturbing
    // the avatar above or the settings button below.
    itemsLayout_ = new QVBoxLayout;
    itemsLayout_->setSpacing(kItemSpacing);
    itemsLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(itemsLayout_);
    // Takes the spare height and so holds the settings button at the bottom.
    layout->addStretch();

    settings_ = new SideBarItem(GlyphPainter::Glyph::gear, QString::fromUtf8(kSettingsLabel), this);
    settings_->setObjectName(QStringLiteral("sideBarSettings"));
    connect(settings_, &SideBarItem::tapped, this, &SideBar::settingsTapped);
    layout->addWidget(settings_, 0, Qt::AlignHCenter);
}

void SideBar::setModel(const Model& model) {
    avatar_->setName(model.displayName);
    avatar_->setUrl(model.avatarUrl);
    settings_->setTooltipText(app::tr(QStringLiteral("profile.title")));

    const std::vector<shell::NavEntry> tiles = shell::sidebarEntries(model.entries);
    std::vector<int> branches;
    for (const shell::NavEntry& entry : tiles) branches.push_back(entry.branchIndex);
    // Only a change in the branches or their order costs new widgets. A new label, count or
    // selection keeps the tiles, and with them the focus and a running tooltip delay.
    if (branches != branches_) rebuildItems(tiles);

    for (size_t i = 0; i < tiles.size(); ++i) {
        // From here items_ and tiles have the same length and order, so one index serves both.
        SideBarItem* item = items_[i];
        item->setLabel(tiles[i].item.label);
        // With the profile as current branch no tile matches and none is selected.
        item->setSelected(model.currentIndex == tiles[i].branchIndex);
        item->setBadgeCount(shell::badgeCountFor(tiles[i].branchIndex, model.unreadCount));
    }
}

void SideBar::rebuildItems(const std::vector<shell::NavEntry>& tiles) {
    // Deleting a widget also takes it out of its layout and its parent, so only the two lists are
    // left to clear.
    for (SideBarItem* item : items_) delete item;
    items_.clear();
    branches_.clear();
    for (const shell::NavEntry& entry : tiles) {
        auto* item = new SideBarItem(entry.item.icon, entry.item.label, this);
        item->setObjectName(QStringLiteral("sideBarItem%1").arg(entry.branchIndex));
        // The lambda captures a copy, as the entry is gone by the time of a tap.
        const int branch = entry.branchIndex;
        connect(item, &SideBarItem::tapped, this, [this, branch] { emit selected(branch); });
        itemsLayout_->addWidget(item, 0, Qt::AlignHCenter);
        items_.push_back(item);
        branches_.push_back(branch);
    }
    // Tab follows the column from the top: the avatar, the tiles, then the settings button.
    QWidget* previous = avatar_;
    for (SideBarItem* item : items_) {
        setTabOrder(previous, item);
        previous = item;
    }
    setTabOrder(previous, settings_);
}

bool SideBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != avatar_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) emit avatarTapped();
            // The release is consumed for every button, but only the left one counts as a tap.
            return true;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Other keys and repeats go on to the base class, so Tab still moves the focus.
            if (!KeyboardTap::isTapKey(*key) || key->isAutoRepeat()) break;
            emit avatarTapped();
            return true;
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            update();  // the avatar's focus ring is drawn around it, on the bar
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void SideBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::color(kBackground));
    if (avatar_->hasFocus()) {
        const qreal ring = KeyboardTap::kFrameInset + KeyboardTap::kFrameWidth;
        // The ring lies outside the avatar's geometry, where the avatar cannot paint. With the
        // avatar square, half the width as radius makes it a circle.
        const QRectF around =
            QRectF(avatar_->geometry()).adjusted(-2 * ring, -2 * ring, 2 * ring, 2 * ring);
        KeyboardTap::paintFrame(painter, around, around.width() / 2,
                                QColor::fromRgba(KeyboardTap::kLightFrameColor));
    }
}

}  // namespace app
