/*
 * Tests the WebSocket client's whole life against a local server: connecting with the stored
 * token, heartbeats, detecting silence, backing off, refreshing the token before or after a
 * refusal, and closing. Shortened intervals and replaceable clocks make the timing quick and
 * predictable. Client status and events are compared with the server's own view, meaning its open
 * connections, received frames and upgrade requests. Since the two sides learn of changes at
 * different moments, checks across the network wait for a condition while checks on the client
 * alone can be immediate.
 */
#include "core/network/ws_client.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include "core/network/jwt_exp.h"
#include "tests/integration/app_network/network_fixture.h"
#include "tests/support/await.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// The values depend on each other: several 40 ms heartbeats fit into the 150 ms silence limit, and
// a connection must hold for 300 ms before the back-off resets. Zero jitter makes the waits exact
// multiples of the 10 ms unit, which the timing tests count on.
WsClient::Settings fastSettings() {
    WsClient::Settings s;
    s.heartbeatInterval = 40ms;
    s.silenceTimeout = 150ms;
    s.connectTimeout = 2000ms;
    s.backoffUnit = 10ms;
    s.stableAfter = 300ms;
    s.jitter = [] { return 0.0; };
    return s;
}

class WsClientTest : public NetworkFixture {
protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        QObject::connect(&server_, &testserver::TestServer::wsClientConnected,
                         [this](qint64) { ++serverConnects_; });
        QObject::connect(
            &server_, &testserver::TestServer::wsFrameReceived,
            [this](qint64, const QString& event, const QJsonObject&) { framesToServer_ << event; });
    }
    // The client refers to the token storage, the configuration and the refresher, so it has to go
    // before the base class destroys them.
    void TearDown() override {
        ws_.reset();
        NetworkFixture::TearDown();
    }

    // Calling this again destroys the earlier client, so a reference returned before is then no
    // longer valid. Changed settings must be passed in here, before the client is built.
    WsClient& makeWs(WsClient::Settings settings = fastSettings()) {
        ws_ = std::make_unique<WsClient>(
            *tokens_, *config_, [this] { return refresher_->refreshAccessToken(); },
            std::move(settings));
        return *ws_;
    }
    // Searches from the newest request back and decodes the query value, so it can be compared
    // with a stored token. The result is empty if no upgrade was requested.
    QString lastUpgradeToken() const {
        const auto& requests = server_.requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->routePath == "/ws")
                return it->query.queryItemValue("token", QUrl::FullyDecoded);
        }
        return {};
    }
    // Counts requests, not open sockets, so a refused upgrade counts as well.
    int upgradeAttempts() const { return server_.requestCount("GET", "/ws"); }

    std::unique_ptr<WsClient> ws_;
    int serverConnects_ = 0;
    QStringList framesToServer_;
};

TEST_F(WsClientTest, ConnectsWithTheStoredTokenAndSendsFrames) {
    const auto pair = signIn();
    auto& ws = makeWs();
    await(ws.connect());

    EXPECT_EQ(ws.status(), WsStatus::connected);
    EXPECT_EQ(lastUpgradeToken(), pair.accessToken);
    // The client can be connected slightly before the server has registered the socket under the
    // user.
    EXPECT_TRUE(waitUntil([&] { return server_.wsConnectionCount(userId_) == 1; }));

    QJsonObject received;
    QObject::connect(&server_, &testserver::TestServer::wsFrameReceived,
                     [&](qint64, const QString& event, const QJsonObject& data) {
                         if (event == "typing.test") received = data;
                     });
    EXPECT_TRUE(ws.send("typing.test", QJsonObject{{"conversation_id", 4}}));
    EXPECT_TRUE(waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.value("conversation_id").toInt(), 4);
}

TEST_F(WsClientTest, WithoutATokenItStaysDisconnectedAndDoesNotRetry) {
    auto& ws = makeWs();
    await(ws.connect());
    EXPECT_EQ(ws.status(), WsStatus::disconnected);
    EXPECT_FALSE(ws.send("x"));
    // Ten back-off units, long enough for a mistaken retry to show up.
    QTest::qWait(100);
    EXPECT_EQ(upgradeAttempts(), 0);
    EXPECT_EQ(ws.status(), WsStatus::disconnected);
}

