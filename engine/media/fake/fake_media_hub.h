#pragma once

#include "engine/media/media_engine.h"
#include "engine/media/media_room.h"
#include "engine/media/track_publication.h"
#include "engine/media/video_frame.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QPromise>
#include <deque>
#include <memory>
#include <functional>

namespace engine::media {

class FakeMediaRoom;
class LocalTrackPublication;
class FakeRemoteTrackPublication;

// A media server and media engine in one process, for tests: rooms created here meet in the hub
// without network. Every call completes before it returns, and the events it causes reach every
// room before that, in a fixed order: first the acting room's own, then the other members' in
// the order they joined. Events caused by handlers run after the event being handled.
class FakeMediaHub final : public MediaEngine {
    Q_OBJECT
public:
    explicit FakeMediaHub(QObject* parent = nullptr);
    ~FakeMediaHub() override;

    // MediaEngine
    std::shared_ptr<MediaRoom> createRoom(RoomOptions options = {}) override;
    QCoro::Task<std::shared_ptr<LocalVideoTrack>> createCameraTrack(CameraCaptureOptions options) override;
    QCoro::Task<std::shared_ptr<LocalVideoTrack>> createScreenShareTrack(ScreenShareCaptureOptions options) override;
    QCoro::Task<std::shared_ptr<LocalAudioTrack>> createAudioTrack(AudioCaptureOptions options) override;
    QCoro::Task<QList<MediaDevice>> devices() override;
    QCoro::Task<QList<DesktopSource>> desktopSources(QList<DesktopSourceKind> kinds) override;
    QCoro::Task<void> setAudioOutputDevice(QString deviceId) override;
    QString audioOutputDevice() const override { return audioOutput_; }

    // A token that joins the named room under the identity; any other token is refused.
    QString issueToken(const QString& roomName, const QString& identity, const QString& name = {},
                       const QString& metadata = {});

    // Devices start as one camera, one microphone and one speaker; screens as one screen.
    void setDevices(const QList<MediaDevice>& devices);  // emits devicesChanged
    void setDesktopSources(const QList<DesktopSource>& sources);
    // Opening this device (empty id: every device) fails with the error; an empty error clears it.
    void setCaptureFailure(const QString& deviceId, const QString& error);
    QString captureFailure(const QString& deviceId) const;

    // Failures and what a server does on its own.
    void failNextConnect(const QString& error);
    void setConnectFailure(const QString& url, const QString& error);  // empty error clears
    // While held, connect() waits until releaseHeldConnects(), disconnect() or its timeout.
    void holdConnects(bool hold);
    void releaseHeldConnects();
    // The connects still held.
    int heldConnects() const;
    // While held, devices() answers with the list of its call only once released, in any order
    // (index 0 is the oldest listing still held), as listings that finish out of order do.
    void holdDeviceListings(bool hold) { holdListings_ = hold; }
    void releaseDeviceListing(int index);
    int heldDeviceListings() const { return int(heldListings_.size()); }
    void disconnectParticipant(const QString& roomName, const QString& identity,
                               DisconnectReason reason = DisconnectReason::ParticipantRemoved);
    // Subscriptions of this subscriber to tracks with this name or sid fail; empty reason clears.
    void setSubscriptionFailure(const QString& subscriberIdentity, const QString& trackNameOrSid,
                                const QString& reason);
    void simulateReconnect(const QString& roomName, const QString& identity);
    void setActiveSpeakers(const QString& roomName, const QStringList& identities);
    void sendServerData(const QString& roomName, const QByteArray& payload, const QString& topic);

    // What the hub knows.
    QStringList participantIdentities(const QString& roomName) const;
    int connectAttempts() const { return connectAttempts_; }
    QString lastConnectUrl() const { return lastConnectUrl_; }

    // Used by the fake rooms and tracks.
    void forwardFrame(const QString& trackSid, const VideoFrame& frame);

private:
    friend class FakeMediaRoom;
    friend class FakeLocalParticipant;
    friend class FakeLocalTrackPublication;
    friend class FakeRemoteTrackPublication;

    struct Grant {
        QString roomName;
        QString identity;
        QString name;
        QString metadata;
    };
    struct Published {
        TrackPublication::Info info;
        std::weak_ptr<MediaTrack> track;
    };
    struct Member {
        QPointer<FakeMediaRoom> room;
        QString identity;
        QString name;
        QString metadata;
        QString sid;
        QList<Published> tracks;
    };
    struct Room {
        QString sid;
        QList<Member> members;
    };

    // Joins or throws MediaError; the room is already Connecting.
    void join(FakeMediaRoom* room, const QString& url, const QString& token);
    QString connectError(const QString& url, const QString& token) const;
    void leave(FakeMediaRoom* room, DisconnectReason reason, bool notifySelf);
    std::shared_ptr<LocalTrackPublication> publish(FakeMediaRoom* room, std::shared_ptr<MediaTrack> track,
                                                   TrackPublication::Info info);
    void unpublish(FakeMediaRoom* room, const QString& sid);
    void setMuted(FakeMediaRoom* room, const QString& sid, bool muted);
    void setSubscribed(FakeMediaRoom* subscriber, const QString& publisherIdentity, const QString& sid,
                       bool subscribed);
    void setQuality(FakeMediaRoom* subscriber, const QString& publisherIdentity, const QString& sid,
                    VideoQuality quality);
    void sendData(FakeMediaRoom* room, const QByteArray& payload, bool reliable, const QString& topic,
                  const QStringList& destinations);

    // Mirrors a member in another room's view, with its publications.
    void addRemoteView(FakeMediaRoom* viewer, const Member& member);
    void subscribeNow(FakeMediaRoom* subscriber, const QString& publisherIdentity, const QString& sid);
    void unsubscribeNow(FakeMediaRoom* subscriber, const QString& publisherIdentity, const QString& sid);
    Member* findMember(const QString& roomName, const QString& identity);
    Member* findMember(FakeMediaRoom* room, QString* roomName = nullptr);
    const Published* findPublished(const QString& sid, const Member** owner = nullptr) const;

    // Runs the action after everything queued before it; runs the queue now unless it is running.
    void post(std::function<void()> action);
    void drain();

    QHash<QString, Grant> grants_;
    QMap<QString, Room> rooms_;
    QList<MediaDevice> devices_;
    QList<DesktopSource> sources_;
    QHash<QString, QString> captureFailures_;
    QString nextConnectError_;
    QHash<QString, QString> urlFailures_;
    QHash<QString, QString> subscriptionFailures_;  // subscriber + '\n' + track name or sid
    QList<QPointer<FakeMediaRoom>> heldRooms_;
    bool holdConnects_ = false;
    bool holdListings_ = false;
    QList<std::shared_ptr<QPromise<void>>> heldListings_;
    QString audioOutput_;
    int connectAttempts_ = 0;
    QString lastConnectUrl_;
    quint64 nextId_ = 1;
    std::deque<std::function<void()>> queue_;
    bool draining_ = false;
};

}  // namespace engine::media
