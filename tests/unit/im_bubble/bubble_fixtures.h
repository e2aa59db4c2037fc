/*
 * Builds the messages that the bubble tests share, each made by message() and then given the
 * fields of its type. Ids, senders, texts and times are fixed by the arguments or by constants, so
 * drawn rows and expected paths repeat from run to run.
 */
#pragma once

#include <QDateTime>
#include <QString>

#include "features/im/models/message_model.h"

namespace app::bubble_testing {

inline constexpr qint64 kMe = 1;
inline constexpr qint64 kOther = 2;

// Built as local time and then converted, so a bubble showing local time reads 09:05 in whatever
// zone the test runs.
inline QDateTime fixedTime(int minute = 5) {
    return QDateTime(QDate(2024, 5, 20), QTime(9, minute), Qt::LocalTime).toUTC();
}

inline MessageModel message(qint64 id, int type, qint64 sender, QString content = {}) {
    MessageModel m;
    m.id = id;
    m.conversationId = 7;
    m.senderId = sender;
    // The name follows from the sender: kMe gives "Me", and any other id gives "Alice".
    m.senderName = sender == kMe ? QStringLiteral("Me") : QStringLiteral("Alice");
    m.type = type;
    m.content = std::move(content);
    m.createdAt = fixedTime();
    return m;
}

inline MessageModel text(qint64 id, qint64 sender, QString content) {
    return message(id, message_type::kText, sender, std::move(content));
}

inline MessageModel file(qint64 id, qint64 sender, QString name, qint64 size) {
    MessageModel m = message(id, message_type::kFile, sender);
    m.fileName = std::move(name);
    m.fileSize = size;
    // Uses m.fileName because name has already been moved from. Two files of the same name
    // therefore share an address unless a test sets its own.
    m.fileUrl = QStringLiteral("/uploads/") + m.fileName;
    return m;
}

inline MessageModel image(qint64 id, qint64 sender, QString url = QStringLiteral("/uploads/a.png")) {
    MessageModel m = message(id, message_type::kImage, sender);
    m.fileUrl = std::move(url);
    return m;
}

inline MessageModel invite(qint64 id, qint64 sender) {
    return message(id, message_type::kMeetingInvite, sender,
                   QStringLiteral(R"({"title":"Weekly sync","code":"123456789","meeting_id":9})"));
}

// The call type goes into the JSON content in place of %1; status and duration stay fixed.
inline MessageModel callRecord(qint64 id, qint64 sender, int callType) {
    return message(id, message_type::kCallRecord, sender,
                   QStringLiteral(R"({"type":%1,"status":1,"duration":75})").arg(callType));
}

inline MessageModel recording(qint64 id, qint64 sender) {
    MessageModel m = message(id, message_type::kMeetingRecording, sender,
                             QStringLiteral(R"({"meeting_title":"Design review","file_name":"r.mp4"})"));
    // The address is set apart from the JSON content, which holds the titles and the file name.
    m.fileUrl = QStringLiteral("/recordings/r.mp4");
    return m;
}

inline MessageModel video(qint64 id, qint64 sender) {
    MessageModel m = message(id, message_type::kVideo, sender);
    m.fileUrl = QStringLiteral("/uploads/clip.mp4");
    m.fileName = QStringLiteral("clip.mp4");
    return m;
}

}  // namespace app::bubble_testing
