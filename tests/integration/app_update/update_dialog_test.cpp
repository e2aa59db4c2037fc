/*
 * Drives the update dialog through clicks and key presses on a real window, while a test server
 * streams the package and the fixture stands in for the installer. A typical test publishes a
 * version, opens the dialog through a detached coroutine, then waits for the manager or the dialog
 * to reach a state before it looks at the widgets. The manager holds the download and its outcome,
 * so a dialog opened later picks up what an earlier one left. The coroutine reports the end
 * through closed_, which open() resets and TearDown waits for.
 */
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/update/widgets/update_dialog.h"
#include "core/update/widgets/update_notice.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/integration/app_update/update_fixture.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// The dialog over a main-window sized window, driven by the test's own manager.
class UpdateDialogTest : public UpdateFixture {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    // gtest skips the test body when the exposure wait fails, but still runs TearDown, which
    // therefore has to cope with a window that never had a dialog.
    void SetUp() override {
        UpdateFixture::SetUp();
        window_.resize(760, 560);
        window_.setAutoFillBackground(true);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    // wasOpen is read before the overlays are finished, since finishing changes what it looks at.
    // It needs both halves: closed_ is also false when no dialog was ever opened, and waiting for
    // it then would only time out.
    void TearDown() override {
        const bool wasOpen = window_.findChild<UpdateDialog*>() != nullptr && !closed_;
        // findChildren returns a list of its own, so an overlay that leaves the window during
        // finish() does not disturb the loop.
        for (ModalOverlay* overlay : window_.findChildren<ModalOverlay*>()) overlay->finish(-1);
        // The opener's coroutine resumes on a later turn and must still find this fixture.
        if (wasOpen) EXPECT_TRUE(waitUntil([&] { return closed_; }));
        // The base goes last because the dialog was given *manager_ by reference.
        UpdateFixture::TearDown();
    }

    // Opens the dialog for |info|; closed() turns true when it has closed.
    UpdateDialog* open(const AppVersionInfo& info) {
        // Without this reset a second open() in one test would still see the first dialog's close.
        closed_ = false;
        // The lambda captures nothing and takes copies as parameters: parameters live in the
        // coroutine frame, while captures would die with the temporary closure. A QCoro task runs
        // at once up to its first suspension, so the dialog already exists when findChild looks
        // for it below, and dropping the returned task does not stop the coroutine.
        [](UpdateDialogTest* self, AppVersionInfo shown) -> QCoro::Task<void> {
            co_await showUpdateDialog(&self->window_, shown, *self->manager_);
            self->closed_ = true;
        }(this, info);
        // Null when no dialog came up, so callers assert the result before using it.
        return window_.findChild<UpdateDialog*>();
    }

    ModalOverlay* overlay() const { return window_.findChild<ModalOverlay*>(); }

    void save(const char* name) {
        testing_support::saveScreen(window_, testing_support::buildPath(QUENLO_SCREENS_DIR), name);
    }

    // Asks whether the widget would show if its window did: a hidden parent in between counts, the
    // state of the window itself does not.
    static bool shown(QWidget* w) { return w->isVisibleTo(w->window()); }

    QWidget window_;
    bool closed_ = false;
};

// The package comes in 16 pieces 60 ms apart, nearly a second in all, which leaves time to look at
// the dialog mid-download. installResult_ stays at the fixture's default, the refusal "package
// rejected".
TEST_F(UpdateDialogTest, NotForcedDownloadsThenClosesAndReportsAFailedInstallOverTheWindow) {
    const AppVersionInfo info = publish(87, 256 * 1024, 16, 60);
    UpdateDialog* dialog = open(info);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(overlay()->isBarrierDismissible());
    save("update_dialog_idle");
    EXPECT_EQ(dialog->mainButton()->text(), app::tr(QStringLiteral("update.updateNow")));
    EXPECT_TRUE(shown(dialog->laterButton()));
    EXPECT_FALSE(shown(dialog->manualDownloadButton()));
    EXPECT_FALSE(shown(dialog->progressBar()));

    QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return manager_->progress() > 0.3; }));
    EXPECT_TRUE(shown(dialog->progressBar()));
    EXPECT_FALSE(dialog->mainButton()->isEnabled());
    EXPECT_EQ(dialog->mainButton()->text(), app::tr(QStringLiteral("update.downloadingBtn")));
    EXPECT_FALSE(shown(dialog->laterButton()));
    EXPECT_TRUE(shown(dialog->cancelButton()));
    // The expected percentage comes from the dialog's model, because the wait above only
    // guarantees more than 30 and not an exact value.
    EXPECT_EQ(dialog->progressLabel()->text(),
              app::tr(QStringLiteral("update.downloadingPercent"), {dialog->model().percent()}));
    save("update_dialog_downloading");

    // Complete: the dialog closes itself; the installer then fails and a notice says so.
    ASSERT_TRUE(waitUntil([&] { return closed_; }));
    // Closing and the installer's refusal are separate events, so the notice gets a wait of its
    // own.
    ASSERT_TRUE(waitUntil([&] { return window_.findChild<UpdateNotice*>() != nullptr; }));
    EXPECT_EQ(window_.findChild<UpdateNotice*>()->text(),
              app::tr(QStringLiteral("update.installFailedNotice"), {QStringLiteral("package rejected")}));
    save("update_notice_install_failed");

    // Opened again, the dialog shows the failure with the manual download and a retry.
    dialog = open(info);
    ASSERT_TRUE(dialog);
    // The first dialog is gone by now; the message survives in the manager and shows because the
    // version is the same.
    EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("package rejected"));
    EXPECT_TRUE(shown(dialog->errorLabel()));
    EXPECT_TRUE(shown(dialog->manualDownloadButton()));
    EXPECT_EQ(dialog->mainButton()->text(), app::tr(QStringLiteral("common.retry")));
    save("update_dialog_failed");
}

