#pragma once

#include <QCoroTask>
#include <QWidget>

#include "features/contact/models/contact_user_model.h"

namespace engine {
class ProviderContainer;
}

namespace app {

class ActionButton;
class ChatSnackBar;

// The wide layout's details of one directory user, with "send message" (opens the one-to-one
// chat in the messages branch) and "video call".
class ContactDetailPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 80;
    static constexpr int kFailureNoticeMs = 3000;
    static constexpr auto kDetailSeparator = " \u00B7 ";

    ContactDetailPanel(engine::ProviderContainer& container, ContactUserModel user,
                       QWidget* parent = nullptr);

    const ContactUserModel& user() const { return user_; }
    ActionButton* sendMessageButton() const { return sendMessage_; }
    ActionButton* videoCallButton() const { return videoCall_; }
    QString lastNotice() const;

    // The department and role names that are not empty, joined by " · ".
    static QString detailLine(const ContactUserModel& user);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> sendMessage();
    void videoCall();

    engine::ProviderContainer& container_;
    ContactUserModel user_;
    ActionButton* sendMessage_ = nullptr;
    ActionButton* videoCall_ = nullptr;
    ChatSnackBar* notice_ = nullptr;
};

}  // namespace app
