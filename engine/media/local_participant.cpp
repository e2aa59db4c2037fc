/*
 * Switches the local microphone, camera and screen share on and off. The three public setters fill
 * in default capture options and meet in setSourceEnabled(), which wraps applySource() in a step
 * and gives it to the switch kept for that source. The step then pauses, resumes, unpublishes or
 * publishes, depending on what exists when it runs. The lookups at the top give the base class's
 * publications their local type.
 */
#include "engine/media/local_participant.h"

#include "engine/media/local_audio_track.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_engine.h"
#include "engine/media/media_error.h"
#include "engine/media/room_options.h"

namespace engine::media {

QList<std::shared_ptr<LocalTrackPublication>> LocalParticipant::localTrackPublications() const {
    QList<std::shared_ptr<LocalTrackPublication>> out;
    // The cast is unchecked: it relies on a local participant holding nothing but
    // LocalTrackPublication objects.
    for (const auto& p : trackPublications()) out.append(std::static_pointer_cast<LocalTrackPublication>(p));
    return out;
}

QList<std::shared_ptr<LocalTrackPublication>> LocalParticipant::localVideoTrackPublications() const {
    QList<std::shared_ptr<LocalTrackPublication>> out;
    for (const auto& p : videoTrackPublications()) out.append(std::static_pointer_cast<LocalTrackPublication>(p));
    return out;
}

std::shared_ptr<LocalTrackPublication> LocalParticipant::localPublication(const QString& sid) const {
    // A null publication stays null through the cast, so callers must test the result.
    return std::static_pointer_cast<LocalTrackPublication>(publication(sid));
}

// A published but muted track counts as disabled, which is the state pause() leaves behind.
bool LocalParticipant::isSourceEnabled(TrackSource source) const {
    auto p = publicationBySource(source);
    return p && !p->isMuted();
}

std::shared_ptr<LocalTrackPublication> LocalParticipant::localPublicationBySource(TrackSource source) const {
    return std::static_pointer_cast<LocalTrackPublication>(publicationBySource(source));
}

// Capture restarts before the unmute, so the track is not announced as live while its device is
// still off. If a restart throws, the publication stays muted. Each step checks the state first,
// so resuming a running track does nothing.
QCoro::Task<void> LocalParticipant::resume(std::shared_ptr<LocalTrackPublication> publication) {
    if (auto video = publication->localVideoTrack(); video && video->isStopped()) co_await video->restart();
    if (auto audio = publication->localAudioTrack(); audio && audio->isStopped()) co_await audio->restart();
    if (publication->isMuted()) co_await publication->unmute();
}

// The mirror of resume(): mute first, then stop the device, so that capture never ends under a
// track still shown as live.
QCoro::Task<void> LocalParticipant::pause(std::shared_ptr<LocalTrackPublication> publication) {
    if (!publication->isMuted()) co_await publication->mute();
    // Capture ends too, so that the device's light goes off while muted.
    if (auto video = publication->localVideoTrack(); video && !video->isStopped()) co_await video->stop();
    if (auto audio = publication->localAudioTrack(); audio && !audio->isStopped()) co_await audio->stop();
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> LocalParticipant::setSourceEnabled(TrackSource source,
                                                                                    bool enabled,
                                                                                    CaptureRequest capture) {
    // Named first: GCC 12 destroys temporaries inside a co_await expression twice.
    SourceSwitch::Step step = [this, source, enabled, capture] { return applySource(source, enabled, capture); };
    // The step holds its own copy of the request, and the existing publication is looked up only
    // when the step runs, not when the switch was asked for. applySource() takes its arguments by
    // value, so its coroutine does not depend on the lambda staying alive.
    auto publication = co_await switches_[source].run(std::move(step));
    co_return publication;
}

// Returns the publication that now stands for the source, or null when it is off and nothing is
// published. Switching off a source that was never published is not an error.
QCoro::Task<std::shared_ptr<LocalTrackPublication>> LocalParticipant::applySource(TrackSource source, bool enabled,
                                                                               CaptureRequest capture) {
    auto existing = localPublicationBySource(source);
    if (!enabled) {
        if (!existing) co_return existing;
        // A muted screen share would still hold the screen: it is ended instead.
        if (source == TrackSource::ScreenShare) {
            co_await unpublishTrack(existing->sid(), true);
            co_return std::shared_ptr<LocalTrackPublication>();
        }
        co_await pause(existing);
        co_return existing;
    }
    // Checked only when enabling; switching off does not pass through here.
    ensureConnected();
    if (existing) {
        // The capture request is not used for an existing publication. Enabling a paused camera
        // with other options brings back the old track with the options it was created with.
        co_await resume(existing);
        co_return existing;
    }
    auto publication = co_await publishNewTrack(std::move(capture));
    co_return publication;
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> LocalParticipant::publishNewTrack(CaptureRequest capture) {
    MediaEngine* engine = mediaEngine();
    // A copy, so the publish options stay the same across the awaits below.
    const RoomOptions defaults = roomOptions();
    std::shared_ptr<LocalAudioTrack> audio;
    std::shared_ptr<LocalVideoTrack> video;
    // The type held by the request decides which track is made, so exactly one of audio and video
    // is set afterwards. Errors while creating the track leave directly, as there is nothing to
    // stop yet.
    if (const auto* options = std::get_if<AudioCaptureOptions>(&capture)) {
        const AudioCaptureOptions audioOptions = *options;
        audio = co_await engine->createAudioTrack(audioOptions);
    } else if (const auto* options = std::get_if<CameraCaptureOptions>(&capture)) {
        const CameraCaptureOptions cameraOptions = *options;
        video = co_await engine->createCameraTrack(cameraOptions);
    } else {
        const ScreenShareCaptureOptions screenOptions = std::get<ScreenShareCaptureOptions>(capture);
        video = co_await engine->createScreenShareTrack(screenOptions);
    }
    std::shared_ptr<LocalTrackPublication> publication;
    // The error is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the cleanup has to await.
    std::optional<MediaError> failure;
    try {
        if (audio) {
            publication = co_await publishAudioTrack(audio, defaults.defaultAudioPublishOptions);
        } else {
            publication = co_await publishVideoTrack(video, defaults.defaultVideoPublishOptions);
        }
    } catch (const MediaError& error) {
        failure = error;
    }
    // The track is already capturing for nobody at this point, so it is stopped to release the
    // device before the error goes on to the caller.
    if (failure) {
        if (audio) co_await audio->stop();
        if (video) co_await video->stop();
        throw *failure;
    }
    co_return publication;
}

// The options count only when a new track gets published. The request type must fit the source,
// since publishNewTrack() goes by the type alone.
QCoro::Task<std::shared_ptr<LocalTrackPublication>> LocalParticipant::setMicrophoneEnabled(
    bool enabled, std::optional<AudioCaptureOptions> options) {
    const CaptureRequest capture = options.value_or(roomOptions().defaultAudioCaptureOptions);
    auto publication = co_await setSourceEnabled(TrackSource::Microphone, enabled, capture);
    co_return publication;
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> LocalParticipant::setCameraEnabled(
    bool enabled, std::optional<CameraCaptureOptions> options) {
    const CaptureRequest capture = options.value_or(roomOptions().defaultCameraCaptureOptions);
    auto publication = co_await setSourceEnabled(TrackSource::Camera, enabled, capture);
    co_return publication;
}

// Disabling unpublishes the share, so unlike the microphone and camera, the next enable makes a
// new track and takes the options given then.
QCoro::Task<std::shared_ptr<LocalTrackPublication>> LocalParticipant::setScreenShareEnabled(
    bool enabled, std::optional<ScreenShareCaptureOptions> options) {
    const CaptureRequest capture = options.value_or(roomOptions().defaultScreenShareCaptureOptions);
    auto publication = co_await setSourceEnabled(TrackSource::ScreenShare, enabled, capture);
    co_return publication;
}

}  // namespace engine::media
