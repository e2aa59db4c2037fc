/*
 * Exercises the login form from first start to the shell and back: what it shows, what it rejects
 * before sending, and what a sign-in leaves stored. Tests fill the form through the fixture's
 * helpers, then check the page, the requests the server counted and the two stores beneath:
 * preferences for the user name and choices, the credential store for the password. Restoring,
 * signing in and saving finish through the event loop, so tests wait for them before reading
 * results. After a logout the login page is looked up again rather than reached through the
 * earlier pointer.
 */
#include "tests/integration/app_login/app_login_fixture.h"

#include <QJsonObject>
#include <QLabel>

#include "features/auth/pages/login_error_box.h"
#include "features/auth/pages/remember_check.h"

namespace app::login_testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using testserver::Script;

// Reads the store itself rather than the form; an empty optional means that no password is kept,
// which differs from a stored empty string.
std::optional<QString> storedPassword(engine::MemoryCredentialStore& store) {
    return await(store.read(QString::fromLatin1(SavedLogin::kSavedPasswordKey)));
}

class LoginFlowTest : public AppLoginTest {};

TEST_F(LoginFlowTest, FirstStartShowsAnEmptyAddressAndRemembersOnlyTheUserName) {
    LoginPage* page = loginPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->isRestored(); }));
    EXPECT_EQ(page->serverField()->text(), "");
    EXPECT_TRUE(page->rememberUsernameCheck()->isChecked());
    EXPECT_FALSE(page->rememberPasswordCheck()->isChecked());
    EXPECT_TRUE(page->isPasswordObscured());
    EXPECT_FALSE(page->errorBox()->isVisible());
}

TEST_F(LoginFlowTest, GoodCredentialsOpenTheShellAndEnlargeTheWindow) {
    signInByClicks();

    ASSERT_TRUE(reaches("/im"));
    EXPECT_EQ(expansions_, 1);
    EXPECT_TRUE(tokens_->isLoggedIn());
    EXPECT_EQ(ServerConfig::instance().host(), server_->hostWithPort());
    // The choices may be saved after the route has changed, so the test waits for the user name
    // before it reads them.
    ASSERT_TRUE(
        waitUntil([&] { return prefs_->getString(SavedLogin::kSavedUsernameKey).has_value(); }));
    EXPECT_EQ(prefs_->getString(SavedLogin::kSavedUsernameKey), kAlice);
    EXPECT_EQ(prefs_->getBool(SavedLogin::kRememberUsernameKey), true);
    EXPECT_EQ(prefs_->getBool(SavedLogin::kRememberPasswordKey), false);
    // The same key serves both stores, and with the password box unticked neither may hold it.
    EXPECT_FALSE(storedPassword(*credentials_).has_value());
    EXPECT_FALSE(prefs_->contains(SavedLogin::kSavedPasswordKey));
}

TEST_F(LoginFlowTest, BadCredentialsShowTheServersErrorAndStay) {
    signInByClicks(kAlice, "wrong-password");
    LoginPage* page = loginPage();
    ASSERT_TRUE(waitUntil([&] { return page->errorBox()->isVisible(); }));

    EXPECT_FALSE(page->errorBox()->message().isEmpty());
    EXPECT_EQ(page->errorBox()->message(), container().readState(authProvider).errorMessage);
    EXPECT_EQ(at(), "/login");
    EXPECT_TRUE(page->signInButton()->isEnabled());
    EXPECT_FALSE(page->signInButton()->isBusy());
    EXPECT_EQ(expansions_, 0);
    // The choices are stored only after a successful sign-in.
    EXPECT_FALSE(prefs_->contains(SavedLogin::kRememberUsernameKey));
}

