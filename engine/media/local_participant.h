#pragma once

#include "engine/media/capture_options.h"
#include "engine/media/local_track_publication.h"
#include "engine/media/participant.h"
#include "engine/media/publish_options.h"
#include "engine/media/source_switch.h"

#include <QByteArray>
#include <QCoroTask>
#include <QStringList>
#include <map>
#include <optional>
#include <variant>

namespace engine::media {

class LocalVideoTrack;
class LocalAudioTrack;
class MediaEngine;
struct RoomOptions;

// This client in the room. Every call fails with MediaError when the room is not connected or
// the device cannot be opened or the server refuses the track.
class LocalParticipant : public Participant {
public:
    LocalParticipant() : Participant(true) {}

    QList<std::shared_ptr<LocalTrackPublication>> localTrackPublications() const;
    QList<std::shared_ptr<LocalTrackPublication>> localVideoTrackPublications() const;
    std::shared_ptr<LocalTrackPublication> localPublication(const QString& sid) const;

    bool isMicrophoneEnabled() const { return isSourceEnabled(TrackSource::Microphone); }
    bool isCameraEnabled() const { return isSourceEnabled(TrackSource::Camera); }
    bool isScreenShareEnabled() const { return isSourceEnabled(TrackSource::ScreenShare); }

    // On: publishes a new track with the given (else the room's default) capture options, or
    // unmutes (restarting capture of) the existing one. Off: the microphone and the camera are
    // muted with their capture stopped; a screen share is unpublished. Returns the publication
    // (null when turned off and nothing was published). Calls for one source run one at a time
    // and fold: one made while another runs replaces any still waiting, and all of them return
    // what the last one made, so a source has at most one track and ends as last asked.
    virtual QCoro::Task<std::shared_ptr<LocalTrackPublication>> setMicrophoneEnabled(
        bool enabled, std::optional<AudioCaptureOptions> options = std::nullopt);
    virtual QCoro::Task<std::shared_ptr<LocalTrackPublication>> setCameraEnabled(
        bool enabled, std::optional<CameraCaptureOptions> options = std::nullopt);
    virtual QCoro::Task<std::shared_ptr<LocalTrackPublication>> setScreenShareEnabled(
        bool enabled, std::optional<ScreenShareCaptureOptions> options = std::nullopt);

    // Publishes a track made by MediaEngine; the options' name names the publication.
    virtual QCoro::Task<std::shared_ptr<LocalTrackPublication>> publishVideoTrack(
        std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options) = 0;
    virtual QCoro::Task<std::shared_ptr<LocalTrackPublication>> publishAudioTrack(
        std::shared_ptr<LocalAudioTrack> track, AudioPublishOptions options) = 0;
    // Removes a publication by its sid; stopTrack also ends the track's capture.
    virtual QCoro::Task<void> unpublishTrack(QString sid, bool stopTrack = true) = 0;

    // Sends bytes to every other participant (or only to the given identities) under a topic;
    // reliable packets arrive in order and are retried, lossy ones may be dropped.
    virtual QCoro::Task<void> publishData(QByteArray payload, bool reliable, QString topic,
                                          QStringList destinationIdentities = {}) = 0;

protected:
    // What the set*Enabled calls create tracks with and publish them under.
    virtual MediaEngine* mediaEngine() const = 0;
    virtual RoomOptions roomOptions() const = 0;
    // Throws MediaError unless the room is connected.
    virtual void ensureConnected() const = 0;

private:
    // What a new track of a source is captured with.
    using CaptureRequest = std::variant<AudioCaptureOptions, CameraCaptureOptions, ScreenShareCaptureOptions>;

    // The one path behind the set*Enabled calls: applySource, one call per source at a time.
    QCoro::Task<std::shared_ptr<LocalTrackPublication>> setSourceEnabled(TrackSource source, bool enabled,
                                                                         CaptureRequest capture);
    QCoro::Task<std::shared_ptr<LocalTrackPublication>> applySource(TrackSource source, bool enabled,
                                                                    CaptureRequest capture);
    // Captures and publishes a new track; a track that cannot be published is stopped again.
    QCoro::Task<std::shared_ptr<LocalTrackPublication>> publishNewTrack(CaptureRequest capture);
    bool isSourceEnabled(TrackSource source) const;
    std::shared_ptr<LocalTrackPublication> localPublicationBySource(TrackSource source) const;
    // Unmutes (restarting capture) or mutes (stopping capture) an existing publication.
    static QCoro::Task<void> resume(std::shared_ptr<LocalTrackPublication> publication);
    static QCoro::Task<void> pause(std::shared_ptr<LocalTrackPublication> publication);

    std::map<TrackSource, SourceSwitch> switches_;
};

}  // namespace engine::media
