/*
 * Runs one client's session with a LiveKit server: joining, publishing, subscribing and coming
 * back after a lost connection. Requests and server messages go through one SignalClient, media
 * and data through two PeerTransports, a publisher and a subscriber, which are made anew for a
 * join. onSignal turns server messages into changes of participants and publications, and received
 * tracks are matched to those publications by track sid. The long steps are coroutines on shared
 * members: after a wait they check that the room still exists and, where the session may have
 * ended meanwhile, that generation_ is unchanged.
 */
#include "engine/media/livekit/livekit_room.h"

#include "engine/media/livekit/livekit_local_participant.h"
#include "engine/media/livekit/livekit_local_track_publication.h"
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/livekit/livekit_remote_audio_track.h"
#include "engine/media/livekit/livekit_remote_track_publication.h"
#include "engine/media/livekit/livekit_remote_video_track.h"
#include "engine/media/livekit/peer_transport.h"
#include "engine/media/livekit/pending_operation.h"
#include "engine/media/livekit/received_data.h"
#include "engine/media/livekit/signal_client.h"
#include "engine/media/livekit/webrtc_context.h"
#include "engine/media/local_audio_track.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_error.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>
#include <algorithm>

namespace engine::media {

namespace {

constexpr auto kJoinTimeout = std::chrono::seconds(15);
constexpr auto kPeerConnectTimeout = std::chrono::seconds(15);
constexpr auto kPublishTimeout = std::chrono::seconds(10);
// Covers one offer and its answer. waitForNegotiation allows twice this, 20 s, because the
// negotiation it waits on may run a second round.
constexpr auto kAnswerTimeout = std::chrono::seconds(10);
// Tries after a lost connection, each after the doubled wait (at most 4 s); a refused resume is
// followed by a new join at once.
constexpr int kReconnectAttempts = 5;
constexpr auto kReconnectBackoff = std::chrono::milliseconds(500);
// A server on this machine has no congested path to probe for: every default camera layer
// (160 + 450 + 1700 kbit/s) is sent from the start, and scheduling delays on a busy machine do
// not pass for congestion.
constexpr int kLoopbackMinBitrate = 2'500'000;

TrackSource sourceOf(livekit::TrackSource s) {
    switch (s) {
    case livekit::CAMERA: return TrackSource::Camera;
    case livekit::MICROPHONE: return TrackSource::Microphone;
    case livekit::SCREEN_SHARE: return TrackSource::ScreenShare;
    case livekit::SCREEN_SHARE_AUDIO: return TrackSource::ScreenShareAudio;
    default: break;
    }
    return TrackSource::Unknown;
}

DisconnectReason reasonOf(livekit::DisconnectReason r) {
    switch (r) {
    case livekit::CLIENT_INITIATED: return DisconnectReason::ClientInitiated;
    case livekit::DUPLICATE_IDENTITY: return DisconnectReason::DuplicateIdentity;
    case livekit::SERVER_SHUTDOWN: return DisconnectReason::ServerShutdown;
    case livekit::PARTICIPANT_REMOVED: return DisconnectReason::ParticipantRemoved;
    case livekit::ROOM_DELETED:
    case livekit::ROOM_CLOSED: return DisconnectReason::RoomDeleted;
    case livekit::JOIN_FAILURE: return DisconnectReason::JoinFailure;
    case livekit::SIGNAL_CLOSE: return DisconnectReason::SignalClosed;
    default: break;
    }
    return DisconnectReason::Unknown;
}

// What is not audio is taken for video here, so the caller has to filter out other types first, as
// updateParticipant does.
TrackPublication::Info infoOf(const livekit::TrackInfo& t) {
    TrackPublication::Info info;
    info.sid = QString::fromStdString(t.sid());
    info.name = QString::fromStdString(t.name());
    info.kind = t.type() == livekit::AUDIO ? TrackKind::Audio : TrackKind::Video;
    info.source = sourceOf(t.source());
    info.muted = t.muted();
    info.simulcasted = t.simulcast();
    info.dimensions = QSize(static_cast<int>(t.width()), static_cast<int>(t.height()));
    info.mimeType = QString::fromStdString(t.mime_type());
    return info;
}

livekit::VideoQuality qualityOf(VideoQuality q) {
    switch (q) {
    case VideoQuality::Low: return livekit::LOW;
    case VideoQuality::Medium: return livekit::MEDIUM;
    case VideoQuality::High: break;
    }
    return livekit::HIGH;
}

// "PA_x|TR_y" as the server names a subscribed stream; older servers send the track id alone.
std::pair<QString, QString> unpackStreamId(const std::string& streamId, const std::string& trackId) {
    // "PA_x|TR_y" gives the participant "PA_x" and the track "TR_y". Without a bar the whole
    // stream id counts as the participant, and the track sid comes from the track id. A receiver
    // without streams is passed as an empty string and takes that second path.
    const QString stream = QString::fromStdString(streamId);
    const int bar = stream.indexOf(QLatin1Char('|'));
    if (bar >= 0) return {stream.left(bar), stream.mid(bar + 1)};
    return {stream, QString::fromStdString(PeerTransport::serverTrackId(trackId))};
}

}  // namespace

LiveKitRoom::LiveKitRoom(LiveKitMediaEngine* engine, std::shared_ptr<WebRtcContext> context, RoomOptions options)
    : MediaRoom(std::move(options)), engine_(engine), context_(std::move(context)), signal_(new SignalClient(this)) {
    QObject::connect(signal_, &SignalClient::message, this, &LiveKitRoom::onSignal);
    QObject::connect(signal_, &SignalClient::connectionLost, this, [this](const QString& reason) { onConnectionLost(reason); });
}

LiveKitRoom::~LiveKitRoom() { teardown(); }

void LiveKitRoom::sendSignal(const livekit::SignalRequest& request) { signal_->send(request); }

// --- connecting ---------------------------------------------------------------------------

QCoro::Task<void> LiveKitRoom::connect(QString url, QString token, ConnectOptions options) {
    // Refuses a second connect while a session exists, since doConnect would replace its
    // transports and participants. doConnect does the work; this method adds the overall time
    // limit and, on failure, takes down the half-made session before the error goes to the caller.
    if (isDisposed()) throw MediaError(QStringLiteral("room disposed"));
    if (connectionState() != ConnectionState::Disconnected) throw MediaError(QStringLiteral("room already connected"));
    connecting_ = true;
    // The number of this attempt. The time limit below, disconnect() and onDispose() cancel by
    // raising generation_, and the mismatch is noticed after the next wait.
    const int generation = ++generation_;
    setConnectionState(ConnectionState::Connecting);
    QPointer<LiveKitRoom> self(this);
    std::unique_ptr<QTimer> limit;
    if (options.timeout.count() > 0) {
        limit = std::make_unique<QTimer>();
        limit->setSingleShot(true);
        QObject::connect(limit.get(), &QTimer::timeout, this, [this] {
            // Raised before the waiters are woken, so a coroutine that resumes from the cancel or
            // from connectCancelled already finds its number outdated.
            ++generation_;
            signal_->cancel(QStringLiteral("connect timed out"));
            Q_EMIT connectCancelled();
        });
        limit->start(options.timeout);
    }
    std::optional<MediaError> failure;
    try {
        co_await doConnect(url, token, options);
    } catch (const MediaError& e) {
        failure = e;
    }
    if (!self) co_return;
    connecting_ = false;
    // The attempt can be cancelled after doConnect's last check, which then returns without an
    // error; it counts as failed all the same.
    if (!failure && generation != generation_) failure = MediaError(QStringLiteral("connect cancelled"));
    if (failure) {
        // The server may hold the participant already (it answered the join, or its socket is
        // up): it hears that the participant left, instead of keeping it for a resume.
        signal_->leave();
        teardown();
        setConnectionState(ConnectionState::Disconnected);
        throw *failure;
    }
    setConnectionState(ConnectionState::Connected);
}

QCoro::Task<void> LiveKitRoom::doConnect(QString url, QString token, ConnectOptions options) {
    QPointer<LiveKitRoom> self(this);
    const int generation = generation_;
    url_ = url;
    token_ = token;
    autoSubscribe_ = options.autoSubscribe;
    const livekit::SignalResponse first = co_await signal_->connect(url, token, joinParams(), kJoinTimeout);
    if (!self || generation != generation_) throw MediaError(QStringLiteral("connect cancelled"));
    // The first message decides: a leave is a refusal, a join starts the session, and something
    // else is an error. The exceptions end in connect(), which takes down what was made so far.
    if (first.has_leave()) throw MediaError(QStringLiteral("the media server refused the join"));
    if (!first.has_join()) throw MediaError(QStringLiteral("the media server sent no join response"));
    const livekit::JoinResponse& join = first.join();
    // The order matters. Transports and participants have to exist before releaseMessages: an
    // offer needs the subscriber, and a participant update needs the local participant to tell
    // this client from the others. The ping values are stored because a resume starts the ping
    // again without a new join response.
    createTransports(join);
    applyJoin(join);
    pingInterval_ = join.ping_interval();
    pingTimeout_ = join.ping_timeout();
    signal_->startPing(pingInterval_, pingTimeout_);
    signal_->releaseMessages();
    co_await waitForSubscriber(generation);
}

QCoro::Task<void> LiveKitRoom::waitForSubscriber(int generation) {
    // The subscriber connection is the primary one: the room counts as joined once it is up.
    QPointer<LiveKitRoom> self(this);
    QPointer<PeerTransport> subscriber = subscriber_;
    if (subscriber && !subscriber->isConnected()) {
        auto op = PendingOperation::create();
        // The handler holds op itself, so a late state change still finds a live operation.
        // Connected and failed settle it; a passing state such as disconnected keeps the wait
        // going until the timeout.
        auto connection = QObject::connect(subscriber, &PeerTransport::stateChanged, this, [op](auto state) {
            using State = webrtc::PeerConnectionInterface::PeerConnectionState;
            if (state == State::kConnected) op->resolve();
            else if (state == State::kFailed) op->reject(QStringLiteral("the media connection failed"));
        });
        auto cancelled = QObject::connect(this, &LiveKitRoom::connectCancelled, this, [op] {
            op->reject(QStringLiteral("connect cancelled"));
        });
        std::optional<MediaError> failure;
        try {
            co_await op->wait(kPeerConnectTimeout, QStringLiteral("could not establish the media connection"));
        } catch (const MediaError& e) {
            failure = e;
        }
        if (!self) throw MediaError(QStringLiteral("room gone"));
        QObject::disconnect(connection);
        QObject::disconnect(cancelled);
        if (failure) throw *failure;
        if (generation != generation_) throw MediaError(QStringLiteral("connect cancelled"));
    }
}

SignalClient::JoinParams LiveKitRoom::joinParams() const {
    SignalClient::JoinParams params;
    params.autoSubscribe = autoSubscribe_;
    params.adaptiveStream = options().adaptiveStream;
    params.sdkVersion = context_->options().sdkVersion;
    return params;
}

// Makes a new publisher and subscriber from the ICE servers of the join response and wires them to
// the room. The previous pair must be gone, since the two pointers are overwritten; dropSession
// sees to that before a rejoin. An invalid transport makes it throw before pc() is used, and the
// pair is left for the caller's clean-up.
void LiveKitRoom::createTransports(const livekit::JoinResponse& join) {
    webrtc::PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    config.bundle_policy = webrtc::PeerConnectionInterface::kBundlePolicyMaxBundle;
    config.rtcp_mux_policy = webrtc::PeerConnectionInterface::kRtcpMuxPolicyRequire;
    config.continual_gathering_policy = webrtc::PeerConnectionInterface::GATHER_CONTINUALLY;
    config.set_cpu_adaptation(context_->options().cpuAdaptation);
    for (const auto& server : join.ice_servers()) {
        webrtc::PeerConnectionInterface::IceServer ice;
        for (const auto& u : server.urls()) ice.urls.push_back(u);
        ice.username = server.username();
        ice.password = server.credential();
        config.servers.push_back(ice);
    }
    publisher_ = new PeerTransport(context_, config, this);
    subscriber_ = new PeerTransport(context_, config, this);
    if (!publisher_->isValid() || !subscriber_->isValid()) throw MediaError(QStringLiteral("cannot create a peer connection"));
    if (context_->options().loopbackOnly) {
        webrtc::BitrateSettings bitrate;
        bitrate.min_bitrate_bps = kLoopbackMinBitrate;
        bitrate.start_bitrate_bps = kLoopbackMinBitrate;
        publisher_->pc()->SetBitrate(bitrate);
    }
    // Made before the first offer, so that this offer already has the data section.
    // ensurePublisherReady later waits for the channels to open.
    publisher_->createDataChannels();

    auto trickle = [this](livekit::SignalTarget target) {
        return [this, target](const QString& init) {
            livekit::SignalRequest r;
            r.mutable_trickle()->set_candidateinit(init.toStdString());
            r.mutable_trickle()->set_target(target);
            signal_->send(r);
        };
    };
    QObject::connect(publisher_, &PeerTransport::iceCandidate, this, trickle(livekit::PUBLISHER));
    QObject::connect(subscriber_, &PeerTransport::iceCandidate, this, trickle(livekit::SUBSCRIBER));
    QObject::connect(subscriber_, &PeerTransport::trackAdded, this, &LiveKitRoom::onRemoteTrack);
    QObject::connect(subscriber_, &PeerTransport::trackRemoved, this, &LiveKitRoom::onRemoteTrackRemoved);
    QObject::connect(subscriber_, &PeerTransport::dataReceived, this, &LiveKitRoom::onData);
    auto failed = [this](webrtc::PeerConnectionInterface::PeerConnectionState state) {
        if (state == webrtc::PeerConnectionInterface::PeerConnectionState::kFailed && isConnected())
            onConnectionLost(QStringLiteral("media connection failed"));
    };
    QObject::connect(publisher_, &PeerTransport::stateChanged, this, failed);
    QObject::connect(subscriber_, &PeerTransport::stateChanged, this, failed);
}

void LiveKitRoom::applyJoin(const livekit::JoinResponse& join) {
    setRoomInfo(QString::fromStdString(join.room().name()), QString::fromStdString(join.room().sid()));
    auto local = std::make_shared<LiveKitLocalParticipant>(this);
    local->setSid(QString::fromStdString(join.participant().sid()));
    local->setIdentity(QString::fromStdString(join.participant().identity()));
    local->setName(QString::fromStdString(join.participant().name()));
    local->setMetadata(QString::fromStdString(join.participant().metadata()));
    setLocalParticipant(local);
    clearRemoteParticipants();
    versions_.clear();
    for (const auto& info : join.other_participants()) {
        auto participant = std::make_shared<RemoteParticipant>();
        participant->setSid(QString::fromStdString(info.sid()));
        participant->setIdentity(QString::fromStdString(info.identity()));
        addRemoteParticipant(participant);
        updateParticipant(participant, info, false);
    }
}

QCoro::Task<void> LiveKitRoom::disconnect() {
    // While connect() runs, this just cancels it and returns. The clean-up and the change to
    // Disconnected follow in connect() when its wait ends, so they are not done twice.
    if (connecting_) {
        ++generation_;
        signal_->cancel(QStringLiteral("connect cancelled"));
        Q_EMIT connectCancelled();
        co_return;
    }
    if (connectionState() == ConnectionState::Disconnected) co_return;
    // The leave has to go out before finish, whose teardown closes the signal socket. This path
    // also ends a running reconnect, since finish raises generation_.
    signal_->leave();
    finish(DisconnectReason::ClientInitiated);
}


void LiveKitRoom::onDispose() {
    if (connecting_) {
        ++generation_;
        signal_->cancel(QStringLiteral("connect cancelled"));
        Q_EMIT connectCancelled();
        return;
    }
    if (connectionState() != ConnectionState::Disconnected) {
        signal_->leave();
        finish(DisconnectReason::ClientInitiated);
    }
}

// Ends the session for good: nothing is left of the connection, the room stays readable.
void LiveKitRoom::finish(DisconnectReason reason) {
    // Raised first, so that coroutines woken by the cancel calls below see a number that is not
    // theirs and stop, instead of going on with a session that is being taken down.
    ++generation_;
    resuming_ = false;
    // A reconnect waiting for its connection or for the server's answer gives up now.
    signal_->cancel(QStringLiteral("connect cancelled"));
    Q_EMIT connectCancelled();
    teardown();
    clearRemoteParticipants();
    setActiveSpeakerList({});
    setConnectionState(ConnectionState::Disconnected);
    Q_EMIT disconnected(reason);
}

// The full clean-up, for a session that will not go on: local publications are removed and their
// tracks stopped, then dropSession releases the rest. rejoin calls dropSession alone, because its
// local tracks go on and are published again.
void LiveKitRoom::teardown() {
    signal_->close();
    if (auto local = localParticipant()) {
        for (const auto& pub : local->localTrackPublications()) {
            local->removePublication(pub->sid());
            if (auto video = pub->localVideoTrack()) video->stop();
            if (auto audio = pub->localAudioTrack()) audio->stop();
        }
    }
    dropSession();
}

// Releases what belongs to one connection to the server and keeps the participants and local
// publications. Coroutines waiting for an accepted track or a publisher answer are rejected, so
// they fail now and not at their timeout. The queued sids were meant for this server session and
// go with it.
void LiveKitRoom::dropSession() {
    signal_->close();
    for (const auto& op : pendingPublications_) op->reject(QStringLiteral("room disconnected"));
    pendingPublications_.clear();
    publishedInfo_.clear();
    if (publisherAnswer_) publisherAnswer_->reject(QStringLiteral("room disconnected"));
    publisherAnswer_.reset();
    pendingReceivers_.clear();
    speakerLevels_.clear();
    subscriberOffers_.clear();
    unsentSubscriptions_.clear();
    unsentSettings_.clear();
    queuedSubscriptions_.clear();
    queuedSettings_.clear();
    publisherChangedWhileAway_ = false;
    publisherNegotiated_ = negotiating_ = renegotiate_ = false;
    // Waiters are failed while the transport still exists, then it is deleted at once. The
    // QPointers to it turn null by that, including the copies that suspended coroutines hold,
    // which is how they learn that their transport is gone.
    if (publisher_) {
        publisher_->closeAndFailWaiters();
        delete publisher_.data();
    }
    // The answer to an offer may still wait on the subscriber: it fails and ends here, since the
    // offers are gone, so that it is not left for an event loop that may not turn again.
    if (subscriber_) {
        subscriber_->closeAndFailWaiters();
        delete subscriber_.data();
    }
}

// --- signalling ---------------------------------------------------------------------------

void LiveKitRoom::onSignal(std::shared_ptr<const livekit::SignalResponse> response) {
    // One response carries one kind of message, so the first match handles it, and kinds not
    // listed are ignored. Steps that take longer run in coroutines that are started or resumed
    // from here.
    const auto& r = *response;
    if (r.has_offer()) {
        // Offers are answered one after the other. While offer A is being answered, offer B is
        // appended and no second coroutine starts, because answering_ is set; the running loop
        // takes B when A is done.
        subscriberOffers_.append(QString::fromStdString(r.offer().sdp()));
        if (!answering_) answerSubscriberOffers();
    } else if (r.has_answer()) {
        if (publisherAnswer_) publisherAnswer_->resolve(QString::fromStdString(r.answer().sdp()));
    } else if (r.has_trickle()) {
        auto* transport = r.trickle().target() == livekit::PUBLISHER ? publisher_.data() : subscriber_.data();
        if (transport) transport->addIceCandidate(QString::fromStdString(r.trickle().candidateinit()));
    } else if (r.has_update()) {
        onParticipantUpdate(r.update());
    } else if (r.has_track_published()) {
        const QString cid = QString::fromStdString(r.track_published().cid());
        const QString info = QString::fromStdString(r.track_published().track().SerializeAsString());
        // Matched by cid, the id the request was made with. take() removes the entry, so a request
        // is settled once. An answer that finds no request registered is kept in publishedInfo_,
        // where requestPublication looks for it.
        if (auto op = pendingPublications_.take(cid)) op->resolve(info);
        else publishedInfo_.insert(cid, info);
    } else if (r.has_leave()) {
        onServerLeave(r.leave());
    } else if (r.has_mute()) {
        // The server muted one of our tracks.
        if (auto local = localParticipant()) {
            if (auto pub = local->localPublication(QString::fromStdString(r.mute().sid()))) {
                r.mute().muted() ? pub->mute() : pub->unmute();
            }
        }
    } else if (r.has_speakers_changed()) {
        onSpeakersChanged(r.speakers_changed());
    } else if (r.has_subscription_response()) {
        const QString sid = QString::fromStdString(r.subscription_response().track_sid());
        std::shared_ptr<RemoteParticipant> owner;
        // Looked up for the owner alone, which stays null for a track the room does not know. The
        // failure is announced all the same.
        remotePublicationBySid(sid, &owner);
        const QString reason = QString::fromStdString(livekit::SubscriptionError_Name(r.subscription_response().err()));
        Q_EMIT trackSubscriptionFailed(owner, sid, reason);
    } else if (r.has_track_unpublished()) {
        if (auto pub = takeLocalPublication(QString::fromStdString(r.track_unpublished().track_sid())))
            Q_EMIT localTrackUnpublished(pub);
    } else if (r.has_subscribed_quality_update()) {
        if (options().dynacast) onSubscribedQualities(r.subscribed_quality_update());
    }
}

// Passes on which layers of a local track are received. Example: low and medium enabled and high
// disabled give {Low, Medium}; with all three disabled the list is empty. An update for a track
// that is no longer published is ignored.
void LiveKitRoom::onSubscribedQualities(const livekit::SubscribedQualityUpdate& update) {
    auto local = localParticipant();
    auto pub = local ? std::static_pointer_cast<LiveKitLocalTrackPublication>(
                           local->localPublication(QString::fromStdString(update.track_sid())))
                     : nullptr;
    if (!pub) return;
    // Newer servers say it per codec; the one this track is sent with counts.
    const QString codec = pub->mimeType().section(QLatin1Char('/'), -1);
    const auto* qualities = &update.subscribed_qualities();
    for (const auto& c : update.subscribed_codecs()) {
        // Compares what follows the last slash, without regard to case, so a track of type
        // "video/VP8" matches "vp8" as well as "video/vp8". Without a match the list of the whole
        // update stays in use.
        if (QString::fromStdString(c.codec()).section(QLatin1Char('/'), -1).compare(codec, Qt::CaseInsensitive) == 0)
            qualities = &c.qualities();
    }
    QList<VideoQuality> received;
    for (const auto& q : *qualities) {
        if (!q.enabled()) continue;
        if (q.quality() == livekit::LOW) received.append(VideoQuality::Low);
        else if (q.quality() == livekit::MEDIUM) received.append(VideoQuality::Medium);
        else if (q.quality() == livekit::HIGH) received.append(VideoQuality::High);
    }
    pub->setReceivedQualities(received);
}

// The one loop that answers server offers. For an offer it applies the description, moves
// reassigned receivers to their publications, makes the answer and sends it. The room or the
// subscriber can go during a wait or a signal, so both are checked again before the next step that
// needs them. A failed offer is logged and the loop takes the next one.
QCoro::Task<void> LiveKitRoom::answerSubscriberOffers() {
    QPointer<LiveKitRoom> self(this);
    answering_ = true;
    while (self && !subscriberOffers_.isEmpty()) {
        const QString offer = subscriberOffers_.takeFirst();
        QPointer<PeerTransport> subscriber = subscriber_;
        if (!subscriber) break;
        try {
            co_await subscriber->setRemoteDescription(QStringLiteral("offer"), offer);
            if (!self) break;
            // A new session replaced the connection: its offers are answered next.
            if (!subscriber) continue;
            // At this point the receivers carry the streams of the new offer while publications
            // may still hold them for the old ones. The call emits signals, so a listener may have
            // ended the session when it returns.
            followReassignedSections();
            if (!self) break;
            if (!subscriber) continue;
            const QString answer = co_await subscriber->createAnswer();
            if (!self) break;
            livekit::SignalRequest r;
            r.mutable_answer()->set_type("answer");
            r.mutable_answer()->set_sdp(answer.toStdString());
            signal_->send(r);
        } catch (const MediaError& e) {
            qWarning("[LiveKit] subscriber negotiation failed: %s", e.what());
        }
    }
    if (self) answering_ = false;
}

// Asks the server to accept a track and waits for the TrackInfo it assigns. The operation is
// registered under the cid before the request goes out, so onSignal finds it when the answer
// arrives. It fails after 10 s, or earlier when dropSession rejects it. After the wait it uses
// nothing of the room, which may be gone by then.
QCoro::Task<livekit::TrackInfo> LiveKitRoom::requestPublication(livekit::AddTrackRequest request) {
    const QString cid = QString::fromStdString(request.cid());
    auto op = PendingOperation::create();
    pendingPublications_.insert(cid, op);
    livekit::SignalRequest r;
    *r.mutable_add_track() = request;
    signal_->send(r);
    if (publishedInfo_.contains(cid)) {
        pendingPublications_.remove(cid);
        op->resolve(publishedInfo_.take(cid));
    }
    const QString serialized = co_await op->wait(kPublishTimeout, QStringLiteral("the media server did not accept the track"));
    livekit::TrackInfo info;
    info.ParseFromString(serialized.toStdString());
    co_return info;
}

std::string LiveKitRoom::mungeOffer(std::string sdp) const {
    // Opus's discontinuous transmission is asked for in its format line, per audio section,
    // for the tracks published with it.
    if (dtxTrackIds_.isEmpty()) return sdp;
    // Example: in an audio section whose a=msid line names a listed track, "a=rtpmap:111
    // opus/48000/2" gives the payload type 111, and "a=fmtp:111 minptime=10" becomes "a=fmtp:111
    // minptime=10;usedtx=1". Splitting and joining by the same line ending keeps the other lines
    // as they were.
    QStringList lines = QString::fromStdString(sdp).split(QStringLiteral("\r\n"));
    int sectionStart = -1;
    auto apply = [&](int from, int to) {
        // from is -1 for the lines before the first section, which describe the session as a
        // whole.
        if (from < 0 || !lines[from].startsWith(QLatin1String("m=audio"))) return;
        bool wanted = false;
        QString opusPt;
        for (int i = from; i < to; ++i) {
            if (lines[i].startsWith(QLatin1String("a=msid:"))) {
                const QString trackId = lines[i].section(QLatin1Char(' '), 1, 1);
                wanted = wanted || dtxTrackIds_.contains(trackId);
            }
            if (lines[i].startsWith(QLatin1String("a=rtpmap:")) && lines[i].contains(QLatin1String(" opus/48000")))
                opusPt = lines[i].mid(9).section(QLatin1Char(' '), 0, 0);
        }
        if (!wanted || opusPt.isEmpty()) return;
        for (int i = from; i < to; ++i) {
            // The space after the number keeps payload type 11 from matching a line for 111. A
            // line that already has usedtx is left alone, and a section without a format line for
            // Opus is not changed.
            if (lines[i].startsWith(QStringLiteral("a=fmtp:") + opusPt + QLatin1Char(' ')) && !lines[i].contains(QLatin1String("usedtx")))
                lines[i] += QStringLiteral(";usedtx=1");
        }
    };
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("m="))) {
            // A section ends where the next one begins, so it is handled when the next m= line is
            // met. The call after the loop does the last one.
            apply(sectionStart, i);
            sectionStart = i;
        }
    }
    apply(sectionStart, static_cast<int>(lines.size()));
    return lines.join(QStringLiteral("\r\n")).toStdString();
}

