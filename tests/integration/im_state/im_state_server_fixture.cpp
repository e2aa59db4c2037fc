#include "tests/integration/im_state/im_state_server_fixture.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>

#include "core/i18n/i18n.h"
#include "engine/storage/memory_credential_store.h"
#include "features/im/providers/im_api_remote.h"
#include "features/im/providers/ws_im_socket.h"
#include "tests/support/await.h"

namespace app::testing {

using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

void ImStateServerFixture::SetUpTestSuite() {
    static QTemporaryDir supportDir;
    I18n& i18n = I18n::instance();
    i18n.setSupportDir(supportDir.path());
    await(i18n.applyRemotePack(QStringLiteral("zh"),
                               QJsonObject{{"im.loadFailed", "<load failed: {0}>"}}));
}

void ImStateServerFixture::SetUp() {
    ASSERT_TRUE(server_.listen());
    alice_ = server_.addUser(QStringLiteral("alice"), QStringLiteral("Alice"),
                             QStringLiteral("pw-alice"));
    bob_ = server_.addUser(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("pw-bob"));
    carol_ = server_.addUser(QStringLiteral("carol"), QStringLiteral("Carol"),
                             QStringLiteral("pw-carol"));
    team_ = server_.store()
                .addConversation(2, QStringLiteral("Team"), alice_, {alice_, bob_, carol_})
                .id;
    direct_ = server_.store().addConversation(1, QString(), alice_, {alice_, bob_}).id;

    await(prefs_->setString(QLatin1String(ServerConfig::kHostKey), server_.hostWithPort()));
    config_ = std::make_unique<ServerConfig>(prefs_);
    tokens_ =
        std::make_unique<TokenStorage>(prefs_, std::make_shared<engine::MemoryCredentialStore>());
    refresher_ = std::make_unique<TokenRefresher>(*tokens_, *config_);
    dio_ = createDio(*config_, *tokens_, *refresher_);
    const auto pair = server_.issueTokens(alice_);
    await(tokens_->saveTokens(pair.accessToken, pair.refreshToken));
    api_ = std::make_unique<ImApi>(*dio_);

    WsClient::Settings ws;
    ws.backoffUnit = 20ms;
    ws.jitter = [] { return 0.0; };
    ws_ = std::make_unique<WsClient>(
        *tokens_, *config_, [this] { return refresher_->refreshAccessToken(); }, ws);
    await(ws_->connect());
    ASSERT_EQ(ws_->status(), WsStatus::connected);
    ASSERT_TRUE(waitUntil([&] { return server_.wsConnectionCount(alice_) == 1; }));

    ASSERT_TRUE(cacheDir_.isValid());
    cache_ = std::make_unique<ChatCache>(ChatCache::Settings{
        .host = [this] { return server_.hostWithPort(); }, .folder = cacheDir_.path()});
    env_->cache = cache_.get();
    env_->notifications = &notifications_;
    env_->currentUser = [this] {
        return UserModel{.id = alice_, .username = "alice", .name = "Alice"};
    };
    env_->notifyNewMessage = [](const QString&, qint64, const QString&) {};
    env_->echoTimeout = 2000ms;

    container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
        imRemoteProvider.overrideWithValue(
            std::make_shared<ImApiRemote>([this]() -> ImApi& { return *api_; })),
        imSocketProvider.overrideWithValue(std::make_shared<WsImSocket>(*ws_)),
        imEnvironmentProvider.overrideWithValue(env_),
    });
}

void ImStateServerFixture::TearDown() {
    container_.reset();
    settle(3);
    if (cache_) cache_->drain();
    cache_.reset();
    ws_.reset();
    api_.reset();
    dio_.reset();
    refresher_.reset();
    tokens_.reset();
}

const ConversationModel* ImStateServerFixture::listed(qint64 conversationId) {
    for (const ConversationModel& c : listState().list) {
        if (c.id == conversationId) return &c;
    }
    return nullptr;
}

void ImStateServerFixture::settle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(5);
    }
    if (cache_) cache_->drain();
    QCoreApplication::processEvents();
}

int ImStateServerFixture::historyRequests() const {
    return server_.requestCount(QStringLiteral("GET"),
                                QStringLiteral("/conversations/{id}/messages"));
}

}  // namespace app::testing
