#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <map>
#include <memory>

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/media_room.h"
#include "features/meeting/providers/meeting_room_state.h"

namespace app::testing_share {

// One meeting in the in-process media hub: this client is u-1; others join under any identity
// and may share a screen that draws a recognisable picture.
class ShareFixture : public ::testing::Test {
public:
    static ParticipantModel person(qint64 id, const QString& name, int mic = 1, int role = 2);

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void TearDown() override;

    std::shared_ptr<engine::media::MediaRoom> localRoom();
    engine::media::MediaRoom& join(const QString& identity, const QString& name = {});
    void shareScreen(engine::media::MediaRoom& room);
    // One picture from every screen shared.
    void pushFrames();

    // This client's room with the members |ids| (1 is this client).
    MeetingRoomState state(const QList<qint64>& ids);

    static QImage screenPicture(const QString& who);

    engine::media::FakeMediaHub hub_;
    std::shared_ptr<engine::media::MediaRoom> local_;
    std::map<QString, std::shared_ptr<engine::media::MediaRoom>> others_;
    int version_ = 0;
};

}  // namespace app::testing_share