// Returns at once when no negotiation runs. Otherwise it waits for negotiationFinished, which is
// emitted after a failure too, so its return says that the negotiation is over and not how it
// went.
QCoro::Task<void> LiveKitRoom::waitForNegotiation() {
    if (!negotiating_) co_return;
    auto op = PendingOperation::create();
    auto connection = QObject::connect(this, &LiveKitRoom::negotiationFinished, this, [op] { op->resolve(); });
    QPointer<LiveKitRoom> self(this);
    try {
        co_await op->wait(kAnswerTimeout * 2, QStringLiteral("the media server did not answer"));
    } catch (const MediaError&) {
        if (self) QObject::disconnect(connection);
        throw;
    }
    if (self) QObject::disconnect(connection);
}

// Sends the publisher's offer and applies the answer, one negotiation at a time. Example: while
// call A waits for its answer, call B sets renegotiate_ and waits. A applies the answer, finds the
// flag and offers again, now with B's change in it, and the signal at the end lets B return. A
// failure ends the loop even when another round was asked for.
QCoro::Task<void> LiveKitRoom::negotiatePublisher() {
    QPointer<LiveKitRoom> self(this);
    if (negotiating_) {
        // The running negotiation offers once more after its answer; wait for that.
        renegotiate_ = true;
        co_await waitForNegotiation();
        co_return;
    }
    negotiating_ = true;
    std::optional<MediaError> failure;
    do {
        // Cleared before the offer is made, so a change that comes during this round sets it again
        // and gets a round of its own.
        renegotiate_ = false;
        try {
            QPointer<PeerTransport> publisher = publisher_;
            if (!publisher) throw MediaError(QStringLiteral("room not connected"));
            const QString offer = co_await publisher->createOffer(false, [this](std::string s) { return mungeOffer(std::move(s)); });
            if (!self || !publisher) throw MediaError(QStringLiteral("room not connected"));
            // In place before the offer is sent, since onSignal resolves the operation it finds
            // here. The local copy keeps the operation alive for the wait below when dropSession
            // rejects and resets the member.
            publisherAnswer_ = PendingOperation::create();
            auto answerOp = publisherAnswer_;
            livekit::SignalRequest r;
            r.mutable_offer()->set_type("offer");
            r.mutable_offer()->set_sdp(offer.toStdString());
            signal_->send(r);
            const QString answer = co_await answerOp->wait(kAnswerTimeout, QStringLiteral("the media server did not answer"));
            if (!self || !publisher) throw MediaError(QStringLiteral("room not connected"));
            co_await publisher->setRemoteDescription(QStringLiteral("answer"), answer);
            if (!self) throw MediaError(QStringLiteral("room gone"));
            publisherNegotiated_ = true;
        } catch (const MediaError& e) {
            failure = e;
        }
    } while (self && !failure && renegotiate_);
    if (self) {
        // Cleared before the signal, so a waiter that resumes from it and negotiates again starts
        // a new negotiation instead of waiting for this one.
        negotiating_ = false;
        Q_EMIT negotiationFinished();
    }
    if (failure) throw *failure;
}

