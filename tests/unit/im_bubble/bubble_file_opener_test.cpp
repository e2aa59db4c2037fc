#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/i18n/i18n.h"
#include "features/im/widgets/bubble_file_opener.h"
#include "tests/support/await.h"
#include "tests/unit/im_bubble/bubble_fixtures.h"

namespace app {
namespace {

using namespace bubble_testing;
using testing_support::await;

// An opener over a temporary folder whose downloads write |bytes| bytes and whose launches are
// counted.
class BubbleFileOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        opener.setDirectory(dir.path());
        opener.setDownloader([this](QString url, QString path) -> QCoro::Task<void> {
            urls.append(url);
            if (failDownload) throw std::runtime_error("connection refused");
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(QByteArray(bytes, 'x'));
            co_return;
        });
        opener.setLauncher([this](const QString& path) {
            launched.append(path);
            return launchWorks;
        });
    }

    QTemporaryDir dir;
    BubbleFileOpener opener;
    QStringList urls;
    QStringList launched;
    int bytes = 10;
    bool failDownload = false;
    bool launchWorks = true;
};

TEST_F(BubbleFileOpenerTest, DownloadsOnlyWhenNoFileOfTheSameSizeIsKept) {
    const struct {
        const char* name;
        qint64 fileSize;  // of the message
        int keptBytes;    // -1: nothing kept yet
        bool downloads;
    } cases[] = {
        {"nothing kept", 10, -1, true},
        {"same size kept", 10, 10, false},
        {"other size kept", 12, 10, true},
        {"size unknown", 0, 10, true},
    };
    for (const auto& c : cases) {
        const MessageModel m = file(1, kOther, QStringLiteral("doc.pdf"), c.fileSize);
        const QString path = opener.localPathFor(m);
        QFile::remove(path);
        if (c.keptBytes >= 0) {
            QFile kept(path);
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write(QByteArray(c.keptBytes, 'k'));
        }
        urls.clear();
        launched.clear();
        await(opener.open(m));
        EXPECT_EQ(urls.size(), c.downloads ? 1 : 0) << c.name;
        EXPECT_EQ(launched, QStringList{path}) << c.name;
    }
}

TEST_F(BubbleFileOpenerTest, LocalNamesAreSafeAndNeverAFolder) {
    const struct {
        const char* name;
        const char* local;
    } cases[] = {
        {"a:b.txt", "a_b.txt"},
        {"../../x.sh", ".._.._x.sh"},
        {"", "file_42"},
        {"..", "file_42"},
        {".", "file_42"},
    };
    for (const auto& c : cases) {
        MessageModel m = file(42, kOther, QString::fromUtf8(c.name), 1);
        EXPECT_EQ(opener.localPathFor(m), dir.path() + QLatin1Char('/') + QString::fromUtf8(c.local))
            << c.name;
    }
}

TEST_F(BubbleFileOpenerTest, NoticesTellWhatHappened) {
    QSignalSpy notices(&opener, &BubbleFileOpener::noticeRequested);
    QSignalSpy hidden(&opener, &BubbleFileOpener::noticeHidden);

    await(opener.open(file(1, kOther, QStringLiteral("a.pdf"), 0)));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("正在下载..."));
    EXPECT_EQ(hidden.count(), 1);

    notices.clear();
    launchWorks = false;
    await(opener.open(file(2, kOther, QStringLiteral("b.pdf"), 0)));
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices.at(1).at(0).toString(), tr(QStringLiteral("im.noAppToOpen")));
    EXPECT_FALSE(notices.at(1).at(2).toBool());

    notices.clear();
    hidden.clear();
    launched.clear();
    failDownload = true;
    await(opener.open(file(3, kOther, QStringLiteral("c.pdf"), 0)));
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices.at(1).at(0).toString(), QStringLiteral("下载失败：connection refused"));
    EXPECT_TRUE(notices.at(1).at(2).toBool());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_TRUE(launched.isEmpty());  // nothing half-fetched is opened
}

}  // namespace
}  // namespace app
