#pragma once

#include <QJsonObject>

namespace app {

// One permission of the profile reply. Its "code" and "name" are checked but not kept.
struct PermissionModel {
    qint64 id = 0;

    // Throws JsonFormatError for a member of the wrong kind.
    static PermissionModel fromJson(const QJsonObject& json);

    friend bool operator==(const PermissionModel&, const PermissionModel&) = default;
};

}  // namespace app