// Makes the publisher usable: the first call negotiates, a later one waits for a negotiation in
// progress. Then it looks every 20 ms whether the connection is up and the requested data channels
// are open. The 15 s count from the end of the negotiation, and a publisher that is gone fails at
// once.
QCoro::Task<void> LiveKitRoom::ensurePublisherReady(bool needReliable, bool needLossy) {
    QPointer<LiveKitRoom> self(this);
    if (!publisherNegotiated_ && !negotiating_) co_await negotiatePublisher();
    else
        co_await waitForNegotiation();
    const auto deadline = std::chrono::steady_clock::now() + kPeerConnectTimeout;
    auto ready = [&] {
        return publisher_ && publisher_->isConnected() && (!needReliable || publisher_->isDataChannelOpen(true)) &&
               (!needLossy || publisher_->isDataChannelOpen(false));
    };
    while (self && !ready()) {
        if (!publisher_ || std::chrono::steady_clock::now() > deadline)
            throw MediaError(QStringLiteral("could not establish the publisher connection"));
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    if (!self) throw MediaError(QStringLiteral("room gone"));
}

void LiveKitRoom::addLocalPublication(std::shared_ptr<LiveKitLocalTrackPublication> publication, bool dtx) {
    // Done before the next line moves the publication away. mungeOffer reads these ids, so the
    // track has to be listed before the offer that first contains it.
    if (dtx && publication->track()) dtxTrackIds_.insert(publication->track()->id());
    localParticipant()->addPublication(std::move(publication));
}

std::shared_ptr<LiveKitLocalTrackPublication> LiveKitRoom::takeLocalPublication(const QString& sid) {
    auto local = localParticipant();
    if (!local) return nullptr;
    auto pub = std::static_pointer_cast<LiveKitLocalTrackPublication>(local->removePublication(sid));
    if (pub && pub->track()) dtxTrackIds_.remove(pub->track()->id());
    return pub;
}

void LiveKitRoom::announceLocalMute(const std::shared_ptr<TrackPublication>& publication, bool muted) {
    livekit::SignalRequest r;
    r.mutable_mute()->set_sid(publication->sid().toStdString());
    r.mutable_mute()->set_muted(muted);
    signal_->send(r);
    Q_EMIT trackMuteChanged(publication, localParticipant(), muted);
}

void LiveKitRoom::sendTrackSettings(LiveKitRemoteTrackPublication* publication) {
    // Just the sid is kept, in the queue or, during a reconnect, in unsentSettings_. The values
    // are read when the request is written, so several changes in between cost one request with
    // the latest state.
    if (publication->kind() != TrackKind::Video) return;
    if (connectionState() == ConnectionState::Reconnecting) unsentSettings_.insert(publication->sid());
    else queueRequest(queuedSettings_, publication->sid());
}

void LiveKitRoom::writeTrackSettings(LiveKitRemoteTrackPublication* publication) {
    livekit::SignalRequest r;
    auto* settings = r.mutable_track_setting();
    settings->add_track_sids(publication->sid().toStdString());
    settings->set_quality(qualityOf(publication->videoQuality()));
    if (options().adaptiveStream) {
        // An attached track that is shown at no size is sent as disabled. One shown at 640x360 is
        // enabled and sends width 640 and height 360, unless setVideoQuality chose the layer; then
        // the quality goes out without a size. A publication without a track is not disabled, as
        // there is no view size to judge by.
        auto video = publication->videoTrack();
        const QSize shown = video ? video->largestDisplaySize() : QSize();
        settings->set_disabled(video && shown.isEmpty());
        if (!publication->hasExplicitQuality() && !shown.isEmpty()) {
            settings->set_width(static_cast<uint32_t>(shown.width()));
            settings->set_height(static_cast<uint32_t>(shown.height()));
        }
    }
    signal_->send(r);
}

void LiveKitRoom::sendSubscription(LiveKitRemoteTrackPublication* publication) {
    if (connectionState() == ConnectionState::Reconnecting) {
        unsentSubscriptions_.insert(publication->sid());
        return;
    }
    if (isConnected()) queueRequest(queuedSubscriptions_, publication->sid());
}

// Collects the requests of one turn of the event loop. The first sid posts sendQueuedRequests;
// later ones, for either queue, find the flag set and just join their set. A track that is
// subscribed and unsubscribed in the same turn thus gives one request with its final state.
void LiveKitRoom::queueRequest(QSet<QString>& queue, const QString& trackSid) {
    queue.insert(trackSid);
    if (std::exchange(requestsQueued_, true)) return;
    QMetaObject::invokeMethod(this, [this] { sendQueuedRequests(); }, Qt::QueuedConnection);
}

// Each track's state as it is now, subscriptions first: the server takes settings only for a
// track it sends.
void LiveKitRoom::sendQueuedRequests() {
    // Cleared before sending, so a request queued from here on posts a new call. The sets are
    // swapped out before they are walked, which leaves the members free to take new entries
    // meanwhile.
    requestsQueued_ = false;
    for (const QString& sid : std::exchange(queuedSubscriptions_, {})) {
        // The connection may have been lost since the sid was queued; it then moves to the set
        // that flushSubscriptions sends. A publication that is gone by now is skipped.
        if (connectionState() == ConnectionState::Reconnecting) {
            unsentSubscriptions_.insert(sid);
        } else if (isConnected()) {
            if (auto pub = remotePublicationBySid(sid)) requestSubscription(pub->participantSid(), sid, pub->isDesired());
        }
    }
    for (const QString& sid : std::exchange(queuedSettings_, {})) {
        if (connectionState() == ConnectionState::Reconnecting) unsentSettings_.insert(sid);
        else if (auto pub = remotePublicationBySid(sid)) writeTrackSettings(pub.get());
    }
}

void LiveKitRoom::requestSubscription(const QString& participantSid, const QString& trackSid, bool subscribe) {
    livekit::SignalRequest r;
    auto* update = r.mutable_subscription();
    update->add_track_sids(trackSid.toStdString());
    update->set_subscribe(subscribe);
    auto* tracks = update->add_participant_tracks();
    tracks->set_participant_sid(participantSid.toStdString());
    tracks->add_track_sids(trackSid.toStdString());
    signal_->send(r);
}

// Runs in tryResume once the socket is back and again at the end of reconnect(). Taking the sets
// leaves them empty, so the second run sends just what was parked since the first. dropSession
// empties them as well, so nothing parked before a rejoin reaches the new session.
void LiveKitRoom::flushSubscriptions() {
    for (const QString& sid : std::exchange(unsentSubscriptions_, {})) {
        std::shared_ptr<RemoteParticipant> owner;
        if (auto pub = remotePublicationBySid(sid, &owner)) requestSubscription(owner->sid(), sid, pub->isDesired());
    }
    // A resumed session keeps the settings it had: what changed meanwhile is told now.
    for (const QString& sid : std::exchange(unsentSettings_, {})) {
        if (auto pub = remotePublicationBySid(sid)) writeTrackSettings(pub.get());
    }
}

// --- participants -------------------------------------------------------------------------

std::shared_ptr<RemoteParticipant> LiveKitRoom::participantBySid(const QString& sid) const {
    for (const auto& p : remoteParticipants()) {
        if (p->sid() == sid) return p;
    }
    return nullptr;
}

// owner is written when the track is found and left as it was otherwise, so callers start with a
// null pointer. The cast holds because updateParticipant gives remote participants publications of
// this type.
std::shared_ptr<LiveKitRemoteTrackPublication> LiveKitRoom::remotePublicationBySid(
    const QString& trackSid, std::shared_ptr<RemoteParticipant>* owner) const {
    for (const auto& p : remoteParticipants()) {
        if (auto pub = p->publication(trackSid)) {
            if (owner) *owner = p;
            return std::static_pointer_cast<LiveKitRemoteTrackPublication>(pub);
        }
    }
    return nullptr;
}

// Takes in the server's view of the participants, from an update message or, after a rejoin, from
// the join response. This client is recognised by sid or identity and takes just its name and
// metadata from it, so it is not added as a remote participant.
void LiveKitRoom::onParticipantUpdate(const livekit::ParticipantUpdate& update) {
    auto local = localParticipant();
    for (const auto& info : update.participants()) {
        const QString sid = QString::fromStdString(info.sid());
        if (local && (sid == local->sid() || QString::fromStdString(info.identity()) == local->identity())) {
            local->setName(QString::fromStdString(info.name()));
            local->setMetadata(QString::fromStdString(info.metadata()));
            continue;
        }
        // Handled before the version check, so a participant who left is removed whatever version
        // the message has.
        if (info.state() == livekit::ParticipantInfo::DISCONNECTED) {
            removeParticipant(sid);
            continue;
        }
        // Skips what is not newer than what was applied: with version 5 known, 4 and 5 are skipped
        // and 6 is applied. Version 0 counts as not given and is applied.
        if (info.version() != 0 && versions_.contains(sid) && info.version() <= versions_.value(sid)) continue;
        auto participant = participantBySid(sid);
        if (!participant) {
            participant = std::make_shared<RemoteParticipant>();
            participant->setSid(sid);
            participant->setIdentity(QString::fromStdString(info.identity()));
            participant->setName(QString::fromStdString(info.name()));
            addRemoteParticipant(participant);
            Q_EMIT participantConnected(participant);
        }
        updateParticipant(participant, info, true);
    }
}

// Brings one participant in line with the server. info.tracks() is taken as the full list: a new
// sid becomes a publication, a known one is updated, and a publication whose sid is missing is
// unpublished. announce is false at the first join, which keeps trackPublished and
// trackMuteChanged silent.
void LiveKitRoom::updateParticipant(const std::shared_ptr<RemoteParticipant>& participant,
                                    const livekit::ParticipantInfo& info, bool announce) {
    versions_.insert(participant->sid(), info.version());
    participant->setName(QString::fromStdString(info.name()));
    participant->setMetadata(QString::fromStdString(info.metadata()));
    QSet<QString> present;
    for (const auto& t : info.tracks()) {
        const QString trackSid = QString::fromStdString(t.sid());
        if (t.type() != livekit::AUDIO && t.type() != livekit::VIDEO) {
            // Data tracks, or a kind newer than this client: nothing here could play it.
            qInfo("[LiveKit] ignoring track %s of %s: unknown track type %d", qPrintable(trackSid),
                  qPrintable(participant->identity()), static_cast<int>(t.type()));
            continue;
        }
        present.insert(trackSid);
        auto pub = std::static_pointer_cast<LiveKitRemoteTrackPublication>(participant->publication(trackSid));
        if (!pub) {
            pub = std::make_shared<LiveKitRemoteTrackPublication>(this, participant->sid(), infoOf(t));
            pub->setDesiredState(autoSubscribe_);
            participant->addPublication(pub);
            if (announce) Q_EMIT trackPublished(pub, participant);
            // A receiver that came before this update was kept under its track sid; take() gives
            // null when there is none.
            if (auto receiver = pendingReceivers_.take(trackSid)) attachTrack(participant, pub, receiver);
            continue;
        }
        const bool wasMuted = pub->isMuted();
        TrackPublication::Info updated = infoOf(t);
        pub->setInfo(updated);
        pub->setMutedState(updated.muted);
        if (announce && wasMuted != updated.muted) Q_EMIT trackMuteChanged(pub, participant, updated.muted);
    }
    for (const auto& pub : participant->remoteTrackPublications()) {
        if (!present.contains(pub->sid()))
            unpublishRemote(participant, std::static_pointer_cast<LiveKitRemoteTrackPublication>(pub));
    }
}

void LiveKitRoom::unpublishRemote(const std::shared_ptr<RemoteParticipant>& participant,
                                  const std::shared_ptr<LiveKitRemoteTrackPublication>& publication) {
    // Gone before anyone hears of it: a view that asks again on the way out asks for nothing.
    publication->markUnpublished();
    // The local track pointer keeps the media alive for the listeners after the publication has
    // let go of it. Unsubscribed is announced before unpublished, and by the second signal the
    // participant no longer has the publication.
    if (auto track = publication->track()) {
        publication->setTrack(nullptr);
        publication->setReceiver(nullptr);
        Q_EMIT trackUnsubscribed(track, publication, participant);
    }
    participant->removePublication(publication->sid());
    Q_EMIT trackUnpublished(publication, participant);
}

void LiveKitRoom::removeParticipant(const QString& sid) {
    auto participant = participantBySid(sid);
    if (!participant) return;
    for (const auto& pub : participant->remoteTrackPublications())
        unpublishRemote(participant, std::static_pointer_cast<LiveKitRemoteTrackPublication>(pub));
    removeRemoteParticipant(participant->identity());
    versions_.remove(sid);
    // remove() gives the number of entries taken out, so the speaker list is changed and announced
    // just when the participant was speaking.
    if (speakerLevels_.remove(sid) > 0) {
        auto speakers = activeSpeakers();
        speakers.removeIf([&](const auto& p) { return p == participant; });
        setActiveSpeakerList(speakers);
        Q_EMIT activeSpeakersChanged(speakers);
    }
    Q_EMIT participantDisconnected(participant);
}

// An update names the speakers that changed, so the levels are kept between updates. Example: A at
// 0.8 and B at 0.3 give the list A, B; a later message with B inactive leaves A, without naming A
// again. A level whose participant is unknown stays in the map but not in the list.
void LiveKitRoom::onSpeakersChanged(const livekit::SpeakersChanged& update) {
    for (const auto& s : update.speakers()) {
        const QString sid = QString::fromStdString(s.sid());
        if (s.active()) speakerLevels_.insert(sid, s.level());
        else speakerLevels_.remove(sid);
    }
    auto local = localParticipant();
    QList<std::shared_ptr<Participant>> speakers;
    for (auto it = speakerLevels_.cbegin(); it != speakerLevels_.cend(); ++it) {
        std::shared_ptr<Participant> p;
        if (local && it.key() == local->sid()) p = local;
        else p = participantBySid(it.key());
        if (p) speakers.append(p);
    }
    std::sort(speakers.begin(), speakers.end(), [this](const auto& a, const auto& b) {
        return speakerLevels_.value(a->sid()) > speakerLevels_.value(b->sid());
    });
    // For a sid that is not in the map value() gives 0, so those who stopped speaking are reset
    // here too.
    if (local) local->setSpeakingState(speakerLevels_.contains(local->sid()), speakerLevels_.value(local->sid()));
    for (const auto& p : remoteParticipants()) p->setSpeakingState(speakerLevels_.contains(p->sid()), speakerLevels_.value(p->sid()));
    setActiveSpeakerList(speakers);
    Q_EMIT activeSpeakersChanged(speakers);
}

// --- media --------------------------------------------------------------------------------

void LiveKitRoom::onRemoteTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) {
    auto receiver = transceiver->receiver();
    auto track = receiver->track();
    if (!track) return;
    const auto streams = receiver->stream_ids();
    auto [participantSid, trackSid] = unpackStreamId(streams.empty() ? std::string() : streams.front(), track->id());
    std::shared_ptr<RemoteParticipant> owner;
    auto pub = remotePublicationBySid(trackSid, &owner);
    if (!pub) {
        // The track came before the participant update that announces it.
        pendingReceivers_.insert(trackSid, receiver);
        return;
    }
    attachTrack(owner, pub, receiver);
}