TEST_F(LoginFlowTest, EnterDuringASignInStartsNoSecondOne) {
    // The 400 ms delay keeps the first sign-in open while the test presses again. Return, keypad
    // Enter and the button are separate ways to submit, and one counted request shows that none of
    // them started another.
    server_->script("POST", "/auth/login", Script::delay(400));
    LoginPage* page = loginPage();
    ASSERT_TRUE(waitUntil([&] { return page->isRestored(); }));
    typeInto(page->serverField(), server_->hostWithPort());
    typeInto(page->usernameField(), kAlice);
    typeInto(page->passwordField(), kPassword);

    QLineEdit* password = page->passwordField()->lineEdit();
    QTest::keyClick(password, Qt::Key_Return);
    // Busy means that the first press has taken effect; pressing sooner would not test a repeat.
    ASSERT_TRUE(waitUntil([&] { return page->signInButton()->isBusy(); }));
    QTest::keyClick(password, Qt::Key_Return);
    QTest::keyClick(password, Qt::Key_Enter);
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);

    ASSERT_TRUE(reaches("/im"));
    EXPECT_EQ(loginRequests(), 1);
    EXPECT_EQ(expansions_, 1);
}

TEST_F(LoginFlowTest, ABlankAddressIsRejectedAndABlankUserNameIsSentEmpty) {
    signInByClicks(kAlice, kPassword);  // fills the form; the address is replaced below
    ASSERT_TRUE(reaches("/im"));
    await(container().read(authProvider).logout());
    ASSERT_TRUE(reaches("/login"));

    LoginPage* page = loginPage();
    ASSERT_TRUE(waitUntil([&] { return page->isRestored(); }));
    // Drops the first sign-in from the count, so 0 and then 1 below refer to this form alone.
    server_->clearRequests();
    typeInto(page->serverField(), "   ");
    typeInto(page->usernameField(), "   ");
    typeInto(page->passwordField(), kPassword);
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    // Three spaces count as blank for the address, which stops the sign-in before a request goes
    // out. The user name's check lets the same spaces through, while a truly empty field is
    // refused in the next test; they are trimmed on the way, so the body carries "".
    EXPECT_EQ(page->serverField()->error(), tr("auth.serverAddressEmpty"));
    EXPECT_FALSE(page->usernameField()->error().has_value());
    EXPECT_EQ(loginRequests(), 0);

    typeInto(page->serverField(), server_->hostWithPort());
    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return loginRequests() == 1; }));
    // Other requests (the language packs' check, say) may come after the sign-in's.
    std::optional<QJsonObject> body;
    for (const auto& request : server_->requests()) {
        if (request.routePath == QStringLiteral("/auth/login")) body = request.jsonObject();
    }
    ASSERT_TRUE(body.has_value());
    // The default tells a missing key from an empty value: without the key this would read
    // "absent", not "".
    EXPECT_EQ(body->value("username").toString(QStringLiteral("absent")), "");
    EXPECT_FALSE(page->serverField()->error().has_value());
}

TEST_F(LoginFlowTest, EmptyFieldsShowTheirMessagesOnlyWhenSigningIn) {
    LoginPage* page = loginPage();
    ASSERT_TRUE(waitUntil([&] { return page->isRestored(); }));
    typeInto(page->usernameField(), "");
    // Clearing the field shows no message; checking waits for the sign-in click, which then
    // reports all three fields at once.
    EXPECT_FALSE(page->usernameField()->error().has_value());

    QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    EXPECT_EQ(page->serverField()->error(), tr("auth.serverAddressEmpty"));
    EXPECT_EQ(page->usernameField()->error(), tr("auth.usernameEmpty"));
    EXPECT_EQ(page->passwordField()->error(), tr("auth.passwordEmpty"));
    EXPECT_EQ(loginRequests(), 0);
}

