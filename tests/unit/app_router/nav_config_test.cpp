/*
 * Checks how a loosely typed JSON value becomes an on/off switch for a navigation section, and
 * what a navigation config holds before and after loading. The switch is read by a static
 * function, so the table needs no container or server.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "core/navigation/nav_config.h"
#include "core/navigation/nav_config_notifier.h"

namespace app {
namespace {

struct BoolCase {
    const char* name;
    QJsonValue value;
    bool expected;
};

class NavSwitchTable : public ::testing::TestWithParam<BoolCase> {};

TEST_P(NavSwitchTable, ReadsTheSwitch) {
    EXPECT_EQ(NavConfigNotifier::boolOf(GetParam().value), GetParam().expected);
}

// On is the default: absent, null and unexpected types all read as true. Only "0", "false", the
// number 0 and the boolean false switch off, so " 0" with its space and an array holding 0 stay
// on.
INSTANTIATE_TEST_SUITE_P(
    Values, NavSwitchTable,
    ::testing::Values(
        BoolCase{"absent", QJsonValue(QJsonValue::Undefined), true},
        BoolCase{"null", QJsonValue(QJsonValue::Null), true},
        BoolCase{"textOne", QJsonValue("1"), true}, BoolCase{"textTrue", QJsonValue("true"), true},
        BoolCase{"numberOne", QJsonValue(1), true}, BoolCase{"boolTrue", QJsonValue(true), true},
        BoolCase{"textZero", QJsonValue("0"), false},
        BoolCase{"textFalse", QJsonValue("false"), false},
        BoolCase{"numberZero", QJsonValue(0), false},
        BoolCase{"boolFalse", QJsonValue(false), false},
        // Only the exact spellings switch a section off.
        BoolCase{"capitalFalse", QJsonValue("FALSE"), true},
        BoolCase{"paddedZero", QJsonValue(" 0"), true}, BoolCase{"emptyText", QJsonValue(""), true},
        BoolCase{"numberTwo", QJsonValue(2), true},
        BoolCase{"array", QJsonValue(QJsonArray{0}), true},
        BoolCase{"object", QJsonValue(QJsonObject{}), true}),
    [](const ::testing::TestParamInfo<BoolCase>& info) { return std::string(info.param.name); });

TEST(NavConfig, StartsEnabledAndCopiesAsLoaded) {
    const NavConfig initial;
    EXPECT_TRUE(initial.imEnabled);
    EXPECT_TRUE(initial.contactEnabled);
    EXPECT_FALSE(initial.loaded);

    // The contacts switch comes first here, though the struct lists messages first. Both are bool,
    // so swapped arguments would still compile. The copy also turns loaded to true.
    const NavConfig copy = initial.copyWith(/*contactEnabled=*/false, /*imEnabled=*/true);
    EXPECT_EQ(copy, (NavConfig{.imEnabled = true, .contactEnabled = false, .loaded = true}));
}

}  // namespace
}  // namespace app
