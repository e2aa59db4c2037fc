/*
 * Checks the static functions of RoomLayoutRules against tables of expected results, using
 * hand-built MeetingRoomState values with no widget and no media room. The cases follow the path a
 * room takes through the rules: the bottom layer and the layout kind are chosen, participants are
 * ordered, a main one is picked from that list, and the others are cut into thumbnails and strips.
 * Small builders make people and camera sources with predictable ids, and results are reduced to
 * those ids before they are compared. Most tests loop over a local table and attach the case name
 * or input to the failure message.
 */
#include <gtest/gtest.h>

#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/widgets/video/room_layout_rules.h"

namespace app {
namespace {

using R = RoomLayoutRules;

// The defaults give a muted speaker. A list built only from them is one big tie for the ordering
// rules, so it keeps its input order; a test that wants a different order sets the microphone or
// the role.
ParticipantModel person(qint64 id, int mic = 0, int role = meeting_role::kSpeaker) {
    ParticipantModel p;
    p.userId = id;
    p.name = QStringLiteral("P%1").arg(id);
    p.micEnabled = mic;
    p.role = role;
    return p;
}

CameraPlayItem source(qint64 channel) {
    CameraPlayItem c;
    c.channelId = channel;
    c.name = QStringLiteral("Cam %1").arg(channel);
    return c;
}

// Keeps the order and any duplicates, so comparing the result checks the position of each
// participant as well as who is present.
QList<qint64> ids(const QList<ParticipantModel>& list) {
    QList<qint64> out;
    for (const auto& p : list) out.append(p.userId);
    return out;
}

QList<qint64> channels(const QList<CameraPlayItem>& list) {
    QList<qint64> out;
    for (const auto& c : list) out.append(c.channelId);
    return out;
}

// Ids start at 1, so index i holds id i + 1 and nobody has id 0. Tests rely on this when they use
// 0 or an id above n as someone who is not there.
QList<ParticipantModel> people(int n) {
    QList<ParticipantModel> list;
    for (int i = 1; i <= n; ++i) list.append(person(i));
    return list;
}

TEST(RoomLayoutRules, BottomLayerByRoleStreamAndShare) {
    struct Case {
        const char* name;
        int role;
        bool hlsUrl;
        bool hlsUnavailable;
        bool sharing;
        bool remoteShare;
        bool overShare;
        VideoAreaLayer expected;
    };
    // For a viewer the stream comes first: a URL wins over sharing, and with neither a URL nor
    // hlsUnavailable the loading layer stays even though a remote share exists. Only
    // hlsUnavailable lets a viewer fall through to the share or the layout. Speakers and hosts
    // ignore the URL, and spotlightOverShare puts the layout back above a remote share.
    const Case cases[] = {
        {"viewer with stream", meeting_role::kViewer, true, false, true, false, false, VideoAreaLayer::HlsView},
        {"viewer waiting", meeting_role::kViewer, false, false, false, true, false, VideoAreaLayer::HlsLoading},
        {"viewer without stream", meeting_role::kViewer, false, true, false, false, false, VideoAreaLayer::Layout},
        {"viewer without stream, share", meeting_role::kViewer, false, true, false, true, false, VideoAreaLayer::ShareView},
        {"speaker", meeting_role::kSpeaker, true, false, false, false, false, VideoAreaLayer::Layout},
        {"host sharing", meeting_role::kHost, false, false, true, false, false, VideoAreaLayer::ShareView},
        {"remote share", meeting_role::kSpeaker, false, false, false, true, false, VideoAreaLayer::ShareView},
        {"spotlight over share", meeting_role::kSpeaker, false, false, false, true, true, VideoAreaLayer::Layout},
    };
    for (const Case& c : cases) {
        MeetingRoomState s;
        s.myRole = c.role;
        // Without the flag the field keeps its default, which is how a stream that has not arrived
        // yet is represented.
        if (c.hlsUrl) s.hlsUrl = QStringLiteral("http://127.0.0.1/live.m3u8");
        s.hlsUnavailable = c.hlsUnavailable;
        s.isScreenSharing = c.sharing;
        s.hasRemoteScreenShare = c.remoteShare;
        s.spotlightOverShare = c.overShare;
        EXPECT_EQ(R::bottomLayer(s), c.expected) << c.name;
    }
}

TEST(RoomLayoutRules, LayoutKindByIdAndWidth) {
    struct Case {
        const char* id;
        bool wide;
        RoomLayoutKind expected;
    };
    // An id the rules do not know, such as mosaic, falls back to the grid. In a narrow area the id
    // no longer matters in the cases listed: both grid_49 and sidebar become the speaker layout.
    const Case cases[] = {
        {"grid_9", true, RoomLayoutKind::Grid},      {"grid_25", true, RoomLayoutKind::Grid},
        {"grid_49", true, RoomLayoutKind::Grid},     {"speaker", true, RoomLayoutKind::Speaker},
        {"sidebar", true, RoomLayoutKind::Sidebar},  {"l_top", true, RoomLayoutKind::LTop},
        {"l_bottom", true, RoomLayoutKind::LBottom}, {"surround", true, RoomLayoutKind::Surround},
        {"mosaic", true, RoomLayoutKind::Grid},      {"", true, RoomLayoutKind::Grid},
        {"grid_49", false, RoomLayoutKind::Speaker}, {"sidebar", false, RoomLayoutKind::Speaker},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(R::layoutKind(QString::fromLatin1(c.id), c.wide), c.expected) << c.id << c.wide;
    }
    // The boundary is inclusive: 900 is the first width that counts as wide.
    EXPECT_TRUE(R::isWide(900));
    EXPECT_FALSE(R::isWide(899));
    // The fallback grid has the capacity of grid_9, in line with the kind chosen for an unknown
    // id.
    EXPECT_EQ(R::gridSize(QStringLiteral("mosaic")).capacity, 9);
    EXPECT_EQ(R::gridSize(QStringLiteral("grid_25")).capacity, 25);
    EXPECT_EQ(R::gridSize(QStringLiteral("grid_49")).maxColumns, 7);
}

TEST(RoomLayoutRules, GridColumnsFollowTheTable) {
    // Rows of the table: entries from, to, and the columns of grid_9, grid_25, grid_49.
    struct Row {
        int from, to, c9, c25, c49;
    };
    // Both ends of a row are included, and the rows cover 0 to 60 without gaps. The count is not a
    // plain rounded-up square root: 26 to 36 entries stay at five columns, and the 49 grid goes
    // straight to seven at 37. The smaller grids stop at their own limit, so 10 entries give 3, 4
    // and 4 columns. Zero entries still give one column.
    const Row rows[] = {{0, 1, 1, 1, 1},    {2, 4, 2, 2, 2},    {5, 9, 3, 3, 3},
                        {10, 16, 3, 4, 4},  {17, 25, 3, 5, 5},  {26, 36, 3, 5, 5},
                        {37, 60, 3, 5, 7}};
    for (const Row& r : rows) {
        for (int n = r.from; n <= r.to; ++n) {
            EXPECT_EQ(R::gridColumns(n, 3), r.c9) << n;
            EXPECT_EQ(R::gridColumns(n, 5), r.c25) << n;
            EXPECT_EQ(R::gridColumns(n, 7), r.c49) << n;
        }
    }
}

TEST(RoomLayoutRules, GridKeepsStateOrderCutToCapacity) {
    MeetingRoomState s;
    s.participants = people(12);
    s.participants[11].micEnabled = 1;  // sorting would move it first; the grid does not sort
    s.activeCameras = {source(7), source(8)};
    const auto shown = R::gridParticipants(s, QStringLiteral("grid_9"));
    EXPECT_EQ(ids(shown), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Camera sources count towards the columns on top of the capped participants: 9 + 2 = 11
    // entries. The table would give four columns for 11, but grid_9 limits them to three.
    const int n = int(shown.size() + s.activeCameras.size());
    EXPECT_EQ(R::gridColumns(n, R::gridSize(QStringLiteral("grid_9")).maxColumns), 3);
    // The limit is only an upper bound: 30 entries use five columns although grid_49 allows seven.
    EXPECT_EQ(R::gridColumns(30, R::gridSize(QStringLiteral("grid_49")).maxColumns), 5);
}

TEST(RoomLayoutRules, OrderingPutsMicrophonesThenMutedHostsFirstAndIsStable) {
    // Three groups come out: open microphones (3, 5), then muted hosts (2), then the others (1, 4,
    // 6). Host 5 gains nothing over speaker 3, because an open microphone already puts both in the
    // first group, and inside a group the input order stays.
    const QList<ParticipantModel> list = {person(1), person(2, 0, meeting_role::kHost), person(3, 1),
                                          person(4), person(5, 1, meeting_role::kHost), person(6, 0, meeting_role::kViewer)};
    EXPECT_EQ(ids(R::orderedParticipants(list)), (QList<qint64>{3, 5, 2, 1, 4, 6}));
}

TEST(RoomLayoutRules, MainSpotlightAndThumbnails) {
    struct Case {
        const char* name;
        std::optional<qint64> spotlight;
        qint64 main;  // 0: none
        QList<qint64> thumbs;
        QList<qint64> cameras;
        std::optional<qint64> spotCamera;
    };
    // A positive spotlight is a user id, a negative one is a camera channel with its sign flipped,
    // so -8 means channel 8. With that camera spotlit, mainParticipant still returns participant
    // 1, but 1 also stays among the thumbnails because the camera takes the main area, and channel
    // 8 leaves the camera list.
    const Case cases[] = {
        {"no spotlight", std::nullopt, 1, {2, 3, 4}, {7, 8}, std::nullopt},
        {"participant spotlit", 3, 3, {1, 2, 4}, {7, 8}, std::nullopt},
        {"spotlit participant gone", 42, 1, {2, 3, 4}, {7, 8}, std::nullopt},
        {"user id 0 is a participant", 0, 1, {2, 3, 4}, {7, 8}, std::nullopt},
        {"camera spotlit", -8, 1, {1, 2, 3, 4}, {7}, 8},
        // No such source: the first participant is main, and not twice on screen.
        {"unknown camera", -9, 1, {2, 3, 4}, {7, 8}, std::nullopt},
    };
    for (const Case& c : cases) {
        MeetingRoomState s;
        s.participants = people(4);
        s.activeCameras = {source(7), source(8)};
        s.spotlightUserId = c.spotlight;
        const auto main = R::mainParticipant(s, s.participants);
        // This has to be an ASSERT, since the next line dereferences the result; a failure ends
        // the test and skips the remaining cases.
        ASSERT_TRUE(main) << c.name;
        EXPECT_EQ(main->userId, c.main) << c.name;
        EXPECT_EQ(ids(R::thumbParticipants(s, s.participants, main)), c.thumbs) << c.name;
        EXPECT_EQ(channels(R::thumbCameras(s)), c.cameras) << c.name;
        const auto spot = R::spotCamera(s);
        // Mapping the result to an optional channel id lets one comparison cover both a found
        // camera and none.
        EXPECT_EQ(spot ? std::optional<qint64>(spot->channelId) : std::nullopt, c.spotCamera) << c.name;
    }
    MeetingRoomState empty;
    EXPECT_FALSE(R::mainParticipant(empty, {}));
    EXPECT_TRUE(R::thumbParticipants(empty, {}, std::nullopt).isEmpty());
    // With no main participant nobody is left out, so the 14 is purely the upper limit on
    // thumbnails.
    EXPECT_EQ(R::thumbParticipants(empty, people(20), std::nullopt).size(), 14);
}

TEST(RoomLayoutRules, SpeakerStripKeepsTheOwnTile) {
    struct Case {
        const char* name;
        int count;
        qint64 me;
        std::optional<qint64> spotlight;
        QList<qint64> thumbs;
    };
    // The strip holds nine. With 1 as main the first nine others are 2 to 10; user 12 lies past
    // the cut and takes the place of 10, giving 2 to 9 and 12. Nothing is replaced when the own
    // user is main, already in the strip or missing from the list.
    const Case cases[] = {
        // 12 people, all muted speakers: the order is the list's; the own user (12) is last.
        {"own tile replaces the ninth", 12, 12, std::nullopt, {2, 3, 4, 5, 6, 7, 8, 9, 12}},
        {"own tile already there", 12, 5, std::nullopt, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"own tile inside a short strip", 4, 4, std::nullopt, {2, 3, 4}},
        {"own user is main", 12, 1, std::nullopt, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"own user not in the list", 12, 99, std::nullopt, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"spotlit other, own user past the cut", 12, 12, 3, {1, 2, 4, 5, 6, 7, 8, 9, 12}},
    };
    for (const Case& c : cases) {
        MeetingRoomState s;
        s.myUserId = c.me;
        s.participants = people(c.count);
        s.spotlightUserId = c.spotlight;
        // The same ordered list goes to both calls below, so the main participant and the strip
        // are taken from one order.
        const auto list = R::orderedParticipants(s);
        const auto main = R::mainParticipant(s, list);
        EXPECT_EQ(ids(R::speakerThumbs(s, list, main)), c.thumbs) << c.name;
    }
}

TEST(RoomLayoutRules, SlicesSplitThumbnailsByPosition) {
    const auto list = people(14);
    // The last argument is a count, not an end index: from index 3 of four people a count of 3
    // yields just id 4. Too large a count is cut, and a start at the end of the list gives an
    // empty result.
    EXPECT_EQ(ids(R::slice(list, 0, 5)), (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ids(R::slice(list, 9, 14)), (QList<qint64>{10, 11, 12, 13, 14}));
    EXPECT_TRUE(R::slice(people(3), 3, 3).isEmpty());
    EXPECT_EQ(ids(R::slice(people(4), 3, 3)), (QList<qint64>{4}));
    EXPECT_EQ(R::identityOf(42), QStringLiteral("u-42"));
}

// Which thumbnails and camera sources go to which strip of the layouts around a main area.
// Participant 1 is this user; everybody's microphone is off, so the order is the state's.
TEST(RoomLayoutRules, StripsOfTheLayoutsAroundTheMain) {
    using Side = R::Side;
    struct Case {
        const char* name;
        RoomLayoutKind kind;
        int participants;
        std::optional<qint64> spotlight;
        QList<qint64> top, right, bottom, left;
        std::optional<Side> cameras;
    };
    const QList<qint64> none;
    // Strips fill in a fixed order, each taking what the one before left. LTop puts five on top
    // and nine on the right; LBottom puts nine on the right first, then five at the bottom;
    // Surround puts three each on top, right, bottom and left. With 16 people in LTop, 1 is main,
    // 2 to 6 go on top, 7 to 15 on the right, and 16 is not shown. The camera side depends on the
    // kind alone, even when no participant strip is filled.
    const Case cases[] = {
        {"lTopFull", RoomLayoutKind::LTop, 16, {}, {2, 3, 4, 5, 6},
         {7, 8, 9, 10, 11, 12, 13, 14, 15}, none, none, Side::right},
        {"lTopFew", RoomLayoutKind::LTop, 4, {}, {2, 3, 4}, none, none, none, Side::right},
        {"lTopSpotlit", RoomLayoutKind::LTop, 7, 4, {1, 2, 3, 5, 6}, {7}, none, none, Side::right},
        {"lBottomFull", RoomLayoutKind::LBottom, 16, {}, none, {2, 3, 4, 5, 6, 7, 8, 9, 10},
         {11, 12, 13, 14, 15}, none, Side::bottom},
        {"lBottomFew", RoomLayoutKind::LBottom, 5, {}, none, {2, 3, 4, 5}, none, none, Side::bottom},
        {"surroundFull", RoomLayoutKind::Surround, 15, {}, {2, 3, 4}, {5, 6, 7}, {8, 9, 10},
         {11, 12, 13}, Side::left},
        {"surroundFew", RoomLayoutKind::Surround, 5, {}, {2, 3, 4}, {5}, none, none, Side::left},
        // A spotlit source takes the main area: the first participant joins the thumbnails.
        {"surroundCameraSpotlit", RoomLayoutKind::Surround, 4, -21, {1, 2, 3}, {4}, none, none,
         Side::left},
        {"surroundAlone", RoomLayoutKind::Surround, 1, {}, none, none, none, none, Side::left},
    };
    for (const Case& c : cases) {
        MeetingRoomState s;
        s.myUserId = 1;
        s.participants = people(c.participants);
        s.activeCameras = {source(20), source(21)};
        s.spotlightUserId = c.spotlight;
        const auto list = R::orderedParticipants(s);
        const R::Strips strips = R::strips(c.kind, s, list, R::mainParticipant(s, list));
        EXPECT_EQ(ids(strips.top), c.top) << c.name;
        EXPECT_EQ(ids(strips.right), c.right) << c.name;
        EXPECT_EQ(ids(strips.bottom), c.bottom) << c.name;
        EXPECT_EQ(ids(strips.left), c.left) << c.name;
        EXPECT_EQ(strips.cameras, c.cameras) << c.name;
        // The sources that follow them: all but a spotlit one.
        EXPECT_EQ(channels(R::thumbCameras(s)),
                  c.spotlight == -21 ? QList<qint64>{20} : (QList<qint64>{20, 21}))
            << c.name;
    }
}

}  // namespace
}  // namespace app
