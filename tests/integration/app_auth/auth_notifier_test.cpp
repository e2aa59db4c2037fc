/*
 * Runs the sign-in session and the language choice against a test server in the same process, over
 * its HTTP and WebSocket connections. The fixture prepares the server, an in-memory preference
 * store and the token storage first, and builds the provider container only when a test first asks
 * for it, so tokens and scripted replies can be in place before the session notifier starts. Tests
 * then script a route, await a call of the notifier and compare its state, the stored tokens and
 * the requests the server saw. Effects that go on after a call returns, such as the socket or a
 * language report, are waited for. The server address, the texts and the hooks are shared by the
 * whole process, so they are set anew for each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "core/i18n/app_locale.h"
#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/i18n/locale_notifier.h"
#include "core/navigation/sign_in_route.h"
#include "core/network/ws_client.h"
#include "core/storage/lock_storage.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/tray/tray_hooks.h"
#include "core/window/window_sizing.h"
#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "features/auth/providers/auth_notifier.h"
#include "tests/server/demo_data.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/app_stores.h"
#include "tests/support/fixtures/app/builtin_texts.h"

namespace app {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using testserver::Script;

const QString kPassword = QString::fromLatin1(testserver::DemoData::kDemoPassword);
const QString kAlice = QString::fromLatin1(testserver::DemoData::kMainUsername);

MultipartForm::File avatarFile(const QString& path, const QString& field = "file") {
    return MultipartForm::File{.field = field, .path = path, .fileName = {}, .contentType = {}};
}

// The session against the in-memory server, with the built-in language packs (Chinese) and the
// window, tray and route seams counted.
class AuthNotifierTest : public ::testing::Test {
protected:
    // The order matters: the address is read after the server listens, and alice's id can be
    // looked up only once the demo data is loaded. The container is not built here, which leaves
    // each test free to store a session first.
    void SetUp() override {
        server_ = std::make_unique<testserver::TestServer>();
        ASSERT_TRUE(server_->listen());
        server_->loadDemoData();
        aliceId_ = *server_->userId(kAlice);

        prefs_ = engine::PreferenceStore::inMemory();
        tokens_ = testing::startAppStores(prefs_, /*sessionUnlocked=*/true);
        await(ServerConfig::instance().setHost(server_->hostWithPort()));

        ASSERT_TRUE(support_.isValid());
        testing::loadBuiltinTexts(prefs_, support_.path());
        // Later tests compare messages with tr() itself and could agree even if no texts were
        // loaded. This one literal shows that the Chinese pack is really in use.
        ASSERT_EQ(tr("common.networkError"),
                  QString::fromUtf8("网络连接失败，请检查网络或服务器地址"));

        SignInRoute::go = [this] { ++signInRoutes_; };
        // The hook is a coroutine that captures the fixture. QCoro tasks start at once, so the
        // count goes up during the call itself, even if the caller does not await the task.
        WindowSizing::shrinkToLogin = [this]() -> QCoro::Task<void> {
            ++shrinks_;
            co_return;
        };
        TrayHooks::refreshMenu = [this]() -> QCoro::Task<void> {
            ++trayRefreshes_;
            co_return;
        };
    }

    // The container goes first, while the hooks and the server its notifiers may use are still
    // there. The hooks must then be emptied because they hold a pointer to this fixture, which is
    // about to be destroyed.
    void TearDown() override {
        container_.reset();
        SignInRoute::go = {};
        WindowSizing::shrinkToLogin = {};
        TrayHooks::refreshMenu = {};
        testing::unloadTexts();
    }

    // Only the token storage is replaced; the other providers are the real ones. After
    // container_.reset() the next call builds a new container over the same tokens, which is how a
    // test plays a fresh start of the application. References got from the earlier container are
    // then no longer valid.
    engine::ProviderContainer& container() {
        if (!container_) {
            container_ = std::make_unique<engine::ProviderContainer>(
                std::vector<engine::Override>{tokenStorageProvider.overrideWithValue(tokens_)});
        }
        return *container_;
    }
    // The first read creates the notifier, and with a stored session that alone starts the profile
    // load. Some tests call this just for that effect.
    AuthNotifier& auth() { return container().read(authProvider); }
    const AuthState& state() { return container().readState(authProvider); }
    WsClient& ws() { return container().read(wsClientProvider); }

    // Writes tokens straight into the storage, past the notifier. They come from the server
    // itself, so it accepts them as a session of alice. To be found at start-up they must be
    // stored before the container is first used.
    void storeSession() {
        const testserver::TokenPair pair = server_->issueTokens(aliceId_);
        await(tokens_->saveTokens(pair.accessToken, pair.refreshToken));
    }
    bool signIn() { return await(auth().login(kAlice, kPassword)); }
    // A start with alice's stored session whose profile request meets |script|; returns once that
    // request reached the server.
    void startWithProfileScript(const Script& script) {
        // The old container is dropped before new tokens are stored, so no earlier notifier sees
        // them, and the script is set before auth(), because that call sends the request.
        container_.reset();
        server_->clearScripts();
        signInRoutes_ = 0;
        storeSession();
        server_->script("GET", "/auth/profile", script);
        // The server keeps its requests from earlier rows of a table, so the wait is for one more
        // than before. If one profile request was already counted, a wait for "at least one" would
        // end at once.
        const int before = server_->requestCount("GET", "/auth/profile");
        auth();
        ASSERT_TRUE(
            waitUntil([&] { return server_->requestCount("GET", "/auth/profile") > before; }));
    }
    // Both ends are asked, since either may learn of a change first. Exactly one connection is
    // required, so a second socket for alice fails the check as well.
    bool wsConnected() {
        return ws().status() == WsStatus::connected && server_->wsConnectionCount(aliceId_) == 1;
    }
    bool wsClosed() {
        return ws().status() == WsStatus::disconnected && server_->wsConnectionCount(aliceId_) == 0;
    }
    bool hasTokens() const { return tokens_->isLoggedIn(); }
    // The "language" of every language report the server received, in order.
    QStringList reportedLanguages() const {
        QStringList languages;
        for (const testserver::RestRequest& r : server_->requests()) {
            if (r.method == "PUT" && r.routePath == "/auth/language") {
                // A body that is not an object, or has no language, gives an empty string here.
                // That looks the same as the report for the system language, which is also empty.
                languages << r.jsonObject().value_or(QJsonObject()).value("language").toString();
            }
        }
        return languages;
    }

    QTemporaryDir support_;
    std::unique_ptr<testserver::TestServer> server_;
    qint64 aliceId_ = 0;
    std::shared_ptr<engine::PreferenceStore> prefs_;
    std::shared_ptr<TokenStorage> tokens_;
    std::unique_ptr<engine::ProviderContainer> container_;  // after the server: goes first
    int signInRoutes_ = 0;
    int shrinks_ = 0;
    int trayRefreshes_ = 0;
};

