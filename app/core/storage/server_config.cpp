/*
 * Derives the API, WebSocket, media and join addresses from one stored host string. The URL
 * builders get it through host(), which reads the preference store on each call and filters out
 * retired addresses, so nothing derived is cached. Until init hands over a store, host() is empty
 * and setHost writes nothing.
 */
#include "core/storage/server_config.h"

#include "engine/storage/preference_store.h"

namespace app {

const QStringList& ServerConfig::retiredHosts() {
    // Entries are matched as whole strings, port included: the second one retires that name with
    // ":8443" only, not the bare name.
    static const QStringList hosts{
        QStringLiteral("meet.tavrin-demo.example"),
        QStringLiteral("im.tavrin-demo.example:8443"),
        QStringLiteral("203.0.113.17:8080"),
    };
    return hosts;
}

void ServerConfig::init(std::shared_ptr<engine::PreferenceStore> prefs) {
    instance().prefs_ = std::move(prefs);
}

ServerConfig& ServerConfig::instance() {
    // Built without a store on first use, which is why the methods that touch prefs_ check it for
    // null.
    static ServerConfig config(nullptr);
    return config;
}

ServerConfig::ServerConfig(std::shared_ptr<engine::PreferenceStore> prefs)
    : prefs_(std::move(prefs)) {}

QString ServerConfig::host() const {
    if (!prefs_) return {};
    const QString stored = prefs_->getString(QLatin1String(kHostKey)).value_or(QString());
    // Exact comparison, case included.
    if (retiredHosts().contains(stored, Qt::CaseSensitive)) return {};
    return stored;
}

QCoro::Task<void> ServerConfig::setHost(QString host) {
    if (!prefs_) co_return;
    co_await prefs_->setString(QLatin1String(kHostKey), host);
}

bool ServerConfig::_useHttps() const {
    return !host().contains(u':');
}

QString ServerConfig::_hostWithoutPort() const {
    const QString h = host();
    const qsizetype colon = h.indexOf(u':');
    return colon < 0 ? h : h.left(colon);
}

QString ServerConfig::_staticBaseUrl() const {
    return (_useHttps() ? QStringLiteral("https://") : QStringLiteral("http://")) + host();
}

QString ServerConfig::apiBaseUrl() const {
    const QString h = host();
    if (h.isEmpty()) return QLatin1String(kUnconfiguredApiBase);
    return _staticBaseUrl() + QStringLiteral("/api/v1");
}

QString ServerConfig::wsBaseUrl() const {
    const QString h = host();
    if (h.isEmpty()) return QLatin1String(kUnconfiguredWsBase);
    return (_useHttps() ? QStringLiteral("wss://") : QStringLiteral("ws://")) + h +
           QStringLiteral("/ws");
}

QString ServerConfig::livekitUrl() const {
    return QStringLiteral("ws://") + _hostWithoutPort() + u':' + QLatin1String(kMediaServerPort);
}

QString ServerConfig::resolveUrl(const QString& url) const {
    if (url.isEmpty()) return url;
    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")))
        return url;
    // Always a path on the configured server: glued on without its "/", "@other.host/x" would
    // name another host.
    return _staticBaseUrl() + (url.startsWith(u'/') ? url : u'/' + url);
}

QString ServerConfig::h5JoinUrl(const QString& code) const {
    return _staticBaseUrl() + QStringLiteral("/h5/?code=") + code;
}

}  // namespace app
