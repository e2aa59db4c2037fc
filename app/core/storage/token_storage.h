#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "engine/state/provider.h"

namespace engine {
class CredentialStore;
class PreferenceStore;
}  // namespace engine

namespace app {

// The stored session: the access token (a JWT whose payload carries "exp") and the refresh token.
//
// Both are secrets and live in the credential store under "access_token" and "refresh_token".
// load() copies them into memory once at start; from then on the getters answer from memory, and
// saveTokens()/clear() change memory at once and then write the store. Writes are applied strictly
// in call order, so the store always ends in the state of the last call. Without a usable
// credential store the session lasts for this run only (logged once). Tokens an older release kept
// as plain preferences are moved into the credential store by load() and removed by clear().
class TokenStorage : public QObject {
    Q_OBJECT
public:
    static constexpr auto kAccessTokenKey = "access_token";
    static constexpr auto kRefreshTokenKey = "refresh_token";
    static constexpr auto kUserInfoKey = "user_info";

    // Start-up hands over the process's stores; instance() then returns the shared session.
    static void init(std::shared_ptr<engine::PreferenceStore> prefs,
                     std::shared_ptr<engine::CredentialStore> credentials);
    // Null before init().
    static std::shared_ptr<TokenStorage> instance();

    // |credentials| may be null: the session is then kept for the run only.
    TokenStorage(std::shared_ptr<engine::PreferenceStore> prefs,
                 std::shared_ptr<engine::CredentialStore> credentials, QObject* parent = nullptr);
    ~TokenStorage() override;

    QCoro::Task<void> load();
    // Start without reading the credential store: a profile without preferences knows no server,
    // so a session stored there could not be used (and asking the store may start its daemon).
    void startEmpty() { loaded_ = true; }
    bool isLoaded() const { return loaded_; }

    std::optional<QString> accessToken() const { return accessToken_; }
    std::optional<QString> refreshToken() const { return refreshToken_; }
    // A non-empty access token is held; says nothing about whether the server still accepts it.
    bool isLoggedIn() const { return accessToken_ && !accessToken_->isEmpty(); }
    // Whether the session outlives the run.
    bool isPersistent() const;
    // Which session the tokens in memory belong to: it changes whenever they are cleared or set
    // by a sign-in (saveTokens) or by load(), never by a refresh. Work that awaited something
    // compares it with the number it began with before it touches the tokens or sends them.
    quint64 sessionNumber() const { return sessionNumber_; }

    // A new session (a sign-in).
    QCoro::Task<void> saveTokens(QString access, QString refresh);
    // A refresh's tokens: stored only while |session| is still current and |sentRefresh| is still
    // the stored refresh token, so a reply that lands after a sign-out or another sign-in stores
    // nothing. True when stored.
    QCoro::Task<bool> saveRefreshedTokens(quint64 session, QString sentRefresh, QString access,
                                          QString refresh);
    // Forgets both tokens and removes "user_info".
    QCoro::Task<void> clear();

signals:
    // The tokens in memory changed (saveTokens, clear, or load finding a stored session).
    void tokensChanged();
    // One store write of the queue finished; waiting writes check whether their turn has come.
    void writeTurnFinished();

private:
    enum class PrefsCleanup { none, legacyTokens, session };

    // Writes (or, for none, removes) both secrets in call order with every other store write.
    QCoro::Task<void> persist(std::optional<QString> access, std::optional<QString> refresh,
                              PrefsCleanup cleanup);
    QCoro::Task<void> writeSecret(QString key, std::optional<QString> value);
    QCoro::Task<void> removeLegacyTokens();
    bool credentialsUsable() const;
    void noteRunOnly(const QString& why);

    std::shared_ptr<engine::PreferenceStore> prefs_;
    std::shared_ptr<engine::CredentialStore> credentials_;
    std::optional<QString> accessToken_;
    std::optional<QString> refreshToken_;
    bool loaded_ = false;
    bool runOnlyNoted_ = false;
    quint64 changeCount_ = 0;
    quint64 sessionNumber_ = 0;
    // Ticket queue of store writes: a write runs once servedTickets_ reaches its ticket.
    quint64 issuedTickets_ = 0;
    quint64 servedTickets_ = 0;
};

// The run's session. Start-up calls TokenStorage::init before the container first reads it; tests
// override it with their own instance.
extern const engine::Provider<TokenStorage> tokenStorageProvider;

}  // namespace app