TEST_F(WsClientTest, HeartbeatsKeepAnAnsweredConnectionAlive) {
    signIn();
    auto settings = fastSettings();
    // More room than the default 150 ms, so that one late answer on a busy machine does not pass
    // for silence.
    settings.silenceTimeout = 250ms;
    auto& ws = makeWs(settings);
    int acks = 0;
    ws.on("heartbeat.ack", [&](const QJsonObject&) { ++acks; });
    await(ws.connect());

    // Several silence windows pass; the answers keep the one connection alive.
    QTest::qWait(600);
    // 600 ms at one heartbeat every 40 ms makes about 15; asking for 5 allows for slow timers.
    EXPECT_GE(framesToServer_.count("heartbeat"), 5);
    EXPECT_GE(acks, 5);
    EXPECT_EQ(serverConnects_, 1);
    EXPECT_EQ(ws.status(), WsStatus::connected);
}

TEST_F(WsClientTest, ASilentServerIsDetectedAndReconnectedWithTheReconnectedEvent) {
    signIn();
    auto& ws = makeWs();
    QStringList seen;
    // Recording the size tells the two deliveries apart: the named handler gets empty data, while
    // the "*" handler gets an object whose single entry is the event's name.
    ws.on("ws.reconnected",
          [&](const QJsonObject& data) { seen << "named:" + QString::number(data.size()); });
    ws.on("*", [&](const QJsonObject& data) {
        // The "*" handler sees other events too, such as heartbeat answers, so they are filtered
        // out.
        if (data.value("event") == "ws.reconnected") seen << "any:" + QString::number(data.size());
    });
    await(ws.connect());
    EXPECT_TRUE(seen.isEmpty()) << "the first connect is no reconnect";

    server_.setWsSilent(true);
    ASSERT_TRUE(waitUntil([&] { return serverConnects_ >= 2 && !seen.isEmpty(); }, 3000ms));
    // The named handler runs before the "*" one. Only the first two entries are compared, because
    // the server is still silent and further reconnects may add more.
    EXPECT_EQ(seen.mid(0, 2), QStringList({"named:0", "any:1"}));
    server_.setWsSilent(false);
}

TEST_F(WsClientTest, BacksOffWhileUpgradesAreRefusedAndRecovers) {
    signIn();
    auto& ws = makeWs();
    await(ws.connect());
    QElapsedTimer clock;
    clock.start();
    QList<qint64> attemptsAt;
    int reconnected = 0;
    ws.on("ws.reconnected", [&](const QJsonObject&) { ++reconnected; });
    // Connected after the first connect has finished, so only retries are recorded.
    QObject::connect(&ws, &WsClient::statusChanged, [&](WsStatus s) {
        if (s == WsStatus::connecting) attemptsAt << clock.elapsed();
    });

    // Refusal is switched on before the connection is cut, otherwise the first retry could
    // succeed.
    server_.setWsRefuseUpgrades(true);
    server_.closeWsConnections();
    ASSERT_TRUE(waitUntil([&] { return ws.reconnectAttempts() >= 5; }, 5000ms));
    EXPECT_EQ(ws.status(), WsStatus::reconnecting);
    EXPECT_FALSE(ws.send("message.send"));

    // Waits of 2, 4 and 8 units (10 ms each) separate the failed attempts, the timers' slack aside.
    ASSERT_GE(attemptsAt.size(), 4);
    // Each bound lies a tenth below the nominal wait: 18 for 20 ms, 36 for 40 and 72 for 80. The
    // wait before the first retry is not covered, as no earlier entry exists to measure from.
    EXPECT_GE(attemptsAt[1] - attemptsAt[0], 18);
    EXPECT_GE(attemptsAt[2] - attemptsAt[1], 36);
    EXPECT_GE(attemptsAt[3] - attemptsAt[2], 72);
    EXPECT_EQ(reconnected, 0);

    server_.setWsRefuseUpgrades(false);
    ASSERT_TRUE(waitUntil([&] { return ws.status() == WsStatus::connected; }, 5000ms));
    // The whole outage yields one event, however many attempts failed in between.
    EXPECT_EQ(reconnected, 1);
    // The back-off starts afresh once the connection has held.
    EXPECT_TRUE(waitUntil([&] { return ws.reconnectAttempts() == 0; }, 2000ms));
}

// The time left is counted from the token's own expiry; a negative value means it has already
// passed on the local clock.
struct LeewayCase {
    qint64 secondsLeft;
    int expectedRefreshes;
};

class WsPreConnectRefresh : public WsClientTest,
                            public ::testing::WithParamInterface<LeewayCase> {};

