#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/network/multipart_form.h"

namespace app {

class HttpCancelToken;

// One request as the HTTP client and its interceptors see it. A copy describes the same request
// again, so an interceptor can resend it through another client.
struct HttpRequestOptions {
    using Progress = std::function<void(qint64 done, qint64 total)>;

    QByteArray method = "GET";
    // Filled in with the client's base URL when first sent, so a resend goes to the same server.
    QString baseUrl;
    // Relative to baseUrl ("/auth/profile"), or an absolute http(s) URL.
    QString path;
    QUrlQuery query;
    // On top of the client's default headers; a header set here replaces the default of that name.
    QList<QPair<QByteArray, QByteArray>> headers;
    // Sent as a JSON body unless undefined.
    QJsonValue json = QJsonValue(QJsonValue::Undefined);
    std::optional<MultipartForm> multipart;
    // Streams a successful reply's body into this file (replaced atomically) instead of memory.
    QString saveToFile;
    // Replaces the client's receive limit for this request; zero means no limit.
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // Per-request marks that are not sent (for example that a request was already retried).
    QVariantMap extra;
    Progress onSendProgress;
    Progress onReceiveProgress;
    std::shared_ptr<HttpCancelToken> cancelToken;

    // Adds each entry as a query parameter, its value as text; keys and values are encoded here.
    void addQuery(const QVariantMap& parameters);

    QUrl url() const;
    QByteArray header(const QByteArray& name) const;
    // Replaces any header of that name (compared case-insensitively).
    void setHeader(const QByteArray& name, const QByteArray& value);
    void removeHeader(const QByteArray& name);
};

}  // namespace app
