/*
 * Drives BubbleFileOpener from a message to the launch of its file, with the network and the
 * desktop replaced by recorders. The fixture's downloader notes the address and writes a file of a
 * set size; its launcher notes the path. The tests then compare these lists with the notices the
 * opener emits. Between them they settle when a kept copy may stand in for a download, where
 * copies lie and who can read them, how a shown name becomes a file name, and which files are
 * refused.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <stdexcept>

#include "core/i18n/i18n.h"
#include "core/storage/server_config.h"
#include "core/utils/received_file_opener.h"
#include "features/im/widgets/bubble_file_opener.h"
#include "tests/support/await.h"
#include "tests/unit/im_bubble/bubble_fixtures.h"

namespace app {
namespace {

using namespace bubble_testing;
using testing_support::await;

// An opener over a private folder in a temporary one whose downloads write |bytes| bytes (marked
// executable when |executable|) and whose launches are recorded.
class BubbleFileOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This comes first because the downloader and launcher below are set on the object it
        // installs.
        opener.setFiles(ReceivedFileOpener(received()));
        // A coroutine taking its arguments by value, so that they stay valid for as long as it
        // runs.
        opener.files().setDownloader([this](QString url, QString path) -> QCoro::Task<void> {
            // Recorded before the failure below, so a failed attempt counts as a download too.
            urls.append(url);
            if (failDownload) throw std::runtime_error("connection refused");
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(QByteArray(bytes, 'x'));
            out.close();
            // Done after the close, when the file is complete. This bit is how a harmless name
            // such as data.csv becomes runnable.
            if (executable) out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
            // There is no co_await in the body, so this statement is what makes the lambda a
            // coroutine.
            co_return;
        });
        opener.files().setLauncher([this](const QString& path) {
            launched.append(path);
            return launchWorks;
        });
    }

    // A subfolder of the temporary folder, so that a path outside it can be told apart and the
    // folder's own permissions can be checked.
    QString received() const { return dir.filePath(QStringLiteral("received")); }

    // Puts |bytes| bytes at |path|, making its folder.
    static void plant(const QString& path, int bytes, char fill = 'p') {
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(bytes, fill));
    }

    // Declared before the opener and therefore destroyed after it, so the folder outlasts the
    // object working in it.
    QTemporaryDir dir;
    BubbleFileOpener opener;
    QStringList urls;
    QStringList launched;
    // The downloader and launcher read these settings at each call, so a test can change them
    // between two opens.
    int bytes = 10;
    bool failDownload = false;
    bool launchWorks = true;
    bool executable = false;
};

TEST_F(BubbleFileOpenerTest, DownloadsOnlyWhenNoFileOfTheSameSizeIsKept) {
    // A kept copy serves when its size equals the one in the message. A message size of 0 means
    // unknown, which no copy can satisfy, so the file is fetched again.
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
        // The cases share one message id, name and address, hence one local path, so the copy left
        // by the case before has to go.
        QFile::remove(path);
        if (c.keptBytes >= 0) plant(path, c.keptBytes, 'k');
        urls.clear();
        launched.clear();
        await(opener.open(m));
        EXPECT_EQ(urls.size(), c.downloads ? 1 : 0) << c.name;
        // The same path is launched whether the file was fetched or already there. In the "other
        // size" case the message says 12 bytes and the download writes 10, and it is still opened.
        EXPECT_EQ(launched, QStringList{path}) << c.name;
    }
}

// A copy is found by the address it came from: neither a file planted under the shown name nor
// another message's file of the same name and size is opened in place of the download.
TEST_F(BubbleFileOpenerTest, OnlyACopyOfTheSameAddressIsReused) {
    // Two decoys of the right name and size, one directly in the folder for received files and one
    // beside it.
    plant(received() + QStringLiteral("/contract.pdf"), 10);
    plant(dir.filePath(QStringLiteral("contract.pdf")), 10);
    MessageModel mine = file(1, kOther, QStringLiteral("contract.pdf"), 10);
    mine.fileUrl = QStringLiteral("https://files.example/a/contract.pdf");
    MessageModel theirs = file(2, kOther, QStringLiteral("contract.pdf"), 10);
    // The addresses differ in a middle part alone, so a lookup by file name or size would confuse
    // them.
    theirs.fileUrl = QStringLiteral("https://files.example/b/contract.pdf");

    await(opener.open(theirs));
    await(opener.open(mine));
    ASSERT_EQ(urls, (QStringList{theirs.fileUrl, mine.fileUrl}));
    ASSERT_EQ(launched.size(), 2);
    EXPECT_NE(launched[0], launched[1]);
    EXPECT_EQ(QFileInfo(launched[1]).fileName(), QStringLiteral("contract.pdf")) << "the shown name is kept";
    for (const QString& path : launched) EXPECT_TRUE(path.startsWith(received() + QLatin1Char('/'))) << path.toStdString();

    // A third open with no third download: the list of addresses stays at two.
    await(opener.open(mine));
    EXPECT_EQ(urls.size(), 2) << "the same address's copy serves again";
    EXPECT_EQ(launched.last(), launched[1]);
}

// Copies outlive the session: the next account on this computer, on the same server or another,
// fetches its own instead of opening the one before's copy of the same address.
TEST_F(BubbleFileOpenerTest, AnotherAccountNeverReusesACopy) {
    // The account is part of where a copy is kept, so it has to be set before the first open.
    opener.files().setAccount(QStringLiteral("h.example"), 7);
    const MessageModel m = file(1, kOther, QStringLiteral("contract.pdf"), 10);
    await(opener.open(m));
    ASSERT_EQ(launched.size(), 1);
    const QString first = launched[0];
    const struct {
        const char* label;
        const char* server;
        qint64 userId;
    } others[] = {
        {"another user", "h.example", 8},
        {"another server", "other.example", 7},
    };
    for (const auto& c : others) {
        BubbleFileOpener other;
        // Takes over the folder, downloader and launcher, so the account set next is the one
        // difference between the two openers.
        other.setFiles(opener.files());
        other.files().setAccount(QString::fromUtf8(c.server), c.userId);
        // Asked with the resolved address, since the fixture's message carries a relative one,
        // "/uploads/contract.pdf".
        EXPECT_FALSE(other.files().hasCopy(ServerConfig::instance().resolveUrl(m.fileUrl),
                                           QStringLiteral("contract.pdf"), 10))
            << c.label;
        urls.clear();
        await(other.open(m));
        EXPECT_EQ(urls.size(), 1) << c.label;
        ASSERT_EQ(launched.size(), 2) << c.label;
        EXPECT_NE(launched[1], first) << c.label;
        EXPECT_TRUE(launched[1].startsWith(received() + QLatin1Char('/'))) << c.label;
        // Takes the list back to the first account's single launch, so the next case again expects
        // exactly two.
        launched.removeLast();
    }
    urls.clear();
    await(opener.open(m));
    EXPECT_TRUE(urls.isEmpty()) << "the first account's own copy still serves it";
    EXPECT_EQ(launched.last(), first);
}

#if !defined(Q_OS_WIN)
// What the folder and the copies allow others: nothing.
TEST_F(BubbleFileOpenerTest, CopiesAreTheUsersAlone) {
    await(opener.open(file(1, kOther, QStringLiteral("a.pdf"), 10)));
    ASSERT_EQ(launched.size(), 1);
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The owner's execute bit is in the mask but not in the expected value, so a copy that is
    // executable even for its owner fails.
    EXPECT_EQ(QFileInfo(launched[0]).permissions() & (owner | others | QFileDevice::ExeOwner), owner);
    const QString address = QFileInfo(launched[0]).path();
    // Walks up from the file: the folder of its address, the one of its account, and the root of
    // received files.
    for (const QString& folder : {received(), QFileInfo(address).path(), address})
        EXPECT_EQ(QFileInfo(folder).permissions() & others, QFileDevice::Permissions{}) << folder.toStdString();
}
#endif

// The shown name is made plain before it names a file: no path, controls, direction overrides,
// reserved device names or trailing dots and spaces.
TEST_F(BubbleFileOpenerTest, LocalNamesAreSafeAndNeverAFolder) {
    // A name is stripped to its last path part and cleaned. "../../x.sh" becomes "x.sh", while an
    // empty name falls back to the message id, giving "file_42". U+202E reverses the text after
    // it, so "invoice", U+202E, "gpj.exe" would be shown as "invoiceexe.jpg".
    const struct {
        const char* name;
        const char* local;
    } cases[] = {
        {"a:b.txt", "ab.txt"},
        {"../../x.sh", "x.sh"},
        {R"(..\..\evil.exe)", "evil.exe"},
        {"", "file_42"},
        {"..", "file"},
        {".", "file"},
        {"invoice\u202Egpj.exe", "invoicegpj.exe"},
        {"a\tb\x7F.pdf", "ab.pdf"},
        {"CON.txt", "_CON.txt"},
        {"report.pdf. . ", "report.pdf"},
        {"合同 v2.docx", "合同 v2.docx"},
    };
    for (const auto& c : cases) {
        const MessageModel m = file(42, kOther, QString::fromUtf8(c.name), 1);
        const QString path = opener.localPathFor(m);
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromUtf8(c.local)) << c.name;
        EXPECT_TRUE(path.startsWith(received() + QLatin1Char('/'))) << c.name;
        // Two separators mean exactly two folders above the file, so no part of the name has added
        // or removed a level.
        EXPECT_EQ(QDir(received()).relativeFilePath(path).count(QLatin1Char('/')), 2) << "account, address, file: " << c.name;
    }
}

// What could run is never handed to the desktop, whatever its name claims; documents are.
TEST_F(BubbleFileOpenerTest, RunnableFilesAreRefusedAndDocumentsOpen) {
    // Each name is judged after cleaning, so a trailing dot and space do not hide the ending of
    // "setup.exe. ". The last row has a document's name but an executable bit, which counts where
    // the system has such bits.
    const struct {
        const char* name;
        bool executableBit;
        bool opens;
    } cases[] = {
        {"report.pdf", false, true},
        {"photo.jpg", false, true},
        {"setup.sh", false, false},
        {"invoice\u202Egpj.exe", false, false},
        {"run.bat", false, false},
        {"page.hta", false, false},
        {"link.lnk", false, false},
        {"app.desktop", false, false},
        {"tool.AppImage", false, false},
        {"setup.exe. ", false, false},
        {"disk.vhdx", false, false},
#if !defined(Q_OS_WIN)
        {"data.csv", true, false},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy notices(&opener, &BubbleFileOpener::noticeRequested);
        launched.clear();
        executable = c.executableBit;
        // The address is built from the name, so each case has its own copy and is really
        // downloaded.
        const MessageModel m = file(7, kOther, QString::fromUtf8(c.name), 10);
        await(opener.open(m));
        EXPECT_EQ(launched.size(), c.opens ? 1 : 0);
        // The notice must show the cleaned name, because the raw one could still mislead the
        // reader through a direction override.
        const QString local = QFileInfo(opener.localPathFor(m)).fileName();
        if (!c.opens) {
            // The first notice is the one about the download, the second the refusal. An ASSERT,
            // since the next line reads the second entry.
            ASSERT_EQ(notices.count(), 2);
            EXPECT_EQ(notices.at(1).at(0).toString(),
                      tr(QStringLiteral("im.fileNotOpenedRunnable"), {local}));
            EXPECT_FALSE(QFile::exists(opener.localPathFor(m))) << "the refused copy is not kept";
        }
    }
}

TEST_F(BubbleFileOpenerTest, NoticesTellWhatHappened) {
    QSignalSpy notices(&opener, &BubbleFileOpener::noticeRequested);
    QSignalSpy hidden(&opener, &BubbleFileOpener::noticeHidden);

    // Size 0 forces a download on each open here, so the download notice comes first every time.
    await(opener.open(file(1, kOther, QStringLiteral("a.pdf"), 0)));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("正在下载..."));
    EXPECT_EQ(hidden.count(), 1);

    notices.clear();
    launchWorks = false;
    await(opener.open(file(2, kOther, QStringLiteral("b.pdf"), 0)));
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices.at(1).at(0).toString(), tr(QStringLiteral("im.noAppToOpen")));
    // The third argument of the signal is false when no application opens the file and true for
    // the failed download below.
    EXPECT_FALSE(notices.at(1).at(2).toBool());

    notices.clear();
    hidden.clear();
    launched.clear();
    failDownload = true;
    await(opener.open(file(3, kOther, QStringLiteral("c.pdf"), 0)));
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices.at(1).at(0).toString(), QStringLiteral("下载失败：connection refused"));
    EXPECT_TRUE(notices.at(1).at(2).toBool());
    // The download notice is hidden after a failure as well, not just after a success.
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_TRUE(launched.isEmpty());  // nothing half-fetched is opened
}

}  // namespace
}  // namespace app
