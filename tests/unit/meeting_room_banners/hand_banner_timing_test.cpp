#include <gtest/gtest.h>

#include "features/meeting/widgets/room/hand_banner_timing.h"
#include "tests/unit/meeting_room/fake_room_clock.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;

HandRaiseEvent hand(const char* name, quint64 serial) {
    return HandRaiseEvent{.name = QString::fromUtf8(name), .serial = serial};
}

// Steps of a banner's life: at |at| ms after the start, |raise| (when set) raises a hand, or
// |tap| taps the banner; then the banner shows |shown| ("" for none).
struct Step {
    int at;
    const char* raise;
    bool tap;
    const char* shown;
};

struct TimingCase {
    const char* name;
    std::vector<Step> steps;
};

class HandBannerTimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(HandBannerTimingTest, ShowsEachHandForSixSeconds) {
    auto clock = std::make_shared<FakeRoomClock>();
    HandBannerTiming timing(clock);
    int elapsed = 0;
    quint64 serial = 0;
    for (const Step& step : GetParam().steps) {
        clock->advance(std::chrono::milliseconds(step.at - elapsed));
        elapsed = step.at;
        if (step.raise) timing.show(hand(step.raise, ++serial));
        if (step.tap) timing.dismiss();
        const QString shown = timing.current() ? timing.current()->name : QString();
        EXPECT_EQ(shown, QString::fromUtf8(step.shown)) << "at " << step.at << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Banners, HandBannerTimingTest,
    ::testing::Values(
        TimingCase{"one_hand",
                   {{0, "Ann", false, "Ann"}, {5'999, nullptr, false, "Ann"},
                    {6'000, nullptr, false, ""}}},
        // The second hand replaces the first and restarts the time.
        TimingCase{"two_hands_four_seconds_apart",
                   {{0, "Ann", false, "Ann"}, {4'000, "Bob", false, "Bob"},
                    {6'000, nullptr, false, "Bob"}, {9'999, nullptr, false, "Bob"},
                    {10'000, nullptr, false, ""}}},
        // A tap hides it at once; the spent timer finds nothing, and a later hand shows afresh.
        TimingCase{"tap_then_new_hand",
                   {{0, "Ann", false, "Ann"}, {1'000, nullptr, true, ""},
                    {5'000, "Bob", false, "Bob"}, {6'000, nullptr, false, "Bob"},
                    {10'999, nullptr, false, "Bob"}, {11'000, nullptr, false, ""}}},
        // The same member twice: each raise is its own event.
        TimingCase{"same_member_twice",
                   {{0, "Ann", false, "Ann"}, {5'000, "Ann", false, "Ann"},
                    {10'000, nullptr, false, "Ann"}, {11'000, nullptr, false, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandBannerTimingLife, ItsTimerGoesWithIt) {
    auto clock = std::make_shared<FakeRoomClock>();
    {
        HandBannerTiming timing(clock);
        timing.show(hand("Ann", 1));
        EXPECT_EQ(clock->activeTimers(), 1);
        timing.show(hand("Bob", 2));
        EXPECT_EQ(clock->activeTimers(), 1);
    }
    EXPECT_EQ(clock->activeTimers(), 0);
}

}  // namespace
}  // namespace app::testing
