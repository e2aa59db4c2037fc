/*
 * Drives the active meeting's notifier through a real provider container and checks both the held
 * state and the announcements it causes. A listener registered before each test body copies every
 * announced value into a list, so a test can tell a silent no-op from a real change.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/state/provider_container.h"
#include "features/meeting/providers/active_meeting.h"

namespace app {
namespace {

ActiveMeeting meeting(qint64 id, bool visible = true) {
    return ActiveMeeting{.meetingId = id,
                         .title = "Weekly",
                         .code = "123456",
                         .password = std::nullopt,
                         .visible = visible};
}

class ActiveMeetingTest : public ::testing::Test {
protected:
    ActiveMeetingNotifier& notifier() { return container_.read(activeMeetingProvider); }
    const std::optional<ActiveMeeting>& state() {
        return container_.readState(activeMeetingProvider);
    }

    void SetUp() override {
        // The subscription is kept as a member so that listening lasts for the whole test body.
        subscription_ = container_.listen(
            activeMeetingProvider,
            [this](const std::optional<ActiveMeeting>&, const std::optional<ActiveMeeting>& next) {
                changes_.push_back(next);
            });
    }

    engine::ProviderContainer container_;
    engine::Subscription subscription_;
    std::vector<std::optional<ActiveMeeting>> changes_;
};

TEST_F(ActiveMeetingTest, SetVisibleWithoutAMeetingChangesNothing) {
    notifier().setVisible(true);
    notifier().setVisible(false);
    EXPECT_FALSE(state().has_value());
    EXPECT_TRUE(changes_.empty());
}

TEST_F(ActiveMeetingTest, SetVisibleAnnouncesOnlyRealChanges) {
    notifier().open(meeting(7));
    notifier().setVisible(true);  // already visible
    notifier().setVisible(false);
    notifier().setVisible(false);

    // Of the four calls only two announce: opening meeting 7, stored at index 0, and the first
    // hiding, stored at index 1.
    ASSERT_EQ(changes_.size(), 2u);
    EXPECT_EQ(changes_[1], meeting(7, false));
}

TEST_F(ActiveMeetingTest, OpeningReplacesTheHeldMeetingAndExitEndsIt) {
    notifier().open(meeting(7, false));
    notifier().open(meeting(8));
    EXPECT_EQ(state(), meeting(8));
    // Identity ignores visibility: a hidden meeting 8 still counts as the same meeting, while 7
    // does not.
    EXPECT_FALSE(state()->sameMeetingAs(meeting(7)));
    EXPECT_TRUE(state()->sameMeetingAs(meeting(8, false)));

    notifier().exit();
    EXPECT_FALSE(state().has_value());
}

}  // namespace
}  // namespace app
