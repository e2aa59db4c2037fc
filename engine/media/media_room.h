#pragma once

#include "engine/media/local_participant.h"
#include "engine/media/media_types.h"
#include "engine/media/remote_participant.h"
#include "engine/media/room_options.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <memory>

namespace engine::media {

class MediaTrack;
class LocalTrackPublication;
class RemoteTrackPublication;

// One connection to a media room. Made by MediaEngine::createRoom; every signal is emitted on
// the UI thread. Remote participants are listed in the order they joined.
class MediaRoom : public QObject {
    Q_OBJECT
public:
    ~MediaRoom() override;

    RoomOptions options() const { return options_; }

    // Joins the room at a signalling address ("ws://host:port", "wss://...") with an access
    // token. Fails with MediaError (bad token, unreachable server, refused join, disconnect()
    // meanwhile, ConnectOptions::timeout passed).
    virtual QCoro::Task<void> connect(QString url, QString token, ConnectOptions options = {}) = 0;
    // Leaves the room; completes when the server was told (or could not be). Emits disconnected
    // with ClientInitiated when the room was connected.
    virtual QCoro::Task<void> disconnect() = 0;
    // Disconnects without waiting and makes every later call fail; the room stays readable.
    void dispose();
    bool isDisposed() const { return disposed_; }

    ConnectionState connectionState() const { return state_; }
    bool isConnected() const { return state_ == ConnectionState::Connected; }
    QString name() const { return name_; }
    QString sid() const { return sid_; }

    // Null before the first successful connect.
    std::shared_ptr<LocalParticipant> localParticipant() const { return local_; }
    QList<std::shared_ptr<RemoteParticipant>> remoteParticipants() const { return remotes_; }
    std::shared_ptr<RemoteParticipant> remoteParticipant(const QString& identity) const;
    QList<std::shared_ptr<Participant>> activeSpeakers() const { return activeSpeakers_; }

signals:
    void connectionStateChanged(engine::media::ConnectionState state);
    void participantConnected(std::shared_ptr<engine::media::RemoteParticipant> participant);
    void participantDisconnected(std::shared_ptr<engine::media::RemoteParticipant> participant);
    void trackPublished(std::shared_ptr<engine::media::RemoteTrackPublication> publication,
                        std::shared_ptr<engine::media::RemoteParticipant> participant);
    void trackUnpublished(std::shared_ptr<engine::media::RemoteTrackPublication> publication,
                          std::shared_ptr<engine::media::RemoteParticipant> participant);
    void trackSubscribed(std::shared_ptr<engine::media::MediaTrack> track,
                         std::shared_ptr<engine::media::RemoteTrackPublication> publication,
                         std::shared_ptr<engine::media::RemoteParticipant> participant);
    void trackUnsubscribed(std::shared_ptr<engine::media::MediaTrack> track,
                           std::shared_ptr<engine::media::RemoteTrackPublication> publication,
                           std::shared_ptr<engine::media::RemoteParticipant> participant);
    // participant is null when the track is no longer known to the room.
    void trackSubscriptionFailed(std::shared_ptr<engine::media::RemoteParticipant> participant,
                                 QString trackSid, QString reason);
    // A remote or local publication was muted or unmuted.
    void trackMuteChanged(std::shared_ptr<engine::media::TrackPublication> publication,
                          std::shared_ptr<engine::media::Participant> participant, bool muted);
    void localTrackPublished(std::shared_ptr<engine::media::LocalTrackPublication> publication);
    void localTrackUnpublished(std::shared_ptr<engine::media::LocalTrackPublication> publication);
    // The speakers, loudest first; the local participant is among them when it speaks.
    void activeSpeakersChanged(QList<std::shared_ptr<engine::media::Participant>> speakers);
    // sender is null for a packet the server sent; senderIdentity is then empty.
    void dataReceived(QByteArray payload, QString topic, std::shared_ptr<engine::media::RemoteParticipant> sender,
                      QString senderIdentity, bool reliable);
    // The connection was lost: the room resumes its session, or joins anew where the server no
    // longer has it (the local participant and its publications stay the same objects, under
    // the new session's sids; the tracks received come again). reconnected when it is back.
    void reconnecting();
    void reconnected();
    // The connection ended for good; not emitted for a connect() that failed.
    void disconnected(engine::media::DisconnectReason reason);

protected:
    explicit MediaRoom(RoomOptions options, QObject* parent = nullptr);
    // Called once by dispose(); starts a disconnect without waiting for it.
    virtual void onDispose() = 0;

    // For the implementations: the room's bookkeeping, changed before the matching signal.
    void setConnectionState(ConnectionState state);
    void setRoomInfo(const QString& name, const QString& sid) { name_ = name; sid_ = sid; }
    void setLocalParticipant(std::shared_ptr<LocalParticipant> local) { local_ = std::move(local); }
    void addRemoteParticipant(std::shared_ptr<RemoteParticipant> participant);
    std::shared_ptr<RemoteParticipant> removeRemoteParticipant(const QString& identity);
    void clearRemoteParticipants() { remotes_.clear(); }
    void setActiveSpeakerList(QList<std::shared_ptr<Participant>> speakers) { activeSpeakers_ = std::move(speakers); }

private:
    RoomOptions options_;
    ConnectionState state_ = ConnectionState::Disconnected;
    bool disposed_ = false;
    QString name_;
    QString sid_;
    std::shared_ptr<LocalParticipant> local_;
    QList<std::shared_ptr<RemoteParticipant>> remotes_;
    QList<std::shared_ptr<Participant>> activeSpeakers_;
};

}  // namespace engine::media

Q_DECLARE_METATYPE(std::shared_ptr<engine::media::RemoteParticipant>)
Q_DECLARE_METATYPE(std::shared_ptr<engine::media::Participant>)
Q_DECLARE_METATYPE(std::shared_ptr<engine::media::MediaTrack>)
Q_DECLARE_METATYPE(std::shared_ptr<engine::media::TrackPublication>)
Q_DECLARE_METATYPE(std::shared_ptr<engine::media::RemoteTrackPublication>)
Q_DECLARE_METATYPE(std::shared_ptr<engine::media::LocalTrackPublication>)
