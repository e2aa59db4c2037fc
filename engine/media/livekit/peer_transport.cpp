#include "engine/media/livekit/peer_transport.h"

#include "engine/media/livekit/pending_operation.h"
#include "engine/media/livekit/ui_dispatch.h"
#include "engine/media/livekit/webrtc_context.h"
#include "engine/media/media_error.h"

#include <api/jsep.h>
#include <pc/session_description.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace engine::media {

namespace {

constexpr auto kDescriptionTimeout = std::chrono::seconds(10);
// How long an answer waits for its first local candidates. Host candidates come within
// milliseconds of the description; this only bounds a slow gatherer.
constexpr auto kCandidateWait = std::chrono::milliseconds(100);
constexpr char kMidMark = '~';
constexpr auto kCandidateLine = "\r\na=candidate:";

// A candidate as an SDP line and as a trickled one ("candidate:..." with the ufrag added) start
// alike: foundation, component, protocol, priority, address, port and type name it.
QString candidateKey(QString candidate) {
    if (candidate.startsWith(QLatin1String("a="))) candidate.remove(0, 2);
    return candidate.section(QLatin1Char(' '), 0, 7);
}

// libwebrtc names a receiver's track after the track id of the media section that first made
// it, and a media stream holds one track per id. A server that reuses a section for a track it
// sends again, while the track's newer section is being taken down, gives two receivers tracks
// of one id in one stream: taking one down then empties the stream under the other, and the next
// description makes libwebrtc abort. Marking each section's track id with its mid keeps every
// receiver's track id apart.
void markTrackIdsWithMid(cricket::SessionDescription* description) {
    for (auto& content : description->contents()) {
        auto* media = content.media_description();
        if (!media) continue;
        for (auto& stream : media->mutable_streams()) {
            if (!stream.id.empty()) stream.id += kMidMark + content.name;
        }
    }
}

// libwebrtc reports the outcome of a description call on its signaling thread; these carry it
// to a PendingOperation on the UI thread.
class SetLocalObserver : public webrtc::SetLocalDescriptionObserverInterface {
public:
    SetLocalObserver(std::shared_ptr<PendingOperation> op, QString sdp) : op_(std::move(op)), sdp_(std::move(sdp)) {}
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override {
        const QString message = error.ok() ? QString() : QString::fromStdString(error.message());
        op_.post([sdp = sdp_, message](PendingOperation& op) {
            if (message.isEmpty()) op.resolve(sdp);
            else op.reject(message);
        });
    }

private:
    UiHandle<PendingOperation> op_;
    QString sdp_;
};

class CreateObserver : public webrtc::CreateSessionDescriptionObserver {
public:
    CreateObserver(std::shared_ptr<PendingOperation> op, rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc,
                   std::function<std::string(std::string)> munge)
        : op_(std::move(op)), pc_(std::move(pc)), munge_(std::move(munge)) {}

    void OnSuccess(webrtc::SessionDescriptionInterface* desc) override {
        std::string sdp;
        desc->ToString(&sdp);
        const webrtc::SdpType type = desc->GetType();
        delete desc;
        if (munge_) sdp = munge_(sdp);
        webrtc::SdpParseError parseError;
        auto local = webrtc::CreateSessionDescription(type, sdp, &parseError);
        if (!local) {
            fail(QString::fromStdString(parseError.description));
            return;
        }
        // Set here, on libwebrtc's thread; the outcome goes to the UI thread.
        pc_->SetLocalDescription(std::move(local), rtc::make_ref_counted<SetLocalObserver>(op_, QString::fromStdString(sdp)));
    }
    void OnFailure(webrtc::RTCError error) override { fail(QString::fromStdString(error.message())); }

private:
    void fail(const QString& message) {
        UiHandle<PendingOperation>(op_).post([message](PendingOperation& op) { op.reject(message); });
    }

