#include "tests/integration/im_state/im_state_server_fixture.h"

#include <QJsonObject>

#include "features/im/providers/im_api_remote.h"
#include "features/im/providers/ws_im_socket.h"
#include "tests/support/await.h"
#include "tests/support/placeholder_texts.h"

namespace app::testing {

using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {
constexpr int kSettleWaitMs = 5;
}

void ImStateServerFixture::SetUpTestSuite() {
    testing_support::installPlaceholderTexts(QJsonObject{{"im.loadFailed", "<load failed: {0}>"}});
}

void ImStateServerFixture::SetUp() {
    SignedInServerTest::SetUp();
    if (HasFatalFailure()) return;
    team_ = server_.store()
                .addConversation(2, QStringLiteral("Team"), alice_, {alice_, bob_, carol_})
                .id;
    direct_ = server_.store().addConversation(1, QString(), alice_, {alice_, bob_}).id;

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
    cache_ = std::make_unique<ChatCache>(
        ChatCache::Settings{.host = [this] { return server_.hostWithPort(); },
                            .userId = [this] { return alice_; },
                            .folder = cacheDir_.path()});
    env_->cache = cache_.get();
    env_->notifications = &notifications_;
    env_->currentUser = [this] {
        return UserModel{.id = alice_, .username = "alice", .name = "Alice"};
    };
    env_->notifyNewMessage = [](const QString&, qint64, const QString&) {};
    env_->echoTimeout = 2000ms;

    startImStates(std::make_shared<ImApiRemote>([this]() -> ImApi& { return *api_; }),
                  std::make_shared<WsImSocket>(*ws_), env_);
}

void ImStateServerFixture::TearDown() {
    container_.reset();
    settle(3);
    if (cache_) cache_->drain();
    cache_.reset();
    ws_.reset();
    api_.reset();
    SignedInServerTest::TearDown();
}

const ConversationModel* ImStateServerFixture::listed(qint64 conversationId) {
    for (const ConversationModel& c : listState().list) {
        if (c.id == conversationId) return &c;
    }
    return nullptr;
}

void ImStateServerFixture::settle(int rounds) {
    settleStates(cache_.get(), rounds, kSettleWaitMs);
}

int ImStateServerFixture::historyRequests() const {
    return server_.requestCount(QStringLiteral("GET"),
                                QStringLiteral("/conversations/{id}/messages"));
}

}  // namespace app::testing
