/*
 * Answers the account requests of a test server: signing in, renewing tokens, signing out, reading
 * the profile and changing the password or language. install binds each handler to a method and
 * path; login and refresh are open to callers without an access token, while the others act on the
 * user id carried by the request. Handlers that take a body parse it first and answer
 * kInvalidParams when that fails. Users and passwords live in the shared store and tokens in the
 * shared issuer, so the handlers keep no state between requests.
 */
#include "auth_api.h"

#include "api_codes.h"
#include "record_json.h"
#include "token_issuer.h"

#include <QJsonArray>

namespace testserver {

namespace {

// A missing or non-string language reads as a null string, which matches the first entry, so such
// a request is accepted and clears the stored choice.
const QStringList kLanguages = {QString(), "zh", "en", "ru", "fr", "it", "de"};

RestReply invalidBody() {
    return RestReply::error(api_codes::kInvalidParams, QStringLiteral("invalid JSON body"));
}

}  // namespace

// The handlers capture this, so this object has to outlive every call the router makes to them.
void AuthApi::install(RestRouter& router) {
    using A = RestRouter::Access;
    router.add("POST", "/auth/login", A::Public, [this](const RestRequest& r) { return login(r); });
    router.add("POST", "/auth/refresh", A::Public,
               [this](const RestRequest& r) { return refresh(r); });
    router.add("POST", "/auth/logout", A::Bearer,
               [this](const RestRequest& r) { return logout(r); });
    router.add("GET", "/auth/profile", A::Bearer,
               [this](const RestRequest& r) { return profile(r); });
    router.add("PUT", "/auth/password", A::Bearer,
               [this](const RestRequest& r) { return changePassword(r); });
    router.add("PUT", "/auth/language", A::Bearer,
               [this](const RestRequest& r) { return setLanguage(r); });
}

RestReply AuthApi::login(const RestRequest& request) {
    const auto body = request.jsonObject();
    if (!body) return invalidBody();
    const QString username = body->value("username").toString();
    const QString password = body->value("password").toString();
    if (username.isEmpty() || password.isEmpty())
        return RestReply::error(api_codes::kInvalidParams,
                                QStringLiteral("username and password are required"));
    // An unknown name and a wrong password get the same reply, so the answer does not tell which
    // names exist.
    const User* found = context_.store.userByUsername(username);
    if (!found || !context_.store.checkPassword(found->id, password))
        return RestReply::error(api_codes::kBadCredentials,
                                QStringLiteral("wrong username or password"));
    // The first lookup gave a read-only pointer; the record is fetched again by id to write the
    // login time, before the reply is built from it.
    User* user = context_.store.user(found->id);
    user->lastLoginAt = QDateTime::currentDateTimeUtc();
    const TokenPair tokens = context_.tokens.issue(user->id);
    return RestReply::ok(QJsonObject{{"access_token", tokens.accessToken},
                                     {"refresh_token", tokens.refreshToken},
                                     {"expires_in", tokens.expiresIn},
                                     {"user", RecordJson(context_.store).user(*user)}});
}

RestReply AuthApi::refresh(const RestRequest& request) {
    const auto body = request.jsonObject();
    if (!body) return invalidBody();
    const auto userId =
        context_.tokens.consumeRefreshToken(body->value("refresh_token").toString());
    // A token whose user is gone is refused just like one the issuer does not accept.
    if (!userId || !context_.store.user(*userId))
        return RestReply::error(api_codes::kRefreshTokenInvalid,
                                QStringLiteral("refresh token is invalid"));
    const TokenPair tokens = context_.tokens.issue(*userId);
    return RestReply::ok(QJsonObject{{"access_token", tokens.accessToken},
                                     {"refresh_token", tokens.refreshToken},
                                     {"expires_in", tokens.expiresIn}});
}

// Revocation goes by user rather than by one token, so no body is read.
RestReply AuthApi::logout(const RestRequest& request) {
    context_.tokens.revokeRefreshTokensOf(request.userId);
    return RestReply::ok();
}

RestReply AuthApi::profile(const RestRequest& request) {
    const User* user = context_.store.user(request.userId);
    if (!user)
        return RestReply::error(api_codes::kTokenInvalid, QStringLiteral("user no longer exists"));
    const RecordJson json(context_.store);
    // Built once because department and role are repeated from it at the top level. A field absent
    // here is left out there too, since QJsonObject does not store undefined values.
    const QJsonObject userJson = json.user(*user);
    return RestReply::ok(QJsonObject{
        {"user", userJson},
        {"department", userJson.value("department")},
        {"role", userJson.value("role")},
        {"permissions",
         QJsonArray{
             QJsonObject{{"id", 1}, {"code", "im.chat"}, {"name", "Chat"}},
             QJsonObject{{"id", 2}, {"code", "meeting.create"}, {"name", "Create meetings"}}}},
    });
}

RestReply AuthApi::changePassword(const RestRequest& request) {
    const auto body = request.jsonObject();
    if (!body) return invalidBody();
    const QString newPassword = body->value("new_password").toString();
    // The old password is checked first: a request with a wrong old password and a short new one
    // gets kWrongOldPassword.
    if (!context_.store.checkPassword(request.userId, body->value("old_password").toString()))
        return RestReply::error(api_codes::kWrongOldPassword,
                                QStringLiteral("the old password is wrong"));
    // A new password of 5 characters is refused and one of 6 passes; a missing one has size 0 and
    // is refused here.
    if (newPassword.size() < kMinPasswordLength)
        return RestReply::error(api_codes::kInvalidParams,
                                QStringLiteral("the new password is too short"));
    context_.store.setPassword(request.userId, newPassword);
    return RestReply::ok();
}

RestReply AuthApi::setLanguage(const RestRequest& request) {
    const auto body = request.jsonObject();
    if (!body) return invalidBody();
    const QString language = body->value("language").toString();
    if (!kLanguages.contains(language))
        return RestReply::error(api_codes::kInvalidParams, QStringLiteral("unsupported language"));
    if (User* user = context_.store.user(request.userId)) user->language = language;
    return RestReply::ok();
}

}  // namespace testserver
