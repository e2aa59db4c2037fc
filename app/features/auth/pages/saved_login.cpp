/*
 * Keeps the sign-in form's remembered values across runs, split between a preference store and a
 * credential store. The provider builds the object over the stores given to init, with in-memory
 * ones in place of a missing store. remembered() reads the preferences without waiting; restore()
 * starts from the same values and adds the password, and persist() writes back what the next
 * restore() reads. Store exceptions in the coroutines' awaited calls are swallowed, so a failing
 * store costs a remembered value and not the sign-in.
 */
#include "features/auth/pages/saved_login.h"

#include <QDebug>
#include <exception>

#include "engine/storage/credential_store.h"
#include "engine/storage/memory_credential_store.h"
#include "engine/storage/preference_store.h"

namespace app {

struct SavedLoginDefaults {
    static std::shared_ptr<SavedLogin> make() {
        auto prefs = SavedLogin::defaultPrefs_;
        auto credentials = SavedLogin::defaultCredentials_;
        if (!prefs || !credentials) {
            qWarning()
                << "[Login] no stores handed over; remembered sign-in values last for this run";
        }
        // Each store is replaced on its own, so one that was handed over is still used when the
        // other is missing.
        if (!prefs) prefs = engine::PreferenceStore::inMemory();
        if (!credentials) credentials = std::make_shared<engine::MemoryCredentialStore>();
        return std::make_shared<SavedLogin>(std::move(prefs), std::move(credentials));
    }
};

const engine::Provider<SavedLogin> savedLoginProvider{
    [](engine::Ref&) { return SavedLoginDefaults::make(); },
    // The sign-in form's remembered login comes before any session.
    {.name = QStringLiteral("savedLogin"), .lifetime = engine::ProviderLifetime::run}};

// Has to run before the provider first builds its object: make() copies these pointers, so a later
// call does not reach an instance that already exists.
void SavedLogin::init(std::shared_ptr<engine::PreferenceStore> prefs,
                      std::shared_ptr<engine::CredentialStore> credentials) {
    defaultPrefs_ = std::move(prefs);
    defaultCredentials_ = std::move(credentials);
}

SavedLogin::SavedLogin(std::shared_ptr<engine::PreferenceStore> prefs,
                       std::shared_ptr<engine::CredentialStore> credentials)
    : prefs_(std::move(prefs)), credentials_(std::move(credentials)) {}

QCoro::Task<std::optional<QString>> SavedLogin::moveLegacyPassword() {
    // The value can be empty although the key exists; then nothing is written to the credential
    // store, but the key is still removed below.
    const std::optional<QString> legacy = prefs_->getString(QLatin1String(kSavedPasswordKey));
    if (!prefs_->contains(QLatin1String(kSavedPasswordKey))) co_return std::nullopt;
    // Local copies keep the stores alive while the coroutine is suspended, even if this object is
    // destroyed meanwhile.
    auto prefs = prefs_;
    auto credentials = credentials_;
    try {
        if (legacy) co_await credentials->write(QLatin1String(kSavedPasswordKey), *legacy);
    } catch (const std::exception&) {
    }
    try {
        // The clear copy goes even when the credential store refused it.
        co_await prefs->remove(QLatin1String(kSavedPasswordKey));
    } catch (const std::exception&) {
    }
    co_return legacy;
}

SavedLoginValues SavedLogin::remembered() const {
    SavedLoginValues values;
    // With nothing stored yet, the user name is remembered and the password is not.
    values.remember.username = prefs_->getBool(QLatin1String(kRememberUsernameKey)).value_or(true);
    values.remember.password = prefs_->getBool(QLatin1String(kRememberPasswordKey)).value_or(false);
    if (values.remember.username) {
        // A remembered but never stored name becomes an empty string; no value at all means that
        // the option is off.
        values.username = prefs_->getString(QLatin1String(kSavedUsernameKey)).value_or(QString());
    }
    return values;
}

QCoro::Task<SavedLoginValues> SavedLogin::restore() {
    auto credentials = credentials_;
    SavedLoginValues values = remembered();
    // Runs whatever the options say, so that the old copy leaves the preferences even when no
    // password is to be filled in.
    const std::optional<QString> legacy = co_await moveLegacyPassword();
    if (values.remember.username && values.remember.password) {
        // A password just moved is used directly, which also works when writing it to the
        // credential store failed.
        std::optional<QString> password = legacy;
        if (!password) {
            try {
                password = co_await credentials->read(QLatin1String(kSavedPasswordKey));
            } catch (const std::exception&) {
            }
        }
        values.password = password.value_or(QString());
    }
    co_return values;
}

QCoro::Task<void> SavedLogin::persist(login::RememberChoice remember, QString username,
                                      QString password) {
    auto prefs = prefs_;
    auto credentials = credentials_;
    // Three separate try blocks, so that a failure with the options does not keep the name or the
    // password from being updated.
    try {
        co_await prefs->setBool(QLatin1String(kRememberUsernameKey), remember.username);
        co_await prefs->setBool(QLatin1String(kRememberPasswordKey), remember.password);
    } catch (const std::exception&) {
    }
    try {
        if (remember.username) {
            co_await prefs->setString(QLatin1String(kSavedUsernameKey), username.trimmed());
        } else {
            co_await prefs->remove(QLatin1String(kSavedUsernameKey));
        }
    } catch (const std::exception&) {
    }
    try {
        // The password is kept only together with the user name. With either option off, the
        // stored one is removed, so an earlier choice leaves nothing behind.
        if (remember.username && remember.password) {
            co_await credentials->write(QLatin1String(kSavedPasswordKey), password);
        } else {
            co_await credentials->remove(QLatin1String(kSavedPasswordKey));
        }
    } catch (const std::exception&) {
    }
}

}  // namespace app
