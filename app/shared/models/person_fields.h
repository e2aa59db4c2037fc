#pragma once

#include <QJsonObject>
#include <QString>

#include "shared/models/json_fields.h"

// The members every record of a person (the signed-in user, a directory contact) starts with, read
// by the rules of json_fields.h.
namespace app::person_fields {

// A person's standing when the server leaves it out: in normal standing.
inline constexpr int kDefaultStatus = 1;

// id, username, name, phone, avatar_url and dept_id, in that order.
template <class Person>
void readIdentity(const QJsonObject& json, Person& person) {
    using namespace json_fields;
    person.id = readInt(json, QStringLiteral("id"));
    person.username = readText(json, QStringLiteral("username"));
    person.name = readText(json, QStringLiteral("name"));
    person.phone = readText(json, QStringLiteral("phone"));
    person.avatarUrl = readText(json, QStringLiteral("avatar_url"));
    person.deptId = readInt(json, QStringLiteral("dept_id"));
}

inline int readStatus(const QJsonObject& json) {
    return static_cast<int>(json_fields::readInt(json, QStringLiteral("status"), kDefaultStatus));
}

}  // namespace app::person_fields
