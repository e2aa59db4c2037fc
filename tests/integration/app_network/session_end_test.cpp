/*
 * Checks that losing the session in the HTTP client also shuts the WebSocket, using the real
 * providers in place of hand-built objects. The test and the container share one token storage, so
 * tokens saved by the test are what both clients use, and their removal can be seen from outside.
 * The flow runs from a refused request through a refused refresh to cleared tokens, one signal and
 * a closed socket. A second test checks that a container hands out the same objects on each read.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/network/api_response.h"
#include "core/network/token_refresher.h"
#include "core/network/ws_client.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "engine/state/provider_container.h"
#include "engine/storage/memory_credential_store.h"
#include "engine/storage/preference_store.h"
#include "tests/server/api_codes.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;
using testing_support::waitUntil;

// The providers wire the shared client's session end to the WebSocket.
class SessionEndTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.listen());
        userId_ = server_.addUser("bob", "Bob", "pw");
        // The host is stored before the process-wide configuration is set up from the same
        // preferences, and both precede the container whose providers rely on them.
        await(prefs_->setString(QLatin1String(ServerConfig::kHostKey), server_.hostWithPort()));
        ServerConfig::init(prefs_);
        // Without the override the providers would use a storage that the test can neither fill
        // nor inspect.
        container_ = std::make_unique<engine::ProviderContainer>(
            std::vector<engine::Override>{tokenStorageProvider.overrideWithValue(tokens_)});
    }
    void TearDown() override {
        // The container goes first, while the configuration its clients were built under is still
        // in place.
        container_.reset();
        ServerConfig::init(nullptr);
    }

    testserver::TestServer server_;
    qint64 userId_ = 0;
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    std::shared_ptr<TokenStorage> tokens_ =
        std::make_shared<TokenStorage>(prefs_, std::make_shared<engine::MemoryCredentialStore>());
    std::unique_ptr<engine::ProviderContainer> container_;
};

TEST_P(SessionEndTest, ARefusedRefreshClearsTheTokensAndClosesTheWebSocket) {
    const auto pair = server_.issueTokens(userId_);
    await(tokens_->saveTokens(pair.accessToken, pair.refreshToken));
    // Both clients must come from the same container, since the link between them is made by its
    // providers.
    auto& ws = container_->read(wsClientProvider);
    auto& dio = container_->read(dioProvider);
    await(ws.connect());
    ASSERT_EQ(ws.status(), WsStatus::connected);
    QSignalSpy ended(&dio, &HttpClient::sessionEnded);

    // The server now refuses the access token (code 20002, or HTTP 401) and the refresh token.
    server_.setUnauthorizedHttpStatus(GetParam());
    server_.script(
        "GET", "/auth/profile",
        testserver::Script::reply(testserver::api_codes::kTokenInvalid).withHttpStatus(GetParam()));
    server_.script("POST", "/auth/refresh",
                   testserver::Script::reply(testserver::api_codes::kRefreshTokenInvalid));
    try {
        // The outcome of the call itself is left open, because the two paths differ there; only
        // the effects below count.
        await(getRequest(dio, "/auth/profile"));
    } catch (const HttpRequestError&) {
        // The HTTP 401 path passes the failure on.
    }

    EXPECT_FALSE(tokens_->isLoggedIn());
    // Exactly one signal, so that a listener does not handle the same session end twice.
    EXPECT_EQ(ended.count(), 1);
    // Checked without waiting: the client is already closed when the request returns. The server
    // learns of it through the network, hence the wait on the next check.
    EXPECT_EQ(ws.status(), WsStatus::disconnected);
    EXPECT_TRUE(waitUntil([&] { return server_.wsConnectionCount() == 0; }));
    // Gives a wrongly scheduled reconnect time to reach the server before the upgrades are
    // counted.
    QTest::qWait(100);
    EXPECT_EQ(server_.requestCount("GET", "/ws"), 1) << "a closed client must not reconnect";
}

INSTANTIATE_TEST_SUITE_P(Paths, SessionEndTest, ::testing::Values(200, 401), [](const auto& info) {
    return info.param == 200 ? "code20002" : "http401";
});

// Addresses are compared, not values, so a second but equal object would fail. No provider is
// overridden here.
TEST(NetworkProvidersTest, ShareOneClientAndOneRefresher) {
    engine::ProviderContainer container;
    EXPECT_EQ(&container.read(dioProvider), &container.read(dioProvider));
    EXPECT_EQ(&container.read(tokenRefresherProvider), &container.read(tokenRefresherProvider));
    EXPECT_EQ(&container.read(wsClientProvider), &container.read(wsClientProvider));
    EXPECT_EQ(container.read(dioProvider).baseUrl(), ServerConfig::instance().apiBaseUrl());
}

}  // namespace
}  // namespace app
