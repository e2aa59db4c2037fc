#pragma once

#include <QWidget>

#include "features/im/models/conversation_member_model.h"

class QLabel;

namespace app {

// One member in the group settings: avatar, display name and the role badge (highlighted for the
// owner; none for plain members).
class GroupSettingsMemberRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kAvatarSize = 36;
    static constexpr QRgb kOwnerBadgeBackground = 0xFFFFF4E0;
    static constexpr QRgb kOwnerBadgeText = 0xFFE6A23C;
    static constexpr QRgb kBadgeBackground = 0xFFE8F0FF;

    explicit GroupSettingsMemberRow(const ConversationMemberModel& member,
                                    QWidget* parent = nullptr);

    const ConversationMemberModel& member() const { return member_; }
    // The badge's text; empty when the row shows none.
    QString badgeText() const;

private:
    ConversationMemberModel member_;
    QLabel* badge_ = nullptr;
};

}  // namespace app
