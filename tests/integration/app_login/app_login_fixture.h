/*
 * Builds a fresh client for each test against a server in the same process, and offers helpers
 * that work the login form as a user would. SetUp starts the server, then the stores and texts,
 * and replaces the window and tray hooks. The container and window wait for the first call that
 * needs them, so a test can seed the stores beforehand. Routes, pages and sign-ins go through
 * router(), which builds both on demand. TearDown takes the window down before the container and
 * then empties the hooks.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/navigation/nav_config_notifier.h"
#include "core/router/app_router.h"
#include "core/storage/lock_storage.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/tray/tray_hooks.h"
#include "core/window/window_sizing.h"
#include "engine/state/provider_container.h"
#include "engine/state/provider_scope.h"
#include "engine/storage/memory_credential_store.h"
#include "engine/storage/preference_store.h"
#include "features/auth/pages/login_field.h"
#include "features/auth/pages/login_page.h"
#include "features/auth/pages/saved_login.h"
#include "features/auth/pages/sign_in_button.h"
#include "features/auth/providers/auth_notifier.h"
#include "tests/server/demo_data.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/app_stores.h"
#include "tests/support/fixtures/app/builtin_texts.h"
#include "tests/support/fixtures/app/scoped_window.h"

namespace app::login_testing {

inline const QString kAlice = QString::fromLatin1(testserver::DemoData::kMainUsername);
inline const QString kPassword = QString::fromLatin1(testserver::DemoData::kDemoPassword);

// The whole client from the router down against the in-memory server: the built-in (Chinese)
// language packs, in-memory preferences, a memory credential store, and the window-size seam
// counted. Nothing is shown until router() is first asked for.
class AppLoginTest : public ::testing::Test {
protected:
    // qputenv changes the whole process, so the variable stays set for suites that run later.
    static void SetUpTestSuite() { qputenv("QUENLO_NO_ANIMATIONS", "1"); }

    void SetUp() override {
        server_ = std::make_unique<testserver::TestServer>();
        ASSERT_TRUE(server_->listen());
        server_->loadDemoData();

        prefs_ = engine::PreferenceStore::inMemory();
        credentials_ = std::make_shared<engine::MemoryCredentialStore>();
        tokens_ = testing::startAppStores(prefs_);

        ASSERT_TRUE(support_.isValid());
        testing::loadBuiltinTexts(prefs_, support_.path());

        // The size hooks are shared by the whole process and capture this, so TearDown must empty
        // them; one left behind would write to a counter of a destroyed fixture.
        WindowSizing::expandToMain = [this]() -> QCoro::Task<void> {
            ++expansions_;
            co_return;
        };
        WindowSizing::shrinkToLogin = [this]() -> QCoro::Task<void> {
            ++shrinks_;
            co_return;
        };
        TrayHooks::refreshMenu = []() -> QCoro::Task<void> { co_return; };
    }

    void TearDown() override {
        window_.reset();
        container_.reset();
        WindowSizing::expandToMain = {};
        WindowSizing::shrinkToLogin = {};
        TrayHooks::refreshMenu = {};
        LockStorage::setSessionUnlocked(false);
        testing::unloadTexts();
    }

    engine::ProviderContainer& container() {
        if (!container_) {
            // The overrides share prefs_, credentials_ and tokens_ with the fixture, so tests can
            // check directly what the client stored.
            container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
                tokenStorageProvider.overrideWithValue(tokens_),
                savedLoginProvider.overrideWithValue(
                    std::make_shared<SavedLogin>(prefs_, credentials_)),
            });
        }
        return *container_;
    }

    // The size counts on the first call alone. at(), loginPage() and the sign-in helper come
    // through here with the default, so a test wanting another size must call router(size) before
    // them.
    engine::Router& router(QSize size = {760, 640}) {
        engine::Router& r = container().read(routerProvider);
        if (!window_) {
            window_ = testing::makeScopedWindow(container(), size);
            window_->layout()->addWidget(r.widget());
            window_->show();
        }
        return r;
    }

    QString at() { return router().currentLocation(); }
    bool reaches(const QString& location) {
        return testing_support::waitUntil([&] { return at() == location; });
    }

    QString goAndSee(const QString& location) {
        router().go(location);
        return at();
    }

    // Null when another page is current, which signInByClicks() checks before using it.
    LoginPage* loginPage() { return qobject_cast<LoginPage*>(router().currentPage()); }

    // Fills the form the way a user does and clicks the button.
    void signInByClicks(const QString& username = kAlice, const QString& password = kPassword) {
        LoginPage* page = loginPage();
        ASSERT_NE(page, nullptr);
        // Restoring fills the form with remembered values; typing earlier could have them land on
        // top of the test's text.
        ASSERT_TRUE(testing_support::waitUntil([&] { return page->isRestored(); }));
        typeInto(page->serverField(), server_->hostWithPort());
        typeInto(page->usernameField(), username);
        typeInto(page->passwordField(), password);
        QTest::mouseClick(page->signInButton(), Qt::LeftButton);
    }

    static void typeInto(LoginField* field, const QString& text) {
        // Remembered text is removed first, because keyClicks adds to what is there; an empty text
        // therefore leaves an empty field.
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }

    int loginRequests() const { return server_->requestCount("POST", "/auth/login"); }

    QTemporaryDir support_;
    std::unique_ptr<testserver::TestServer> server_;
    std::shared_ptr<engine::PreferenceStore> prefs_;
    std::shared_ptr<engine::MemoryCredentialStore> credentials_;
    std::shared_ptr<TokenStorage> tokens_;
    std::unique_ptr<engine::ProviderContainer> container_;  // after the server: goes first
    std::unique_ptr<QWidget> window_;                       // goes before the container
    int expansions_ = 0;
    int shrinks_ = 0;
};

}  // namespace app::login_testing
