#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include "features/meeting/whiteboard/whiteboard_canvas.h"
#include "features/meeting/whiteboard/whiteboard_surface.h"
#include "tests/integration/meeting_media/meeting_member.h"
#include "tests/integration/meeting_media/meeting_sfu_suite.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"

namespace app {
namespace {

using namespace engine::media;
using namespace std::chrono_literals;
using testing::MeetingMember;
using testing_support::waitUntil;

constexpr auto kDataWait = 20s;

// Two signed-in clients of the test server in one meeting, each with the room's whiteboard over
// its own media room of the LiveKit-protocol test server: what one draws or clears reaches the
// other's board through the media server's data packets.
class WhiteboardSfuTest : public testing::MeetingSfuSuite {
protected:
    void SetUp() override {
        MeetingSfuSuite::SetUp();
        if (IsSkipped()) return;
        openMeeting({"alice", "bob"}, QStringLiteral("Board"), QStringLiteral("100200301"));
    }

    std::unique_ptr<MeetingMember> join(int index) {
        return joinMember(index, LiveKitEngineOptions::AudioInput::Silence);
    }

    // The member's board as the room page makes it: over its media room, 1000 x 400 to draw on.
    static std::unique_ptr<WhiteboardCanvas> boardOf(MeetingMember& m, const QString& name) {
        auto board = std::make_unique<WhiteboardCanvas>(m.userId);
        board->setAuthor(name, WhiteboardCanvas::userColorForId(m.userId));
        board->setRoom(m.state().room);
        board->resize(1000, 444);
        board->show();
        return board;
    }

    static void drag(WhiteboardSurface* s, const QList<QPoint>& path) {
        QTest::mousePress(s, Qt::LeftButton, {}, path.first());
        for (const QPoint& p : path.mid(1)) {
            QMouseEvent move(QEvent::MouseMove, p, s->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(s, &move);
            QTest::qWait(20);  // at a hand's pace, well inside the peers' rate
        }
        QTest::mouseRelease(s, Qt::LeftButton, {}, path.last());
    }

    // Whether the board shows something other than its white background at |at|.
    static bool inked(WhiteboardSurface* s, QPoint at) {
        const QImage image = s->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        return image.pixelColor(QPoint(int(at.x() * ratio), int(at.y() * ratio))) != QColor(Qt::white);
    }

};

TEST_F(WhiteboardSfuTest, AStrokeDrawnByOneShowsOnTheOthersBoardAndAClearEmptiesIt) {
    auto a = join(0);
    auto b = join(1);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(a->state().room && b->state().room);
    a->room().toggleWhiteboard();
    ASSERT_TRUE(waitUntil([&] { return b->state().isWhiteboardOpen; }, kDataWait));
    auto boardA = boardOf(*a, QStringLiteral("alice"));
    auto boardB = boardOf(*b, QStringLiteral("bob"));
    ASSERT_EQ(boardB->surface()->size(), QSize(1000, 400));

    drag(boardA->surface(), {{100, 200}, {200, 200}, {300, 200}, {400, 200}});
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& strokes = boardB->model().strokes();
            return strokes.size() == 1 && strokes.at(0).size() == 4;
        },
        kDataWait))
        << "strokes on bob's board: " << boardB->model().strokes().size();
    const auto& stroke = boardB->model().strokes().at(0);
    // The author is the member whose media identity sent the points.
    EXPECT_EQ(stroke.at(0).uid, a->userId);
    EXPECT_DOUBLE_EQ(stroke.at(0).x, 0.1);
    EXPECT_DOUBLE_EQ(stroke.at(0).y, 0.5);
    EXPECT_DOUBLE_EQ(stroke.at(3).x, 0.4);
    EXPECT_TRUE(inked(boardB->surface(), {250, 200}));
    EXPECT_FALSE(inked(boardB->surface(), {250, 320}));
    const QString screens = qEnvironmentVariable("QUENLO_BUILD_DIR", QDir::tempPath()) + "/screens";
    QDir().mkpath(screens);
    boardB->grab().save(screens + "/whiteboard_remote_stroke.png");

    // Bob draws too; then Alice clears, which empties both boards.
    drag(boardB->surface(), {{100, 300}, {300, 300}});
    ASSERT_TRUE(waitUntil([&] { return boardA->model().strokes().size() == 2; }, kDataWait));
    EXPECT_EQ(boardA->model().strokes().at(1).at(0).uid, b->userId);
    boardA->findChild<QToolButton*>(QStringLiteral("whiteboardClear"))->click();
    EXPECT_TRUE(boardA->model().strokes().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return boardB->model().strokes().isEmpty(); }, kDataWait));
    EXPECT_FALSE(inked(boardB->surface(), {250, 200}));
    EXPECT_FALSE(inked(boardB->surface(), {200, 300}));
}

}  // namespace
}  // namespace app
