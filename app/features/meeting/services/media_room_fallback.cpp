/*
 * Derives a second address for a media room from the host of the first, dropping its path, query
 * and port. mediaRoomCandidates() asks buildWsFallback(), which relies on isLoopbackAddress() to
 * decide whether an encrypted address may become a plain one.
 */
#include "features/meeting/services/media_room_fallback.h"

#include <QUrl>

namespace app {

bool isLoopbackAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString host = url.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

std::optional<QString> buildWsFallback(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("ws") && url.port() == kMediaFallbackPort) return std::nullopt;
    const bool plain = scheme == QLatin1String("ws") || scheme == QLatin1String("http");
    if (!plain && !isLoopbackAddress(address)) return std::nullopt;
    // An IPv6 host goes back in brackets.
    const QString host =
        url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']')
                                              : url.host();
    return QStringLiteral("ws://%1:%2").arg(host).arg(kMediaFallbackPort);
}

QStringList mediaRoomCandidates(const QString& url) {
    QStringList candidates{url};
    const std::optional<QString> fallback = buildWsFallback(url);
    if (fallback && *fallback != url) candidates.append(*fallback);
    return candidates;
}

}  // namespace app
