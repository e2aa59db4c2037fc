#pragma once

#include <QString>

namespace engine::media {

enum class TrackKind { Audio, Video };

// Where a track comes from; what the room code tells camera video and screen shares apart by.
enum class TrackSource { Unknown, Camera, Microphone, ScreenShare, ScreenShareAudio };

// The simulcast layer a subscriber asks for.
enum class VideoQuality { Low, Medium, High };

enum class ConnectionState { Disconnected, Connecting, Connected, Reconnecting };

enum class DisconnectReason {
    Unknown,
    ClientInitiated,     // disconnect() was called
    DuplicateIdentity,   // another connection took the same identity
    ServerShutdown,
    ParticipantRemoved,  // removed by the server or a moderator
    RoomDeleted,
    JoinFailure,
    SignalClosed,        // the signalling connection was lost and could not be resumed
};

enum class VideoCodec { VP8, H264, VP9, AV1 };

QString trackKindName(TrackKind kind);
QString trackSourceName(TrackSource source);
QString videoQualityName(VideoQuality quality);
QString connectionStateName(ConnectionState state);
QString disconnectReasonName(DisconnectReason reason);
QString videoCodecName(VideoCodec codec);

}  // namespace engine::media
