#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/shell/shell_rules.h"

class QVBoxLayout;

namespace app {

class AvatarWidget;
class SideBarItem;

// The wide layout's dark column: the user's avatar at the top, one tile per navigation entry
// (the profile excepted) and the settings button at the bottom.
class SideBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 64;
    static constexpr int kTopMargin = 16;
    static constexpr int kBottomMargin = 16;
    static constexpr int kAvatarSize = 44;
    static constexpr int kAvatarGap = 20;
    static constexpr int kItemSpacing = 8;
    static constexpr QRgb kBackground = 0xFF1B2531;
    static constexpr auto kSettingsLabel = "\u8BBE\u7F6E";  // fixed, not translated

    struct Model {
        int currentIndex = 0;
        std::vector<shell::NavEntry> entries;  // all visible entries; the profile is left out here
        int unreadCount = 0;
        QString displayName;
        std::optional<QString> avatarUrl;
    };

    explicit SideBar(QWidget* parent = nullptr);

    void setModel(const Model& model);

    AvatarWidget* avatar() const { return avatar_; }
    const std::vector<SideBarItem*>& items() const { return items_; }
    SideBarItem* settingsButton() const { return settings_; }
    // The branch each tile selects, in tile order.
    const std::vector<int>& itemBranches() const { return branches_; }

signals:
    void selected(int branchIndex);
    void avatarTapped();
    void settingsTapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildItems(const std::vector<shell::NavEntry>& tiles);

    AvatarWidget* avatar_;
    QVBoxLayout* itemsLayout_;
    std::vector<SideBarItem*> items_;
    std::vector<int> branches_;
    SideBarItem* settings_;
};

}  // namespace app
