#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <optional>

#include "core/utils/mpv_library.h"
#include "shared/widgets/mpv_player.h"
#include "shared/widgets/video_player_page.h"
#include "tests/support/await.h"
#include "tests/support/missing_service.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

TEST(MpvOptions, NeverLoadsOutsideCodeOrConfiguration) {
    const QList<QPair<QString, QString>> options = MpvPlayer::options();
    for (const char* name : {"config", "load-scripts", "ytdl"}) {
        const QString key = QString::fromLatin1(name);
        const auto it = std::find_if(options.begin(), options.end(),
                                     [&](const auto& option) { return option.first == key; });
        ASSERT_NE(it, options.end()) << name;
        EXPECT_EQ(it->second, QStringLiteral("no")) << name;
    }
}

TEST(MpvOptions, PlaysOnlyWebAndLocalFiles) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/v.mp4", true},
        {"HTTP://example.com/v.mp4", true},
        {"file:///tmp/v.mp4", true},
        {"/tmp/v.mp4", true},
        {"https:///v.mp4", false},
        {"ftp://example.com/v.mp4", false},
        {"rtmp://example.com/live", false},
        {"ytdl://abc", false},
        {"av://lavfi:testsrc", false},
        {"lavfi://testsrc", false},
        {"memory://data", false},
        {"subfile,,start,0,end,10,,:/etc/passwd", false},
        {"edl://a.mp4,0,10", false},
        {"v.mp4", false},
        {"", false},
        // Read the tolerant way, as libmpv would play them.
        {"https://example.com/my clip.mp4", true},
        {"https://example.com/a|b.mp4", true},
        {"http://example.com/a b|c.m3u8?x=1 2", true},
        {"https:// /v.mp4", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MpvPlayer::isAllowedSource(QString::fromLatin1(c.url)), c.allowed) << c.url;
    // The same rule holds for a player held to web schemes.
    const QStringList web{QStringLiteral("http"), QStringLiteral("https")};
    EXPECT_TRUE(MpvPlayer::isAllowedSource(QStringLiteral("https://example.com/a b|c.mp4"), web));
    EXPECT_FALSE(MpvPlayer::isAllowedSource(QStringLiteral("file:///tmp/a b.mp4"), web));
}

TEST(MpvOptions, WebAddressesReachLibmpvPercentEncoded) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.com/my clip.mp4", "https://example.com/my%20clip.mp4"},
        {" HTTP://example.com/a|b.mp4 ", "http://example.com/a%7Cb.mp4"},
        {"https://example.com/already%20encoded.mp4", "https://example.com/already%20encoded.mp4"},
        {"/tmp/my clip.mp4", "/tmp/my clip.mp4"},
        {"file:///tmp/clip.mp4", "file:///tmp/clip.mp4"},
    };
    for (const auto& [url, played] : cases)
        EXPECT_EQ(MpvPlayer::playedForm(QString::fromLatin1(url)), QString::fromLatin1(played))
            << url;
}

// A chat video's address is its sender's: only web addresses play, never a local file.
TEST(VideoPlayerPage, RefusedAddressShowsTheFailureView) {
    EXPECT_EQ(VideoPlayerPage(QStringLiteral("https://example.com/v.mp4")).player()->allowedSchemes(),
              MpvPlayer::webSchemes());
    for (const char* url : {"ftp://example.com/v.mp4", "file:///etc/passwd", "/etc/passwd"}) {
        SCOPED_TRACE(url);
        VideoPlayerPage page(QString::fromLatin1(url));
        ASSERT_TRUE(waitUntil([&] { return !page.isLoading(); }));
        EXPECT_TRUE(page.hasFailed());
        EXPECT_FALSE(page.isPlayButtonVisible());
        EXPECT_FALSE(page.player()->isOpened());
        // Retry uses the same player, and fails again.
        MpvPlayer* player = page.player();
        page.initPlayer();
        ASSERT_TRUE(waitUntil([&] { return !page.isLoading(); }));
        EXPECT_TRUE(page.hasFailed());
        EXPECT_EQ(page.player(), player);
    }
}

TEST(VideoPlayerPage, ClosingWhileLoadingChangesNothingAfterwards) {
    auto* page = new VideoPlayerPage(QStringLiteral("https://127.0.0.1:1/v.mp4"));
    EXPECT_TRUE(page->isLoading());
    delete page;
    // The cancelled load finishes in the background without touching the page.
    QTest::qWait(200);
    SUCCEED();
}

