/*
 * Drives the meeting share page with real clicks and checks what it shows, what reaches the
 * clipboard and what its QR code says when an outside reader decodes the drawn picture. Each test
 * sets a server host in its own ServerConfig, builds a page from the same sample meeting and
 * compares the result with texts worked out for UTC+8. The host has to be set before the page is
 * built, since the join link comes from it. The last test goes through the static show() instead,
 * which reads the global ServerConfig. Two tests also save pictures of the page.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <ctime>

#include "core/i18n/i18n.h"
#include "core/storage/server_config.h"
#include "engine/storage/preference_store.h"
#include "features/meeting/pages/qr_code_share_page.h"
#include "features/meeting/widgets/invite/meeting_share_notice.h"
#include "features/meeting/widgets/invite/qr_code_view.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using testing_support::await;

// The share page over a server address of its own, with the built-in Chinese texts, in a time
// zone eight hours east of UTC.
class QrCodeSharePageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
        // qgetenv gives an empty array for an unset variable too, so TearDownTestSuite takes empty
        // to mean "remove TZ again".
        savedTz_ = qgetenv("TZ");
        qputenv("TZ", "Asia/Shanghai");
        // The C library keeps the zone it has already read; tzset makes it read TZ again. The same
        // call is needed after the old value is put back.
        tzset();
    }
    static void TearDownTestSuite() {
        if (savedTz_.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedTz_);
        tzset();
        testing_support::tearDownScreens();
    }

    // Waits for the host to be stored, so a page built on the next line already sees it.
    void setHost(const QString& host) { await(config_.setHost(host)); }

    // 5 March, 01:07 to 02:30 UTC.
    static MeetingModel meeting(bool withEnd = true, int hasPassword = 0) {
        MeetingModel m;
        m.id = 7;
        m.title = QStringLiteral("周会 Weekly");
        m.code = QStringLiteral("884422117");
        m.startAt = QDateTime(QDate(2024, 3, 5), QTime(1, 7), Qt::UTC);
        // Without an end, endAt keeps its default value and the page shows the start alone.
        if (withEnd) m.endAt = QDateTime(QDate(2024, 3, 5), QTime(2, 30), Qt::UTC);
        m.hasPassword = hasPassword;
        return m;
    }

    // What zbarimg reads from the page's QR code as drawn.
    static QString decode(QrCodeSharePage& page) {
        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        if (zbar.isEmpty()) {
            // ADD_FAILURE marks the test as failed but doesn't leave the function. The empty
            // string returned next then fails the comparison with the link as well.
            ADD_FAILURE() << "zbarimg is missing (Debian package zbar-tools)";
            return {};
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qr.png"));
        // Lets pending layout and paint work run, so that the grabbed picture is the finished
        // code.
        QCoreApplication::processEvents();
        // Problems come back as a text in angle brackets. No link equals it, so the caller's
        // EXPECT_EQ fails and prints the cause.
        if (!page.qrCode()->grab().save(path)) return QStringLiteral("<not saved>");
        QProcess run;
        // With --raw zbarimg prints the content without its "QR-Code:" prefix; trimmed() below
        // drops the line end after it.
        run.start(zbar, {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
        if (!run.waitForFinished(20'000)) return QStringLiteral("<zbarimg hung>");
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }

    // Static because the suite's set-up and tear-down are static and share it; the zone is changed
    // once for the suite, not once per test.
    static inline QByteArray savedTz_;
    // GoogleTest builds a new fixture for each test, so a host set in one test is gone in the
    // next.
    ServerConfig config_{engine::PreferenceStore::inMemory()};
};

// One row of the table: the host as entered in the settings and the join link the page must make
// of it.
struct LinkCase {
    const char* host;
    const char* link;  // empty: no link at all
};

class ShareLinks : public QrCodeSharePageTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ShareLinks, TheQrCodeReadsBackAsTheJoinLinkAndTheButtonsCopyIt) {
    const LinkCase& c = GetParam();
    setHost(QString::fromUtf8(c.host));
    QrCodeSharePage page(meeting(), config_);
    page.resize(QrCodeSharePage::kWidth, 700);
    page.show();
    const QString link = QString::fromUtf8(c.link);
    // A known text in the clipboard first, so that "nothing was copied" can be told from "an empty
    // text was copied".
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    if (link.isEmpty()) {
        EXPECT_FALSE(page.joinLink().has_value());
        EXPECT_TRUE(page.qrCode()->matrix().isEmpty()) << "no code of a link without a host";
        EXPECT_EQ(page.linkLabel()->text(), app::tr(QStringLiteral("meeting.noServerAddress")));
        EXPECT_FALSE(page.copyLinkButton()->isEnabled());
        EXPECT_FALSE(page.shareButton()->isEnabled());
        // Called directly because a disabled button takes no clicks; the page itself must also
        // refuse to copy and say why.
        page.shareToIM();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "nothing half-made copied";
        ASSERT_NE(page.notice(), nullptr);
        EXPECT_EQ(page.notice()->text(), app::tr(QStringLiteral("meeting.noServerAddress")));
    } else {
        EXPECT_EQ(page.joinLink(), link);
        EXPECT_EQ(page.linkLabel()->text(), link);
        // Compares the link with what the drawn code decodes to, so that the matrix, its scaling
        // and its margins are all covered, not only the text the page holds.
        EXPECT_EQ(decode(page), link);
        QTest::mouseClick(page.copyLinkButton(), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
        EXPECT_EQ(page.notice()->text(), QStringLiteral("已复制：") + link);
    }
    // Runs after both branches: the meeting code can be copied with or without a server address.
    QTest::mouseClick(page.copyCodeButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "884422117") << "the code needs no host";
}

// GoogleTest needs a unique name for each case, hence the index: the table gives noPort_0,
// withPort_1, withPort_2 and noServerAddress. The last has no index, so a second row with an empty
// host would clash with it.
std::string linkCaseName(const ::testing::TestParamInfo<LinkCase>& info) {
    const QString host = QString::fromUtf8(info.param.host);
    if (host.isEmpty()) return "noServerAddress";
    return (host.contains(u':') ? "withPort_" : "noPort_") + std::to_string(info.index);
}

// A host without a port gets https, one with a port gets http. The long host makes a longer link,
// and so more data for the code to hold and the reader to resolve.
INSTANTIATE_TEST_SUITE_P(
    Table, ShareLinks,
    ::testing::Values(LinkCase{"meet.example.com", "https://meet.example.com/h5/?code=884422117"},
                      LinkCase{"10.1.2.3:8080", "http://10.1.2.3:8080/h5/?code=884422117"},
                      LinkCase{"a-rather-long-host-name.video-meetings.example.org:18443",
                               "http://a-rather-long-host-name.video-meetings.example.org:18443"
                               "/h5/?code=884422117"},
                      LinkCase{"", ""}),
    linkCaseName);

TEST_F(QrCodeSharePageTest, TimesShowInLocalTimeUnpadded) {
    // 01:07 UTC plus eight hours is 09:07. Month and day carry no leading zero, while hour and
    // minute keep two digits.
    EXPECT_EQ(QrCodeSharePage::fmt(QDateTime(QDate(2024, 3, 5), QTime(1, 7), Qt::UTC)),
              "3/5 09:07");
    // 17:05 plus eight hours passes midnight, so day, month and year all roll over to 1 January.
    EXPECT_EQ(QrCodeSharePage::fmt(QDateTime(QDate(2024, 12, 31), QTime(17, 5), Qt::UTC)),
              "1/1 01:05")
        << "the local day, not the UTC one";
    setHost(QStringLiteral("meet.example.com"));
    QrCodeSharePage ranged(meeting(true), config_);
    EXPECT_EQ(ranged.timeLabel()->text(), "3/5 09:07 - 3/5 10:30");
    QrCodeSharePage open(meeting(false), config_);
    EXPECT_EQ(open.timeLabel()->text(), "3/5 09:07");
}

TEST_F(QrCodeSharePageTest, SharingCopiesTheWholeInvitationAndOffersTheWayToMessages) {
    setHost(QStringLiteral("meet.example.com"));
    for (bool withEnd : {true, false}) {
        QrCodeSharePage page(meeting(withEnd, 1), config_);
        page.show();
        // isHidden() asks whether the widget itself was hidden, whatever the state of its parents.
        // That is why it also works below on a page that is never shown.
        EXPECT_FALSE(page.passwordNotice()->isHidden());
        QTest::mouseClick(page.shareButton(), Qt::LeftButton);
        // The arguments fill the text by position: title, code, time, link. Only the time differs
        // between the two rounds.
        const QString expected = app::tr(
            QStringLiteral("meeting.inviteText"),
            {QStringLiteral("周会 Weekly"), QStringLiteral("884422117"),
             withEnd ? QStringLiteral("3/5 09:07 - 3/5 10:30") : QStringLiteral("3/5 09:07"),
             QStringLiteral("https://meet.example.com/h5/?code=884422117")});
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
        ASSERT_NE(page.notice(), nullptr);
        EXPECT_EQ(page.notice()->text(), app::tr(QStringLiteral("meeting.inviteCopied")));
        ASSERT_FALSE(page.notice()->actionButton()->isHidden());
        EXPECT_EQ(page.notice()->actionButton()->text(),
                  app::tr(QStringLiteral("meeting.goMessages")));
        // Counts the signal rather than setting a flag, so that closing twice would fail too.
        int closed = 0;
        QObject::connect(&page, &QrCodeSharePage::closed, [&closed] { ++closed; });
        QTest::mouseClick(page.notice()->actionButton(), Qt::LeftButton);
        EXPECT_EQ(closed, 1);
    }
    QrCodeSharePage plain(meeting(true, 0), config_);
    EXPECT_TRUE(plain.passwordNotice()->isHidden());
}

TEST_F(QrCodeSharePageTest, RendersWithAndWithoutAServerAddress) {
    for (const auto& [host, name] : {std::pair{"meet.example.com:8443", "share_page"},
                                     std::pair{"", "share_page_no_server"}}) {
        setHost(QString::fromUtf8(host));
        QWidget window;
        window.resize(700, 760);
        window.setObjectName(QStringLiteral("shot"));
        // The selector names the object, so the grey backdrop stays on the window and isn't
        // inherited by the page inside it.
        window.setStyleSheet(QStringLiteral("#shot{background:#888;}"));
        // The window is the parent and owns the page; both go at the end of each round.
        auto* page = new QrCodeSharePage(meeting(true, 1), config_, &window);
        page->setGeometry(140, 20, QrCodeSharePage::kWidth, 720);
        window.show();
        // Copying the code works without a server, so the notice appears in both pictures.
        page->copyCodeButton()->click();
        QTest::qWait(50);
        testing_support::saveScreen(window, testing_support::buildPath(QUENLO_SCREENS_DIR), name);
        // What the picture is for: the link and its code, or the word that there is no server;
        // and the notice of the copied meeting code over the page.
        if (*host) {
            // Tests the first character: for the empty host that is the terminating zero, which
            // leads to the other branch.
            EXPECT_TRUE(page->linkLabel()->text().contains(QStringLiteral("meet.example.com:8443")))
                << page->linkLabel()->text().toStdString();
            EXPECT_FALSE(page->qrCode()->matrix().isEmpty()) << name;
        } else {
            EXPECT_EQ(page->linkLabel()->text(), app::tr(QStringLiteral("meeting.noServerAddress")));
            EXPECT_TRUE(page->qrCode()->matrix().isEmpty()) << name;
        }
        ASSERT_NE(page->notice(), nullptr) << name;
        EXPECT_TRUE(page->notice()->isVisible()) << name;
        EXPECT_EQ(page->notice()->text(),
                  app::tr(QStringLiteral("meeting.copied"), {QStringLiteral("884422117")}))
            << name;
    }
}

TEST_F(QrCodeSharePageTest, OpensAsADialogThatFitsTheWindowAndClosesByItsButton) {
    // show() is given no config, so the global one must be set up and have its host before the
    // call.
    ServerConfig::init(engine::PreferenceStore::inMemory());
    await(ServerConfig::instance().setHost(QStringLiteral("meet.example.com")));
    QWidget window;
    window.resize(900, 820);
    window.show();
    // The task is kept until the end, where awaiting it shows that the close button lets show()
    // finish.
    auto task = QrCodeSharePage::show(&window, meeting());
    QrCodeSharePage* page = nullptr;
    // The dialog need not exist as soon as show() returns; the predicate stores the pointer once
    // it is found.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return (page = window.findChild<QrCodeSharePage*>()) != nullptr; }));
    QTest::qWait(50);
    EXPECT_TRUE(page->copyCodeButton()->hasFocus());
    // The share button's top in page coordinates plus its height gives its lower edge, which must
    // lie within the page.
    EXPECT_GE(page->height(),
              page->shareButton()->mapTo(page, QPoint(0, 0)).y() + page->shareButton()->height())
        << "the whole body shows when the window has room for it";
    page->copyLinkButton()->click();
    testing_support::saveScreen(window, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "share_dialog");
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    await(std::move(task));
    EXPECT_EQ(window.findChild<QrCodeSharePage*>(), nullptr);
}

}  // namespace
}  // namespace app::testing
