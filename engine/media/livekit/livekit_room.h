#pragma once

#include "engine/media/livekit/peer_transport.h"
#include "engine/media/livekit/signal_client.h"
#include "engine/media/media_room.h"

#include "livekit.pb.h"

#include <api/peer_connection_interface.h>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <chrono>
#include <memory>
#include <optional>

namespace engine::media {

class LiveKitMediaEngine;
class LiveKitRemoteTrackPublication;
class LiveKitLocalTrackPublication;
class PeerTransport;
class PendingOperation;
class WebRtcContext;

// A room on a LiveKit-protocol media server: the signalling connection, a publisher peer
// connection (negotiated when something is first published or sent) and a subscriber one (the
// server offers it at the join), and the participants and tracks the server announces.
class LiveKitRoom final : public MediaRoom {
    Q_OBJECT
public:
    LiveKitRoom(LiveKitMediaEngine* engine, std::shared_ptr<WebRtcContext> context, RoomOptions options);
    ~LiveKitRoom() override;

    QCoro::Task<void> connect(QString url, QString token, ConnectOptions options) override;
    QCoro::Task<void> disconnect() override;

    // For the participant and the publications.
    LiveKitMediaEngine* engine() const { return engine_; }
    const std::shared_ptr<WebRtcContext>& context() const { return context_; }
    PeerTransport* publisher() const { return publisher_; }
    void sendSignal(const livekit::SignalRequest& request);
    // Announces a track and waits for the server's description of it.
    QCoro::Task<livekit::TrackInfo> requestPublication(livekit::AddTrackRequest request);
    // Offers the publisher's current state and waits for the answer.
    QCoro::Task<void> negotiatePublisher();
    QCoro::Task<void> waitForNegotiation();
    QCoro::Task<void> ensurePublisherReady(bool needReliable, bool needLossy);
    // What to ask of the server for a received video track: its layer and whether it is shown.
    // Sent once the event loop turns, with what holds then: a tile that is shown, resized and
    // laid out at once is one request, not one per step; or once the room is back when it is
    // reconnecting.
    void sendTrackSettings(LiveKitRemoteTrackPublication* publication);
    // Asks the server for the publication's desired state once the event loop turns (what holds
    // then: a choice taken back in the same turn sends nothing the server would act on), or once
    // the room is back when it is reconnecting.
    void sendSubscription(LiveKitRemoteTrackPublication* publication);
    void addLocalPublication(std::shared_ptr<LiveKitLocalTrackPublication> publication, bool dtx);
    std::shared_ptr<LiveKitLocalTrackPublication> takeLocalPublication(const QString& sid);
    // A publication was taken out while reconnecting: a resumed session negotiates the publisher.
    void notePublisherChangedWhileAway() { publisherChangedWhileAway_ = true; }
    void announceLocalMute(const std::shared_ptr<TrackPublication>& publication, bool muted);

signals:
    void negotiationFinished();
    void connectCancelled();

protected:
    void onDispose() override;

private:
    QCoro::Task<void> doConnect(QString url, QString token, ConnectOptions options);
    SignalClient::JoinParams joinParams() const;
    void applyJoin(const livekit::JoinResponse& join);
    void createTransports(const livekit::JoinResponse& join);
    // Waits until the subscriber connection is up (the room counts as joined then).
    QCoro::Task<void> waitForSubscriber(int generation);
    // Ends the session's connections and what waits on them; the local tracks stay.
    void dropSession();
    void teardown();
    void finish(DisconnectReason reason);

