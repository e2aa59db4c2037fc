/*
 * Reads a role's id and name; absent or null members become 0 and an empty text.
 */
#include "shared/models/role_model.h"

#include "shared/models/json_fields.h"

namespace app {

RoleModel RoleModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    return RoleModel{.id = readInt(json, QStringLiteral("id")),
                     .name = readText(json, QStringLiteral("name"))};
}

}  // namespace app
