/*
 * Checks live HLS playback from the playlist the server produces to the frames drawn on screen.
 * The fixture starts a test server with demo data, asks its API for a stream address as a member
 * would, and judges real video by how much of the picture is lit. Other tests cover the failure
 * and retry views, the schemes a player may open, and the monitor tiles. Decoding takes real time,
 * so results are polled with generous limits, and most tests also save a picture.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTcpServer>

#include "features/meeting/providers/room_clock.h"
#include "features/meeting/widgets/camera_sources/monitor_tile.h"
#include "features/meeting/widgets/live_stream/hls_live_player.h"
#include "features/meeting/widgets/live_stream/hls_loading_view.h"
#include "features/meeting/widgets/live_stream/hls_view.h"
#include "shared/widgets/mpv_player.h"
#include "shared/widgets/mpv_video_view.h"
#include "tests/server/live_stream_api.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

// Must be a meeting from the server's demo data that the user chosen below may watch; its id also
// appears in the stream address.
constexpr qint64 kDemoMeeting = 1001;
const QString kScreens = testing_support::buildPath(QUENLO_SCREENS_DIR);

// Runs every timer after 1 ms, so that a whole retry schedule passes at once.
class HurriedClock final : public RoomClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // The requested delay is ignored and 1 ms goes to the system clock instead, while the repeat
    // flag is kept.
    std::unique_ptr<RoomTimer> start(std::chrono::milliseconds, bool repeat,
                                     std::function<void()> callback) override {
        return RoomClock::system()->start(1ms, repeat, std::move(callback));
    }
};

class LiveStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR), kScreens);
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    void SetUp() override {
        server.loadDemoData();
        ASSERT_TRUE(server.listen());
        // Without a directory of segments the server has no stream to offer, so this fails early
        // instead of after a long playback timeout.
        ASSERT_FALSE(server.liveStreamDir().isEmpty());
    }

    // The stream address the server gives a member of the demo meeting.
    QString hlsUrlOfDemoMeeting() {
        const qint64 viewer = server.store().userByUsername(QStringLiteral("zhangwei"))->id;
        QNetworkRequest request(
            QUrl(server.apiUrl(QStringLiteral("/meetings/%1/hls-url").arg(kDemoMeeting))));
        request.setRawHeader("Authorization",
                             "Bearer " + server.issueTokens(viewer).accessToken.toUtf8());
        QNetworkAccessManager http;
        QNetworkReply* reply = http.get(request);
        // The nested loop turns the asynchronous request into a blocking call: it runs until the
        // reply reports that it has finished, with an error or without.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // This only schedules the deletion for a later pass of the event loop, so reading the
        // reply in the next statement is still valid.
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll())
            .object()[QStringLiteral("data")]
            .toObject()[QStringLiteral("hls_url")]
            .toString();
    }

    // Paints until the view has drawn a picture of the test pattern (not the black one before
    // the first decoded frame); true when it did within |timeout|.
    static bool drawsFrames(MpvVideoView* view, std::chrono::milliseconds timeout = 20s) {
        // Each poll forces a repaint and then looks at the frame it produced. A null frame is
        // ruled out before litShare, which would otherwise divide zero by zero.
        return waitUntil(
            [&] {
                view->repaint();
                return !view->lastFrame().isNull() && litShare(view->lastFrame()) > 0.5;
            },
            timeout);
    }

    // The share of pixels that are not near black.
    static double litShare(const QImage& image) {
        qsizetype lit = 0;
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        // Looks at every fourth pixel in both directions, about one in sixteen, which is plenty
        // for a share and keeps polling cheap.
        for (int y = 0; y < rgb.height(); y += 4)
            for (int x = 0; x < rgb.width(); x += 4)
                if (qGray(rgb.pixel(x, y)) > 40) ++lit;
        // Rounds up to match the number of samples taken: a width of 10 is read at x = 0, 4 and 8,
        // and (10 + 3) / 4 is 3.
        return double(lit) / double(((rgb.width() + 3) / 4) * ((rgb.height() + 3) / 4));
    }

    testserver::TestServer server;
};

TEST_F(LiveStreamTest, TheLoopIsOfferedAsASlidingLivePlaylist) {
    testserver::LiveStreamApi live;
    // The playlist is built from a given elapsed time, so this test needs neither the network nor
    // any waiting.
    live.setDir(testing_support::buildPath(QUENLO_TEST_HLS_DIR));
    ASSERT_EQ(live.segments().size(), 3);
    // Elapsed time, then the segments listed; a wrap back to the loop's start is marked.
    const struct {
        // Three segments of 2 s make a loop of 6 s. At 5,000 ms the first listed is 5000 / 2000 =
        // 2, and s3 starts the loop again, so the mark stands before it. At 12,500 ms the first is
        // 6, itself a loop start, but with nothing listed before it there is no mark.
        qint64 elapsedMs;
        const char* expected;
    } cases[] = {
        {0, "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.000,\ns0.ts\n#EXTINF:2.000,\ns1.ts\n"
            "#EXTINF:2.000,\ns2.ts\n"},
        {5'000, "#EXT-X-MEDIA-SEQUENCE:2\n#EXTINF:2.000,\ns2.ts\n#EXT-X-DISCONTINUITY\n"
                "#EXTINF:2.000,\ns3.ts\n#EXTINF:2.000,\ns4.ts\n"},
        {12'500, "#EXT-X-MEDIA-SEQUENCE:6\n#EXTINF:2.000,\ns6.ts\n#EXTINF:2.000,\ns7.ts\n"
                 "#EXTINF:2.000,\ns8.ts\n"},
    };
    for (const auto& c : cases) {
        const QByteArray text = live.livePlaylist(c.elapsedMs);
        EXPECT_TRUE(text.startsWith("#EXTM3U\n")) << c.elapsedMs;
        // An end mark would tell a player that the stream is complete, and it would stop reloading
        // the playlist.
        EXPECT_FALSE(text.contains("ENDLIST")) << c.elapsedMs;
        EXPECT_TRUE(text.endsWith(c.expected)) << c.elapsedMs << "\n" << text.constData();
    }
    // With no directory there are no segments, and the result is empty text, not a playlist
    // without entries.
    live.setDir(QString());
    EXPECT_TRUE(live.livePlaylist(0).isEmpty());
}

TEST_F(LiveStreamTest, TheDemoMeetingsStreamIsDecodedAndDrawn) {
    const QString url = hlsUrlOfDemoMeeting();
    ASSERT_TRUE(url.endsWith(QStringLiteral("/live/%1/index.m3u8").arg(kDemoMeeting))) << url.toStdString();
    HlsView view(url);
    view.resize(960, 640);
    view.show();
    HlsLivePlayer* player = view.player();
    ASSERT_TRUE(waitUntil([&] { return !player->isLoading(); }, 30s));
    // Loading also ends when opening fails, so the view has to be checked as well.
    ASSERT_EQ(player->view(), HlsLivePlayer::View::Playing);
    // The playing state alone does not prove a picture, so the drawn frames are examined too.
    ASSERT_TRUE(drawsFrames(player->videoView()));
    // Drawn fitted above the control bar's strip.
    EXPECT_EQ(player->geometry(), QRect(0, 0, 960, 640 - HlsLoadingView::kWideBottomReserve));
    testing_support::saveScreen(view, kScreens, "meeting_hls_playing_960x640");
}

TEST_F(LiveStreamTest, ABadAddressShowsTheUnavailableViewWithItsRetry) {
    HlsLivePlayer player(server.baseUrl() + QStringLiteral("/live/1/missing.m3u8"));
    player.resize(640, 400);
    player.show();
    ASSERT_TRUE(waitUntil([&] { return player.hasFailed(); }, 30s));
    EXPECT_EQ(player.view(), HlsLivePlayer::View::Failed);
    // The first failure already counts as 1, because the retry it schedules is counted before it
    // runs.
    EXPECT_EQ(player.retryCount(), 1);
    EXPECT_TRUE(player.isRetryPending());
    EXPECT_FALSE(player.findChild<QWidget*>(QStringLiteral("hlsRetryingText"))->isHidden());
    testing_support::saveScreen(player, kScreens, "meeting_hls_unavailable_640x400");
    // The automatic retry (2 s) opens again and fails again.
    ASSERT_TRUE(waitUntil([&] { return player.retryCount() == 2; }, 30s));
    EXPECT_EQ(player.view(), HlsLivePlayer::View::Failed);
}

TEST_F(LiveStreamTest, APlaylistCannotReachLocalFiles) {
    // Web playlists of one segment, for a player held to the web schemes: a segment beside the
    // playlist plays (the protocol limits leave HLS working); a local file does not.
    QHttpServer web;
    QFile file(testing_support::buildPath(QUENLO_TEST_HLS_DIR "/seg0.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray segmentBytes = file.readAll();
    // The handler keeps its own copy of the bytes, so the same segment is served however often it
    // is asked for.
    web.route(QStringLiteral("/seg0.ts"),
              [segmentBytes] { return QHttpServerResponse("video/mp2t", segmentBytes); });
    web.route(QStringLiteral("/<arg>.m3u8"), [](const QString& name) {
        const QByteArray local =
            "file://" + testing_support::buildPath(QUENLO_TEST_HLS_DIR "/seg0.ts").toUtf8();
        // Both playlists lead to the same segment file, once as an absolute file address and once
        // relative to the playlist, so only the scheme differs between the cases.
        const QByteArray segment = name == QLatin1String("local") ? local : QByteArray("seg0.ts");
        return QHttpServerResponse("application/vnd.apple.mpegurl",
                                   "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + segment +
                                       "\n#EXT-X-ENDLIST\n");
    });
    auto* tcp = new QTcpServer(&web);
    // No port is given, so the system picks a free one. QHttpServer needs the TCP server to be
    // listening already when it is bound.
    ASSERT_TRUE(tcp->listen(QHostAddress::LocalHost));
    web.bind(tcp);
    const struct {
        const char* playlist;
        bool opens;
    } cases[] = {{"beside", true}, {"local", false}};
    for (const auto& c : cases) {
        // A new player for each case keeps the first result from influencing the second.
        MpvPlayer player(QStringList{QStringLiteral("http"), QStringLiteral("https")});
        const QString url = QStringLiteral("http://127.0.0.1:%1/%2.m3u8")
                                .arg(tcp->serverPort())
                                .arg(QLatin1String(c.playlist));
        EXPECT_EQ(await(player.open(url)), c.opens) << c.playlist;
    }
}

TEST_F(LiveStreamTest, RendersTheLoadingViews) {
    HlsLoadingView loading;
    loading.resize(960, 640);
    loading.show();
    testing_support::saveScreen(loading, kScreens, "meeting_hls_loading_view_960x640");

    HlsLivePlayer opening(QStringLiteral("http://127.0.0.1:1/live.m3u8"));
    opening.resize(640, 400);
    opening.show();
    // Checked straight after showing, before any wait lets the failed connection be handled.
    ASSERT_TRUE(opening.isLoading());
    testing_support::saveScreen(opening, kScreens, "meeting_hls_player_loading_640x400");

    // Every retry used: the reconnect button replaces the retrying text.
    HlsLivePlayer given_up(QStringLiteral("http://127.0.0.1:1/live.m3u8"),
                           std::make_shared<HurriedClock>(),
                           [](MpvPlayer&, QString) -> QCoro::Task<bool> { co_return false; });
    given_up.resize(640, 400);
    given_up.show();
    // The open function passed in fails at once without using the network, and the clock cuts each
    // delay to 1 ms, so the whole schedule fits easily into this limit.
    ASSERT_TRUE(waitUntil([&] { return !given_up.isRetryPending(); }, 10s));
    EXPECT_EQ(given_up.retryCount(), hls_retry::kMaxRetries);
    EXPECT_FALSE(given_up.findChild<QPushButton*>(QStringLiteral("hlsReconnectButton"))->isHidden());
    testing_support::saveScreen(given_up, kScreens, "meeting_hls_unavailable_final_640x400");
}

TEST_F(LiveStreamTest, RendersMonitorTiles) {
    CameraPlayItem playing;
    playing.channelId = 31;
    playing.name = QStringLiteral("大厅 Lobby");
    playing.status = 1;
    playing.playUrl = server.baseUrl() + QStringLiteral("/live/1/index.m3u8");
    // A copy of the playing item, so the failure expected below can only come from the changed
    // channel, name or address.
    CameraPlayItem refused = playing;
    refused.channelId = 32;
    refused.name = QStringLiteral("机房 Lab with a very long name that is cut");
    refused.playUrl = QStringLiteral("file:///etc/passwd");
    // This item has no play address, and its tile is expected to say that it is waiting, not that
    // playback failed.
    CameraPlayItem waiting;
    waiting.channelId = 33;
    waiting.name = QStringLiteral("Capture card");
    waiting.status = 1;
    waiting.sourceType = 4;
    waiting.localDeviceId = QStringLiteral("dev-1");

    QWidget row;
    row.resize(3 * 330, 190);
    row.setStyleSheet(QStringLiteral("background: #111827;"));
    // The tiles are declared after their parent, so they are destroyed before it and remove
    // themselves from it. In the opposite order the parent would try to delete objects on the
    // stack.
    MonitorTile a({playing}, &row), b({refused}, &row), c({waiting}, &row);
    int x = 5;
    for (MonitorTile* t : {&a, &b, &c}) {
        // Tiles start at x = 5, 335 and 665, which leaves gaps of 10 pixels and ends at 985 in a
        // row 990 wide.
        t->setGeometry(x, 5, 320, 180);
        x += 330;
    }
    row.show();
    // Only the first tile has a stream to wait for; the other two are read once it plays.
    ASSERT_TRUE(waitUntil([&] { return a.showsVideo(); }, 30s));
    ASSERT_TRUE(drawsFrames(a.streamView()));
    EXPECT_EQ(b.placeholderKey(), QStringLiteral("camera.playFailed"));
    EXPECT_EQ(c.placeholderKey(), QStringLiteral("camera.waitPushing"));
    testing_support::saveScreen(row, kScreens, "meeting_monitor_tiles_990x190");
}

}  // namespace
}  // namespace app
