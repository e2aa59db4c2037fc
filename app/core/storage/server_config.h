#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>

namespace engine {
class PreferenceStore;
}

namespace app {

// The server address entered at sign-in ("server_host": a host, or host ":" port) and every URL
// derived from it. Derived values read the store at every call, so a new address takes effect at
// once. A ":" alone decides the scheme: none means https/wss, one means http/ws.
class ServerConfig {
public:
    static constexpr auto kHostKey = "server_host";
    static constexpr auto kUnconfiguredApiBase = "http://127.0.0.1";
    static constexpr auto kUnconfiguredWsBase = "ws://127.0.0.1";
    static constexpr auto kMediaServerPort = "7880";

    // Addresses of servers that no longer run; a stored one counts as not configured.
    static const QStringList& retiredHosts();

    // Start-up hands the process's preference store to the single instance.
    static void init(std::shared_ptr<engine::PreferenceStore> prefs);
    static ServerConfig& instance();

    // A config over |prefs|; tests and secondary engines use their own.
    explicit ServerConfig(std::shared_ptr<engine::PreferenceStore> prefs);

    // Empty when absent, empty or retired.
    QString host() const;
    // Stored unchanged, without validation.
    QCoro::Task<void> setHost(QString host);

    QString apiBaseUrl() const;
    QString wsBaseUrl() const;
    // Always plain ws, on the host without its port.
    QString livekitUrl() const;
    // Empty stays empty, absolute http(s) URLs stay as they are, anything else is a path on the
    // configured server (a missing leading "/" is added).
    QString resolveUrl(const QString& url) const;
    QString h5JoinUrl(const QString& code) const;

private:
    bool _useHttps() const;
    QString _hostWithoutPort() const;
    QString _staticBaseUrl() const;

    std::shared_ptr<engine::PreferenceStore> prefs_;
};

}  // namespace app
