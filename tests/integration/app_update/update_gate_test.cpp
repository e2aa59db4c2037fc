/*
 * Runs the update check against a real window and the fixture's server, both as the gate starts it
 * by itself and as a user asks for it. Each test publishes a build, lets the check run, and then
 * looks in the window's widget tree for the notice or the dialog and in the server's log for the
 * number of requests. The provider container hands the checks a service on the fixture's HTTP
 * client. The last test goes on from the dialog's button through download and install.
 */
#include <QPushButton>
#include <QTest>

#include "core/i18n/i18n.h"
#include "core/shell/update_check_hook.h"
#include "core/update/check_update_manually.h"
#include "core/update/update_gate.h"
#include "core/update/widgets/update_dialog.h"
#include "core/update/widgets/update_notice.h"
#include "engine/state/provider_container.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/integration/app_update/update_fixture.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// The automatic and the manual check, with the run's own download manager behind the dialog.
class UpdateGateTest : public UpdateFixture {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    // The base comes first: it stores the server's address in prefs_, from which the global
    // configuration is initialised, and creates the HTTP client that the overridden provider uses.
    void SetUp() override {
        UpdateFixture::SetUp();
        ServerConfig::init(prefs_);
        container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            updateServiceProvider.overrideWith([this](engine::Ref&) {
                return std::make_shared<UpdateService>(*dio_, kRunningBuild);
            })});
        window_ = std::make_unique<QWidget>();
        window_->resize(760, 560);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Overlays are closed and the event loop runs for 50 ms while the window and the container
    // still exist, so that code waiting for a dialog's result can finish. The container has to go
    // before the base releases the HTTP client, which its service refers to. A test may already
    // have destroyed the window.
    void TearDown() override {
        if (window_) {
            for (ModalOverlay* overlay : window_->findChildren<ModalOverlay*>()) overlay->finish(-1);
            QTest::qWait(50);
        }
        window_.reset();
        container_.reset();
        UpdateFixture::TearDown();
    }

    // Null when no notice is in the window; like dialog(), it needs window_ to be alive.
    UpdateNotice* notice() const { return window_->findChild<UpdateNotice*>(); }
    UpdateDialog* dialog() const { return window_->findChild<UpdateDialog*>(); }
    // Counted at the server, so a check that was started but never sent its request does not show
    // up here.
    int checks() const {
        return server_.requestCount(QStringLiteral("GET"), QStringLiteral("/app/version/latest"));
    }

    std::unique_ptr<engine::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;
};

TEST_F(UpdateGateTest, ManualCheckSaysWhetherItIsUpToDateOrCouldNotAsk) {
    struct Case {
        const char* name;
        // Without a value the server answers normally, with the build published below.
        std::optional<int> status;  // a failing HTTP status of the check
        const char* key;
    };
    const Case cases[] = {{"up to date", std::nullopt, "update.alreadyLatest"},
                          {"server error", 502, "update.checkFailed"}};
    // The same build number as the running one, 86, so there is nothing newer to offer.
    publish(kRunningBuild);
    for (const Case& c : cases) {
        server_.clearScripts();
        if (c.status)
            server_.script(QStringLiteral("GET"), QStringLiteral("/app/version/latest"),
                           testserver::Script::status(*c.status));
        testing_support::await(checkUpdateManually(window_.get(), *container_));
        ASSERT_TRUE(notice()) << c.name;
        EXPECT_EQ(notice()->text(), app::tr(QLatin1String(c.key))) << c.name;
        EXPECT_FALSE(dialog()) << c.name;
        // Otherwise the next round could find this notice and pass or fail on the old text.
        delete notice();
    }
    server_.clearScripts();
    server_.script(QStringLiteral("GET"), QStringLiteral("/app/version/latest"),
                   testserver::Script::status(502));
    // The loop deleted its notices, so the failed check runs once more to have one on the saved
    // screen.
    testing_support::await(checkUpdateManually(window_.get(), *container_));
    testing_support::saveScreen(*window_, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "update_notice_check_failed");
}

