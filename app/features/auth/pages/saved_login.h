#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "engine/state/provider.h"
#include "features/auth/pages/login_form_rules.h"

namespace engine {
class CredentialStore;
class PreferenceStore;
}  // namespace engine

namespace app {

// What the sign-in screen fills in at start: the remember options, and the user name and password
// when they are remembered (none: leave the field as it is).
struct SavedLoginValues {
    login::RememberChoice remember{};
    std::optional<QString> username{};
    std::optional<QString> password{};
};

// The sign-in screen's remembered values: the options and the user name in the preference store,
// the password only in the credential store. A password an older release left in the preference
// store is moved into the credential store on the first restore.
class SavedLogin {
public:
    static constexpr auto kRememberUsernameKey = "login_remember_username";
    static constexpr auto kRememberPasswordKey = "login_remember_password";
    static constexpr auto kSavedUsernameKey = "login_saved_username";
    static constexpr auto kSavedPasswordKey = "login_saved_password";

    // Start-up hands over the process's stores for savedLoginProvider.
    static void init(std::shared_ptr<engine::PreferenceStore> prefs,
                     std::shared_ptr<engine::CredentialStore> credentials);

    SavedLogin(std::shared_ptr<engine::PreferenceStore> prefs,
               std::shared_ptr<engine::CredentialStore> credentials);

    // The options and the user name, read from the preference store at once (no password), so
    // that the form shows them from its first frame.
    SavedLoginValues remembered() const;
    // Every failure is ignored: what could not be read is left out.
    QCoro::Task<SavedLoginValues> restore();
    // After a successful sign-in; every failure is ignored.
    QCoro::Task<void> persist(login::RememberChoice remember, QString username, QString password);

private:
    QCoro::Task<std::optional<QString>> moveLegacyPassword();

    std::shared_ptr<engine::PreferenceStore> prefs_;
    std::shared_ptr<engine::CredentialStore> credentials_;

    static inline std::shared_ptr<engine::PreferenceStore> defaultPrefs_;
    static inline std::shared_ptr<engine::CredentialStore> defaultCredentials_;
    friend struct SavedLoginDefaults;
};

// The run's remembered sign-in values over the stores given to SavedLogin::init; tests override
// it with their own stores.
extern const engine::Provider<SavedLogin> savedLoginProvider;

}  // namespace app