    // Dropped on the UI thread: the observer may die on libwebrtc's thread.
    struct Keep {
        std::shared_ptr<PendingOperation> op;
        ~Keep() {
            if (op) postToUi([o = std::move(op)] {});
        }
        operator std::shared_ptr<PendingOperation>() const { return op; }
    } op_;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc_;
    std::function<std::string(std::string)> munge_;
};

class SetRemoteObserver : public webrtc::SetRemoteDescriptionObserverInterface {
public:
    explicit SetRemoteObserver(std::shared_ptr<PendingOperation> op) : op_(std::move(op)) {}
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override {
        const QString message = error.ok() ? QString() : QString::fromStdString(error.message());
        op_.post([message](PendingOperation& op) {
            if (message.isEmpty()) op.resolve();
            else op.reject(message);
        });
    }

private:
    UiHandle<PendingOperation> op_;
};

}  // namespace

class PeerTransport::Observer : public webrtc::PeerConnectionObserver {
public:
    explicit Observer(PeerTransport* owner) : owner_(owner) {}

    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override {
        if (state != webrtc::PeerConnectionInterface::kIceGatheringComplete) return;
        postTo(owner_, [owner = owner_] {
            if (owner->candidateArrived_) owner->candidateArrived_->resolve();
        });
    }
    void OnRenegotiationNeeded() override {}
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override {
        postTo(owner_, [owner = owner_, channel] { owner->adoptChannel(channel); });
    }
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override {
        std::string sdp;
        candidate->ToString(&sdp);
        QJsonObject init{{QStringLiteral("candidate"), QString::fromStdString(sdp)},
                         {QStringLiteral("sdpMid"), QString::fromStdString(candidate->sdp_mid())},
                         {QStringLiteral("sdpMLineIndex"), candidate->sdp_mline_index()}};
        const QString json = QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact));
        postTo(owner_, [owner = owner_, json, key = candidateKey(QString::fromStdString(sdp))] {
            owner->onLocalCandidate(json, key);
        });
    }
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override {
        postTo(owner_, [owner = owner_, state] {
            owner->state_ = state;
            Q_EMIT owner->stateChanged(state);
        });
    }
    void OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) override {
        postTo(owner_, [owner = owner_, transceiver] { Q_EMIT owner->trackAdded(transceiver); });
    }
    void OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) override {
        postTo(owner_, [owner = owner_, receiver] { Q_EMIT owner->trackRemoved(receiver); });
    }

private:
    PeerTransport* owner_;
};

class PeerTransport::ChannelObserver : public webrtc::DataChannelObserver {
public:
    ChannelObserver(PeerTransport* owner, bool reliable) : owner_(owner), reliable_(reliable) {}
    void OnStateChange() override {
        postTo(owner_, [owner = owner_] { Q_EMIT owner->dataChannelStateChanged(); });
    }
    void OnMessage(const webrtc::DataBuffer& buffer) override {
        QByteArray bytes(reinterpret_cast<const char*>(buffer.data.data()), static_cast<qsizetype>(buffer.data.size()));
        postTo(owner_, [owner = owner_, bytes, reliable = reliable_] { Q_EMIT owner->dataReceived(bytes, reliable); });
    }

private:
    PeerTransport* owner_;
    bool reliable_;
};

PeerTransport::PeerTransport(std::shared_ptr<WebRtcContext> context,
                             const webrtc::PeerConnectionInterface::RTCConfiguration& config, QObject* parent)
    : QObject(parent), context_(std::move(context)), observer_(std::make_unique<Observer>(this)) {
    QString error;
    pc_ = context_->createPeerConnection(config, observer_.get(), &error);
}

PeerTransport::~PeerTransport() { close(); }

void PeerTransport::close() {
    for (auto& c : channels_) c.channel->UnregisterObserver();
    if (pc_) pc_->Close();  // no observer call comes after this returns
    channels_.clear();
    pc_ = nullptr;
}

void PeerTransport::closeAndFailWaiters() {
    close();
    for (const auto& wait : std::exchange(waits_, {})) {
        const auto op = wait.lock();
        if (!op) continue;
        op->reject(QStringLiteral("peer connection closed"));
        // The waiter is resumed by an event posted to the operation, also when it had finished.
        QCoreApplication::sendPostedEvents(op.get(), QEvent::MetaCall);
    }
}

