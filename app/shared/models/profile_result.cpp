/*
 * Parses the whole profile reply but returns only its user; the other parts run through their own
 * parsers just so that a malformed one throws and refuses the reply.
 */
#include "shared/models/profile_result.h"

#include "shared/models/json_fields.h"
#include "shared/models/json_format_error.h"
#include "shared/models/permission_model.h"

namespace app {

ProfileResult ProfileResult::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    ProfileResult result{.user = UserModel::fromJson(requireObject(json, QStringLiteral("user")))};
    if (auto dept = readObject(json, QStringLiteral("department")))
        DepartmentModel::fromJson(*dept);
    if (auto role = readObject(json, QStringLiteral("role"))) RoleModel::fromJson(*role);
    // An absent or null list gives no rounds, so a user without permissions still parses.
    for (const QJsonValue& item : readArray(json, QStringLiteral("permissions"))) {
        // Without this test toObject() would turn an item such as 5 into an empty object, which
        // would pass as a permission with id 0.
        if (!item.isObject())
            throw JsonFormatError(QStringLiteral("permissions"),
                                  QStringLiteral("a list of objects"));
        PermissionModel::fromJson(item.toObject());
    }
    return result;
}

}  // namespace app