// Wraps a receiver's track in a MediaTrack and gives it to the publication. It is called when a
// track arrives, when the publication for a waiting receiver appears, and when a section changes
// hands. The same receiver coming a second time changes nothing, so the track is not announced
// twice.
void LiveKitRoom::attachTrack(const std::shared_ptr<RemoteParticipant>& participant,
                              const std::shared_ptr<LiveKitRemoteTrackPublication>& publication,
                              rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) {
    if (publication->isSubscribed() && publication->receiver() == receiver) return;
    std::shared_ptr<MediaTrack> track;
    auto rtcTrack = receiver->track();
    if (rtcTrack->kind() == webrtc::MediaStreamTrackInterface::kVideoKind) {
        auto video = std::make_shared<LiveKitRemoteVideoTrack>(
            publication->source(), rtc::scoped_refptr<webrtc::VideoTrackInterface>(static_cast<webrtc::VideoTrackInterface*>(rtcTrack.get())));
        QPointer<LiveKitRoom> self(this);
        std::weak_ptr<LiveKitRemoteTrackPublication> weak = publication;
        // The publication holds the track and the track holds this handler, so a shared_ptr here
        // would close a circle that keeps the publication alive. The weak pointer avoids that, and
        // the QPointer covers a track that outlives the room.
        video->setViewsChangedHandler([self, weak] {
            if (auto pub = weak.lock(); pub && self) self->sendTrackSettings(pub.get());
        });
        track = video;
    } else {
        track = std::make_shared<LiveKitRemoteAudioTrack>(
            publication->source(), rtc::scoped_refptr<webrtc::AudioTrackInterface>(static_cast<webrtc::AudioTrackInterface*>(rtcTrack.get())));
    }
    track->setSid(publication->sid());
    track->setName(publication->name());
    track->setMutedState(publication->isMuted());
    publication->setReceiver(receiver);
    publication->setTrack(track);
    // Asked for once the track is in place, because writeTrackSettings reads its view size: with
    // adaptive stream a track whose size is empty is sent as disabled, until a change of its views
    // asks again.
    sendTrackSettings(publication.get());
    Q_EMIT trackSubscribed(track, publication, participant);
}

