/*
 * Plays the media server and the devices in memory: tokens map to grants, and rooms_ holds the
 * members with their published tracks. Operations such as join, leave and publish change these
 * records at once, then queue the news for the rooms with post and run it with drain, so signals
 * come in order. Queued steps hold rooms by QPointer and look participants and tracks up again,
 * since either may be gone by then. Frames skip the queue and go straight to the subscribers.
 * Stored failures make capture, connecting or subscribing fail on demand.
 */
#include "engine/media/fake/fake_media_hub.h"

#include <algorithm>

#include "engine/media/fake/fake_local_audio_track.h"
#include "engine/media/fake/fake_local_participant.h"
#include "engine/media/fake/fake_local_track_publication.h"
#include "engine/media/fake/fake_local_video_track.h"
#include "engine/media/fake/fake_media_room.h"
#include "engine/media/fake/fake_remote_audio_track.h"
#include "engine/media/fake/fake_remote_track_publication.h"
#include "engine/media/fake/fake_remote_video_track.h"
#include "engine/media/media_error.h"

#include <QCoroFuture>
#include <QPromise>

namespace engine::media {

namespace {

// Simulcast layers of the fake: a quarter, a half and the full size, as LiveKit's defaults.
int layerDivisor(VideoQuality quality) {
    switch (quality) {
    case VideoQuality::Low: return 4;
    case VideoQuality::Medium: return 2;
    case VideoQuality::High: break;
    }
    return 1;
}

// The line break keeps pairs apart: without it, subscriber "ab" with track "c" and subscriber "a"
// with track "bc" would share one key.
QString failureKey(const QString& subscriber, const QString& track) { return subscriber + QLatin1Char('\n') + track; }

}  // namespace

FakeMediaHub::FakeMediaHub(QObject* parent) : MediaEngine(parent) {
    devices_ = {
        {QStringLiteral("fake-camera-0"), QStringLiteral("Fake Camera"), MediaDeviceKind::VideoInput},
        {QStringLiteral("fake-mic-0"), QStringLiteral("Fake Microphone"), MediaDeviceKind::AudioInput},
        {QStringLiteral("fake-speaker-0"), QStringLiteral("Fake Speaker"), MediaDeviceKind::AudioOutput},
    };
    sources_ = {{QStringLiteral("screen:0"), QStringLiteral("Screen 1"), DesktopSourceKind::Screen}};
}

FakeMediaHub::~FakeMediaHub() = default;

// --- MediaEngine ---------------------------------------------------------------------------

std::shared_ptr<MediaRoom> FakeMediaHub::createRoom(RoomOptions options) {
    return std::make_shared<FakeMediaRoom>(this, std::move(options));
}

QCoro::Task<std::shared_ptr<LocalVideoTrack>> FakeMediaHub::createCameraTrack(CameraCaptureOptions options) {
    const QString id = options.deviceId;
    const MediaDevice* found = nullptr;
    // List order matters: with no id the first video input wins, so setDevices also decides the
    // default camera.
    for (const auto& d : devices_) {
        if (d.kind == MediaDeviceKind::VideoInput && (id.isEmpty() || d.deviceId == id)) {
            found = &d;
            break;
        }
    }
    if (!found) throw MediaError(id.isEmpty() ? QStringLiteral("no camera") : QStringLiteral("camera not found: ") + id);
    // Checked on the device actually opened, so that a default choice fails the same way.
    const QString failure = captureFailure(found->deviceId);
    if (!failure.isEmpty()) throw MediaError(failure);
    // The track gets the id found, not the one asked for, so a later restart checks for a failure
    // on the same device even when the choice was left open.
    co_return std::make_shared<FakeLocalVideoTrack>(this, TrackSource::Camera, found->deviceId, options.format);
}

QCoro::Task<std::shared_ptr<LocalVideoTrack>> FakeMediaHub::createScreenShareTrack(ScreenShareCaptureOptions options) {
    const DesktopSource* found = nullptr;
    for (const auto& s : sources_) {
        // With no id the first entry of kind Screen is taken, so a window is shared only when its
        // id is given.
        if (options.sourceId.isEmpty() ? s.kind == DesktopSourceKind::Screen : s.id == options.sourceId) {
            found = &s;
            break;
        }
    }
    if (!found) {
        throw MediaError(options.sourceId.isEmpty() ? QStringLiteral("no screen")
                                                    : QStringLiteral("desktop source not found: ") + options.sourceId);
    }
    const QString failure = captureFailure(found->id);
    if (!failure.isEmpty()) throw MediaError(failure);
    co_return std::make_shared<FakeLocalVideoTrack>(this, TrackSource::ScreenShare, found->id, options.format);
}

QCoro::Task<std::shared_ptr<LocalAudioTrack>> FakeMediaHub::createAudioTrack(AudioCaptureOptions options) {
    const MediaDevice* found = nullptr;
    for (const auto& d : devices_) {
        if (d.kind == MediaDeviceKind::AudioInput && (options.deviceId.isEmpty() || d.deviceId == options.deviceId)) {
            found = &d;
            break;
        }
    }
    if (!found) {
        throw MediaError(options.deviceId.isEmpty() ? QStringLiteral("no microphone")
                                                    : QStringLiteral("microphone not found: ") + options.deviceId);
    }
    const QString failure = captureFailure(found->deviceId);
    if (!failure.isEmpty()) throw MediaError(failure);
    co_return std::make_shared<FakeLocalAudioTrack>(this, TrackSource::Microphone, std::move(options));
}

QCoro::Task<QList<MediaDevice>> FakeMediaHub::devices() {
    // A copy: QCoro moves a returned member out of the object.
    QList<MediaDevice> listed = devices_;
    // The list was copied before the wait, so a held call answers with the devices as they were
    // when asked, even if setDevices runs meanwhile.
    if (holdListings_) {
        auto release = std::make_shared<QPromise<void>>();
        release->start();
        heldListings_.append(release);
        co_await release->future();
    }
    co_return listed;
}

void FakeMediaHub::releaseDeviceListing(int index) {
    // Taking an entry moves the later ones down: with three held, releasing index 0 makes the
    // former index 1 the new index 0. An index out of range does nothing.
    if (index < 0 || index >= heldListings_.size()) return;
    heldListings_.takeAt(index)->finish();
}

QCoro::Task<QList<DesktopSource>> FakeMediaHub::desktopSources(QList<DesktopSourceKind> kinds) {
    QList<DesktopSource> out;
    for (const auto& s : sources_) {
        if (kinds.isEmpty() || kinds.contains(s.kind)) out.append(s);
    }
    co_return out;
}

QCoro::Task<void> FakeMediaHub::setAudioOutputDevice(QString deviceId) {
    // An empty id is stored unchecked. An unknown one throws before audioOutput_ changes, so the
    // earlier choice stays.
    if (!deviceId.isEmpty()) {
        bool found = false;
        for (const auto& d : devices_) found = found || (d.kind == MediaDeviceKind::AudioOutput && d.deviceId == deviceId);
        if (!found) throw MediaError(QStringLiteral("audio output not found: ") + deviceId);
    }
    audioOutput_ = deviceId;
    co_return;
}

// --- test controls -------------------------------------------------------------------------

QString FakeMediaHub::issueToken(const QString& roomName, const QString& identity, const QString& name,
                                 const QString& metadata) {
    // One counter serves tokens, rooms, participants and tracks, so their numbers interleave: if
    // it stands at 1, the token is fake-token-1, the first join makes RM_2 and PA_3, and a track
    // published next is TR_4.
    const QString token = QStringLiteral("fake-token-%1").arg(nextId_++);
    grants_.insert(token, {roomName, identity, name, metadata});
    return token;
}

void FakeMediaHub::setDevices(const QList<MediaDevice>& devices) {
    devices_ = devices;
    emit devicesChanged();
}

void FakeMediaHub::setDesktopSources(const QList<DesktopSource>& sources) { sources_ = sources; }

void FakeMediaHub::setCaptureFailure(const QString& deviceId, const QString& error) {
    if (error.isEmpty()) captureFailures_.remove(deviceId);
    else captureFailures_.insert(deviceId, error);
}

QString FakeMediaHub::captureFailure(const QString& deviceId) const {
    // An entry for the device itself comes first; otherwise one stored under an empty id applies,
    // which makes it a failure for every device without its own.
    if (auto it = captureFailures_.constFind(deviceId); it != captureFailures_.cend()) return *it;
    return captureFailures_.value(QString());
}

void FakeMediaHub::failNextConnect(const QString& error) { nextConnectError_ = error; }

void FakeMediaHub::setConnectFailure(const QString& url, const QString& error) {
    if (error.isEmpty()) urlFailures_.remove(url);
    else urlFailures_.insert(url, error);
}

void FakeMediaHub::holdConnects(bool hold) { holdConnects_ = hold; }

void FakeMediaHub::releaseHeldConnects() {
    // The list is emptied before signalling, so whatever a handler does to heldRooms_ does not
    // disturb the loop over the rooms taken out.
    const auto held = std::exchange(heldRooms_, {});
    for (const auto& room : held) {
        if (room && room->held_) emit room->heldConnectResolved();
    }
}

int FakeMediaHub::heldConnects() const {
    return int(std::count_if(heldRooms_.begin(), heldRooms_.end(),
                             [](const QPointer<FakeMediaRoom>& room) { return room && room->held_; }));
}

void FakeMediaHub::disconnectParticipant(const QString& roomName, const QString& identity, DisconnectReason reason) {
    if (Member* m = findMember(roomName, identity); m && m->room) leave(m->room, reason, true);
}

void FakeMediaHub::setSubscriptionFailure(const QString& subscriberIdentity, const QString& trackNameOrSid,
                                          const QString& reason) {
    const QString key = failureKey(subscriberIdentity, trackNameOrSid);
    if (reason.isEmpty()) subscriptionFailures_.remove(key);
    else subscriptionFailures_.insert(key, reason);
}

void FakeMediaHub::simulateReconnect(const QString& roomName, const QString& identity) {
    Member* m = findMember(roomName, identity);
    if (!m) return;
    // Both steps are queued before either runs, so anything a reconnecting handler posts comes
    // after the second. If that handler leaves the room, the second step finds the state changed
    // and stays silent.
    QPointer<FakeMediaRoom> room = m->room;
    post([room] {
        if (!room || !room->isConnected()) return;
        room->setConnectionState(ConnectionState::Reconnecting);
        emit room->reconnecting();
    });
    post([room] {
        if (!room || room->connectionState() != ConnectionState::Reconnecting) return;
        room->setConnectionState(ConnectionState::Connected);
        emit room->reconnected();
    });
    drain();
}

void FakeMediaHub::setActiveSpeakers(const QString& roomName, const QStringList& identities) {
    auto it = rooms_.find(roomName);
    if (it == rooms_.end()) return;
    for (const Member& m : it->members) {
        QPointer<FakeMediaRoom> room = m.room;
        post([room, identities] {
            if (!room || !room->isConnected()) return;
            auto local = room->localParticipant();
            QList<std::shared_ptr<Participant>> speakers;
            // Everyone is silenced first, so participants missing from the new list do not keep an
            // old level.
            for (const auto& p : room->remoteParticipants()) p->setSpeakingState(false, 0);
            local->setSpeakingState(false, 0);
            float level = 1.0f;
            for (const QString& id : identities) {
                std::shared_ptr<Participant> p;
                if (id == local->identity()) p = local;
                else p = room->remoteParticipant(id);
                // Skipped before the level falls, so an identity this room does not know costs no
                // step. Known speakers get 1.0, 0.9, 0.8 and so on, never below 0.1.
                if (!p) continue;
                p->setSpeakingState(true, level);
                level = std::max(0.1f, level - 0.1f);
                speakers.append(p);
            }
            room->setActiveSpeakerList(speakers);
            emit room->activeSpeakersChanged(speakers);
        });
    }
    drain();
}

void FakeMediaHub::sendServerData(const QString& roomName, const QByteArray& payload, const QString& topic) {
    auto it = rooms_.find(roomName);
    if (it == rooms_.end()) return;
    for (const Member& m : it->members) {
        QPointer<FakeMediaRoom> room = m.room;
        post([room, payload, topic] {
            // No sender: the participant is null and the identity empty, unlike data from
            // sendData, which carries the sender's identity.
            if (room && room->isConnected()) emit room->dataReceived(payload, topic, nullptr, QString(), true);
        });
    }
    drain();
}

QStringList FakeMediaHub::participantIdentities(const QString& roomName) const {
    QStringList out;
    auto it = rooms_.constFind(roomName);
    if (it == rooms_.cend()) return out;
    for (const Member& m : it->members) out.append(m.identity);
    return out;
}

// Calls the tracks directly instead of using post, so the frame has been handed to the subscribers
// on return. All rooms are walked, but only a member whose view holds a subscribed video
// publication with this sid gets it.
void FakeMediaHub::forwardFrame(const QString& trackSid, const VideoFrame& frame) {
    const Member* owner = nullptr;
    const Published* published = findPublished(trackSid, &owner);
    if (!published) return;
    for (const Room& r : rooms_) {
        for (const Member& m : r.members) {
            if (!m.room || &m == owner) continue;
            auto rp = m.room->remoteParticipant(owner->identity);
            auto pub = rp ? rp->remotePublication(trackSid) : nullptr;
            auto track = pub ? pub->videoTrack() : nullptr;
            if (!track) continue;
            // A simulcast 1280x720 frame reaches a Low viewer at 320x180 and a Medium one at
            // 640x360. Without simulcast the viewer's quality is ignored and the full frame goes
            // out.
            const int divisor = published->info.simulcasted ? layerDivisor(pub->videoQuality()) : 1;
            if (divisor == 1) {
                track->deliverFrame(frame);
            } else {
                const QImage scaled = frame.toImage().scaled(frame.size() / divisor, Qt::IgnoreAspectRatio,
                                                             Qt::FastTransformation);
                track->deliverFrame(VideoFrame(scaled, frame.timestampUs()));
            }
        }
    }
}

// --- room operations -----------------------------------------------------------------------

QString FakeMediaHub::connectError(const QString& url, const QString& token) const {
    // Order decides which error is seen: the one-time failure hides the one for the url, which
    // hides a bad token.
    if (!nextConnectError_.isEmpty()) return nextConnectError_;
    if (auto it = urlFailures_.constFind(url); it != urlFailures_.cend()) return *it;
    if (!grants_.contains(token)) return QStringLiteral("invalid token");
    return {};
}

void FakeMediaHub::join(FakeMediaRoom* room, const QString& url, const QString& token) {
    const QString error = connectError(url, token);
    // Cleared before the throw, so an error from failNextConnect stops one join and the next is
    // judged by url and token.
    nextConnectError_.clear();
    if (!error.isEmpty()) throw MediaError(error);
    const Grant grant = grants_.value(token);

    // A second connection under one identity takes the place of the first, as a server does.
    if (Member* old = findMember(grant.roomName, grant.identity); old && old->room)
        leave(old->room, DisconnectReason::DuplicateIdentity, true);

    // Looked up only after the old member left, since leave removes a room that became empty. The
    // room is then made anew and gets a new sid.
    Room& hubRoom = rooms_[grant.roomName];
    if (hubRoom.sid.isEmpty()) hubRoom.sid = QStringLiteral("RM_%1").arg(nextId_++);
    Member member{room, grant.identity, grant.name, grant.metadata, QStringLiteral("PA_%1").arg(nextId_++), {}};

    auto local = std::make_shared<FakeLocalParticipant>(room);
    local->setSid(member.sid);
    local->setIdentity(member.identity);
    local->setName(member.name);
    local->setMetadata(member.metadata);
    room->setRoomInfo(grant.roomName, hubRoom.sid);
    room->setLocalParticipant(local);
    room->clearRemoteParticipants();
    room->setActiveSpeakerList({});
    // A copy taken before the newcomer is added, so the newcomer does not see itself and the loops
    // below walk an unchanging list.
    const QList<Member> others = hubRoom.members;
    for (const Member& other : others) addRemoteView(room, other);
    hubRoom.members.append(member);
    // Must be set before the queue runs, because subscribeNow ignores a room that is not
    // connected.
    room->setConnectionState(ConnectionState::Connected);

    QPointer<FakeMediaRoom> self(room);
    if (room->autoSubscribe()) {
        for (const Member& other : others) {
            for (const Published& t : other.tracks) {
                // The views exist by now, so the new room gets no participantConnected or
                // trackPublished from here for those already present, only the outcome of
                // subscribing.
                post([this, self, identity = other.identity, sid = t.info.sid] {
                    if (self) subscribeNow(self, identity, sid);
                });
            }
        }
    }
    for (const Member& other : others) {
        QPointer<FakeMediaRoom> viewer = other.room;
        post([viewer, member] {
            // A viewer that already knows the identity, for instance by rejoining and getting it
            // from addRemoteView, is not told twice.
            if (!viewer || !viewer->isConnected() || viewer->remoteParticipant(member.identity)) return;
            auto rp = std::make_shared<RemoteParticipant>();
            rp->setSid(member.sid);
            rp->setIdentity(member.identity);
            rp->setName(member.name);
            rp->setMetadata(member.metadata);
            viewer->addRemoteParticipant(rp);
            emit viewer->participantConnected(rp);
        });
    }
    drain();
}

void FakeMediaHub::addRemoteView(FakeMediaRoom* viewer, const Member& member) {
    auto rp = std::make_shared<RemoteParticipant>();
    rp->setSid(member.sid);
    rp->setIdentity(member.identity);
    rp->setName(member.name);
    rp->setMetadata(member.metadata);
    for (const Published& t : member.tracks) {
        auto pub = std::make_shared<FakeRemoteTrackPublication>(viewer, member.identity, t.info);
        // Only the wish is set here; the track itself comes when a queued subscribeNow finds the
        // publication desired.
        pub->setDesiredState(viewer->autoSubscribe());
        rp->addPublication(pub);
    }
    viewer->addRemoteParticipant(rp);
}

void FakeMediaHub::leave(FakeMediaRoom* room, DisconnectReason reason, bool notifySelf) {
    QString roomName;
    Member* member = findMember(room, &roomName);
    if (!member) return;
    // Copied because member points into the list that the removal below shrinks.
    const Member gone = *member;
    Room& hubRoom = rooms_[roomName];
    hubRoom.members.removeIf([room](const Member& m) { return m.room == room; });

    // The leaving room forgets everything at once; its own publications end.
    if (auto local = room->localParticipant()) {
        for (const auto& pub : local->localTrackPublications()) {
            local->removePublication(pub->sid());
            // Not awaited: a QCoro task runs at once up to its first suspension, and the stop of
            // the fake tracks has none.
            if (auto video = pub->localVideoTrack()) video->stop();
            if (auto audio = pub->localAudioTrack()) audio->stop();
        }
    }
    room->clearRemoteParticipants();
    room->setActiveSpeakerList({});
    // Set before the queue runs, so steps still pending for this room, such as a subscription,
    // find it disconnected.
    room->setConnectionState(ConnectionState::Disconnected);
    QPointer<FakeMediaRoom> self(room);
    if (notifySelf) {
        post([self, reason] {
            if (self) emit self->disconnected(reason);
        });
    }
    for (const Member& other : hubRoom.members) {
        QPointer<FakeMediaRoom> viewer = other.room;
        post([viewer, identity = gone.identity] {
            // Viewers hear of each subscribed track first as unsubscribed, then as unpublished,
            // and of the participant last. rp keeps the participant alive after it has been taken
            // off the viewer's list.
            if (!viewer) return;
            auto rp = viewer->remoteParticipant(identity);
            if (!rp) return;
            for (const auto& pub : rp->remoteTrackPublications()) {
                if (auto track = pub->track()) {
                    pub->setTrack(nullptr);
                    emit viewer->trackUnsubscribed(track, pub, rp);
                }
                rp->removePublication(pub->sid());
                emit viewer->trackUnpublished(pub, rp);
            }
            viewer->removeRemoteParticipant(identity);
            auto speakers = viewer->activeSpeakers();
            if (speakers.removeIf([&](const auto& p) { return p == rp; }) > 0) {
                viewer->setActiveSpeakerList(speakers);
                emit viewer->activeSpeakersChanged(speakers);
            }
            emit viewer->participantDisconnected(rp);
        });
    }
    // hubRoom refers to a removed entry after this, so it must not be used below.
    if (hubRoom.members.isEmpty()) rooms_.remove(roomName);
    drain();
}

std::shared_ptr<LocalTrackPublication> FakeMediaHub::publish(FakeMediaRoom* room, std::shared_ptr<MediaTrack> track,
                                                             TrackPublication::Info info) {
    QString roomName;
    Member* member = findMember(room, &roomName);
    if (!member) throw MediaError(QStringLiteral("room not connected"));
    // The sid goes into info before anything copies it: track, hub record, local publication and
    // the viewers' publications must agree, as lookups go by sid.
    info.sid = QStringLiteral("TR_%1").arg(nextId_++);
    track->setSid(info.sid);
    track->setName(info.name);
    member->tracks.append({info, track});
    const QString identity = member->identity;

    auto pub = std::make_shared<FakeLocalTrackPublication>(room, info);
    pub->setTrack(track);
    room->localParticipant()->addPublication(pub);
    QPointer<FakeMediaRoom> self(room);
    post([self, pub] {
        if (self) emit self->localTrackPublished(pub);
    });
    for (const Member& other : rooms_[roomName].members) {
        if (other.room == room) continue;
        QPointer<FakeMediaRoom> viewer = other.room;
        // Viewers learn of the publication first and subscribe in a second step, so trackPublished
        // comes before trackSubscribed. A view that already has the sid is left alone.
        post([viewer, identity, info] {
            if (!viewer) return;
            auto rp = viewer->remoteParticipant(identity);
            if (!rp || rp->publication(info.sid)) return;
            auto rpub = std::make_shared<FakeRemoteTrackPublication>(viewer, identity, info);
            rpub->setDesiredState(viewer->autoSubscribe());
            rp->addPublication(rpub);
            emit viewer->trackPublished(rpub, rp);
        });
        post([this, viewer, identity, sid = info.sid] {
            if (viewer) subscribeNow(viewer, identity, sid);
        });
    }
    drain();
    return pub;
}

void FakeMediaHub::unpublish(FakeMediaRoom* room, const QString& sid) {
    QString roomName;
    Member* member = findMember(room, &roomName);
    if (!member) throw MediaError(QStringLiteral("room not connected"));
    // Dropped from the hub record first, so frames and rooms joining later no longer find the
    // track.
    member->tracks.removeIf([&](const Published& p) { return p.info.sid == sid; });
    const QString identity = member->identity;
    auto pub = std::static_pointer_cast<LocalTrackPublication>(room->localParticipant()->removePublication(sid));
    // Casting a null pointer gives null, so a sid the participant does not hold ends here, before
    // any signal is queued.
    if (!pub) throw MediaError(QStringLiteral("no publication ") + sid);
    QPointer<FakeMediaRoom> self(room);
    post([self, pub] {
        if (self) emit self->localTrackUnpublished(pub);
    });
    for (const Member& other : rooms_[roomName].members) {
        if (other.room == room) continue;
        QPointer<FakeMediaRoom> viewer = other.room;
        post([viewer, identity, sid] {
            if (!viewer) return;
            auto rp = viewer->remoteParticipant(identity);
            auto rpub = rp ? rp->remotePublication(sid) : nullptr;
            if (!rpub) return;
            if (auto track = rpub->track()) {
                // Detached before the signal, so a handler sees the publication without its track;
                // the local pointer keeps the track alive for the signal.
                rpub->setTrack(nullptr);
                emit viewer->trackUnsubscribed(track, rpub, rp);
            }
            rp->removePublication(sid);
            emit viewer->trackUnpublished(rpub, rp);
        });
    }
    drain();
}

void FakeMediaHub::setMuted(FakeMediaRoom* room, const QString& sid, bool muted) {
    QString roomName;
    Member* member = findMember(room, &roomName);
    if (!member) return;
    for (Published& p : member->tracks) {
        // Kept in the hub record as well, since a room joining later builds its view from it.
        if (p.info.sid == sid) p.info.muted = muted;
    }
    auto local = room->localParticipant();
    auto pub = local->publication(sid);
    if (!pub || pub->isMuted() == muted) return;
    pub->setMutedState(muted);
    const QString identity = member->identity;
    QPointer<FakeMediaRoom> self(room);
    post([self, pub, local, muted] {
        if (self) emit self->trackMuteChanged(pub, local, muted);
    });
    for (const Member& other : rooms_[roomName].members) {
        if (other.room == room) continue;
        QPointer<FakeMediaRoom> viewer = other.room;
        post([viewer, identity, sid, muted] {
            if (!viewer) return;
            auto rp = viewer->remoteParticipant(identity);
            auto rpub = rp ? rp->remotePublication(sid) : nullptr;
            if (!rpub) return;
            rpub->setMutedState(muted);
            emit viewer->trackMuteChanged(rpub, rp, muted);
        });
    }
    drain();
}

void FakeMediaHub::setSubscribed(FakeMediaRoom* subscriber, const QString& publisherIdentity, const QString& sid,
                                 bool subscribed) {
    auto rp = subscriber->remoteParticipant(publisherIdentity);
    auto pub = rp ? rp->remotePublication(sid) : nullptr;
    if (!pub) return;
    // Both must match: a subscription that failed is desired but not subscribed, so asking for it
    // again tries once more.
    if (pub->isDesired() == subscribed && pub->isSubscribed() == subscribed) return;
    pub->setDesiredState(subscribed);
    QPointer<FakeMediaRoom> self(subscriber);
    post([this, self, publisherIdentity, sid, subscribed] {
        if (!self) return;
        if (subscribed) subscribeNow(self, publisherIdentity, sid);
        else unsubscribeNow(self, publisherIdentity, sid);
    });
    drain();
}

void FakeMediaHub::setQuality(FakeMediaRoom* subscriber, const QString& publisherIdentity, const QString& sid,
                              VideoQuality quality) {
    auto rp = subscriber->remoteParticipant(publisherIdentity);
    auto pub = rp ? rp->remotePublication(sid) : nullptr;
    // No signal and no queue: forwardFrame reads the quality at the next frame. Publications other
    // than video are left alone.
    if (pub && pub->kind() == TrackKind::Video) pub->setQualityState(quality);
}

void FakeMediaHub::subscribeNow(FakeMediaRoom* subscriber, const QString& publisherIdentity, const QString& sid) {
    if (!subscriber->isConnected()) return;
    auto rp = subscriber->remoteParticipant(publisherIdentity);
    auto pub = rp ? rp->remotePublication(sid) : nullptr;
    // Checked when the step runs, not when it was posted: a subscription withdrawn or already done
    // in the meantime ends here quietly.
    if (!pub || pub->isSubscribed() || !pub->isDesired()) return;
    const QString who = subscriber->localParticipant()->identity();
    // The name is tried before the sid. A name can be set up in advance, while a sid exists only
    // after publish has made it.
    QString reason = subscriptionFailures_.value(failureKey(who, pub->name()));
    if (reason.isEmpty()) reason = subscriptionFailures_.value(failureKey(who, sid));
    if (!reason.isEmpty()) {
        emit subscriber->trackSubscriptionFailed(rp, sid, reason);
        return;
    }
    std::shared_ptr<MediaTrack> track;
    if (pub->kind() == TrackKind::Video) track = std::make_shared<FakeRemoteVideoTrack>(pub->source());
    else track = std::make_shared<FakeRemoteAudioTrack>(pub->source());
    track->setSid(sid);
    track->setName(pub->name());
    // The mute state is carried over before the signal, so a handler sees a muted track as muted
    // from the start.
    track->setMutedState(pub->isMuted());
    pub->setTrack(track);
    emit subscriber->trackSubscribed(track, pub, rp);
}

void FakeMediaHub::unsubscribeNow(FakeMediaRoom* subscriber, const QString& publisherIdentity, const QString& sid) {
    auto rp = subscriber->remoteParticipant(publisherIdentity);
    auto pub = rp ? rp->remotePublication(sid) : nullptr;
    if (!pub || !pub->isSubscribed()) return;
    auto track = pub->track();
    pub->setTrack(nullptr);
    emit subscriber->trackUnsubscribed(track, pub, rp);
}

void FakeMediaHub::sendData(FakeMediaRoom* room, const QByteArray& payload, bool reliable, const QString& topic,
                            const QStringList& destinations) {
    QString roomName;
    Member* member = findMember(room, &roomName);
    if (!member) throw MediaError(QStringLiteral("room not connected"));
    const QString identity = member->identity;
    for (const Member& other : rooms_[roomName].members) {
        if (other.room == room) continue;
        // An empty list means everybody but the sender; identities not in the room are passed over
        // silently.
        if (!destinations.isEmpty() && !destinations.contains(other.identity)) continue;
        QPointer<FakeMediaRoom> viewer = other.room;
        post([viewer, identity, payload, topic, reliable] {
            if (!viewer) return;
            // Looked up at delivery, so the participant is null if the viewer no longer knows the
            // sender; the identity still tells who sent it.
            emit viewer->dataReceived(payload, topic, viewer->remoteParticipant(identity), identity, reliable);
        });
    }
    drain();
}

// --- bookkeeping ---------------------------------------------------------------------------

FakeMediaHub::Member* FakeMediaHub::findMember(const QString& roomName, const QString& identity) {
    // The result points into the member list and is valid only until that list changes, which is
    // why queued steps carry copies of identities and sids.
    auto it = rooms_.find(roomName);
    if (it == rooms_.end()) return nullptr;
    for (Member& m : it->members) {
        if (m.identity == identity) return &m;
    }
    return nullptr;
}

// Finds the member by its room object, for operations that start from a room; roomName is written
// only on a match.
FakeMediaHub::Member* FakeMediaHub::findMember(FakeMediaRoom* room, QString* roomName) {
    for (auto it = rooms_.begin(); it != rooms_.end(); ++it) {
        for (Member& m : it->members) {
            if (m.room == room) {
                if (roomName) *roomName = it.key();
                return &m;
            }
        }
    }
    return nullptr;
}

const FakeMediaHub::Published* FakeMediaHub::findPublished(const QString& sid, const Member** owner) const {
    for (const Room& r : rooms_) {
        for (const Member& m : r.members) {
            for (const Published& p : m.tracks) {
                if (p.info.sid == sid) {
                    if (owner) *owner = &m;
                    return &p;
                }
            }
        }
    }
    return nullptr;
}

// Only stores the step; nothing runs until drain, so callers can loop over a member list while
// posting.
void FakeMediaHub::post(std::function<void()> action) { queue_.push_back(std::move(action)); }

// Runs steps first in, first out. A call from inside a step returns at once and the outer loop
// takes what was added, so an operation started in a signal handler returns before its own queued
// signals go out.
void FakeMediaHub::drain() {
    if (draining_) return;
    draining_ = true;
    // Clears the flag even if a step throws; otherwise later drain calls would return at once and
    // the queue would stand still.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{draining_};
    while (!queue_.empty()) {
        // Taken off the queue before it runs, so a step that throws is not run a second time by
        // the next drain.
        auto action = std::move(queue_.front());
        queue_.pop_front();
        action();
    }
}

}  // namespace engine::media
