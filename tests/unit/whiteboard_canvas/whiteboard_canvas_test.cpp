/*
 * Drives a whiteboard canvas with synthetic mouse events and a second participant's channel, both
 * connected through a fake media hub. Ann draws on the canvas in one room object, while Bob's
 * channel in another receives her points and sends his own. Local effects can be checked straight
 * after an event, but whatever crosses the hub has to be waited for. The tests look at the sent
 * points, the stroke model and grabbed pixels, and a final table covers the colours given to user
 * ids.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "features/meeting/whiteboard/whiteboard_canvas.h"
#include "features/meeting/whiteboard/whiteboard_channel.h"
#include "features/meeting/whiteboard/whiteboard_surface.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using engine::media::FakeMediaHub;
using engine::media::MediaRoom;
using testing_support::await;
using testing_support::waitUntil;

class WhiteboardCanvasTest : public ::testing::Test {
protected:
    // The screens are set up once for the whole suite, whereas rooms, canvas and channel are new
    // for each test.
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    std::shared_ptr<MediaRoom> join(const QString& identity) {
        auto r = hub_.createRoom();
        // Awaited, so the room is connected when it is returned. Both participants get a token for
        // the same meeting.
        await(r->connect("ws://media.test:7880", hub_.issueToken("meeting-1", identity)));
        return r;
    }

    void SetUp() override {
        canvas_.resize(1000, 344);  // a 1000 x 300 drawing area under the bar
        // The id matches the one the canvas is built with. This colour is the author's and not the
        // pen's, which draws black by default.
        canvas_.setAuthor("Ann", WhiteboardCanvas::userColorForId(1));
        canvas_.setRoom(ann_);
        canvas_.show();
        // The window has to be on screen before the tests send it mouse events and grab its
        // pixels.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas_));
        bobChannel_.attach(bob_);
    }

    void drag(const QList<QPoint>& path) {
        auto* s = canvas_.surface();
        QTest::mousePress(s, Qt::LeftButton, {}, path.first());
        // A path with one point has nothing left here, which makes it a plain click. The path must
        // not be empty, because first() needs an element.
        for (const QPoint& p : path.mid(1)) {
            // A move has no button that caused it, so the held left button is passed in the
            // separate set of pressed buttons. sendEvent() delivers the event before it returns.
            QMouseEvent move(QEvent::MouseMove, p, s->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(s, &move);
        }
        QTest::mouseRelease(s, Qt::LeftButton, {}, path.last());
    }

    QToolButton* button(const char* name) {
        // Gives null when no button has this object name, and the tests use the result unchecked.
        return canvas_.findChild<QToolButton*>(QString::fromLatin1(name));
    }

    WhiteboardPoint bobPoint(double x, double y, bool isNew, quint32 c = 0xFF1E88E5) {
        WhiteboardPoint p;
        // Coordinates are fractions of the drawing area, so 0.3 and 0.5 land on pixel (300, 150)
        // of 1000 x 300.
        p.x = x;
        p.y = y;
        p.c = c;
        p.sw = 6;
        p.isNew = isNew;
        return p;
    }

    qint64 now_ = 5000;
    FakeMediaHub hub_;
    // join() uses hub_ while the members are being initialised, so hub_ must stay declared above
    // the rooms.
    std::shared_ptr<MediaRoom> ann_ = join("u-1"), bob_ = join("u-2");
    // The canvas takes its time from now_, which stands still unless a test changes it.
    WhiteboardCanvas canvas_{1, [this] { return now_; }};
    WhiteboardChannel bobChannel_{2};
};

TEST_F(WhiteboardCanvasTest, DrawingWithTheMouseSendsNormalisedPoints) {
    QSignalSpy points(&bobChannel_, &WhiteboardChannel::pointReceived);
    ASSERT_EQ(canvas_.surface()->size(), QSize(1000, 300));
    // Four positions give three points: the step from 250 to 251 is one pixel and is not sent. The
    // first point is 250/1000 and 75/300, both 0.25, and the last is 1 at the far corner.
    drag({{250, 75}, {251, 75}, {500, 150}, {1000, 300}});
    ASSERT_TRUE(waitUntil([&] { return points.count() == 3; }));
    const auto first = points.at(0).at(0).value<WhiteboardPoint>();
    EXPECT_TRUE(first.isNew);
    EXPECT_EQ(first.uid, 1);
    EXPECT_DOUBLE_EQ(first.x, 0.25);
    EXPECT_DOUBLE_EQ(first.y, 0.25);
    const auto last = points.at(2).at(0).value<WhiteboardPoint>();
    EXPECT_FALSE(last.isNew);
    EXPECT_DOUBLE_EQ(last.x, 1);
    EXPECT_EQ(canvas_.model().strokes().size(), 1);
}

TEST_F(WhiteboardCanvasTest, ToolbarChoicesShapeTheSentPoints) {
    QSignalSpy points(&bobChannel_, &WhiteboardChannel::pointReceived);
    button("whiteboardWidth16")->click();
    button("whiteboardEraser")->click();
    // Each of the two drags sends a press point and one move, so indexes 0 and 1 belong to the
    // eraser and 2 and 3 to the pen.
    drag({{10, 10}, {40, 10}});
    button("whiteboardColorff0000ff")->click();  // back to the pen
    EXPECT_TRUE(button("whiteboardPen")->isChecked());
    drag({{10, 50}, {40, 50}});
    ASSERT_TRUE(waitUntil([&] { return points.count() == 4; }));
    const auto eraser = points.at(0).at(0).value<WhiteboardPoint>();
    EXPECT_EQ(eraser.t, WhiteboardTool::eraser);
    // The eraser is three times as wide as the chosen width: 16 gives 48. The pen below uses the
    // 16 as it is.
    EXPECT_EQ(eraser.sw, 48);
    EXPECT_EQ(eraser.c, 0xFFFFFFFFu);
    const auto pen = points.at(2).at(0).value<WhiteboardPoint>();
    EXPECT_EQ(pen.t, WhiteboardTool::pen);
    EXPECT_EQ(pen.sw, 16);
    EXPECT_EQ(pen.c, 0xFF0000FFu);
}

TEST_F(WhiteboardCanvasTest, ARemoteStrokeAppearsAndAClearEmptiesTheBoard) {
    // Ann's stroke is in the model before Bob sends anything, so his is at index 1.
    drag({{10, 10}, {100, 10}});
    bobChannel_.send(bobPoint(0.1, 0.5, true));
    bobChannel_.send(bobPoint(0.9, 0.5, false));
    // His two points arrive separately, so the stroke count alone could be right while his line
    // still lacks its second point.
    ASSERT_TRUE(waitUntil([&] { return canvas_.model().strokes().size() == 2 &&
                                       canvas_.model().strokes().at(1).size() == 2; }));
    EXPECT_EQ(canvas_.model().strokes().at(1).at(0).uid, 2);
    const QImage shown = canvas_.surface()->grab().toImage();
    // His line runs from (100, 150) to (900, 150) and so passes through this pixel, away from
    // Ann's line at y = 10.
    EXPECT_EQ(QColor(shown.pixel(300, 150)), QColor(0x1E88E5));
    bobChannel_.send(WhiteboardClear{});
    ASSERT_TRUE(waitUntil([&] { return canvas_.model().strokes().isEmpty(); }));
    EXPECT_EQ(QColor(canvas_.surface()->grab().toImage().pixel(300, 150)), QColor(Qt::white));
}

TEST_F(WhiteboardCanvasTest, ALocalClearIsSentEvenOnAnEmptyBoard) {
    QSignalSpy clears(&bobChannel_, &WhiteboardChannel::clearReceived);
    // Nothing has been drawn here, but Bob may hold strokes that this canvas does not, so the
    // clear must still go out.
    button("whiteboardClear")->click();
    ASSERT_TRUE(waitUntil([&] { return clears.count() == 1; }));
    EXPECT_EQ(clears.at(0).at(0).value<WhiteboardClear>().uid, 1);
}

// A new point costs one segment on the offscreen layer, however much the board holds.
TEST_F(WhiteboardCanvasTest, APointDrawsOnlyItsOwnSegment) {
    // Twenty lines from y = 10 to y = 200. Redrawing the board for the next point would count
    // their segments again and exceed the expected difference of 1.
    for (int i = 0; i < 20; ++i) drag({{10, 10 + i * 10}, {200, 10 + i * 10}});
    const int before = canvas_.surface()->segmentsDrawn();
    drag({{10, 290}, {200, 290}});
    EXPECT_EQ(canvas_.surface()->segmentsDrawn() - before, 1);
}

TEST_F(WhiteboardCanvasTest, AClickWithoutMovementDrawsAndSendsNothing) {
    QSignalSpy points(&bobChannel_, &WhiteboardChannel::pointReceived);
    drag({{300, 150}});
    // A move event that stays on the pressed position must count as no movement.
    drag({{400, 150}, {400, 150}});
    // Absence cannot be waited for, so this allows 300 ms for a wrong point to arrive.
    EXPECT_FALSE(waitUntil([&] { return points.count() > 0; }, std::chrono::milliseconds(300)));
    EXPECT_TRUE(canvas_.model().strokes().isEmpty());
    drag({{500, 150}, {520, 150}});  // a drag still draws
    // Exactly two also shows that neither click was merely delayed and sent along with this drag.
    EXPECT_TRUE(waitUntil([&] { return points.count() == 2; }));
}

// Two people drawing at once: the stroke started later lies on top, live as after a repaint.
TEST_F(WhiteboardCanvasTest, LiveDrawingStacksAsARepaintDoes) {
    auto* s = canvas_.surface();
    const auto moveTo = [s](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, p, s->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(s, &move);
    };
    // drag() would release the button at the end, but Bob's stroke has to arrive while Ann's is
    // still being drawn.
    QTest::mousePress(s, Qt::LeftButton, {}, {100, 150});
    moveTo({150, 150});  // the own stroke starts first
    // A vertical line at x = 300 from y = 30 to y = 270, across the path that Ann takes next.
    bobChannel_.send(bobPoint(0.3, 0.1, true));
    bobChannel_.send(bobPoint(0.3, 0.9, false));
    ASSERT_TRUE(waitUntil([&] { return canvas_.model().strokes().size() == 2 &&
                                       canvas_.model().strokes().at(1).size() == 2; }));
    moveTo({500, 150});  // and crosses bob's, which started after it
    QTest::mouseRelease(s, Qt::LeftButton, {}, {500, 150});
    const QImage live = s->grab().toImage();
    // Ann's segment through this pixel was added last, yet Bob's colour must show, because order
    // goes by when a stroke began. At x = 200 her line lies alone and is black.
    EXPECT_EQ(QColor(live.pixel(300, 150)), QColor(0x1E88E5));
    EXPECT_EQ(QColor(live.pixel(200, 150)), QColor(Qt::black));
    s->rebuild();
    // Compares every pixel, so drawing step by step and redrawing from the model must agree
    // exactly.
    EXPECT_EQ(s->grab().toImage(), live);
}

TEST_F(WhiteboardCanvasTest, TheEraserRemovesWhatLiesUnderItOnly) {
    bobChannel_.send(bobPoint(0.1, 0.5, true));
    bobChannel_.send(bobPoint(0.9, 0.5, false));
    ASSERT_TRUE(waitUntil([&] { return canvas_.model().strokes().size() == 1 &&
                                       canvas_.model().strokes().at(0).size() == 2; }));
    drag({{100, 100}, {500, 100}});  // black pen, width 4
    button("whiteboardEraser")->click();
    // Crosses Bob's line at y = 150 and the black one at y = 100, both of which turn white at x =
    // 300.
    drag({{300, 40}, {300, 260}});
    button("whiteboardColorff008800")->click();
    drag({{200, 200}, {400, 200}});  // green over the erased path
    // Drawn beside the erased strip, so (320, 200) is green while (300, 150) stays white. Bob's
    // line at x = 150 was not touched and keeps its colour.
    drag({{320, 60}, {320, 240}});
    const QImage shown = canvas_.surface()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(300, 150)), QColor(Qt::white));
    EXPECT_EQ(QColor(shown.pixel(300, 100)), QColor(Qt::white));
    EXPECT_EQ(QColor(shown.pixel(150, 150)), QColor(0x1E88E5));
    EXPECT_EQ(QColor(shown.pixel(320, 200)), QColor(0x008800));
    testing_support::saveScreen(canvas_, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "whiteboard_canvas");
}

TEST(WhiteboardAuthorColor, ComesFromTheTableByMagnitude) {
    struct Case {
        qint64 id;
        quint32 color;
    };
    // An id and its negative share a colour, as 13 and -13 show. The lowest qint64 has a magnitude
    // of 2^63, which does not fit the type, so plain negation would overflow; it must give the
    // same colour as 0.
    const Case cases[] = {{0, 0xFFE53935}, {13, 0xFF00ACC1}, {-13, 0xFF00ACC1}, {7, 0xFF6D4C41},
                          {std::numeric_limits<qint64>::min(), 0xFFE53935}};
    for (const auto& c : cases) EXPECT_EQ(WhiteboardCanvas::userColorForId(c.id), c.color) << c.id;
}

}  // namespace
}  // namespace app
