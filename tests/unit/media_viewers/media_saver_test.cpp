/*
 * Runs MediaSaver::saveFromUrl against a local image server, with the save dialog replaced by a
 * lambda. The lambda records the suggested name and filter, counts the calls and returns chosen_,
 * so a test sets chosen_ first to pick a target, or leaves it empty to cancel. The tests then look
 * at the returned path, the file on disk, the server's request count or the exception.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "shared/widgets/media_saver.h"
#include "tests/support/await.h"
#include "tests/unit/app_widgets/image_server.h"

namespace app {
namespace {

using testing_support::await;

class MediaSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isListening());
        MediaSaver::setPathChooserForTesting([this](const QString& name, const QString& filter) {
            suggested_ = name;
            filter_ = filter;
            ++dialogs_;
            return chosen_;
        });
    }
    // The chooser belongs to the class and its lambda captures this, so leaving it set would keep
    // a pointer to a destroyed fixture.
    void TearDown() override { MediaSaver::setPathChooserForTesting({}); }

    testing::ImageServer server_;
    QTemporaryDir dir_;
    QString chosen_;
    QString suggested_;
    QString filter_;
    int dialogs_ = 0;
};

TEST_F(MediaSaverTest, DownloadsToTheChosenPath) {
    chosen_ = dir_.filePath(QStringLiteral("saved.png"));
    const std::optional<QString> saved =
        await(MediaSaver::saveFromUrl(server_.url("/red.png"), QStringLiteral("red.png")));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, chosen_);
    QFile file(chosen_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), testing::ImageServer::png(Qt::red));
    EXPECT_EQ(server_.requests(), 1);
}

TEST_F(MediaSaverTest, CancellingDownloadsNothing) {
    chosen_.clear();
    const std::optional<QString> saved =
        await(MediaSaver::saveFromUrl(server_.url("/red.png"), QStringLiteral("red.png")));
    EXPECT_FALSE(saved.has_value());
    // The dialog comes before the download: it was shown once, and the empty path kept any request
    // from reaching the server.
    EXPECT_EQ(dialogs_, 1);
    EXPECT_EQ(server_.requests(), 0);
}

TEST_F(MediaSaverTest, AFailedDownloadRaisesAndLeavesNoFile) {
    chosen_ = dir_.filePath(QStringLiteral("missing.png"));
    EXPECT_THROW(await(MediaSaver::saveFromUrl(server_.url("/missing.png"), QStringLiteral("m.png"))),
                 std::exception);
    EXPECT_FALSE(QFile::exists(chosen_));
}

TEST_F(MediaSaverTest, RefusesAddressesThatAreNotWeb) {
    chosen_ = dir_.filePath(QStringLiteral("copy.txt"));
    // A local file address must raise even with a valid target chosen; otherwise the call could
    // copy a file from the machine itself.
    EXPECT_THROW(await(MediaSaver::saveFromUrl(QStringLiteral("file:///etc/passwd"),
                                               QStringLiteral("copy.txt"))),
                 std::exception);
    EXPECT_FALSE(QFile::exists(chosen_));
}

TEST_F(MediaSaverTest, SuggestsASafeNameAndItsTypeOnly) {
    struct Case {
        const char* fileName;
        const char* suggested;
        const char* filter;
    };
    // The filter follows the last extension of the cleaned name: report.final.pdf gives *.pdf,
    // while "trailing." loses its dot, has no extension left and gives an empty filter.
    const Case cases[] = {
        {"report.final.pdf", "report.final.pdf", "*.pdf"},
        {"README", "README", ""},
        {"../../.bashrc", ".bashrc", "*.bashrc"},
        {"CON.txt", "_CON.txt", "*.txt"},
        {"trailing.", "trailing", ""},
    };
    chosen_.clear();  // cancel: only the dialog's arguments matter here
    for (const Case& c : cases) {
        await(MediaSaver::saveFromUrl(server_.url("/red.png"), QString::fromUtf8(c.fileName)));
        EXPECT_EQ(suggested_, QString::fromUtf8(c.suggested)) << c.fileName;
        EXPECT_EQ(filter_, QString::fromUtf8(c.filter)) << c.fileName;
    }
}

}  // namespace
}  // namespace app
