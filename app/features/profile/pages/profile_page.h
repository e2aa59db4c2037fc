#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <vector>

#include "engine/state/consumer_widget.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace app {

class ProfileAvatar;
class ProfileSettingItem;

// The "me" tab: the user card, the settings groups, version and update entries and sign-out. From
// a window 720 px wide it shows a navigation rail at the left instead of the title bar. It keeps
// no state of its own: it follows the signed-in user and the language.
class ProfilePage : public engine::ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int kRailWidth = 720;  // window widths from here on show the rail
    static constexpr int kRailMinWidth = 80;
    static constexpr int kMaxContentWidth = 640;
    static constexpr QRgb kLogoutColor = 0xFFF56C6C;

    // The entries of the first group, then the second, in display order.
    enum Entry {
        kRecordings,
        kDeviceTest,
        kNotifications,
        kLanguage,
        kPrivacy,
        kLockPassword,
        kClearChatHistory,
        kVersion,
        kCheckUpdate,
        kEntryCount,
    };

    // The program's version text as the build gives it ("4.0.11+86"); empty when unknown.
    using VersionSource = std::function<QString()>;

    explicit ProfilePage(engine::ProviderContainer& container, VersionSource versionSource = {},
                         QWidget* parent = nullptr);

    // The rail's action for destination |index|; the rail itself always stays on 0.
    void railNavigate(int index);
    void tap(Entry entry);
    void showLanguagePicker();
    QCoro::Task<void> logout();
    QCoro::Task<void> showAbout();

    bool showsRail() const;
    ProfileSettingItem* entry(Entry e) const { return entries_.at(e); }
    QWidget* card() const { return card_; }
    ProfileAvatar* avatar() const { return avatar_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* organisationLabel() const { return organisation_; }
    QPushButton* logoutButton() const { return logout_; }
    QWidget* titleBar() const { return titleBar_; }
    QWidget* rail() const { return rail_; }
    QToolButton* railButton(int index) const { return railButtons_.at(index); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildRail();
    QWidget* buildContent();
    void applyTexts();
    void applyUser();
    void applyLayout();
    void push(QWidget* page);

    VersionSource versionSource_;
    QString version_;
    QWidget* titleBar_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* rail_ = nullptr;
    QWidget* railLine_ = nullptr;
    std::vector<QToolButton*> railButtons_;
    QWidget* card_ = nullptr;
    ProfileAvatar* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* organisation_ = nullptr;
    std::vector<ProfileSettingItem*> entries_;
    QPushButton* logout_ = nullptr;
};

}  // namespace app
