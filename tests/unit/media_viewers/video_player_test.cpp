#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/utils/mpv_library.h"
#include "shared/widgets/mpv_player.h"
#include "shared/widgets/video_player_page.h"
#include "tests/support/await.h"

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
    };
    for (const Case& c : cases)
        EXPECT_EQ(MpvPlayer::isAllowedSource(QString::fromLatin1(c.url)), c.allowed) << c.url;
}

TEST(VideoPlayerPage, RefusedAddressShowsTheFailureView) {
    VideoPlayerPage page(QStringLiteral("ftp://example.com/v.mp4"));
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

TEST(VideoPlayerPage, PlaysPausesAndReplaysALocalFile) {
    if (!mpvAvailable()) GTEST_SKIP() << "libmpv is not installed; video playback not tested";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.y4m"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(y4mVideo(12));
    }
    VideoPlayerPage page(path);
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