TEST_P(WsPreConnectRefresh, RefreshesATokenThatExpiresWithin90Seconds) {
    const auto pair = signIn();
    const auto exp = jwtExp(pair.accessToken);
    ASSERT_TRUE(exp.has_value());
    auto settings = fastSettings();
    // The clock stands at the last millisecond of its second. For 91 that leaves 90,001 ms and no
    // refresh is due; for 90 it leaves 89,001 ms and one is. Rounding the clock up to the next
    // second would wrongly refresh in the 91 case.
    const qint64 pinnedNow = (*exp - GetParam().secondsLeft) * 1000 + 999;
    settings.now = [pinnedNow] { return pinnedNow; };
    auto& ws = makeWs(settings);

    await(ws.connect());
    EXPECT_EQ(ws.status(), WsStatus::connected);
    EXPECT_EQ(server_.requestCount("POST", "/auth/refresh"), GetParam().expectedRefreshes);
    EXPECT_EQ(lastUpgradeToken(), *tokens_->accessToken());
    // The upgrade must carry a new token exactly when a refresh took place.
    EXPECT_EQ(lastUpgradeToken() != pair.accessToken, GetParam().expectedRefreshes == 1);
}

INSTANTIATE_TEST_SUITE_P(Leeway, WsPreConnectRefresh,
                         ::testing::Values(LeewayCase{90, 1}, LeewayCase{91, 0},
                                           LeewayCase{-5, 1}));

TEST_F(WsClientTest, AFailedPreConnectRefreshStillConnectsWithTheStoredToken) {
    const auto pair = signIn();
    server_.script("POST", "/auth/refresh", testserver::Script::reply(20008));
    auto settings = fastSettings();
    // Ten seconds left on the local clock makes a refresh due, while the server, on its own clock,
    // still accepts the token. That is why connecting with the old one can work after the refresh
    // is refused.
    const qint64 pinnedNow = (*jwtExp(pair.accessToken) - 10) * 1000;
    settings.now = [pinnedNow] { return pinnedNow; };
    auto& ws = makeWs(settings);

    await(ws.connect());
    EXPECT_EQ(server_.requestCount("POST", "/auth/refresh"), 1);
    EXPECT_EQ(ws.status(), WsStatus::connected);
    EXPECT_EQ(lastUpgradeToken(), pair.accessToken);
}

TEST_F(WsClientTest, FramesWithoutDataOrMalformedOnesAreHandledGracefully) {
    signIn();
    auto& ws = makeWs();
    QList<QJsonObject> xs;
    QStringList order;
    ws.on("x", [&](const QJsonObject& d) {
        xs << d;
        order << "x";
    });
    ws.on("y", [&](const QJsonObject&) { order << "y"; });
    await(ws.connect());

    // Missing data is delivered as an empty object. The three frames after it are dropped: one is
    // no JSON, one has an array as data and one names no event.
    server_.pushRawFrame(userId_, R"({"event":"x"})");
    server_.pushRawFrame(userId_, "not json");
    server_.pushRawFrame(userId_, R"({"event":"x","data":[1]})");
    server_.pushRawFrame(userId_, R"({"data":{}})");
    // Frames on one socket arrive in order, so once "y" is seen the four before it have been dealt
    // with.
    server_.pushEvent(userId_, "y");
    ASSERT_TRUE(waitUntil([&] { return order.contains("y"); }));
    EXPECT_EQ(order, QStringList({"x", "y"}));
    // Reading a missing entry would give an empty object too; the check on the order above proves
    // that one "x" was really delivered.
    EXPECT_EQ(xs.value(0), QJsonObject());
    EXPECT_EQ(ws.status(), WsStatus::connected);
}

TEST_F(WsClientTest, CloseStopsReconnectingAndTheNextConnectIsAFirstOneAgain) {
    signIn();
    auto& ws = makeWs();
    int reconnected = 0;
    ws.on("ws.reconnected", [&](const QJsonObject&) { ++reconnected; });
    await(ws.connect());

    ws.close();
    EXPECT_EQ(ws.status(), WsStatus::disconnected);
    EXPECT_TRUE(waitUntil([&] { return server_.wsConnectionCount() == 0; }));
    // Fifteen back-off units, far beyond the first retry's wait of one unit.
    QTest::qWait(150);
    EXPECT_EQ(upgradeAttempts(), 1);

    await(ws.connect());
    EXPECT_EQ(ws.status(), WsStatus::connected);
    // Closing forgets the earlier connection, so listeners are not told to catch up after a
    // deliberate new start.
    EXPECT_EQ(reconnected, 0);
}

