#pragma once

#include <QString>
#include <optional>

namespace app::login {

// Validators: the message to show under the field, or none when the text passes.
// The address is required once trimmed; a blank user name passes (it is sent empty).
std::optional<QString> validateServerAddress(const QString& text);
std::optional<QString> validateUsername(const QString& text);
std::optional<QString> validatePassword(const QString& text);

// The two remember options. A remembered password needs a remembered user name.
struct RememberChoice {
    bool username = true;
    bool password = false;

    friend bool operator==(const RememberChoice&, const RememberChoice&) = default;
};
// Turning the user name off turns the password off too.
RememberChoice withRememberUsername(RememberChoice choice, bool on);
// Turning the password on turns the user name on too.
RememberChoice withRememberPassword(RememberChoice choice, bool on);

// A sign-in may start only while none runs: neither the session's own sign-in nor this screen's
// (which begins earlier, with storing the address).
bool canStartSignIn(bool authLoading, bool screenSigningIn);

// The field that has the keyboard focus when the form first shows: the password once both the
// address and the user name are known, else the address.
enum class FirstField { serverAddress, password };
FirstField firstField(const QString& serverAddress, const QString& username);

}  // namespace app::login