void LiveKitRoom::onRemoteTrackRemoved(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) {
    // A receiver may go while it still waits for its publication; left in the map, it would be
    // attached when the publication appears.
    for (auto it = pendingReceivers_.begin(); it != pendingReceivers_.end();) {
        it = it.value() == receiver ? pendingReceivers_.erase(it) : std::next(it);
    }
    for (const auto& participant : remoteParticipants()) {
        for (const auto& p : participant->remoteTrackPublications()) {
            auto pub = std::static_pointer_cast<LiveKitRemoteTrackPublication>(p);
            if (pub->receiver() != receiver) continue;
            detachTrack(participant, pub);
            return;
        }
    }
}

// Takes the media from the publication but leaves the publication with its participant, so the
// track can be received again; unpublishRemote removes both. The track is cleared before the
// signal, which is skipped when there was none.
void LiveKitRoom::detachTrack(const std::shared_ptr<RemoteParticipant>& participant,
                              const std::shared_ptr<LiveKitRemoteTrackPublication>& publication) {
    auto track = publication->track();
    publication->setTrack(nullptr);
    publication->setReceiver(nullptr);
    if (track) Q_EMIT trackUnsubscribed(track, publication, participant);
}

// Example: section 1 carried TR_a and section 2 TR_b, and an offer exchanges them. The first pass
// finds both holders outdated and detaches both. The second gives section 1's receiver to TR_b and
// section 2's to TR_a. In a single pass TR_b would still be subscribed through section 2 when
// section 1 came up, and would be skipped.
void LiveKitRoom::followReassignedSections() {
    // libwebrtc announces a section's track only when the section starts or stops receiving. A
    // server may hand a section whose track it took out to another track before this client
    // answered the removal (pion reuses a section that is not yet sending): the section goes on
    // receiving, under the other track's stream, and nothing is announced. Its receiver changes
    // hands here, and the track it carried before is no longer received through it.
    QPointer<LiveKitRoom> self(this);
    QPointer<PeerTransport> subscriber = subscriber_;
    if (!subscriber || !subscriber->pc()) return;
    // The room's listeners may leave it, or end its session, from the announcements below.
    auto gone = [&] { return !self || !subscriber || subscriber_ != subscriber; };
    // What each receiving section carries now, read in one call on libwebrtc's signalling thread.
    struct Receiving {
        rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver;
        QString trackSid;
    };
    std::vector<Receiving> sections;
    webrtc::PeerConnectionInterface* pc = subscriber->pc();
    // The call blocks until the lambda has run, so it may fill the local vector by reference. The
    // lambda uses no member of the room, since it runs on the signalling thread.
    context_->signalingThread()->BlockingCall([pc, &sections] {
        using Direction = webrtc::RtpTransceiverDirection;
        for (const auto& transceiver : pc->GetTransceivers()) {
            const auto fired = transceiver->fired_direction();
            if (!fired || (*fired != Direction::kRecvOnly && *fired != Direction::kSendRecv)) continue;
            auto receiver = transceiver->receiver();
            if (!receiver || !receiver->track()) continue;
            const auto streams = receiver->stream_ids();
            QString trackSid =
                unpackStreamId(streams.empty() ? std::string() : streams.front(), receiver->track()->id()).second;
            sections.push_back({std::move(receiver), std::move(trackSid)});
        }
    });
    // Every section that changed hands lets its old track go first: in an offer that exchanges two
    // sections, each track is then free for the section that carries it now.
    std::vector<const Receiving*> changed;
    for (const auto& section : sections) {
        std::shared_ptr<RemoteParticipant> holderOwner;
        std::shared_ptr<LiveKitRemoteTrackPublication> holder;
        for (const auto& participant : remoteParticipants()) {
            for (const auto& p : participant->remoteTrackPublications()) {
                if (std::static_pointer_cast<LiveKitRemoteTrackPublication>(p)->receiver() != section.receiver) continue;
                holder = std::static_pointer_cast<LiveKitRemoteTrackPublication>(p);
                holderOwner = participant;
            }
        }
        if (holder && holder->sid() == section.trackSid) continue;
        // The pointers stay valid through both passes because sections no longer grows.
        changed.push_back(&section);
        if (holder) {
            detachTrack(holderOwner, holder);
            if (gone()) return;
        }
    }
    for (const Receiving* section : changed) {
        const auto& [receiver, trackSid] = *section;
        for (auto it = pendingReceivers_.begin(); it != pendingReceivers_.end();) {
            // Forgets the receiver under its former sid, so a late participant update for that
            // track does not attach a receiver that now carries another.
            it = it.value() == receiver && it.key() != trackSid ? pendingReceivers_.erase(it) : std::next(it);
        }
        std::shared_ptr<RemoteParticipant> owner;
        auto target = remotePublicationBySid(trackSid, &owner);
        if (!target) {
            // Announced by a participant update still to come.
            pendingReceivers_.insert(trackSid, receiver);
            continue;
        }
        // A track that still plays through another section keeps it.
        if (target->isSubscribed()) continue;
        attachTrack(owner, target, receiver);
        if (gone()) return;
    }
}

