/*
 * Runs the real route table and its guards against in-memory stores, then reads back the location
 * and page the router ends up on. Tests change the inputs of the guards, namely stored tokens,
 * PIN, unlocked flag and navigation switches, and navigate or wait for the router to react. The
 * lock screen tests go further and type into the page's own widgets. LockStorage is process-wide
 * state, so each test has to leave its flag, clock and store as the next one expects them.
 */
#include <gtest/gtest.h>

#include <QLayout>
#include <QWidget>
#include <memory>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include "core/i18n/i18n.h"
#include "core/navigation/nav_config_notifier.h"
#include "core/navigation/root_navigator.h"
#include "core/navigation/sign_in_route.h"
#include "core/router/app_router.h"
#include "core/shell/main_shell.h"
#include "core/storage/lock_storage.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "engine/state/provider_container.h"
#include "engine/state/provider_scope.h"
#include "engine/storage/memory_credential_store.h"
#include "engine/storage/preference_store.h"
#include "features/auth/pages/login_page.h"
#include "features/auth/pages/saved_login.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/profile/pages/lock_page.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/app_stores.h"
#include "tests/support/fixtures/app/fixed_nav_config.h"
#include "tests/support/fixtures/app/scoped_window.h"

namespace app {
namespace {

using testing_support::await;
using testing_support::waitUntil;

using testing::FixedNavConfig;

// The application's route table and guards, offline: the session is a stored token and nothing
// talks to a server.
class AppRouterTest : public ::testing::Test {
protected:
    static constexpr QSize kWindowSize{760, 640};

    // Set once for the suite, before a test of it creates a window.
    static void SetUpTestSuite() { qputenv("QUENLO_NO_ANIMATIONS", "1"); }

    void SetUp() override {
        prefs_ = engine::PreferenceStore::inMemory();
        tokens_ = testing::startAppStores(prefs_);
        container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            tokenStorageProvider.overrideWithValue(tokens_),
            navConfigProvider.overrideWith([this](engine::Ref& ref) {
                // The container shares ownership of the notifier; the raw pointer kept here is
                // only for disableMessages and must not be used after the container is reset.
                auto notifier = std::make_shared<FixedNavConfig>(ref);
                navConfig_ = notifier.get();
                return notifier;
            }),
            savedLoginProvider.overrideWithValue(std::make_shared<SavedLogin>(
                prefs_, std::make_shared<engine::MemoryCredentialStore>())),
        });
        // Created while no token is stored, the session stays offline for the whole test.
        container_->read(authProvider);
        // Reading the provider runs the override above, which fills navConfig_. Without this,
        // disableMessages could meet a null pointer.
        container_->read(navConfigProvider);
    }

    void TearDown() override {
        // The window goes first because it was built on the container and shows the router's
        // widget. The unlocked flag and the clock are static and would otherwise carry over into
        // the next test.
        window_.reset();
        container_.reset();
        LockStorage::setSessionUnlocked(false);
        LockStorage::setClock(nullptr);
    }

    // The window is made on the first call, not in SetUp. A test that stores a session or PIN
    // before calling at() therefore sees where a start in that state leads, while a test that
    // calls it earlier sees how a running router reacts.
    engine::Router& router() {
        engine::Router& r = container_->read(routerProvider);
        if (!window_) {
            window_ = testing::makeScopedWindow(*container_, kWindowSize);
            window_->layout()->addWidget(r.widget());
            window_->show();
        }
        return r;
    }

    void storeSession() { await(tokens_->saveTokens("access.token.value", "refresh")); }
    void storePin() {
        await(LockStorage::setPin("2468"));
        // Clears the flag after the PIN is set, so the stored PIN counts as not yet entered.
        LockStorage::setSessionUnlocked(false);
    }
    void disableMessages() {
        navConfig_->setState(NavConfig{.imEnabled = false, .contactEnabled = true, .loaded = true});
    }

    QString at() { return router().currentLocation(); }
    // Returns the location after the guards have had their say, which may differ from the one
    // asked for.
    QString goAndSee(const QString& location) {
        router().go(location);
        return at();
    }

    std::shared_ptr<engine::PreferenceStore> prefs_;
    std::shared_ptr<TokenStorage> tokens_;
    std::unique_ptr<engine::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;
    FixedNavConfig* navConfig_ = nullptr;
};

TEST_F(AppRouterTest, WithoutASessionEveryLocationLeadsToSignIn) {
    EXPECT_EQ(at(), "/login");
    EXPECT_NE(qobject_cast<LoginPage*>(router().currentPage()), nullptr);
    // Code outside the widget tree reaches the router through this key, so it must refer to the
    // same instance.
    EXPECT_EQ(rootNavigatorKey.router(), &router());

    for (const char* location : {"/im", "/call", "/lock", "/home", "/profile", "/nowhere"}) {
        EXPECT_EQ(goAndSee(location), "/login") << location;
    }
}

