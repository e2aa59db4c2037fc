/*
 * Keeps the rooms as weak pointers, each with a joined flag, and derives a single in-meeting value
 * from them. setJoined() and remove() change the list and then call publish(), which reaches the
 * sink only when the value differs from the last one sent. The call state is kept beside the list,
 * so a room that joins during a call is told of it on joining.
 */
#include "features/meeting/providers/meeting_presence.h"

#include <algorithm>

#include "core/notification/notification_service.h"
#include "features/meeting/providers/meeting_room_notifier.h"

namespace app {

const engine::Provider<MeetingPresence> meetingPresenceProvider{
    [](engine::Ref&) { return std::make_shared<MeetingPresence>(); },
    {.name = QStringLiteral("meetingPresence")}};

MeetingPresence::MeetingPresence(Sink sink) : sink_(std::move(sink)) {
    if (!sink_)
        sink_ = [](bool inMeeting) { NotificationService::instance().inMeeting = inMeeting; };
}

void MeetingPresence::add(MeetingRoomNotifier* room) {
    if (!room) return;
    for (const auto& [known, _] : rooms_)
        if (known == room) return;
    // A new room starts as not joined, so the in-meeting value can't change here and no publish()
    // is needed.
    rooms_.emplace_back(room, false);
}

void MeetingPresence::setJoined(MeetingRoomNotifier* room, bool joined) {
    for (auto& [known, flag] : rooms_) {
        if (known == room) flag = joined;
    }
    publish();
    if (joined && callLive_ && room) room->setCallLive(true);
}

void MeetingPresence::setCallLive(bool live) {
    if (callLive_ == live) return;
    callLive_ = live;
    // The joined rooms are copied first, so that a room which changes rooms_ while its
    // setCallLive() runs can't break the iteration.
    std::vector<QPointer<MeetingRoomNotifier>> joined;
    for (const auto& [room, flag] : rooms_)
        if (room && flag) joined.push_back(room);
    for (const QPointer<MeetingRoomNotifier>& room : joined)
        if (room) room->setCallLive(live);
}

void MeetingPresence::remove(MeetingRoomNotifier* room) {
    // Entries whose room is already destroyed read as null and go too.
    std::erase_if(rooms_,
                  [room](const auto& entry) { return !entry.first || entry.first == room; });
    publish();
}

bool MeetingPresence::inMeeting() const {
    return std::any_of(rooms_.begin(), rooms_.end(),
                       [](const auto& entry) { return entry.first && entry.second; });
}

int MeetingPresence::roomCount() const {
    return int(std::count_if(rooms_.begin(), rooms_.end(),
                             [](const auto& entry) { return !entry.first.isNull(); }));
}

void MeetingPresence::publish() {
    const bool now = inMeeting();
    if (now == published_) return;
    published_ = now;
    sink_(now);
}

QCoro::Task<void> MeetingPresence::departAll(bool tellServer) {
    std::vector<QPointer<MeetingRoomNotifier>> rooms;
    for (const auto& [room, _] : rooms_) rooms.push_back(room);
    // Every room stops at once; only then are the leave requests waited for.
    std::vector<QCoro::Task<void>> leaves;
    // QCoro tasks run eagerly, so depart() starts in this loop, not at the co_await.
    for (const QPointer<MeetingRoomNotifier>& room : rooms) {
        if (room) leaves.push_back(room->depart(tellServer));
    }
    for (QCoro::Task<void>& leave : leaves) co_await std::move(leave);
}

}  // namespace app
