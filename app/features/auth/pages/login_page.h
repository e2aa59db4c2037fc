#pragma once

#include <QCoroTask>

#include "engine/state/consumer_widget.h"
#include "features/auth/pages/login_form_rules.h"

class QAction;
class QLabel;

namespace app {

class LoginErrorBox;
class LoginField;
class RememberCheck;
class SignInButton;
struct AuthState;

// The screen of "/login", shown in the small sign-in window: the server address, the user name
// and the password, the two remember options, the failure of the last attempt and the sign-in
// button. A successful sign-in stores the remember choices, enlarges the window and goes to
// "/im" (where the guards may lead on to the lock).
class LoginPage : public engine::ConsumerWidget {
    Q_OBJECT
public:
    static constexpr auto kTitle = "Tavrin";
    // Sized so that the form fits the 280 x 420 sign-in window below its title bar.
    static constexpr int kTitleSize = 22;
    static constexpr int kSubtitleSize = 12;
    static constexpr int kSloganSize = 12;
    static constexpr int kMarginH = 20;
    static constexpr int kMarginV = 12;
    static constexpr int kTitleGap = 2;
    static constexpr int kHeaderGap = 12;
    static constexpr int kFieldSpacing = 8;
    static constexpr int kOptionsGap = 6;
    static constexpr int kButtonGap = 10;
    static constexpr int kSloganGap = 8;

    explicit LoginPage(engine::ProviderContainer& container, QWidget* parent = nullptr);
    ~LoginPage() override;

    // The button and the password field's Enter; does nothing while a sign-in runs.
    QCoro::Task<void> login();

    LoginField* serverField() const { return server_; }
    LoginField* usernameField() const { return username_; }
    LoginField* passwordField() const { return password_; }
    RememberCheck* rememberUsernameCheck() const { return rememberUsername_; }
    RememberCheck* rememberPasswordCheck() const { return rememberPassword_; }
    SignInButton* signInButton() const { return button_; }
    LoginErrorBox* errorBox() const { return errorBox_; }
    QAction* passwordVisibilityAction() const { return eyeAction_; }
    bool isPasswordObscured() const { return obscurePassword_; }
    login::RememberChoice rememberChoice() const { return remember_; }

    // The remembered values have been filled in (or could not be read).
    bool isRestored() const { return restoreDone_; }
    // The field that takes the keyboard focus when the form first shows.
    LoginField* firstField() const { return firstField_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> restoreSavedCredentials();
    void persistCredentials();
    void applyTexts();
    void applyAuthState(const AuthState& state);
    void applyRemember(login::RememberChoice choice);
    void setObscurePassword(bool obscure);
    bool validateForm();
    void updateBusy();

    LoginField* server_;
    LoginField* username_;
    LoginField* password_;
    QAction* eyeAction_;
    RememberCheck* rememberUsername_;
    RememberCheck* rememberPassword_;
    QWidget* errorSlot_;
    LoginErrorBox* errorBox_;
    SignInButton* button_;
    QLabel* subtitle_;
    QLabel* slogan_;
    LoginField* firstField_;

    bool obscurePassword_ = true;
    login::RememberChoice remember_{};
    bool signingIn_ = false;  // from storing the address until the session answers
    bool authLoading_ = false;
    bool restoreDone_ = false;
    bool focusPlaced_ = false;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace app
