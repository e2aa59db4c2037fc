#include "features/contact/models/contact_user_model.h"

#include "shared/models/json_fields.h"

namespace app {

namespace {
constexpr int kDefaultStatus = 1;
}

ContactUserModel ContactUserModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    ContactUserModel user;
    user.id = readInt(json, QStringLiteral("id"));
    user.username = readText(json, QStringLiteral("username"));
    user.name = readText(json, QStringLiteral("name"));
    user.phone = readText(json, QStringLiteral("phone"));
    user.avatarUrl = readText(json, QStringLiteral("avatar_url"));
    user.deptId = readInt(json, QStringLiteral("dept_id"));
    user.deptName = readText(json, QStringLiteral("dept_name"));
    user.roleName = readText(json, QStringLiteral("role_name"));
    checkNumber(json, QStringLiteral("role_id"));
    user.status = static_cast<int>(readInt(json, QStringLiteral("status"), kDefaultStatus));
    return user;
}

}  // namespace app
