/*
 * Checks how the model turns the own pen's mouse input and other authors' points into one list of
 * strokes. Press, move and release feed the own pen, addRemote feeds everyone else, and both
 * report where a point landed as a stroke index and a point index. Time comes from a clock the
 * tests set by hand, so a rate window passes without waiting. Own points are thinned by distance
 * but not capped; remote points are clamped and limited per stroke, per author and per second.
 */
#include <gtest/gtest.h>

#include "features/meeting/whiteboard/whiteboard_stroke_model.h"

namespace app {
namespace {

constexpr qint64 kOwn = 5;
using Model = WhiteboardStrokeModel;

// The clock lambda captures this, so a test moves time by writing to now, which is initialised
// before the model that reads it. On the 200 by 100 area a press at x 10 is stored as 0.05.
struct Fixture {
    qint64 now = 1000;
    Model model{kOwn, [this] { return now; }};
    Fixture() { model.setCanvasSize(QSizeF(200, 100)); }
};

// With isNew false the point continues its author's current stroke, or starts one if there is
// none.
WhiteboardPoint remote(qint64 uid, double x, bool isNew = false) {
    WhiteboardPoint p;
    p.uid = uid;
    p.x = x;
    p.y = 0.5;
    p.isNew = isNew;
    return p;
}

// The fields up to press are input; x, y, sw and c are what the recorded point must hold.
struct LocalCase {
    const char* name;
    QSizeF size;
    WhiteboardTool tool;
    double width;
    QPointF press;
    double x, y, sw;
    quint32 c;
};

class LocalPoints : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalPoints, AreFractionsOfTheAreaWithTheToolsWidthAndColour) {
    const auto& c = GetParam();
    Fixture f;
    f.model.setCanvasSize(c.size);
    f.model.setAuthor("Ann", 0xFF1E88E5);
    // The colour comes before the tool because choosing a colour switches back to the pen, which
    // would undo the eraser case.
    f.model.chooseColor(0xFFFF0000);
    f.model.setTool(c.tool);
    f.model.setStrokeWidth(c.width);
    f.model.press(c.press);
    // A press alone records nothing. Half a pixel of movement brings out the press point, and
    // being under 2 px it adds no second one.
    const auto recorded = f.model.move(c.press + QPointF(0.5, 0));
    ASSERT_FALSE(recorded.isEmpty());
    const auto p = std::optional<WhiteboardPoint>(recorded.first().point);
    EXPECT_EQ(p->uid, kOwn);
    EXPECT_EQ(p->uname, "Ann");
    // The author's colour travels apart from the drawing colour, so it stays the same even when
    // the eraser draws in white.
    EXPECT_EQ(p->ucolor, 0xFF1E88E5u);
    EXPECT_DOUBLE_EQ(p->x, c.x);
    EXPECT_DOUBLE_EQ(p->y, c.y);
    EXPECT_DOUBLE_EQ(p->sw, c.sw);
    EXPECT_EQ(p->c, c.c);
    EXPECT_EQ(p->t, c.tool);
    EXPECT_TRUE(p->isNew);
    EXPECT_EQ(p->ts, 1000);
}

// For example, (50, 25) on 200 by 100 gives 0.25 and 0.25, and (-10, 300) gives -0.05 and 3,
// clamped to 0 and 1. An area of size zero cannot be divided by, so its points go to the origin.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalPoints,
    ::testing::Values(
        LocalCase{"pen", {200, 100}, WhiteboardTool::pen, 4, {50, 25}, 0.25, 0.25, 4, 0xFFFF0000},
        LocalCase{"eraserIsWhiteAndThreeTimesWider", {200, 100}, WhiteboardTool::eraser, 16,
                  {200, 100}, 1, 1, 48, 0xFFFFFFFF},
        LocalCase{"outsideIsClamped", {200, 100}, WhiteboardTool::pen, 2, {-10, 300}, 0, 1, 2,
                  0xFFFF0000},
        LocalCase{"beforeLayoutIsOrigin", {0, 0}, WhiteboardTool::pen, 8, {40, 40}, 0, 0, 8,
                  0xFFFF0000}),
    [](const auto& info) { return std::string(info.param.name); });