void LiveKitRoom::onData(const QByteArray& bytes, bool reliable) {
    // Data that cannot be parsed is dropped. The sender is looked up by identity or, when the
    // packet has none, by sid, and the identity is then filled in from the participant. An unknown
    // sender gives a null participant, and the data is still delivered.
    auto data = parseReceivedData(bytes, reliable);
    if (!data) return;
    QString identity = data->senderIdentity;
    auto sender = identity.isEmpty() ? participantBySid(data->senderSid) : remoteParticipant(identity);
    if (sender && identity.isEmpty()) identity = sender->identity();
    Q_EMIT dataReceived(data->payload, data->topic, sender, identity, data->reliable);
}

// --- losing the connection ----------------------------------------------------------------

namespace {

// What a leave asks of this client; a server older than the action field says whether it may
// come back.
livekit::LeaveRequest::Action actionOf(const livekit::LeaveRequest& leave) {
    // A field that the server did not send reads as DISCONNECT, the enum's default, so that value
    // alone does not settle it: with can_reconnect set it becomes RECONNECT, otherwise it stays
    // DISCONNECT.
    if (leave.action() != livekit::LeaveRequest::DISCONNECT) return leave.action();
    return leave.can_reconnect() ? livekit::LeaveRequest::RECONNECT : livekit::LeaveRequest::DISCONNECT;
}

}  // namespace