TEST_F(UpdateGateTest, ManualCheckShowsNothingOnceItsScreenIsGone) {
    publish(87);
    // The delay keeps the answer outstanding while the window is destroyed below; build 87 is
    // newer, so there would be something to show.
    server_.script(QStringLiteral("GET"), QStringLiteral("/app/version/latest"),
                   testserver::Script::delay(200));
    bool done = false;
    // A QCoro task starts at once and runs on without being awaited, which lets the test destroy
    // the window in the meantime. The lambda takes parameters instead of captures because it is
    // gone after this statement, while parameters live in the coroutine's frame.
    [](QWidget* w, engine::ProviderContainer& c, bool& finished) -> QCoro::Task<void> {
        co_await checkUpdateManually(w, c);
        finished = true;
    }(window_.get(), *container_, done);
    window_.reset();
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

TEST_F(UpdateGateTest, GateChecksOncePerProcessTwoSecondsAfterTheShellAppears) {
    // The flag belongs to the process, so an earlier gate could have used up the one automatic
    // check.
    UpdateGate::resetCheckStartedForTesting();
    publish(87);
    auto* shell = new QWidget(window_.get());
    shell->hide();
    new UpdateGate(shell, *container_);
    EXPECT_TRUE(UpdateGate::checkStarted());
    QTest::qWait(300);
    EXPECT_EQ(checks(), 0) << "not before the shell is shown";

    QElapsedTimer shownFor;
    shell->setGeometry(window_->rect());
    shell->show();
    shownFor.start();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }, 5s));
    // Coarse timers may fire up to 5 % early.
    EXPECT_GE(shownFor.elapsed(), UpdateGate::kCheckDelay.count() * 9 / 10);
    EXPECT_EQ(checks(), 1);
    EXPECT_EQ(dialog()->info().versionCode, 87);
    // The dialog has to be gone, or the later wait for one would be satisfied by this one.
    for (ModalOverlay* overlay : window_->findChildren<ModalOverlay*>()) overlay->finish(-1);
    QTest::qWait(50);

    // A new shell (signing out and in again) does not check again; its gate still routes the
    // shell's manual requests.
    delete shell;
    auto* again = new QWidget(window_.get());
    new UpdateGate(again, *container_);
    again->show();
    // Longer than the gate's delay, so that a second automatic check would have had time to reach
    // the server.
    QTest::qWait(int(UpdateGate::kCheckDelay.count()) + 300);
    EXPECT_EQ(checks(), 1);
    ASSERT_TRUE(UpdateCheckHook::checkManually);
    UpdateCheckHook::checkManually(window_.get());
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(checks(), 2);
    // The gate goes with its shell and takes the hook back with it.
    delete again;
    EXPECT_FALSE(UpdateCheckHook::checkManually);
}

// The whole road with this run's manager and installer: offered, downloaded with progress, and on
// this platform's failing install, the error with the manual download and a retry.
TEST_F(UpdateGateTest, NewerVersionIsDownloadedAndAFailedInstallIsShown) {
    constexpr int kVersion = 990001;  // a file name of its own in the system temp folder
    // 256 KiB in 16 chunks makes 16384 bytes each, and the 15 pauses of 40 ms stretch the transfer
    // to about 600 ms, long enough to see progress between 0 and 1.
    publish(kVersion, 256 * 1024, 16, 40, true);
    // The process-wide manager, not the fixture's manager_, so the recorded installer plays no
    // part here.
    UpdateDownloadManager& manager = UpdateDownloadManager::instance();
    std::vector<double> progress;
    QObject::connect(&manager, &UpdateDownloadManager::changed, window_.get(),
                     [&] { progress.push_back(manager.progress()); });

    [](QWidget* w, engine::ProviderContainer& c) -> QCoro::Task<void> {
        co_await checkUpdateManually(w, c);
    }(window_.get(), *container_);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    QTest::mouseClick(dialog()->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return manager.error().has_value(); }, 10s));

    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double p) { return p > 0 && p < 1; }));
    EXPECT_FALSE(manager.downloaded());
    EXPECT_FALSE(QFile::exists(*manager.savePath())) << "a failed install leaves no package";
    // Lets events still queued after the error reach the dialog before it is examined.
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog()) << "a forced update keeps its dialog";
    EXPECT_EQ(dialog()->errorLabel()->text(), *manager.error());
    EXPECT_TRUE(dialog()->manualDownloadButton()->isVisibleTo(dialog()));
    EXPECT_EQ(dialog()->mainButton()->text(), app::tr(QStringLiteral("common.retry")));
    testing_support::saveScreen(*window_, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "update_dialog_install_failed");
}

}  // namespace
}  // namespace app::testing
