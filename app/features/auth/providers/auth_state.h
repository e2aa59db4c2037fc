#pragma once

#include <QString>
#include <optional>

#include "shared/models/user_model.h"

namespace app {

// The session as the screens see it. isLoggedIn becomes true only once the server has answered a
// sign-in or a profile request in this run; a stored token alone does not set it.
struct AuthState {
    bool isLoggedIn = false;
    bool isLoading = false;  // a sign-in is running
    std::optional<UserModel> user{};
    std::optional<QString> errorMessage{};  // the text of the last failed sign-in

    // Established by the server, with |user|.
    static AuthState signedIn(std::optional<UserModel> user);

    // Keeps isLoggedIn and user; always replaces errorMessage, so none clears it.
    AuthState copyWith(std::optional<QString> errorMessage, bool isLoading) const;

    friend bool operator==(const AuthState&, const AuthState&) = default;
};

}  // namespace app