// Handles a leave that comes during the session: resume it, join anew, or end it. A leave that
// answers a join or a resume does not come this way; doConnect, tryResume and rejoin read it from
// the first response.
void LiveKitRoom::onServerLeave(const livekit::LeaveRequest& leave) {
    switch (actionOf(leave)) {
    case livekit::LeaveRequest::RESUME:
        onConnectionLost(QStringLiteral("the server asked to resume"));
        return;
    case livekit::LeaveRequest::RECONNECT:
        onConnectionLost(QStringLiteral("the server asked to join again"), true);
        return;
    default: break;
    }
    finish(reasonOf(leave.reason()));
}

// The pause between two reconnect attempts, which ends early when the session ends: a program
// that leaves while a reconnect waits finds nothing of it left after one turn of its event loop.
QCoro::Task<void> LiveKitRoom::pauseBeforeReconnect(std::chrono::milliseconds pause) {
    // Running out of time is the normal end here and comes as a MediaError, which is swallowed;
    // connectCancelled resolves the operation early. Both look the same to the caller, so
    // reconnect() checks the generation afterwards.
    auto op = PendingOperation::create();
    auto ended = QObject::connect(this, &LiveKitRoom::connectCancelled, op.get(), [op] { op->resolve(); });
    QPointer<LiveKitRoom> self(this);
    try {
        co_await op->wait(pause, QString());
    } catch (const MediaError&) {
        // The pause ran out: the next attempt follows.
    }
    if (self) QObject::disconnect(ended);
}

void LiveKitRoom::onConnectionLost(const QString& reason, bool fullRejoin) {
    // One loss can be reported several times, by the socket, by either transport and by a leave.
    // The first report starts the reconnect, and resuming_ and the state keep the others out.
    // Failures during connect() are handled there.
    if (connecting_ || resuming_ || connectionState() != ConnectionState::Connected) return;
    qInfo("[LiveKit] connection lost: %s", qPrintable(reason));
    // Nothing more of this socket counts: the reconnect opens the next one.
    signal_->close();
    reconnect(fullRejoin);
}

// Tries up to five times to get the session back, by a resume or, with fullRejoin, by a new join.
// An attempt ends in one of three ways: nullopt is success, a leave is the server's refusal and
// says what to do next, and an exception makes the next attempt a new join. resuming_ stays set
// meanwhile, so further loss reports start no second loop.
QCoro::Task<void> LiveKitRoom::reconnect(bool fullRejoin) {
    QPointer<LiveKitRoom> self(this);
    resuming_ = true;
    const int generation = generation_;
    setConnectionState(ConnectionState::Reconnecting);
    Q_EMIT reconnecting();
    bool done = false;
    bool wait = true;
    for (int attempt = 0; attempt < kReconnectAttempts && !done; ++attempt) {
        // A listener of the signals above, or of the last attempt's, may have left the room or
        // let it go: nothing then waits on it.
        if (!self || generation != generation_) co_return;
        // The pauses are 0.5, 1, 2, 4 and 4 s for attempts 0 to 4; min(attempt, 3) stops the
        // doubling.
        if (wait) co_await pauseBeforeReconnect(kReconnectBackoff * (1 << std::min(attempt, 3)));
        if (!self || generation != generation_) co_return;
        wait = true;
        std::optional<livekit::LeaveRequest> refused;
        try {
            if (fullRejoin) refused = co_await rejoin();
            else refused = co_await tryResume();
        } catch (const MediaError& e) {
            if (!self || generation != generation_) co_return;
            qInfo("[LiveKit] %s failed: %s", fullRejoin ? "joining again" : "resuming", e.what());
            // As the LiveKit clients do: a session that could not be resumed is joined anew.
            fullRejoin = true;
            continue;
        }
        if (!self || generation != generation_) co_return;
        if (!refused) {
            done = true;
            break;
        }
        const auto action = actionOf(*refused);
        if (action == livekit::LeaveRequest::DISCONNECT) {
            finish(reasonOf(refused->reason()));
            co_return;
        }
        qInfo("[LiveKit] the server answered the %s with %s: %s", fullRejoin ? "join" : "resume",
              livekit::DisconnectReason_Name(refused->reason()).c_str(),
              action == livekit::LeaveRequest::RECONNECT ? "joining again" : "resuming");
        // A refused resume is followed by the new join at once: the server said what it wants.
        const bool wasRejoin = fullRejoin;
        fullRejoin = action == livekit::LeaveRequest::RECONNECT;
        // Example: a resume answered with RECONNECT gives wasRejoin false and fullRejoin true, so
        // the join follows without a pause. A join refused with RECONNECT, or an attempt answered
        // with RESUME, is followed by a pause. An attempt made without a pause still counts toward
        // the five.
        wait = wasRejoin || !fullRejoin;
    }
    if (!self || generation != generation_) co_return;
    resuming_ = false;
    if (!done) {
        // The last attempt's join may have been answered: the server hears that the client gave up.
        signal_->leave();
        finish(DisconnectReason::SignalClosed);
        co_return;
    }
    // The state is still Reconnecting here, so changes made up to now are in the parked sets.
    // After the switch to Connected below, new ones go through the queues.
    flushSubscriptions();
    // A mute or unmute made while away was not told: the server hears each track's state now.
    for (const auto& pub : localParticipant()->localTrackPublications()) {
        livekit::SignalRequest r;
        r.mutable_mute()->set_sid(pub->sid().toStdString());
        r.mutable_mute()->set_muted(pub->isMuted());
        signal_->send(r);
    }
    const bool renegotiate = std::exchange(publisherChangedWhileAway_, false);
    setConnectionState(ConnectionState::Connected);
    Q_EMIT reconnected();
    if (!renegotiate || !self || generation != generation_) co_return;
    try {
        // A failure here is logged and does not undo the reconnect, which has already been
        // announced.
        co_await negotiatePublisher();
    } catch (const MediaError& e) {
        qWarning("[LiveKit] the publications taken out while away were not negotiated: %s", e.what());
    }
}