std::shared_ptr<PendingOperation> PeerTransport::newWait() {
    std::erase_if(waits_, [](const auto& w) { return w.expired(); });
    auto op = PendingOperation::create();
    waits_.push_back(op);
    return op;
}

QCoro::Task<QString> PeerTransport::createOffer(bool iceRestart, std::function<std::string(std::string)> munge) {
    if (!pc_) throw MediaError(QStringLiteral("peer connection closed"));
    auto op = newWait();
    webrtc::PeerConnectionInterface::RTCOfferAnswerOptions options;
    options.ice_restart = iceRestart;
    options.offer_to_receive_audio = 0;
    options.offer_to_receive_video = 0;
    pc_->CreateOffer(rtc::make_ref_counted<CreateObserver>(op, pc_, std::move(munge)).get(), options);
    co_return co_await op->wait(kDescriptionTimeout, QStringLiteral("offer timed out"));
}

QCoro::Task<QString> PeerTransport::createAnswer() {
    if (!pc_) throw MediaError(QStringLiteral("peer connection closed"));
    auto op = newWait();
    holdingCandidates_ = true;
    pc_->CreateAnswer(rtc::make_ref_counted<CreateObserver>(op, pc_, nullptr).get(),
                      webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
    QPointer<PeerTransport> self(this);
    QString sdp;
    try {
        sdp = co_await op->wait(kDescriptionTimeout, QStringLiteral("answer timed out"));
        if (!self || !pc_) throw MediaError(QStringLiteral("peer connection closed"));
        sdp = co_await describedWithCandidates(std::move(sdp));
    } catch (const MediaError&) {
        if (self) releaseHeldCandidates({});
        throw;
    }
    // After the answer has gone: the caller sends it when this returns.
    QMetaObject::invokeMethod(this, [this, sdp] { releaseHeldCandidates(sdp); }, Qt::QueuedConnection);
    co_return sdp;
}

// An answer that goes before the answerer's candidates lets its first connectivity check reach
// the offerer ahead of them: a full ICE agent (a default media server) then knows that address
// only from the check, as peer-reflexive, and waits a second of its own before it takes the
// pair. An answer that carries them is checked at once; candidates that come later trickle.
QCoro::Task<QString> PeerTransport::describedWithCandidates(QString sdp) {
    QPointer<PeerTransport> self(this);
    const auto deadline = std::chrono::steady_clock::now() + kCandidateWait;
    auto readLocal = [this] {
        std::string text;
        context_->signalingThread()->BlockingCall([&] {
            if (const auto* local = pc_->local_description()) local->ToString(&text);
        });
        return QString::fromStdString(text);
    };
    qsizetype seen = 0;
    while (!sdp.contains(QLatin1String(kCandidateLine))) {
        if (pc_->ice_gathering_state() == webrtc::PeerConnectionInterface::kIceGatheringComplete) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (heldCandidates_.size() == seen) {
            candidateArrived_ = newWait();
            auto arrived = candidateArrived_;
            try {
                co_await arrived->wait(left, QStringLiteral("no candidate yet"));
            } catch (const MediaError&) {
            }
            if (!self || !pc_) throw MediaError(QStringLiteral("peer connection closed"));
            candidateArrived_.reset();
        }
        seen = heldCandidates_.size();
        const QString local = readLocal();
        if (!local.isEmpty()) sdp = local;
    }
    co_return sdp;
}

void PeerTransport::onLocalCandidate(const QString& candidateInit, const QString& key) {
    if (candidateArrived_) candidateArrived_->resolve();
    if (holdingCandidates_) {
        heldCandidates_.append({candidateInit, key});
        return;
    }
    if (!describedCandidates_.contains(key)) Q_EMIT iceCandidate(candidateInit);
}

// The held candidates that the description sent does not carry go by trickle.
void PeerTransport::releaseHeldCandidates(const QString& sdp) {
    describedCandidates_.clear();
    for (const QString& line : sdp.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1String("a=candidate:"))) describedCandidates_.insert(candidateKey(line));
    }
    holdingCandidates_ = false;
    for (const auto& [init, key] : std::exchange(heldCandidates_, {})) onLocalCandidate(init, key);
}

