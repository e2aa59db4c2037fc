#pragma once

#include <QColor>
#include <QString>
#include <exception>
#include <vector>

#include "features/meeting/providers/meeting_room_state.h"

namespace app::room_page {

// Colours that carry a meaning in the room.
inline constexpr QRgb kAccent = 0xFF2F6BFF;   // active, selected, primary action
inline constexpr QRgb kAlert = 0xFFF56C6C;    // off, danger, recording, counts
inline constexpr QRgb kWarning = 0xFFE6A23C;  // audio-only meeting, raised hands

inline constexpr auto kDefaultLayout = "grid_9";
inline constexpr int kDrawerWidth = 320;

// What fills the page for a room state.
enum class RoomScreen { room, waiting, ended };
RoomScreen screenFor(const MeetingRoomState& state);

// What the ended screen says: the room's error with the error icon, or tr("meeting.ended") with
// the crossed camera. After an end from elsewhere the server has already let everybody go, so
// what the leave that follows reports is no failure of the user's and is not shown.
struct EndedFace {
    QString text;
    bool error = false;
};
EndedFace endedFace(const MeetingRoomState& state);

// The top bar's tool buttons, in their order.
enum class TopBarButton { layout, invite, camera, participants, chat };
std::vector<TopBarButton> topBarButtons(const MeetingRoomState& state, bool wide);

// The title shown: the meeting record's, else the one of an early rename, else the opening one.
QString displayTitle(const MeetingRoomState& state, const QString& localTitle,
                     const QString& openedTitle);
// The host of a known meeting, or, before the record arrives, an opener that knows the meeting.
bool canRename(const MeetingRoomState& state, const QString& openedTitle, qint64 meetingId);
// "members/limit", the limit being the meeting's own (the default one before the record).
QString headCount(const MeetingRoomState& state);
// The layout button's short label.
QString layoutLabel(const QString& layoutId);

// The control bar's buttons, in their order.
enum class CtrlButton {
    mic,
    cam,
    hand,
    leaveSpeaking,
    share,
    whiteboard,
    record,
    signin,
    leave,
    startSignin,
    signinResults,
    muteAll,
    end,
};
std::vector<CtrlButton> controlButtons(const MeetingRoomState& state);

// How one control button looks for a state: its text and the first flag that applies.
enum class CtrlLook { plain, active, off, danger };
struct CtrlButtonFace {
    QString label;
    CtrlLook look = CtrlLook::plain;
    bool filledIcon = false;  // the crossed or filled variant of the glyph
};
CtrlButtonFace controlFace(CtrlButton button, const MeetingRoomState& state);

// The layers over the video, bottom first.
enum class RoomLayer {
    whiteboard,
    topBar,
    handBanner,
    signinPrompt,
    downgradeWarning,
    errorToast,
    controlBar,
    drawerSheet,
};
std::vector<RoomLayer> roomLayers(const MeetingRoomState& state, bool wide, bool drawerOpen,
                                  bool handBannerShown);
// A wide window shows an open drawer as a column beside the video; a narrow one over it.
bool drawerBesideVideo(bool wide, bool drawerOpen);

// An error text as a snack bar shows it: without the exception prefixes.
QString snackText(const QString& errorText);
// A caught failure as the page describes it: the system's words for a refusal or a failed
// request, else the failure's own text. The failure itself goes to the log.
QString failureDescription(const std::exception_ptr& failure);
// snackText of failureDescription.
QString snackFailure(const std::exception_ptr& failure);

}  // namespace app::room_page