TEST_F(AppRouterTest, AStoredSessionStartsAtHomeInsideTheShell) {
    storeSession();
    EXPECT_EQ(at(), "/im");
    EXPECT_NE(window_->findChild<MainShell*>(), nullptr);
    EXPECT_EQ(goAndSee("/login"), "/im");
    EXPECT_EQ(goAndSee("/contact"), "/contact");
    EXPECT_EQ(goAndSee("/home"), "/im");
}

TEST_F(AppRouterTest, HomeIsTheMeetingsWhenTheServerDisablesMessages) {
    disableMessages();
    storeSession();
    EXPECT_EQ(at(), "/meeting");
    EXPECT_EQ(goAndSee("/home"), "/meeting");
    EXPECT_EQ(goAndSee("/login"), "/meeting");
    // The router itself does not move away from a hidden section; the shell does.
    EXPECT_EQ(goAndSee("/im"), "/im");
}

TEST_F(AppRouterTest, AStoredPinLeadsToTheLockButLetsACallThrough) {
    storeSession();
    storePin();
    EXPECT_EQ(at(), "/lock");
    EXPECT_EQ(goAndSee("/im"), "/lock");
    EXPECT_EQ(goAndSee("/home"), "/lock");

    // Covers both ways in: a call pushed on top of the lock screen, and a direct go to the same
    // location.
    router().push("/call");
    EXPECT_EQ(at(), "/call");
    EXPECT_EQ(goAndSee("/call"), "/call");

    // Only the session flag changes; the PIN stays stored. That alone opens "/im" and turns
    // "/lock" into a redirect home.
    LockStorage::setSessionUnlocked(true);
    EXPECT_EQ(goAndSee("/im"), "/im");
    EXPECT_EQ(goAndSee("/lock"), "/im");
}

TEST_F(AppRouterTest, TheLockScreenTakesOnlyDigitsCountsWrongPinsAndOpensWithTheRightOne) {
    storeSession();
    storePin();
    ASSERT_EQ(at(), "/lock");
    auto* lock = qobject_cast<LockPage*>(router().currentPage());
    ASSERT_NE(lock, nullptr);
    // Focus can arrive only after the shown window becomes active, hence the wait before any key
    // is sent.
    ASSERT_TRUE(waitUntil([&] { return lock->pinField()->hasFocus(); }));
    QLineEdit* pin = lock->pinField();
    QTest::keyClick(pin, Qt::Key_Tab);
    EXPECT_TRUE(lock->unlockButton()->hasFocus());
    QTest::keyClick(lock->unlockButton(), Qt::Key_Tab);
    EXPECT_TRUE(lock->forgotButton()->hasFocus());
    pin->setFocus();

    // Dropping the letter and the dash leaves 1234567, and the limit of six cuts that to 123456.
    QTest::keyClicks(pin, "12a3-4567");
    EXPECT_EQ(pin->text(), "123456") << "digits only, at most six";
    pin->clear();

    // Three digits are refused for their length alone: the text stays for completing, no failure
    // is counted and the status line keeps its prompt.
    QTest::keyClicks(pin, "246");
    QTest::keyClick(pin, Qt::Key_Return);
    EXPECT_EQ(pin->text(), "246") << "a short PIN is kept";
    EXPECT_EQ(lock->failCount(), 0);
    EXPECT_EQ(lock->errorLabel()->text(), app::tr(QStringLiteral("lock.pinLengthError")));
    EXPECT_EQ(lock->statusLabel()->text(), app::tr(QStringLiteral("lock.enterPinToUnlock")));
    EXPECT_EQ(at(), "/lock");

    // The result of a check arrives asynchronously, so each round waits for the count to reach i
    // before looking at the field, which must be emptied and focused for the next try.
    for (int i = 1; i <= 3; ++i) {
        pin->setText("1111");
        QTest::keyClick(pin, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return lock->failCount() == i; }));
        EXPECT_TRUE(pin->text().isEmpty());
        EXPECT_TRUE(pin->hasFocus());
    }
    EXPECT_EQ(lock->statusLabel()->text(), app::tr(QStringLiteral("lock.failCount"), {3}));

    QTest::keyClicks(pin, "2468");
    // The eye action only switches how the text is displayed; the PIN typed before must survive
    // both toggles, as it is submitted next.
    QAction* eye = pin->findChild<QAction*>("toggleObscure");
    ASSERT_NE(eye, nullptr);
    eye->trigger();
    EXPECT_EQ(pin->echoMode(), QLineEdit::Normal);
    eye->trigger();
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pin->text(), "2468");
    QTest::mouseClick(lock->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return at() == "/im"; }));
    EXPECT_TRUE(LockStorage::sessionUnlocked());
}

