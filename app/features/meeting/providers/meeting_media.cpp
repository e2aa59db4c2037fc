/*
 * Joins a meeting's media room and manages its tracks: what is received, the own microphone,
 * camera and screen share, and this computer's capture sources. connect() tries the candidate
 * addresses in turn; room events then come back as the changed signal, with flags for the work
 * they call for. The longer operations are coroutines, and those that use the object after a wait
 * first look again at a QPointer to it and at closed_, since close() or destruction may have come
 * meanwhile. Closing is final: no later connect() opens a room.
 */
#include "features/meeting/providers/meeting_media.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/media/local_audio_track.h"
#include "engine/media/local_participant.h"
#include "engine/media/local_track_publication.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_device.h"
#include "engine/media/media_engine.h"
#include "engine/media/media_error.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "features/im/providers/failure_text.h"
#include "features/meeting/providers/meeting_device_reporter.h"
#include "features/meeting/providers/meeting_room_environment.h"
#include "features/meeting/services/media_room_address.h"
#include "features/meeting/services/media_room_fallback.h"
#include "features/meeting/services/meeting_media_options.h"
#include "features/meeting/services/monitor_input_guard.h"

namespace app {

namespace {

using engine::media::DisconnectReason;
using engine::media::LocalAudioTrack;
using engine::media::LocalParticipant;
using engine::media::LocalTrackPublication;
using engine::media::LocalVideoTrack;
using engine::media::MediaRoom;
using engine::media::Participant;
using engine::media::RemoteParticipant;
using engine::media::RemoteTrackPublication;
using engine::media::TrackKind;
using engine::media::TrackSource;

constexpr auto kLiveKit = "[LiveKit] ";

void liveKitLog(const QString& line) {
    qDebug().noquote().nospace() << kLiveKit << line;
}

// An exception's text without the token, which a client may quote with the address it tried.
QString redacted(const QString& text, const QString& token) {
    // An empty search string matches at every position, so replace would scatter *** through the
    // text.
    if (token.isEmpty()) return text;
    QString out = text;
    return out.replace(token, QStringLiteral("***"));
}

// Takes a capture source's publication out of the room and stops its capture. The capture is
// stopped even when the room can no longer be told, so that the device is let go.
template <typename Track>
QCoro::Task<void> stopMonitorEntry(std::shared_ptr<LocalParticipant> local,
                                   std::shared_ptr<LocalTrackPublication> publication,
                                   std::shared_ptr<Track> track) {
    // The arguments are taken by value, so the coroutine keeps them alive until it ends, whatever
    // the caller's maps hold by then. Null ones skip their step: startMonitorTrack passes null for
    // the participant and the publication when it has just a track to stop.
    try {
        if (publication && local) co_await local->unpublishTrack(publication->sid(), false);
    } catch (...) {
    }
    try {
        if (track) co_await track->stop();
    } catch (...) {
    }
}

std::shared_ptr<engine::media::MediaEngine> mediaEngineOf(const MeetingRoomEnvironment& env) {
    return env.mediaEngine ? env.mediaEngine() : nullptr;
}

bool isMonitorVideo(const RemoteTrackPublication& publication) {
    return publication.kind() == TrackKind::Video &&
           publication.name().startsWith(QLatin1String(meeting_media::kMonitorVideoPrefix));
}

}  // namespace

MeetingMedia::MeetingMedia(const MeetingRoomEnvironment& env, QObject* parent)
    : QObject(parent),
      env_(env),
      monitorInput_(std::make_shared<MonitorInputGuard>(env.audioEndpoints, env.preferences)) {}

MeetingMedia::~MeetingMedia() {
    close();
}

bool MeetingMedia::isConnected() const {
    return room_ && room_->isConnected();
}

void MeetingMedia::close() {
    if (closed_) return;
    // Set before the teardown, so handlers and resumed coroutines that check it stop acting, and a
    // second call, such as the destructor's after an explicit close, returns above.
    closed_ = true;
    QObject::disconnect(devicesListener_);
    // Runs while room_ is still set, because it takes the local participant from it to unpublish
    // the sources.
    stopAllMonitorTracks();
    if (auto room = std::exchange(room_, nullptr)) {
        // The handlers are cut off before dispose, so whatever the room signals while it goes down
        // no longer reaches this object.
        QObject::disconnect(room.get(), nullptr, this, nullptr);
        room->dispose();
    }
    deviceReporter_.reset();
    subscriptions_.reset();
}

// ---- Connecting ---------------------------------------------------------------------------------

QCoro::Task<MeetingMedia::ConnectOutcome> MeetingMedia::connect(QString address, QString token,
                                                                bool autoSubscribe) {
    // A closed object, an empty address or token, or no engine gives the default outcome. A close
    // during an attempt ends the same way, while a real failure fills tried.
    if (closed_ || address.isEmpty() || token.isEmpty() || !mediaEngineOf(env_)) co_return {};
    QPointer<MeetingMedia> self(this);
    const QString url = env_.normalizeMediaAddress ? env_.normalizeMediaAddress(address)
                                                   : normalizeMediaRoomAddress(address);
    // Serves the failure text alone; the addresses to try come from mediaRoomCandidates. With url
    // A and fallback B, tried reads "A / B"; without a fallback it is just A.
    const std::optional<QString> fallback = buildWsFallback(url);
    for (const QString& candidate : mediaRoomCandidates(url)) {
        const bool connected = co_await tryConnect(candidate, token, autoSubscribe);
        // tryConnect may resume after this object was destroyed, so self is checked before a
        // member is touched; closed_ is read further down, once the object is known to exist.
        if (!self) co_return {};
        if (connected) co_return ConnectOutcome{.connected = true};
        liveKitLog(QStringLiteral("连接失败: url=") + candidate);
        room_.reset();
        if (closed_) co_return {};
    }
    co_return ConnectOutcome{.tried = fallback ? url + QStringLiteral(" / ") + *fallback : url};
}

QCoro::Task<bool> MeetingMedia::tryConnect(QString url, QString token, bool autoSubscribe) {
    QPointer<MeetingMedia> self(this);
    // Shares ownership with room_, so the cleanup below still has the room after close() has taken
    // room_ away.
    std::shared_ptr<MediaRoom> room;
    try {
        const engine::media::RoomOptions options = meeting_media::roomOptions(
            env_.baseRoomOptions ? env_.baseRoomOptions() : engine::media::RoomOptions{});
        const auto engine = mediaEngineOf(env_);
        if (!engine) throw engine::media::MediaError(QStringLiteral("no media engine"));
        room = engine->createRoom(options);
        // Held at once, so that a close() while connecting disposes it (which fails the connect).
        room_ = room;
        registerRoomEvents();
        engine::media::ConnectOptions connectOptions;
        connectOptions.autoSubscribe = autoSubscribe;
        co_await room->connect(url, token, connectOptions);
        if (!self || self->closed_) {
            // Closed while connecting: nothing stays connected behind the room.
            room->dispose();
            co_return false;
        }
        // No tile holds anything yet: a capture source already published is received once a
        // tile shows it.
        for (const auto& participant : room->remoteParticipants())
            for (const auto& publication : participant->remoteVideoTrackPublications())
                if (isMonitorVideo(*publication)) publication->setSubscribed(false);
        co_return true;
    } catch (...) {
        liveKitLog(QStringLiteral("connect(") + url + QStringLiteral(") 抛出异常: ") +
                   redacted(failureText(std::current_exception()), token));
    }
    // Cleanup stands after the handler because co_await is not allowed inside a catch block. The
    // signals are cut off first; otherwise the disconnect of a failed attempt could run the
    // disconnected handler, which stops the capture sources. room is null when the attempt failed
    // before createRoom returned.
    if (room) {
        QObject::disconnect(room.get(), nullptr, self.data(), nullptr);
        try {
            co_await room->disconnect();
        } catch (...) {
        }
        room->dispose();
    }
    // close() may have emptied room_ during the waits, so it is cleared just when it still holds
    // this attempt's room.
    if (self && self->room_ == room) self->room_.reset();
    co_return false;
}

void MeetingMedia::registerRoomEvents() {
    if (!room_) return;
    listenDevices();
    MediaRoom* room = room_.get();
    // Reactions are bit flags joined with |, so one signal can ask for several pieces of work: a
    // subscribed track sends kRefreshMembers, kRoomChanged and kCheckShare at once.
    auto emitChanged = [this](int reactions) {
        if (!closed_) emit changed(reactions);
    };
    auto tracksChanged = [emitChanged] {
        emitChanged(kRefreshMembers | kRoomChanged | kCheckShare);
    };
    QObject::connect(room, &MediaRoom::trackSubscribed, this, tracksChanged);
    QObject::connect(room, &MediaRoom::trackUnsubscribed, this, tracksChanged);
    QObject::connect(room, &MediaRoom::participantConnected, this,
                     [emitChanged] { emitChanged(kRefreshMembers | kGreetNewcomer); });
    QObject::connect(room, &MediaRoom::participantDisconnected, this,
                     [emitChanged] { emitChanged(kRefreshMembers | kCheckShare); });
    QObject::connect(
        room, &MediaRoom::activeSpeakersChanged, this,
        [this](QList<std::shared_ptr<Participant>> speakers) { onActiveSpeakers(speakers); });
    auto localChanged = [emitChanged] { emitChanged(kRoomChanged | kCheckShare); };
    QObject::connect(room, &MediaRoom::localTrackPublished, this, localChanged);
    QObject::connect(room, &MediaRoom::localTrackUnpublished, this, localChanged);
    // Settles the subscription of a new remote publication, and the order matters: the first check
    // switches off what must not be received, and the branches switch on just what it let through.
    // With the HLS view active a new screen share gets setSubscribed(false), skips
    // setSubscribed(true) and still emits kCheckShare and kRoomChanged. Capture-source video is
    // tested before the Camera source, so one published as a camera keeps its own branch.
    QObject::connect(room, &MediaRoom::trackPublished, this,
                     [this, emitChanged](std::shared_ptr<RemoteTrackPublication> publication,
                                         std::shared_ptr<RemoteParticipant>) {
                         if (closed_ || !publication) return;
                         const bool hls = subscriptions_.hlsViewActive();
                         // A room joined with automatic subscription (a speaker made a viewer
                         // later) would otherwise receive it on top of the live stream.
                         const bool audio = publication->kind() == TrackKind::Audio;
                         if (hls || (audio && soundPaused_)) publication->setSubscribed(false);
                         if (publication->source() == TrackSource::ScreenShare) {
                             if (!hls) publication->setSubscribed(true);
                             emitChanged(kCheckShare | kRoomChanged);
                         } else if (audio) {
                             // Any audio, so that a room joined without automatic subscription
                             // hears a capture source's sound as well as the members' microphones.
                             if (!hls && !soundPaused_) publication->setSubscribed(true);
                         } else if (isMonitorVideo(*publication)) {
                             // Its tiles subscribe it; the automatic subscription of a room
                             // joined as a speaker would bring 720p video nobody shows.
                             publication->setSubscribed(false);
                             emitChanged(kRoomChanged);
                         } else if (publication->source() == TrackSource::Camera) {
                             subscriptions_.applyDesiredState(room_.get());
                             emitChanged(kRoomChanged);
                         }
                     });
    QObject::connect(room, &MediaRoom::trackUnpublished, this,
                     [emitChanged](std::shared_ptr<RemoteTrackPublication> publication,
                                   std::shared_ptr<RemoteParticipant>) {
                         if (!publication) return;
                         if (publication->source() == TrackSource::ScreenShare)
                             emitChanged(kCheckShare);
                         if (publication->source() == TrackSource::Camera)
                             emitChanged(kRoomChanged);
                     });
    // Data packets ("wb-" topics) are read by the whiteboard channel, attached after the connect.
    QObject::connect(
        room, &MediaRoom::trackSubscriptionFailed, this,
        [](std::shared_ptr<RemoteParticipant> participant, QString trackSid, QString reason) {
            liveKitLog(QStringLiteral("轨道订阅失败: participant=") +
                       (participant ? participant->identity() : QString()) +
                       QStringLiteral(", track=") + trackSid + QStringLiteral(", error=") + reason);
        });
    QObject::connect(
        room, &MediaRoom::disconnected, this, [this, emitChanged](DisconnectReason reason) {
            liveKitLog(QStringLiteral("信令断开: reason=") + disconnectReasonName(reason));
            if (closed_) return;
            // The sources reach nobody any more; the default capture endpoint goes back.
            stopAllMonitorTracks();
            emitChanged(kRoomChanged);
        });
    QObject::connect(room, &MediaRoom::reconnecting, this,
                     [] { liveKitLog(QStringLiteral("正在重连…")); });
    QObject::connect(room, &MediaRoom::reconnected, this, [this, emitChanged] {
        liveKitLog(QStringLiteral("重连成功"));
        emitChanged(kRefreshMembers | kRoomChanged);
        forceSubscribeExisting();
    });
}

// Identities without a user id are left out of ids, yet the local check compares whole identities
// and does not depend on the parsing. An empty speaker list is passed on too, as no ids and false.
void MeetingMedia::onActiveSpeakers(const QList<std::shared_ptr<Participant>>& speakers) {
    if (closed_) return;
    QList<qint64> ids;
    for (const auto& speaker : speakers) {
        if (!speaker) continue;
        if (const auto id = meeting_media::parseUserIdFromIdentity(speaker->identity()))
            ids.append(*id);
    }
    const auto local = room_ ? room_->localParticipant() : nullptr;
    const bool speaking =
        local && std::any_of(speakers.begin(), speakers.end(), [&](const auto& speaker) {
            return speaker && speaker->identity() == local->identity();
        });
    emit activeSpeakersChanged(ids, speaking);
}

// ---- Receiving ----------------------------------------------------------------------------------

void MeetingMedia::setHlsViewActive(bool active) {
    // The mode is stored even with no room, so a choice made before the connect already governs
    // the trackPublished handler. It also has to be set before forceSubscribeExisting, which
    // returns at once while the view counts as active.
    if (subscriptions_.hlsViewActive() == active) return;
    subscriptions_.setHlsViewActive(active, room_.get());
    if (!room_ || room_->isDisposed()) return;
    if (!active) {
        forceSubscribeExisting();
        return;
    }
    // The live stream carries the meeting's sound too: hearing the room as well would double it.
    dropRemoteAudio();
}

void MeetingMedia::setSoundPaused(bool paused) {
    if (soundPaused_ == paused) return;
    // Set before the resubscription below, which skips audio while this is true. Unpausing under
    // an active HLS view changes no subscription, because forceSubscribeExisting gives up there;
    // the sound comes back when the view ends.
    soundPaused_ = paused;
    if (!room_ || room_->isDisposed()) return;
    if (paused) dropRemoteAudio();
    else forceSubscribeExisting();
}

void MeetingMedia::dropRemoteAudio() {
    try {
        for (const auto& participant : room_->remoteParticipants()) {
            for (const auto& publication : participant->remoteAudioTrackPublications())
                publication->setSubscribed(false);
        }
    } catch (...) {
        liveKitLog(QStringLiteral("取消订阅异常: ") + failureText(std::current_exception()));
    }
}

void MeetingMedia::applyDesiredState() {
    subscriptions_.applyDesiredState(room_.get());
}

// Makes up for subscriptions not taken while the sound was paused, the HLS view was active or the
// connection was down. Publications that already have a track are passed over, so repeated calls
// leave received tracks alone.
void MeetingMedia::forceSubscribeExisting() {
    if (!room_ || room_->isDisposed() || subscriptions_.hlsViewActive()) return;
    try {
        for (const auto& participant : room_->remoteParticipants()) {
            const QString identity = participant->identity();
            for (const auto& publication : participant->remoteAudioTrackPublications()) {
                if (soundPaused_ || publication->track()) continue;
                publication->setSubscribed(true);
                liveKitLog(QStringLiteral("补偿订阅麦克风轨道: participant=") + identity);
            }
            // Audio above is wanted from each participant, video just from those something holds:
            // at a count of 0 it stays as it is, at 1 or more a missing track is requested.
            if (subscriptions_.refCount(identity) < 1) continue;
            for (const auto& publication : participant->remoteVideoTrackPublications()) {
                if (publication->source() == TrackSource::ScreenShare || publication->track())
                    continue;
                publication->setSubscribed(true);
                liveKitLog(QStringLiteral("补偿订阅摄像头轨道: participant=") + identity);
            }
        }
    } catch (...) {
        liveKitLog(QStringLiteral("补偿订阅异常: ") + failureText(std::current_exception()));
    }
}

// A share counts once it is unmuted and has a track, so one announced but not yet received is not
// reported. The own share is looked for before the HLS check and so is found with the view active,
// when remote ones are not looked at. own and remote can both be true.
MeetingMedia::ShareScan MeetingMedia::scanScreenShare() const {
    ShareScan scan;
    if (!room_) return scan;
    if (const auto local = room_->localParticipant()) {
        for (const auto& publication : local->localTrackPublications()) {
            if (publication->source() == TrackSource::ScreenShare && !publication->isMuted() &&
                publication->track()) {
                scan.own = true;
                break;
            }
        }
    }
    if (subscriptions_.hlsViewActive()) return scan;
    for (const auto& participant : room_->remoteParticipants()) {
        for (const auto& publication : participant->remoteVideoTrackPublications()) {
            if (publication->source() != TrackSource::ScreenShare || publication->isMuted() ||
                !publication->track())
                continue;
            scan.remote = true;
            const std::optional<qint64> id =
                meeting_media::parseUserIdFromIdentity(participant->identity());
            // Rebuilt from the parsed id, so identities that carry the same user id give the same
            // text: id 42 becomes the prefix followed by 42. An identity without an id is used
            // whole.
            scan.remoteUser =
                id ? QLatin1String(meeting_media::kIdentityPrefix) + QString::number(*id)
                   : participant->identity();
            return scan;
        }
    }
    return scan;
}

// ---- Own devices --------------------------------------------------------------------------------

QCoro::Task<void> MeetingMedia::setMicrophone(bool on) {
    // The copy keeps the room alive during the wait even if close() drops room_. With no room the
    // call quietly does nothing, unlike the screen share methods, which throw.
    const auto room = room_;
    if (!room || !room->localParticipant()) co_return;
    co_await room->localParticipant()->setMicrophoneEnabled(on);
}

bool MeetingMedia::isMicrophoneOn() const {
    const auto local = room_ ? room_->localParticipant() : nullptr;
    return local && local->isMicrophoneEnabled();
}

QCoro::Task<void> MeetingMedia::setCamera(bool on) {
    const auto room = room_;
    if (!room || !room->localParticipant()) co_return;
    co_await room->localParticipant()->setCameraEnabled(on);
}

// Returns false when there is no whole screen to share, which includes a missing engine, as the
// source list then stays empty. A missing participant or a failed call throws instead.
QCoro::Task<bool> MeetingMedia::startScreenShare() {
    const auto room = room_;
    const auto local = room ? room->localParticipant() : nullptr;
    if (!local) throw engine::media::MediaError(QStringLiteral("LiveKit room not connected"));
    using engine::media::DesktopSource;
    using engine::media::DesktopSourceKind;
    QList<DesktopSource> sources;
    QList<DesktopSourceKind> kinds;
    kinds.append(DesktopSourceKind::Screen);
    if (const auto engine = mediaEngineOf(env_)) sources = co_await engine->desktopSources(kinds);
    // The picker: the first whole screen.
    const auto screen = std::find_if(sources.begin(), sources.end(), [](const auto& s) {
        return s.kind == DesktopSourceKind::Screen;
    });
    if (screen == sources.end()) co_return false;
    co_await local->setScreenShareEnabled(true,
                                          meeting_media::screenShareCaptureOptions(screen->id));
    co_return true;
}

QCoro::Task<void> MeetingMedia::stopScreenShare() {
    const auto room = room_;
    const auto local = room ? room->localParticipant() : nullptr;
    if (!local) throw engine::media::MediaError(QStringLiteral("LiveKit room not connected"));
    co_await local->setScreenShareEnabled(false);
}

// ---- This computer's capture sources ------------------------------------------------------------

bool MeetingMedia::isPublishingMonitor(qint64 channelId) const {
    // A start still under way counts too, so the channel is taken before it has an entry in
    // monitorVideoPubs_.
    return monitorVideoPubs_.count(channelId) || monitorsStarting_.count(channelId);
}

// Publishes a capture source's video and, if it names an audio device, its sound. The two fail
// differently: a video failure reaches the caller as an exception, while an audio failure is
// logged and the video stays published. A channel already published or starting returns without an
// error.
QCoro::Task<void> MeetingMedia::startMonitorTrack(CameraPlayItem source) {
    const qint64 channel = source.channelId;
    if (isPublishingMonitor(channel)) co_return;
    if (closed_ || !room_ || !room_->localParticipant())
        throw std::runtime_error("LiveKit room not connected");
    const auto engine = mediaEngineOf(env_);
    if (!engine) throw std::runtime_error("LiveKit room not connected");
    QPointer<MeetingMedia> self(this);
    auto alive = [&self] { return self && !self->closed_; };
    const auto local = room_->localParticipant();
    const QString deviceId = source.localDeviceId;
    // A second press while this one runs would publish the device twice.
    monitorsStarting_.insert(channel);
    // Clears the mark on each way out, return or exception, so a failed start can be tried again.
    // It goes through a QPointer because the coroutine may end after the object was destroyed.
    struct StartingMark {
        QPointer<MeetingMedia> media;
        qint64 channel;
        ~StartingMark() {
            if (media) media->monitorsStarting_.erase(channel);
        }
    } mark{self, channel};

    std::shared_ptr<LocalVideoTrack> video =
        co_await engine->createCameraTrack(meeting_media::monitorCameraOptions(deviceId));
    // Nothing is published yet, so letting the camera go is enough; close() could not do it
    // because the track is not in the maps.
    if (!alive()) {
        co_await stopMonitorEntry<LocalVideoTrack>(nullptr, nullptr, video);
        co_return;
    }
    std::shared_ptr<LocalTrackPublication> videoPub;
    // Carries the exception out of the handler, where co_await is not allowed: the capture has to
    // be stopped before the caller sees the failure.
    std::exception_ptr failure;
    try {
        videoPub = co_await local->publishVideoTrack(
            video, meeting_media::monitorVideoPublishOptions(channel, deviceId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await stopMonitorEntry<LocalVideoTrack>(nullptr, nullptr, video);
        std::rethrow_exception(failure);
    }
    // Closed while publishing: stopAllMonitorTracks ran before this source had its map entries, so
    // the publication is taken out here.
    if (!alive()) {
        co_await stopMonitorEntry(local, videoPub, video);
        co_return;
    }
    // From here on stopMonitorTrack, stopAllMonitorTracks and the device check can find this
    // source.
    monitorVideoTracks_[channel] = video;
    monitorVideoPubs_[channel] = videoPub;

    if (source.localAudioDeviceId.isEmpty()) co_return;
    const std::shared_ptr<MonitorInputGuard> input = monitorInput_;
    std::shared_ptr<LocalAudioTrack> audio;
    bool audioFailed = false;
    try {
        // The audio options take no device id, so the switch to the source's device has to be
        // finished before the track is created.
        co_await input->switchTo(source.localAudioDeviceId);
        if (!alive()) throw std::runtime_error("room closed");
        audio = co_await engine->createAudioTrack(meeting_media::monitorAudioOptions());
        if (!alive()) throw std::runtime_error("room closed");
        const auto audioPub = co_await local->publishAudioTrack(
            audio, meeting_media::monitorAudioPublishOptions(channel, deviceId));
        // Here the sound is already in the room, so it is unpublished first; the throw then leads
        // to the shared failure path, which also restores the input.
        if (!alive()) {
            co_await stopMonitorEntry(local, audioPub, audio);
            throw std::runtime_error("room closed");
        }
        monitorAudioTracks_[channel] = audio;
        monitorAudioPubs_[channel] = audioPub;
    } catch (...) {
        qDebug().noquote().nospace()
            << "monitor audio track publish failed: " << failureText(std::current_exception());
        audioFailed = true;
    }
    // audio is null when the switch or the track creation failed, and then there is no capture to
    // stop.
    if (audioFailed) {
        if (audio) co_await stopMonitorEntry<LocalAudioTrack>(nullptr, nullptr, audio);
        if (alive()) {
            self->monitorAudioTracks_.erase(channel);
            self->monitorAudioPubs_.erase(channel);
        } else {
            // The room went meanwhile and its close did not see this source's audio.
            co_await input->restore();
        }
    }
}

QCoro::Task<void> MeetingMedia::stopMonitorTrack(qint64 channelId) {
    const auto local = room_ ? room_->localParticipant() : nullptr;
    // Entries leave the maps before the first wait, so a second stop for the channel finds nulls
    // and unpublishes nothing. After that the coroutine works on its own copies and does not touch
    // the object again.
    auto take = [channelId](auto& map) {
        auto node = map.extract(channelId);
        return node ? node.mapped() : nullptr;
    };
    const auto videoPub = take(monitorVideoPubs_);
    const auto video = take(monitorVideoTracks_);
    const auto audioPub = take(monitorAudioPubs_);
    const auto audio = take(monitorAudioTracks_);
    // Read after this channel's own track was taken out. With sound on channels 3 and 5, stopping
    // 3 leaves 5 in the map and the input stays switched; stopping 5 leaves it empty and restores
    // the input.
    const bool lastAudio = monitorAudioTracks_.empty();
    const std::shared_ptr<MonitorInputGuard> input = monitorInput_;
    co_await stopMonitorEntry(local, videoPub, video);
    co_await stopMonitorEntry(local, audioPub, audio);
    if (lastAudio) co_await input->restore();
}

void MeetingMedia::stopAllMonitorTracks() {
    // Holds each channel once: video on 1 and 2 with audio on 2 and 3 gives 1, 2, 3.
    std::vector<qint64> channels;
    for (const auto& [channel, _] : monitorVideoPubs_) channels.push_back(channel);
    for (const auto& [channel, _] : monitorAudioPubs_) {
        if (!monitorVideoPubs_.count(channel)) channels.push_back(channel);
    }
    const auto local = room_ ? room_->localParticipant() : nullptr;
    using VideoEntry =
        std::pair<std::shared_ptr<LocalTrackPublication>, std::shared_ptr<LocalVideoTrack>>;
    using AudioEntry =
        std::pair<std::shared_ptr<LocalTrackPublication>, std::shared_ptr<LocalAudioTrack>>;
    // Captures nothing: the closure is gone when this function returns, while the coroutine may
    // still be waiting, so what it needs comes as parameters kept in its frame. The input is
    // restored after the captures were stopped.
    auto run = [](std::shared_ptr<LocalParticipant> local, std::vector<VideoEntry> videos,
                  std::vector<AudioEntry> audios,
                  std::shared_ptr<MonitorInputGuard> input) -> QCoro::Task<void> {
        for (auto& [pub, track] : videos) co_await stopMonitorEntry(local, pub, track);
        for (auto& [pub, track] : audios) co_await stopMonitorEntry(local, pub, track);
        co_await input->restore();
    };
    std::vector<VideoEntry> videos;
    std::vector<AudioEntry> audios;
    for (qint64 channel : channels) {
        // operator[] adds null entries for a channel with sound alone; stopMonitorEntry skips
        // nulls and the maps are cleared below.
        videos.emplace_back(monitorVideoPubs_[channel], monitorVideoTracks_[channel]);
        if (monitorAudioPubs_.count(channel))
            audios.emplace_back(monitorAudioPubs_[channel], monitorAudioTracks_[channel]);
    }
    // Cleared before the stopping starts, so a close() after a disconnected event does not stop
    // the same sources twice.
    monitorVideoPubs_.clear();
    monitorVideoTracks_.clear();
    monitorAudioPubs_.clear();
    monitorAudioTracks_.clear();
    // The task is not awaited: QCoro starts it at once and it goes on by itself, which lets
    // close() and the disconnected handler stay synchronous. It gets as far as its first wait
    // before close() disposes the room.
    run(local, std::move(videos), std::move(audios), monitorInput_);
}

// ---- Capture-device reports ---------------------------------------------------------------------

void MeetingMedia::listenDevices() {
    const auto engine = mediaEngineOf(env_);
    // Connection attempts and startDeviceReports both come through here, so the check keeps one
    // listener; a second would run checkDevices twice per change.
    if (!engine || devicesListener_) return;
    devicesListener_ = QObject::connect(engine.get(), &engine::media::MediaEngine::devicesChanged,
                                        this, [this] { checkDevices(); });
}

QCoro::Task<void> MeetingMedia::checkDevices() {
    const auto engine = mediaEngineOf(env_);
    if (closed_ || !engine) co_return;
    QPointer<MeetingMedia> self(this);
    // Numbered before the wait to tell late listings apart: if 2 finishes before 1,
    // devicesReported_ becomes 2 and listing 1 no longer reaches the reporter.
    const quint64 listing = ++devicesListing_;
    QList<engine::media::MediaDevice> devices;
    try {
        devices = co_await engine->devices();
    } catch (...) {
        // Unknown is not gone: nothing is taken out on a failed listing.
        liveKitLog(QStringLiteral("设备列表读取失败: ") + failureText(std::current_exception()));
        co_return;
    }
    if (!self || self->closed_) co_return;
    QStringList present;
    for (const auto& device : devices)
        if (device.kind == engine::media::MediaDeviceKind::VideoInput)
            present.append(device.deviceId);
    // Listings may finish out of order: the reporter keeps the newest one's. A device missing
    // from an older listing was gone for a while all the same, so its source is still taken out.
    if (listing > devicesReported_) {
        devicesReported_ = listing;
        if (deviceReporter_) deviceReporter_->setPresentDevices(present);
    }
    // Collected first, because stopMonitorTrack and receivers of monitorDeviceGone may change the
    // map, which must not happen while it is iterated.
    std::vector<qint64> gone;
    for (const auto& [channel, publication] : monitorVideoPubs_) {
        // The publication's name ends with the device id after the channel's prefix.
        const QString prefix = meeting_media::monitorVideoName(channel, QString());
        const QString name = publication ? publication->name() : QString();
        if (name.startsWith(prefix) && !present.contains(name.mid(prefix.size())))
            gone.push_back(channel);
    }
    for (qint64 channel : gone) {
        // Receivers may run inside the emit and close or destroy the object, hence the check after
        // it; they may also have stopped the source, hence the second look in the map.
        emit monitorDeviceGone(channel);
        if (!self || self->closed_) co_return;
        // Not listed (its enable still under way): taken out here.
        if (monitorVideoPubs_.count(channel)) stopMonitorTrack(channel);
    }
}

void MeetingMedia::startDeviceReports() {
    if (closed_) return;
    deviceReporter_.reset();
    if (env_.makeDeviceReporter) deviceReporter_ = env_.makeDeviceReporter();
    if (!deviceReporter_) return;
    deviceReporter_->startHeartbeat();
    // Listening starts before the first listing, so a device change while that runs triggers a
    // newer one.
    listenDevices();
    firstDeviceReport();
}

QCoro::Task<void> MeetingMedia::firstDeviceReport() {
    QPointer<MeetingMedia> self(this);
    // The devices are listed first, so that a saved device unplugged before the join is not
    // registered; a failed listing reports them all.
    co_await checkDevices();
    // The wait may have seen a close, or another startDeviceReports that left no reporter.
    if (!self || self->closed_ || !self->deviceReporter_) co_return;
    deviceReporter_->report();
}

}  // namespace app