// The last argument of publish makes the update forced. The ten second hold keeps the installer
// busy past the final check, so the installing state cannot end while it is examined.
TEST_F(UpdateDialogTest, ForcedStaysOpenWithoutLaterAndShowsInstallingUntilTheEnd) {
    installHold_ = 10s;
    const AppVersionInfo info = publish(87, 64 * 1024, 4, 30, true);
    UpdateDialog* dialog = open(info);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(overlay()->isBarrierDismissible());
    EXPECT_FALSE(shown(dialog->laterButton()));
    save("update_dialog_forced");

    // Neither Escape (the back action) nor a tap beside the card closes it.
    QTest::keyClick(overlay(), Qt::Key_Escape);
    QTest::mouseClick(overlay(), Qt::LeftButton, {}, QPoint(5, 5));
    // A close could arrive on a later turn of the event loop; without this turn the check below
    // would pass too early to mean anything.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed_);

    QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return manager_->installing(); }));
    // An unforced dialog closes once the download completes, so this pause gives a wrong close
    // time to happen.
    QTest::qWait(50);
    EXPECT_FALSE(closed_);
    EXPECT_TRUE(shown(dialog->installingLabel()));
    EXPECT_FALSE(shown(dialog->laterButton()));
    EXPECT_EQ(dialog->mainButton()->text(), app::tr(QStringLiteral("update.installNow")));
    save("update_dialog_installing");
}

// The download starts before the dialog opens. One package request at the end shows that the
// dialog attached to it instead of starting another.
TEST_F(UpdateDialogTest, ASecondDialogJoinsTheRunningDownload) {
    AppVersionInfo info = publish(87, 64 * 1024, 32, 40);
    testserver::UpdateApi::Package package = server_.updateApi().package();
    package.sendLength = false;  // no total: indeterminate
    server_.updateApi().setPackage(package);
    manager_->start(info);
    UpdateDialog* dialog = open(info);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return server_.updateApi().packageRequests() == 1; }));
    EXPECT_TRUE(shown(dialog->progressBar()));
    // Qt draws a progress bar whose minimum and maximum are both 0 as a busy indicator.
    EXPECT_EQ(dialog->progressBar()->maximum(), 0) << "indeterminate";
    EXPECT_EQ(dialog->progressLabel()->text(), app::tr(QStringLiteral("update.downloadingEllipsis")));
    EXPECT_FALSE(dialog->mainButton()->isEnabled());
    save("update_dialog_indeterminate");

    // Cancelling returns the dialog to its first state.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // There is no wait here: the cancel has to take effect within the click itself.
    EXPECT_FALSE(shown(dialog->progressBar()));
    EXPECT_TRUE(dialog->mainButton()->isEnabled());
    EXPECT_EQ(dialog->mainButton()->text(), app::tr(QStringLiteral("update.updateNow")));
    EXPECT_EQ(server_.updateApi().packageRequests(), 1);
}

