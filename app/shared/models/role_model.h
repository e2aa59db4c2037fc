#pragma once

#include <QJsonObject>
#include <QString>

namespace app {

// The signed-in user's role.
struct RoleModel {
    qint64 id = 0;
    QString name{};

    // Throws JsonFormatError for a member of the wrong kind.
    static RoleModel fromJson(const QJsonObject& json);

    friend bool operator==(const RoleModel&, const RoleModel&) = default;
};

}  // namespace app
