/*
 * Runs the meetings tab of the whole app against the test server, once in a narrow and once in a
 * wide window. Each test signs in through openTab, acts on the page it returns by mouse and
 * keyboard, and then looks at the provider state, the router or the server's own records. The two
 * sizes differ in where a joined meeting ends up: the wide window holds it as the active meeting
 * inside the shell, the narrow one opens a room page. expectRoom hides that difference from the
 * tests.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/shell/main_shell.h"
#include "features/meeting/pages/join_by_code_dialog.h"
#include "features/meeting/pages/meeting_list_page.h"
#include "features/meeting/pages/meeting_password_prompt.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/pages/recording_list_page.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/providers/meeting_list_notifier.h"
#include "features/meeting/widgets/meeting_list/meeting_action_tile.h"
#include "features/meeting/widgets/meeting_list/meeting_card.h"
#include "tests/integration/app_login/app_login_fixture.h"
#include "tests/server/demo_data.h"
#include "tests/server/meeting_store.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::login_testing {
namespace {

using testing_support::waitUntil;

// The two sizes lie on either side of the 900 pixel width that wide() tests: 760 gives the narrow
// layout, 1280 the wide one.
constexpr QSize kNarrow{760, 640};
constexpr QSize kWide{1280, 800};

// Keeps the order of the list, so comparing ids also checks the sorting.
QList<qint64> ids(const QList<MeetingModel>& meetings) {
    QList<qint64> out;
    for (const MeetingModel& m : meetings) out.append(m.id);
    return out;
}

// Alice signed in with the demo data, on the meetings tab.
class MeetingListFlowTest : public AppLoginTest, public ::testing::WithParamInterface<QSize> {
protected:
    // Failures in here are recorded with EXPECT, which doesn't stop the test, and the pointer may
    // be null. Callers therefore assert on it before use.
    MeetingListPage* openTab(QSize size) {
        router(size);
        signInByClicks();
        EXPECT_TRUE(reaches("/im"));
        router().go(QStringLiteral("/meeting"));
        EXPECT_TRUE(reaches("/meeting"));
        MeetingListPage* page = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            page = window_->findChild<MeetingListPage*>();
            // Read afresh at each poll. A state that is not loading but still empty doesn't count
            // as ready, so the tests start only once there are meetings to look at.
            const MeetingListState& s = container().readState(meetingListProvider);
            return page && page->isVisible() && !s.isLoading && !s.isEmpty();
        }));
        QCoreApplication::processEvents();
        return page;
    }

    // Must agree with the page's own breakpoint, which the first test checks through
    // isWideLayout().
    bool wide() const { return GetParam().width() >= 900; }

    std::optional<ActiveMeeting> active() { return container().readState(activeMeetingProvider); }

    // The room the tab opened: the embedded one in a wide window, the page on top otherwise.
    void expectRoom(qint64 id, const QString& title, const QString& code,
                    const std::optional<QString>& password) {
        // The comparison covers the whole ActiveMeeting, so a wrong password or a hidden room
        // fails as well. The shell's room widget is waited for separately, since it may follow the
        // state later.
        if (wide()) {
            ASSERT_TRUE(waitUntil([&] { return active().has_value(); }));
            EXPECT_EQ(*active(), (ActiveMeeting{.meetingId = id, .title = title, .code = code,
                                                .password = password, .visible = true}));
            auto* shell = window_->findChild<MainShell*>();
            ASSERT_NE(shell, nullptr);
            EXPECT_TRUE(waitUntil([&] { return shell->meetingRoom() != nullptr; }));
            return;
        }
        // qobject_cast gives null for any other page, so the wait lasts until the router has a
        // room page on top.
        MeetingRoomPage* room = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (room = qobject_cast<MeetingRoomPage*>(router().currentPage())); }))
            << router().currentPage()->metaObject()->className();
        // In a narrow window the room belongs to the router alone; an active meeting here would
        // mean it was opened in both places.
        EXPECT_FALSE(active().has_value());
        // The room is for what the tab was asked to join, on a page of its own.
        EXPECT_EQ(room->meetingId(), id);
        EXPECT_EQ(room->title(), title);
        EXPECT_EQ(room->code(), code);
        EXPECT_EQ(room->password(), password);
    }
};

TEST_P(MeetingListFlowTest, ListsTheDemoMeetingsInTheirGroups) {
    MeetingListPage* page = openTab(GetParam());
    ASSERT_NE(page, nullptr);
    const MeetingListState& s = container().readState(meetingListProvider);
    EXPECT_EQ(ids(s.ongoing), (QList<qint64>{1002, 1001}));  // as the server sends them
    EXPECT_EQ(ids(s.upcoming), (QList<qint64>{1003}));
    EXPECT_EQ(ids(s.history), (QList<qint64>{1005, 1004}));  // latest start first
    EXPECT_EQ(page->isWideLayout(), wide());
    testing_support::saveScreen(*window_, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                wide() ? "meeting_list_demo_wide" : "meeting_list_demo_narrow");
}

TEST_P(MeetingListFlowTest, AQuickMeetingIsCreatedAndOpened) {
    MeetingListPage* page = openTab(GetParam());
    ASSERT_NE(page, nullptr);
    // The demo data already holds meetings, so the new one is recognised by the count growing by
    // exactly one.
    const int meetingsBefore = int(server_->meetings().meetings().size());
    auto* quick = page->content()->findChild<MeetingActionTile*>(QStringLiteral("meetingQuick"));
    ASSERT_NE(quick, nullptr);
    QTest::mouseClick(quick, Qt::LeftButton, {}, quick->rect().center());
    ASSERT_TRUE(waitUntil(
        [&] { return int(server_->meetings().meetings().size()) == meetingsBefore + 1; }));
    // The last entry of the server's list is taken as the new meeting, and the room must show the
    // id, title and code the server gave it. A quick meeting has no password, hence nullopt.
    const testserver::Meeting* created = server_->meetings().meetings().last();
    expectRoom(created->id, created->title, created->code, std::nullopt);
    EXPECT_EQ(created->hostId, server_->store().userByUsername(kAlice)->id);
    // Only the narrow window has a room page on the router that can be popped.
    if (wide()) return;
    // Back from the room page, the lists reload.
    const int lists = server_->requestCount("GET", "/meetings");
    // The count is taken before the pop, so that only requests caused by the return are added. One
    // reload of the lists makes four requests to this path.
    router().pop();
    EXPECT_TRUE(waitUntil([&] { return server_->requestCount("GET", "/meetings") == lists + 4; }));
}

TEST_P(MeetingListFlowTest, JoinsByCodeWithThePassword) {
    MeetingListPage* page = openTab(GetParam());
    ASSERT_NE(page, nullptr);
    auto* join = page->content()->findChild<MeetingActionTile*>(QStringLiteral("meetingJoinByCode"));
    ASSERT_NE(join, nullptr);
    QTest::mouseClick(join, Qt::LeftButton, {}, join->rect().center());
    QCoreApplication::processEvents();
    auto* dialog = window_->findChild<JoinByCodeDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Typed with a space and a dash, as people copy codes; the room must still receive 123456789.
    QTest::keyClicks(dialog->codeField(), QStringLiteral("123 456-789"));
    QTest::keyClick(dialog->codeField(), Qt::Key_Return);
    MeetingPasswordPrompt* prompt = nullptr;
    // The prompt is not there at once after Return, so it is waited for; this meeting can't be
    // joined without its password.
    ASSERT_TRUE(waitUntil([&] { return (prompt = window_->findChild<MeetingPasswordPrompt*>()); }));
    QTest::keyClicks(prompt->field(), QLatin1String(testserver::DemoData::kDemoMeetingPassword));
    QTest::keyClick(prompt->field(), Qt::Key_Return);
    // The password typed into the prompt must travel on to the room, not just be accepted on the
    // way.
    expectRoom(1001, QStringLiteral("周例会"), QStringLiteral("123456789"),
               QString::fromLatin1(testserver::DemoData::kDemoMeetingPassword));
}

TEST_P(MeetingListFlowTest, TheRecordingsButtonOpensEveryonesRecordings) {
    MeetingListPage* page = openTab(GetParam());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->recordingsButton(), Qt::LeftButton);
    RecordingListPage* recordings = nullptr;
    // Unlike a meeting room, the recordings open as a routed page in both window sizes.
    ASSERT_TRUE(waitUntil(
        [&] { return (recordings = qobject_cast<RecordingListPage*>(router().currentPage())); }));
    // False means that the list isn't narrowed to the user's own recordings.
    EXPECT_FALSE(recordings->mine());
}

// The names use the same 900 pixel limit as wide(), so a case's name matches the branch it takes.
INSTANTIATE_TEST_SUITE_P(Sizes, MeetingListFlowTest, ::testing::Values(kNarrow, kWide),
                         [](const auto& info) {
                             return std::string(info.param.width() >= 900 ? "wide" : "narrow");
                         });

}  // namespace
}  // namespace app::login_testing
