/*
 * Checks what the local side of a room wants to send, then hands the work to the hub. Publishing
 * gets a room from connectedRoom, lets publishable vet the track and fill in the common
 * description, and adds codec, size or simulcast before the hub registers it. Unpublishing and
 * data need only the connected room. These calls are coroutines, so a MediaError thrown inside
 * reaches the caller when it awaits the task.
 */
#include "engine/media/fake/fake_local_participant.h"

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/fake/fake_media_room.h"
#include "engine/media/local_audio_track.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_error.h"

namespace engine::media {

namespace {

QString mimeOf(VideoCodec codec) { return QStringLiteral("video/") + videoCodecName(codec).toUpper(); }

}  // namespace

// The pointer is null once the room is destroyed, so a participant that outlives its room fails
// here instead of reaching into it.
FakeMediaRoom* FakeLocalParticipant::connectedRoom() const {
    if (!room_ || !room_->isConnected() || !room_->hub()) throw MediaError(QStringLiteral("room not connected"));
    return room_;
}

// Needs only a living room and hub; unlike connectedRoom it also works before the room is
// connected.
MediaEngine* FakeLocalParticipant::mediaEngine() const {
    if (!room_ || !room_->hub()) throw MediaError(QStringLiteral("media hub gone"));
    return room_->hub();
}

RoomOptions FakeLocalParticipant::roomOptions() const { return room_ ? room_->options() : RoomOptions{}; }

void FakeLocalParticipant::ensureConnected() const { connectedRoom(); }

TrackPublication::Info FakeLocalParticipant::publishable(const MediaTrack* track, const QString& name,
                                                         TrackKind kind) const {
    if (!track) throw MediaError(QStringLiteral("no track to publish"));
    // A sid alone does not block: the participant must still hold that publication, so a track can
    // be published again after unpublishTrack.
    if (!track->sid().isEmpty() && publication(track->sid())) throw MediaError(QStringLiteral("track already published"));
    TrackPublication::Info info;
    info.name = name.isEmpty() ? trackSourceName(track->source()) : name;
    info.kind = kind;
    info.source = track->source();
    info.muted = track->isMuted();
    return info;
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> FakeLocalParticipant::publishVideoTrack(
    std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options) {
    FakeMediaRoom* room = connectedRoom();
    // publishable throws for a null track, so it must run before the capture format is read
    // through the pointer.
    TrackPublication::Info info = publishable(track.get(), options.name, TrackKind::Video);
    info.simulcasted = options.simulcast;
    info.dimensions = QSize(track->captureFormat().width, track->captureFormat().height);
    info.mimeType = mimeOf(options.codec);
    co_return room->hub()->publish(room, track, info);
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> FakeLocalParticipant::publishAudioTrack(
    std::shared_ptr<LocalAudioTrack> track, AudioPublishOptions options) {
    FakeMediaRoom* room = connectedRoom();
    TrackPublication::Info info = publishable(track.get(), options.name, TrackKind::Audio);
    info.mimeType = options.red ? QStringLiteral("audio/red") : QStringLiteral("audio/opus");
    co_return room->hub()->publish(room, track, info);
}

QCoro::Task<void> FakeLocalParticipant::unpublishTrack(QString sid, bool stopTrack) {
    FakeMediaRoom* room = connectedRoom();
    auto pub = localPublication(sid);
    if (!pub) throw MediaError(QStringLiteral("no publication ") + sid);
    // pub shares ownership, so its tracks can still be stopped after the hub has dropped the
    // publication.
    room->hub()->unpublish(room, sid);
    if (stopTrack) {
        if (auto video = pub->localVideoTrack()) co_await video->stop();
        if (auto audio = pub->localAudioTrack()) co_await audio->stop();
    }
}

QCoro::Task<void> FakeLocalParticipant::publishData(QByteArray payload, bool reliable, QString topic,
                                                    QStringList destinationIdentities) {
    FakeMediaRoom* room = connectedRoom();
    room->hub()->sendData(room, payload, reliable, topic, destinationIdentities);
    co_return;
}

}  // namespace engine::media
