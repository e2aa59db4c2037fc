/*
 * Sets up a meeting of fake media rooms for the video area tests. Rooms come from one hub and
 * connect under the same room name: the local user on first need, others through join(). state()
 * wraps the local room in a MeetingRoomState, and pushFrames() sends drawn pictures through the
 * fake camera tracks, so cameras must be enabled before it is called. The fixture owns the rooms
 * until TearDown().
 */
#include "tests/unit/meeting_video_area/video_area_fixture.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>

#include "engine/media/fake/fake_local_video_track.h"
#include "engine/media/local_participant.h"
#include "engine/media/local_track_publication.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::testing_video {

using engine::media::FakeLocalVideoTrack;
using engine::media::MediaRoom;
using testing_support::await;

namespace {
constexpr auto kUrl = "ws://127.0.0.1:7880";
constexpr auto kRoom = "meeting-1";

// Only published fake video tracks receive the picture; the cast skips other kinds, and a room
// without a published camera is left as it is.
void pushTo(MediaRoom& room, const QImage& picture) {
    for (const auto& pub : room.localParticipant()->localVideoTrackPublications()) {
        if (auto* track = dynamic_cast<FakeLocalVideoTrack*>(pub->localVideoTrack().get())) {
            track->pushFrame(engine::media::VideoFrame(picture, 1));
        }
    }
}
}  // namespace

void VideoAreaFixture::SetUpTestSuite() {
    testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                  testing_support::buildPath(QUENLO_SCREENS_DIR));
}

void VideoAreaFixture::TearDownTestSuite() { testing_support::tearDownScreens(); }

void VideoAreaFixture::TearDown() {
    // Remote rooms are released before the local one, and the event loop then runs once so that
    // events already queued do not spill into the next test.
    others_.clear();
    local_.reset();
    QCoreApplication::processEvents();
}

std::shared_ptr<MediaRoom> VideoAreaFixture::localRoom() {
    // Created and connected once; later calls hand out the same room, so callers share one local
    // participant.
    if (!local_) {
        local_ = hub_.createRoom();
        await(local_->connect(kUrl, hub_.issueToken(kRoom, QStringLiteral("u-1"), QStringLiteral("Me"))));
    }
    return local_;
}

// The local room is connected first, so it exists before anyone else joins. The returned reference
// relies on the pointer kept in others_: joining again with the same id replaces that entry.
MediaRoom& VideoAreaFixture::join(qint64 id, bool camera) {
    localRoom();
    auto room = hub_.createRoom();
    await(room->connect(kUrl, hub_.issueToken(kRoom, QStringLiteral("u-%1").arg(id))));
    if (camera) await(room->localParticipant()->setCameraEnabled(true));
    others_[id] = room;
    return *room;
}

void VideoAreaFixture::pushFrames() {
    static const QColor backdrops[] = {QColor(40, 90, 160), QColor(150, 80, 40), QColor(40, 130, 90),
                                       QColor(120, 60, 140), QColor(160, 140, 40)};
    for (const auto& [id, room] : others_) {
        // The remainder gives an id the same colour each time: id 7 takes index 2.
        pushTo(*room, cameraPicture(backdrops[id % 5], QStringLiteral("P%1").arg(id)));
    }
    if (local_) pushTo(*local_, cameraPicture(QColor(90, 90, 90), QStringLiteral("Me")));
    // Lets events queued by the new frames be handled before the test goes on.
    QCoreApplication::processEvents();
}

// The camera argument sets only the model's flag; a track that can carry frames needs join() with
// its camera on.
ParticipantModel VideoAreaFixture::person(qint64 id, int mic, int cam, int role) {
    ParticipantModel p;
    p.userId = id;
    p.name = id == 1 ? QStringLiteral("Me") : QStringLiteral("P%1").arg(id);
    p.micEnabled = mic;
    p.camEnabled = cam;
    p.role = role;
    return p;
}

MeetingRoomState VideoAreaFixture::state(const QList<qint64>& ids) {
    MeetingRoomState s;
    s.status = RoomStatus::connected;
    s.myUserId = 1;
    s.myRole = meeting_role::kSpeaker;
    s.room = localRoom();
    // Goes up with each call, so two states from one fixture never carry the same version.
    s.roomVersion = ++version_;
    for (qint64 id : ids) s.participants.append(person(id));
    return s;
}

QImage VideoAreaFixture::cameraPicture(QColor backdrop, const QString& who) {
    QImage image(640, 360, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 360);
    g.setColorAt(0, backdrop.lighter(140));
    g.setColorAt(1, backdrop.darker(150));
    // Painted first over the whole image, because a new QImage has uninitialised pixels.
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 200, 170));
    p.drawEllipse(QPointF(320, 150), 60, 72);
    p.setBrush(QColor(60, 60, 80));
    // The shape ends at 235 + 180 = 415, below the 360 pixel height, so its lower rounded corners
    // are cut off.
    p.drawRoundedRect(QRectF(210, 235, 220, 180), 70, 70);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(34);
    p.setFont(f);
    p.drawText(QRectF(0, 10, 640, 50), Qt::AlignCenter, who);
    return image;
}

}  // namespace app::testing_video
