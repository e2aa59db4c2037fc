/*
 * Converts one directory user from JSON: the shared reader fills the identity fields, the rest are
 * read here, and a throw on the way leaves no half-filled user.
 */
#include "features/contact/models/contact_user_model.h"

#include "shared/models/json_fields.h"
#include "shared/models/person_fields.h"

namespace app {

ContactUserModel ContactUserModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    ContactUserModel user;
    person_fields::readIdentity(json, user);
    user.deptName = readText(json, QStringLiteral("dept_name"));
    user.roleName = readText(json, QStringLiteral("role_name"));
    checkNumber(json, QStringLiteral("role_id"));
    user.status = person_fields::readStatus(json);
    return user;
}

}  // namespace app
