#pragma once

#include <QList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "features/meeting/models/camera_play_item.h"
#include "features/meeting/widgets/camera_sources/camera_grid_panel.h"
#include "features/meeting/widgets/camera_sources/monitor_source_pool.h"
#include "tests/unit/meeting_hls/scripted_opener.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace engine::media {
class FakeLocalVideoTrack;
class MediaRoom;
class RemoteTrackPublication;
}  // namespace engine::media

namespace app::testing {

// What the camera grid's play list answers: a list, or a refusal; held back while |hold|.
struct ScriptedPlayList {
    QList<CameraPlayItem> items;
    std::optional<std::pair<int, QString>> refusal;
    bool hold = false;
    int calls = 0;
};

// The room of meeting 7 with the shipped Chinese texts, a scripted play list and a pool of its
// own whose streams open through a scripted opener. Member 2 can join the media room and publish
// a capture device as a camera source.
class CameraGridFixture : public MeetingRoomFixture {
public:
    static constexpr qint64 kChannel = 12;
    static constexpr auto kDevice = "usb-cam-1";

    void SetUp() override;
    void TearDown() override;

    static CameraPlayItem captureSource(qint64 channel, qint64 owner, int status = 1);
    static CameraPlayItem networkSource(qint64 channel, const QString& name, int status = 1,
                                        const QString& url = QStringLiteral("rtsp://10.0.0.5/live"));

    CameraGridPanel::ListLoader loader();
    // The panel over the room as it is now, 720 x 472 and shown.
    CameraGridPanel& openPanel(const QString& title = QStringLiteral("Weekly"));
    // Member 2 joins the media room and publishes the capture device of kChannel.
    void otherPublishesCapture();
    // The publication of that device as this member's media room sees it.
    std::shared_ptr<engine::media::RemoteTrackPublication> othersPublication();

    std::shared_ptr<ScriptedPlayList> list_ = std::make_shared<ScriptedPlayList>();
    ScriptedOpener opener_;
    std::unique_ptr<MonitorSourcePool> pool_;
    std::unique_ptr<CameraGridPanel> panel_;
    std::shared_ptr<engine::media::MediaRoom> other_;
    std::shared_ptr<engine::media::FakeLocalVideoTrack> otherTrack_;
    QTemporaryDir texts_;
};

}  // namespace app::testing
