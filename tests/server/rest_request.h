#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <optional>

namespace testserver {

// One HTTP request as the handlers and the request log see it.
struct RestRequest {
    QString method;     // "GET", "PATCH", ...
    QString path;       // the full, decoded path: "/api/v1/conversations/3/messages"
    QString routePath;  // the path below "/api/v1" for API calls, else the full path
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHash<QString, QString> params;  // from "{name}" segments of the matched route
    qint64 userId = 0;               // the bearer's user on protected routes

    QByteArray header(const QByteArray& name) const;
    qint64 paramId(const QString& name) const;  // 0 when absent or not a number
    std::optional<QJsonObject> jsonObject() const;
    std::optional<qint64> queryInt(const QString& key) const;
};

}  // namespace testserver
