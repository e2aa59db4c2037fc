#pragma once

#include <memory>

#include "core/network/ws_client.h"
#include "engine/state/provider_container.h"
#include "features/meeting/providers/meeting_room_environment.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "features/meeting/services/meeting_api.h"
#include "tests/integration/server/api_client.h"
#include "tests/integration/server/ws_test_client.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"

namespace app::testing {

// Alice's meeting rooms against the test server over the real clients: the shared HTTP client with
// MeetingApi and a connected WsClient. Bob hosts |bobs_| (in progress, bob present) and acts
// through a plain HTTP client and socket of his own; alice hosts |alices_|. No media server.
class MeetingRoomServerFixture : public SignedInServerTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    qint64 addMeeting(qint64 hostId, const QString& password = {});
    // Watches alice's room of |meetingId| and waits until the join has ended either way.
    MeetingRoomNotifier& open(qint64 meetingId, std::optional<QString> password = std::nullopt);
    // Alice follows the meeting's events on the server.
    bool aliceSubscribed(qint64 meetingId) const;
    // Bob's own socket, following |meetingId|.
    std::unique_ptr<server_tests::WsTestClient> bobFollowing(qint64 meetingId);

    qint64 bobs_ = 0;
    qint64 alices_ = 0;
    std::unique_ptr<MeetingApi> api_;
    std::unique_ptr<WsClient> ws_;
    std::shared_ptr<MeetingRoomEnvironment> env_ = std::make_shared<MeetingRoomEnvironment>();
    std::unique_ptr<engine::ProviderContainer> container_;
    std::optional<MeetingRoomParams> params_;
    engine::Subscription watch_;
    server_tests::ApiClient bobApi_;
};

}  // namespace app::testing
