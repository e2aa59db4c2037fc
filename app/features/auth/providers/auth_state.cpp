/*
 * Fills each session record field by field, so a sign-in that succeeds carries no old error or
 * loading flag, and a changed state is a new value beside the old one.
 */
#include "features/auth/providers/auth_state.h"

namespace app {

AuthState AuthState::signedIn(std::optional<UserModel> user) {
    return AuthState{.isLoggedIn = true,
                     .isLoading = false,
                     .user = std::move(user),
                     .errorMessage = std::nullopt};
}

AuthState AuthState::copyWith(std::optional<QString> errorMessage, bool isLoading) const {
    return AuthState{.isLoggedIn = isLoggedIn,
                     .isLoading = isLoading,
                     .user = user,
                     .errorMessage = std::move(errorMessage)};
}

}  // namespace app
