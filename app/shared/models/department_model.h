#pragma once

#include <QJsonObject>
#include <QString>

namespace app {

// The signed-in user's department as the sign-in and profile replies give it.
struct DepartmentModel {
    qint64 id = 0;
    QString name{};

    // Throws JsonFormatError for a member of the wrong kind.
    static DepartmentModel fromJson(const QJsonObject& json);

    friend bool operator==(const DepartmentModel&, const DepartmentModel&) = default;
};

}  // namespace app
