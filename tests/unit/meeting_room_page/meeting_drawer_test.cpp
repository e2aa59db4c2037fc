/*
 * Checks the participant rules and the role badge as plain functions, then drives the meeting
 * drawer inside a real room page over scripted server replies. A drawer test opens the page,
 * toggles a tab, settles, and then reads the widgets or the messages recorded by the socket. Join
 * replies must be scripted before the page is built, and the page must be gone before the fixture
 * beneath it is torn down. The parameterised tests at the end save pictures of the drawer instead
 * of checking its details.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/i18n/i18n.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/widgets/room/drawer_action_button.h"
#include "features/meeting/widgets/room/drawer_tab.h"
#include "features/meeting/widgets/room/meeting_drawer.h"
#include "features/meeting/widgets/room/participant_rules.h"
#include "features/meeting/widgets/room/participant_tile.h"
#include "features/meeting/widgets/room/role_badge.h"
#include "features/meeting/widgets/video/meeting_video_area.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "tests/support/fixtures/app/builtin_texts.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace {

using participant_rules::HostButton;

// A raised hand is expressed by handRaisedAt holding a time; which time does not matter to these
// rules, so a fixed one is used. Without a hand the field keeps its default.
ParticipantModel person(qint64 id, int role, int mic = 0, bool hand = false) {
    ParticipantModel p;
    p.userId = id;
    p.name = QStringLiteral("P%1").arg(id);
    p.role = role;
    p.micEnabled = mic;
    if (hand) p.handRaisedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    return p;
}

// Reduces a list to its roles, so a sort can be compared by role alone; the order among people of
// equal role is not asserted.
QList<int> roles(const QList<ParticipantModel>& list) {
    QList<int> out;
    for (const ParticipantModel& p : list) out << p.role;
    return out;
}

// Role 1 leads, role 2 follows and all others share the last group, where the lower number comes
// first. The input {4, 3, 1} shows this: grouping alone, with input order kept, would give {1, 4,
// 3}, while {1, 3, 4} is expected.
TEST(ParticipantRulesTest, SortsHostsThenSpeakersThenViewersAndHigherRoles) {
    struct Case {
        const char* name;
        QList<int> in;
        QList<int> out;
    };
    const Case cases[] = {
        {"one host, two speakers, three viewers, shuffled", {3, 2, 3, 1, 3, 2}, {1, 2, 2, 3, 3, 3}},
        {"an unknown role sorts with and after the viewers", {4, 3, 1}, {1, 3, 4}},
        {"already in order", {1, 2, 3}, {1, 2, 3}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        QList<ParticipantModel> list;
        qint64 id = 1;
        for (int role : c.in) list << person(id++, role);
        EXPECT_EQ(roles(participant_rules::sortedByRole(list)), c.out) << c.name;
    }
}

// Approve needs a raised hand, mute needs the microphone on, and remove is offered on every row
// but the host's own. Someone who is not the host gets an empty list whatever the row holds. The
// vectors are compared with their order, so approve, mute, remove is also the order being checked.
TEST(ParticipantRulesTest, TheHostButtonsFollowViewerRowHandAndMicrophone) {
    struct Case {
        const char* name;
        bool viewerIsHost;
        ParticipantModel participant;
        bool isMe;
        std::vector<HostButton> buttons;
    };
    const Case cases[] = {
        {"host sees a speaker with the mic on",
         true,
         person(2, 2, 1),
         false,
         {HostButton::mute, HostButton::remove}},
        {"hand up, mic off: approve and remove, no mute",
         true,
         person(2, 3, 0, true),
         false,
         {HostButton::approve, HostButton::remove}},
        {"hand up, mic on: all three in order",
         true,
         person(2, 3, 1, true),
         false,
         {HostButton::approve, HostButton::mute, HostButton::remove}},
        {"quiet viewer: remove only", true, person(2, 3), false, {HostButton::remove}},
        {"the host's own row: none", true, person(1, 1, 1, true), true, {}},
        {"not the host: none", false, person(2, 3, 1, true), false, {}},
        {"not the host, own row: none", false, person(1, 2, 1), true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(participant_rules::hostButtons(c.viewerIsHost, c.participant, c.isMe), c.buttons)
            << c.name;
}

// The first argument says whether the room is embedded, the second whether the row is the user's
// own. Only embedded with another person's row passes.
TEST(ParticipantRulesTest, PrivateChatsNeedAnEmbeddedRoomAnotherMemberAndARealConversation) {
    EXPECT_TRUE(participant_rules::privateChatAllowed(true, false));
    EXPECT_FALSE(participant_rules::privateChatAllowed(true, true));
    EXPECT_FALSE(participant_rules::privateChatAllowed(false, false));
    ConversationModel withId;
    withId.id = 12;
    EXPECT_TRUE(participant_rules::usableConversation(withId));
    EXPECT_FALSE(participant_rules::usableConversation(ConversationModel{}))
        << "a reply without a conversation id cannot be opened";
    EXPECT_FALSE(participant_rules::usableConversation(std::nullopt));
}

TEST(RoleBadgeTest, EachRoleHasItsTextAndColours) {
    EXPECT_EQ(RoleBadge::faceFor(1).text, app::tr(QStringLiteral("meeting.host")));
    EXPECT_EQ(RoleBadge::faceFor(1).color, QColor(Qt::white));
    EXPECT_EQ(RoleBadge::faceFor(2).background, QColor(RoleBadge::kGreen));
    EXPECT_EQ(RoleBadge::faceFor(3).text, app::tr(QStringLiteral("meeting.viewer")));
    // An unknown role such as 7 falls back to the viewer's face instead of an empty badge.
    EXPECT_EQ(RoleBadge::faceFor(7).text, app::tr(QStringLiteral("meeting.viewer")));
}

// The drawer in the room page, over the scripted room: bob (2) speaks with his hand up and mic
// off, carol (3) listens with her mic on, dan (4) hosts.
class MeetingDrawerTest : public MeetingRoomFixture {
protected:
    // The base runs first, since the lines after it use its prefs_, clock_ and remote_. The people
    // set here are the ones the four-tile and button expectations below rely on.
    void SetUp() override {
        MeetingRoomFixture::SetUp();
        loadBuiltinTexts(prefs_, texts_.path());
        ParticipantModel bob = member(kOther, QStringLiteral("Bob"), meeting_role::kSpeaker);
        bob.handRaisedAt = clock_->now();
        ParticipantModel carol = member(3, QStringLiteral("Carol"));
        carol.micEnabled = 1;
        // The people arrive with roles 3, 1, 2, 1, so the order {1, 1, 2, 3} expected by the list
        // test can only come from sorting.
        remote_->participants.value.participants = {
            carol, member(kMe, QStringLiteral("Me"), meeting_role::kHost), bob,
            member(4, QStringLiteral("Dan"), meeting_role::kHost)};
    }
    // The page was built on the fixture's container, so it goes first, then pending events run,
    // and only then is the base torn down. Deleting page_ does nothing when it is null.
    void TearDown() override {
        delete page_;
        settle(3);
        MeetingRoomFixture::TearDown();
        unloadTexts();
    }

    // Opens the one page of a test; a second call would overwrite page_ and leave the first page
    // without an owner. As a viewer the user joins a meeting hosted by id 9, who is not among the
    // scripted people. A chatConvId of 0 means the meeting has no chat.
    MeetingRoomPage* openPage(bool host, bool embedded = false, int width = 1200,
                              qint64 chatConvId = 0) {
        JoinMeetingResult reply =
            host ? joinReply(meeting_role::kHost, kMe) : joinReply(meeting_role::kViewer, 9);
        reply.meeting.chatConvId = chatConvId;
        // The reply has to be in place before the page is built, because opening the page is what
        // joins the meeting. The same goes for the active meeting of an embedded room just below.
        remote_->join.value = reply;
        if (embedded)
            container_->read(activeMeetingProvider)
                .open(ActiveMeeting{.meetingId = kMeetingId, .title = QStringLiteral("Weekly")});
        page_ = new MeetingRoomPage(*container_, kMeetingId, QStringLiteral("Weekly"),
                                    QStringLiteral("884422"), std::nullopt, embedded);
        page_->resize(width, 720);
        // Without this the isVisible checks would fail, since a child widget counts as visible
        // only when its ancestors are shown.
        page_->show();
        settle();
        return page_;
    }

    MeetingDrawer* drawer() { return page_->drawer(); }
    // Searches the tiles as they are now and gives null when nobody has that id. Look a tile up
    // again after an action that may change the list.
    ParticipantTile* tileOf(qint64 userId) {
        for (ParticipantTile* t : drawer()->tiles())
            if (t->participant().userId == userId) return t;
        return nullptr;
    }
    // The assertion returns from this helper only, not from the calling test. Settling afterwards
    // lets queued work finish, so callers can check the result at once.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }
    // Writes into the screens folder of the build directory, or of the temp path when the variable
    // is unset. Only the writing is checked; the picture is not compared with a reference.
    void save(QWidget& widget, const QString& name) {
        const QString dir = qEnvironmentVariable("QUENLO_BUILD_DIR", QDir::tempPath()) + "/screens";
        QDir().mkpath(dir);
        EXPECT_TRUE(widget.grab().toImage().save(dir + "/meeting_drawer_" + name + ".png"));
    }

    void expectNoPrivateChat(bool embedded, qint64 row);

    QTemporaryDir texts_;
    // Turns null by itself if the page is destroyed elsewhere, which keeps the delete in TearDown
    // from running twice on it.
    QPointer<MeetingRoomPage> page_;
};

TEST_F(MeetingDrawerTest, TheTabsSwitchAndTheCloseButtonClosesTheDrawer) {
    openPage(true);
    page_->toggleDrawer(QStringLiteral("participants"));
    settle();
    ASSERT_TRUE(drawer()->isVisible());
    EXPECT_TRUE(drawer()->participantsTab()->isSelected());
    EXPECT_EQ(drawer()->titleLabel()->text(), app::tr(QStringLiteral("meeting.participants")));
    click(drawer()->chatTab());
    EXPECT_EQ(page_->drawerTab(), "chat");
    EXPECT_TRUE(drawer()->chatTab()->isSelected());
    EXPECT_FALSE(drawer()->participantsTab()->isSelected());
    EXPECT_EQ(drawer()->titleLabel()->text(), app::tr(QStringLiteral("meeting.chat")));
    click(drawer()->chatTab());
    EXPECT_EQ(page_->drawerTab(), "chat") << "a tab never closes the drawer";
    click(drawer()->participantsTab());
    EXPECT_EQ(page_->drawerTab(), "participants");
    click(drawer()->closeButton());
    // An empty optional is the closed state; an open drawer holds the name of its tab.
    EXPECT_FALSE(page_->drawerTab().has_value());
    EXPECT_FALSE(drawer()->isVisible());
}

TEST_F(MeetingDrawerTest, EscapeInTheDrawerClosesItWithoutLeavingTheMeeting) {
    openPage(false);
    page_->toggleDrawer(QStringLiteral("participants"));
    settle();
    drawer()->participantsTab()->setFocus();
    // The key goes to a child of the drawer, so it has to travel up from the focused tab. The
    // leave count of 0 below shows that the page did not take the same key as a wish to leave.
    QTest::keyClick(drawer()->participantsTab(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(page_->drawerTab().has_value());
    EXPECT_EQ(remote_->leave.calls, 0);
}

TEST_F(MeetingDrawerTest, WideItIsAColumnBesideTheVideoNarrowASheetBelowTheTopRow) {
    openPage(true, false, 1200);
    page_->toggleDrawer(QStringLiteral("participants"));
    settle();
    EXPECT_EQ(drawer()->form(), MeetingDrawer::Form::column);
    // At 1200 wide the 320 column starts at x = 880 and takes the full height of 720, which leaves
    // 880 for the video.
    EXPECT_EQ(drawer()->geometry(), QRect(1200 - 320, 0, 320, 720));
    EXPECT_EQ(page_->videoArea()->width(), 1200 - 320);
    EXPECT_TRUE(drawer()->titleLabel()->isVisible());
    // The resize alone must switch the form, with the tab kept. The sheet then starts at y = 100
    // and is 700 high, ending at the window's 800, while the video gets the full 600 back.
    page_->resize(600, 800);
    settle();
    EXPECT_EQ(page_->drawerTab(), "participants") << "the same tab in the narrow window";
    EXPECT_EQ(drawer()->form(), MeetingDrawer::Form::sheet);
    EXPECT_EQ(drawer()->geometry(), QRect(0, 100, 600, 700));
    EXPECT_EQ(page_->videoArea()->width(), 600);
    EXPECT_FALSE(drawer()->titleLabel()->isVisible()) << "the sheet has no header title";
}

TEST_F(MeetingDrawerTest, TheListGoesByRoleAndShowsTheHostsButtonsByTheRules) {
    openPage(true);
    page_->toggleDrawer(QStringLiteral("participants"));
    settle();
    QList<int> order;
    for (ParticipantTile* t : drawer()->tiles()) order << t->participant().role;
    EXPECT_EQ(order, (QList<int>{1, 1, 2, 3}));
    ASSERT_NE(drawer()->hostCaption(), nullptr);
    EXPECT_EQ(drawer()->hostCaption()->text(), app::tr(QStringLiteral("meeting.hostActions")));

    ParticipantTile* me = tileOf(kMe);
    EXPECT_EQ(me->nameLabel()->toolTip(), app::tr(QStringLiteral("meeting.nameWithMe"), {"Me"}));
    EXPECT_EQ(me->removeButton(), nullptr) << "no buttons on the own row";
    ParticipantTile* bob = tileOf(kOther);
    // Bob has his hand up and his microphone off, so he gets approve and remove but no mute. Carol
    // is the reverse: microphone on and no hand, so mute without approve.
    EXPECT_NE(bob->approveButton(), nullptr);
    EXPECT_EQ(bob->muteButton(), nullptr);
    EXPECT_NE(bob->removeButton(), nullptr);
    ParticipantTile* carol = tileOf(3);
    EXPECT_EQ(carol->approveButton(), nullptr);
    ASSERT_NE(carol->muteButton(), nullptr);

    click(bob->approveButton());
    // Asserted rather than expected, because the next line reads element 0 and must not run on an
    // empty list.
    ASSERT_EQ(socket_->sentOf("meeting.hand_approve").size(), 1);
    EXPECT_EQ(socket_->sentOf("meeting.hand_approve")[0].data.value("user_id").toInteger(), kOther);
    // Carol's tile is looked up anew, so this holds even if the click on Bob's button rebuilt the
    // list.
    click(tileOf(3)->muteButton());
    ASSERT_EQ(socket_->sentOf("meeting.mute").size(), 1);
    EXPECT_EQ(socket_->sentOf("meeting.mute")[0].data.value("user_id").toInteger(), 3);
}

// The people are the same as in the host's test, with a raised hand and an open microphone among
// them; only the join reply differs, so the missing buttons come from the viewer's role.
TEST_F(MeetingDrawerTest, AViewerSeesNoHostButtonsAndNoCaption) {
    openPage(false);
    page_->toggleDrawer(QStringLiteral("participants"));
    settle();
    EXPECT_EQ(drawer()->hostCaption(), nullptr);
    for (ParticipantTile* t : drawer()->tiles()) {
        EXPECT_EQ(t->removeButton(), nullptr);
        EXPECT_EQ(t->approveButton(), nullptr);
        EXPECT_EQ(t->muteButton(), nullptr);
    }
}

TEST_F(MeetingDrawerTest, RemovingAsksFirstAndOnlyTheConfirmationKicks) {
    openPage(true);
    page_->toggleDrawer(QStringLiteral("participants"));
    settle();
    // Cancelling has to come first. After a confirmed pass the kick would already be recorded, and
    // the check that nothing was sent before the answer would fail on the next one.
    for (bool confirm : {false, true}) {
        click(tileOf(3)->removeButton());
        auto* dialog = page_->window()->findChild<ConfirmDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(socket_->sentOf("meeting.kick").isEmpty()) << "nothing sent before the answer";
        // The whole window is grabbed, not just the page, because the dialog is looked up under
        // the window.
        if (confirm) save(*page_->window(), QStringLiteral("kick_confirm"));
        click(confirm ? dialog->confirmButton() : dialog->cancelButton());
        settle();
        EXPECT_EQ(socket_->sentOf("meeting.kick").size(), confirm ? 1 : 0);
    }
    EXPECT_EQ(socket_->sentOf("meeting.kick")[0].data.value("user_id").toInteger(), 3);
}

TEST_F(MeetingDrawerTest, TheCountFollowsJoinsAndLeaves) {
    openPage(true);
    // The chat tab is open here, so the count on the other tab has to follow while its list is not
    // the one showing. It goes from 4 to 5 when Eve joins and back to 4 when Carol leaves.
    page_->toggleDrawer(QStringLiteral("chat"));
    settle();
    EXPECT_EQ(drawer()->participantsTab()->text(),
              app::tr(QStringLiteral("meeting.participantsCount"), {4}));
    push("meeting.participant_joined", {{"user_id", 5}, {"name", "Eve"}});
    settle();
    EXPECT_EQ(drawer()->participantsTab()->text(),
              app::tr(QStringLiteral("meeting.participantsCount"), {5}));
    push("meeting.participant_left", {{"user_id", 3}});
    settle();
    EXPECT_EQ(drawer()->participantsTab()->text(),
              app::tr(QStringLiteral("meeting.participantsCount"), {4}));
}

TEST_F(MeetingDrawerTest, AMeetingWithoutAChatSaysSo) {
    openPage(true, false, 1200, 0);
    page_->toggleDrawer(QStringLiteral("chat"));
    settle();
    EXPECT_TRUE(drawer()->chatDisabledLabel()->isVisible());
    EXPECT_EQ(drawer()->chatDisabledLabel()->text(),
              app::tr(QStringLiteral("meeting.chatDisabled")));
    // With no conversation there is only the label; no chat page is built behind it.
    EXPECT_EQ(drawer()->chatPage(), nullptr);
}

// A double click that must not ask the server for a conversation: no failure notice either.
void MeetingDrawerTest::expectNoPrivateChat(bool embedded, qint64 row) {
    openPage(true, embedded);
    page_->toggleDrawer(QStringLiteral("participants"));
    settle();
    ParticipantTile* tile = tileOf(row);
    ASSERT_NE(tile, nullptr);
    QTest::mouseDClick(tile, Qt::LeftButton);
    settle();
    EXPECT_TRUE(drawer()->lastNotice().isEmpty());
    // The state is an optional that openPage fills for embedded rooms only, hence the condition
    // before it is dereferenced. The meeting must still be shown after the double click.
    if (embedded) EXPECT_TRUE(container_->readState(activeMeetingProvider)->visible);
}

// Another member's row, but the room is not embedded: the false, false case of privateChatAllowed.
TEST_F(MeetingDrawerTest, ADoubleClickOnAPushedPageDoesNothing) {
    expectNoPrivateChat(false, kOther);
}

// The room is embedded, but the row is the user's own: the true, true case of privateChatAllowed.
TEST_F(MeetingDrawerTest, ADoubleClickOnTheOwnRowDoesNothing) {
    expectNoPrivateChat(true, kMe);
}

// The name serves as both test suffix and file name, so it must be unique and use only letters,
// digits and underscores.
struct RenderCase {
    const char* name;
    QSize size;
    const char* tab;
    bool host;
};

// The parameter comes in through WithParamInterface because the fixture already derives from the
// test base; TestWithParam would bring that base in a second time.
class MeetingDrawerRenderTest : public MeetingDrawerTest,
                                public ::testing::WithParamInterface<RenderCase> {};

TEST_P(MeetingDrawerRenderTest, DrawsTheDrawer) {
    const RenderCase& c = GetParam();
    openPage(c.host, false, c.size.width());
    // openPage takes only a width and fixes the height at 720, so the case's full size is applied
    // here.
    page_->resize(c.size);
    page_->toggleDrawer(QString::fromLatin1(c.tab));
    settle();
    // This also holds for the case that opens the chat tab, so the tiles exist whichever tab is
    // showing.
    EXPECT_EQ(drawer()->tiles().size(), 4);
    save(*page_, QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    Drawers, MeetingDrawerRenderTest,
    ::testing::Values(RenderCase{"wide_participants_host", {1280, 800}, "participants", true},
                      RenderCase{"wide_chat_disabled", {1280, 800}, "chat", true},
                      RenderCase{"narrow_participants_viewer", {600, 800}, "participants", false},
                      RenderCase{"narrow_participants_host", {600, 800}, "participants", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::testing