TEST_F(AuthNotifierTest, SignInStoresTokensAndConnectsTheWebSocket) {
    QList<bool> loading;
    // The subscription is kept in a variable so that it lasts for the whole test. The list gets
    // one entry for each announced state.
    auto subscription = container().listen(
        authProvider, [&](const AuthState&, const AuthState& next) { loading << next.isLoading; });
    EXPECT_FALSE(state().isLoggedIn);

    ASSERT_TRUE(signIn());
    // A sign-in announces exactly two states, one loading and one finished. A further change in
    // between would add an entry and fail here.
    EXPECT_EQ(loading, QList<bool>({true, false}));
    EXPECT_TRUE(state().isLoggedIn);
    EXPECT_FALSE(state().errorMessage);
    ASSERT_TRUE(state().user);
    EXPECT_EQ(state().user->id, aliceId_);
    EXPECT_EQ(state().user->username, kAlice);
    ASSERT_TRUE(tokens_->accessToken());
    EXPECT_EQ(tokens_->accessToken()->count(u'.'), 2);  // the server's JWT
    EXPECT_TRUE(tokens_->refreshToken() && !tokens_->refreshToken()->isEmpty());
    // login() returns without waiting for the socket, so the connection is polled for.
    EXPECT_TRUE(waitUntil([&] { return wsConnected(); }));
}

