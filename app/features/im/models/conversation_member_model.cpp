/*
 * Builds a member record from JSON that can carry the person's details flat, in a nested "user"
 * object, or both. The nested object is read once up front, and later fields choose between the
 * two shapes by presence alone, so an empty string counts as a value and stops the search. Name
 * and avatar try the flat key first, while phone and department try the nested object first.
 */
#include "features/im/models/conversation_member_model.h"

#include <optional>

#include "features/im/models/record_fields.h"
#include "shared/models/json_fields.h"

namespace app {

namespace {

using json_fields::readText;
using record_fields::isPresent;

// The first source that holds a value wins; a later source is read (and kind-checked) only when the
// earlier ones are absent or null.
QString firstText(const QJsonObject& a, const QString& aKey, const std::optional<QJsonObject>& b,
                  const QString& bKey) {
    if (isPresent(a, aKey)) return readText(a, aKey);
    return b ? readText(*b, bKey) : QString();
}

}  // namespace

ConversationMemberModel ConversationMemberModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    const std::optional<QJsonObject> user = readObject(json, QStringLiteral("user"));

    ConversationMemberModel m;
    m.id = readInt(json, QStringLiteral("id"));
    m.conversationId = readInt(json, QStringLiteral("conversation_id"));
    m.userId = readInt(json, QStringLiteral("user_id"));
    // An absent or null role reads as an ordinary member, so missing data does not raise anyone to
    // owner or manager.
    m.role = static_cast<int>(readInt(json, QStringLiteral("role"), member_role::kMember));
    m.nickname = readText(json, QStringLiteral("nickname"));
    // Without a join time the field keeps its initial value, the current UTC time.
    if (auto joined = readDateTime(json, QStringLiteral("joined_at"))) m.joinedAt = *joined;
    m.muted = static_cast<int>(readInt(json, QStringLiteral("muted")));
    m.lastReadMsgId = readInt(json, QStringLiteral("last_read_msg_id"));
    m.userName = firstText(json, QStringLiteral("user_name"), user, QStringLiteral("name"));
    m.userAvatar =
        firstText(json, QStringLiteral("user_avatar"), user, QStringLiteral("avatar_url"));

    // Phone and department prefer the nested user.
    if (user && isPresent(*user, QStringLiteral("phone"))) {
        m.phone = readText(*user, QStringLiteral("phone"));
    } else {
        m.phone = readText(json, QStringLiteral("user_phone"));
    }
    // With no user the department is empty too, so the test below sends both cases to the flat
    // "dept_name".
    const std::optional<QJsonObject> dept =
        user ? readObject(*user, QStringLiteral("department")) : std::optional<QJsonObject>();
    if (dept && isPresent(*dept, QStringLiteral("name"))) {
        m.deptName = readText(*dept, QStringLiteral("name"));
    } else {
        m.deptName = readText(json, QStringLiteral("dept_name"));
    }
    return m;
}

}  // namespace app
