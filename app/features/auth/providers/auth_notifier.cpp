#include "features/auth/providers/auth_notifier.h"

#include <QJsonObject>
#include <algorithm>
#include <exception>
#include <iterator>

#include "core/i18n/app_locale.h"
#include "core/i18n/err_message.h"
#include "core/i18n/i18n.h"
#include "core/i18n/locale_notifier.h"
#include "core/navigation/sign_in_route.h"
#include "core/network/api_response.h"
#include "core/network/dio_client.h"
#include "core/network/failure_message.h"
#include "core/network/http_request_error.h"
#include "core/network/ws_client.h"
#include "core/notification/notification_service.h"
#include "core/storage/lock_storage.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/window/window_sizing.h"
#include "engine/state/provider_container.h"
#include "main/live_session.h"
#include "shared/models/json_fields.h"
#include "shared/models/json_format_error.h"
#include "shared/models/login_result.h"
#include "shared/models/profile_result.h"

namespace app {

namespace {

const QString kLoginPath = QStringLiteral("/auth/login");
const QString kLogoutPath = QStringLiteral("/auth/logout");
const QString kProfilePath = QStringLiteral("/auth/profile");
const QString kPasswordPath = QStringLiteral("/auth/password");

QString userPath(qint64 id) {
    return QStringLiteral("/users/") + QString::number(id);
}

bool isSessionCode(int code) {
    return std::find(std::begin(AuthNotifier::kSessionCodes), std::end(AuthNotifier::kSessionCodes),
                     code) != std::end(AuthNotifier::kSessionCodes);
}

// Built outside the coroutines: GCC 12 cannot keep an initializer list alive across a suspension.
QJsonObject jsonBody(std::initializer_list<std::pair<const char*, QString>> members) {
    QJsonObject body;
    for (const auto& [key, value] : members) body.insert(QLatin1String(key), value);
    return body;
}

QString failureText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

QJsonObject requireDataObject(const QJsonValue& data) {
    if (!data.isObject())
        throw JsonFormatError(QStringLiteral("data"), QStringLiteral("an object"));
    return data.toObject();
}

}  // namespace

const engine::Provider<AuthNotifier> authProvider{
    [](engine::Ref& ref) { return std::make_shared<AuthNotifier>(ref); },
    // Begins and ends the sessions; its state is reset at every end.
    {.name = QStringLiteral("auth"), .lifetime = engine::ProviderLifetime::run}};

AuthNotifier::AuthNotifier(engine::Ref& ref) : StateNotifier(AuthState{}), ref_(ref) {
    // From the start, so that any end of the session ends what is live in it.
    ref_.read(liveSessionProvider);
    hadSession_ = tokenStorage().isLoggedIn();
    QObject::connect(&tokenStorage(), &TokenStorage::tokensChanged, &context_,
                     [this] { followStoredSession(); });
    if (tokenStorage().isLoggedIn()) {
        loadProfile();
        wsClient().connect();
    }
}

AuthNotifier::~AuthNotifier() = default;

HttpClient& AuthNotifier::dio() const {
    return ref_.read(dioProvider);
}
TokenStorage& AuthNotifier::tokenStorage() const {
    return ref_.read(tokenStorageProvider);
}
WsClient& AuthNotifier::wsClient() const {
    return ref_.read(wsClientProvider);
}

QCoro::Task<bool> AuthNotifier::login(QString username, QString password) {
    std::weak_ptr<const bool> alive = alive_;
    setState(state().copyWith(std::nullopt, true));
    auto fail = [this](QString text) { setState(state().copyWith(std::move(text), false)); };
    try {
        HttpClient& client = dio();
        client.setBaseUrl(ServerConfig::instance().apiBaseUrl());
        const QJsonObject body = jsonBody({{"username", username}, {"password", password}});
        const ApiResponse<QJsonValue> reply = co_await postRequest(client, kLoginPath, body);
        if (alive.expired()) co_return false;
        if (reply.code() != 0 || !reply.data()) {
            fail(errMessage(reply.code(), reply.message()));
            co_return false;
        }
        const LoginResult result = LoginResult::fromJson(requireDataObject(*reply.data()));
        // Without an access token there is no session to keep, whatever the code says.
        if (result.accessToken.isEmpty()) {
            fail(tr(QLatin1String("auth.loginNoToken")));
            co_return false;
        }
        // The account's own PIN, asked for as soon as the tokens are stored.
        const QString account =
            result.user ? LockStorage::accountOf(ServerConfig::instance().host(), result.user->id)
                        : QString();
        co_await LockStorage::signedInWithPassword(account);
        if (alive.expired()) co_return false;
        co_await tokenStorage().saveTokens(result.accessToken, result.refreshToken);
        if (alive.expired()) co_return false;
        setState(AuthState::signedIn(result.user));
        // Named first: GCC 12 mishandles temporaries inside a co_await expression.
        const QString language = result.user ? result.user->language : QString();
        try {
            co_await applyAccountLanguage(language);
        } catch (const std::exception&) {
            // The session stands even when the account's language could not be stored.
        }
        if (alive.expired()) co_return true;
        wsClient().connect();
        co_return true;
    } catch (const HttpRequestError& e) {
        if (!alive.expired()) fail(FailureMessage::forHttp(e));
    } catch (const std::exception& e) {
        if (!alive.expired()) fail(tr(QLatin1String("auth.loginFailed"), {failureText(e)}));
    }
    co_return false;
}

QCoro::Task<void> AuthNotifier::applyAccountLanguage(QString language) {
    if (language.isEmpty()) co_return;
    const AppLocale locale = AppLocale::fromCode(language);
    if (locale.isSystem()) co_return;
    LocaleNotifier& notifier = ref_.read(localeProvider);
    if (locale == notifier.state()) co_return;
    co_await notifier.set(locale);
}

void AuthNotifier::followStoredSession() {
    const bool now = tokenStorage().isLoggedIn();
    const bool ended = hadSession_ && !now;
    hadSession_ = now;
    // Queued: the clear's other listeners (the live session's end, the router) go first.
    if (ended)
        QMetaObject::invokeMethod(
            &context_, [this] { endSession(); }, Qt::QueuedConnection);
}

void AuthNotifier::endSession() {
    LockStorage::setSessionUnlocked(false);
    LockStorage::useAccount({});
    if (state().isLoggedIn || state().user) setState(AuthState{});
    ref_.container().endSession();
    // What the system still shows of the last user's messages goes with them.
    NotificationService::instance().cancelAllNotifications();
    // The next session's own, so that its end ends its meeting and call.
    ref_.read(liveSessionProvider);
}

QCoro::Task<void> AuthNotifier::logout() {
    co_await endOwnSession(true);
}

QCoro::Task<void> AuthNotifier::endOwnSession(bool signOut) {
    if (ending_) co_return;
    ending_ = true;
    std::weak_ptr<const bool> alive = alive_;
    const struct Done {
        AuthNotifier* self;
        std::weak_ptr<const bool> alive;
        ~Done() {
            if (!alive.expired()) self->ending_ = false;
        }
    } done{this, alive};
    engine::ProviderContainer& container = ref_.container();
    const quint64 session = container.sessionNumber();
    // A session that ended otherwise meanwhile, and the next user's, are not this end's.
    const auto stillOurs = [&] { return !alive.expired() && container.sessionNumber() == session; };
    // First the meeting and the call: the hang-up goes over the socket, the leave requests with
    // the token, both still there. A slow server holds sign-out up for a moment only. After a
    // refusal the server is not told: they end here only.
    co_await ref_.read(liveSessionProvider).end(signOut);
    if (!stillOurs()) co_return;
    wsClient().close();
    if (signOut) {
        try {
            // Sent while the token is still stored, so the server knows whose session ends.
            co_await postRequest(dio(), kLogoutPath);
        } catch (...) {
            // The local session ends whatever the server says.
        }
        if (!stillOurs()) co_return;
    }
    co_await tokenStorage().clear();
    if (alive.expired() || tokenStorage().isLoggedIn()) co_return;
    LockStorage::setSessionUnlocked(false);
    setState(AuthState{});
    goToSignIn();
    if (signOut) shrinkWindowToLogin();
}

QCoro::Task<void> AuthNotifier::refreshProfile() {
    co_await loadProfile();
}

QCoro::Task<void> AuthNotifier::loadProfile() {
    std::weak_ptr<const bool> alive = alive_;
    // A reply that lands after another sign-in is not that session's business: neither its user
    // nor its refusal reaches it. One whose session was cleared meanwhile still ends it here.
    const quint64 session = tokenStorage().sessionNumber();
    const auto superseded = [&] {
        return tokenStorage().sessionNumber() != session && tokenStorage().isLoggedIn();
    };
    bool expired = false;
    try {
        const ApiResponse<QJsonValue> reply = co_await getRequest(dio(), kProfilePath);
        if (alive.expired() || superseded()) co_return;
        if (reply.code() == 0 && reply.data()) {
            const ProfileResult profile = ProfileResult::fromJson(requireDataObject(*reply.data()));
            if (tokenStorage().sessionNumber() != session) co_return;
            setState(AuthState::signedIn(profile.user));
            // A stored session of an earlier release names no account yet.
            if (profile.user.id > 0)
                co_await LockStorage::useAccount(
                    LockStorage::accountOf(ServerConfig::instance().host(), profile.user.id));
        } else {
            expired = isSessionCode(reply.code());
        }
    } catch (const HttpRequestError& e) {
        // The token may already have been cleared by the HTTP client's own recovery.
        expired = !alive.expired() && !superseded() &&
                  (e.statusCode() == kUnauthorizedStatus || !tokenStorage().isLoggedIn());
    } catch (const std::exception&) {
        // A malformed profile reply leaves the session as it is.
    }
    if (expired && !alive.expired()) co_await sessionExpired();
}

QCoro::Task<void> AuthNotifier::sessionExpired() {
    co_await endOwnSession(false);
}

void AuthNotifier::replaceUser(const std::weak_ptr<const bool>& alive, qint64 userId,
                               const UserModel::Changes& changes) {
    // A session that ended while the request ran stays ended.
    if (alive.expired() || !state().user || state().user->id != userId) return;
    setState(AuthState::signedIn(state().user->copyWith(changes)));
}

QCoro::Task<AuthNotifier::Outcome> AuthNotifier::updateMyProfile(QString name, QString phone) {
    const std::optional<UserModel> user = state().user;
    if (!user || user->id == 0) co_return Outcome{false, tr(QLatin1String("auth.noUserInfo"))};
    std::weak_ptr<const bool> alive = alive_;
    try {
        const QJsonObject body = jsonBody({{"name", name}, {"phone", phone}});
        const QString path = userPath(user->id);
        const ApiResponse<QJsonValue> reply = co_await putRequest(dio(), path, body);
        if (reply.code() != 0) co_return Outcome{false, errMessage(reply.code(), reply.message())};
        replaceUser(alive, user->id, {.name = name, .phone = phone});
        co_return Outcome{true, std::nullopt};
    } catch (const HttpRequestError& e) {
        co_return Outcome{false, FailureMessage::forHttp(e)};
    } catch (const std::exception& e) {
        co_return Outcome{false, tr(QLatin1String("auth.updateFailed"), {failureText(e)})};
    }
}

QCoro::Task<std::pair<bool, QString>> AuthNotifier::uploadAvatar(MultipartForm::File file) {
    const std::optional<UserModel> user = state().user;
    if (!user || user->id == 0) co_return std::pair{false, tr(QLatin1String("auth.noUserInfo"))};
    std::weak_ptr<const bool> alive = alive_;
    try {
        MultipartForm form;
        form.addFile(QLatin1String("file"), file.path, file.fileName, file.contentType);
        const QString path = userPath(user->id) + QLatin1String("/avatar");
        const HttpResponse response = co_await dio().upload(path, std::move(form));
        if (!response.data.isObject())
            throw JsonFormatError(QLatin1String("body"), QLatin1String("an object"));
        const ApiResponse<QJsonValue> reply =
            ApiResponse<QJsonValue>::fromJson(response.data.toObject());
        if (reply.code() != 0 || !reply.data()) {
            co_return std::pair{false, errMessage(reply.code(), reply.message())};
        }
        const QString url =
            json_fields::readText(requireDataObject(*reply.data()), QLatin1String("avatar_url"));
        replaceUser(alive, user->id, {.avatarUrl = url});
        co_return std::pair{true, url};
    } catch (const HttpRequestError& e) {
        co_return std::pair{false, FailureMessage::forHttp(e)};
    } catch (const std::exception& e) {
        co_return std::pair{false, tr(QLatin1String("auth.uploadFailed"), {failureText(e)})};
    }
}

QCoro::Task<AuthNotifier::Outcome> AuthNotifier::changePassword(QString oldPassword,
                                                                QString newPassword) {
    try {
        const QJsonObject body =
            jsonBody({{"old_password", oldPassword}, {"new_password", newPassword}});
        const ApiResponse<QJsonValue> reply = co_await putRequest(dio(), kPasswordPath, body);
        if (reply.code() != 0) co_return Outcome{false, errMessage(reply.code(), reply.message())};
        co_return Outcome{true, std::nullopt};
    } catch (const HttpRequestError& e) {
        co_return Outcome{false, FailureMessage::forHttp(e)};
    } catch (const std::exception& e) {
        co_return Outcome{false, tr(QLatin1String("auth.changeFailed"), {failureText(e)})};
    }
}

}  // namespace app