    void onSignal(std::shared_ptr<const livekit::SignalResponse> response);
    QCoro::Task<void> answerSubscriberOffers();
    void onParticipantUpdate(const livekit::ParticipantUpdate& update);
    void updateParticipant(const std::shared_ptr<RemoteParticipant>& participant, const livekit::ParticipantInfo& info,
                           bool announce);
    void removeParticipant(const QString& sid);
    void unpublishRemote(const std::shared_ptr<RemoteParticipant>& participant,
                         const std::shared_ptr<LiveKitRemoteTrackPublication>& publication);
    void onSpeakersChanged(const livekit::SpeakersChanged& speakers);
    // What the server says is received of our video tracks, honoured with dynacast.
    void onSubscribedQualities(const livekit::SubscribedQualityUpdate& update);
    void onRemoteTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver);
    void onRemoteTrackRemoved(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver);
    // After a subscriber offer: a section that went on receiving under another track's stream
    // now plays that track.
    void followReassignedSections();
    void detachTrack(const std::shared_ptr<RemoteParticipant>& participant,
                     const std::shared_ptr<LiveKitRemoteTrackPublication>& publication);
    void attachTrack(const std::shared_ptr<RemoteParticipant>& participant,
                     const std::shared_ptr<LiveKitRemoteTrackPublication>& publication,
                     rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver);
    void onData(const QByteArray& bytes, bool reliable);
    void onServerLeave(const livekit::LeaveRequest& leave);
    void onConnectionLost(const QString& reason, bool fullRejoin = false);
    // Resumes the session, or joins anew where the server no longer has it or asks for that,
    // until it works or the attempts run out (then the room disconnects with SignalClosed).
    QCoro::Task<void> reconnect(bool fullRejoin);
    QCoro::Task<void> pauseBeforeReconnect(std::chrono::milliseconds pause);
    // One attempt each: nothing when it worked, the server's leave when it refused; throws
    // MediaError when it failed.
    QCoro::Task<std::optional<livekit::LeaveRequest>> tryResume();
    QCoro::Task<std::optional<livekit::LeaveRequest>> rejoin();
    // The new session's view of the room, matched to the one the app holds.
    void applyRejoin(const livekit::JoinResponse& join);
    void requestSubscription(const QString& participantSid, const QString& trackSid, bool subscribe);
    // Asks for what was chosen, and tells the settings changed, while the room reconnected.
    void flushSubscriptions();
    // The subscriptions and track settings asked for in this turn of the event loop.
    void queueRequest(QSet<QString>& queue, const QString& trackSid);
    void sendQueuedRequests();
    void writeTrackSettings(LiveKitRemoteTrackPublication* publication);
    std::string mungeOffer(std::string sdp) const;

    std::shared_ptr<RemoteParticipant> participantBySid(const QString& sid) const;
    std::shared_ptr<LiveKitRemoteTrackPublication> remotePublicationBySid(
        const QString& trackSid, std::shared_ptr<RemoteParticipant>* owner = nullptr) const;

    LiveKitMediaEngine* engine_;
    std::shared_ptr<WebRtcContext> context_;
    SignalClient* signal_;
    QPointer<PeerTransport> publisher_;
    QPointer<PeerTransport> subscriber_;
    QString url_;
    QString token_;
    bool autoSubscribe_ = true;
    bool connecting_ = false;
    bool resuming_ = false;
    int generation_ = 0;
    int pingInterval_ = 0;
    int pingTimeout_ = 0;
    QHash<QString, quint32> versions_;  // participant sid -> last ParticipantInfo version
    QHash<QString, std::shared_ptr<PendingOperation>> pendingPublications_;  // cid -> waiting
    QHash<QString, QString> publishedInfo_;  // cid -> serialized TrackInfo that came first
    std::shared_ptr<PendingOperation> publisherAnswer_;
    bool publisherNegotiated_ = false;
    bool negotiating_ = false;
    bool renegotiate_ = false;
    QList<QString> subscriberOffers_;
    bool answering_ = false;
    QHash<QString, rtc::scoped_refptr<webrtc::RtpReceiverInterface>> pendingReceivers_;  // track sid -> receiver
    QHash<QString, float> speakerLevels_;
    QSet<QString> dtxTrackIds_;  // local track ids whose Opus uses discontinuous transmission
    QSet<QString> unsentSubscriptions_;  // track sids whose choice changed while reconnecting
    QSet<QString> unsentSettings_;       // track sids whose settings changed while reconnecting
    QSet<QString> queuedSubscriptions_;  // track sids whose choice changed in this turn
    QSet<QString> queuedSettings_;       // track sids whose settings changed in this turn
    bool requestsQueued_ = false;
    bool publisherChangedWhileAway_ = false;
};

}  // namespace engine::media
