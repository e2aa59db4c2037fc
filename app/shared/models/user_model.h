#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "shared/models/department_model.h"
#include "shared/models/role_model.h"

namespace app {

// The signed-in user as the server returns it. A value type: states hold it by value and replace
// it whole (copyWith), never in place.
struct UserModel {
    // The fields copyWith can replace; unset ones keep their value.
    struct Changes {
        std::optional<QString> name{};
        std::optional<QString> phone{};
        std::optional<QString> avatarUrl{};
        std::optional<QString> language{};
        std::optional<int> status{};
    };

    qint64 id = 0;
    QString username{};
    QString name{};
    QString phone{};
    QString avatarUrl{};  // may be a server path; resolve it with ServerConfig before loading
    qint64 deptId = 0;
    qint64 roleId = 0;
    QString language{};  // the account's language code
    int status = 1;
    std::optional<QDateTime> lastLoginAt{};  // UTC
    std::optional<DepartmentModel> department{};
    std::optional<RoleModel> role{};

    // Throws JsonFormatError when a member has the wrong JSON kind.
    static UserModel fromJson(const QJsonObject& json);

    UserModel copyWith(const Changes& changes) const;

    // The name when there is one, else the user name.
    QString displayName() const { return name.isEmpty() ? username : name; }

    friend bool operator==(const UserModel&, const UserModel&) = default;
};

}  // namespace app
