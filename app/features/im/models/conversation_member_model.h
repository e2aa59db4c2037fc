#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace app {

// Member roles, as numbers on the wire.
namespace member_role {
inline constexpr int kOwner = 1;
inline constexpr int kManager = 2;
inline constexpr int kMember = 3;
}  // namespace member_role

// One member of a conversation, with the member's read position.
struct ConversationMemberModel {
    qint64 id = 0;  // membership id
    qint64 conversationId = 0;
    qint64 userId = 0;
    int role = member_role::kMember;
    QString nickname{};  // the name inside this conversation
    QDateTime joinedAt = QDateTime::currentDateTimeUtc();
    int muted = 0;
    qint64 lastReadMsgId = 0;
    QString userName{};
    QString userAvatar{};
    QString phone{};
    QString deptName{};

    // Throws JsonFormatError when a member has the wrong JSON kind. Some fields fall back from the
    // flat key to the nested "user" object, others the other way round; the first value found wins.
    static ConversationMemberModel fromJson(const QJsonObject& json);

    // The nickname when there is one, else the user name (which may be empty too).
    QString displayName() const { return nickname.isEmpty() ? userName : nickname; }
};

}  // namespace app
