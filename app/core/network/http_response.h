#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <optional>

#include "core/network/http_request_options.h"

namespace app {

// A reply of the server, with the request that produced it.
struct HttpResponse {
    int statusCode = 0;
    QByteArray reasonPhrase;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body as received; empty when it was saved to a file.
    QByteArray rawBody;
    // The body decoded from JSON when the reply is JSON, otherwise the body as text; undefined when
    // it was saved to a file.
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
    HttpRequestOptions request;

    QByteArray header(const QByteArray& name) const;
    bool isSuccessStatus() const { return statusCode >= 200 && statusCode <= 299; }
    // The envelope code when the body is a JSON object with a numeric "code".
    std::optional<int> envelopeCode() const;
};

}  // namespace app
