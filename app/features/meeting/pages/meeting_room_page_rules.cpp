/*
 * Derives what the room page draws from a MeetingRoomState, without touching a widget or keeping
 * state of its own between calls. One group of functions picks the screen and the words on it,
 * another lists the buttons and layers in the order they are drawn, and a last one turns failures
 * into text for the user. The lists are built by appending, so the order of the statements is the
 * order on screen. Facts that the room state lacks, such as the window's width or an open drawer,
 * come in as arguments.
 */
#include "features/meeting/pages/meeting_room_page_rules.h"

#include <QDebug>
#include <map>

#include "core/i18n/i18n.h"
#include "core/network/failure_message.h"
#include "features/im/providers/failure_text.h"

namespace app::room_page {

// An error status leads to the ended screen whether or not an error text is set. An ended status
// needs a remote end or an error to do so. Any status not named here shows the room.
RoomScreen screenFor(const MeetingRoomState& state) {
    switch (state.status) {
        case RoomStatus::error:
            return RoomScreen::ended;
        case RoomStatus::ended:
            // The host's own end keeps the room until the end page replaces it.
            return state.remoteEnded || state.error ? RoomScreen::ended : RoomScreen::room;
        case RoomStatus::connecting:
            return RoomScreen::waiting;
        default:
            return RoomScreen::room;
    }
}

// The first test also covers a missing error, so the dereference below it only runs with a text
// present. With remoteEnded set and an error of "timeout", the result is still the plain ended
// text and no error icon.
EndedFace endedFace(const MeetingRoomState& state) {
    if (state.remoteEnded || !state.error) return {app::tr(QStringLiteral("meeting.ended")), false};
    return {*state.error, true};
}

// A narrow window loses the layout and camera tools, and invite waits for the meeting record. So a
// narrow window without a record gets participants and chat, while a wide one with a record gets
// all five.
std::vector<TopBarButton> topBarButtons(const MeetingRoomState& state, bool wide) {
    std::vector<TopBarButton> buttons;
    if (wide) buttons.push_back(TopBarButton::layout);
    if (state.meeting) buttons.push_back(TopBarButton::invite);
    if (wide) buttons.push_back(TopBarButton::camera);
    buttons.push_back(TopBarButton::participants);
    buttons.push_back(TopBarButton::chat);
    return buttons;
}

// Once the record is there its title wins even when empty; only the local title is skipped for
// being empty.
QString displayTitle(const MeetingRoomState& state, const QString& localTitle,
                     const QString& openedTitle) {
    if (state.meeting) return state.meeting->title;
    return localTitle.isEmpty() ? openedTitle : localTitle;
}

// The record settles the question as soon as it exists: somebody who could rename before it
// arrived loses that if hostId is not their own id.
bool canRename(const MeetingRoomState& state, const QString& openedTitle, qint64 meetingId) {
    if (state.meeting) return state.meeting->hostId == state.myUserId;
    return !openedTitle.isEmpty() && meetingId != 0;
}

// Three participants in a meeting limited to 50 give "3/50".
QString headCount(const MeetingRoomState& state) {
    const int limit =
        state.meeting ? state.meeting->maxParticipants : meeting_limits::kMaxParticipants;
    return QStringLiteral("%1/%2").arg(state.participantCount()).arg(limit);
}

QString layoutLabel(const QString& layoutId) {
    static const std::map<QString, QString> labels{
        {QStringLiteral("grid_9"), QStringLiteral("宫格")},
        {QStringLiteral("grid_25"), QStringLiteral("宫格")},
        {QStringLiteral("grid_49"), QStringLiteral("宫格")},
        {QStringLiteral("speaker"), QStringLiteral("演讲者")},
        {QStringLiteral("sidebar"), QStringLiteral("右侧")},
        {QStringLiteral("l_top"), QStringLiteral("上L型")},
        {QStringLiteral("l_bottom"), QStringLiteral("下L型")},
        {QStringLiteral("surround"), QStringLiteral("回型")},
    };
    // An id missing from the table gets the same label as the grids, so a new layout needs its own
    // entry here to be told apart.
    const auto it = labels.find(layoutId);
    return it == labels.end() ? QStringLiteral("宫格") : it->second;
}

// The host branch returns early, which is why a host gets neither signin nor leave but ends with
// the end button. A signed-in speaker in an audio-only meeting gets mic, hand, leaveSpeaking,
// share, whiteboard and leave.
std::vector<CtrlButton> controlButtons(const MeetingRoomState& state) {
    const bool host = state.isHost();
    std::vector<CtrlButton> buttons{CtrlButton::mic};
    if (!state.isAudioOnly) buttons.push_back(CtrlButton::cam);
    buttons.push_back(CtrlButton::hand);
    // The role itself, not the host test.
    if (state.myRole == meeting_role::kSpeaker) buttons.push_back(CtrlButton::leaveSpeaking);
    buttons.push_back(CtrlButton::share);
    buttons.push_back(CtrlButton::whiteboard);
    if (host) {
        buttons.insert(buttons.end(), {CtrlButton::record, CtrlButton::startSignin,
                                       CtrlButton::signinResults, CtrlButton::muteAll,
                                       CtrlButton::end});
        return buttons;
    }
    if (!state.signedIn) buttons.push_back(CtrlButton::signin);
    buttons.push_back(CtrlButton::leave);
    return buttons;
}

// For the toggles the label mostly names what a press will do, while the look tells the present
// state. With the microphone off, the face is the "meeting.unmute" text, the off look and the
// filled icon. Fields left out of the braces keep the defaults of CtrlButtonFace: plain look,
// unfilled icon.
CtrlButtonFace controlFace(CtrlButton button, const MeetingRoomState& state) {
    auto pick = [](bool on, const char* whenOn, const char* whenOff) {
        return tr(QLatin1String(on ? whenOn : whenOff));
    };
    switch (button) {
        case CtrlButton::mic:
            return {pick(state.micEnabled, "meeting.mute", "meeting.unmute"),
                    state.micEnabled ? CtrlLook::plain : CtrlLook::off, !state.micEnabled};
        case CtrlButton::cam:
            return {pick(state.camEnabled, "meeting.turnOff", "meeting.turnOn"),
                    state.camEnabled ? CtrlLook::plain : CtrlLook::off, !state.camEnabled};
        case CtrlButton::hand:
            return {pick(state.handRaised, "meeting.lowerHand", "meeting.raiseHand"),
                    state.handRaised ? CtrlLook::active : CtrlLook::plain, state.handRaised};
        case CtrlButton::leaveSpeaking:
            return {QStringLiteral("退出发言")};
        case CtrlButton::share:
            return {pick(state.isScreenSharing, "meeting.stopShare", "meeting.share"),
                    state.isScreenSharing ? CtrlLook::active : CtrlLook::plain};
        case CtrlButton::whiteboard:
            return {pick(state.isWhiteboardOpen, "whiteboard.close", "whiteboard.title"),
                    state.isWhiteboardOpen ? CtrlLook::active : CtrlLook::plain};
        case CtrlButton::record:
            return {pick(state.isRecording, "meeting.stop", "meeting.record"),
                    state.isRecording ? CtrlLook::active : CtrlLook::plain};
        case CtrlButton::signin:
            return {tr(QStringLiteral("meeting.signin"))};
        case CtrlButton::leave:
            return {tr(QStringLiteral("meeting.leave")), CtrlLook::danger};
        case CtrlButton::startSignin:
            return {tr(QStringLiteral("meeting.startSignin"))};
        case CtrlButton::signinResults:
            return {tr(QStringLiteral("meeting.signinResults"))};
        case CtrlButton::muteAll:
            return {QStringLiteral("全员静音"), CtrlLook::plain, true};
        case CtrlButton::end:
            return {tr(QStringLiteral("meeting.end")), CtrlLook::danger};
    }
    // Every enumerator returns inside the switch, so this is reached only by a value outside the
    // enum.
    return {};
}

// The whiteboard, the top bar and the control bar are in every result; the rest depend on the
// state. Later entries lie higher, so moving a push_back changes what covers what.
std::vector<RoomLayer> roomLayers(const MeetingRoomState& state, bool wide, bool drawerOpen,
                                  bool handBannerShown) {
    std::vector<RoomLayer> layers{RoomLayer::whiteboard, RoomLayer::topBar};
    if (handBannerShown) layers.push_back(RoomLayer::handBanner);
    if (state.showSigninPrompt) layers.push_back(RoomLayer::signinPrompt);
    if (state.downgradeRemaining) layers.push_back(RoomLayer::downgradeWarning);
    // The toast is for errors in a running meeting. With an error or ended status, screenFor
    // already shows the ended screen, which carries the text itself.
    if (state.error && state.status == RoomStatus::connected)
        layers.push_back(RoomLayer::errorToast);
    layers.push_back(RoomLayer::controlBar);
    // This is the counterpart of drawerBesideVideo: an open drawer is either a column or this
    // sheet, never both. Coming last, the sheet also covers the control bar.
    if (!wide && drawerOpen) layers.push_back(RoomLayer::drawerSheet);
    return layers;
}

bool drawerBesideVideo(bool wide, bool drawerOpen) {
    return wide && drawerOpen;
}

// QString::remove edits in place, hence the copy. It drops each occurrence and not just a leading
// one, so "Exception: Exception: timeout" becomes "timeout".
QString snackText(const QString& errorText) {
    QString text = errorText;
    return text.remove(QStringLiteral("Exception: "));
}

// The detail is logged before the choice is made, so the log keeps it even when the user sees the
// known message instead.
QString failureDescription(const std::exception_ptr& failure) {
    const QString detail = failureText(failure);
    qWarning().noquote() << "[MeetingRoomPage] failed:" << detail;
    return FailureMessage::known(failure).value_or(detail);
}

QString snackFailure(const std::exception_ptr& failure) {
    return snackText(failureDescription(failure));
}

}  // namespace app::room_page
