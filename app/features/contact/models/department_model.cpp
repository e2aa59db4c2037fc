/*
 * Builds a department tree from nested JSON by recursion and searches it the same way. A malformed
 * node throws out of the whole conversion, so the caller gets a complete tree or none.
 */
#include "features/contact/models/department_model.h"

#include <QJsonArray>

#include "shared/models/json_fields.h"
#include "shared/models/json_format_error.h"

namespace app::contact {

namespace {
// Deeper trees than this are refused rather than risk the stack on hostile input.
constexpr int kMaxDepth = 256;

DepartmentModel fromJsonAt(const QJsonObject& json, int depth) {
    using namespace json_fields;
    // The root is depth 0, so a node at depth 256 still converts and one at 257 throws before its
    // fields are read.
    if (depth > kMaxDepth)
        throw JsonFormatError(QStringLiteral("children"), QStringLiteral("a shallower tree"));
    DepartmentModel dept;
    dept.id = readInt(json, QStringLiteral("id"));
    dept.name = readText(json, QStringLiteral("name"));
    checkNumber(json, QStringLiteral("parent_id"));
    checkNumber(json, QStringLiteral("sort"));
    for (const QJsonValue& child : readArray(json, QStringLiteral("children"))) {
        // toObject() gives an empty object for other kinds, so without this test a stray number
        // would be read as a department.
        if (!child.isObject())
            throw JsonFormatError(QStringLiteral("children"), QStringLiteral("a list of objects"));
        dept.children.append(fromJsonAt(child.toObject(), depth + 1));
    }
    return dept;
}
}  // namespace

DepartmentModel DepartmentModel::fromJson(const QJsonObject& json) {
    return fromJsonAt(json, 0);
}

bool DepartmentModel::contains(qint64 deptId) const {
    if (id == deptId) return true;
    for (const DepartmentModel& child : children) {
        if (child.contains(deptId)) return true;
    }
    return false;
}

}  // namespace app::contact