// The manager is left holding a failure for 87. A dialog for 88 must show none of it, and its
// button must put 88 in the manager's place.
TEST_F(UpdateDialogTest, ADialogForAnotherVersionIgnoresTheManagersPackage) {
    installResult_ = {false, QStringLiteral("package rejected")};
    const AppVersionInfo old = publish(87, 8 * 1024);
    manager_->start(old);
    ASSERT_TRUE(waitUntil([&] { return manager_->error().has_value(); }));

    AppVersionInfo newer = publish(88, 8 * 1024);
    newer.releaseNotes.clear();
    UpdateDialog* dialog = open(newer);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(shown(dialog->errorLabel()));
    EXPECT_FALSE(shown(dialog->manualDownloadButton()));
    EXPECT_EQ(dialog->mainButton()->text(), app::tr(QStringLiteral("update.updateNow")));
    QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
    EXPECT_EQ(manager_->info()->versionCode, 88);
}

TEST_F(UpdateDialogTest, ManualDownloadOpensOnlyAcceptablePackageLinks) {
    installResult_ = {false, QStringLiteral("package rejected")};
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://cdn.example.com/quenlo.zip", true},
        {"http://cdn.example.com/quenlo.zip", true},  // the test server itself is plain http
        {"ftp://cdn.example.com/quenlo.zip", false},
        {"file:///etc/passwd", false},
    };
    for (const Case& c : cases) {
        // A fresh manager has no error left from the previous row, so the wait below ends only on
        // this row's failure.
        manager_ = makeManager();
        AppVersionInfo info = publish(87, 1024);
        manager_->start(info);
        ASSERT_TRUE(waitUntil([&] { return manager_->error().has_value(); }));
        // The link changes only after start(), so the manager fetches the real package from the
        // test server and the dialog alone sees this row's URL.
        info.downloadUrl = QLatin1String(c.url);
        UpdateDialog* dialog = open(info);
        ASSERT_TRUE(dialog);
        std::vector<QUrl> opened;
        // Catches the link instead of handing it to the desktop. For the ftp row the button is
        // still shown, but the click leaves the list empty.
        dialog->setLinkOpener([&opened](const QUrl& url) { opened.push_back(url); });
        ASSERT_TRUE(shown(dialog->manualDownloadButton())) << c.url;
        QTest::mouseClick(dialog->manualDownloadButton(), Qt::LeftButton);
        EXPECT_EQ(opened.size(), c.opened ? 1u : 0u) << c.url;
        overlay()->finish(-1);
        // The dialog must be gone before the next row replaces the manager it refers to, and
        // before the captured list goes out of scope.
        ASSERT_TRUE(waitUntil([&] { return closed_; }));
    }
}

TEST_F(UpdateDialogTest, LongReleaseNotesScrollWithinTheirArea) {
    AppVersionInfo info = publish(87);
    QStringList lines;
    for (int i = 1; i <= 40; ++i) lines << QStringLiteral("%1. 修复了会议中偶发的音频中断问题").arg(i);
    info.releaseNotes = lines.join(u'\n');
    info.fileSize = 0;  // no size: the version alone
    UpdateDialog* dialog = open(info);
    ASSERT_TRUE(dialog);
    auto* area = dialog->findChild<QWidget*>(QStringLiteral("updateNotesArea"));
    ASSERT_TRUE(area);
    // Forty lines need more room than the limit, so an exact match shows that the area grew to its
    // cap and stopped there.
    EXPECT_EQ(area->height(), UpdateDialog::kNotesMaxHeight);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("updateVersion"))->text(),
              QStringLiteral("v4.1.87"));
    save("update_dialog_long_notes");
}

TEST_F(UpdateDialogTest, OnlyOneUpdateDialogAtATime) {
    const AppVersionInfo info = publish(87);
    ASSERT_TRUE(open(info));
    bool secondDone = false;
    [](QWidget* w, AppVersionInfo shown, UpdateDownloadManager& m, bool& done) -> QCoro::Task<void> {
        co_await showUpdateDialog(w, shown, m);
        done = true;
    }(&window_, info, *manager_, secondDone);
    // Checked without a turn of the event loop: the second call has to return without suspending,
    // or the flag would still be false.
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(window_.findChildren<UpdateDialog*>().size(), 1);
}

}  // namespace
}  // namespace app::testing
