/*
 * Decides, from the room state alone, what the video area shows and who goes where. bottomLayer()
 * picks the view and layoutKind() the arrangement. For layouts with a main place,
 * mainParticipant() chooses who fills it from a given list, and strips() deals the others out to
 * the sides. The spotlight id carries two meanings throughout: zero or more is a user id, and a
 * negative value is a camera's channel id with its sign turned. Nothing is stored or changed, so
 * equal input gives equal results.
 */
#include "features/meeting/widgets/video/room_layout_rules.h"

#include <algorithm>

#include "features/meeting/providers/meeting_room_state.h"

namespace app {

namespace {

// Lower scores come first. The microphone is tested before the role, so a host who is unmuted
// scores 0 like any other speaker and gets no lead over them.
int orderScore(const ParticipantModel& p) {
    if (p.micEnabled == 1) return 0;
    if (p.role == meeting_role::kHost) return 1;
    return 2;
}

bool contains(const QList<ParticipantModel>& list, qint64 userId) {
    return std::any_of(list.begin(), list.end(),
                       [userId](const ParticipantModel& p) { return p.userId == userId; });
}

}  // namespace

// The order of the tests is the priority. A viewer gets the stream if there is a URL, and the
// loading view while a stream may still come. Once it is marked unavailable, the viewer falls
// through to the share view or the layout like everyone else.
VideoAreaLayer RoomLayoutRules::bottomLayer(const MeetingRoomState& state) {
    if (state.myRole == meeting_role::kViewer) {
        if (state.hlsUrl) return VideoAreaLayer::HlsView;
        if (!state.hlsUnavailable) return VideoAreaLayer::HlsLoading;
    }
    if ((state.isScreenSharing || state.hasRemoteScreenShare) && !state.spotlightOverShare) {
        return VideoAreaLayer::ShareView;
    }
    return VideoAreaLayer::Layout;
}

RoomLayoutKind RoomLayoutRules::layoutKind(const QString& layoutId, bool wide) {
    // Tested first, so a narrow window overrides every id. The grid ids and unknown ones both end
    // at Grid below.
    if (!wide) return RoomLayoutKind::Speaker;
    if (layoutId == QLatin1String(kSpeaker)) return RoomLayoutKind::Speaker;
    if (layoutId == QLatin1String(kSidebar)) return RoomLayoutKind::Sidebar;
    if (layoutId == QLatin1String(kLTop)) return RoomLayoutKind::LTop;
    if (layoutId == QLatin1String(kLBottom)) return RoomLayoutKind::LBottom;
    if (layoutId == QLatin1String(kSurround)) return RoomLayoutKind::Surround;
    return RoomLayoutKind::Grid;
}

RoomLayoutRules::GridSize RoomLayoutRules::gridSize(const QString& layoutId) {
    if (layoutId == QLatin1String(kGrid25)) return {25, 5};
    if (layoutId == QLatin1String(kGrid49)) return {49, 7};
    return {9, 3};
}

// Columns for a roughly square grid. With maxColumns 5, 10 entries get 4 columns and 17 get 5.
// With maxColumns 7, 17 to 36 entries get 5 and 37 or more get 7, so 30 entries make six rows of
// 5.
int RoomLayoutRules::gridColumns(int entries, int maxColumns) {
    if (entries <= 1) return 1;
    if (entries <= 4) return 2;
    if (entries > maxColumns * maxColumns) return maxColumns;
    // True when one column fewer could not hold the entries in a square: 37 entries are more than
    // 6 times 6, so a limit of 7 is used in full.
    if (entries > (maxColumns - 1) * (maxColumns - 1)) return maxColumns;
    if (entries <= 9) return 3;
    if (entries <= 16) return 4;
    return 5;
}

QList<ParticipantModel> RoomLayoutRules::orderedParticipants(
    const QList<ParticipantModel>& participants) {
    QList<ParticipantModel> sorted = participants;
    // Stability keeps people of equal score in the room's order. Muted A, muted host B, speaking C
    // and muted D come out as C, B, A, D.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ParticipantModel& a, const ParticipantModel& b) {
                         return orderScore(a) < orderScore(b);
                     });
    return sorted;
}

QList<ParticipantModel> RoomLayoutRules::orderedParticipants(const MeetingRoomState& state) {
    return orderedParticipants(state.participants);
}

std::optional<ParticipantModel> RoomLayoutRules::mainParticipant(
    const MeetingRoomState& state, const QList<ParticipantModel>& list) {
    if (list.isEmpty()) return std::nullopt;
    // A negative id names a camera, so no participant is searched for. That case, and a spotlit
    // user who is not in the list, end at the first entry.
    if (state.spotlightUserId && *state.spotlightUserId >= 0) {
        for (const auto& p : list) {
            if (p.userId == *state.spotlightUserId) return p;
        }
    }
    return list.first();
}

std::optional<CameraPlayItem> RoomLayoutRules::spotCamera(const MeetingRoomState& state) {
    if (!state.spotlightUserId || *state.spotlightUserId >= 0) return std::nullopt;
    for (const auto& source : state.activeCameras) {
        // A spotlight of -12 matches the active source on channel 12.
        if (source.channelId == -*state.spotlightUserId) return source;
    }
    return std::nullopt;
}

