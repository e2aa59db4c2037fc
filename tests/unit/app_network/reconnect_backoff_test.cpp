/*
 * Checks the reconnect delay as a pure function of earlier failures, jitter and time unit, so no
 * timer or random source is needed.
 */
#include "core/network/reconnect_backoff.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using namespace std::chrono_literals;

struct BackoffCase {
    int priorFailures;
    double jitter;
    std::chrono::milliseconds unit;
    std::chrono::milliseconds expected;
};

class ReconnectBackoffTest : public ::testing::TestWithParam<BackoffCase> {};

TEST_P(ReconnectBackoffTest, DoublesUpToTheCapAndAddsTheJitter) {
    const auto& c = GetParam();
    EXPECT_EQ(ReconnectBackoff::delay(c.priorFailures, c.jitter, c.unit), c.expected)
        << "after " << c.priorFailures << " failures, jitter " << c.jitter;
}

// The delay is unit * 2^failures, capped at 30 units, plus jitter * unit. Two failures with jitter
// 0.5 give 4000 + 500 = 4500 ms. The jitter comes after the cap, so 30250 ms is possible.
INSTANTIATE_TEST_SUITE_P(
    Schedule, ReconnectBackoffTest,
    ::testing::Values(BackoffCase{0, 0.0, 1000ms, 1000ms}, BackoffCase{0, 0.9994, 1000ms, 1999ms},
                      BackoffCase{0, 0.9996, 1000ms, 2000ms},  // rounded to the ms
                      BackoffCase{1, 0.0, 1000ms, 2000ms}, BackoffCase{2, 0.5, 1000ms, 4500ms},
                      BackoffCase{3, 0.0, 1000ms, 8000ms}, BackoffCase{4, 0.0, 1000ms, 16000ms},
                      BackoffCase{5, 0.0, 1000ms, 30000ms}, BackoffCase{6, 0.25, 1000ms, 30250ms},
                      BackoffCase{1000, 0.0, 1000ms, 30000ms}, BackoffCase{3, 0.5, 10ms, 85ms}));

}  // namespace
}  // namespace app
