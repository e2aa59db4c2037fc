/*
 * Holds meetings, recordings and cameras in maps keyed by id, and shares in a list. Lookups return
 * pointers to the stored records, or null, and callers change records through them. Adding an
 * entry to a std::map leaves pointers to the others valid, and iterating it gives the order by id.
 */
#include "meeting_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace testserver {

namespace {

constexpr int kSaltBytes = 16;

// Salt first, then the UTF-8 password. Storing and checking both use this function, so changing it
// makes existing hashes useless.
QByteArray passwordDigest(const QByteArray& salt, const QString& password) {
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

// Differences are collected over the full length instead of stopping at the first one, so the time
// does not tell how many leading bytes match.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= char(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

Meeting& MeetingStore::addMeeting(Meeting meeting, const QString& password) {
    if (meeting.id == 0) meeting.id = lastMeetingId_ + 1;
    // The counter follows the highest id seen. The first automatic id is 1001; after an explicit
    // 2000 the next is 2001, while an explicit 500 leaves the counter alone. Reusing an id
    // replaces the stored meeting.
    lastMeetingId_ = std::max(lastMeetingId_, meeting.id);
    if (!password.isEmpty()) {
        meeting.passwordSalt.resize(kSaltBytes);
        for (char& c : meeting.passwordSalt) c = char(QRandomGenerator::global()->bounded(256));
        meeting.passwordHash = passwordDigest(meeting.passwordSalt, password);
    }
    const qint64 id = meeting.id;
    return meetings_[id] = std::move(meeting);
}

Meeting* MeetingStore::meeting(qint64 id) {
    auto it = meetings_.find(id);
    return it == meetings_.end() ? nullptr : &it->second;
}

const Meeting* MeetingStore::meeting(qint64 id) const {
    return const_cast<MeetingStore*>(this)->meeting(id);
}

QList<const Meeting*> MeetingStore::meetings() const {
    QList<const Meeting*> list;
    for (const auto& [id, m] : meetings_) list.append(&m);
    return list;
}

// A meeting without a password accepts any input, including an empty one.
bool MeetingStore::checkPassword(const Meeting& meeting, const QString& password) const {
    if (!meeting.hasPassword()) return true;
    return constantTimeEquals(passwordDigest(meeting.passwordSalt, password), meeting.passwordHash);
}

// The new recording starts in the running state with no end time. The meeting's activeRecordingId
// is not set here.
Recording& MeetingStore::addRecording(qint64 meetingId, qint64 createdBy) {
    Recording r;
    r.id = ++lastRecordingId_;
    r.meetingId = meetingId;
    r.createdBy = createdBy;
    r.startedAt = QDateTime::currentDateTimeUtc();
    return recordings_[r.id] = r;
}

Recording* MeetingStore::recording(qint64 id) {
    auto it = recordings_.find(id);
    return it == recordings_.end() ? nullptr : &it->second;
}

QList<const Recording*> MeetingStore::recordings() const {
    QList<const Recording*> all;
    for (const auto& [id, r] : recordings_) all.append(&r);
    return all;
}

RecordingShare& MeetingStore::addShare(RecordingShare share) {
    // Shares are only ever appended, so size plus one is unique; removing one would break that.
    // The returned reference holds only until the next share is added.
    share.id = shares_.size() + 1;
    shares_.append(std::move(share));
    return shares_.last();
}

CameraSource& MeetingStore::addCamera(CameraSource camera) {
    // Same id rule as for meetings, but counting from 1.
    if (camera.channelId == 0) camera.channelId = lastChannelId_ + 1;
    lastChannelId_ = std::max(lastChannelId_, camera.channelId);
    const qint64 id = camera.channelId;
    return cameras_[id] = std::move(camera);
}

CameraSource* MeetingStore::camera(qint64 channelId) {
    auto it = cameras_.find(channelId);
    return it == cameras_.end() ? nullptr : &it->second;
}

// Searches in order of channel id, so the lowest id wins if two match. A network stream of the
// same owner is never returned.
CameraSource* MeetingStore::localCamera(qint64 ownerUserId, const QString& localDeviceId) {
    for (auto& [id, c] : cameras_) {
        if (c.sourceType == camera_source_type::kLocalDevice && c.ownerUserId == ownerUserId &&
            c.localDeviceId == localDeviceId)
            return &c;
    }
    return nullptr;
}

}  // namespace testserver
