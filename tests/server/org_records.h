/*
 * Holds the value types that OrgStore owns and RecordJson turns into JSON. Records refer to one
 * another by numeric id, not by pointer, and 0 stands for no reference, so a copied record stays
 * meaningful by itself. Lookups by id belong to the store; the logic here is limited to finding a
 * member in a conversation and telling whether a message is revoked.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>

// Plain records of the organisation the test server keeps in memory.
namespace testserver {

namespace message_type {
// These numbers go out unchanged as "type" in the message JSON, so renumbering them changes what
// clients receive.
inline constexpr int kText = 1;
inline constexpr int kImage = 2;
inline constexpr int kFile = 3;
inline constexpr int kSystemNotice = 4;
inline constexpr int kVideo = 5;
inline constexpr int kRecordingCard = 6;
inline constexpr int kCallRecord = 7;
inline constexpr int kMeetingInvite = 8;
}  // namespace message_type

namespace conversation_type {
inline constexpr int kDirect = 1;
inline constexpr int kGroup = 2;
inline constexpr int kMeetingChat = 3;
}  // namespace conversation_type

namespace member_role {
inline constexpr int kOwner = 1;
inline constexpr int kManager = 2;
inline constexpr int kMember = 3;
}  // namespace member_role

struct User {
    qint64 id = 0;
    QString username;
    QString name;
    QString phone;
    QString avatarUrl;
    qint64 deptId = 0;
    qint64 roleId = 0;
    QString language;
    int status = 1;
    QDateTime lastLoginAt;
    QByteArray passwordSalt;
    QByteArray passwordHash;  // PBKDF2 of the password; the password itself is never kept
};

struct Department {
    qint64 id = 0;
    QString name;
    qint64 parentId = 0;  // 0 for a root
    int sort = 0;
};

struct Role {
    qint64 id = 0;
    QString name;
};

// One user's state inside one conversation. Everything up to lastReadMsgId counts as read, so a
// single id replaces a flag per message.
struct Member {
    qint64 userId = 0;
    int role = member_role::kMember;
    QString nickname;
    QDateTime joinedAt;
    bool muted = false;
    qint64 lastReadMsgId = 0;
    bool hidden = false;  // deleted "for me" until the next message arrives
};

struct Conversation {
    qint64 id = 0;
    int type = conversation_type::kGroup;
    QString name;
    QString avatarUrl;
    qint64 ownerId = 0;
    bool muteAll = false;
    qint64 meetingId = 0;
    QDateTime createdAt;
    QList<Member> members;

    // The pointer refers into members, so adding or removing a member may invalidate it. A user
    // outside the conversation gives nullptr.
    Member* member(qint64 userId) {
        auto it = std::find_if(members.begin(), members.end(),
                               [userId](const Member& m) { return m.userId == userId; });
        return it == members.end() ? nullptr : &*it;
    }
    const Member* member(qint64 userId) const {
        return const_cast<Conversation*>(this)->member(userId);
    }
    QList<qint64> memberIds() const {
        QList<qint64> ids;
        for (const Member& m : members) ids.append(m.userId);
        return ids;
    }
};

// A revoked message can still hold its text here; RecordJson blanks the content when it writes one
// out.
struct Message {
    qint64 id = 0;
    qint64 conversationId = 0;
    qint64 senderId = 0;  // 0 for a system notice
    int type = message_type::kText;
    QString content;
    QString fileUrl;
    QString fileName;
    qint64 fileSize = 0;
    QString thumbnailUrl;
    qint64 replyToId = 0;
    QList<qint64> atUsers;
    QDateTime revokedAt;  // invalid while not revoked
    QDateTime createdAt;

    bool isRevoked() const { return revokedAt.isValid(); }
};

struct StoredFile {
    qint64 id = 0;
    QString name;
    QByteArray contentType;
    QByteArray bytes;
};

}  // namespace testserver
