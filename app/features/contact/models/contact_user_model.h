#pragma once

#include <QJsonObject>
#include <QString>

namespace app {

// One user of the organisation's contact directory.
struct ContactUserModel {
    qint64 id = 0;
    QString username{};
    QString name{};
    QString phone{};
    QString avatarUrl{};  // relative or absolute URL
    qint64 deptId = 0;    // 0: no department
    QString deptName{};
    QString roleName{};
    int status = 1;  // 1: in normal standing; screens mark any other value

    // Throws JsonFormatError when a member has the wrong JSON kind ("role_id" is checked, not
    // kept).
    static ContactUserModel fromJson(const QJsonObject& json);

    QString displayName() const { return name.isEmpty() ? username : name; }
};

}  // namespace app
