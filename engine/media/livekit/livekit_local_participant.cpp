/*
 * Publishing turns a local track and its options into a recipe, which is a server request plus
 * transceiver settings. send asks the server for a track id and adds the transceiver, then
 * finishPublication registers the result with the room and negotiates. The recipe is kept on the
 * publication so that republish can run send again on a new publisher connection. These are
 * coroutines, and the room can vanish or lose its publisher at each co_await, so they hold it in a
 * QPointer and check it again before going on.
 */
#include "engine/media/livekit/livekit_local_participant.h"

#include "engine/media/livekit/livekit_local_audio_track.h"
#include "engine/media/livekit/livekit_local_track_publication.h"
#include "engine/media/livekit/livekit_local_video_track.h"
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/livekit/livekit_room.h"
#include "engine/media/livekit/peer_transport.h"
#include "engine/media/livekit/webrtc_context.h"
#include "engine/media/media_error.h"

#include <absl/strings/match.h>

#include <algorithm>

namespace engine::media {

namespace {

// LiveKit's default lower layers of a camera: 180p and 360p.
constexpr int kLowWidth = 320;
constexpr int kLowBitrate = 160'000;
constexpr int kLowFramerate = 15;
constexpr int kMediumWidth = 640;
constexpr int kMediumBitrate = 450'000;
constexpr int kMediumFramerate = 20;

// One simulcast encoding. scale is the divisor applied to the captured size, so 1.0 sends it whole
// and 2.0 halves both sides; bitrate is in bits per second.
struct Layer {
    const char* rid;
    livekit::VideoQuality quality;
    double scale;
    int bitrate;
    int framerate;
};

livekit::TrackSource sourceOf(TrackSource s) {
    switch (s) {
    case TrackSource::Camera: return livekit::CAMERA;
    case TrackSource::Microphone: return livekit::MICROPHONE;
    case TrackSource::ScreenShare: return livekit::SCREEN_SHARE;
    case TrackSource::ScreenShareAudio: return livekit::SCREEN_SHARE_AUDIO;
    case TrackSource::Unknown: break;
    }
    return livekit::UNKNOWN;
}

// The layers to send, lowest first: given ones, else LiveKit's defaults for the size.
std::vector<Layer> layersFor(const LocalVideoTrack& track, const VideoPublishOptions& options) {
    const auto format = track.captureFormat();
    const bool screen = track.source() == TrackSource::ScreenShare;
    std::optional<VideoEncoding> top = screen ? options.screenShareEncoding : options.encoding;
    // An encoding without a positive bitrate counts as not given, and the default for the kind of
    // source applies.
    const int topBitrate = top && top->maxBitrate > 0 ? top->maxBitrate
                           : screen                   ? kDefaultScreenShareMaxBitrate
                                                      : kDefaultCameraMaxBitrate;
    // Without a requested rate, the top layer runs at the rate of capture.
    const int topFramerate = top && top->maxFramerate > 0 ? top->maxFramerate : format.frameRate;
    Layer full{"f", livekit::HIGH, 1.0, topBitrate, topFramerate};
    if (!options.simulcast) return {full};
    const auto& custom = screen ? options.screenShareSimulcastLayers : options.simulcastLayers;
    std::vector<Layer> out;
    if (!custom.isEmpty()) {
        static const char* rids[] = {"q", "h"};
        static const livekit::VideoQuality qualities[] = {livekit::LOW, livekit::MEDIUM};
        // At most two custom layers are used, in the order given: the first becomes LOW and the
        // second MEDIUM whatever their sizes, so callers must list the smaller one first.
        for (int i = 0; i < std::min<int>(2, custom.size()); ++i) {
            const auto& l = custom[i];
            // The scale comes from the widths alone: a 1280-wide capture with a 320-wide layer
            // gives 4.0. The outer max stops a layer wider than the capture from being scaled up,
            // and the inner one avoids dividing by zero.
            out.push_back({rids[i], qualities[i], std::max(1.0, double(format.width) / std::max(1, l.width)),
                           l.encoding.maxBitrate, l.encoding.maxFramerate > 0 ? l.encoding.maxFramerate : topFramerate});
        }
    } else if (screen) {
        // The lower screen layer has half the width and height, a quarter of the bitrate and at
        // most 3 frames per second.
        out.push_back({"q", livekit::LOW, 2.0, topBitrate / 4, std::min(topFramerate, 3)});
    } else {
        // A lower layer is added only where it is clearly smaller than the capture: q from a width
        // of 640, h from 960. So 1280 gives q at 4.0 and h at 2.0, 800 gives only q at 2.5, and
        // 480 gives the full layer alone.
        if (format.width >= kLowWidth * 2) out.push_back({"q", livekit::LOW, double(format.width) / kLowWidth, kLowBitrate, kLowFramerate});
        if (format.width >= kMediumWidth * 3 / 2)
            out.push_back({"h", livekit::MEDIUM, double(format.width) / kMediumWidth, kMediumBitrate, kMediumFramerate});
        if (out.size() == 2) {
            // LiveKit names two lower layers q and h; with one it is q.
        } else if (out.size() == 1) {
            out[0].rid = "q";
        }
    }
    out.push_back(full);
    return out;
}

// What every publication request says of its track.
livekit::AddTrackRequest trackRequest(const MediaTrack& track, const QString& name, livekit::TrackType type) {
    livekit::AddTrackRequest request;
    // The client-side id of the track, the same id under which libwebrtc knows it.
    request.set_cid(track.id().toStdString());
    request.set_name((name.isEmpty() ? trackSourceName(track.source()) : name).toStdString());
    request.set_type(type);
    request.set_source(sourceOf(track.source()));
    request.set_muted(track.isMuted());
    return request;
}

// The sid and name are the server's, while source and mute state come from the local track, which
// may have changed while the request was under way.
TrackPublication::Info publicationInfo(const livekit::TrackInfo& info, const MediaTrack& track, TrackKind kind) {
    TrackPublication::Info out;
    out.sid = QString::fromStdString(info.sid());
    out.name = QString::fromStdString(info.name());
    out.kind = kind;
    out.source = track.source();
    out.muted = track.isMuted();
    return out;
}

void preferCodec(webrtc::PeerConnectionFactoryInterface* factory, webrtc::RtpTransceiverInterface* transceiver,
                 const std::string& name) {
    auto caps = factory->GetRtpSenderCapabilities(cricket::MEDIA_TYPE_VIDEO).codecs;
    // Matching codecs move to the front and both groups keep their order, so the others remain as
    // fallbacks. If none matches, the list is unchanged.
    std::stable_partition(caps.begin(), caps.end(), [&](const webrtc::RtpCodecCapability& c) {
        return absl::EqualsIgnoreCase(c.name, name);
    });
    transceiver->SetCodecPreferences(caps);
}

}  // namespace

LiveKitRoom* LiveKitLocalParticipant::connectedRoom() const {
    if (!room_ || !room_->isConnected() || !room_->publisher()) throw MediaError(QStringLiteral("room not connected"));
    return room_;
}

MediaEngine* LiveKitLocalParticipant::mediaEngine() const {
    if (!room_) throw MediaError(QStringLiteral("room gone"));
    return room_->engine();
}

// A room that is gone yields default options, where mediaEngine throws.
RoomOptions LiveKitLocalParticipant::roomOptions() const { return room_ ? room_->options() : RoomOptions{}; }

void LiveKitLocalParticipant::ensureConnected() const { connectedRoom(); }

void LiveKitLocalParticipant::ensureNotPublished(const MediaTrack& track) const {
    // A sid left over from an earlier publication does not block publishing again; only one that
    // still names a current publication does.
    if (!track.sid().isEmpty() && publication(track.sid())) throw MediaError(QStringLiteral("track already published"));
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> LiveKitLocalParticipant::finishPublication(
    LiveKitRoom* room, std::shared_ptr<LiveKitLocalTrackPublication> publication, std::shared_ptr<MediaTrack> track,
    bool dtx) {
    QPointer<LiveKitRoom> guard(room);
    // The publication and the track must know each other before the room lists the publication,
    // since adding it makes it visible to others.
    publication->setTrack(track);
    track->setSid(publication->sid());
    track->setName(publication->name());
    room->addLocalPublication(publication, dtx);
    co_await room->negotiatePublisher();
    if (!guard) throw MediaError(QStringLiteral("room gone"));
    // Announced only after negotiation, so listeners are not told of a publication whose
    // negotiation threw.
    Q_EMIT guard->localTrackPublished(publication);
    std::shared_ptr<LocalTrackPublication> out = publication;
    co_return out;
}

QCoro::Task<std::pair<livekit::TrackInfo, rtc::scoped_refptr<webrtc::RtpTransceiverInterface>>>
LiveKitLocalParticipant::send(LiveKitRoom* room, LiveKitLocalTrackPublication::Recipe recipe,
                              std::shared_ptr<MediaTrack> track) {
    QPointer<LiveKitRoom> guard(room);
    // The recipe may date from an earlier publication, and the track may have been muted or
    // unmuted since. recipe is a copy, so the stored one is untouched.
    recipe.request.set_muted(track->isMuted());
    const livekit::TrackInfo info = co_await room->requestPublication(recipe.request);
    // The wait for the server may have outlasted the room or its publisher connection.
    if (!guard || !guard->publisher()) throw MediaError(QStringLiteral("room not connected"));
    auto video = std::dynamic_pointer_cast<LiveKitLocalVideoTrack>(track);
    auto audio = std::dynamic_pointer_cast<LiveKitLocalAudioTrack>(track);
    rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> rtcTrack;
    if (video) rtcTrack = video->rtcTrack();
    else if (audio) rtcTrack = audio->rtcTrack();
    else throw MediaError(QStringLiteral("not a track of this media engine"));
    auto added = room->publisher()->pc()->AddTransceiver(rtcTrack, recipe.init);
    if (!added.ok()) throw MediaError(QString::fromStdString(added.error().message()));
    auto transceiver = added.MoveValue();
    if (video) {
        // Preferences take effect in the next offer, so they are set before the caller negotiates.
        preferCodec(room->context()->factory(), transceiver.get(), recipe.codec);
        if (track->source() == TrackSource::ScreenShare) {
            auto params = transceiver->sender()->GetParameters();
            // When bandwidth or CPU runs short, a shared screen loses frame rate rather than
            // sharpness, which keeps text readable.
            params.degradation_preference = webrtc::DegradationPreference::MAINTAIN_RESOLUTION;
            transceiver->sender()->SetParameters(params);
        }
    } else {
        audio->attachSender(transceiver->sender());
        // A stopped microphone is published without its track, so that capture does not start. The
        // sender is attached all the same, and restart gives it the track later.
        if (audio->isStopped()) transceiver->sender()->SetTrack(nullptr);
    }
    co_return std::pair{info, transceiver};
}

QCoro::Task<void> LiveKitLocalParticipant::republish() {
    QPointer<LiveKitRoom> room = room_;
    // A copy of the list, because publications can be removed during the waits inside the loop.
    const auto publications = localTrackPublications();
    if (publications.isEmpty()) co_return;
    for (const auto& p : publications) {
        if (!room || !room->publisher()) throw MediaError(QStringLiteral("room not connected"));
        auto pub = std::static_pointer_cast<LiveKitLocalTrackPublication>(p);
        auto track = pub->track();
        // One unpublished meanwhile stays so.
        if (!track || !publication(pub->sid())) continue;
        // The old sender belongs to the earlier connection; left attached, it would still be
        // handed the track by restart.
        if (auto audio = std::dynamic_pointer_cast<LiveKitLocalAudioTrack>(track)) audio->detachSender(pub->sender());
        // Kept to find out after the wait whether the publication is still listed.
        const QString oldSid = pub->sid();
        auto [info, transceiver] = co_await send(room, pub->recipe(), track);
        if (!room) throw MediaError(QStringLiteral("room gone"));
        if (!publication(oldSid)) {
            // Taken out while the server was asked: it is not sent after all.
            if (auto audio = std::dynamic_pointer_cast<LiveKitLocalAudioTrack>(track)) audio->detachSender(transceiver->sender());
            if (room->publisher()) room->publisher()->pc()->RemoveTrackOrError(transceiver->sender());
            continue;
        }
        // The same publication object stays, so that whoever holds it keeps it.
        TrackPublication::Info renewed = pub->info();
        // Only the sid is renewed; name, dimensions and the other details carry over.
        renewed.sid = QString::fromStdString(info.sid());
        pub->setInfo(renewed);
        pub->setSender(transceiver->sender());
        track->setSid(renewed.sid);
    }
    // One negotiation covers all the transceivers added in the loop.
    co_await room->negotiatePublisher();
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> LiveKitLocalParticipant::publishVideoTrack(
    std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options) {
    LiveKitRoom* room = connectedRoom();
    auto lk = std::dynamic_pointer_cast<LiveKitLocalVideoTrack>(track);
    if (!lk) throw MediaError(QStringLiteral("not a track of this media engine"));
    ensureNotPublished(*track);

    const auto layers = layersFor(*track, options);
    const auto format = track->captureFormat();
    livekit::AddTrackRequest request = trackRequest(*track, options.name, livekit::VIDEO);
    request.set_width(static_cast<uint32_t>(format.width));
    request.set_height(static_cast<uint32_t>(format.height));
    // Layers are listed to the server only for simulcast. A 1280x720 capture with a scale of 4.0
    // is announced as 320x180.
    if (layers.size() > 1) {
        for (const Layer& l : layers) {
            auto* layer = request.add_layers();
            layer->set_quality(l.quality);
            layer->set_width(static_cast<uint32_t>(format.width / l.scale));
            layer->set_height(static_cast<uint32_t>(format.height / l.scale));
            layer->set_bitrate(static_cast<uint32_t>(l.bitrate));
        }
    }
    LiveKitLocalTrackPublication::Recipe recipe;
    recipe.request = request;
    recipe.init.direction = webrtc::RtpTransceiverDirection::kSendOnly;
    recipe.init.stream_ids = {track->id().toStdString()};
    for (const Layer& l : layers) {
        webrtc::RtpEncodingParameters encoding;
        // A lone encoding goes without a rid, since rids serve to tell simulcast layers apart.
        // Both loops walk the same list, so what is announced matches what is sent.
        if (layers.size() > 1) encoding.rid = l.rid;
        encoding.max_bitrate_bps = l.bitrate;
        encoding.max_framerate = l.framerate;
        encoding.scale_resolution_down_by = l.scale;
        recipe.init.send_encodings.push_back(encoding);
    }
    recipe.codec = videoCodecName(options.codec).toUpper().toStdString();
    const std::shared_ptr<MediaTrack> mediaTrack = track;
    auto [info, transceiver] = co_await send(room, recipe, mediaTrack);

    TrackPublication::Info pubInfo = publicationInfo(info, *track, TrackKind::Video);
    pubInfo.simulcasted = layers.size() > 1;
    pubInfo.dimensions = QSize(format.width, format.height);
    pubInfo.mimeType = QStringLiteral("video/") + videoCodecName(options.codec).toUpper();
    auto pub = std::make_shared<LiveKitLocalTrackPublication>(room, pubInfo, transceiver->sender());
    // Moved only now, because send took its own copy above; republish depends on it.
    pub->setRecipe(std::move(recipe));
    auto published = co_await finishPublication(room, pub, mediaTrack, false);
    co_return published;
}

QCoro::Task<std::shared_ptr<LocalTrackPublication>> LiveKitLocalParticipant::publishAudioTrack(
    std::shared_ptr<LocalAudioTrack> track, AudioPublishOptions options) {
    LiveKitRoom* room = connectedRoom();
    auto lk = std::dynamic_pointer_cast<LiveKitLocalAudioTrack>(track);
    if (!lk) throw MediaError(QStringLiteral("not a track of this media engine"));
    ensureNotPublished(*track);

    livekit::AddTrackRequest request = trackRequest(*track, options.name, livekit::AUDIO);
    // The request states what to switch off, so both options are inverted.
    request.set_disable_dtx(!options.dtx);
    request.set_disable_red(!options.red);
    LiveKitLocalTrackPublication::Recipe recipe;
    recipe.request = request;
    recipe.init.direction = webrtc::RtpTransceiverDirection::kSendOnly;
    recipe.init.stream_ids = {track->id().toStdString()};
    webrtc::RtpEncodingParameters encoding;
    // Zero or less leaves the limit unset, and libwebrtc chooses the rate. The encoding is added
    // either way.
    if (options.maxBitrate > 0) encoding.max_bitrate_bps = options.maxBitrate;
    recipe.init.send_encodings.push_back(encoding);
    const std::shared_ptr<MediaTrack> mediaTrack = track;
    auto [info, transceiver] = co_await send(room, recipe, mediaTrack);

    TrackPublication::Info pubInfo = publicationInfo(info, *track, TrackKind::Audio);
    pubInfo.mimeType = QStringLiteral("audio/opus");
    auto pub = std::make_shared<LiveKitLocalTrackPublication>(room, pubInfo, transceiver->sender());
    pub->setRecipe(std::move(recipe));
    auto published = co_await finishPublication(room, pub, mediaTrack, options.dtx);
    co_return published;
}

QCoro::Task<void> LiveKitLocalParticipant::unpublishTrack(QString sid, bool stopTrack) {
    // While reconnecting it is taken out at once, so that the session that comes next does not
    // send it again; a resumed session is negotiated without it once it is back.
    const bool away = room_ && room_->connectionState() == ConnectionState::Reconnecting;
    LiveKitRoom* room = away ? room_.data() : connectedRoom();
    QPointer<LiveKitRoom> guard(room);
    // Taken out before the first wait, so a republish running at the same time finds the sid gone
    // and drops it. An unknown sid throws before anything is changed.
    auto pub = room->takeLocalPublication(sid);
    if (!pub) throw MediaError(QStringLiteral("no publication ") + sid);
    if (auto audio = std::dynamic_pointer_cast<LiveKitLocalAudioTrack>(pub->track())) audio->detachSender(pub->sender());
    if (room->publisher() && pub->sender()) room->publisher()->pc()->RemoveTrackOrError(pub->sender());
    if (away) room->notePublisherChangedWhileAway();
    else co_await room->negotiatePublisher();
    // The track is stopped last, once its sender is off the connection; without stopTrack it keeps
    // running and can be published again.
    if (stopTrack) {
        if (auto video = pub->localVideoTrack()) co_await video->stop();
        if (auto audio = pub->localAudioTrack()) co_await audio->stop();
    }
    if (guard) Q_EMIT guard->localTrackUnpublished(pub);
}

QCoro::Task<void> LiveKitLocalParticipant::publishData(QByteArray payload, bool reliable, QString topic,
                                                       QStringList destinationIdentities) {
    LiveKitRoom* room = connectedRoom();
    QPointer<LiveKitRoom> guard(room);
    co_await room->ensurePublisherReady(reliable, !reliable);
    // Getting the channel ready may take a while, so the room is checked again before its
    // publisher is used.
    if (!guard || !guard->publisher()) throw MediaError(QStringLiteral("room not connected"));
    livekit::DataPacket packet;
    packet.set_kind(reliable ? livekit::DataPacket::RELIABLE : livekit::DataPacket::LOSSY);
    auto* user = packet.mutable_user();
    user->set_payload(payload.constData(), static_cast<size_t>(payload.size()));
    if (!topic.isEmpty()) user->set_topic(topic.toStdString());
    user->set_participant_identity(identity().toStdString());
    user->set_participant_sid(sid().toStdString());
    // Each destination is written both in the user packet and on the outer packet; an empty list
    // leaves both without destinations.
    for (const QString& d : destinationIdentities) {
        user->add_destination_identities(d.toStdString());
        packet.add_destination_identities(d.toStdString());
    }
    const std::string bytes = packet.SerializeAsString();
    if (!guard->publisher()->sendData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), reliable))
        throw MediaError(QStringLiteral("the data channel is not open"));
}

}  // namespace engine::media
