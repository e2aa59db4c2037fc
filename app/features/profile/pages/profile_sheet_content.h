#pragma once

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <vector>

#include "engine/state/consumer_widget.h"
#include "features/profile/widgets/sheet_menu_item.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace app {

class AvatarWidget;
class SheetItem;
class SheetPageStack;

// The wide layout's profile sheet, filling the window: on the left the user card, the settings
// menu, sign-out and the version; on the right a page area of its own where the chosen settings
// pages stack. Escape closes it like the close button.
class ProfileSheetContent : public engine::ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int kLeftPanelWidth = 380;
    static constexpr int kAvatarSize = 52;
    static constexpr int kMenuDividerIndent = 52;
    static constexpr int kPanelPadding = 20;
    static constexpr int kHeaderTitleSize = 18;
    static constexpr int kNameSize = 16;
    static constexpr int kDetailSize = 12;
    static constexpr int kFooterSize = 12;
    static constexpr int kLogoutHeight = 40;

    // The menu ids, in display order.
    enum MenuId {
        kEditProfile = 0,
        kRecordings = 1,
        kDeviceTest = 2,
        kNotifications = 3,
        kPrivacy = 4,
        kLockPassword = 5,
        kLanguage = 6,
        kGeneral = 9,
        kClearChatHistory = 10,
        kVersion = 7,
        kCheckUpdate = 8,
    };

    // The program's version text as the build gives it ("4.0.11+86"); empty when unknown.
    using VersionSource = std::function<QString()>;

    ProfileSheetContent(engine::ProviderContainer& container, std::function<void()> onClose,
                        VersionSource versionSource = {}, QWidget* parent = nullptr);

    // Shows |page| in the right panel, on top of the pages already there.
    void pushPage(QWidget* page);

    // The version without its build number ("" until known).
    const QString& version() const { return version_; }
    int selectedId() const { return selectedId_; }
    const std::vector<SheetItem*>& menuRows() const { return rows_; }
    SheetItem* menuRow(int id) const;
    SheetPageStack* pageStack() const { return stack_; }
    QWidget* userCard() const { return userCard_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* logoutButton() const { return logout_; }
    QLabel* footerLabel() const { return footer_; }

    // Asks for confirmation, then closes the sheet and signs out.
    QCoro::Task<void> logout();
    // The about dialog: the product, its version and build, and one paragraph.
    QCoro::Task<void> showAbout();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildLeftPanel();
    std::vector<SheetMenuItem> menuItems();
    void tap(int id);
    void applyTexts();
    void applyUser();
    void readVersion();
    QString currentLanguageLabel();

    std::function<void()> onClose_;
    VersionSource versionSource_;
    QString version_;
    int selectedId_ = -1;

    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QWidget* userCard_ = nullptr;
    AvatarWidget* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* detail_ = nullptr;
    QVBoxLayout* menuLayout_ = nullptr;
    std::vector<SheetItem*> rows_;
    QPushButton* logout_ = nullptr;
    QLabel* footer_ = nullptr;
    SheetPageStack* stack_ = nullptr;
};

}  // namespace app
