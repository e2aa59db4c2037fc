#pragma once

#include <api/data_channel_interface.h>
#include <api/peer_connection_interface.h>

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

namespace engine::media {

class PendingOperation;
class WebRtcContext;

// One peer connection of the room (the publisher, which offers, or the subscriber, which answers
// the server). libwebrtc's callbacks are brought to the UI thread and come out as signals.
class PeerTransport : public QObject {
    Q_OBJECT
public:
    PeerTransport(std::shared_ptr<WebRtcContext> context, const webrtc::PeerConnectionInterface::RTCConfiguration& config,
                  QObject* parent = nullptr);
    ~PeerTransport() override;

    bool isValid() const { return pc_ != nullptr; }
    webrtc::PeerConnectionInterface* pc() const { return pc_.get(); }
    webrtc::PeerConnectionInterface::PeerConnectionState state() const { return state_; }
    bool isConnected() const { return state_ == webrtc::PeerConnectionInterface::PeerConnectionState::kConnected; }

    // Each sets the local description it made and returns its SDP; throw MediaError.
    QCoro::Task<QString> createOffer(bool iceRestart, std::function<std::string(std::string)> munge = {});
    // The answer carries the candidates gathered by the time it goes (see describedWithCandidates);
    // only those gathered later come out as iceCandidate.
    QCoro::Task<QString> createAnswer();
    QCoro::Task<void> setRemoteDescription(QString type, QString sdp);
    // The server's track id of a remote track: the receiver's own track id without the media
    // section it was made unique with (see setRemoteDescription).
    static std::string serverTrackId(const std::string& receiverTrackId);
    // A candidate in the JSON form of the signalling; held until the remote description is set.
    void addIceCandidate(const QString& candidateInit);

    // A channel for sending; labelled "_reliable" (ordered, retried) or "_lossy".
    void createDataChannels();
    bool sendData(const QByteArray& bytes, bool reliable);
    bool isDataChannelOpen(bool reliable) const;

    void close();
    // Closes the connection and fails what still waits on one of its descriptions ("peer
    // connection closed"), resuming each waiter before it returns: none is left for an event loop
    // that may not turn again, as when the program ends with the connection. For waiters that
    // only give up when they fail.
    void closeAndFailWaiters();

signals:
    void iceCandidate(QString candidateInit);
    void stateChanged(webrtc::PeerConnectionInterface::PeerConnectionState state);
    void trackAdded(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver);
    void trackRemoved(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver);
    void dataReceived(QByteArray bytes, bool reliable);
    void dataChannelStateChanged();

private:
    class Observer;
    class ChannelObserver;
    void adoptChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel);
    void flushCandidates();
    QCoro::Task<QString> describedWithCandidates(QString sdp);
    void onLocalCandidate(const QString& candidateInit, const QString& key);
    void releaseHeldCandidates(const QString& sdp);
    // A description's outcome, which closeAndFailWaiters() can fail.
    std::shared_ptr<PendingOperation> newWait();

    std::shared_ptr<WebRtcContext> context_;
    std::unique_ptr<Observer> observer_;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc_;
    webrtc::PeerConnectionInterface::PeerConnectionState state_ = webrtc::PeerConnectionInterface::PeerConnectionState::kNew;
    bool remoteSet_ = false;
    QList<QString> pendingCandidates_;
    // Local candidates: held back while an answer waits for them, and those it carried, which
    // are not sent again.
    bool holdingCandidates_ = false;
    QList<std::pair<QString, QString>> heldCandidates_;
    QSet<QString> describedCandidates_;
    std::shared_ptr<PendingOperation> candidateArrived_;
    struct Channel {
        rtc::scoped_refptr<webrtc::DataChannelInterface> channel;
        std::unique_ptr<ChannelObserver> observer;
        bool reliable = true;
    };
    std::vector<Channel> channels_;
    std::vector<std::weak_ptr<PendingOperation>> waits_;
};

}  // namespace engine::media

Q_DECLARE_METATYPE(rtc::scoped_refptr<webrtc::RtpTransceiverInterface>)
Q_DECLARE_METATYPE(rtc::scoped_refptr<webrtc::RtpReceiverInterface>)
