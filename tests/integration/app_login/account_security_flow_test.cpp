/*
 * Drives a signed-in client through its account security by real clicks and keys: forgetting the
 * PIN on the lock page, and changing the password. Tests sign in with signIn(), act on a page or
 * dialog, then compare several views of the session: the current route, the server's request and
 * socket counts, and the client's tokens. Replies arrive through the event loop, so outcomes are
 * awaited with waitUntil, and delays scripted on the server hold a request open while the test
 * acts. Where nothing should happen, a fixed time passes before the check.
 */
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include "features/profile/pages/change_password_page.h"
#include "features/profile/pages/lock_page.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "tests/integration/app_login/app_login_fixture.h"

namespace app::login_testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using testserver::Script;

constexpr auto kNewPassword = "fresh2026pass";

class AccountSecurityFlowTest : public AppLoginTest {
protected:
    // The ASSERTs inside return from this helper alone, not from the calling test, so callers that
    // need a particular page follow up with their own reaches() check. Both routes are accepted
    // because a stored PIN sends the sign-in to the lock.
    void signIn() {
        signInByClicks();
        ASSERT_TRUE(waitUntil([&] { return at() == "/im" || at() == "/lock"; }));
        // The server may count the socket later than the route changes; without this wait a later
        // check for zero sockets could pass before one had opened.
        ASSERT_TRUE(waitUntil([&] { return server_->wsConnectionCount() == 1; }));
    }

    // The page as the profile pushes it: over the signed-in window.
    ChangePasswordPage* openChangePassword() {
        auto* page = new ChangePasswordPage(container(), window_.get());
        // A closed page deletes itself, so tests that look at it after a sign-out hold it in a
        // QPointer and can ask whether it still exists.
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->resize(window_->size());
        page->show();
        page->raise();
        return page;
    }

    static void fill(ChangePasswordPage* page, const QString& current, const QString& next,
                     const QString& confirm) {
        for (const auto& [field, value] : {std::pair{page->currentField(), current},
                                           std::pair{page->newField(), next},
                                           std::pair{page->confirmField(), confirm}}) {
            field->clear();
            QTest::keyClicks(field, value);
        }
    }

    int passwordRequests() const { return server_->requestCount("PUT", "/auth/password"); }
    int logoutRequests() const { return server_->requestCount("POST", "/auth/logout"); }
};

// Forgetting the PIN ends the session the way signing out does; signing in again with the account
// password clears that account's PIN.
TEST_F(AccountSecurityFlowTest, ForgotPinSignsOutAtTheServerAndClosesTheSocket) {
    await(LockStorage::setPin("1357"));
    LockStorage::setSessionUnlocked(false);
    router();
    signIn();
    ASSERT_TRUE(reaches("/lock"));
    auto* lock = qobject_cast<LockPage*>(router().currentPage());
    ASSERT_NE(lock, nullptr);

    QTest::mouseClick(lock->forgotButton(), Qt::LeftButton);
    ConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window_->findChild<ConfirmDialog*>()) != nullptr; }));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);

    ASSERT_TRUE(reaches("/login"));
    EXPECT_TRUE(waitUntil([&] { return logoutRequests() == 1; })) << "the server is told";
    // Zero must be seen before signing in again: otherwise the old socket could satisfy the count
    // of 1 that signIn() waits for.
    EXPECT_TRUE(waitUntil([&] { return server_->wsConnectionCount() == 0; })) << "the socket closes";
    EXPECT_FALSE(tokens_->isLoggedIn());
    EXPECT_FALSE(container().readState(authProvider).isLoggedIn);
    EXPECT_FALSE(LockStorage::sessionUnlocked());

    signIn();
    EXPECT_TRUE(reaches("/im")) << "the account's password stands in for the forgotten PIN";
    EXPECT_FALSE(LockStorage::hasPin());
}

