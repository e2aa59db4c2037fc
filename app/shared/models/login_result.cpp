/*
 * Turns the sign-in reply into its two tokens and, when present, the user; the first reader that
 * throws ends the parse, so no half-filled result comes out.
 */
#include "shared/models/login_result.h"

#include "shared/models/json_fields.h"

namespace app {

LoginResult LoginResult::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    LoginResult result;
    result.accessToken = readText(json, QStringLiteral("access_token"));
    result.refreshToken = readText(json, QStringLiteral("refresh_token"));
    // Called only for its throw: the number itself is dropped.
    checkNumber(json, QStringLiteral("expires_in"));
    if (auto user = readObject(json, QStringLiteral("user"))) {
        result.user = UserModel::fromJson(*user);
    }
    return result;
}

}  // namespace app
