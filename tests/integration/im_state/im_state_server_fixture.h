#pragma once

#include <QTemporaryDir>
#include <memory>

#include "core/network/ws_client.h"
#include "core/notification/notification_service.h"
#include "features/im/providers/im_environment.h"
#include "features/im/services/chat_cache.h"
#include "features/im/services/im_api.h"
#include "tests/support/fixtures/im/im_state_access.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"

namespace app::testing {

// The IM states of alice against the test server over the real clients: the shared HTTP client
// with ImApi, a connected WsClient and a message cache in a temporary folder. Bob and carol are
// the other members of alice's group "Team" (owned by alice) and bob of a direct conversation.
class ImStateServerFixture : public SignedInServerTest, public ImStateAccess {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    const ConversationModel* listed(qint64 conversationId);

    // Lets pending socket frames, queued calls and cache writes finish.
    void settle(int rounds = 10);
    int historyRequests() const;

    qint64 team_ = 0;
    qint64 direct_ = 0;
    std::unique_ptr<ImApi> api_;
    std::unique_ptr<WsClient> ws_;
    QTemporaryDir cacheDir_;
    std::unique_ptr<ChatCache> cache_;
    NotificationService notifications_;
    std::shared_ptr<ImEnvironment> env_ = std::make_shared<ImEnvironment>();
};

}  // namespace app::testing