// The PIN is the account's: a colleague signing in to their own account on the same computer
// meets no lock, and the PIN's owner meets it again.
TEST_F(AccountSecurityFlowTest, ThePinBelongsToTheAccountThatSetIt) {
    router();
    signIn();
    ASSERT_TRUE(reaches("/im"));
    await(LockStorage::setPin("1357"));
    // hasPin() answers for the current account: true here, false for the second account below,
    // though the test does not remove the PIN in between.
    ASSERT_TRUE(LockStorage::hasPin());
    await(container().read(authProvider).logout());
    ASSERT_TRUE(reaches("/login"));

    signInByClicks(QStringLiteral("zhangwei"));
    ASSERT_TRUE(waitUntil([&] { return at() == "/im" || at() == "/lock"; }));
    EXPECT_EQ(at(), "/im") << "another account has no PIN";
    EXPECT_FALSE(LockStorage::hasPin());
    await(container().read(authProvider).logout());
    ASSERT_TRUE(reaches("/login"));

    signIn();
    EXPECT_TRUE(reaches("/lock")) << "the owner's PIN still stands";
}

TEST_F(AccountSecurityFlowTest, ForgotPinCancelledKeepsTheSession) {
    await(LockStorage::setPin("1357"));
    LockStorage::setSessionUnlocked(false);
    router();
    signIn();
    ASSERT_TRUE(reaches("/lock"));
    auto* lock = qobject_cast<LockPage*>(router().currentPage());
    QTest::mouseClick(lock->forgotButton(), Qt::LeftButton);
    ConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window_->findChild<ConfirmDialog*>()) != nullptr; }));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // A predicate that stays false turns waitUntil into a plain 200 ms wait, time for a mistaken
    // sign-out to reach the server or change the route.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(at(), "/lock");
    EXPECT_EQ(logoutRequests(), 0);
    EXPECT_TRUE(tokens_->isLoggedIn());
}

TEST_F(AccountSecurityFlowTest, ChangingThePasswordSignsOutAndTheNewOneSignsIn) {
    router();
    signIn();
    ASSERT_TRUE(reaches("/im"));
    // The delays open two windows for pressing again: 300 ms while the change is unanswered, then
    // 400 ms while the sign-out is. Without them the page could be gone before the extra presses
    // land.
    server_->script("PUT", "/auth/password", Script::delay(300));
    server_->script("POST", "/auth/logout", Script::delay(400));
    QPointer<ChangePasswordPage> page = openChangePassword();
    QSignalSpy submitted(page.data(), &ChangePasswordPage::submitted);
    fill(page, kPassword, kNewPassword, kNewPassword);
    // Tries both ways to submit, the button and Return in the last field. It dereferences the
    // page, so the page must still exist; the second use is preceded by an isNull() check.
    const auto pressAgain = [&] {
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        QTest::keyClick(page->confirmField(), Qt::Key_Return);
    };

    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(page->isBusy());
    EXPECT_FALSE(page->submitButton()->isEnabled());
    pressAgain();

    // Changed: the sign-out runs, and the page still takes no second press.
    ASSERT_TRUE(waitUntil([&] { return submitted.count() == 1; }));
    EXPECT_TRUE(submitted.first().at(0).toBool());
    ASSERT_TRUE(waitUntil([&] { return logoutRequests() == 1; }));
    ASSERT_FALSE(page.isNull());
    EXPECT_FALSE(page->submitButton()->isEnabled()) << "disabled while signing out";
    pressAgain();

    ASSERT_TRUE(reaches("/login"));
    EXPECT_EQ(passwordRequests(), 1) << "pressing again sends no second request";
    EXPECT_EQ(submitted.count(), 1) << "no refusal replaces the success";
    std::optional<QJsonObject> body;
    for (const auto& request : server_->requests()) {
        if (request.routePath == QStringLiteral("/auth/password")) body = request.jsonObject();
    }
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->value("old_password").toString(), kPassword);
    EXPECT_EQ(body->value("new_password").toString(), kNewPassword);
    EXPECT_TRUE(waitUntil([&] { return logoutRequests() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return server_->wsConnectionCount() == 0; }));
    EXPECT_FALSE(tokens_->isLoggedIn());

    // signIn() would type the old password, so the new one is passed here; reaching the shell
    // shows that the server took the change.
    signInByClicks(kAlice, kNewPassword);
    EXPECT_TRUE(reaches("/im"));
}

