#pragma once

#include "meeting_records.h"

#include <map>
#include <optional>

namespace testserver {

// The meetings, their recordings and the camera sources, in memory.
class MeetingStore {
public:
    // A new meeting (id 0 takes the next free id). |password| empty: none.
    Meeting& addMeeting(Meeting meeting, const QString& password = QString());
    Meeting* meeting(qint64 id);
    const Meeting* meeting(qint64 id) const;
    QList<const Meeting*> meetings() const;  // ordered by id
    bool checkPassword(const Meeting& meeting, const QString& password) const;

    Recording& addRecording(qint64 meetingId, qint64 createdBy);
    Recording* recording(qint64 id);
    QList<const Recording*> recordings() const;  // ordered by id
    RecordingShare& addShare(RecordingShare share);  // assigns the id
    const QList<RecordingShare>& shares() const { return shares_; }

    CameraSource& addCamera(CameraSource camera);  // channelId 0 takes the next free id
    CameraSource* camera(qint64 channelId);
    // The source |ownerUserId| registered for |localDeviceId|, if any.
    CameraSource* localCamera(qint64 ownerUserId, const QString& localDeviceId);

private:
    std::map<qint64, Meeting> meetings_;
    std::map<qint64, Recording> recordings_;
    std::map<qint64, CameraSource> cameras_;
    QList<RecordingShare> shares_;
    qint64 lastMeetingId_ = 1000;
    qint64 lastRecordingId_ = 0;
    qint64 lastChannelId_ = 0;
};

}  // namespace testserver