TEST_F(WsClientTest, CheckLivenessReconnectsASilentConnectionAndConnectsWhenDisconnected) {
    signIn();
    qint64 now = 1'000'000;
    auto settings = fastSettings();
    settings.heartbeatInterval = 60'000ms;  // only checkLiveness looks at the silence here
    settings.silenceTimeout = 50'000ms;
    // Silence is measured on this clock, which moves only when the test advances it.
    settings.monotonicNow = [&now] { return now; };
    auto& ws = makeWs(settings);
    int reconnected = 0;
    ws.on("ws.reconnected", [&](const QJsonObject&) { ++reconnected; });
    await(ws.connect());

    now += 50'000;  // exactly the limit: still alive
    ws.checkLiveness();
    EXPECT_EQ(ws.status(), WsStatus::connected);

    // The silence is now 51,001 ms, past the limit of 50,000, as the check before did not count as
    // hearing from the server.
    now += 1'001;
    ws.checkLiveness();
    // Only "not connected" is required, since the client may be waiting for its retry or already
    // connecting.
    EXPECT_NE(ws.status(), WsStatus::connected);
    ASSERT_TRUE(waitUntil([&] { return ws.status() == WsStatus::connected; }));
    EXPECT_EQ(reconnected, 1);
    EXPECT_EQ(upgradeAttempts(), 2);

    ws.close();
    // After a close this acts as a fresh connect, adding the third upgrade.
    ws.checkLiveness();
    ASSERT_TRUE(waitUntil([&] { return ws.status() == WsStatus::connected; }));
    EXPECT_EQ(upgradeAttempts(), 3);
}

TEST_F(WsClientTest, ARefusedTokenCountsAsAFailedAttempt) {
    await(tokens_->saveTokens("not.a.token", "r"));
    auto& ws = makeWs();
    await(ws.connect());
    // A failed connect does not throw: it returns with the retry already planned, and the close
    // below must call that off.
    EXPECT_EQ(ws.status(), WsStatus::reconnecting);
    EXPECT_EQ(ws.reconnectAttempts(), 1);
    ws.close();
    EXPECT_EQ(ws.status(), WsStatus::disconnected);
}

TEST_F(WsClientTest, AServerThatAcceptsAndDropsAtOnceIsRetriedEverMoreSlowly) {
    signIn();
    auto& ws = makeWs();
    QElapsedTimer clock;
    clock.start();
    QList<qint64> connectedAt;
    int reconnected = 0;
    ws.on("ws.reconnected", [&](const QJsonObject&) { ++reconnected; });
    QObject::connect(&ws, &WsClient::statusChanged, [&](WsStatus s) {
        if (s == WsStatus::connected) connectedAt << clock.elapsed();
    });
    // Every upgrade is accepted and the socket closed right after, as after "signed in elsewhere".
    bool dropping = true;
    QObject::connect(&server_, &testserver::TestServer::wsClientConnected, &server_, [&](qint64) {
        // Closing is put off to the next event loop turn, so the socket is not torn down while the
        // server is still announcing it.
        if (dropping) QTimer::singleShot(0, &server_, [&] { server_.closeWsConnections(); });
    });
    await(ws.connect());

    QTest::qWait(1500);
    // Waits of 1, 2, 4, 8, 16 and then 30 units of 10 ms: some ten connections in 1.5 s, not one
    // every unit, and as many reloads less the first.
    ASSERT_GE(connectedAt.size(), 6);
    // The first six connections fall within about 310 ms (10 + 20 + 40 + 80 + 160), then one
    // follows every 300 ms. Retrying at each unit would give around 150.
    EXPECT_LE(connectedAt.size(), 12);
    EXPECT_LE(reconnected, connectedAt.size() - 1);
    // Nominally 160 ms against 10 ms; a factor of two is enough to show growth despite the time
    // connecting takes.
    EXPECT_GE(connectedAt[5] - connectedAt[4], 2 * (connectedAt[1] - connectedAt[0]));
    // Each of these connections succeeded, yet the count kept rising, because none held for the
    // 300 ms that reset it.
    EXPECT_GE(ws.reconnectAttempts(), 5);

    // A connection that holds starts the back-off afresh.
    dropping = false;
    ASSERT_TRUE(waitUntil([&] { return ws.status() == WsStatus::connected; }, 2000ms));
    EXPECT_TRUE(waitUntil([&] { return ws.reconnectAttempts() == 0; }, 2000ms));
}

