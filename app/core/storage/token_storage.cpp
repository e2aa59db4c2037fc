/*
 * Keeps the session's two tokens in memory and mirrors them to the credential store. load fills
 * memory at start; saveTokens, saveRefreshedTokens and clear change memory and emit tokensChanged
 * first, then pass the new values to persist. There, tickets let one store write run at a time.
 * Coroutines can outlive the object, so load and persist hold a QPointer to it and test that after
 * suspending, before touching members again.
 */
#include "core/storage/token_storage.h"

#include <QPointer>

#include "core/utils/diag_log.h"
#include "engine/async/next_signal.h"
#include "engine/state/provider_container.h"
#include "engine/storage/credential_store.h"
#include "engine/storage/preference_store.h"

namespace app {
namespace {

constexpr auto kLogTag = "AUTH";

// A function-local static is built on first use, so it does not depend on the order in which
// globals are initialised. It is returned by reference so that init can replace the pointer.
std::shared_ptr<TokenStorage>& sharedInstance() {
    static std::shared_ptr<TokenStorage> storage;
    return storage;
}

}  // namespace

const engine::Provider<TokenStorage> tokenStorageProvider{
    [](engine::Ref&) {
        // The fallback below is not put into sharedInstance(), so instance() goes on returning
        // null after it is made.
        if (auto storage = TokenStorage::instance()) return storage;
        // Start-up did not hand over its stores: keep a session for this run only.
        return std::make_shared<TokenStorage>(engine::PreferenceStore::inMemory(), nullptr);
    },
    // The stored session outlives the run; clearing it is what ends a session.
    {.name = QStringLiteral("tokenStorage"), .lifetime = engine::ProviderLifetime::run}};

void TokenStorage::init(std::shared_ptr<engine::PreferenceStore> prefs,
                        std::shared_ptr<engine::CredentialStore> credentials) {
    sharedInstance() = std::make_shared<TokenStorage>(std::move(prefs), std::move(credentials));
}

std::shared_ptr<TokenStorage> TokenStorage::instance() {
    return sharedInstance();
}

TokenStorage::TokenStorage(std::shared_ptr<engine::PreferenceStore> prefs,
                           std::shared_ptr<engine::CredentialStore> credentials, QObject* parent)
    : QObject(parent), prefs_(std::move(prefs)), credentials_(std::move(credentials)) {}

TokenStorage::~TokenStorage() = default;

bool TokenStorage::credentialsUsable() const {
    return credentials_ && credentials_->isAvailable();
}

bool TokenStorage::isPersistent() const {
    return credentialsUsable();
}

void TokenStorage::noteRunOnly(const QString& why) {
    // Only the first reason is logged; a later, different one is dropped.
    if (runOnlyNoted_) return;
    runOnlyNoted_ = true;
    diagLog(QLatin1String(kLogTag),
            QStringLiteral("TokenStorage: %1; the session lasts for this run only").arg(why));
}

QCoro::Task<void> TokenStorage::load() {
    QPointer<TokenStorage> self(this);
    // changeCount_ rather than sessionNumber_, because a refresh changes the tokens without
    // changing the session number.
    const quint64 changesBefore = changeCount_;
    std::optional<QString> access;
    std::optional<QString> refresh;
    if (credentialsUsable()) {
        access = co_await credentials_->read(QLatin1String(kAccessTokenKey));
        if (!self) co_return;
        refresh = co_await credentials_->read(QLatin1String(kRefreshTokenKey));
        if (!self) co_return;
    }

    bool migrate = false;
    // Both tokens are taken from the preferences together, replacing any refresh token read above,
    // so the pair does not mix two sources.
    if (!access && prefs_) {
        const auto legacyAccess = prefs_->getString(QLatin1String(kAccessTokenKey));
        if (legacyAccess) {
            access = legacyAccess;
            refresh = prefs_->getString(QLatin1String(kRefreshTokenKey));
            migrate = true;
        }
    }
    if (!credentialsUsable()) noteRunOnly(QStringLiteral("no credential store is available"));

    // Set before the check below, so loading counts as done even when what was read is discarded.
    loaded_ = true;
    // A session saved or cleared while the store was being read is newer than what was read.
    if (changeCount_ != changesBefore) co_return;
    // One token of the two is enough to count as a session; with neither, the session number stays
    // and no signal is sent.
    if (access || refresh) {
        accessToken_ = access;
        refreshToken_ = refresh;
        ++sessionNumber_;
        emit tokensChanged();
    }
    if (migrate) co_await persist(access, refresh, PrefsCleanup::legacyTokens);
}

QCoro::Task<void> TokenStorage::saveTokens(QString access, QString refresh) {
    ++sessionNumber_;
    accessToken_ = access;
    refreshToken_ = refresh;
    ++changeCount_;
    emit tokensChanged();
    co_await persist(std::move(access), std::move(refresh), PrefsCleanup::none);
}

QCoro::Task<bool> TokenStorage::saveRefreshedTokens(quint64 session, QString sentRefresh,
                                                    QString access, QString refresh) {
    // The session number rules out a sign-out or new sign-in, the token comparison a second
    // refresh within one session. Say session 3 sent R1 and another refresh has stored R2 since:
    // the number is still 3, but R2 differs from R1, so this reply is dropped.
    if (session != sessionNumber_ || refreshToken_ != sentRefresh) co_return false;
    accessToken_ = access;
    refreshToken_ = refresh;
    ++changeCount_;
    emit tokensChanged();
    co_await persist(std::move(access), std::move(refresh), PrefsCleanup::none);
    // True means that memory took the tokens; a write refused by the credential store is logged
    // and does not alter the result.
    co_return true;
}

QCoro::Task<void> TokenStorage::clear() {
    ++sessionNumber_;
    // Memory is emptied before the signal and before any waiting, so listeners already see a
    // signed-out state.
    accessToken_.reset();
    refreshToken_.reset();
    ++changeCount_;
    emit tokensChanged();
    co_await persist(std::nullopt, std::nullopt, PrefsCleanup::session);
}

QCoro::Task<void> TokenStorage::persist(std::optional<QString> access,
                                        std::optional<QString> refresh, PrefsCleanup cleanup) {
    QPointer<TokenStorage> self(this);
    // The ticket is taken before the first suspension, so a write's place is fixed when persist is
    // called. With servedTickets_ at 4, tickets 5 and 6 wait; when 4 ends both wake, 5 proceeds
    // and 6 waits again.
    const quint64 ticket = issuedTickets_++;
    while (self && servedTickets_ != ticket)
        co_await engine::nextSignal(this, &TokenStorage::writeTurnFinished);
    if (!self) co_return;

    // Hands the turn on however this write ends, a thrown preference error included.
    struct TurnRelease {
        QPointer<TokenStorage> storage;
        ~TurnRelease() {
            if (!storage) return;
            // Raised before the signal, since woken writes compare their ticket with it. Were a
            // turn not handed on, every later write would wait forever.
            ++storage->servedTickets_;
            emit storage->writeTurnFinished();
        }
    } release{self};

    // The secrets go first, so an error thrown by the preference store further down cannot keep
    // them from being written or removed.
    co_await writeSecret(QLatin1String(kAccessTokenKey), access);
    if (!self) co_return;
    co_await writeSecret(QLatin1String(kRefreshTokenKey), refresh);
    if (!self) co_return;
    if (cleanup == PrefsCleanup::session && prefs_) {
        co_await prefs_->remove(QLatin1String(kUserInfoKey));
        if (!self) co_return;
    }
    // After clear() the credential store should hold no access token, and load() would then take
    // up a legacy one still lying in the preferences.
    if (cleanup != PrefsCleanup::none) co_await removeLegacyTokens();
}

QCoro::Task<void> TokenStorage::writeSecret(QString key, std::optional<QString> value) {
    if (!credentialsUsable()) {
        noteRunOnly(QStringLiteral("no credential store is available"));
        co_return;
    }
    bool ok = false;
    if (value) {
        ok = co_await credentials_->write(key, *value);
    } else {
        ok = co_await credentials_->remove(key);
    }
    if (!ok)
        noteRunOnly(QStringLiteral("the credential store refused a write (%1)")
                        .arg(credentials_->lastError()));
}

QCoro::Task<void> TokenStorage::removeLegacyTokens() {
    if (!prefs_) co_return;
    static constexpr const char* kLegacyKeys[] = {kAccessTokenKey, kRefreshTokenKey};
    for (const char* key : kLegacyKeys) {
        if (prefs_->contains(QLatin1String(key))) co_await prefs_->remove(QLatin1String(key));
    }
}

}  // namespace app
