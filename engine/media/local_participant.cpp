#include "engine/media/local_participant.h"

#include "engine/media/local_audio_track.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_engine.h"
#include "engine/media/media_error.h"
#include "engine/media/room_options.h"

namespace engine::media {

QList<std::shared_ptr<LocalTrackPublication>> LocalParticipant::localTrackPublications() const {
    QList<std::shared_ptr<LocalTrackPublication>> out;
    for (const auto& p : trackPublications()) out.append(std::static_pointer_cast<LocalTrackPublication>(p));
    return out;
}

QList<std::shared_ptr<LocalTrackPublication>> LocalParticipant::localVideoTrackPublications() const {
    QList<std::shared_ptr<LocalTrackPublication>> out;
    for (const auto& p : videoTrackPublications()) out.append(std::static_pointer_cast<LocalTrackPublication>(p));
    return out;
}

std::shared_ptr<LocalTrackPublication> LocalParticipant::localPublication(const QString& sid) const {
    return std::static_pointer_cast<LocalTrackPublication>(publication(sid));
}

bool LocalParticipant::isSourceEnabled(TrackSource source) const {
    auto p = publicationBySource(source);
    return p && !p->isMuted();
}

std::shared_ptr<LocalTrackPublication> LocalParticipant::localPublicationBySource(TrackSource source) const {
    return std::static_pointer_cast<LocalTrackPublication>(publicationBySource(source));
}

QCoro::Task<void> LocalParticipant::resume(std::shared_ptr<LocalTrackPublication> publication) {
    if (auto video = publication->localVideoTrack(); video && video->isStopped()) co_await video->restart();
    if (auto audio = publication->localAudioTrack(); audio && audio->isStopped()) co_await audio->restart();
    if (publication->isMuted()) co_await publication->unmute();
}

QCoro::Task<void> LocalParticipant::pause(std::shared_ptr<LocalTrackPublication> publication) {
    if (!publication->isMuted()) co_await publication->mute();
    // Capture ends too, so that the device's light goes off while muted.
    if (auto video = publication->localVideoTrack(); video && !video->isStopped()) co_await video->stop();
    if (auto audio = publication->localAudioTrack(); audio && !audio->isStopped()) co_await audio->stop();
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> LocalParticipant::setMicrophoneEnabled(
    bool enabled, std::optional<AudioCaptureOptions> options) {
    auto existing = localPublicationBySource(TrackSource::Microphone);
    if (!enabled) {
        if (existing) co_await pause(existing);
        co_return existing;
    }
    ensureConnected();
    if (existing) {
        co_await resume(existing);
        co_return existing;
    }
    const RoomOptions defaults = roomOptions();
    auto track = co_await mediaEngine()->createAudioTrack(options.value_or(defaults.defaultAudioCaptureOptions));
    std::shared_ptr<LocalTrackPublication> publication;
    std::optional<MediaError> failure;
    try {
        publication = co_await publishAudioTrack(track, defaults.defaultAudioPublishOptions);
    } catch (const MediaError& error) {
        failure = error;
    }
    if (failure) {
        co_await track->stop();
        throw *failure;
    }
    co_return publication;
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> LocalParticipant::setCameraEnabled(
    bool enabled, std::optional<CameraCaptureOptions> options) {
    auto existing = localPublicationBySource(TrackSource::Camera);
    if (!enabled) {
        if (existing) co_await pause(existing);
        co_return existing;
    }
    ensureConnected();
    if (existing) {
        co_await resume(existing);
        co_return existing;
    }
    const RoomOptions defaults = roomOptions();
    auto track = co_await mediaEngine()->createCameraTrack(options.value_or(defaults.defaultCameraCaptureOptions));
    std::shared_ptr<LocalTrackPublication> publication;
    std::optional<MediaError> failure;
    try {
        publication = co_await publishVideoTrack(track, defaults.defaultVideoPublishOptions);
    } catch (const MediaError& error) {
        failure = error;
    }
    if (failure) {
        co_await track->stop();
        throw *failure;
    }
    co_return publication;
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> LocalParticipant::setScreenShareEnabled(
    bool enabled, std::optional<ScreenShareCaptureOptions> options) {
    auto existing = localPublicationBySource(TrackSource::ScreenShare);
    if (!enabled) {
        if (existing) co_await unpublishTrack(existing->sid(), true);
        co_return std::shared_ptr<LocalTrackPublication>();
    }
    ensureConnected();
    if (existing) {
        co_await resume(existing);
        co_return existing;
    }
    const RoomOptions defaults = roomOptions();
    auto track = co_await mediaEngine()->createScreenShareTrack(
        options.value_or(defaults.defaultScreenShareCaptureOptions));
    std::shared_ptr<LocalTrackPublication> publication;
    std::optional<MediaError> failure;
    try {
        publication = co_await publishVideoTrack(track, defaults.defaultVideoPublishOptions);
    } catch (const MediaError& error) {
        failure = error;
    }
    if (failure) {
        co_await track->stop();
        throw *failure;
    }
    co_return publication;
}

}  // namespace engine::media
