#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "core/network/dio_client.h"
#include "core/network/token_refresher.h"
#include "core/network/ws_client.h"
#include "core/notification/notification_service.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "features/im/providers/chat_notifier.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/providers/im_environment.h"
#include "features/im/services/chat_cache.h"
#include "features/im/services/im_api.h"
#include "tests/server/test_server.h"

namespace app::testing {

// The IM states of alice against the test server over the real clients: the shared HTTP client
// with ImApi, a connected WsClient and a message cache in a temporary folder. Bob and carol are
// the other members of alice's group "Team" (owned by alice) and bob of a direct conversation.
class ImStateServerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    ChatNotifier& chat(qint64 conversationId) {
        return container_->read(chatProvider(conversationId));
    }
    ConversationListNotifier& list() { return container_->read(conversationListProvider); }
    const ConversationListState& listState() {
        return container_->readState(conversationListProvider);
    }
    const ConversationModel* listed(qint64 conversationId);

    // Lets pending socket frames, queued calls and cache writes finish.
    void settle(int rounds = 10);
    int historyRequests() const;

    testserver::TestServer server_;
    qint64 alice_ = 0;
    qint64 bob_ = 0;
    qint64 carol_ = 0;
    qint64 team_ = 0;
    qint64 direct_ = 0;
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    std::unique_ptr<ServerConfig> config_;
    std::unique_ptr<TokenStorage> tokens_;
    std::unique_ptr<TokenRefresher> refresher_;
    std::shared_ptr<HttpClient> dio_;
    std::unique_ptr<ImApi> api_;
    std::unique_ptr<WsClient> ws_;
    QTemporaryDir cacheDir_;
    std::unique_ptr<ChatCache> cache_;
    NotificationService notifications_;
    std::shared_ptr<ImEnvironment> env_ = std::make_shared<ImEnvironment>();
    std::unique_ptr<engine::ProviderContainer> container_;
};

}  // namespace app::testing
