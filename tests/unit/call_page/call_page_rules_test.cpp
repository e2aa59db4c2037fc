/*
 * Pins the arithmetic of the call page's helpers as plain values, without building a page: the
 * duration text, the place of the small picture and the opacity of the three dots.
 */
#include <gtest/gtest.h>

#include "features/call/pages/call_page_rules.h"

namespace app {
namespace {

// Minutes never roll over into hours: 3725 is 62 * 60 + 5, hence "62:05". Negative input reads as
// zero.
TEST(CallPageRules, Durations) {
    const std::pair<int, const char*> cases[] = {{0, "00:00"},    {9, "00:09"},    {65, "01:05"},
                                                 {3599, "59:59"}, {3725, "62:05"}, {-3, "00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatCallDuration(seconds), QLatin1String(text)) << seconds;
}

TEST(CallPageRules, ThePictureInPictureStaysInsideThePage) {
    const QSizeF page(400, 700);
    EXPECT_EQ(defaultPipOffset(page), QPointF(400 - 96 - 16, 60));
    struct Case {
        QPointF in;
        QSizeF page;
        QPointF out;
    };
    // The limit is the page less the 96 by 136 picture: 400 - 96 = 304 and 700 - 136 = 564.
    const Case cases[] = {
        {{-50, -20}, page, {0, 0}},
        {{1000, 1000}, page, {304, 564}},
        {{100, 200}, page, {100, 200}},
        // A page smaller than the picture pins it to the top left.
        {{30, 30}, {80, 100}, {0, 0}},
        // After the window shrinks the stored place is drawn clamped.
        {{288, 60}, {200, 300}, {104, 60}},
    };
    for (const Case& c : cases) EXPECT_EQ(clampPipOffset(c.in, c.page), c.out) << c.in.x();
}

TEST(CallPageRules, TheBrightDotRunsFromLeftToRight) {
    const struct {
        qreal value;
        // Index of the bright dot; -1 matches none, so at 0.31 all three stay at 0.35.
        int bright;
    } cases[] = {{0.1, 0}, {0.4, 1}, {0.7, 2}, {0.31, -1}};
    for (const auto& c : cases)
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(callDotOpacity(c.value, i), i == c.bright ? 0.9 : 0.35)
                << c.value << " dot " << i;
}

}  // namespace
}  // namespace app
