#include "tests/unit/meeting_share_view/share_fixture.h"

#include <QCoreApplication>
#include <QPainter>

#include "engine/media/fake/fake_local_video_track.h"
#include "engine/media/local_participant.h"
#include "engine/media/local_track_publication.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::testing_share {

using engine::media::FakeLocalVideoTrack;
using engine::media::MediaRoom;
using testing_support::await;

namespace {
constexpr auto kUrl = "ws://127.0.0.1:7880";
constexpr auto kRoom = "meeting-1";
}  // namespace

void ShareFixture::SetUpTestSuite() {
    testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                  testing_support::buildPath(QUENLO_SCREENS_DIR));
}

void ShareFixture::TearDownTestSuite() { testing_support::tearDownScreens(); }

void ShareFixture::TearDown() {
    others_.clear();
    local_.reset();
    QCoreApplication::processEvents();
}

std::shared_ptr<MediaRoom> ShareFixture::localRoom() {
    if (!local_) {
        local_ = hub_.createRoom();
        await(local_->connect(kUrl, hub_.issueToken(kRoom, QStringLiteral("u-1"),
                                                    QStringLiteral("Me"))));
    }
    return local_;
}

MediaRoom& ShareFixture::join(const QString& identity, const QString& name) {
    localRoom();
    auto room = hub_.createRoom();
    await(room->connect(kUrl, hub_.issueToken(kRoom, identity, name)));
    others_[identity] = room;
    return *room;
}

void ShareFixture::shareScreen(MediaRoom& room) {
    await(room.localParticipant()->setScreenShareEnabled(true));
}

void ShareFixture::pushFrames() {
    for (const auto& [identity, room] : others_) {
        for (const auto& pub : room->localParticipant()->localVideoTrackPublications()) {
            if (auto* track = dynamic_cast<FakeLocalVideoTrack*>(pub->localVideoTrack().get()))
                track->pushFrame(engine::media::VideoFrame(screenPicture(identity), 1));
        }
    }
    QCoreApplication::processEvents();
}

ParticipantModel ShareFixture::person(qint64 id, const QString& name, int mic, int role) {
    ParticipantModel p;
    p.userId = id;
    p.name = name;
    p.micEnabled = mic;
    p.camEnabled = 0;
    p.role = role;
    return p;
}

MeetingRoomState ShareFixture::state(const QList<qint64>& ids) {
    MeetingRoomState s;
    s.status = RoomStatus::connected;
    s.myUserId = 1;
    s.myRole = meeting_role::kSpeaker;
    s.room = localRoom();
    s.roomVersion = ++version_;
    for (qint64 id : ids)
        s.participants.append(person(id, id == 1 ? QStringLiteral("Me") : QStringLiteral("P%1").arg(id)));
    return s;
}

QImage ShareFixture::screenPicture(const QString& who) {
    // A desktop: a title bar, a window with text lines, so zooming shows.
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0x2B, 0x57, 0x9A));
    p.fillRect(QRect(160, 90, 960, 540), QColor(0xF4, 0xF5, 0xF7));
    p.fillRect(QRect(160, 90, 960, 40), QColor(0x3C, 0x40, 0x46));
    p.setPen(QColor(0x33, 0x33, 0x33));
    QFont f = p.font();
    f.setPixelSize(28);
    p.setFont(f);
    p.drawText(QRect(200, 150, 880, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Quarterly plan — %1").arg(who));
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRect(200, 240 + i * 44, 600 + (i * 97) % 280, 16), QColor(0xC8, 0xCD, 0xD6));
    return image;
}

}  // namespace app::testing_share
