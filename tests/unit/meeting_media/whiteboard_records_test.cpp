/*
 * Checks the JSON form of the whiteboard point, state and clear records: reading with defaults,
 * refusing members of the wrong kind, and writing packets character for character. Reading
 * forgives a member that is missing or null and an unknown tool name, but a wrong type throws
 * JsonFormatError. The flags are the exception: anything but a literal true reads as false,
 * without an error.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <functional>

#include "features/meeting/whiteboard/whiteboard_clear.h"
#include "features/meeting/whiteboard/whiteboard_point.h"
#include "features/meeting/whiteboard/whiteboard_state.h"
#include "shared/models/json_format_error.h"

namespace app {
namespace {

// Text that does not parse gives an empty object and no error, so a typo in a case would read as a
// record full of defaults.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// The check is a function because each case looks at different fields.
struct PointCase {
    const char* name;
    const char* json;
    std::function<void(const WhiteboardPoint&)> check;
};

class PointReading : public ::testing::TestWithParam<PointCase> {};

TEST_P(PointReading, FollowsTheDefaultsAndTakesAnyNumber) {
    GetParam().check(WhiteboardPoint::fromJson(object(GetParam().json)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointReading,
    ::testing::Values(
        PointCase{"minimal", R"({"uid": 7, "x": 1, "y": 0.5})",
                  [](const WhiteboardPoint& p) {
                      EXPECT_EQ(p.uid, 7);
                      EXPECT_DOUBLE_EQ(p.x, 1.0);
                      EXPECT_DOUBLE_EQ(p.y, 0.5);
                      EXPECT_DOUBLE_EQ(p.sw, 3);
                      // The same value as the decimal 4278190080 used in the cases and packets
                      // below.
                      EXPECT_EQ(p.c, 0xFF000000u);
                      EXPECT_EQ(p.ucolor, 0xFF000000u);
                      EXPECT_EQ(p.t, WhiteboardTool::pen);
                      EXPECT_FALSE(p.isNew);
                      EXPECT_EQ(p.ts, 0);
                  }},
        PointCase{"unknownToolIsPen", R"({"t": "marker"})",
                  [](const WhiteboardPoint& p) { EXPECT_EQ(p.t, WhiteboardTool::pen); }},
        PointCase{"eraser", R"({"t": "eraser", "c": 4294967295})",
                  [](const WhiteboardPoint& p) {
                      EXPECT_EQ(p.t, WhiteboardTool::eraser);
                      // 4294967295 is 0xFFFFFFFF, the largest 32-bit value. It does not fit a
                      // signed int, so the colour has to be read through a wider type.
                      EXPECT_EQ(p.c, WhiteboardPoint::kEraserColour);
                  }},
        PointCase{"newFalseIsMissing", R"({"new": false})",
                  [](const WhiteboardPoint& p) { EXPECT_FALSE(p.isNew); }},
        PointCase{"newAsTextIsNotNew", R"({"new": "true"})",
                  [](const WhiteboardPoint& p) { EXPECT_FALSE(p.isNew); }},
        PointCase{"realsBecomeIntegers", R"({"uid": 7.9, "ts": 12.5, "c": 4278190080.7})",
                  [](const WhiteboardPoint& p) {
                      // The fraction is cut off, not rounded: 7.9 gives 7, and 4278190080.7 gives
                      // 0xFF000000.
                      EXPECT_EQ(p.uid, 7);
                      EXPECT_EQ(p.ts, 12);
                      EXPECT_EQ(p.c, 0xFF000000u);
                  }},
        PointCase{"nullsTakeDefaults", R"({"sw": null, "t": null, "uname": null})",
                  [](const WhiteboardPoint& p) {
                      EXPECT_DOUBLE_EQ(p.sw, 3);
                      EXPECT_EQ(p.t, WhiteboardTool::pen);
                      EXPECT_EQ(p.uname, "");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreadableCase {
    const char* name;
    // A closure, because each record type has its own fromJson; only the exception matters and the
    // result is dropped.
    std::function<void()> read;
};

class Unreadable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(Unreadable, AMemberOfTheWrongKindFailsTheWholeMessage) {
    EXPECT_THROW(GetParam().read(), JsonFormatError);
}

// 4294967296 is one above the largest colour and -1 one below the smallest. Wrapped to 32 bits
// they would pass as 0 and 4294967295, so the range has to be checked before converting. A tool
// given as a number fails, unlike an unknown tool name, which reads as the pen.
INSTANTIATE_TEST_SUITE_P(
    Cases, Unreadable,
    ::testing::Values(
        UnreadableCase{"toolAsNumber", [] { WhiteboardPoint::fromJson(object(R"({"t": 5})")); }},
        UnreadableCase{"xAsText", [] { WhiteboardPoint::fromJson(object(R"({"x": "0.5"})")); }},
        UnreadableCase{"colourOutOfRange",
                       [] { WhiteboardPoint::fromJson(object(R"({"c": 4294967296})")); }},
        UnreadableCase{"negativeColour",
                       [] { WhiteboardPoint::fromJson(object(R"({"ucolor": -1})")); }},
        UnreadableCase{"stateUidAsText",
                       [] { WhiteboardState::fromJson(object(R"({"uid": "7"})")); }},
        UnreadableCase{"clearNameAsNumber",
                       [] { WhiteboardClear::fromJson(object(R"({"uname": 3})")); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The text "true" and the number 1 are neither accepted as true nor treated as errors.
TEST(WhiteboardState, OpenIsOnlyTheLiteralTrue) {
    EXPECT_TRUE(WhiteboardState::fromJson(object(R"({"open": true})")).open);
    EXPECT_FALSE(WhiteboardState::fromJson(object(R"({"open": "true"})")).open);
    EXPECT_FALSE(WhiteboardState::fromJson(object(R"({"open": 1})")).open);
    EXPECT_FALSE(WhiteboardState::fromJson(object("{}")).open);
}

TEST(WhiteboardPackets, KeepTheKeyOrderAndWriteRealsWithAFraction) {
    WhiteboardPoint p;
    p.uid = 7;
    p.uname = QStringLiteral("Ann \"A\"");
    p.x = 4;
    p.y = 0.25;
    p.sw = 3;
    p.c = WhiteboardPoint::kEraserColour;
    p.t = WhiteboardTool::eraser;
    // Too large for 32 bits, and expected in the packet with all its digits, not in exponent form.
    p.ts = 1700000000000;
    // Compared as text because a QJsonObject sorts its keys and would lose the order. The reals
    // keep a fraction, so 4 is written as 4.0, while integers have none. ucolor was not set and
    // shows its default, and "new" is left out while isNew is false.
    EXPECT_EQ(
        p.toPacket(),
        R"({"uid":7,"uname":"Ann \"A\"","ucolor":4278190080,"x":4.0,"y":0.25,"sw":3.0,"c":4294967295,)"
        R"("t":"eraser","ts":1700000000000})");
    // When set, the flag appears between "t" and "ts", so the place is checked along with the
    // value.
    p.isNew = true;
    EXPECT_TRUE(p.toPacket().contains(R"("t":"eraser","new":true,"ts")"));

    WhiteboardState s{.uid = 3, .uname = "B", .open = true, .ts = 5};
    EXPECT_EQ(s.toPacket(), R"({"uid":3,"uname":"B","open":true,"ts":5})");
    WhiteboardClear c{.uid = 3, .uname = "B", .ts = 5};
    EXPECT_EQ(c.toPacket(), R"({"uid":3,"uname":"B","ts":5})");
}

TEST(WhiteboardPackets, ReadBackAsTheyWereWritten) {
    WhiteboardPoint p;
    p.uid = 9;
    // A name outside ASCII shows that the packet's encoding survives the way back.
    p.uname = QStringLiteral("张伟");
    p.ucolor = 0xFF2F6BFF;
    // This and the other reals here are exact in binary, so writing and reading them adds no
    // rounding.
    p.x = 0.125;
    p.y = 0.75;
    p.sw = 6.5;
    p.isNew = true;
    p.ts = 42;
    const auto back = WhiteboardPoint::fromJson(QJsonDocument::fromJson(p.toPacket()).object());
    EXPECT_EQ(back.uid, 9);
    EXPECT_EQ(back.uname, p.uname);
    EXPECT_EQ(back.ucolor, p.ucolor);
    EXPECT_DOUBLE_EQ(back.x, 0.125);
    EXPECT_DOUBLE_EQ(back.y, 0.75);
    EXPECT_DOUBLE_EQ(back.sw, 6.5);
    EXPECT_TRUE(back.isNew);
    // Also covers what is not checked one by one above, such as the tool and ts.
    EXPECT_EQ(back.toJson(), p.toJson());
}

}  // namespace
}  // namespace app