QCoro::Task<void> PeerTransport::setRemoteDescription(QString type, QString sdp) {
    if (!pc_) throw MediaError(QStringLiteral("peer connection closed"));
    const auto sdpType = webrtc::SdpTypeFromString(type.toStdString());
    if (!sdpType) throw MediaError(QStringLiteral("bad description type ") + type);
    webrtc::SdpParseError parseError;
    auto desc = webrtc::CreateSessionDescription(*sdpType, sdp.toStdString(), &parseError);
    if (!desc) throw MediaError(QStringLiteral("bad remote description: ") + QString::fromStdString(parseError.description));
    markTrackIdsWithMid(desc->description());
    auto op = newWait();
    pc_->SetRemoteDescription(std::move(desc), rtc::make_ref_counted<SetRemoteObserver>(op));
    QPointer<PeerTransport> self(this);
    co_await op->wait(kDescriptionTimeout, QStringLiteral("remote description timed out"));
    // The room may have closed this transport meanwhile.
    if (!self) throw MediaError(QStringLiteral("peer connection closed"));
    remoteSet_ = true;
    flushCandidates();
}

std::string PeerTransport::serverTrackId(const std::string& receiverTrackId) {
    return receiverTrackId.substr(0, receiverTrackId.rfind(kMidMark));
}

void PeerTransport::addIceCandidate(const QString& candidateInit) {
    pendingCandidates_.append(candidateInit);
    if (remoteSet_) flushCandidates();
}

void PeerTransport::flushCandidates() {
    if (!pc_) return;
    const auto pending = std::exchange(pendingCandidates_, {});
    for (const QString& json : pending) {
        const QJsonObject init = QJsonDocument::fromJson(json.toUtf8()).object();
        webrtc::SdpParseError error;
        std::unique_ptr<webrtc::IceCandidateInterface> candidate(webrtc::CreateIceCandidate(
            init.value(QStringLiteral("sdpMid")).toString().toStdString(),
            init.value(QStringLiteral("sdpMLineIndex")).toInt(),
            init.value(QStringLiteral("candidate")).toString().toStdString(), &error));
        if (candidate) pc_->AddIceCandidate(candidate.get());
    }
}

void PeerTransport::createDataChannels() {
    if (!pc_) return;
    for (const bool reliable : {true, false}) {
        webrtc::DataChannelInit init;
        init.ordered = reliable;
        if (!reliable) init.maxRetransmits = 0;
        auto result = pc_->CreateDataChannelOrError(reliable ? "_reliable" : "_lossy", &init);
        if (result.ok()) adoptChannel(result.MoveValue());
    }
}

void PeerTransport::adoptChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) {
    if (!pc_) return;
    Channel c;
    c.reliable = channel->label() != "_lossy";
    c.observer = std::make_unique<ChannelObserver>(this, c.reliable);
    channel->RegisterObserver(c.observer.get());
    c.channel = std::move(channel);
    channels_.push_back(std::move(c));
    Q_EMIT dataChannelStateChanged();
}

bool PeerTransport::isDataChannelOpen(bool reliable) const {
    for (const auto& c : channels_) {
        if (c.reliable == reliable && c.channel->state() == webrtc::DataChannelInterface::kOpen) return true;
    }
    return false;
}

bool PeerTransport::sendData(const QByteArray& bytes, bool reliable) {
    for (const auto& c : channels_) {
        if (c.reliable != reliable || c.channel->state() != webrtc::DataChannelInterface::kOpen) continue;
        return c.channel->Send(webrtc::DataBuffer(rtc::CopyOnWriteBuffer(bytes.constData(), bytes.size()), true));
    }
    return false;
}

}  // namespace engine::media
