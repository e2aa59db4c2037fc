#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "features/meeting/models/camera_play_item.h"
#include "features/meeting/models/participant_model.h"

namespace app {

struct MeetingRoomState;

// What fills the bottom of the video area.
enum class VideoAreaLayer { HlsView, HlsLoading, ShareView, Layout };

// The room layouts. The three grid ids share one layout with their own sizes.
enum class RoomLayoutKind { Grid, Speaker, Sidebar, LTop, LBottom, Surround };

// The pure decisions of the video area: which view, which participants and camera sources go
// where, in which order, and how many. Everything here is a function of the room state, so the
// layouts and the screen-share view agree on them.
class RoomLayoutRules {
public:
    static constexpr auto kGrid9 = "grid_9";
    static constexpr auto kGrid25 = "grid_25";
    static constexpr auto kGrid49 = "grid_49";
    static constexpr auto kSpeaker = "speaker";
    static constexpr auto kSidebar = "sidebar";
    static constexpr auto kLTop = "l_top";
    static constexpr auto kLBottom = "l_bottom";
    static constexpr auto kSurround = "surround";
    static constexpr auto kDefaultLayoutId = kGrid9;

    static constexpr int kWideWidth = 900;
    static constexpr int kDefaultThumbTake = 14;
    static constexpr int kSpeakerThumbTake = 9;
    static constexpr int kSidebarThumbTake = 99;
    static constexpr int kSurroundThumbTake = 12;
    static constexpr int kLTopStripCount = 5;   // the rest goes to the right column
    static constexpr int kLBottomColumnCount = 9;  // the rest goes to the bottom strip
    static constexpr int kSurroundSideCount = 3;   // top, right, bottom, left in turn

    static bool isWide(int width) { return width >= kWideWidth; }

    static VideoAreaLayer bottomLayer(const MeetingRoomState& state);
    // The layout a wide window shows for |layoutId|; a narrow window always shows the speaker one.
    static RoomLayoutKind layoutKind(const QString& layoutId, bool wide);

    // Grid sizes by id; an unknown id has the sizes of "grid_9".
    struct GridSize {
        int capacity;
        int maxColumns;
    };
    static GridSize gridSize(const QString& layoutId);
    static int gridColumns(int entries, int maxColumns);

    // Microphone on first, then muted hosts, then everybody else; stable within each group.
    static QList<ParticipantModel> orderedParticipants(const QList<ParticipantModel>& participants);
    static QList<ParticipantModel> orderedParticipants(const MeetingRoomState& state);
    // The spotlit participant when the list holds them, else the first; none for an empty list.
    static std::optional<ParticipantModel> mainParticipant(const MeetingRoomState& state,
                                                           const QList<ParticipantModel>& list);
    // The spotlit camera source, when the spotlight is on one that is active.
    static std::optional<CameraPlayItem> spotCamera(const MeetingRoomState& state);
    static QList<ParticipantModel> thumbParticipants(const MeetingRoomState& state,
                                                     const QList<ParticipantModel>& list,
                                                     const std::optional<ParticipantModel>& main,
                                                     int take = kDefaultThumbTake);
    // Every active source but the spotlit one.
    static QList<CameraPlayItem> thumbCameras(const MeetingRoomState& state);

    // The speaker layout's strip: the thumbnails with the own tile kept on screen.
    static QList<ParticipantModel> speakerThumbs(const MeetingRoomState& state,
                                                 const QList<ParticipantModel>& list,
                                                 const std::optional<ParticipantModel>& main);
    // The participants of the grid: the state's order, cut to the capacity.
    static QList<ParticipantModel> gridParticipants(const MeetingRoomState& state,
                                                    const QString& layoutId);

    // Where a layout puts its thumbnails around the main area: the participants of each side in
    // order, then, on the side named, the thumbnail cameras. The grid has no sides.
    enum class Side { top, right, bottom, left };
    struct Strips {
        QList<ParticipantModel> top, right, bottom, left;
        std::optional<Side> cameras;
    };
    static Strips strips(RoomLayoutKind kind, const MeetingRoomState& state,
                         const QList<ParticipantModel>& list,
                         const std::optional<ParticipantModel>& main);

    // Slices of a thumbnail list by position, for the layouts that split it.
    static QList<ParticipantModel> slice(const QList<ParticipantModel>& list, int from, int count);

    // "u-" and the user id: the participant's identity in the media room.
    static QString identityOf(qint64 userId);
};

}  // namespace app
