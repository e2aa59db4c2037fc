#pragma once

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "core/notification/notification_service.h"
#include "features/im/providers/im_environment.h"
#include "features/im/services/chat_cache.h"
#include "tests/support/fixtures/im/im_state_access.h"
#include "tests/unit/im_state/fake_im_remote.h"
#include "tests/unit/im_state/fake_im_socket.h"

namespace app::testing {

// The IM states over a fake server and socket, a real message cache in a temporary folder and the
// test's own notification service. The signed-in user is kMe unless a test changes user_ before
// it first reads a chat.
class ImStateFixture : public ::testing::Test, public ImStateAccess {
protected:
    static constexpr qint64 kMe = 10;
    static constexpr qint64 kBob = 20;

    struct Notified {
        QString body;
        qint64 conversationId;
        QString title;
    };

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A "message.new" payload as the server sends it; created_at is |secondsAfterBase| after a
    // fixed instant.
    static QJsonObject messageEvent(qint64 id, qint64 conversationId, qint64 senderId,
                                    const QString& content, qint64 secondsAfterBase = 0);
    static MessageModel serverMessage(qint64 id, qint64 conversationId, qint64 senderId,
                                      const QString& content, qint64 secondsAfterBase = 0);
    static ConversationModel conversation(
        qint64 id, int type, const QString& name, int unread = 0,
        std::optional<qint64> previewSecondsAfterBase = std::nullopt);
    static QDateTime baseTime();

    // Lets queued calls and unawaited cache writes finish.
    void settle();

    QTemporaryDir cacheDir_;
    // Everything below is made anew by SetUp(), so a test may start over with TearDown(); SetUp().
    std::unique_ptr<ChatCache> cache_;
    std::unique_ptr<NotificationService> notifications_;
    std::shared_ptr<FakeImRemote> remote_;
    std::shared_ptr<FakeImSocket> socket_;
    std::shared_ptr<ImEnvironment> env_;
    std::optional<UserModel> user_;
    QList<Notified> notified_;
};

}  // namespace app::testing
