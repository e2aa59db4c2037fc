/*
 * Runs ImageCache against a loopback ImageServer and a temporary folder, and uses the server's
 * request count to tell where a picture came from. A count that stays the same after a load means
 * memory or disk answered it; a count that rises means a download. Loads are coroutines, so the
 * tests finish them with await or waitUntil before they look at the outcome.
 */
#include "shared/widgets/image_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "tests/support/await.h"
#include "tests/unit/app_widgets/image_server.h"

namespace app {
namespace {

using testing_support::await;

class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    // GoogleTest builds a new fixture for each test, so every test starts with an empty folder and
    // a request count of 0.
    QTemporaryDir dir;
    testing::ImageServer server;
};

TEST_F(ImageCacheTest, LoadsDecodesAndKeepsThePicture) {
    ImageCache cache(dir.filePath(QStringLiteral("images")));
    const QImage image = await(cache.load(server.url("/red.png")));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(64, 48));
    EXPECT_EQ(QColor(image.pixel(3, 3)), QColor(Qt::red));
    EXPECT_TRUE(cache.cached(server.url("/red.png")).has_value());
    EXPECT_TRUE(QFileInfo::exists(cache.filePathFor(server.url("/red.png"))));

    await(cache.load(server.url("/red.png")));
    EXPECT_EQ(server.requests(), 1);  // the second came from memory
    const QFileInfo folder(QFileInfo(cache.filePathFor(server.url("/red.png"))).absolutePath());
    // The mask 0x0077 covers the read, write and execute bits of group and others, none of which
    // may be set. The owner's bits are left out of the comparison.
    EXPECT_EQ(folder.permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions{})
        << "the pictures' folder is the user's alone";
}

TEST_F(ImageCacheTest, TheDiskCacheOutlivesTheMemoryAndTheRun) {
    const QString url = server.url("/blue.png");
    {
        // The inner scope destroys this cache with its memory, so the second one shares nothing
        // with it but the folder.
        ImageCache first(dir.path());
        ASSERT_FALSE(await(first.load(url)).isNull());
    }
    ImageCache second(dir.path());
    const QImage image = await(second.load(url));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::blue));
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(ImageCacheTest, FailuresGiveANullImageAndAreNotKept) {
    ImageCache cache(dir.path());
    const struct {
        QString url;
    } cases[] = {{server.url("/missing.png")},
                 {server.url("/broken.png")},
                 {QStringLiteral("http://127.0.0.1:1/x.png")},
                 {QStringLiteral("file:///etc/passwd")},
                 {QStringLiteral("not a url")},
                 {QString()}};
    for (const auto& c : cases) {
        EXPECT_TRUE(await(cache.load(c.url)).isNull()) << c.url.toStdString();
        EXPECT_FALSE(cache.cached(c.url).has_value());
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    await(cache.load(server.url("/missing.png")));
    // Two of the six addresses reach this server, /missing.png and /broken.png, with one request
    // each; the repeated /missing.png makes three.
    EXPECT_EQ(server.requests(), 3);  // asked again: failures are not remembered
}

TEST_F(ImageCacheTest, ConcurrentRequestsForOneUrlShareOneDownload) {
    ImageCache cache(dir.path());
    const QString url = server.url("/red.png");
    // All three loads start before the first is awaited, so the second one for red.png overlaps
    // the first. Three loads of two URLs must give two requests.
    auto a = cache.load(url);
    auto b = cache.load(url);
    auto c = cache.load(server.url("/blue.png"));
    EXPECT_FALSE(await(std::move(a)).isNull());
    EXPECT_FALSE(await(std::move(b)).isNull());
    EXPECT_FALSE(await(std::move(c)).isNull());
    EXPECT_EQ(server.requests(), 2);
}

// A download that never answers still ends, with no picture, when its cache goes and when the
// application quits: the views waiting on it finish instead of staying suspended.
TEST_F(ImageCacheTest, ADownloadInFlightEndsWhenTheCacheGoesOrTheApplicationQuits) {
    QTcpServer silent;  // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/slow.png").arg(silent.serverPort());
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<ImageCache>&)> end;
    } cases[] = {
        {"the cache goes", [](std::unique_ptr<ImageCache>& cache) { cache.reset(); }},
        {"the application quits",
         [](std::unique_ptr<ImageCache>&) {
             // The quit goes through a timer because it has no effect before exec() runs. The
             // cache stays alive in this case, so the quit alone has to end the download.
             QTimer::singleShot(0, qApp, &QCoreApplication::quit);
             qApp->exec();  // emits aboutToQuit on its way out
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = std::make_unique<ImageCache>(dir.path());
        std::optional<QImage> result;
        // The lambda captures nothing, because its closure dies with this statement while the
        // coroutine goes on. The address is copied into the coroutine's frame, and the optional
        // tells a finished load with a null image from one still suspended.
        [](ImageCache& images, QString address, std::optional<QImage>& out) -> QCoro::Task<void> {
            out = co_await images.load(address);
        }(*cache, url, result);
        // A pending connection proves that the download is under way before it is ended.
        ASSERT_TRUE(testing_support::waitUntil([&] { return silent.hasPendingConnections(); }));
        c.end(cache);
        ASSERT_TRUE(testing_support::waitUntil([&] { return result.has_value(); },
                                                 std::chrono::milliseconds(2000)));
        EXPECT_TRUE(result->isNull());
        while (silent.hasPendingConnections()) delete silent.nextPendingConnection();
    }
}

TEST_F(ImageCacheTest, FileNamesNeverCarryTheUrl) {
    ImageCache cache(dir.path());
    // If its slashes and dots were taken over, this URL would lead out of the cache's folder.
    const QString path = cache.filePathFor(QStringLiteral("https://h/../../etc/x.png?a=/b"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(QFileInfo(path).fileName().size(), 64);
}

}  // namespace
}  // namespace app
