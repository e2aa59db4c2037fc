#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>

// Plain records of the meetings the test server keeps in memory.
namespace testserver {

namespace meeting_status {
inline constexpr int kScheduled = 1;
inline constexpr int kInProgress = 2;
inline constexpr int kEnded = 3;
inline constexpr int kCancelled = 4;
}  // namespace meeting_status

namespace meeting_role {
inline constexpr int kHost = 1;
inline constexpr int kSpeaker = 2;
inline constexpr int kViewer = 3;
}  // namespace meeting_role

namespace recording_status {
inline constexpr int kRecording = 1;
inline constexpr int kCompleted = 2;
inline constexpr int kDeleted = 3;
}  // namespace recording_status

namespace camera_source_type {
inline constexpr int kRtsp = 1;
inline constexpr int kLocalDevice = 4;
}  // namespace camera_source_type

struct MeetingMember {
    qint64 userId = 0;
    int role = meeting_role::kViewer;
    bool micEnabled = false;
    bool camEnabled = false;
    QDateTime handRaisedAt;  // invalid while the hand is down
    QDateTime joinedAt;
    bool present = false;  // in the meeting now (left and kicked members keep their role)
};

struct Signin {
    qint64 userId = 0;
    QDateTime signedAt;
};

struct Meeting {
    qint64 id = 0;
    QString title;
    QString code;
    qint64 hostId = 0;
    int status = meeting_status::kScheduled;
    int meetingType = 1;
    QDateTime startAt;
    QDateTime endAt;
    QDateTime actualStartAt;
    QDateTime actualEndAt;
    QByteArray passwordSalt;
    QByteArray passwordHash;  // empty: no password; the password itself is never kept
    bool recording = false;   // the creation option
    int maxParticipants = 100;
    int maxVideo = 60;
    int maxAudio = 10;
    qint64 chatConvId = 0;
    QList<MeetingMember> members;
    QList<Signin> signins;
    QList<qint64> invitedUserIds;
    QList<qint64> cameraChannelIds;  // sources attached to the meeting
    qint64 activeRecordingId = 0;

    bool hasPassword() const { return !passwordHash.isEmpty(); }
    bool isOver() const {
        return status == meeting_status::kEnded || status == meeting_status::kCancelled;
    }
    MeetingMember* member(qint64 userId) {
        auto it = std::find_if(members.begin(), members.end(),
                               [userId](const MeetingMember& m) { return m.userId == userId; });
        return it == members.end() ? nullptr : &*it;
    }
    MeetingMember* presentMember(qint64 userId) {
        MeetingMember* m = member(userId);
        return m && m->present ? m : nullptr;
    }
    QList<qint64> presentIds() const {
        QList<qint64> ids;
        for (const MeetingMember& m : members)
            if (m.present) ids.append(m.userId);
        return ids;
    }
};

struct Recording {
    qint64 id = 0;
    qint64 meetingId = 0;
    int status = recording_status::kRecording;
    QDateTime startedAt;
    QDateTime endedAt;
    qint64 createdBy = 0;
    // What the recording list and the player read; addresses are server paths.
    QString fileName;
    QString fileUrl;
    QString hlsPlaylistUrl;
    qint64 durationSeconds = 0;
    qint64 fileSizeBytes = 0;
};

// One share of a recording, as the server received it.
struct RecordingShare {
    qint64 id = 0;
    qint64 recordingId = 0;
    qint64 sharedBy = 0;
    QList<qint64> userIds;
    QList<qint64> groupIds;
    QString message;
};

// A camera source channel: a network stream, or a capture device a client registered.
struct CameraSource {
    qint64 channelId = 0;
    QString name;
    QString location;
    int status = 1;  // 1 online
    QString playUrl;
    int sourceType = camera_source_type::kRtsp;
    qint64 ownerUserId = 0;
    QString localDeviceId;
    QString localAudioDeviceId;
};

}  // namespace testserver
