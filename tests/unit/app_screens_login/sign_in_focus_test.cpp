/*
 * Drives the sign-in form with real key events in an active window and checks where the focus is,
 * how it is drawn and that late events don't disturb typing. Each case fills the stores, then
 * calls open(), which builds the container, the window and the page in that order. The credential
 * store holds back its answer until release(), so a test can type while the saved password is
 * still on its way. Tables vary the starting data, the focused control and the step applied after
 * typing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroSignal>
#include <QLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "core/i18n/i18n_revision_notifier.h"
#include "core/router/app_router.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "engine/storage/credential_store.h"
#include "engine/storage/preference_store.h"
#include "features/auth/pages/login_field.h"
#include "features/auth/pages/login_page.h"
#include "features/auth/pages/remember_check.h"
#include "features/auth/pages/saved_login.h"
#include "features/auth/pages/sign_in_button.h"
#include "features/auth/providers/auth_notifier.h"
#include "main/theme_faces.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/app_stores.h"
#include "tests/support/fixtures/app/builtin_texts.h"
#include "tests/support/fixtures/app/scoped_window.h"

namespace app {
namespace sign_in_focus_test {

using testing_support::await;

// A credential store whose reads answer only when released, like a keyring that is slow to open.
class HeldCredentialStore : public QObject, public engine::CredentialStore {
    Q_OBJECT
public:
    // Public so that a case can choose what a read answers without going through write().
    QString secret;

    QCoro::Task<std::optional<QString>> read(QString) override {
        // Counted before the wait, so a test can tell that a read has begun while its answer is
        // still held.
        ++reads;
        // Waits only while held: once the signal has been emitted, a later read would otherwise
        // wait for one that may not come again.
        if (!released_) co_await qCoro(this, &HeldCredentialStore::released);
        // Taken after the wait, so the answer is the secret as it is on release, not as it was
        // when the read began.
        co_return secret;
    }
    // The key is ignored; the store keeps a single secret for all keys.
    QCoro::Task<bool> write(QString, QString value) override {
        secret = value;
        co_return true;
    }
    QCoro::Task<bool> remove(QString) override { co_return true; }
    bool isAvailable() const override { return true; }
    QCoro::Task<bool> probe() override { co_return true; }
    QString lastError() const override { return {}; }

    void release() {
        // Set before the signal, so a read that starts while the signal is being handled already
        // finds the store open.
        released_ = true;
        emit released();
    }
    int reads = 0;

signals:
    void released();

private:
    bool released_ = false;
};

// Makes the inherited setState() public, so a step can put a session state in place without
// signing in.
class FixedAuth : public AuthNotifier {
public:
    using AuthNotifier::AuthNotifier;
    using AuthNotifier::setState;
};

// The sign-in screen in an active window, over stores the cases fill first. Open to the table's
// steps.
class SignInFormTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        qputenv("QUENLO_NO_ANIMATIONS", "1");
        AppTheme::apply(*qApp);
    }

    void SetUp() override {
        tokens_ = testing::startAppStores(prefs_);
        testing::loadBuiltinTexts(prefs_, support_.path());
    }

    void TearDown() override {
        window_.reset();
        container_.reset();
        testing::unloadTexts();
        // One of the deferred steps applies the theme at a text scale of 1.25 to the whole
        // application; applying it again without a scale keeps that out of the next test.
        AppTheme::apply(*qApp);
    }

    // Has to run before open(), since the form takes its first values when it is built.
    void remember(const QString& host, const std::optional<QString>& username,
                  bool password = false) {
        await(ServerConfig::instance().setHost(host));
        // No user name means that nothing is written, which differs from a stored name of blanks.
        if (username) await(prefs_->setString(SavedLogin::kSavedUsernameKey, *username));
        // This sets only the option; the password itself goes into credentials_->secret.
        await(prefs_->setBool(SavedLogin::kRememberPasswordKey, password));
    }

    // Builds the container here and not in SetUp, so that cases can fill the stores first. The
    // result is null when the router shows another page, so callers assert on it.
    LoginPage* open() {
        container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            tokenStorageProvider.overrideWithValue(tokens_),
            authProvider.overrideWith(
                [](engine::Ref& ref) { return std::make_shared<FixedAuth>(ref); }),
            savedLoginProvider.overrideWithValue(std::make_shared<SavedLogin>(prefs_, credentials_)),
        });
        window_ = testing::makeScopedWindow(*container_, {280, 420});
        engine::Router& router = container_->read(routerProvider);
        window_->layout()->addWidget(router.widget());
        window_->show();
        window_->activateWindow();
        // Keyboard focus is only reported for an active window, so every focus check relies on
        // this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        settle();
        return qobject_cast<LoginPage*>(router.currentPage());
    }

    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }

    QTemporaryDir support_;
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    // Starts held, so a read of the saved password stays pending until the case calls release().
    std::shared_ptr<HeldCredentialStore> credentials_ = std::make_shared<HeldCredentialStore>();
    std::shared_ptr<TokenStorage> tokens_;
    std::unique_ptr<engine::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;
};

struct FocusCase {
    const char* name;
    const char* host;
    std::optional<QString> username;
    bool passwordFirst;
};

class SignInFocusTable : public SignInFormTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(SignInFocusTable, FocusesTheFirstFieldToFillAndTabsTopToBottom) {
    const FocusCase& c = GetParam();
    remember(QString::fromLatin1(c.host), c.username);
    LoginPage* page = open();
    ASSERT_NE(page, nullptr);
    LoginField* first = c.passwordFirst ? page->passwordField() : page->serverField();
    EXPECT_EQ(QApplication::focusWidget(), first->lineEdit());

    // Each row starts the Tab walk from the address, wherever the form put the focus, so the order
    // below is the same for all of them.
    page->serverField()->lineEdit()->setFocus(Qt::TabFocusReason);
    const QWidget* order[] = {page->usernameField()->lineEdit(), page->passwordField()->lineEdit(),
                              page->rememberUsernameCheck(), page->rememberPasswordCheck(),
                              page->signInButton()};
    for (const QWidget* next : order) {
        // The key goes to whatever has the focus now, so each press continues from the control
        // checked in the round before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Stops at the first wrong control, because later presses would start from the wrong
        // place.
        ASSERT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

// The user name decides: with none, or with only blanks, the focus is on the address even when
// that is filled. Only "alice" moves it to the password.
INSTANTIATE_TEST_SUITE_P(
    Starts, SignInFocusTable,
    ::testing::Values(FocusCase{"firstStart", "", std::nullopt, false},
                      FocusCase{"addressOnly", "10.0.0.5:8765", std::nullopt, false},
                      FocusCase{"blankUserName", "10.0.0.5:8765", QString("  "), false},
                      FocusCase{"remembered", "10.0.0.5:8765", QString("alice"), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The form's own buttons, which paint themselves: each shows where the keyboard is.
struct FramedControl {
    const char* name;
    // A function of the page, because the table is built before any page exists.
    std::function<QWidget*(LoginPage&)> control;
};

class SignInFocusFrames : public SignInFormTest,
                          public ::testing::WithParamInterface<FramedControl> {};

TEST_P(SignInFocusFrames, MarkTheControlThatHasTheKeyboard) {
    LoginPage* page = open();
    ASSERT_NE(page, nullptr);
    QWidget* control = GetParam().control(*page);
    // Taken right after open(), while the focus is in a text field, as the picture to compare
    // with.
    const QImage unfocused = control->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(control->hasFocus());
    EXPECT_NE(control->grab().toImage(), unfocused);
    page->serverField()->lineEdit()->setFocus(Qt::TabFocusReason);
    // Equality after the focus has left shows that the frame goes away again, and that the
    // difference above came from the focus alone.
    EXPECT_EQ(control->grab().toImage(), unfocused);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, SignInFocusFrames,
    ::testing::Values(
        FramedControl{"rememberUsername", [](LoginPage& p) { return p.rememberUsernameCheck(); }},
        FramedControl{"rememberPassword", [](LoginPage& p) { return p.rememberPasswordCheck(); }},
        FramedControl{"signInButton", [](LoginPage& p) { return p.signInButton(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A tick's frame surrounds its text and crosses nothing it draws: neither the box, ticked or
// not, nor the text's last letter.
TEST_F(SignInFormTest, ATicksFrameCoversNothingOfItsDrawing) {
    LoginPage* page = open();
    ASSERT_NE(page, nullptr);
    for (RememberCheck* check : {page->rememberUsernameCheck(), page->rememberPasswordCheck()}) {
        for (const bool ticked : {true, false}) {
            SCOPED_TRACE(check->objectName().toStdString() + (ticked ? " ticked" : " clear"));
            check->setChecked(ticked);
            // Every pass ends with the tick focused, so the focus is moved away before the plain
            // picture is taken.
            page->serverField()->lineEdit()->setFocus(Qt::TabFocusReason);
            const QImage plain = check->grab().toImage();
            check->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(check->hasFocus());
            const QImage framed = check->grab().toImage();
            ASSERT_EQ(framed.size(), plain.size());
            // The top right pixel serves as the background colour, which relies on the tick
            // drawing nothing in that corner.
            const QColor background = plain.pixelColor(plain.width() - 1, 0);
            int changed = 0;
            int overdrawn = 0;
            for (int y = 0; y < plain.height(); ++y) {
                for (int x = 0; x < plain.width(); ++x) {
                    if (framed.pixel(x, y) == plain.pixel(x, y)) continue;
                    ++changed;
                    // A changed pixel that had the background colour belongs to the frame's own
                    // space; one of another colour was part of the box or the text.
                    if (plain.pixelColor(x, y) != background) ++overdrawn;
                }
            }
            // Without this check a tick that draws no frame at all would pass, since nothing would
            // be overdrawn either.
            EXPECT_GT(changed, 0) << "no frame";
            EXPECT_EQ(overdrawn, 0) << "the frame paints over the box or the text";
        }
    }
}

// Enter on the focused button signs in as Space does: here the empty form answers with the
// messages under its fields.
TEST_F(SignInFormTest, EnterOnTheFocusedButtonSignsIn) {
    LoginPage* page = open();
    ASSERT_NE(page, nullptr);
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QWidget* button = page->signInButton();
        button->setFocus(Qt::TabFocusReason);
        auto* error = page->serverField()->findChild<QWidget*>(QStringLiteral("fieldError"));
        ASSERT_NE(error, nullptr);
        // Hidden before each key, so the message left by Return can't make the round for Enter
        // pass.
        error->hide();
        // Enter on the number pad arrives with the keypad modifier, so the event is sent as a real
        // keyboard would.
        QTest::keyClick(button, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier
                                                                   : Qt::NoModifier);
        EXPECT_TRUE(error->isVisibleTo(page)) << key;
    }
}

// What a step that runs after the form shows may do to it, applied once the user has typed.
struct DeferredStep {
    const char* name;
    // Gets the fixture and the container as arguments, since neither exists when the table is
    // built.
    std::function<void(SignInFormTest&, engine::ProviderContainer&)> apply;
};

class SignInDeferredSteps : public SignInFormTest,
                            public ::testing::WithParamInterface<DeferredStep> {};

TEST_P(SignInDeferredSteps, KeepWhatWasTypedWhereItWasTyped) {
    LoginPage* page = open();
    ASSERT_NE(page, nullptr);
    QLineEdit* address = page->serverField()->lineEdit();
    ASSERT_EQ(QApplication::focusWidget(), address);
    QTest::keyClicks(address, "10.0.0.5:8765");
    // A selection shows more than a plain caret: replacing the field's text, even by the same
    // text, would clear it.
    address->setSelection(5, 4);  // "0.5:"

    GetParam().apply(*this, *container_);
    // Steps may only queue their effect on the form, so the checks wait until it has been handled.
    settle();

    EXPECT_EQ(address->text(), "10.0.0.5:8765");
    EXPECT_EQ(address->selectionStart(), 5);
    EXPECT_EQ(address->selectedText(), "0.5:");
    EXPECT_EQ(QApplication::focusWidget(), address);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SignInDeferredSteps,
    ::testing::Values(
        DeferredStep{"translationsRevised",
                     [](SignInFormTest&, engine::ProviderContainer& c) {
                         c.read(i18nRevisionProvider).bump();
                     }},
        DeferredStep{"localeChanged",
                     [](SignInFormTest& t, engine::ProviderContainer&) {
                         t.window_->setLocale(QLocale(QLocale::English));
                     }},
        DeferredStep{"themeAppliedAtTextScale",
                     [](SignInFormTest&, engine::ProviderContainer&) {
                         AppTheme::apply(*qApp, 1.25);
                     }},
        DeferredStep{"fontFacesOpened",
                     [](SignInFormTest&, engine::ProviderContainer&) { await(openThemeFaces()); }},
        DeferredStep{"signInFailureShown",
                     [](SignInFormTest&, engine::ProviderContainer& c) {
                         // The cast holds because open() overrides authProvider with a FixedAuth.
                         static_cast<FixedAuth&>(c.read(authProvider))
                             .setState(AuthState{}.copyWith(QStringLiteral("failed"), false));
                     }},
        DeferredStep{"sessionCleared",
                     [](SignInFormTest& t, engine::ProviderContainer&) {
                         await(t.tokens_->clear());
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInFormTest, APasswordArrivingLateLeavesWhatWasTyped) {
    remember("10.0.0.5:8765", QString("alice"), true);
    credentials_->secret = "stored-secret";
    LoginPage* page = open();
    ASSERT_NE(page, nullptr);
    // The read has started and is still held, which is why the page doesn't count as restored yet.
    ASSERT_EQ(credentials_->reads, 1);
    EXPECT_FALSE(page->isRestored());
    // The user name was there from the first frame, so the password field has the focus.
    EXPECT_EQ(page->usernameField()->text(), "alice");
    QLineEdit* password = page->passwordField()->lineEdit();
    ASSERT_EQ(QApplication::focusWidget(), password);
    // Typed while the read is pending, so the field is no longer empty when the saved password
    // arrives.
    QTest::keyClicks(password, "typed");

    credentials_->release();
    settle();

    // Restoring still completes; only the saved password is dropped in favour of the typed text,
    // with the caret after its five letters.
    EXPECT_TRUE(page->isRestored());
    EXPECT_EQ(password->text(), "typed");
    EXPECT_EQ(password->cursorPosition(), 5);
    EXPECT_EQ(QApplication::focusWidget(), password);
}

// The counterpart of the case above: the same stores and the same late answer, but nothing typed,
// so the saved password is filled in and the focus stays.
TEST_F(SignInFormTest, APasswordArrivingLateFillsTheUntouchedField) {
    remember("10.0.0.5:8765", QString("alice"), true);
    credentials_->secret = "stored-secret";
    LoginPage* page = open();
    ASSERT_NE(page, nullptr);

    credentials_->release();
    settle();

    EXPECT_EQ(page->passwordField()->text(), "stored-secret");
    EXPECT_EQ(QApplication::focusWidget(), page->passwordField()->lineEdit());
}

}  // namespace sign_in_focus_test
}  // namespace app

#include "sign_in_focus_test.moc"
