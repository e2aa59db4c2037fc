/*
 * Turns a server conversation into a value record and derives what a list row needs from it,
 * namely whether it is a group and which title to show. The title falls from the name to a
 * member-count label and then to a fixed label, and the middle step depends on the group test.
 */
#include "features/im/models/conversation_model.h"

#include "features/im/models/record_fields.h"
#include "shared/models/json_fields.h"

namespace app {

namespace {
// A conversation of type 0 is a group only with more members than a one-to-one chat has.
constexpr int kDirectMemberCount = 2;
}  // namespace

ConversationModel ConversationModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    ConversationModel c;
    c.id = readInt(json, QStringLiteral("id"));
    c.type = static_cast<int>(readInt(json, QStringLiteral("type"), conversation_type::kDirect));
    c.name = readText(json, QStringLiteral("name"));
    c.avatarUrl = readText(json, QStringLiteral("avatar_url"));
    c.ownerId = readInt(json, QStringLiteral("owner_id"));
    c.muteAll = static_cast<int>(readInt(json, QStringLiteral("mute_all")));
    c.memberCount = static_cast<int>(readInt(json, QStringLiteral("member_count")));
    c.meetingId = readInt(json, QStringLiteral("meeting_id"));
    // An absent preview leaves lastMsg empty, which is distinct from a preview whose fields are
    // blank.
    if (auto last = readObject(json, QStringLiteral("last_msg")))
        c.lastMsg = LastMessage::fromJson(*last);
    c.unreadCount = static_cast<int>(readInt(json, QStringLiteral("unread_count")));
    c.lastReadMsgId = readInt(json, QStringLiteral("last_read_msg_id"));
    // Either key alone raises the flag, and only a literal true counts.
    c.hasAt = record_fields::isTrue(json, QStringLiteral("has_at")) ||
              record_fields::isTrue(json, QStringLiteral("at_unread"));
    return c;
}

ConversationModel ConversationModel::copyWith(const Changes& changes) const {
    ConversationModel copy = *this;
    // The test is on presence, not on the value, so an unread count of 0 or a false hasAt is
    // applied like any other change.
    if (changes.name) copy.name = *changes.name;
    if (changes.lastMsg) copy.lastMsg = *changes.lastMsg;
    if (changes.unreadCount) copy.unreadCount = *changes.unreadCount;
    if (changes.hasAt) copy.hasAt = *changes.hasAt;
    return copy;
}

bool ConversationModel::isGroup() const {
    using namespace conversation_type;
    // With type 0, two members make a direct chat and three make a group. A type 3 record with a
    // non-zero meeting id is not a group.
    return type == kGroup || (type == kMeetingChat && meetingId == 0) ||
           (type == kUnspecified && memberCount > kDirectMemberCount);
}

QString ConversationModel::displayName() const {
    // Trimming serves the test only; a name with outer spaces is returned unchanged.
    if (!name.trimmed().isEmpty()) return name;
    if (isGroup())
        return QStringLiteral("群聊（") + QString::number(memberCount) + QStringLiteral(" 成员）");
    return QStringLiteral("未命名会话");
}

}  // namespace app
