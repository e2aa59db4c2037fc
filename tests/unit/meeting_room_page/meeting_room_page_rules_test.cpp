/*
 * Tests the decisions behind the room page as pure functions of a room state, with no widget or
 * server involved. Small builders make a meeting record, a connected state and a list of people,
 * and tables of cases then vary one thing at a time. The tables cover which screen shows, which
 * buttons appear and how they look, and how the layers stack; the closing tests cover texts and
 * renaming. Lists are compared whole, so the order of buttons and layers counts as much as their
 * presence.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/i18n/i18n.h"
#include "features/meeting/pages/meeting_room_page_rules.h"

namespace app {
namespace {

using namespace room_page;

// The user's own id in these states. A record with this host id makes the user host, 9 names
// somebody else, and 0 names nobody.
constexpr qint64 kMe = 1;

MeetingModel record(qint64 hostId, int maxParticipants = meeting_limits::kMaxParticipants) {
    MeetingModel m;
    m.id = 7;
    m.title = QStringLiteral("Weekly");
    m.hostId = hostId;
    m.maxParticipants = maxParticipants;
    return m;
}

// The state starts out connected, since some results, such as the error toast, depend on that.
// Tests change the fields they are about afterwards.
MeetingRoomState roomState(std::optional<MeetingModel> meeting, int role) {
    MeetingRoomState s;
    s.status = RoomStatus::connected;
    s.meeting = std::move(meeting);
    s.myUserId = kMe;
    s.myRole = role;
    return s;
}

// Ids run from 1 to n, so the first person is the user; n = 0 gives an empty list.
QList<ParticipantModel> members(int n) {
    QList<ParticipantModel> list;
    for (int i = 0; i < n; ++i) {
        ParticipantModel p;
        p.userId = i + 1;
        list.append(p);
    }
    return list;
}

struct ScreenCase {
    RoomStatus status;
    bool remoteEnded;
    bool error;
    RoomScreen expected;
};

class ScreenChoiceTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenChoiceTest, FollowsTheRoomStatus) {
    const ScreenCase& c = GetParam();
    MeetingRoomState s;
    s.status = c.status;
    s.remoteEnded = c.remoteEnded;
    // The error is set only when the case asks for one, so the other cases keep the state's
    // default of no error.
    if (c.error) s.error = QStringLiteral("boom");
    EXPECT_EQ(screenFor(s), c.expected);
}

// Connecting always waits and an error status always ends, with or without a text. The ended
// status is the one that needs more: it leads to the end screen only when the end came from remote
// or an error is set, and otherwise the room stays.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ScreenChoiceTest,
    ::testing::Values(ScreenCase{RoomStatus::idle, false, false, RoomScreen::room},
                      ScreenCase{RoomStatus::connecting, false, false, RoomScreen::waiting},
                      ScreenCase{RoomStatus::connecting, false, true, RoomScreen::waiting},
                      ScreenCase{RoomStatus::connected, false, false, RoomScreen::room},
                      // A toast does not end the room.
                      ScreenCase{RoomStatus::connected, false, true, RoomScreen::room},
                      ScreenCase{RoomStatus::error, false, false, RoomScreen::ended},
                      ScreenCase{RoomStatus::error, false, true, RoomScreen::ended},
                      // The host's own end: the room stays until the end page replaces it.
                      ScreenCase{RoomStatus::ended, false, false, RoomScreen::room},
                      ScreenCase{RoomStatus::ended, true, false, RoomScreen::ended},
                      ScreenCase{RoomStatus::ended, false, true, RoomScreen::ended}));

struct TopBarCase {
    const char* name;
    bool wide;
    bool hasRecord;
    std::vector<TopBarButton> expected;
};

class TopBarButtonsTest : public ::testing::TestWithParam<TopBarCase> {};

TEST_P(TopBarButtonsTest, DependOnWidthAndRecord) {
    const TopBarCase& c = GetParam();
    const MeetingRoomState s =
        roomState(c.hasRecord ? std::optional(record(9)) : std::nullopt, meeting_role::kViewer);
    EXPECT_EQ(topBarButtons(s, c.wide), c.expected) << c.name;
}

using TB = TopBarButton;
// Two rules act independently: layout and camera need a wide window, invite needs a meeting
// record. Wide without a record therefore loses just invite, and narrow without one is left with
// participants and chat.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopBarButtonsTest,
    ::testing::Values(
        TopBarCase{"wide", true, true,
                   {TB::layout, TB::invite, TB::camera, TB::participants, TB::chat}},
        TopBarCase{"wide, no record yet", true, false,
                   {TB::layout, TB::camera, TB::participants, TB::chat}},
        TopBarCase{"narrow", false, true, {TB::invite, TB::participants, TB::chat}},
        TopBarCase{"narrow, no record yet", false, false, {TB::participants, TB::chat}}));

// A missing hostId and a hostId of 0 are different cases: the first has no record at all, the
// second a record that names no host. The table expects the same row for both when the role is
// host.
struct CtrlCase {
    const char* name;
    std::optional<qint64> hostId;  // none: no meeting record
    int role;
    bool audioOnly;
    bool signedIn;
    std::vector<CtrlButton> expected;
};

class ControlButtonsTest : public ::testing::TestWithParam<CtrlCase> {};

TEST_P(ControlButtonsTest, FollowTheRoleAndTheHostTest) {
    const CtrlCase& c = GetParam();
    MeetingRoomState s =
        roomState(c.hostId ? std::optional(record(*c.hostId)) : std::nullopt, c.role);
    s.isAudioOnly = c.audioOnly;
    s.signedIn = c.signedIn;
    EXPECT_EQ(controlButtons(s), c.expected) << c.name;
}

using CB = CtrlButton;
// The full host row in its display order, shared by the cases that reach host by different ways.
const std::vector<CB> kHostRow{CB::mic,    CB::cam,         CB::hand,          CB::share,
                               CB::whiteboard, CB::record,  CB::startSignin,   CB::signinResults,
                               CB::muteAll, CB::end};
// A record that names a host decides who is host, and the role counts only when there is no record
// or its host id is 0. So role 1 with host 9 gets the ordinary row with leave, while a viewer's
// role with the user's id in the record gets the host row. Audio only drops cam, being signed in
// drops signin, and the speaker role adds leaveSpeaking after hand. All three meet in the
// signed-in audio-only speaker: mic, hand, leaveSpeaking, share, whiteboard, leave.
INSTANTIATE_TEST_SUITE_P(
    Roles, ControlButtonsTest,
    ::testing::Values(
        CtrlCase{"host by record", kMe, meeting_role::kViewer, false, false, kHostRow},
        CtrlCase{"host by role without record", std::nullopt, meeting_role::kHost, false, false,
                 kHostRow},
        CtrlCase{"host by role, record without host", 0, meeting_role::kHost, false, false,
                 kHostRow},
        CtrlCase{"role 1 but the record names another host", 9, meeting_role::kHost, false,
                 false,
                 {CB::mic, CB::cam, CB::hand, CB::share, CB::whiteboard, CB::signin, CB::leave}},
        CtrlCase{"host in an audio-only meeting", kMe, meeting_role::kHost, true, false,
                 {CB::mic, CB::hand, CB::share, CB::whiteboard, CB::record, CB::startSignin,
                  CB::signinResults, CB::muteAll, CB::end}},
        CtrlCase{"speaker", 9, meeting_role::kSpeaker, false, false,
                 {CB::mic, CB::cam, CB::hand, CB::leaveSpeaking, CB::share, CB::whiteboard,
                  CB::signin, CB::leave}},
        CtrlCase{"speaker, signed in, audio only", 9, meeting_role::kSpeaker, true, true,
                 {CB::mic, CB::hand, CB::leaveSpeaking, CB::share, CB::whiteboard, CB::leave}},
        // The host test wins over the role for everything but the speaker button.
        CtrlCase{"host whose role is speaker", kMe, meeting_role::kSpeaker, false, false,
                 {CB::mic, CB::cam, CB::hand, CB::leaveSpeaking, CB::share, CB::whiteboard,
                  CB::record, CB::startSignin, CB::signinResults, CB::muteAll, CB::end}},
        CtrlCase{"viewer", 9, meeting_role::kViewer, false, false,
                 {CB::mic, CB::cam, CB::hand, CB::share, CB::whiteboard, CB::signin, CB::leave}},
        CtrlCase{"viewer, signed in", 9, meeting_role::kViewer, false, true,
                 {CB::mic, CB::cam, CB::hand, CB::share, CB::whiteboard, CB::leave}}));

struct FaceCase {
    const char* name;
    CtrlButton button;
    // A plain function pointer, so the lambdas in the table must not capture anything. Null leaves
    // the state as built.
    void (*set)(MeetingRoomState&);
    const char* labelKey;
    CtrlLook look;
};

class ControlFaceTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(ControlFaceTest, LabelAndLookFollowTheState) {
    const FaceCase& c = GetParam();
    MeetingRoomState s = roomState(record(9), meeting_role::kSpeaker);
    if (c.set) c.set(s);
    const CtrlButtonFace face = controlFace(c.button, s);
    EXPECT_EQ(face.label, tr(QString::fromUtf8(c.labelKey))) << c.name;
    EXPECT_EQ(face.look, c.look) << c.name;
}

// Labels name what a press will do, not the present state: a microphone that is on reads
// meeting.mute. A microphone or camera that is off has the off look, while a lowered hand is
// plain, since not raising it is the normal state.
INSTANTIATE_TEST_SUITE_P(
    Faces, ControlFaceTest,
    ::testing::Values(
        FaceCase{"mic off", CB::mic, nullptr, "meeting.unmute", CtrlLook::off},
        FaceCase{"mic on", CB::mic, [](MeetingRoomState& s) { s.micEnabled = true; },
                 "meeting.mute", CtrlLook::plain},
        FaceCase{"camera off", CB::cam, nullptr, "meeting.turnOn", CtrlLook::off},
        FaceCase{"camera on", CB::cam, [](MeetingRoomState& s) { s.camEnabled = true; },
                 "meeting.turnOff", CtrlLook::plain},
        FaceCase{"hand down", CB::hand, nullptr, "meeting.raiseHand", CtrlLook::plain},
        FaceCase{"hand up", CB::hand, [](MeetingRoomState& s) { s.handRaised = true; },
                 "meeting.lowerHand", CtrlLook::active},
        FaceCase{"sharing", CB::share, [](MeetingRoomState& s) { s.isScreenSharing = true; },
                 "meeting.stopShare", CtrlLook::active},
        FaceCase{"board open", CB::whiteboard,
                 [](MeetingRoomState& s) { s.isWhiteboardOpen = true; }, "whiteboard.close",
                 CtrlLook::active},
        FaceCase{"recording", CB::record, [](MeetingRoomState& s) { s.isRecording = true; },
                 "meeting.stop", CtrlLook::active},
        FaceCase{"leave", CB::leave, nullptr, "meeting.leave", CtrlLook::danger},
        FaceCase{"end", CB::end, nullptr, "meeting.end", CtrlLook::danger}));

// The drawer and hand flags are passed to roomLayers beside the state, while set changes the state
// itself, and null leaves it as built.
struct LayerCase {
    const char* name;
    bool wide;
    bool drawer;
    bool hand;
    void (*set)(MeetingRoomState&);
    std::vector<RoomLayer> expected;
};

class RoomLayersTest : public ::testing::TestWithParam<LayerCase> {};

TEST_P(RoomLayersTest, StackInTheirOrder) {
    const LayerCase& c = GetParam();
    MeetingRoomState s = roomState(record(9), meeting_role::kSpeaker);
    if (c.set) c.set(s);
    EXPECT_EQ(roomLayers(s, c.wide, c.drawer, c.hand), c.expected) << c.name;
}

using RL = RoomLayer;
// The lists run from bottom to top: the whiteboard is always first, and the drawer sheet, when
// there is one, lies over the control bar. An open drawer becomes a layer only in a narrow window.
INSTANTIATE_TEST_SUITE_P(
    Layers, RoomLayersTest,
    ::testing::Values(
        LayerCase{"plain", true, false, false, nullptr, {RL::whiteboard, RL::topBar, RL::controlBar}},
        LayerCase{"wide drawer is a column, not a layer", true, true, false, nullptr,
                  {RL::whiteboard, RL::topBar, RL::controlBar}},
        LayerCase{"narrow drawer on top", false, true, false, nullptr,
                  {RL::whiteboard, RL::topBar, RL::controlBar, RL::drawerSheet}},
        LayerCase{"everything at once", false, true, true,
                  [](MeetingRoomState& s) {
                      s.showSigninPrompt = true;
                      // A remaining value of 5 is what brings up the downgrade warning in this
                      // case; the others leave the default and show none.
                      s.downgradeRemaining = 5;
                      s.error = QStringLiteral("toast");
                  },
                  {RL::whiteboard, RL::topBar, RL::handBanner, RL::signinPrompt,
                   RL::downgradeWarning, RL::errorToast, RL::controlBar, RL::drawerSheet}},
        LayerCase{"a toast only while connected", true, false, false,
                  [](MeetingRoomState& s) {
                      // The error text is set just as in the case above, but the room is idle, so
                      // no toast may appear.
                      s.status = RoomStatus::idle;
                      s.error = QStringLiteral("toast");
                  },
                  {RL::whiteboard, RL::topBar, RL::controlBar}}));

TEST(RoomPageRules, DrawerBesideTheVideoOnlyWhenWideAndOpen) {
    EXPECT_TRUE(drawerBesideVideo(true, true));
    EXPECT_FALSE(drawerBesideVideo(true, false));
    EXPECT_FALSE(drawerBesideVideo(false, true));
}

// The number on the left is the length of the list and is not capped, as 130 against a limit of
// 100 shows. The limit is read from the record on each call, so changing it there changes the
// text.
TEST(RoomPageRules, HeadCountUsesTheMeetingsOwnLimit) {
    MeetingRoomState s = roomState(record(9, 50), meeting_role::kViewer);
    s.participants = members(12);
    EXPECT_EQ(headCount(s), "12/50");
    s.participants = members(130);
    s.meeting->maxParticipants = 100;
    EXPECT_EQ(headCount(s), "130/100") << "more than the limit shows as it is";
    // Without a record the limit cannot come from the meeting, so the text falls back to 100.
    s.meeting.reset();
    s.participants = members(3);
    EXPECT_EQ(headCount(s), "3/100") << "the default limit until the record arrives";
}

// The record's title wins over a local rename, and the rename wins over the title the page was
// opened with. Without a record renaming needs both a title that is not empty and an id that is
// not 0. Once the record is there only its host may rename, and those two arguments no longer
// matter: the last check passes with an empty title and id 0.
TEST(RoomPageRules, TitleAndRenameFollowTheRecord) {
    MeetingRoomState s = roomState(std::nullopt, meeting_role::kViewer);
    EXPECT_EQ(displayTitle(s, {}, "Opened"), "Opened");
    EXPECT_EQ(displayTitle(s, "Renamed", "Opened"), "Renamed");
    EXPECT_TRUE(canRename(s, "Opened", 7));
    EXPECT_FALSE(canRename(s, "", 7));
    EXPECT_FALSE(canRename(s, "Opened", 0));
    s.meeting = record(9);
    EXPECT_EQ(displayTitle(s, "Renamed", "Opened"), "Weekly");
    EXPECT_FALSE(canRename(s, "Opened", 7));
    s.meeting->hostId = kMe;
    EXPECT_TRUE(canRename(s, "", 0));
}

TEST(RoomPageRules, LayoutLabelsAndSnackText) {
    EXPECT_EQ(layoutLabel("grid_49"), QStringLiteral("宫格"));
    EXPECT_EQ(layoutLabel("l_bottom"), QStringLiteral("下L型"));
    EXPECT_EQ(layoutLabel("surround"), QStringLiteral("回型"));
    // An unknown layout name gets the grid label rather than an empty one.
    EXPECT_EQ(layoutLabel("nonsense"), QStringLiteral("宫格"));
    // The prefix is removed wherever it occurs, not just at the start: both are taken out of the
    // text here.
    EXPECT_EQ(snackText("Exception: no. Exception: really"), "no. really");
}

}  // namespace
}  // namespace app
