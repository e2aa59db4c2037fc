/*
 * Builds the final URL of a request and keeps its header list free of duplicates. Query items are
 * stored percent-encoded by addQuery and read back in that form by url(), so nothing is encoded
 * twice. Header names are compared without regard to case throughout.
 */
#include "core/network/http_request_options.h"

namespace app {

QUrl HttpRequestOptions::url() const {
    const bool absolute =
        path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
    QUrl url(absolute ? path : baseUrl + path);
    // Adds to a query already in the path: "/items?a=1" with b=2 in query gives "?a=1&b=2".
    if (!query.isEmpty()) {
        QUrlQuery merged(url);
        for (const auto& item : query.queryItems(QUrl::FullyEncoded))
            merged.addQueryItem(item.first, item.second);
        url.setQuery(merged);
    }
    return url;
}

// Appends without replacing, so a key added twice is sent twice.
void HttpRequestOptions::addQuery(const QVariantMap& parameters) {
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        // Fully encoded here, so that "+", "&" and "=" inside a value reach the server as
        // themselves.
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                           QString::fromLatin1(QUrl::toPercentEncoding(it.value().toString())));
    }
}

// The first match wins; an absent header and an empty one both give an empty array.
QByteArray HttpRequestOptions::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

void HttpRequestOptions::setHeader(const QByteArray& name, const QByteArray& value) {
    removeHeader(name);
    headers.append({name, value});
}

void HttpRequestOptions::removeHeader(const QByteArray& name) {
    headers.removeIf(
        [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

}  // namespace app
