/*
 * Builds the client's network stack against a freshly started test server and gives tests access
 * to the requests that server recorded. Preferences, server config, token storage, refresher and
 * HTTP client are layered in that order, each built on earlier ones.
 */
#include "tests/integration/im_api/im_fixture.h"

#include <QJsonDocument>

#include "tests/support/await.h"

namespace app::testing {

using testing_support::await;

void ImServerFixture::SetUp() {
    ASSERT_TRUE(server_.listen());
    alice_ = server_.addUser(QStringLiteral("alice"), QStringLiteral("Alice"),
                             QStringLiteral("pw-alice"));
    bob_ = server_.addUser(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("pw-bob"));
    carol_ = server_.addUser(QStringLiteral("carol"), QStringLiteral("Carol"),
                             QStringLiteral("pw-carol"));
    await(prefs_->setString(QLatin1String(ServerConfig::kHostKey), server_.hostWithPort()));
    config_ = std::make_unique<ServerConfig>(prefs_);
    tokens_ =
        std::make_unique<TokenStorage>(prefs_, std::make_shared<engine::MemoryCredentialStore>());
    refresher_ = std::make_unique<TokenRefresher>(*tokens_, *config_);
    dio_ = createDio(*config_, *tokens_, *refresher_);
    const auto pair = server_.issueTokens(alice_);
    await(tokens_->saveTokens(pair.accessToken, pair.refreshToken));
}

void ImServerFixture::TearDown() {
    // Reverse order of creation: the client was given the refresher and the tokens by reference,
    // and the refresher the tokens, so no object outlives what it refers to.
    dio_.reset();
    refresher_.reset();
    tokens_.reset();
}

std::optional<testserver::RestRequest> ImServerFixture::lastRequest(
    const QString& method, const QString& routePath) const {
    const auto& all = server_.requests();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->method == method && it->routePath == routePath) return *it;
    }
    return std::nullopt;
}

QJsonObject ImServerFixture::jsonBody(const testserver::RestRequest& request) {
    // A body that is not a JSON object yields an empty object, so it shows up as missing keys.
    return QJsonDocument::fromJson(request.body).object();
}

}  // namespace app::testing
