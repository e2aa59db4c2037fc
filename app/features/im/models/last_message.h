#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "features/im/models/message_model.h"

namespace app {

// The newest-message preview of a conversation, as the conversation list shows it.
struct LastMessage {
    QString content{};
    QString senderName{};
    std::optional<QDateTime> createdAt{};  // UTC; none when missing or unparsable
    int type = message_type::kText;
    QString fileName{};
    bool revoked = false;
    // The message's id when the preview came from a live message; 0 from the server's list, which
    // names no id.
    qint64 messageId = 0;

    // Throws JsonFormatError when a member has the wrong JSON kind.
    static LastMessage fromJson(const QJsonObject& json);

    // The only change made to a preview: marking it recalled. Every other field is copied.
    LastMessage copyWith(std::optional<bool> revoked = std::nullopt) const;

    // The preview line (translated type labels, the recall placeholder, or the content).
    QString displayText() const;
    // The invite's title, or the "im.meetingInvite" text when there is none.
    QString inviteTitle() const;
    // The call-record text of the trimmed content.
    QString callSummary() const;
};

}  // namespace app
