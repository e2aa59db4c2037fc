/*
 * Turns the media enums into fixed lower-case strings, with underscores between words. The
 * switches have no default label: one enumerator breaks out to the return below, which also serves
 * values outside the enum. Without a default, a compiler that warns about unhandled enumerators
 * can point out a newly added one here; until it gets a case, it takes the fallback name.
 */
#include "engine/media/media_types.h"

namespace engine::media {

// Tests for Audio alone, so a further kind would also be named "video".
QString trackKindName(TrackKind kind) {
    return kind == TrackKind::Audio ? QStringLiteral("audio") : QStringLiteral("video");
}

// Screen share picture and sound have separate names, so comparing with "screen_share" does not
// match the sound.
QString trackSourceName(TrackSource source) {
    switch (source) {
    case TrackSource::Camera: return QStringLiteral("camera");
    case TrackSource::Microphone: return QStringLiteral("microphone");
    case TrackSource::ScreenShare: return QStringLiteral("screen_share");
    case TrackSource::ScreenShareAudio: return QStringLiteral("screen_share_audio");
    case TrackSource::Unknown: break;
    }
    return QStringLiteral("unknown");
}

// The fallback is the top layer: an out-of-range value reads as "high".
QString videoQualityName(VideoQuality quality) {
    switch (quality) {
    case VideoQuality::Low: return QStringLiteral("low");
    case VideoQuality::Medium: return QStringLiteral("medium");
    case VideoQuality::High: break;
    }
    return QStringLiteral("high");
}

QString connectionStateName(ConnectionState state) {
    switch (state) {
    case ConnectionState::Connecting: return QStringLiteral("connecting");
    case ConnectionState::Connected: return QStringLiteral("connected");
    case ConnectionState::Reconnecting: return QStringLiteral("reconnecting");
    case ConnectionState::Disconnected: break;
    }
    return QStringLiteral("disconnected");
}

// Unknown and unlisted reasons give the same text, so the name alone cannot tell them apart.
QString disconnectReasonName(DisconnectReason reason) {
    switch (reason) {
    case DisconnectReason::ClientInitiated: return QStringLiteral("client_initiated");
    case DisconnectReason::DuplicateIdentity: return QStringLiteral("duplicate_identity");
    case DisconnectReason::ServerShutdown: return QStringLiteral("server_shutdown");
    case DisconnectReason::ParticipantRemoved: return QStringLiteral("participant_removed");
    case DisconnectReason::RoomDeleted: return QStringLiteral("room_deleted");
    case DisconnectReason::JoinFailure: return QStringLiteral("join_failure");
    case DisconnectReason::SignalClosed: return QStringLiteral("signal_closed");
    case DisconnectReason::Unknown: break;
    }
    return QStringLiteral("unknown");
}

QString videoCodecName(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::H264: return QStringLiteral("h264");
    case VideoCodec::VP9: return QStringLiteral("vp9");
    case VideoCodec::AV1: return QStringLiteral("av1");
    case VideoCodec::VP8: break;
    }
    return QStringLiteral("vp8");
}

}  // namespace engine::media
