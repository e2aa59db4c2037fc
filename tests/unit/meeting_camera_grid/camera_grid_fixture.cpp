/*
 * Builds a meeting room whose camera panel reads a scripted play list and draws on a source pool
 * owned by the fixture. Tests edit list_ before or after openPanel(); the loader shares the same
 * object, so the next load answers with the new contents. A second media room on the same hub can
 * join as another member and publish a capture device, which this member's room then lists as a
 * remote publication. On the way down the panel goes before the pool it points to.
 */
#include "tests/unit/meeting_camera_grid/camera_grid_fixture.h"

#include <QCoroTimer>

#include "core/network/api_exception.h"
#include "engine/media/fake/fake_local_video_track.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "features/meeting/services/meeting_media_options.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/builtin_texts.h"

namespace app::testing {

namespace {

QCoro::Task<QList<CameraPlayItem>> answer(std::shared_ptr<ScriptedPlayList> list) {
    // Counted before the wait, so a load still held back is already in the count.
    ++list->calls;
    while (list->hold) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // Read after the hold ends, so a refusal or items set during the wait are what the load
    // answers. A refusal wins over items.
    if (list->refusal) throw ApiException(list->refusal->first, list->refusal->second);
    // A copy: the task's promise moves from what it is given.
    QList<CameraPlayItem> items = list->items;
    co_return items;
}

}  // namespace

void CameraGridFixture::SetUp() {
    MeetingRoomFixture::SetUp();
    loadBuiltinTexts(prefs_, texts_.path());
    opener_.immediate.reset();
    pool_ = std::make_unique<MonitorSourcePool>(opener_.opener());
}

void CameraGridFixture::TearDown() {
    panel_.reset();
    // Disconnecting is a task, so it is awaited while other_ still holds the room; tests in which
    // nobody else joined skip it.
    if (other_) testing_support::await(other_->disconnect());
    other_.reset();
    otherTrack_.reset();
    MeetingRoomFixture::TearDown();
    pool_.reset();
    unloadTexts();
}

CameraPlayItem CameraGridFixture::captureSource(qint64 channel, qint64 owner, int status) {
    CameraPlayItem c;
    c.channelId = channel;
    c.name = QStringLiteral("采集卡 %1").arg(channel);
    c.status = status;
    c.playUrl = QStringLiteral("local://%1").arg(kDevice);
    c.sourceType = camera_source_type::kLocalDevice;
    c.ownerUserId = owner;
    c.localDeviceId = QString::fromLatin1(kDevice);
    return c;
}

CameraPlayItem CameraGridFixture::networkSource(qint64 channel, const QString& name, int status,
                                                const QString& url) {
    CameraPlayItem c;
    c.channelId = channel;
    c.name = name;
    c.status = status;
    c.playUrl = url;
    c.sourceType = camera_source_type::kRtsp;
    return c;
}

CameraGridPanel::ListLoader CameraGridFixture::loader() {
    // The closure shares the script itself instead of capturing the fixture, and it ignores the
    // meeting id it is asked for.
    auto list = list_;
    return [list](qint64) { return answer(list); };
}

// Takes the room from the state at the time of the call, so joined() comes first if the panel is
// to have one.
CameraGridPanel& CameraGridFixture::openPanel(const QString& title) {
    CameraGridPanelConfig config{
        .meetingId = kMeetingId,
        .onClose = {},
        .room = state().room,
        .myUserId = state().myUserId,
        .params = params_,
        .meetingTitle = title,
    };
    panel_ = std::make_unique<CameraGridPanel>(*container_, std::move(config), nullptr, loader(),
                                               pool_.get());
    panel_->resize(720, 472);
    panel_->show();
    settle();
    return *panel_;
}

void CameraGridFixture::otherPublishesCapture() {
    using namespace engine::media;
    other_ = hub_->createRoom();
    ConnectOptions options;
    options.autoSubscribe = false;
    testing_support::await(other_->connect(
        QStringLiteral("ws://media.test:7880"),
        hub_->issueToken(QLatin1String(kMediaRoom), QStringLiteral("u-%1").arg(kOther)), options));
    hub_->setDevices({{QString::fromLatin1(kDevice), QStringLiteral("Capture card"),
                       MediaDeviceKind::VideoInput}});
    auto track = testing_support::await(
        hub_->createCameraTrack(meeting_media::monitorCameraOptions(QString::fromLatin1(kDevice))));
    // An unchecked downcast that relies on the hub handing out fake tracks; tests need the fake
    // type to push frames.
    otherTrack_ = std::static_pointer_cast<FakeLocalVideoTrack>(track);
    testing_support::await(other_->localParticipant()->publishVideoTrack(
        track, meeting_media::monitorVideoPublishOptions(kChannel, QString::fromLatin1(kDevice))));
    settle();
}

// Finds the publication by the name built from kChannel and kDevice, the same pair it was
// published with. Null if the member is absent or has no track of that name.
std::shared_ptr<engine::media::RemoteTrackPublication> CameraGridFixture::othersPublication() {
    const auto remote = state().room->remoteParticipant(QStringLiteral("u-%1").arg(kOther));
    if (!remote) return nullptr;
    const QString name =
        meeting_media::monitorVideoName(kChannel, QString::fromLatin1(kDevice));
    for (const auto& pub : remote->remoteTrackPublications())
        if (pub->name() == name) return pub;
    return nullptr;
}

}  // namespace app::testing
