#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The contact directory's department tree node. It lives in its own namespace because the signed-in
// user's department (shared/models/department_model.h, id and name only) is another record with the
// same name; the two are never exchanged.
namespace app::contact {

struct DepartmentModel {
    qint64 id = 0;
    QString name{};
    QList<DepartmentModel> children{};  // in the server's order

    // Children convert by the same rule, to any depth. Throws JsonFormatError when a member has the
    // wrong JSON kind ("parent_id" and "sort" are checked, not kept).
    static DepartmentModel fromJson(const QJsonObject& json);

    // Whether |deptId| is this node or one below it.
    bool contains(qint64 deptId) const;
};

}  // namespace app::contact
