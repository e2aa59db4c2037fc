/*
 * Checks how one stored server address becomes the base URLs for the API, the WebSocket and
 * LiveKit, and how paths and join links are resolved against it. Most tests write the address
 * straight into the preference store and then ask a ServerConfig that was built earlier, so they
 * also prove that it reads the store on each call and keeps no copy. The address is used as typed,
 * without trimming or validation.
 */
#include "core/storage/server_config.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "engine/storage/preference_store.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;

class ServerConfigTest : public ::testing::Test {
protected:
    // Without a value nothing is written, so a key that was never set can be tested apart from one
    // holding an empty text.
    void store(const std::optional<QString>& host) {
        if (host) await(prefs_->setString(QLatin1String(ServerConfig::kHostKey), *host));
    }

    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    // Declared after prefs_ because members are initialised in order and this one is built from
    // it.
    ServerConfig config_{prefs_};
};

struct UrlCase {
    const char* label;
    std::optional<QString> stored;
    QString host;
    QString api;
    QString ws;
    QString livekit;
};

// The parameter interface is added to the existing fixture, so these cases share its store and
// helper with the plain TEST_F tests.
class ServerConfigUrls : public ServerConfigTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(ServerConfigUrls, DerivesEveryBaseFromTheStoredAddress) {
    const auto& c = GetParam();
    store(c.stored);
    EXPECT_EQ(config_.host(), c.host);
    EXPECT_EQ(config_.apiBaseUrl(), c.api);
    EXPECT_EQ(config_.wsBaseUrl(), c.ws);
    EXPECT_EQ(config_.livekitUrl(), c.livekit);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ServerConfigUrls,
    ::testing::Values(
        UrlCase{"absent", std::nullopt, "", "http://127.0.0.1", "ws://127.0.0.1", "ws://:7880"},
        UrlCase{"empty", QString(""), "", "http://127.0.0.1", "ws://127.0.0.1", "ws://:7880"},
        UrlCase{"host without port", QString("chat.example.org"), "chat.example.org",
                "https://chat.example.org/api/v1", "wss://chat.example.org/ws",
                "ws://chat.example.org:7880"},
        UrlCase{"host and port", QString("chat.example.org:8080"), "chat.example.org:8080",
                "http://chat.example.org:8080/api/v1", "ws://chat.example.org:8080/ws",
                "ws://chat.example.org:7880"},
        // Any ":" means host and port, so an IPv6 literal gets plain schemes and is cut at its
        // first ":".
        UrlCase{"IPv6-like", QString("fe80::1"), "fe80::1", "http://fe80::1/api/v1",
                "ws://fe80::1/ws", "ws://fe80:7880"},
        UrlCase{"retired", ServerConfig::retiredHosts().first(), "", "http://127.0.0.1",
                "ws://127.0.0.1", "ws://:7880"},
        // A malformed address goes into every URL unchanged.
        UrlCase{"with a path", QString("chat.example.org/x"), "chat.example.org/x",
                "https://chat.example.org/x/api/v1", "wss://chat.example.org/x/ws",
                "ws://chat.example.org/x:7880"}),
    [](const auto& info) {
        std::string name = info.param.label;
        for (auto& ch : name) {
            // GoogleTest doesn't accept spaces or hyphens in a test name, so "IPv6-like" becomes
            // "IPv6_like". The cast is needed because isalnum is undefined for negative char
            // values.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST_F(ServerConfigTest, RetiredAddressesMatchExactlyAndStayStored) {
    const QString retired = ServerConfig::retiredHosts().first();
    store(retired);
    EXPECT_EQ(config_.host(), "");
    // A retired address is hidden when read but not deleted from the store.
    EXPECT_EQ(prefs_->getString(QLatin1String(ServerConfig::kHostKey)), retired);

    // The comparison is case-sensitive: another spelling is a configured address.
    store(retired.toUpper());
    // This works only while the first retired address contains a lowercase letter; otherwise the
    // upper-case text would be the same address and host() would be empty.
    EXPECT_EQ(config_.host(), retired.toUpper());
}

TEST_F(ServerConfigTest, SetHostStoresTheTextUnchangedAndTakesEffectAtOnce) {
    await(config_.setHost(QStringLiteral(" chat.example.org ")));
    EXPECT_EQ(prefs_->getString(QLatin1String(ServerConfig::kHostKey)), " chat.example.org ");
    // The spaces reach the URL too, so a caller that wants them gone has to trim before setHost.
    EXPECT_EQ(config_.apiBaseUrl(), "https:// chat.example.org /api/v1");

    await(config_.setHost(QStringLiteral("10.0.0.5:9000")));
    EXPECT_EQ(config_.apiBaseUrl(), "http://10.0.0.5:9000/api/v1");
}

struct ResolveCase {
    QString host;
    QString input;
    QString expected;
};

class ServerConfigResolve : public ServerConfigTest,
                            public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ServerConfigResolve, JoinsServerPathsAndKeepsAbsoluteUrls) {
    store(GetParam().host);
    EXPECT_EQ(config_.resolveUrl(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ServerConfigResolve,
    ::testing::Values(
        ResolveCase{"h.example", "", ""},
        ResolveCase{"h.example", "/uploads/a.png", "https://h.example/uploads/a.png"},
        ResolveCase{"h.example:8080", "/uploads/a.png", "http://h.example:8080/uploads/a.png"},
        ResolveCase{"h.example", "http://cdn.example/a.png", "http://cdn.example/a.png"},
        ResolveCase{"h.example", "https://cdn.example/a.png", "https://cdn.example/a.png"},
        // Anything else is a path on the configured server, whatever it looks like.
        ResolveCase{"h.example", "uploads/a.png", "https://h.example/uploads/a.png"},
        ResolveCase{"h.example", "@evil.example/x", "https://h.example/@evil.example/x"},
        ResolveCase{"h.example:8080", ".evil.example/x", "http://h.example:8080/.evil.example/x"},
        ResolveCase{"h.example", "file:///etc/passwd", "https://h.example/file:///etc/passwd"}));

TEST_F(ServerConfigTest, WebJoinLinkFollowsTheScheme) {
    store(QStringLiteral("h.example"));
    EXPECT_EQ(config_.h5JoinUrl("123456"), "https://h.example/h5/?code=123456");
    // The same object has to follow the new address, and the port brings plain http with it.
    store(QStringLiteral("h.example:8080"));
    EXPECT_EQ(config_.h5JoinUrl("123456"), "http://h.example:8080/h5/?code=123456");
}

}  // namespace
}  // namespace app
