#include <gtest/gtest.h>

#include "core/router/route_guard.h"

namespace app {
namespace {

struct GuardCase {
    const char* name;
    GuardInputs in;
    const char* expected;  // nullptr: no redirect
};

std::ostream& operator<<(std::ostream& os, const GuardCase& c) {
    return os << c.name;
}

class RouteGuardTable : public ::testing::TestWithParam<GuardCase> {};

TEST_P(RouteGuardTable, Redirects) {
    const GuardCase& c = GetParam();
    const std::optional<QString> next = redirectFor(c.in);
    if (!c.expected) {
        EXPECT_FALSE(next.has_value()) << "redirected to " << next->toStdString();
    } else {
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(*next, QString::fromLatin1(c.expected));
    }
}

// signedIn, hasPin, sessionUnlocked, imEnabled
constexpr bool T = true;
constexpr bool F = false;

INSTANTIATE_TEST_SUITE_P(
    Guards, RouteGuardTable,
    ::testing::Values(
        // Signed out: everything but the sign-in screen leads there, the call screen included.
        GuardCase{"signedOutAtIm", {"/im", F, F, F, T}, "/login"},
        GuardCase{"signedOutAtCall", {"/call", F, F, F, T}, "/login"},
        GuardCase{"signedOutAtLock", {"/lock", F, T, F, T}, "/login"},
        GuardCase{"signedOutAtHome", {"/home", F, F, F, T}, "/login"},
        GuardCase{"signedOutAtUnknown", {"/nowhere", F, F, F, T}, "/login"},
        GuardCase{"signedOutAtLogin", {"/login", F, F, F, T}, nullptr},
        // Signed in at the sign-in screen: home, by the server's switch.
        GuardCase{"signedInAtLoginMessagesOn", {"/login", T, F, F, T}, "/im"},
        GuardCase{"signedInAtLoginMessagesOff", {"/login", T, F, F, F}, "/meeting"},
        // A stored PIN not yet entered: the lock, except for the lock and call screens.
        GuardCase{"lockedAtHome", {"/home", T, T, F, T}, "/lock"},
        GuardCase{"lockedAtIm", {"/im", T, T, F, T}, "/lock"},
        GuardCase{"lockedAtProfile", {"/profile", T, T, F, T}, "/lock"},
        GuardCase{"lockedAtCall", {"/call", T, T, F, T}, nullptr},
        GuardCase{"lockedAtLock", {"/lock", T, T, F, T}, nullptr},
        // The lock screen without a lock to pass: home.
        GuardCase{"lockWithoutPin", {"/lock", T, F, F, T}, "/im"},
        GuardCase{"lockAlreadyPassed", {"/lock", T, T, T, T}, "/im"},
        GuardCase{"lockPassedMessagesOff", {"/lock", T, T, T, F}, "/meeting"},
        // Nothing to guard.
        GuardCase{"unlockedAtContact", {"/contact", T, T, T, T}, nullptr},
        GuardCase{"noPinAtIm", {"/im", T, F, F, T}, nullptr},
        GuardCase{"noPinAtCall", {"/call", T, F, F, T}, nullptr},
        // The guards leave "/home" to its own route; only the lock interferes there.
        GuardCase{"noPinAtHome", {"/home", T, F, F, F}, nullptr}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST(HomeLocation, FollowsTheMessagesSwitch) {
    EXPECT_EQ(homeLocation(true), "/im");
    EXPECT_EQ(homeLocation(false), "/meeting");
}

}  // namespace
}  // namespace app
