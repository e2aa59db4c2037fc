#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "core/network/multipart_form.h"
#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"
#include "features/auth/providers/auth_state.h"

namespace engine {
class Ref;
}

namespace app {

class HttpClient;
class TokenStorage;
class WsClient;

// Owns the session: signs in and out, loads the profile of a stored session (ending the session
// when the server refuses it), keeps the user record current after profile edits and changes the
// password. The WebSocket connection starts and stops with the session.
class AuthNotifier : public engine::StateNotifier<AuthState> {
public:
    // (success, message or none)
    using Outcome = std::pair<bool, std::optional<QString>>;

    // The envelope codes that end the session when the profile is loaded.
    static constexpr int kSessionCodes[] = {20001, 20002, 20004, 20005, 20006};
    static constexpr int kUnauthorizedStatus = 401;

    // Signed out at first. With a stored token it starts loading the profile and connecting the
    // WebSocket, without waiting for either.
    explicit AuthNotifier(engine::Ref& ref);
    ~AuthNotifier() override;

    // True once signed in. Failures never raise: they become AuthState::errorMessage.
    QCoro::Task<bool> login(QString username, QString password);
    // Always ends the local session; telling the server is best effort. One at a time: a second
    // call while one runs returns at once, and one whose session ended meanwhile stops there.
    QCoro::Task<void> logout();
    QCoro::Task<void> refreshProfile();
    QCoro::Task<Outcome> updateMyProfile(QString name, QString phone);
    // (success, the new avatar URL or the error text). The file is sent as the form's field "file"
    // whatever field name |file| carries.
    QCoro::Task<std::pair<bool, QString>> uploadAvatar(MultipartForm::File file);
    QCoro::Task<Outcome> changePassword(QString oldPassword, QString newPassword);

private:
    // Every end of the stored session, whoever cleared it, ends the session's scope whole.
    void followStoredSession();
    void endSession();
    QCoro::Task<void> loadProfile();
    QCoro::Task<void> sessionExpired();
    // The one end of the session at a time (|signOut|: the user's, the server told; otherwise the
    // server's refusal). A second end while one runs returns at once, and one whose session ended
    // otherwise meanwhile stops at its next step, touching nothing of the next user's.
    QCoro::Task<void> endOwnSession(bool signOut);
    QCoro::Task<void> applyAccountLanguage(QString language);
    // The signed-in user with |changes|, when |userId| is still the one signed in.
    void replaceUser(const std::weak_ptr<const bool>& alive, qint64 userId,
                     const UserModel::Changes& changes);

    HttpClient& dio() const;
    TokenStorage& tokenStorage() const;
    WsClient& wsClient() const;

    engine::Ref& ref_;
    QObject context_;  // connections and queued calls that end with the notifier
    bool hadSession_ = false;
    bool ending_ = false;
    // Coroutines still running when the notifier goes stop at their next step.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

extern const engine::Provider<AuthNotifier> authProvider;

}  // namespace app
