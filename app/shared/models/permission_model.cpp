/*
 * Reduces a permission record to its id, once the two text checks have had their chance to refuse
 * it by throwing.
 */
#include "shared/models/permission_model.h"

#include "shared/models/json_fields.h"

namespace app {

PermissionModel PermissionModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    checkText(json, QStringLiteral("code"));
    checkText(json, QStringLiteral("name"));
    return PermissionModel{.id = readInt(json, QStringLiteral("id"))};
}

}  // namespace app