// The lock's preferences cannot be saved (the folder of their file is a regular file): a wrong PIN
// is still counted and shown with the failure, and the screen takes the next PIN, the right one.
TEST_F(AppRouterTest, TheLockScreenReportsAFailedSaveAndStaysUsable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The block closes the file at its end and leaves "blocker" as a regular file, so no
        // preferences file can be created beneath that path.
        QFile blocker(dir.filePath("blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto unsaved = await(engine::PreferenceStore::open(dir.filePath("blocker/preferences.json")));
    // Done while LockStorage still works on prefs_, so the hash and salt land there and can be
    // copied below.
    storePin();
    // The PIN goes over to the store that cannot save: its memory holds it all the same.
    for (const char* key : {LockStorage::kPinHashKey, LockStorage::kKdfSaltKey}) {
        // Store, key and value are parameters rather than captures, so the coroutine's frame holds
        // its own copies. The expected save failure is caught inside, which lets the loop go on to
        // the second key.
        await([](std::shared_ptr<engine::PreferenceStore> to, QString key,
                 QString value) -> QCoro::Task<void> {
            try {
                co_await to->setString(key, value);
            } catch (const std::exception&) {
            }
        }(unsaved, QLatin1String(key), *prefs_->getString(QLatin1String(key))));
    }
    // From here LockStorage reads and writes the store that cannot save; hasPin confirms that the
    // copied hash is visible in its memory.
    LockStorage::init(unsaved);
    ASSERT_TRUE(LockStorage::hasPin());
    LockStorage::setSessionUnlocked(false);
    storeSession();
    ASSERT_EQ(at(), "/lock");
    auto* lock = qobject_cast<LockPage*>(router().currentPage());
    ASSERT_NE(lock, nullptr);
    QLineEdit* pin = lock->pinField();

    qint64 now = 1'000'000;
    // The clock reads now by reference, so time stands still until the test advances it.
    LockStorage::setClock([&now] { return now; });
    pin->setText("1111");
    QTest::keyClick(pin, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return lock->failCount() == 1; }));
    EXPECT_TRUE(lock->unlockButton()->isEnabled());
    const QString shown = lock->errorLabel()->text();
    EXPECT_TRUE(shown.startsWith(app::tr(QStringLiteral("lock.wrongPin")))) << shown.toStdString();
    // Formatting the message with an empty argument leaves only its fixed wording, so the check
    // does not depend on the store's error text.
    EXPECT_TRUE(shown.contains(app::tr(QStringLiteral("lock.storeFailed"), {QString()})))
        << shown.toStdString();
    EXPECT_EQ(LockStorage::failCount(), 1) << "counted in memory all the same";

    // Unsaved, the count still leads to the wait.
    for (int i = 2; i <= LockStorage::kFreeTries; ++i) {
        pin->setText("1111");
        QTest::keyClick(pin, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return lock->failCount() == i; }));
    }
    // Exact equality holds because the fake clock has not moved since the last failure.
    EXPECT_EQ(LockStorage::waitRemainingMs(), LockStorage::kFirstWaitMs);
    EXPECT_FALSE(lock->unlockButton()->isEnabled());
    // Moves the clock to the end of the wait; the page has to notice by itself and enable the
    // button again.
    now += LockStorage::kFirstWaitMs;
    ASSERT_TRUE(waitUntil([&] { return lock->unlockButton()->isEnabled(); }));

    QTest::keyClicks(pin, "2468");
    QTest::keyClick(pin, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return at() == "/im"; }));
    // Puts the static storage back on the fixture's store, since the current one belongs to the
    // temporary folder.
    LockStorage::init(prefs_);
}

TEST_F(AppRouterTest, EndingTheSessionLeavesTheShellForSignIn) {
    storeSession();
    ASSERT_EQ(at(), "/im");

    // No navigation is requested here: the router has to react to the cleared tokens by itself,
    // hence the wait.
    await(tokens_->clear());
    ASSERT_TRUE(waitUntil([&] { return at() == "/login"; }));
    QWidget* signIn = router().currentPage();
    EXPECT_NE(qobject_cast<LoginPage*>(signIn), nullptr);

    // The session's own "go to sign-in" that follows finds the screen already shown.
    ASSERT_TRUE(SignInRoute::go);
    goToSignIn();
    // Comparing pointers shows that the page was kept, not replaced by a new sign-in page that
    // would lose what was typed.
    EXPECT_EQ(router().currentPage(), signIn);
}

TEST_F(AppRouterTest, ASessionStoredWhileSigningInLeavesTheScreenToFinish) {
    // This first call to router() puts the sign-in page on screen before the session exists;
    // storing it first would start at home instead.
    QWidget* signIn = router().currentPage();
    storeSession();
    // Lets queued reactions to the stored tokens run, so a late redirect would show up in the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(at(), "/login");
    EXPECT_EQ(router().currentPage(), signIn);
}

}  // namespace
}  // namespace app
