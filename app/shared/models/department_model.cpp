/*
 * Builds a department through the shared field readers, so a missing or null member takes their
 * fallback.
 */
#include "shared/models/department_model.h"

#include "shared/models/json_fields.h"

namespace app {

DepartmentModel DepartmentModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    return DepartmentModel{.id = readInt(json, QStringLiteral("id")),
                           .name = readText(json, QStringLiteral("name"))};
}

}  // namespace app