// A tiny uncompressed video (YUV4MPEG2): |frames| grey frames of 64 x 48 at 25 fps.
QByteArray y4mVideo(int frames) {
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    QByteArray out = "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C420jpeg\n";
    for (int i = 0; i < frames; ++i) {
        out += "FRAME\n";
        out += QByteArray(kWidth * kHeight, char(16 + i * 8));
        out += QByteArray(kWidth * kHeight / 2, char(128));
    }
    return out;
}

bool mpvAvailable() {
    return findMpvLibrary(mpvLibraryCandidates(qEnvironmentVariable(kMpvLibraryPathVariable)))
        .has_value();
}

// Accepts connections and never answers, so that an open waits for as long as the test wants.
class SilentServer {
public:
    SilentServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) sockets_.append(socket);
        });
        server_.listen(QHostAddress::LocalHost);
    }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2")
            .arg(server_.serverPort())
            .arg(QLatin1String(path));
    }
    int connections() const { return int(sockets_.size()); }

private:
    QTcpServer server_;
    QList<QTcpSocket*> sockets_;
};

// Answers every request with |body|, as a web server hands out a video file.
class FileServer {
public:
    explicit FileServer(QByteArray body) : body_(std::move(body)) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(body_.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body_);
                    socket->disconnectFromHost();
                });
            }
        });
        server_.listen(QHostAddress::LocalHost);
    }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path));
    }

private:
    QTcpServer server_;
    QByteArray body_;
};

// An open, run on its own; |outcome| is set when it ends.
QCoro::Task<void> recordOpen(MpvPlayer* player, QString url,
                             std::shared_ptr<std::optional<MpvPlayer::OpenOutcome>> outcome) {
    *outcome = co_await player->load(std::move(url));
}

TEST(MpvPlayerOpen, EndsWhenThePlayerGoesAndWhenALaterOpenTakesOver) {
    if (!mpvAvailable()) QUENLO_MISSING("libmpv");
    SilentServer server;
    auto player = std::make_unique<MpvPlayer>();
    auto first = std::make_shared<std::optional<MpvPlayer::OpenOutcome>>();
    recordOpen(player.get(), server.url("/first.mp4"), first);
    ASSERT_TRUE(waitUntil([&] { return server.connections() >= 1; }, 10s));
    EXPECT_FALSE(first->has_value()) << "the server never answers";

    // A second open replaces the first: the first was cancelled, not failed.
    auto second = std::make_shared<std::optional<MpvPlayer::OpenOutcome>>();
    recordOpen(player.get(), server.url("/second.mp4"), second);
    ASSERT_TRUE(waitUntil([&] { return first->has_value(); }, 5s));
    EXPECT_EQ(**first, MpvPlayer::OpenOutcome::cancelled);
    ASSERT_TRUE(waitUntil([&] { return server.connections() >= 2; }, 10s));
    EXPECT_FALSE(second->has_value());

    // The player goes while the second still waits: that wait ends too, long before its time-out.
    player.reset();
    ASSERT_TRUE(waitUntil([&] { return second->has_value(); }, 5s));
    EXPECT_EQ(**second, MpvPlayer::OpenOutcome::cancelled);
}

TEST(VideoPlayerPage, PlaysPausesAndReplaysAVideoFromTheWeb) {
    if (!mpvAvailable()) QUENLO_MISSING("libmpv");
    FileServer server(y4mVideo(12));
    VideoPlayerPage page(server.url("/clip.y4m"));
    page.resize(320, 240);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !page.isLoading(); }, 10s));
    ASSERT_FALSE(page.hasFailed());

    // It plays to the end by itself; the replay button then shows.
    ASSERT_TRUE(waitUntil([&] { return page.player()->isCompleted(); }, 10s));
    EXPECT_TRUE(page.isPlayButtonVisible());
    EXPECT_FALSE(page.player()->isPlaying());

    // A tap after the end starts again from the beginning.
    page.togglePlay();
    EXPECT_TRUE(page.isIconShown());
    ASSERT_TRUE(waitUntil([&] { return page.player()->isPlaying(); }, 5s));
    EXPECT_FALSE(page.player()->isCompleted());

    // A tap while playing pauses; the icon shows for a moment, then goes.
    page.togglePlay();
    ASSERT_TRUE(waitUntil([&] { return !page.player()->isPlaying(); }, 5s));
    EXPECT_TRUE(page.isIconShown());
    ASSERT_TRUE(waitUntil([&] { return !page.isIconShown(); }, 2s));
}

}  // namespace
}  // namespace app
