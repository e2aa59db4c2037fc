#pragma once

#include <QWidget>

#include "features/meeting/models/participant_model.h"

class QLabel;

namespace app {

class DrawerActionButton;

// One row of the meeting drawer's participant list: avatar, name, role, microphone and, for the
// host, the buttons for the row's member.
class ParticipantTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 36;
    static constexpr int kMicSize = 18;
    static constexpr int kHeight = 56;
    static constexpr int kNameSize = 14;
    static constexpr QRgb kApproveText = 0xFF1B5E20, kApproveBackground = 0xFFE8F5E9;
    static constexpr QRgb kMuteText = 0xFF616161, kMuteBackground = 0xFFF0F0F0;
    static constexpr QRgb kRemoveText = 0xFFC62828, kRemoveBackground = 0xFFFFEBEE;

    // |privateChat|: whether a double click on the row asks for a private chat.
    ParticipantTile(const ParticipantModel& participant, bool isMe, bool viewerIsHost,
                    bool privateChat, QWidget* parent = nullptr);

    const ParticipantModel& participant() const { return participant_; }
    bool isMe() const { return isMe_; }
    // For tests: the shown buttons, null when absent.
    DrawerActionButton* approveButton() const { return approve_; }
    DrawerActionButton* muteButton() const { return mute_; }
    DrawerActionButton* removeButton() const { return remove_; }
    QLabel* nameLabel() const { return name_; }

signals:
    void approveTapped(qint64 userId);
    void muteTapped(qint64 userId);
    void removeTapped(qint64 userId, const QString& name);
    void privateChatRequested(const ParticipantModel& participant);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideName();

    ParticipantModel participant_;
    bool isMe_;
    bool privateChat_;
    QString fullName_;
    QLabel* name_ = nullptr;
    DrawerActionButton* approve_ = nullptr;
    DrawerActionButton* mute_ = nullptr;
    DrawerActionButton* remove_ = nullptr;
};

}  // namespace app
