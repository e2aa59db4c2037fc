/*
 * Builds and destroys room pages in overlapping order and checks which meeting stays joined, how
 * often the server is told of a leave, and what the global in-meeting flag says. A test makes a
 * meeting active, opens its embedded page, opens a second page and then drops the first. The two
 * pages share one container, so what one does to the room or the active meeting is seen by the
 * other.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include "core/notification/notification_service.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/providers/active_meeting.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace {

constexpr qint64 kSecondMeeting = MeetingRoomFixture::kMeetingId + 1;

// Room pages coming and going as the shell and the openers make them: one meeting at a time, and
// the in-meeting flag true exactly while one is joined.
class MeetingRoomPageLifetimeTest : public MeetingRoomFixture {
protected:
    void SetUp() override {
        MeetingRoomFixture::SetUp();
        remote_->participants.value.participants = {member(kMe, QStringLiteral("Me"))};
        // The service is a single instance that outlives each test, so a flag left over from an
        // earlier one has to be cleared.
        NotificationService::instance().inMeeting = false;
    }
    // Both pages go before the container they were built on; a page already deleted by the test
    // has left a null pointer, and deleting that does nothing.
    void TearDown() override {
        delete first_;
        delete second_;
        settle(3);
        MeetingRoomFixture::TearDown();
    }

    // Returns a guarded pointer, so the members notice when a page is destroyed. The page has no
    // parent and belongs to the test.
    QPointer<MeetingRoomPage> page(qint64 meetingId, bool embedded) {
        remote_->join.value = joinReply();
        auto* page = new MeetingRoomPage(*container_, meetingId, QStringLiteral("Weekly"),
                                         QStringLiteral("884422"), std::nullopt, embedded);
        page->resize(1200, 720);
        page->show();
        settle();
        return page;
    }

    void makeActive(qint64 meetingId) {
        container_->read(activeMeetingProvider)
            .open(ActiveMeeting{.meetingId = meetingId,
                                .title = QStringLiteral("Weekly"),
                                .code = QStringLiteral("884422"),
                                .visible = true});
    }

    // Existence is checked first, so a meeting without a room gives false without its state being
    // read.
    bool joined(qint64 meetingId) {
        const MeetingRoomParams params{meetingId, std::nullopt};
        return container_->exists(meetingRoomProvider(params)) &&
               container_->readState(meetingRoomProvider(params)).status == RoomStatus::connected;
    }

    QPointer<MeetingRoomPage> first_;
    QPointer<MeetingRoomPage> second_;
};

TEST_F(MeetingRoomPageLifetimeTest, ReplacingTheEmbeddedMeetingKeepsTheFlagForTheNewOne) {
    makeActive(kMeetingId);
    first_ = page(kMeetingId, true);
    ASSERT_TRUE(NotificationService::instance().inMeeting);
    makeActive(kSecondMeeting);
    second_ = page(kSecondMeeting, true);
    ASSERT_TRUE(joined(kSecondMeeting));
    // The shell lets the old page go after the new one was built.
    first_->deleteLater();
    // deleteLater only queues the deletion; the first page is destroyed while events run here,
    // after the second meeting has joined. Its departure must not clear the flag that now belongs
    // to the second.
    settle();
    EXPECT_TRUE(NotificationService::instance().inMeeting)
        << "the second meeting's ring and sound stay silent";
    EXPECT_EQ(remote_->leave.calls, 1) << "the first meeting was left";
}

TEST_F(MeetingRoomPageLifetimeTest, APageOfItsOwnLeavesTheActiveMeeting) {
    makeActive(kMeetingId);
    first_ = page(kMeetingId, true);
    ASSERT_TRUE(joined(kMeetingId));
    // A meeting pushed from the list or a chat while the first runs embedded (or hidden).
    second_ = page(kSecondMeeting, false);
    EXPECT_FALSE(container_->readState(activeMeetingProvider).has_value());
    // The first page still exists at this point, so it is the opening of the second page, not the
    // destruction of the first, that ends the first meeting.
    EXPECT_EQ(remote_->leave.calls, 1) << "told to the server";
    delete first_;
    settle();
    EXPECT_FALSE(roomExists()) << "nothing of the first meeting runs beside the second";
    EXPECT_TRUE(joined(kSecondMeeting));
    EXPECT_TRUE(NotificationService::instance().inMeeting);
}

// With the same meeting id the second page takes up the running room instead of joining again: one
// join and no leave over the whole test, even after the first page is gone.
TEST_F(MeetingRoomPageLifetimeTest, APageOfItsOwnForTheSameMeetingTakesTheRoomOver) {
    makeActive(kMeetingId);
    first_ = page(kMeetingId, true);
    second_ = page(kMeetingId, false);
    EXPECT_FALSE(container_->readState(activeMeetingProvider).has_value());
    delete first_;
    settle();
    EXPECT_EQ(remote_->leave.calls, 0);
    EXPECT_EQ(remote_->join.calls, 1) << "the same room goes on";
    EXPECT_TRUE(joined(kMeetingId));
}

}  // namespace
}  // namespace app::testing
