#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTest>

#include "features/call/providers/call_controller.h"
#include "tests/support/await.h"
#include "tests/support/placeholder_texts.h"

namespace app {
namespace {

using namespace std::chrono_literals;

struct SentEvent {
    QString event;
    QJsonObject data;
};

// The controller with its socket, router and ring replaced by records of what they were asked.
class Probe : public CallController {
public:
    explicit Probe(Links links) : CallController(std::move(links)) {}
    void force(CallState state) { setState(std::move(state)); }
};

class CallControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::installPlaceholderTexts(
            QJsonObject{{"call.networkUnavailableRetry", "<network unavailable>"}});
    }

    Probe& controller() {
        if (!controller_) {
            controller_ = std::make_unique<Probe>(CallController::Links{
                .send =
                    [this](const QString& event, const QJsonObject& data) {
                        sent_.append({event, data});
                        return connected_;
                    },
                .openCallPage = [this] { ++pagesOpened_; },
                .startRing = [this] { ++rings_; },
            });
        }
        return *controller_;
    }

    bool connected_ = true;
    QList<SentEvent> sent_;
    int pagesOpened_ = 0;
    int rings_ = 0;
    std::unique_ptr<Probe> controller_;
};

TEST_F(CallControllerTest, PlacingACallOpensThePageAndInvitesThePeer) {
    controller().startCall(QStringLiteral("/a/bob.png"), 42, QStringLiteral("Bob"),
                           call_type::kVideo);

    const CallState& s = controller().state();
    EXPECT_EQ(s.phase, CallPhase::calling);
    EXPECT_TRUE(s.isCaller);
    EXPECT_EQ(s.callId, 0);
    EXPECT_EQ(s.callType, call_type::kVideo);
    EXPECT_EQ(s.peer, (CallPeer{42, QStringLiteral("Bob"), QStringLiteral("/a/bob.png")}));
    EXPECT_TRUE(s.micEnabled);
    EXPECT_TRUE(s.camEnabled);
    EXPECT_FALSE(s.speakerOn);
    EXPECT_TRUE(s.endReason.isEmpty());
    EXPECT_EQ(pagesOpened_, 1);
    ASSERT_EQ(sent_.size(), 1);
    EXPECT_EQ(sent_[0].event, "call.invite");
    EXPECT_EQ(sent_[0].data, (QJsonObject{{"callee_id", 42}, {"type", 2}}));

    // The ring starts a moment later while the call still rings out.
    EXPECT_EQ(rings_, 0);
    EXPECT_TRUE(testing_support::waitUntil([&] { return rings_ == 1; }));
}

TEST_F(CallControllerTest, WithoutAConnectedSocketTheCallEndsAtOnceAndThenRests) {
    connected_ = false;
    controller().startCall(QString(), 42, QStringLiteral("Bob"), call_type::kAudio);

    EXPECT_EQ(controller().state().phase, CallPhase::ended);
    EXPECT_EQ(controller().state().endReason, "<network unavailable>");
    EXPECT_EQ(pagesOpened_, 1);  // the page shows why
    QTest::qWait(int((CallController::kRingDelay + 100ms).count()));
    EXPECT_EQ(rings_, 0);
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return controller().state() == CallState::idle(); }, 3000ms));
}

TEST_F(CallControllerTest, ALiveCallIsNeverReplaced) {
    struct Case {
        CallPhase phase;
        bool startsNewCall;
    };
    const Case cases[] = {
        {CallPhase::idle, true},        {CallPhase::calling, false}, {CallPhase::ringing, false},
        {CallPhase::connecting, false}, {CallPhase::active, false},  {CallPhase::ended, true},
    };
    for (const Case& c : cases) {
        controller_.reset();
        sent_.clear();
        pagesOpened_ = 0;
        CallState before = CallState::outgoing(CallPeer{7, QStringLiteral("Carol"), {}}, 1);
        before.phase = c.phase;
        controller().force(before);

        controller().startCall(QString(), 42, QStringLiteral("Bob"), call_type::kVideo);

        const int phase = int(c.phase);
        EXPECT_EQ(sent_.size(), c.startsNewCall ? 1 : 0) << phase;
        EXPECT_EQ(pagesOpened_, c.startsNewCall ? 1 : 0) << phase;
        EXPECT_EQ(controller().state().peer.userId, c.startsNewCall ? 42 : 7) << phase;
    }
}

TEST_F(CallControllerTest, ANewCallAfterAFailedOneIsNotResetByTheOldEnd) {
    connected_ = false;
    controller().startCall(QString(), 42, QStringLiteral("Bob"), call_type::kAudio);
    ASSERT_EQ(controller().state().phase, CallPhase::ended);

    connected_ = true;
    controller().startCall(QString(), 43, QStringLiteral("Dan"), call_type::kAudio);
    QTest::qWait(int((CallController::kEndedHold + 200ms).count()));
    EXPECT_EQ(controller().state().phase, CallPhase::calling);
    EXPECT_EQ(controller().state().peer.userId, 43);
    EXPECT_TRUE(controller().state().endReason.isEmpty());
}

}  // namespace
}  // namespace app
