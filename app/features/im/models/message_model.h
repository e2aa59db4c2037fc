#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace app {

// Message types, as numbers on the wire and in the cache.
namespace message_type {
inline constexpr int kText = 1;
inline constexpr int kImage = 2;
inline constexpr int kFile = 3;
inline constexpr int kSystemNotice = 4;
inline constexpr int kVideo = 5;
inline constexpr int kMeetingRecording =
    6;                                    // content: {"meeting_title","file_name"} or "title\nwhen"
inline constexpr int kCallRecord = 7;     // content: {"type","status","duration"}
inline constexpr int kMeetingInvite = 8;  // content: {"title","code","has_password","meeting_id"}
}  // namespace message_type

// One chat message: as the server reports it (history, "message.new", cache rows), or an optimistic
// message this client added (negative local id, pending) that the server has not echoed yet. Built
// field by field with designated initialisers, or by fromJson; copied, never changed in place once
// shared. Times are UTC instants.
struct MessageModel {
    // What copyWith can replace; unset members keep their value.
    struct Changes {
        std::optional<qint64> id{};
        std::optional<std::optional<QDateTime>> revokedAt{};
        std::optional<QDateTime> createdAt{};
        std::optional<bool> isPending{};
        std::optional<bool> sendFailed{};
    };

    qint64 id = 0;
    qint64 conversationId = 0;
    qint64 senderId = 0;
    QString senderName{};
    QString senderAvatar{};
    int type = message_type::kText;
    QString content{};
    QString fileUrl{};
    QString fileName{};
    qint64 fileSize = 0;
    QString thumbnailUrl{};
    qint64 replyToId = 0;  // 0: no quote
    QString replySenderName{};
    QString replyContent{};
    int replyMsgType = 0;  // 0: none
    QList<qint64> atUsers{};
    std::optional<QDateTime> revokedAt{};
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    // Local only: never read from the server nor stored in the cache.
    bool isPending = false;
    bool sendFailed = false;

    // Throws JsonFormatError when a member has the wrong JSON kind. A "created_at" that is missing
    // or does not parse gives the current time; a "revoked_at" that does not parse gives none.
    static MessageModel fromJson(const QJsonObject& json);

    MessageModel copyWith(const Changes& changes) const;

    // One line for quotes, history search and read details.
    QString displayContent() const;
    // The quoted message's text, by replyMsgType.
    QString replySummary() const;
    // Videos, and files whose name ends in a video extension.
    bool renderAsVideo() const;

    // Meeting invite (type 8 only); getters give the defaults when there is no invite data.
    std::optional<QJsonObject> inviteData() const;
    QString inviteTitle() const;
    QString inviteCode() const;
    bool inviteHasPassword() const;
    qint64 inviteMeetingId() const;

    // Call record.
    QString callRecordText() const;
    int callType() const;

    // Meeting recording (type 6).
    std::optional<QJsonObject> recordingData() const;
    QString recordingTitle() const;
    QString recordingTime() const;
};

}  // namespace app