TEST_F(WsClientTest, ASilentConnectionIsDetectedWhenTheWallClockIsSetBack) {
    signIn();
    qint64 wallOffset = 0;
    auto settings = fastSettings();
    settings.now = [&wallOffset] { return QDateTime::currentMSecsSinceEpoch() + wallOffset; };
    auto& ws = makeWs(settings);
    await(ws.connect());
    ASSERT_EQ(ws.status(), WsStatus::connected);

    // One hour back, set only after connecting. Silence measured on the wall clock would come out
    // negative and never reach the 150 ms limit.
    wallOffset = -3'600'000;
    server_.setWsSilent(true);
    EXPECT_TRUE(waitUntil([&] { return serverConnects_ >= 2; }, 3000ms));
    server_.setWsSilent(false);
}

TEST_F(WsClientTest, ATokenTheServerCallsExpiredIsRefreshedOnceAndThenConnects) {
    // The server's clock says the token expired a minute ago; the local clock, an hour behind,
    // still sees it valid and would send it to every attempt.
    const auto pair = signInWithExpiredAccess();
    auto settings = fastSettings();
    // With 3600 seconds seemingly left, the check before connecting sees no need to refresh, so
    // only the server's refusal can lead to one.
    const qint64 behind = (*jwtExp(pair.accessToken) - 3600) * 1000;
    settings.now = [behind] { return behind; };
    auto& ws = makeWs(settings);

    await(ws.connect());
    // The first connect has returned after its refusal; the refresh belongs to the retry.
    EXPECT_EQ(server_.requestCount("POST", "/auth/refresh"), 0);
    ASSERT_TRUE(waitUntil([&] { return ws.status() == WsStatus::connected; }, 2000ms));
    EXPECT_EQ(server_.requestCount("POST", "/auth/refresh"), 1);
    // One refused upgrade with the old token and one accepted with the new.
    EXPECT_EQ(upgradeAttempts(), 2);
    EXPECT_EQ(lastUpgradeToken(), *tokens_->accessToken());
}

TEST_F(WsClientTest, ACloseDuringTheTokenCheckOpensNothingAndTheNextSessionGetsItsOwnSocket) {
    const auto alice = signIn();
    server_.script("POST", "/auth/refresh", testserver::Script::delay(300));
    auto settings = fastSettings();
    const qint64 nearExpiry = (*jwtExp(alice.accessToken) - 10) * 1000;
    settings.now = [nearExpiry] { return nearExpiry; };
    auto& ws = makeWs(settings);

    // Sign-out while the connect waits for its refresh, then another user signs in.
    auto first = ws.connect();
    ASSERT_TRUE(waitUntil([&] { return server_.requestCount("POST", "/auth/refresh") == 1; }));
    ws.close();
    await(tokens_->clear());
    const qint64 bobId = server_.addUser("bob", "Bob", "pw");
    const auto bob = server_.issueTokens(bobId);
    await(tokens_->saveTokens(bob.accessToken, bob.refreshToken));
    await(ws.connect());
    // The abandoned connect must still finish, not hang, after the close has overtaken it.
    await(std::move(first));
    // Outlasts the 300 ms refresh delay, so a late socket from the first connect would have
    // appeared by now.
    QTest::qWait(400);

    EXPECT_EQ(ws.status(), WsStatus::connected);
    EXPECT_EQ(upgradeAttempts(), 1);
    // Compared with the stored token and not with the one issued above: that one expires at nearly
    // the same time as the first user's, so the pinned clock can make a refresh due for it as
    // well.
    EXPECT_EQ(lastUpgradeToken(), *tokens_->accessToken());
    EXPECT_NE(lastUpgradeToken(), alice.accessToken);
    EXPECT_EQ(server_.wsConnectionCount(userId_), 0);
    EXPECT_EQ(server_.wsConnectionCount(bobId), 1);
}

TEST_F(WsClientTest, WithoutAConfiguredServerNothingIsOpened) {
    // A valid token is stored, so the missing host alone keeps the client from connecting.
    signIn();
    await(prefs_->remove(QLatin1String(ServerConfig::kHostKey)));
    auto& ws = makeWs();
    await(ws.connect());
    EXPECT_EQ(ws.status(), WsStatus::disconnected);
    // Nothing was tried, so no failed attempt is counted, unlike with a refused token.
    EXPECT_EQ(ws.reconnectAttempts(), 0);
}

}  // namespace
}  // namespace app::testing
