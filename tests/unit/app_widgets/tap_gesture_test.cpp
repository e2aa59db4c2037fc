/*
 * Feeds made-up mouse presses and releases to a TapGesture and compares what each release returns
 * with the expected list. The sequences are table rows run by one parameterized test; cancelling
 * has a test of its own because Step can express only presses and releases.
 */
#include "shared/widgets/tap_gesture.h"

#include <gtest/gtest.h>
#include <QMouseEvent>

namespace app {
namespace {

const QRect kArea(0, 0, 100, 40);

struct Step {
    bool press;  // a press, or else a release
    Qt::MouseButton button;
    QPoint at;
};

QMouseEvent event(const Step& s) {
    // In Qt, buttons() gives the state after the event, so a press includes its own button and a
    // release no longer does.
    const Qt::MouseButtons held = s.press ? Qt::MouseButtons(s.button) : Qt::NoButton;
    return QMouseEvent(s.press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                       QPointF(s.at), QPointF(s.at), s.button, held, Qt::NoModifier);
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    // Presses add nothing here: a left press followed by two left releases gives two entries,
    // {true, false}.
    std::vector<bool> taps;  // what each release returned, in order
};

class TapGestureTest : public ::testing::TestWithParam<Case> {};

TEST_P(TapGestureTest, CountsOnlyALeftPressReleasedInside) {
    TapGesture gesture;
    std::vector<bool> taps;
    for (const Step& s : GetParam().steps) {
        QMouseEvent e = event(s);
        if (s.press)
            gesture.press(e);
        else
            taps.push_back(gesture.release(e, kArea));
    }
    EXPECT_EQ(taps, GetParam().taps);
    // A sequence must also leave no press standing, or the next release could count as a tap.
    EXPECT_FALSE(gesture.isPressed());
}

constexpr bool P = true;
constexpr bool R = false;
// With kArea 100 wide and 40 high, x = 50 lies inside and x = 150 lies beyond the right edge.
const QPoint in(50, 20);
const QPoint out(150, 20);

INSTANTIATE_TEST_SUITE_P(
    Sequences, TapGestureTest,
    ::testing::Values(
        Case{"LeftInside", {{P, Qt::LeftButton, in}, {R, Qt::LeftButton, in}}, {true}},
        Case{"ReleasedOutside", {{P, Qt::LeftButton, in}, {R, Qt::LeftButton, out}}, {false}},
        Case{"RightButton", {{P, Qt::RightButton, in}, {R, Qt::RightButton, in}}, {false}},
        Case{"ReleaseNeverPressed", {{R, Qt::LeftButton, in}}, {false}},
        // A second release after the tap is not another tap.
        Case{"OneTapPerPress",
             {{P, Qt::LeftButton, in}, {R, Qt::LeftButton, in}, {R, Qt::LeftButton, in}},
             {true, false}},
        // Another button going up meanwhile leaves the left press standing.
        Case{"RightReleasedDuringLeftPress",
             {{P, Qt::LeftButton, in}, {R, Qt::RightButton, in}, {R, Qt::LeftButton, in}},
             {false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TapGestureCancel, ACancelledPressIsNoTap) {
    TapGesture gesture;
    QMouseEvent press = event({P, Qt::LeftButton, in});
    QMouseEvent release = event({R, Qt::LeftButton, in});
    gesture.press(press);
    EXPECT_TRUE(gesture.isPressed());
    gesture.cancel();
    // The same press and release would be a tap without the cancel in between, as LeftInside
    // shows.
    EXPECT_FALSE(gesture.release(release, kArea));
}

}  // namespace
}  // namespace app
