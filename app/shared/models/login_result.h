#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "shared/models/user_model.h"

namespace app {

// The data of a successful sign-in reply. The token expiry is read from the token itself.
struct LoginResult {
    QString accessToken{};
    QString refreshToken{};
    std::optional<UserModel> user{};

    // Throws JsonFormatError when a member has the wrong JSON kind.
    static LoginResult fromJson(const QJsonObject& json);
};

}  // namespace app
