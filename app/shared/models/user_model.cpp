/*
 * Builds the user from a server record and makes changed copies of it. The shared person readers
 * fill the identity members and the status, and fromJson adds the rest. Nested department and role
 * records go through their own parsers, whose throw refuses the whole user.
 */
#include "shared/models/user_model.h"

#include "shared/models/json_fields.h"
#include "shared/models/person_fields.h"

namespace app {

UserModel UserModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    UserModel user;
    person_fields::readIdentity(json, user);
    user.roleId = readInt(json, QStringLiteral("role_id"));
    user.language = readText(json, QStringLiteral("language"));
    user.status = person_fields::readStatus(json);
    user.lastLoginAt = readDateTime(json, QStringLiteral("last_login_at"));
    // An absent or null record leaves the optional unset, which differs from a department whose
    // members all hold their fallbacks.
    if (auto dept = readObject(json, QStringLiteral("department"))) {
        user.department = DepartmentModel::fromJson(*dept);
    }
    if (auto role = readObject(json, QStringLiteral("role"))) {
        user.role = RoleModel::fromJson(*role);
    }
    return user;
}

// Only set changes are applied, and a set but empty text counts as one: phone set to "" clears the
// phone, phone left unset keeps it.
UserModel UserModel::copyWith(const Changes& changes) const {
    UserModel copy = *this;
    if (changes.name) copy.name = *changes.name;
    if (changes.phone) copy.phone = *changes.phone;
    if (changes.avatarUrl) copy.avatarUrl = *changes.avatarUrl;
    if (changes.language) copy.language = *changes.language;
    if (changes.status) copy.status = *changes.status;
    return copy;
}

}  // namespace app