// Reopens the signal socket for the session the server still holds and keeps both transports. It
// returns nullopt when the session goes on and the leave when the server refuses, and throws when
// the attempt fails or is cancelled.
QCoro::Task<std::optional<livekit::LeaveRequest>> LiveKitRoom::tryResume() {
    QPointer<LiveKitRoom> self(this);
    const int generation = generation_;
    auto gone = [&] { return !self || generation != generation_; };
    SignalClient::JoinParams params = joinParams();
    params.resumeParticipantSid = localParticipant()->sid();
    const auto first = co_await signal_->connect(url_, token_, params, kJoinTimeout);
    if (gone()) throw MediaError(QStringLiteral("reconnect cancelled"));
    if (first.has_leave()) co_return first.leave();
    if (!first.has_reconnect()) throw MediaError(QStringLiteral("the media server did not resume the session"));
    signal_->startPing(pingInterval_, pingTimeout_);
    // The server kept the session's subscriptions; what this client chose meanwhile is asked now,
    // before what happened meanwhile is read.
    flushSubscriptions();
    signal_->releaseMessages();
    // A publisher that is still connected outlived the socket and needs no offer, and one that was
    // not negotiated yet has nothing to restore. As in negotiatePublisher, the operation is in
    // place before the offer is sent.
    if (publisherNegotiated_ && publisher_ && !publisher_->isConnected()) {
        const QString offer = co_await publisher_->createOffer(true, [this](std::string s) { return mungeOffer(std::move(s)); });
        if (gone() || !publisher_) throw MediaError(QStringLiteral("reconnect cancelled"));
        livekit::SignalRequest r;
        r.mutable_offer()->set_type("offer");
        r.mutable_offer()->set_sdp(offer.toStdString());
        publisherAnswer_ = PendingOperation::create();
        auto op = publisherAnswer_;
        signal_->send(r);
        const QString answer = co_await op->wait(kAnswerTimeout, QStringLiteral("no answer after resuming"));
        if (gone() || !publisher_) throw MediaError(QStringLiteral("reconnect cancelled"));
        co_await publisher_->setRemoteDescription(QStringLiteral("answer"), answer);
    }
    co_return std::nullopt;
}

// Joins again as a new session while the app keeps its objects. Remote publications stay, without
// tracks, until applyRejoin compares them with the new join response, and the local ones are
// published again on the new publisher. Signals are emitted along the way, so the generation is
// checked after them as well as after the waits. The result reads as in tryResume.
QCoro::Task<std::optional<livekit::LeaveRequest>> LiveKitRoom::rejoin() {
    QPointer<LiveKitRoom> self(this);
    const int generation = generation_;
    auto gone = [&] { return !self || generation != generation_; };
    // The old connections go; what came over them is no longer received.
    dropSession();
    for (const auto& participant : remoteParticipants()) {
        for (const auto& p : participant->remoteTrackPublications()) {
            auto pub = std::static_pointer_cast<LiveKitRemoteTrackPublication>(p);
            auto track = pub->track();
            pub->setTrack(nullptr);
            pub->setReceiver(nullptr);
            if (track) Q_EMIT trackUnsubscribed(track, pub, participant);
            if (gone()) throw MediaError(QStringLiteral("reconnect cancelled"));
        }
    }
    // dropSession emptied the levels but not the list of active speakers, which the app still
    // sees. It is cleared and announced here if it held someone.
    if (!speakerLevels_.isEmpty() || !activeSpeakers().isEmpty()) {
        speakerLevels_.clear();
        setActiveSpeakerList({});
        Q_EMIT activeSpeakersChanged({});
        if (gone()) throw MediaError(QStringLiteral("reconnect cancelled"));
    }

    const auto first = co_await signal_->connect(url_, token_, joinParams(), kJoinTimeout);
    if (gone()) throw MediaError(QStringLiteral("reconnect cancelled"));
    if (first.has_leave()) co_return first.leave();
    if (!first.has_join()) throw MediaError(QStringLiteral("the media server sent no join response"));
    const livekit::JoinResponse& join = first.join();
    createTransports(join);
    applyRejoin(join);
    if (gone()) throw MediaError(QStringLiteral("reconnect cancelled"));
    pingInterval_ = join.ping_interval();
    pingTimeout_ = join.ping_timeout();
    signal_->startPing(pingInterval_, pingTimeout_);
    signal_->releaseMessages();
    // The local tracks are published again once this wait is over. That step is part of the
    // attempt: if it throws a MediaError, reconnect() counts the attempt as failed.
    co_await waitForSubscriber(generation);
    if (gone()) throw MediaError(QStringLiteral("reconnect cancelled"));
    co_await std::static_pointer_cast<LiveKitLocalParticipant>(localParticipant())->republish();
    if (gone()) throw MediaError(QStringLiteral("reconnect cancelled"));
    co_return std::nullopt;
}

void LiveKitRoom::applyRejoin(const livekit::JoinResponse& join) {
    // The room's listeners may leave it from any of the signals below.
    QPointer<LiveKitRoom> self(this);
    const int generation = generation_;
    auto gone = [&] { return !self || generation != generation_; };
    setRoomInfo(QString::fromStdString(join.room().name()), QString::fromStdString(join.room().sid()));
    // The same local participant under its new sid: the app holds it and its publications.
    auto local = localParticipant();
    local->setSid(QString::fromStdString(join.participant().sid()));
    local->setName(QString::fromStdString(join.participant().name()));
    local->setMetadata(QString::fromStdString(join.participant().metadata()));
    // Versions kept from the old session would make onParticipantUpdate skip entries that are not
    // newer, and their publications would not be compared.
    versions_.clear();
    QSet<QString> present;
    for (const auto& info : join.other_participants()) present.insert(QString::fromStdString(info.sid()));
    for (const auto& participant : remoteParticipants()) {
        // Who left, or came back under another sid, is removed before the new list is applied.
        // Example: identity X was PA_1 and is now PA_2. PA_1 goes, then PA_2 is announced as new.
        // The other way round would not do, since removal goes by identity, which both share.
        if (!present.contains(participant->sid())) removeParticipant(participant->sid());
        if (gone()) return;
    }
    // Those still here keep their objects; what they publish now is matched to what was known.
    livekit::ParticipantUpdate update;
    *update.mutable_participants() = join.other_participants();
    onParticipantUpdate(update);
    if (gone()) return;
    // The new session starts from the server's default; what this client chose is asked again.
    unsentSubscriptions_.clear();
    for (const auto& participant : remoteParticipants()) {
        for (const auto& p : participant->remoteTrackPublications()) {
            // Example: with autoSubscribe_ true, a publication the app had turned off is
            // unsubscribed again, and one that is still wanted needs no request. Publications made
            // by the update above start at the default, so they send nothing unless a listener
            // changed them.
            if (p->isDesired() != autoSubscribe_) requestSubscription(participant->sid(), p->sid(), p->isDesired());
        }
    }
}

}  // namespace engine::media