TEST_F(LoginFlowTest, TheRememberedPasswordLivesInTheCredentialStoreAndComesBack) {
    LoginPage* page = loginPage();
    ASSERT_TRUE(waitUntil([&] { return page->isRestored(); }));
    // Ticking the password ticks the user name; unticking the user name unticks both.
    QTest::mouseClick(page->rememberUsernameCheck(), Qt::LeftButton);
    // Traced as user name/password: the boxes start on/off, the first click makes them off/off,
    // and this one makes them on/on.
    QTest::mouseClick(page->rememberPasswordCheck(), Qt::LeftButton);
    EXPECT_TRUE(page->rememberUsernameCheck()->isChecked());
    EXPECT_TRUE(page->rememberPasswordCheck()->isChecked());

    signInByClicks();
    ASSERT_TRUE(reaches("/im"));
    ASSERT_TRUE(waitUntil([&] { return storedPassword(*credentials_).has_value(); }));
    EXPECT_EQ(storedPassword(*credentials_), kPassword);
    EXPECT_FALSE(prefs_->contains(SavedLogin::kSavedPasswordKey));

    await(container().read(authProvider).logout());
    ASSERT_TRUE(reaches("/login"));
    // One logout, one shrink: showing the login page at the start adds none.
    EXPECT_EQ(shrinks_, 1);
    LoginPage* next = loginPage();
    ASSERT_TRUE(waitUntil([&] { return next->isRestored(); }));
    EXPECT_EQ(next->usernameField()->text(), kAlice);
    EXPECT_EQ(next->passwordField()->text(), kPassword);
    EXPECT_EQ(next->serverField()->text(), server_->hostWithPort());

    // Only the user name this time: the password leaves the credential store.
    QTest::mouseClick(next->rememberPasswordCheck(), Qt::LeftButton);
    // The form is typed again in full, password included; what matters is the unticked box, which
    // makes this sign-in erase the stored copy.
    signInByClicks();
    ASSERT_TRUE(reaches("/im"));
    ASSERT_TRUE(waitUntil([&] { return !storedPassword(*credentials_).has_value(); }));
    await(container().read(authProvider).logout());
    ASSERT_TRUE(reaches("/login"));
    LoginPage* third = loginPage();
    ASSERT_TRUE(waitUntil([&] { return third->isRestored(); }));
    EXPECT_EQ(third->usernameField()->text(), kAlice);
    EXPECT_EQ(third->passwordField()->text(), "");
}

TEST_F(LoginFlowTest, APasswordLeftInThePreferencesMovesToTheCredentialStore) {
    // The old values must be in place before loginPage(), whose first call builds the container
    // and the page that restores them.
    await(prefs_->setBool(SavedLogin::kRememberPasswordKey, true));
    await(prefs_->setString(SavedLogin::kSavedUsernameKey, kAlice));
    await(prefs_->setString(SavedLogin::kSavedPasswordKey, kPassword));

    LoginPage* page = loginPage();
    ASSERT_TRUE(waitUntil([&] { return page->isRestored(); }));
    EXPECT_EQ(page->usernameField()->text(), kAlice);
    EXPECT_EQ(page->passwordField()->text(), kPassword);
    // Restoring is enough to move the password: no sign-in has happened, yet its key has left the
    // preferences.
    EXPECT_FALSE(prefs_->contains(SavedLogin::kSavedPasswordKey));
    EXPECT_EQ(storedPassword(*credentials_), kPassword);
}

TEST_F(LoginFlowTest, SigningInWithAStoredPinEndsAtTheLock) {
    await(LockStorage::setPin("1357"));
    LockStorage::setSessionUnlocked(false);
    signInByClicks();
    ASSERT_TRUE(reaches("/lock"));
    // The window grows on sign-in even though the lock, not "/im", is where it ends.
    EXPECT_EQ(expansions_, 1);
}

TEST_F(LoginFlowTest, TheEyeButtonShowsAndHidesThePassword) {
    LoginPage* page = loginPage();
    QLineEdit* password = page->passwordField()->lineEdit();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    page->passwordVisibilityAction()->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(page->isPasswordObscured());
    page->passwordVisibilityAction()->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

}  // namespace
}  // namespace app::login_testing
