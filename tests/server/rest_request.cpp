/*
 * Reads typed values out of one request; absent or malformed input comes back as an empty value, 0
 * or nullopt.
 */
#include "rest_request.h"

#include <QJsonDocument>

namespace testserver {

QByteArray RestRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return QByteArray();
}

qint64 RestRequest::paramId(const QString& name) const {
    bool ok = false;
    const qint64 id = params.value(name).toLongLong(&ok);
    return ok ? id : 0;
}

std::optional<QJsonObject> RestRequest::jsonObject() const {
    // A blank body counts as an empty object, while broken JSON or a top-level array gives
    // nullopt, so handlers can tell "nothing sent" from "bad input".
    if (body.trimmed().isEmpty()) return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

std::optional<qint64> RestRequest::queryInt(const QString& key) const {
    if (!query.hasQueryItem(key)) return std::nullopt;
    bool ok = false;
    const qint64 value = query.queryItemValue(key).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace testserver
