/*
 * Opens meeting rooms from the meetings tab, by starting a quick meeting and by joining a listed
 * one with its password, and follows each until the room is connected with its media. Every test
 * runs at a narrow and a wide size, and the size decides both which list widgets are clicked and
 * where the room page is looked for. The tab must have loaded a list before anything is clicked,
 * so tests begin with openTab() and finish by waiting in connectedRoom().
 */
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "features/meeting/pages/meeting_list_page.h"
#include "features/meeting/pages/meeting_password_prompt.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/providers/meeting_list_notifier.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "features/meeting/widgets/meeting_list/meeting_action_tile.h"
#include "features/meeting/widgets/meeting_list/meeting_card.h"
#include "features/meeting/widgets/meeting_list/meeting_row.h"
#include "tests/e2e/meeting_media_flow_test.h"
#include "tests/server/demo_data.h"
#include "tests/support/test_paths.h"

namespace app::login_testing {
namespace {

using testing_support::waitUntil;

constexpr QSize kNarrow{760, 640};
constexpr QSize kWide{1280, 800};
constexpr qint64 kAlicesMeeting = 1001;  // in progress, with a password

// Alice on the meetings tab with real media through the media test server.
class MeetingTabFlowTest : public MeetingMediaFlowTest, public ::testing::WithParamInterface<QSize> {
protected:
    // The limit of 900 splits the two sizes used here, 760 and 1280. The name generator at the end
    // of the file repeats it, so both must change together or test names and behaviour drift
    // apart.
    bool wide() const { return GetParam().width() >= 900; }

    // Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
    // A failure therefore does not stop here, and callers check the result for null.
    MeetingListPage* openTab() {
        signInAt(GetParam());
        router().go(QStringLiteral("/meeting"));
        EXPECT_TRUE(reaches("/meeting"));
        MeetingListPage* page = nullptr;
        // The page is looked up again on each poll. Being visible is not enough: the list must
        // also have finished loading and hold a meeting, or the rows and cards the tests search
        // for would not exist yet.
        EXPECT_TRUE(waitUntil([&] {
            page = window_->findChild<MeetingListPage*>();
            const MeetingListState& st = container().readState(meetingListProvider);
            return page && page->isVisible() && !st.isLoading && !st.isEmpty();
        }));
        return page;
    }

    // The room page: embedded in the shell of a wide window, else on the root navigator.
    MeetingRoomPage* roomPage() {
        // A wide window without a shell or without a meeting gives null, and so does a narrow one
        // whose current page is something else. connectedRoom() treats null as not ready yet.
        if (wide()) return shell() ? qobject_cast<MeetingRoomPage*>(shell()->meetingRoom()) : nullptr;
        return qobject_cast<MeetingRoomPage*>(router().currentPage());
    }

    // Waits for the room page of |meetingId| with its room joined and its media room up.
    MeetingRoomPage* connectedRoom(qint64 meetingId) {
        // The id is compared so that a page for a different meeting is not taken for the expected
        // one. On a timeout the result is null even if a page was found, so a non-null result
        // means a connected room.
        MeetingRoomPage* page = nullptr;
        const bool up = waitUntil([&] {
            page = roomPage();
            if (!page || page->meetingId() != meetingId) return false;
            const MeetingRoomState& s = page->room().state();
            return s.status == RoomStatus::connected && s.room != nullptr;
        }, std::chrono::seconds(20));
        return up ? page : nullptr;
    }

    // The size goes into the file name, so the two runs of a test do not overwrite each other's
    // picture.
    void snapshot(const char* name) {
        QCoreApplication::processEvents();
        const QString dir = testing_support::buildPath(QUENLO_SCREENS_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(window_->grab().toImage().save(
            QStringLiteral("%1/%2_%3.png").arg(dir, QLatin1String(name), wide() ? "wide" : "narrow")));
    }

};

TEST_P(MeetingTabFlowTest, AQuickMeetingLandsInTheConnectedRoom) {
    MeetingListPage* page = openTab();
    ASSERT_NE(page, nullptr);
    // The number of meetings before the click is the baseline: exactly one more must appear, and
    // the last entry is then taken as the new one to learn its id.
    const int before = int(server_->meetings().meetings().size());
    auto* quick = page->findChild<MeetingActionTile*>(QStringLiteral("meetingQuick"));
    ASSERT_NE(quick, nullptr);
    QTest::mouseClick(quick, Qt::LeftButton, {}, quick->rect().center());
    ASSERT_TRUE(waitUntil([&] { return int(server_->meetings().meetings().size()) == before + 1; }));
    const qint64 created = server_->meetings().meetings().last()->id;
    MeetingRoomPage* room = connectedRoom(created);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(server_->requestCount("POST", QStringLiteral("/meetings/%1/join").arg(created)), 1);
    snapshot("meeting_tab_quick_room");
}

// The narrow list shows cards, the wide one rows; both join with the meeting's password.
TEST_P(MeetingTabFlowTest, AJoinFromTheCardWithThePasswordLandsInTheConnectedRoom) {
    MeetingListPage* page = openTab();
    ASSERT_NE(page, nullptr);
    // Stays null when no row or card carries the meeting's id, which the assertion after the
    // branches catches before the click.
    QPushButton* join = nullptr;
    if (wide()) {
        for (MeetingRow* r : page->findChildren<MeetingRow*>())
            if (r->meeting().id == kAlicesMeeting) join = r->primaryButton();
    } else {
        for (MeetingCard* c : page->findChildren<MeetingCard*>())
            if (c->meeting().id == kAlicesMeeting) join = c->joinButton();
    }
    ASSERT_NE(join, nullptr);
    QTest::mouseClick(join, Qt::LeftButton);
    MeetingPasswordPrompt* prompt = nullptr;
    // The prompt is created after the click, so the lookup is repeated until it yields a pointer,
    // which also serves as the condition.
    ASSERT_TRUE(waitUntil([&] { return (prompt = window_->findChild<MeetingPasswordPrompt*>()); }));
    QTest::keyClicks(prompt->field(), QString::fromLatin1(testserver::DemoData::kDemoMeetingPassword));
    QTest::keyClick(prompt->field(), Qt::Key_Return);
    MeetingRoomPage* room = connectedRoom(kAlicesMeeting);
    ASSERT_NE(room, nullptr);
    // Checks that the typed password was handed on to the room page, beyond the fact that the join
    // succeeded.
    EXPECT_EQ(room->password(), QString::fromLatin1(testserver::DemoData::kDemoMeetingPassword));
    snapshot("meeting_tab_card_room");
}

// The last argument turns the size into a readable suffix, so a run is called for example
// Sizes/MeetingTabFlowTest.AQuickMeetingLandsInTheConnectedRoom/narrow. The suffixes must differ,
// since gtest demands unique names.
INSTANTIATE_TEST_SUITE_P(Sizes, MeetingTabFlowTest, ::testing::Values(kNarrow, kWide),
                         [](const auto& info) {
                             return std::string(info.param.width() >= 900 ? "wide" : "narrow");
                         });

}  // namespace
}  // namespace app::login_testing
