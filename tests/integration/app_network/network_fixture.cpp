/*
 * Builds the client stack bottom up for each test: server and user, stored host, configuration,
 * token storage, refresher and HTTP client, each made from those before it. The sign-in helpers
 * ask the server for tokens directly and save them, so no login request shows up in the server's
 * counts.
 */
#include "tests/integration/app_network/network_fixture.h"

#include "tests/support/await.h"

namespace app::testing {

using testing_support::await;

void NetworkFixture::SetUp() {
    ASSERT_TRUE(server_.listen());
    userId_ = server_.addUser(QStringLiteral("alice"), QStringLiteral("Alice"),
                              QStringLiteral("secret-pw"));
    await(prefs_->setString(QLatin1String(ServerConfig::kHostKey), server_.hostWithPort()));
    config_ = std::make_unique<ServerConfig>(prefs_);
    tokens_ = std::make_unique<TokenStorage>(prefs_, vault_);
    // A refresh that gets no answer gives up sooner than in the application.
    refresher_ = std::make_unique<TokenRefresher>(*tokens_, *config_, nullptr,
                                                  std::chrono::milliseconds(1500));
    dio_ = createDio(*config_, *tokens_, *refresher_);
}

void NetworkFixture::TearDown() {
    // Reverse order of construction: the client was built on the refresher and the refresher on
    // the token storage.
    dio_.reset();
    refresher_.reset();
    tokens_.reset();
}

testserver::TokenPair NetworkFixture::signIn() {
    const auto pair = server_.issueTokens(userId_);
    await(tokens_->saveTokens(pair.accessToken, pair.refreshToken));
    return pair;
}

testserver::TokenPair NetworkFixture::signInWithExpiredAccess() {
    // With a lifetime of -60 the token is a minute past its expiry when issued. The default is put
    // back at once, so that tokens from a later refresh are valid again.
    server_.setAccessTokenLifetime(-60);
    const auto pair = server_.issueTokens(userId_);
    server_.setAccessTokenLifetime(testserver::TokenIssuer::kDefaultAccessTokenLifetime);
    await(tokens_->saveTokens(pair.accessToken, pair.refreshToken));
    return pair;
}

}  // namespace app::testing