// A change answered after its session ended (signed out and in again meanwhile) does not sign out
// the session that followed.
TEST_F(AccountSecurityFlowTest, AChangeAnsweredAfterItsSessionEndedSignsNobodyOut) {
    router();
    signIn();
    ASSERT_TRUE(reaches("/im"));
    // The 1500 ms must outlast the logout and the second sign-in below. Were the answer to come
    // sooner, it would fall in the first session and the test would prove nothing.
    server_->script("PUT", "/auth/password", Script::delay(1500));
    QPointer<ChangePasswordPage> page = openChangePassword();
    QSignalSpy submitted(page.data(), &ChangePasswordPage::submitted);
    fill(page, kPassword, kNewPassword, kNewPassword);
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return passwordRequests() == 1; }));

    await(container().read(authProvider).logout());
    ASSERT_TRUE(reaches("/login"));
    signIn();
    ASSERT_TRUE(reaches("/im"));
    ASSERT_TRUE(waitUntil([&] { return submitted.count() == 1; }));
    // The late answer has arrived; another 300 ms gives a wrong sign-out time to show as a second
    // logout request or a change of route.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(logoutRequests(), 1) << "only the sign-out of the first session";
    EXPECT_EQ(at(), "/im");
    EXPECT_TRUE(tokens_->isLoggedIn());
}

TEST_F(AccountSecurityFlowTest, ARefusedChangeShowsTheServersTextAndKeepsEverything) {
    router();
    signIn();
    ASSERT_TRUE(reaches("/im"));
    QPointer<ChangePasswordPage> page = openChangePassword();
    QSignalSpy submitted(page.data(), &ChangePasswordPage::submitted);
    fill(page, "not-the-password1", kNewPassword, kNewPassword);
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return submitted.count() == 1; }));
    EXPECT_FALSE(submitted.first().at(0).toBool());
    const QString message = submitted.first().at(1).toString();
    EXPECT_FALSE(message.isEmpty());
    QList<QLabel*> bars = window_->findChildren<QLabel*>(QStringLiteral("chatSnackBar"));
    bars.removeIf([](QLabel* bar) { return !bar->property("settingsNotice").toBool(); });
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.first()->text(), message);
    EXPECT_TRUE(bars.first()->isVisible());
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page->submitButton()->isEnabled());
    EXPECT_EQ(page->newField()->text(), kNewPassword) << "the fields keep their contents";
    EXPECT_EQ(at(), "/im");
    EXPECT_TRUE(tokens_->isLoggedIn());
    EXPECT_EQ(logoutRequests(), 0);
}

TEST_F(AccountSecurityFlowTest, AFormThatFailsItsRulesSendsNothing) {
    router();
    signIn();
    QPointer<ChangePasswordPage> page = openChangePassword();
    // One input per rule: the current password is empty, "abc123" with its 6 characters is under
    // the minimum length, and "abc124" differs from it in the last character. The three messages
    // appear together, so the first failure does not stop the other checks.
    fill(page, "", "abc123", "abc124");
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    EXPECT_EQ(page->currentError()->text(), tr("auth.currentPasswordEmpty"));
    EXPECT_EQ(page->newError()->text(), tr("auth.passwordMinLength"));
    EXPECT_EQ(page->confirmError()->text(), tr("auth.passwordMismatch"));
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(passwordRequests(), 0);
}

}  // namespace
}  // namespace app::login_testing