QList<ParticipantModel> RoomLayoutRules::thumbParticipants(
    const MeetingRoomState& state, const QList<ParticipantModel>& list,
    const std::optional<ParticipantModel>& main, int take) {
    QList<ParticipantModel> thumbs;
    // With a camera in the spotlight no participant is dropped, not even |main|. If that camera is
    // no longer active, spotCamera() finds nothing and |main| is left out as usual.
    const bool keepAll = !main || spotCamera(state).has_value();
    for (const auto& p : list) {
        if (!keepAll && p.userId == main->userId) continue;
        thumbs.append(p);
    }
    // mid() reads a negative length as "up to the end", so a negative |take| is raised to 0 to
    // give an empty list.
    return thumbs.mid(0, std::max(0, take));
}

QList<CameraPlayItem> RoomLayoutRules::thumbCameras(const MeetingRoomState& state) {
    if (!state.spotlightUserId || *state.spotlightUserId >= 0) return state.activeCameras;
    QList<CameraPlayItem> sources;
    for (const auto& source : state.activeCameras) {
        if (source.channelId != -*state.spotlightUserId) sources.append(source);
    }
    return sources;
}

QList<ParticipantModel> RoomLayoutRules::speakerThumbs(const MeetingRoomState& state,
                                                       const QList<ParticipantModel>& list,
                                                       const std::optional<ParticipantModel>& main) {
    QList<ParticipantModel> thumbs = thumbParticipants(state, list, main, kSpeakerThumbTake);
    // Nothing to add when the own user is the main participant or already among the thumbnails. If
    // the own user is not in |list| either, the loop adds nobody.
    if (main && main->userId != state.myUserId && !contains(thumbs, state.myUserId)) {
        for (const auto& p : list) {
            if (p.userId != state.myUserId) continue;
            // The last thumbnail gives way so the strip stays at nine. With twelve people, the
            // first as main and the own user eleventh, the strip holds numbers 2 to 9 and then 11.
            if (thumbs.size() >= kSpeakerThumbTake) thumbs.removeLast();
            thumbs.append(p);
            break;
        }
    }
    return thumbs;
}

QList<ParticipantModel> RoomLayoutRules::gridParticipants(const MeetingRoomState& state,
                                                          const QString& layoutId) {
    // Uses the state's list, not orderedParticipants(), so switching a microphone does not by
    // itself move tiles in the grid.
    return state.participants.mid(0, gridSize(layoutId).capacity);
}

// Each case fills only the sides its layout has; the others stay empty. For Grid, |cameras| stays
// unset too.
RoomLayoutRules::Strips RoomLayoutRules::strips(RoomLayoutKind kind, const MeetingRoomState& state,
                                                const QList<ParticipantModel>& list,
                                                const std::optional<ParticipantModel>& main) {
    Strips s;
    switch (kind) {
    case RoomLayoutKind::Grid:
        break;
    case RoomLayoutKind::Speaker:
        s.bottom = speakerThumbs(state, list, main);
        s.cameras = Side::bottom;
        break;
    case RoomLayoutKind::Sidebar:
        s.right = thumbParticipants(state, list, main, kSidebarThumbTake);
        s.cameras = Side::right;
        break;
    case RoomLayoutKind::LTop: {
        // At most 14 thumbnails: with 20 others, 5 go on top, 9 to the right and 6 are not shown.
        // The count in the second slice is only an upper limit.
        const auto t = thumbParticipants(state, list, main);
        s.top = slice(t, 0, kLTopStripCount);
        s.right = slice(t, kLTopStripCount, kDefaultThumbTake);
        s.cameras = Side::right;
        break;
    }
    case RoomLayoutKind::LBottom: {
        // The right column holds participants only; the sources follow the bottom strip's.
        const auto t = thumbParticipants(state, list, main);
        // The column fills before the strip: 14 thumbnails split into 9 and 5, and with 9 or fewer
        // the strip has no participants.
        s.right = slice(t, 0, kLBottomColumnCount);
        s.bottom = slice(t, kLBottomColumnCount, kDefaultThumbTake);
        s.cameras = Side::bottom;
        break;
    }
    case RoomLayoutKind::Surround: {
        const auto t = thumbParticipants(state, list, main, kSurroundThumbTake);
        const int n = kSurroundSideCount;
        // Sides fill in turn, not evenly: 7 thumbnails give 3 on top, 3 right, 1 at the bottom and
        // none on the left, which still takes the cameras.
        s.top = slice(t, 0, n);
        s.right = slice(t, n, n);
        s.bottom = slice(t, 2 * n, n);
        s.left = slice(t, 3 * n, n);
        s.cameras = Side::left;
        break;
    }
    }
    return s;
}

QList<ParticipantModel> RoomLayoutRules::slice(const QList<ParticipantModel>& list, int from,
                                               int count) {
    // Lets strips() ask for parts that a short list does not reach: they come out empty, and a
    // part only partly reached is cut at the list's end.
    if (from >= list.size() || count <= 0) return {};
    return list.mid(from, count);
}

QString RoomLayoutRules::identityOf(qint64 userId) {
    return QStringLiteral("u-") + QString::number(userId);
}

}  // namespace app
