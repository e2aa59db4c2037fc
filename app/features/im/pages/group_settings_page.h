#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "features/im/models/conversation_member_model.h"
#include "features/im/models/conversation_model.h"
#include "features/im/pages/group_settings_rights.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace engine {
class ProviderContainer;
}

namespace app {

class GroupSettingsHeaderCard;
class GroupSettingsMuteToggle;

// One group's settings: name, avatar and member count, the members with their roles, renaming and
// mute-all for owners and managers, and leaving (or, for the owner, dissolving) the group. The
// rights come from the member list loaded when the screen opens. It closes with true after the
// user left or dissolved the group; the back button closes it with nothing.
class GroupSettingsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoticeMs = 2500;

    GroupSettingsPage(engine::ProviderContainer& container, ConversationModel conversation,
                      QWidget* parent = nullptr);
    ~GroupSettingsPage() override;

    // How the screen closes; the default pops the root navigator when this page is on top.
    void setCloseHandler(std::function<void(const QVariant& result)> close);

    bool isLoading() const { return loading_; }
    const QList<ConversationMemberModel>& members() const { return members_; }
    bool muteAll() const { return muteAll_; }
    const ConversationModel& conversation() const { return conv_; }
    GroupSettingsRights rights() const;
    QString lastNoticeText() const { return lastNotice_; }

    QCoro::Task<void> loadMembers();
    QCoro::Task<void> editGroupName();
    QCoro::Task<void> toggleMuteAll(bool value);
    QCoro::Task<void> leaveGroup();
    QCoro::Task<void> dissolveGroup();

    GroupSettingsHeaderCard* headerCard() const { return card_; }
    // Null while the user may not mute everyone.
    GroupSettingsMuteToggle* muteToggle() const { return mute_; }
    QPushButton* leaveButton() const { return leave_; }
    // Shown while the last member request failed; null otherwise.
    QPushButton* retryMembersButton() const { return retryMembers_; }

private:
    qint64 currentUserId() const;
    void render();
    void notify(const QString& text, QRgb color);
    // The refusal text, and the failure's own text when the request did not get an answer.
    void notifyFailure(const QString& refusal, const std::exception_ptr& failure);
    void close(const QVariant& result);
    // Asks, then leaves or dissolves, and closes with true when the server agreed.
    QCoro::Task<void> confirmAndQuit(QString title, QString content, QString confirmText,
                                     bool dissolve);

    engine::ProviderContainer& container_;
    ConversationModel conv_;
    bool loading_ = true;
    // The last member request failed: the rights are only a plain member's until a retry.
    bool membersFailed_ = false;
    QList<ConversationMemberModel> members_;
    bool muteAll_ = false;
    QString lastNotice_;
    std::function<void(const QVariant&)> close_;

    QStackedWidget* body_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    GroupSettingsHeaderCard* card_ = nullptr;
    QLabel* sectionTitle_ = nullptr;
    QWidget* memberCard_ = nullptr;
    GroupSettingsMuteToggle* mute_ = nullptr;
    QPushButton* leave_ = nullptr;
    QPushButton* retryMembers_ = nullptr;
};

}  // namespace app
