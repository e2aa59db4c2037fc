/*
 * Checks the rules behind the update dialog without creating a widget: which buttons appear, what
 * the main one does, how progress reads and when an install may start by itself. The model is
 * plain state that its methods read, and whether the update is forced is passed in separately.
 * Time is an argument too, so no test waits.
 */
#include <gtest/gtest.h>

#include "core/update/update_dialog_model.h"

namespace app {
namespace {

using Action = UpdateDialogModel::MainAction;

TEST(UpdateDialogModelTest, ButtonsFollowTheDownloadState) {
    struct Case {
        const char* name;
        // The rows fill it in the order downloading, downloaded, error, progress.
        UpdateDialogModel model;
        bool forced;
        const char* mainKey;
        Action action;
        bool manual, later, cancel;
    };
    const QString failure = QStringLiteral("boom");
    // Being forced changes only the Later button, which then stays hidden; Cancel still shows
    // during a forced download. An error adds the manual download, and the downloaded flag decides
    // what the main button does next: install again if it is set, start over if not.
    const Case cases[] = {
        {"idle", {}, false, "update.updateNow", Action::start, false, true, false},
        {"idle forced", {}, true, "update.updateNow", Action::start, false, false, false},
        {"downloading", {true, false, std::nullopt, 0.3}, false, "update.downloadingBtn",
         Action::none, false, false, true},
        {"downloading forced", {true, false, std::nullopt, 0.3}, true, "update.downloadingBtn",
         Action::none, false, false, true},
        {"downloaded", {false, true, std::nullopt, 1}, false, "update.installNow", Action::install,
         false, true, false},
        {"downloaded, error", {false, true, failure, 1}, false, "update.reinstall", Action::install,
         true, true, false},
        {"failed", {false, false, failure, 0.4}, false, "common.retry", Action::start, true, true,
         false},
        {"failed forced", {false, false, failure, 0.4}, true, "common.retry", Action::start, true,
         false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.model.mainTextKey(), QLatin1String(c.mainKey)) << c.name;
        EXPECT_EQ(c.model.mainAction(), c.action) << c.name;
        EXPECT_EQ(c.model.showsManualDownload(), c.manual) << c.name;
        EXPECT_EQ(c.model.showsLater(c.forced), c.later) << c.name;
        EXPECT_EQ(c.model.showsCancel(), c.cancel) << c.name;
    }
}

TEST(UpdateDialogModelTest, ProgressTextRoundsAndAnUnknownTotalRunsIndeterminate) {
    struct Case {
        double progress;
        bool indeterminate;
        int percent;
    };
    // Only a progress of exactly 0 is indeterminate: 0.004 already shows a real bar, though its
    // text is 0 percent. Rounding also means 0.999 reads as 100 percent while the download is
    // still running.
    const Case cases[] = {{0, true, 0}, {0.004, false, 0}, {0.456, false, 46}, {0.999, false, 100},
                          {1, false, 100}};
    for (const Case& c : cases) {
        UpdateDialogModel model;
        model.downloading = true;
        model.progress = c.progress;
        EXPECT_EQ(model.indeterminate(), c.indeterminate) << c.progress;
        EXPECT_EQ(model.percent(), c.percent) << c.progress;
    }
}

TEST(UpdateDialogModelTest, AutoInstallWaitsFiveSecondsAfterTheLastAttempt) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    constexpr std::chrono::milliseconds kGap{5000};
    struct Case {
        bool downloaded;
        std::optional<qint64> attemptAgoMs;
        bool install;
    };
    // The gap is inclusive: 5000 ms after the last attempt installs, 4999 doesn't. With no earlier
    // attempt there is nothing to wait for, but the package must be downloaded.
    const Case cases[] = {
        {true, std::nullopt, true}, {true, 5000, true},  {true, 60000, true},
        {true, 4999, false},        {true, 0, false},    {false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        std::optional<QDateTime> last;
        // An age of 5000 gives a last attempt at 1'699'999'995'000 ms.
        if (c.attemptAgoMs) last = now.addMSecs(-*c.attemptAgoMs);
        EXPECT_EQ(shouldAutoInstall(c.downloaded, last, now, kGap), c.install)
            << c.downloaded << " " << c.attemptAgoMs.value_or(-1);
    }
}

}  // namespace
}  // namespace app