// The stroke starts at the press on the first move away from it; further points are 2 px apart.
TEST(WhiteboardStrokeModel, MovesUnderTwoPixelsAreThinnedAway) {
    struct Step {
        QPointF to;
        int length;  // of the stroke after the move
    };
    // Distance is measured from the last recorded point, not the last mouse position: (12, 10) is
    // only 1.41 px from (11, 11) but 2 px from the recorded (10, 10), so it counts.
    const Step steps[] = {{{10, 10}, 0},                     // not moved: nothing yet
                          {{11.9, 10}, 1}, {{11, 11}, 1},     // the press only: under 2 px
                          {{12, 10}, 2},   {{13.9, 10}, 2},   // 2 px exactly counts
                          {{12, 12}, 3}};
    Fixture f;
    f.model.press({10, 10});
    int recorded = 0;
    for (const auto& s : steps) {
        for (const auto& r : f.model.move(s.to)) {
            // Only the first point of the stroke is marked new; peers need that mark to tell a
            // fresh stroke from a continuation.
            EXPECT_EQ(r.point.isNew, recorded == 0);
            EXPECT_EQ(r.at, (Model::Added{0, recorded}));
            ++recorded;
        }
        EXPECT_EQ(recorded, s.length) << s.to.x() << "," << s.to.y();
        // value(0) yields an empty stroke while the list is still empty, where at(0) would be out
        // of range.
        EXPECT_EQ(f.model.strokes().value(0).size(), s.length);
    }
    ASSERT_EQ(f.model.strokes().size(), 1);
    // The stroke begins at the press, x 10, and not at 11.9, where the first real move ended.
    EXPECT_DOUBLE_EQ(f.model.strokes().at(0).at(0).x, 10.0 / 200);
    f.model.release();
    EXPECT_TRUE(f.model.move({50, 50}).isEmpty());
}

TEST(WhiteboardStrokeModel, AClickWithoutMovementStartsNoStroke) {
    Fixture f;
    f.model.press({40, 40});
    EXPECT_TRUE(f.model.move({40, 40}).isEmpty());
    f.model.release();
    EXPECT_TRUE(f.model.strokes().isEmpty());
    EXPECT_TRUE(f.model.move({80, 80}).isEmpty()) << "a move after the release draws nothing";
    EXPECT_FALSE(f.model.activeStroke(kOwn));
}

// The caps bound what peers can make the board hold; the own pen draws whatever the hand does.
TEST(WhiteboardStrokeModel, TheOwnPenIsNotHeldByThePeersCaps) {
    Fixture f;
    for (int i = 0; i < Model::kMaxStrokesPerAuthor + 5; ++i) {
        f.model.press({10, 10});
        // Two points each time: the press and the move 10 px away from it.
        ASSERT_EQ(f.model.move({20, 10}).size(), 2) << "stroke " << i;
        f.model.release();
    }
    EXPECT_EQ(f.model.strokes().size(), Model::kMaxStrokesPerAuthor + 5);
    // A long fast drag: more points within one second, and in one stroke, than a peer may send.
    f.model.press({0, 0});
    const int moves = Model::kMaxPointsPerStroke + 100;
    int points = 0;
    // The target jumps between x 100 and x 0, so no move is thinned away. The first move also
    // records the press, hence moves + 1 points, all at one clock time.
    for (int i = 1; i <= moves; ++i) points += int(f.model.move({i % 2 ? 100.0 : 0.0, 50}).size());
    EXPECT_EQ(points, moves + 1);
    EXPECT_EQ(f.model.strokes().constLast().size(), points);
}

TEST(WhiteboardStrokeModel, ColourGoesBackToThePenWidthKeepsTheEraser) {
    Fixture f;
    f.model.setTool(WhiteboardTool::eraser);
    // Setting a width leaves the tool alone, while choosing a colour below brings back the pen.
    f.model.setStrokeWidth(8);
    EXPECT_EQ(f.model.tool(), WhiteboardTool::eraser);
    f.model.chooseColor(0xFF0000FF);
    EXPECT_EQ(f.model.tool(), WhiteboardTool::pen);
    EXPECT_EQ(f.model.color(), 0xFF0000FFu);
}

TEST(WhiteboardStrokeModel, RemotePointsExtendTheirOwnAuthorsStroke) {
    struct Step {
        WhiteboardPoint point;
        Model::Added at;
    };
    // The stroke index counts over the whole board, not per author: author 7's second stroke gets
    // 3 because 0, 1 and 2 are taken by authors 7, 8 and 9.
    const Step steps[] = {
        {remote(7, 0.1, true), {0, 0}},
        {remote(8, 0.2, true), {1, 0}},
        {remote(7, 0.3), {0, 1}},
        {remote(8, 0.4), {1, 1}},
        {remote(9, 0.5), {2, 0}},        // no current stroke: starts one
        {remote(9, 0.6), {2, 1}},
        {remote(7, 0.7, true), {3, 0}},  // "new" starts another
        {remote(7, 0.8), {3, 1}},
    };
    Fixture f;
    for (const auto& s : steps) {
        const auto at = f.model.addRemote(s.point);
        ASSERT_TRUE(at);
        EXPECT_EQ(*at, s.at) << s.point.uid << " " << s.point.x;
    }
    EXPECT_EQ(f.model.strokes().size(), 4);
    EXPECT_EQ(f.model.strokes().at(0).size(), 2);
}

