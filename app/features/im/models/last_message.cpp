/*
 * Reads the newest-message preview of a conversation and turns it into one line of text. Recall
 * outranks the type, and the type then decides whether the content is shown as it is, decoded for
 * a title or call summary, or replaced by a translated label.
 */
#include "features/im/models/last_message.h"

#include "core/i18n/i18n.h"
#include "features/im/models/message_content.h"
#include "features/im/models/record_fields.h"
#include "shared/models/json_fields.h"

namespace app {

LastMessage LastMessage::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    LastMessage m;
    m.content = readText(json, QStringLiteral("content"));
    m.senderName = readText(json, QStringLiteral("sender_name"));
    m.createdAt = readDateTime(json, QStringLiteral("created_at"));
    // An absent type reads as text, so displayText shows the content itself.
    m.type = static_cast<int>(readInt(json, QStringLiteral("type"), message_type::kText));
    m.fileName = readText(json, QStringLiteral("file_name"));
    m.revoked = record_fields::isTrue(json, QStringLiteral("revoked"));
    return m;
}

LastMessage LastMessage::copyWith(std::optional<bool> revoked) const {
    LastMessage copy = *this;
    if (revoked) copy.revoked = *revoked;
    return copy;
}

QString LastMessage::displayText() const {
    using namespace message_type;
    // Tested before the type so that a recalled message of whatever kind hides its content and
    // file name.
    if (revoked) return tr(QStringLiteral("im.revokedPlaceholder"));
    switch (type) {
        case kCallRecord:
            return tr(QStringLiteral("im.typeCall"), {callSummary()});
        case kMeetingRecording: {
            // Content "Weekly\n10:00" shows "Weekly"; when the first line is empty the file name
            // stands in.
            const QString line = message_content::firstLine(content);
            return tr(QStringLiteral("im.typeRecording"), {line.isEmpty() ? fileName : line});
        }
        case kMeetingInvite:
            return tr(QStringLiteral("im.typeMeetingInvite"), {inviteTitle()});
        case kFile:
            return fileName.isEmpty() ? tr(QStringLiteral("im.typeFile"))
                                      : tr(QStringLiteral("im.typeFileWithName"), {fileName});
        case kImage:
            return tr(QStringLiteral("im.typeImage"));
        case kVideo:
            return tr(QStringLiteral("im.typeVideo"));
        default:
            return content;
    }
}

QString LastMessage::inviteTitle() const {
    if (const auto invite = message_content::decodeObject(content)) {
        const QJsonValue title = invite->value(QLatin1String("title"));
        // A title that is empty or not a string falls through to the generic label instead of
        // throwing as the fromJson readers do.
        if (title.isString() && !title.toString().isEmpty()) return title.toString();
    }
    return tr(QStringLiteral("im.meetingInvite"));
}

QString LastMessage::callSummary() const {
    // Trimmed because the shared function looks for "{" as the very first character, and a leading
    // space would give the generic text.
    return message_content::callRecordText(content.trimmed());
}

}  // namespace app
