/*
 * Maps message JSON to a value record and derives display text from it for the message itself, for
 * the message it quotes, and for invites, calls and recordings. Those last three keep their
 * details inside the content string, so their getters decode it on each call and return defaults
 * when it does not fit. The strict readers in fromJson can throw on a wrong JSON kind, whereas the
 * content getters fall back quietly.
 */
#include "features/im/models/message_model.h"

#include <QJsonArray>
#include <QJsonValue>
#include <array>
#include <cmath>

#include "core/i18n/i18n.h"
#include "features/im/models/message_content.h"
#include "features/im/models/record_fields.h"
#include "shared/models/json_fields.h"

namespace app {

namespace {

// Each entry keeps its dot, so a name that merely ends in the letters "mp4" does not match.
constexpr std::array kVideoExtensions{".mp4", ".mov", ".avi", ".mkv", ".webm", ".3gp"};

// Invite content keys and their defaults.
constexpr auto kInviteTitle = "title";
constexpr auto kInviteCode = "code";
constexpr auto kInviteHasPassword = "has_password";
constexpr auto kInviteMeetingId = "meeting_id";
constexpr int kDefaultCallType = 1;

// Takes an optional object so that getters can pass a decode result straight in; no object, no
// such key and a non-string value all give an empty string.
QString textMember(const std::optional<QJsonObject>& obj, const char* key) {
    if (!obj) return {};
    const QJsonValue v = obj->value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Folds a missing object, another JSON kind and an out-of-range number into the fallback. Unlike
// numberOr in message_content.cpp, the caller cannot tell these cases from a real value equal to
// the fallback.
qint64 numberMember(const std::optional<QJsonObject>& obj, const char* key, qint64 fallback) {
    if (!obj) return fallback;
    const QJsonValue v = obj->value(QLatin1String(key));
    if (!v.isDouble()) return fallback;
    const double d = std::trunc(v.toDouble());
    return std::isfinite(d) && std::abs(d) < 9.0e15 ? static_cast<qint64>(d) : fallback;
}

}  // namespace

MessageModel MessageModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    MessageModel m;
    m.id = readInt(json, QStringLiteral("id"));
    m.conversationId = readInt(json, QStringLiteral("conversation_id"));
    m.senderId = readInt(json, QStringLiteral("sender_id"));
    m.senderName = readText(json, QStringLiteral("sender_name"));
    m.senderAvatar = readText(json, QStringLiteral("sender_avatar"));
    m.type = static_cast<int>(readInt(json, QStringLiteral("type"), message_type::kText));
    m.content = readText(json, QStringLiteral("content"));
    m.fileUrl = readText(json, QStringLiteral("file_url"));
    m.fileName = readText(json, QStringLiteral("file_name"));
    m.fileSize = readInt(json, QStringLiteral("file_size"));
    m.thumbnailUrl = readText(json, QStringLiteral("thumbnail_url"));
    m.replyToId = readInt(json, QStringLiteral("reply_to_id"));
    m.replySenderName = readText(json, QStringLiteral("reply_sender_name"));
    m.replyContent = readText(json, QStringLiteral("reply_content"));
    // The fallback 0 matches no message type, so replySummary then returns the reply content as it
    // is.
    m.replyMsgType = static_cast<int>(readInt(json, QStringLiteral("reply_msg_type")));
    m.atUsers = record_fields::readIntList(json, QStringLiteral("at_users"));
    // Having a value here is what marks a message as recalled; there is no separate flag.
    m.revokedAt = readDateTime(json, QStringLiteral("revoked_at"));
    if (auto created = readDateTime(json, QStringLiteral("created_at"))) m.createdAt = *created;
    return m;
}

MessageModel MessageModel::copyWith(const Changes& changes) const {
    MessageModel copy = *this;
    if (changes.id) copy.id = *changes.id;
    // The outer optional says whether to change the field and the inner one is the new value, so
    // an outer value holding an empty inner one clears the recall.
    if (changes.revokedAt) copy.revokedAt = *changes.revokedAt;
    if (changes.createdAt) copy.createdAt = *changes.createdAt;
    if (changes.isPending) copy.isPending = *changes.isPending;
    if (changes.sendFailed) copy.sendFailed = *changes.sendFailed;
    return copy;
}

QString MessageModel::displayContent() const {
    using namespace message_type;
    // Checked first so that a recalled message does not show its content, whatever its type.
    if (revokedAt) return tr(QStringLiteral("im.revokedPlaceholder"));
    switch (type) {
        case kImage:
            return tr(QStringLiteral("im.typeImage"));
        case kFile:
            return tr(QStringLiteral("im.typeFileWithName"), {fileName});
        case kVideo:
            return tr(QStringLiteral("im.typeVideo"));
        case kMeetingRecording:
            return tr(QStringLiteral("im.typeRecordingWithName"), {recordingTitle()});
        case kCallRecord:
            return tr(QStringLiteral("im.typeCallWithName"), {callRecordText()});
        case kMeetingInvite:
            return tr(QStringLiteral("im.typeMeetingInvite"), {inviteTitle()});
        default:
            return content;
    }
}

QString MessageModel::replySummary() const {
    using namespace message_type;
    // Chooses by the quoted message's type, not by this message's own. Quoted calls and invites
    // get a plain label without decoding, since their content is JSON and not meant for reading.
    switch (replyMsgType) {
        case kImage:
            return tr(QStringLiteral("im.typeImage"));
        case kFile:
            return tr(QStringLiteral("im.typeFile"));
        case kVideo:
            return tr(QStringLiteral("im.typeVideo"));
        case kMeetingRecording:
            // The first line of a recording's plain-text content is its title; the time on the
            // second line is dropped.
            return tr(QStringLiteral("im.typeRecording"),
                      {message_content::firstLine(replyContent)});
        case kCallRecord:
            return tr(QStringLiteral("im.callRecord"));
        case kMeetingInvite:
            return tr(QStringLiteral("im.meetingInvite"));
        default:
            return replyContent;
    }
}

bool MessageModel::renderAsVideo() const {
    if (type == message_type::kVideo) return true;
    if (type != message_type::kFile) return false;
    // Lower-cased first so that "Clip.MP4" matches ".mp4". Only the end of the name counts, so
    // "clip.mp4.zip" stays a file.
    const QString lower = fileName.toLower();
    for (const char* ext : kVideoExtensions) {
        if (lower.endsWith(QLatin1String(ext))) return true;
    }
    return false;
}

std::optional<QJsonObject> MessageModel::inviteData() const {
    // The type gate keeps a text message that happens to contain JSON from being read as an
    // invite.
    if (type != message_type::kMeetingInvite) return std::nullopt;
    return message_content::decodeObject(content);
}

QString MessageModel::inviteTitle() const {
    // The content is parsed again for each invite getter, so code that needs several values can
    // call inviteData once and read from that.
    return textMember(inviteData(), kInviteTitle);
}

QString MessageModel::inviteCode() const {
    return textMember(inviteData(), kInviteCode);
}

bool MessageModel::inviteHasPassword() const {
    const auto data = inviteData();
    // Only a JSON boolean counts; 1 or "true" reads as no password.
    return data && data->value(QLatin1String(kInviteHasPassword)).toBool(false);
}

qint64 MessageModel::inviteMeetingId() const {
    // 0 means there is no usable meeting id.
    return numberMember(inviteData(), kInviteMeetingId, 0);
}

QString MessageModel::callRecordText() const {
    return message_content::callRecordText(content);
}

// Does not check the message type: content that is not a JSON object gives the default 1, the
// audio type.
int MessageModel::callType() const {
    return static_cast<int>(
        numberMember(message_content::decodeObject(content), "type", kDefaultCallType));
}

std::optional<QJsonObject> MessageModel::recordingData() const {
    // Recording content has two forms, JSON or plain lines, and the leading brace tells them apart
    // before the parser runs.
    if (type != message_type::kMeetingRecording || !content.startsWith(u'{')) return std::nullopt;
    return message_content::decodeObject(content);
}

QString MessageModel::recordingTitle() const {
    const auto data = recordingData();
    // The candidates run from most to least specific. For the plain form "Weekly\n10:00" there is
    // no data, so the first two are empty and "Weekly" is returned.
    for (const QString& candidate :
         {textMember(data, "meeting_title"), textMember(data, "file_name"),
          message_content::firstLine(content)}) {
        if (!candidate.isEmpty()) return candidate;
    }
    return fileName;
}

QString MessageModel::recordingTime() const {
    const qsizetype lineBreak = content.indexOf(u'\n');
    if (lineBreak < 0) return {};
    const qsizetype next = content.indexOf(u'\n', lineBreak + 1);
    // A length of -1 takes the rest of the text. For "Weekly\n10:00\nx" the breaks are at 6 and
    // 12, so 12 - 6 - 1 = 5 characters from position 7 give "10:00".
    return content.mid(lineBreak + 1, next < 0 ? -1 : next - lineBreak - 1).trimmed();
}

}  // namespace app