TEST(WhiteboardStrokeModel, RemoteValuesAreBoundedAndOwnEchoesIgnored) {
    Fixture f;
    auto p = remote(7, 5, true);
    // NaN compares false with every bound, so a plain range check can let it through; it has to
    // come out as 0.
    p.y = std::numeric_limits<double>::quiet_NaN();
    p.sw = 1e9;
    // Out-of-range values are corrected and the point is kept, not refused.
    ASSERT_TRUE(f.model.addRemote(p));
    const auto& got = f.model.strokes().at(0).at(0);
    EXPECT_EQ(got.x, 1);
    EXPECT_EQ(got.y, 0);
    EXPECT_EQ(got.sw, Model::kMaxRemoteWidth);
    // Own points are recorded by move already; taking the echo as well would draw them twice.
    EXPECT_FALSE(f.model.addRemote(remote(kOwn, 0.5, true)));
}

TEST(WhiteboardStrokeModel, ClearEmptiesEveryonesStrokes) {
    Fixture f;
    f.model.press({10, 10});
    f.model.move({20, 10});
    f.model.addRemote(remote(7, 0.1, true));
    f.model.clear();
    EXPECT_TRUE(f.model.strokes().isEmpty());
    EXPECT_FALSE(f.model.activeStroke(kOwn));
    // The clear also ends the drag in progress, so moving on without a new press draws nothing.
    EXPECT_TRUE(f.model.move({50, 50}).isEmpty());
    // Continuations after a clear start a fresh stroke, as for any author without one.
    EXPECT_EQ(f.model.addRemote(remote(7, 0.2)), (Model::Added{0, 0}));
}

TEST(WhiteboardStrokeModel, PointsPerStrokeAreCapped) {
    Fixture f;
    ASSERT_TRUE(f.model.addRemote(remote(7, 0, true)));
    for (int i = 1; i < Model::kMaxPointsPerStroke; ++i) {
        // Opens a new rate window after each full second's worth of points, so that the rate limit
        // refuses none of them.
        if (i % Model::kMaxPointsPerSecond == 0) f.now += Model::kRateWindowMs;
        ASSERT_TRUE(f.model.addRemote(remote(7, 0.5))) << i;
    }
    // With a fresh rate window, the refusal below can only come from the stroke's cap.
    f.now += Model::kRateWindowMs;
    EXPECT_FALSE(f.model.addRemote(remote(7, 0.5)));
    EXPECT_EQ(f.model.strokes().at(0).size(), Model::kMaxPointsPerStroke);
    EXPECT_TRUE(f.model.addRemote(remote(8, 0.5, true)));  // another author is not held back
}

TEST(WhiteboardStrokeModel, StrokesPerAuthorAreCapped) {
    Fixture f;
    for (int i = 0; i < Model::kMaxStrokesPerAuthor; ++i) {
        if (i % Model::kMaxPointsPerSecond == 0) f.now += Model::kRateWindowMs;
        ASSERT_TRUE(f.model.addRemote(remote(7, 0.1, true))) << i;
    }
    f.now += Model::kRateWindowMs;
    EXPECT_FALSE(f.model.addRemote(remote(7, 0.1, true)));
    // The refused stroke's continuation must not grow the last accepted one.
    EXPECT_FALSE(f.model.addRemote(remote(7, 0.2)));
    EXPECT_EQ(f.model.strokes().size(), Model::kMaxStrokesPerAuthor);
    // Still one point, so the refused continuation was not added to the last accepted stroke.
    EXPECT_EQ(f.model.strokes().constLast().size(), 1);
    EXPECT_TRUE(f.model.addRemote(remote(8, 0.1, true)));
    f.model.clear();
    EXPECT_TRUE(f.model.addRemote(remote(7, 0.1, true)));  // a clear frees the author's share
}

TEST(WhiteboardStrokeModel, PointsBeyondTheRateAreDroppedUntilTheNextSecond) {
    struct Step {
        qint64 at;
        int points;
        int accepted;
    };
    // The window runs from the author's first point: at 999 ms its share is still used up, at 1000
    // ms a new one begins.
    const Step steps[] = {{0, Model::kMaxPointsPerSecond + 5, Model::kMaxPointsPerSecond},
                          {999, 3, 0},
                          {1000, 2, 2}};
    Fixture f;
    // This takes stroke 0, which is why author 7's points are looked up in stroke 1 below.
    ASSERT_TRUE(f.model.addRemote(remote(8, 0.1, true)));  // another author's share is apart
    const qint64 start = f.now;
    int total = 0;
    for (const auto& s : steps) {
        f.now = start + s.at;
        int accepted = 0;
        for (int i = 0; i < s.points; ++i) accepted += f.model.addRemote(remote(7, 0.5)).has_value();
        EXPECT_EQ(accepted, s.accepted) << "at " << s.at;
        total += accepted;
    }
    EXPECT_EQ(f.model.strokes().at(1).size(), total);
    EXPECT_TRUE(f.model.addRemote(remote(8, 0.2)));
}

}  // namespace
}  // namespace app
