#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QList>
#include <memory>
#include <optional>

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/media_room.h"
#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/services/video_subscription_manager.h"

namespace app::testing_video {

// A meeting over the in-process media hub: this client is u-1 in "meeting-1"; others join with
// join() and may publish a camera that draws a recognisable picture.
class VideoAreaFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void TearDown() override;

    // This client's room (made on first use).
    std::shared_ptr<engine::media::MediaRoom> localRoom();
    // Another member u-<id> joins; with |camera| it publishes its camera at once.
    engine::media::MediaRoom& join(qint64 id, bool camera = true);
    // One picture from every camera published by members and by this client.
    void pushFrames();
    // The participant record the server would list.
    static ParticipantModel person(qint64 id, int mic = 1, int cam = 1, int role = 2);
    // The room state with this client's room, its members |ids| (u-1 among them when listed).
    MeetingRoomState state(const QList<qint64>& ids);

    static QImage cameraPicture(QColor backdrop, const QString& who);

    engine::media::FakeMediaHub hub_;
    VideoSubscriptionManager subscriptions_;
    std::shared_ptr<engine::media::MediaRoom> local_;
    std::map<qint64, std::shared_ptr<engine::media::MediaRoom>> others_;
    int version_ = 0;
};

}  // namespace app::testing_video
