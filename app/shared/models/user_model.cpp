#include "shared/models/user_model.h"

#include "shared/models/json_fields.h"

namespace app {

namespace {
constexpr int kDefaultStatus = 1;
}

UserModel UserModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    UserModel user;
    user.id = readInt(json, QStringLiteral("id"));
    user.username = readText(json, QStringLiteral("username"));
    user.name = readText(json, QStringLiteral("name"));
    user.phone = readText(json, QStringLiteral("phone"));
    user.avatarUrl = readText(json, QStringLiteral("avatar_url"));
    user.deptId = readInt(json, QStringLiteral("dept_id"));
    user.roleId = readInt(json, QStringLiteral("role_id"));
    user.language = readText(json, QStringLiteral("language"));
    user.status = static_cast<int>(readInt(json, QStringLiteral("status"), kDefaultStatus));
    user.lastLoginAt = readDateTime(json, QStringLiteral("last_login_at"));
    if (auto dept = readObject(json, QStringLiteral("department"))) {
        user.department = DepartmentModel::fromJson(*dept);
    }
    if (auto role = readObject(json, QStringLiteral("role"))) {
        user.role = RoleModel::fromJson(*role);
    }
    return user;
}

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