TEST_F(AuthNotifierTest, FailedSignInsShowTheirTextAndStoreNothing) {
    // An empty arrange leaves the server as it is. The text is checked by a predicate and not by a
    // plain string, because the message for a malformed record can be matched only in part.
    struct Case {
        const char* name;
        std::function<void(testserver::TestServer&)> arrange;
        QString password;
        std::function<bool(const QString&)> expectText;
    };
    auto is = [](QString text) { return [text](const QString& t) { return t == text; }; };
    const Case cases[] = {
        {"wrong password", {}, "nope", is(tr("err.20003"))},
        {"code 0 without an access token",
         [](testserver::TestServer& server) {
             server.script("POST", "/auth/login",
                           Script::reply(0, "ok").withData(QJsonObject{{"refresh_token", "r"}}));
         },
         kPassword, is(tr("auth.loginNoToken"))},
        {"code 0 with an empty access token",
         [](testserver::TestServer& server) {
             server.script("POST", "/auth/login",
                           Script::reply(0, "ok").withData(QJsonObject{{"access_token", ""}}));
         },
         kPassword, is(tr("auth.loginNoToken"))},
        {"code 0 without data",
         [](testserver::TestServer& server) {
             server.script("POST", "/auth/login", Script::reply(0, "success"));
         },
         kPassword, is(tr("err.unknown"))},
        {"refused with a message of its own",
         [](testserver::TestServer& server) {
             // The texts have no entry for this code, so the server's own message is shown. For a
             // code with a text, such as 20003 in the first row, the local text is used.
             server.script("POST", "/auth/login", Script::reply(31337, "locked for today"));
         },
         kPassword, is("locked for today")},
        {"HTTP error with a JSON message",
         [](testserver::TestServer& server) {
             server.script("POST", "/auth/login", Script::status(503).withMessage("maintenance"));
         },
         kPassword, is("maintenance")},
        {"server unreachable",
         [](testserver::TestServer&) { await(ServerConfig::instance().setHost("127.0.0.1:1")); },
         kPassword, is(tr("common.networkError"))},
        {"malformed user record",
         [](testserver::TestServer& server) {
             // The id is a string where a number is expected. The access token in the same reply
             // is present, so the row also covers that a token is not kept when the user record
             // cannot be read.
             server.script("POST", "/auth/login",
                           Script::reply(0, "ok").withData(QJsonObject{
                               {"access_token", "a.b.c"}, {"user", QJsonObject{{"id", "7"}}}}));
         },
         kPassword,
         [](const QString& t) {
             // Formatting the text with an empty argument leaves its fixed beginning, so the test
             // does not depend on the wording of the detail that follows. The detail must still
             // name the field at fault.
             return t.startsWith(tr("auth.loginFailed", {""})) && t.contains("id");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->clearScripts();
        // The unreachable row points the client at another port. Without setting the host again,
        // the row after it would fail with a network error before it reached its script.
        await(ServerConfig::instance().setHost(server_->hostWithPort()));
        if (c.arrange) c.arrange(*server_);
        EXPECT_FALSE(await(auth().login(kAlice, c.password)));
        EXPECT_FALSE(state().isLoggedIn);
        EXPECT_FALSE(state().isLoading);
        ASSERT_TRUE(state().errorMessage);
        EXPECT_TRUE(c.expectText(*state().errorMessage)) << state().errorMessage->toStdString();
        EXPECT_FALSE(hasTokens());
        EXPECT_EQ(ws().status(), WsStatus::disconnected);
    }
}

TEST_F(AuthNotifierTest, NextSignInClearsTheLastError) {
    EXPECT_FALSE(await(auth().login(kAlice, "nope")));
    ASSERT_TRUE(state().errorMessage);
    ASSERT_TRUE(signIn());
    EXPECT_FALSE(state().errorMessage);
}

TEST_F(AuthNotifierTest, AccountLanguageIsAppliedAfterSignIn) {
    // The language is changed in the server's own store, so it reaches the client as part of the
    // account and not as a choice made on this device.
    server_->store().user(aliceId_)->language = "en";
    ASSERT_TRUE(signIn());
    EXPECT_EQ(I18n::instance().lang(), "en");
    EXPECT_EQ(container().readState(localeProvider), AppLocale::en);
    EXPECT_EQ(tr("common.cancel"), "Cancel");
    EXPECT_EQ(trayRefreshes_, 1);
    // Applying the account's language also reports it back, once. login() does not wait for that
    // report, hence the polling.
    EXPECT_TRUE(waitUntil([&] { return server_->requestCount("PUT", "/auth/language") == 1; }));
    EXPECT_EQ(reportedLanguages(), QStringList{"en"});
}

TEST_F(AuthNotifierTest, UnknownAccountLanguageChangesNothing) {
    // There is no language pack for this value. The choice stays at system, which gives Chinese in
    // this fixture, and nothing is redrawn or reported.
    server_->store().user(aliceId_)->language = "ja";
    ASSERT_TRUE(signIn());
    EXPECT_EQ(I18n::instance().lang(), "zh");
    EXPECT_EQ(container().readState(localeProvider), AppLocale::system);
    EXPECT_EQ(trayRefreshes_, 0);
    EXPECT_EQ(server_->requestCount("PUT", "/auth/language"), 0);
}

TEST_F(AuthNotifierTest, StoredSessionLoadsTheProfileAtStart) {
    storeSession();
    // This first read builds the notifier and sends the profile request. The reply needs the event
    // loop, which has not run yet, so the user cannot be signed in at this point.
    EXPECT_FALSE(state().isLoggedIn);  // until the server answers
    ASSERT_TRUE(waitUntil([&] { return state().isLoggedIn; }));
    ASSERT_TRUE(state().user);
    EXPECT_EQ(state().user->username, kAlice);
    EXPECT_TRUE(waitUntil([&] { return wsConnected(); }));
}

TEST_F(AuthNotifierTest, ProfileRefusalEndsTheSession) {
    struct Case {
        const char* name;
        Script script;
    };
    const Case cases[] = {
        {"20001", Script::reply(20001, "no session")},
        {"20002", Script::reply(20002, "token expired")},
        {"20004", Script::reply(20004, "token revoked")},
        {"20005", Script::reply(20005, "account disabled")},
        {"20006", Script::reply(20006, "signed in elsewhere")},
        {"HTTP 401", Script::status(401).withMessage("unauthorized")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        container_.reset();
        server_->clearScripts();
        // The counters add up over the rows, and the end of each session locks it again. Without
        // setting both back, a later row could pass on what the row before it left behind.
        signInRoutes_ = shrinks_ = 0;
        LockStorage::setSessionUnlocked(true);
        storeSession();
        server_->script("GET", "/auth/profile", c.script);

        auth();  // start-up: the profile load and the WebSocket begin here
        // Going to the sign-in page and clearing the tokens are separate steps, so both are waited
        // for before the rest is compared.
        ASSERT_TRUE(waitUntil([&] { return signInRoutes_ > 0 && !hasTokens(); }));
        EXPECT_FALSE(state().isLoggedIn);
        EXPECT_FALSE(state().user);
        EXPECT_FALSE(LockStorage::sessionUnlocked());
        EXPECT_TRUE(waitUntil([&] { return wsClosed(); }));
        EXPECT_EQ(shrinks_, 0);  // the window keeps the main size
    }
}

// The stored session's profile answers only after its user signed out and another signed in:
// neither its refusal nor its user reaches the session that is current by then.
TEST_F(AuthNotifierTest, ALateProfileOfTheEarlierSessionLeavesTheNextUsersSessionAlone) {
    struct Case {
        const char* name;
        Script script;
    };
    // The delay of 600 ms must outlast the sign-out and the next sign-in, so that the reply finds
    // the other user's session. The second row only delays: alice's real profile arrives late,
    // without an error. The wait of 900 ms further down is longer than the whole delay, so the
    // reply has come by then.
    const Case cases[] = {
        {"refusal", Script::reply(20002, "token expired").withDelay(600)},
        {"profile", Script::delay(600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWithProfileScript(c.script);  // alice's profile load is on its way
        await(auth().logout());
        ASSERT_TRUE(await(auth().login("zhangwei", kPassword)));
        const QString zhangweisToken = *tokens_->accessToken();
        QTest::qWait(900);  // alice's reply lands

        // A late refusal would clear this token, and a late profile would replace the user checked
        // below, so each row has its own way to fail.
        EXPECT_EQ(tokens_->accessToken(), zhangweisToken);
        ASSERT_TRUE(state().user);
        EXPECT_EQ(state().user->username, "zhangwei");
        EXPECT_EQ(signInRoutes_, 1);  // the sign-out's only
    }
}

TEST_F(AuthNotifierTest, OtherProfileFailuresKeepTheStoredSession) {
    struct Case {
        const char* name;
        Script script;
    };
    const Case cases[] = {
        {"other code", Script::reply(10004, "not found")},
        {"HTTP 500", Script::status(500)},
        {"malformed profile", Script::reply(0, "ok").withData(QJsonObject{{"user", "alice"}})},
        {"no answer", Script::dropConnection()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWithProfileScript(c.script);
        await(auth().refreshProfile());  // a second load of the same kind, awaited to its end
        // Tokens may be stored without a user being signed in: the state needs a loaded profile,
        // while the tokens stay for a later attempt. Only a refusal of the session itself, as in
        // the test for refusals, removes them.
        EXPECT_FALSE(state().isLoggedIn);
        EXPECT_TRUE(hasTokens());
        EXPECT_EQ(signInRoutes_, 0);
    }
}

TEST_F(AuthNotifierTest, LogoutClosesTheWebSocketAndClearsTheSession) {
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(waitUntil([&] { return wsConnected(); }));

    await(auth().logout());
    EXPECT_EQ(server_->requestCount("POST", "/auth/logout"), 1);
    EXPECT_FALSE(hasTokens());
    EXPECT_FALSE(tokens_->refreshToken());
    // Comparing with a default state covers every compared field at once, so a leftover user,
    // error or loading flag would fail here.
    EXPECT_EQ(state(), AuthState{});
    EXPECT_FALSE(LockStorage::sessionUnlocked());
    EXPECT_EQ(signInRoutes_, 1);
    // A sign-out by the user shrinks the window, unlike a session the server ended, where the
    // count stays 0.
    EXPECT_EQ(shrinks_, 1);
    EXPECT_TRUE(waitUntil([&] { return wsClosed(); }));
}

TEST_F(AuthNotifierTest, LogoutEndsTheLocalSessionWhenTheServerFails) {
    ASSERT_TRUE(signIn());
    // The server is told of the sign-out, but its answer does not decide: even after a 500 the
    // local tokens and the user are gone.
    server_->script("POST", "/auth/logout", Script::status(500));
    await(auth().logout());
    EXPECT_FALSE(hasTokens());
    EXPECT_FALSE(state().isLoggedIn);
    EXPECT_EQ(signInRoutes_, 1);
}

// Sign-out is one at a time and ends only its own session: one that ended otherwise while the
// server was being told, and the next user's that began since, are left alone.
TEST_F(AuthNotifierTest, ASignOutResumingAfterItsSessionEndedLeavesTheNextUsersAlone) {
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(waitUntil([&] { return wsConnected(); }));
    // Holds the first sign-out at the server for 800 ms. The second press and Bob's sign-in must
    // both be finished within that time, or the first would not resume in his session.
    server_->script("POST", "/auth/logout", Script::delay(800));
    bool firstDone = false;
    // The coroutine starts at once and goes on by itself after the returned task is dropped. It
    // takes references as parameters and captures nothing, because the lambda object is gone at
    // the end of this statement while the coroutine is still waiting. The notifier and the flag
    // live longer than the wait.
    [](AuthNotifier& auth, bool& done) -> QCoro::Task<void> {
        co_await auth.logout();
        done = true;
    }(auth(), firstDone);
    ASSERT_TRUE(waitUntil([&] { return server_->requestCount("POST", "/auth/logout") == 1; }));
    await(auth().logout());  // a second press while the first waits
    // The second call has returned while the first is still waiting, so it did not queue behind
    // it.
    EXPECT_FALSE(firstDone);

    // The session ends otherwise (the stored session goes), and Bob signs in.
    await(tokens_->clear());
    ASSERT_TRUE(await(auth().login(QStringLiteral("bob"), kPassword)));
    const qint64 bob = *server_->userId(QStringLiteral("bob"));
    ASSERT_TRUE(waitUntil([&] { return server_->wsConnectionCount(bob) == 1; }));

    ASSERT_TRUE(waitUntil([&] { return firstDone; }));
    // The condition is never true, so this just lets events run for 200 ms. A late clear of the
    // tokens or a closing socket would show up in that time.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(server_->requestCount("POST", "/auth/logout"), 1) << "one request for both presses";
    EXPECT_TRUE(hasTokens()) << "Bob's tokens were cleared";
    EXPECT_EQ(state().user->username, QStringLiteral("bob"));
    EXPECT_EQ(server_->wsConnectionCount(bob), 1) << "Bob's socket was closed";
}

// The server's refusal of the stored session (20001) ends it once and only in its own session:
// a sign-out pressed while that end stores the cleared session does nothing, and a user who
// signed in meanwhile is not sent to the sign-in page.
TEST_F(AuthNotifierTest, ARefusedSessionEndsOnceAndLeavesTheNextSessionAlone) {
    struct Case {
        const char* name;
        bool nextUserSignsIn;
    };
    const Case cases[] = {{"a sign-out meanwhile", false}, {"another user signed in meanwhile", true}};
    // Bob's tokens are issued beforehand because the hook below runs inside a signal and cannot
    // wait for a sign-in.
    const testserver::TokenPair bob = server_->issueTokens(*server_->userId(QStringLiteral("bob")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As the context of the connection this object ends it with the row. The lambda refers to
        // variables of the same row and must not be called after them.
        QObject hook;
        bool fired = false;
        // Runs in the end's own clear of the stored session, before it waits for the store.
        QObject::connect(tokens_.get(), &TokenStorage::tokensChanged, &hook, [&] {
            // A change that leaves tokens in place, such as storing the session at the start of
            // the row, is passed over. The flag is set before the action, so changes that the
            // action itself causes do not start it again.
            if (fired || tokens_->isLoggedIn()) return;
            fired = true;
            if (c.nextUserSignsIn)
                tokens_->saveTokens(bob.accessToken, bob.refreshToken);
            else
                auth().logout();
        });
        startWithProfileScript(Script::reply(20001, "no session"));
        ASSERT_TRUE(waitUntil([&] { return fired; }));
        waitUntil([] { return false; }, std::chrono::milliseconds(300));

        EXPECT_EQ(server_->requestCount("POST", "/auth/logout"), 0) << "the second end ran";
        // Without a next user the refusal leads to the sign-in page exactly once. With one the
        // count stays 0, since the page would interrupt a session that is valid.
        EXPECT_EQ(signInRoutes_, c.nextUserSignsIn ? 0 : 1);
        EXPECT_EQ(shrinks_, 0);
        EXPECT_EQ(hasTokens(), c.nextUserSignsIn);
        // startWithProfileScript resets the count of sign-in routes but not this one.
        shrinks_ = 0;
    }
}

TEST_F(AuthNotifierTest, WithoutAUserProfileChangesSendNothing) {
    const auto profile = await(auth().updateMyProfile("A", "1"));
    EXPECT_EQ(profile, (AuthNotifier::Outcome{false, tr("auth.noUserInfo")}));
    // The path does not exist, yet the answer is about the missing user. The user is therefore
    // checked before the file matters, and no request is sent.
    const auto avatar = await(auth().uploadAvatar(avatarFile("/nonexistent.png")));
    EXPECT_EQ(avatar, (std::pair{false, tr("auth.noUserInfo")}));
    EXPECT_EQ(server_->requestCount("PUT", "/users/{id}"), 0);
    EXPECT_EQ(server_->requestCount("POST", "/users/{id}/avatar"), 0);
}

TEST_F(AuthNotifierTest, UpdateMyProfile) {
    ASSERT_TRUE(signIn());
    const UserModel before = *state().user;

    const auto ok = await(auth().updateMyProfile("Alice W.", "13900000000"));
    EXPECT_EQ(ok, (AuthNotifier::Outcome{true, std::nullopt}));
    // The whole record is compared with a changed copy of the earlier one, so a field that was not
    // edited must keep its value too.
    EXPECT_EQ(*state().user, before.copyWith({.name = "Alice W.", .phone = "13900000000"}));
    EXPECT_EQ(server_->store().user(aliceId_)->name, "Alice W.");

    struct Case {
        const char* name;
        std::function<void(testserver::TestServer&)> arrange;
        QString expected;
    };
    const Case failures[] = {
        {"refused",
         [](testserver::TestServer& server) {
             // The expected text is the local one for the code, not the message in the reply. The
             // server's message is used when there is no such text, as in the row for the HTTP
             // error.
             server.script("PUT", "/users/{id}", Script::reply(10001, "the name is empty"));
         },
         tr("err.10001")},
        {"HTTP error with message",
         [](testserver::TestServer& server) {
             server.script("PUT", "/users/{id}", Script::status(502).withMessage("gateway down"));
         },
         "gateway down"},
        {"no answer",
         [](testserver::TestServer& server) {
             server.script("PUT", "/users/{id}", Script::dropConnection());
         },
         tr("common.networkError")},
        {"malformed reply",
         [](testserver::TestServer& server) {
             server.script("PUT", "/users/{id}", Script::delay(0).withRawBody("not json"));
         },
         QString()},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        server_->clearScripts();
        c.arrange(*server_);
        const auto result = await(auth().updateMyProfile("X", "Y"));
        EXPECT_FALSE(result.first);
        ASSERT_TRUE(result.second);
        // A null expected text marks the row with the unreadable reply. Its message ends in a
        // detail that is not fixed, so only the beginning is compared.
        if (c.expected.isNull()) {
            EXPECT_TRUE(result.second->startsWith(tr("auth.updateFailed", {""})))
                << result.second->toStdString();
        } else {
            EXPECT_EQ(*result.second, c.expected);
        }
        // A change reaches the state only after the server accepted it, so the name from the
        // first, successful update is still there after each failure.
        EXPECT_EQ(state().user->name, "Alice W.");  // unchanged
    }
}

TEST_F(AuthNotifierTest, UploadAvatar) {
    ASSERT_TRUE(signIn());
    QTemporaryDir dir;
    // The inner block closes the file, so its bytes are on disk before the upload opens it.
    const QString path = QDir(dir.path()).filePath("me.png");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("89504e470d0a1a0a"));
    }

    // The file is passed under another field name than the usual "file", and the upload has to
    // succeed all the same.
    const auto ok = await(auth().uploadAvatar(avatarFile(path, "ignored")));
    ASSERT_TRUE(ok.first) << ok.second.toStdString();
    EXPECT_FALSE(ok.second.isEmpty());
    EXPECT_EQ(state().user->avatarUrl, ok.second);
    EXPECT_EQ(server_->store().user(aliceId_)->avatarUrl, ok.second);

    server_->script("POST", "/users/{id}/avatar", Script::reply(40001, "bad upload"));
    EXPECT_EQ(await(auth().uploadAvatar(avatarFile(path))), (std::pair{false, tr("err.40001")}));

    server_->clearScripts();
    // Code 0 alone is not enough: without data there is no address for the new picture, so the
    // upload counts as failed, with the general text.
    server_->script("POST", "/users/{id}/avatar", Script::reply(0, "success"));  // no data
    EXPECT_EQ(await(auth().uploadAvatar(avatarFile(path))), (std::pair{false, tr("err.unknown")}));

    server_->clearScripts();
    const auto missing =
        await(auth().uploadAvatar(avatarFile(QDir(dir.path()).filePath("gone.png"))));
    EXPECT_FALSE(missing.first);
    // Either text is accepted, because a file that cannot be opened may be reported as a failed
    // upload or as a failed request.
    EXPECT_TRUE(missing.second.startsWith(tr("auth.uploadFailed", {""})) ||
                missing.second == tr("common.networkError"))
        << missing.second.toStdString();
    // None of the three failed uploads may replace the address that the first one set.
    EXPECT_EQ(state().user->avatarUrl, ok.second);
}

TEST_F(AuthNotifierTest, ChangePassword) {
    ASSERT_TRUE(signIn());
    EXPECT_EQ(await(auth().changePassword("wrong", "newpass123")),
              (AuthNotifier::Outcome{false, tr("err.20007")}));
    EXPECT_EQ(await(auth().changePassword(kPassword, "newpass123")),
              (AuthNotifier::Outcome{true, std::nullopt}));
    EXPECT_TRUE(state().isLoggedIn);  // the session stays until the screen signs out

    // By now the password is "newpass123", so the old password given here is right and only the
    // lost connection makes the change fail. The sign-in at the end uses "newpass123" and so shows
    // that the lost request changed nothing.
    server_->script("PUT", "/auth/password", Script::dropConnection());
    EXPECT_EQ(await(auth().changePassword("newpass123", "other123")),
              (AuthNotifier::Outcome{false, tr("common.networkError")}));

    server_->clearScripts();
    await(auth().logout());
    EXPECT_TRUE(await(auth().login(kAlice, "newpass123")));
}

using LocaleNotifierTest = AuthNotifierTest;

// The alias reuses the session fixture under a suite name of its own. The tests below use its
// token storage, hooks and server in the same way.
TEST_F(LocaleNotifierTest, SetAppliesAnnouncesAndReports) {
    storeSession();  // the report goes out with the session's token
    LocaleNotifier& locale = container().read(localeProvider);
    auto revision = [&] { return container().readState(i18nRevisionProvider); };
    EXPECT_EQ(container().readState(localeProvider), AppLocale::system);
    // Revisions are compared with this starting value, so the test does not depend on how many
    // changes came before it.
    const int start = revision();

    await(locale.set(AppLocale::en));
    EXPECT_EQ(container().readState(localeProvider), AppLocale::en);
    EXPECT_EQ(I18n::instance().lang(), "en");
    EXPECT_EQ(prefs_->getString("app_locale"), "en");
    EXPECT_EQ(revision(), start + 1);
    EXPECT_EQ(trayRefreshes_, 1);

    await(locale.set(AppLocale::en));  // the current choice: nothing at all
    EXPECT_EQ(revision(), start + 1);
    EXPECT_EQ(trayRefreshes_, 1);

    await(locale.set(AppLocale::system));
    // The system choice gives Chinese again, but it is reported as an empty string and not as
    // "zh", so the server can tell it from a fixed language.
    EXPECT_EQ(I18n::instance().lang(), "zh");
    ASSERT_TRUE(waitUntil([&] { return reportedLanguages().size() == 2; }));
    // Exactly two entries also prove that choosing English a second time sent no report.
    EXPECT_EQ(reportedLanguages(), QStringList({"en", ""}));
}

TEST_F(LocaleNotifierTest, RefusedReportKeepsTheLocalChoice) {
    storeSession();
    server_->script("PUT", "/auth/language", Script::status(500));
    await(container().read(localeProvider).set(AppLocale::de));
    // The server records a request even when its script answers with 500, so the report can be
    // counted although it was refused.
    ASSERT_TRUE(waitUntil([&] { return reportedLanguages().size() == 1; }));
    EXPECT_EQ(container().readState(localeProvider), AppLocale::de);
    EXPECT_EQ(tr("common.cancel"), "Abbrechen");
}

TEST_F(LocaleNotifierTest, ExternalChoiceIsAppliedWithoutReport) {
    storeSession();
    LocaleNotifier& locale = container().read(localeProvider);
    const int start = container().readState(i18nRevisionProvider);

    await(locale.applyExternal("fr"));
    EXPECT_EQ(container().readState(localeProvider), AppLocale::fr);
    EXPECT_EQ(tr("common.cancel"), "Annuler");
    await(locale.applyExternal("fr"));  // announced again even when unchanged
    // Both calls raise the revision, the second one too, although the language was already French.
    // set() differs here: it does nothing for the current choice.
    EXPECT_EQ(container().readState(i18nRevisionProvider), start + 2);
    EXPECT_EQ(trayRefreshes_, 2);

    // This report also serves as a marker. Had one of the external changes been reported, "fr"
    // would stand in the list as well, and the comparison below would fail.
    await(locale.set(AppLocale::it));  // only this one reaches the server
    ASSERT_TRUE(waitUntil([&] { return !reportedLanguages().isEmpty(); }));
    EXPECT_EQ(reportedLanguages(), QStringList{"it"});
}

}  // namespace
}  // namespace app
