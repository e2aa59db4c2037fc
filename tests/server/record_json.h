#pragma once

#include "org_store.h"

#include <QJsonArray>
#include <QJsonObject>

namespace testserver {

// The snake-case JSON shapes of the records, as the REST replies and WebSocket events carry them.
class RecordJson {
public:
    explicit RecordJson(const OrgStore& store) : store_(store) {}

    QJsonObject user(const User& user) const;
    QJsonObject contactUser(const User& user) const;
    QJsonArray departmentTree() const;
    QJsonObject conversation(const Conversation& conv, qint64 viewerId) const;
    QJsonObject member(const Conversation& conv, const Member& member) const;
    QJsonObject message(const Message& message) const;

    static QString isoTime(
        const QDateTime& time);  // UTC with milliseconds and "Z"; "" when invalid

private:
    QJsonObject idName(qint64 id, const QString& name) const;
    QJsonArray departmentChildren(qint64 parentId) const;
    QString departmentName(qint64 id) const;
    QString roleName(qint64 id) const;

    const OrgStore& store_;
};

}  // namespace testserver
