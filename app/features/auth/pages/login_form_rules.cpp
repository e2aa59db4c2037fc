/*
 * Holds the decisions of the sign-in form as functions of their arguments, without widgets or
 * stored state; the caller applies the results.
 */
#include "features/auth/pages/login_form_rules.h"

#include "core/i18n/i18n.h"

namespace app::login {

std::optional<QString> validateServerAddress(const QString& text) {
    if (text.trimmed().isEmpty()) return tr(QStringLiteral("auth.serverAddressEmpty"));
    return std::nullopt;
}

std::optional<QString> validateUsername(const QString& text) {
    if (text.isEmpty()) return tr(QStringLiteral("auth.usernameEmpty"));
    return std::nullopt;
}

std::optional<QString> validatePassword(const QString& text) {
    if (text.isEmpty()) return tr(QStringLiteral("auth.passwordEmpty"));
    return std::nullopt;
}

// Turning the name off and on again does not bring the password back: both on becomes both off,
// then the name alone.
RememberChoice withRememberUsername(RememberChoice choice, bool on) {
    choice.username = on;
    if (!on) choice.password = false;
    return choice;
}

RememberChoice withRememberPassword(RememberChoice choice, bool on) {
    choice.password = on;
    if (on) choice.username = true;
    return choice;
}

bool canStartSignIn(bool authLoading, bool screenSigningIn) {
    return !authLoading && !screenSigningIn;
}

FirstField firstField(const QString& serverAddress, const QString& username) {
    // Blanks count as missing: an address of two spaces with the user name "guest" still starts at
    // the address.
    const bool known = !serverAddress.trimmed().isEmpty() && !username.trimmed().isEmpty();
    return known ? FirstField::password : FirstField::serverAddress;
}

}  // namespace app::login
