// Draws the lock screen, the PIN dialogs and the two settings pages with fixed data, to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/i18n/i18n.h"
#include "core/storage/lock_storage.h"
#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "features/profile/pages/change_password_page.h"
#include "features/profile/pages/lock_page.h"
#include "features/profile/pages/notification_settings_page.h"
#include "features/profile/pages/pin_prompt_dialog.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/builtin_texts.h"
#include "tests/support/fixtures/app/scoped_window.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using testing_support::await;
using testing_support::waitUntil;

#ifdef QUENLO_SCREENS_DIR
// Puts one page or dialog at a time into a shared window and saves pictures of it. The class and
// its tests exist only in builds that define the output directory.
class SecurityScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body but not TearDown, which therefore has to cope
        // with a window that was never made.
        ASSERT_TRUE(support_.isValid());
        // The texts are loaded before any page is built, so the pictures show real wording.
        testing::loadBuiltinTexts(prefs_, support_.path());
        LockStorage::init(prefs_);
        QDir().mkpath(dir_);
        window_ = testing::makeScopedWindow(container_, {760, 640});
        window_->show();
    }
    void TearDown() override {
        // The window goes first, so its pages are destroyed while the lock storage and the texts
        // they use are still in place.
        window_.reset();
        LockStorage::init(nullptr);
        LockStorage::setClock(nullptr);
        testing::unloadTexts();
    }
    void put(QWidget* page) {
        // Adding the page to the layout makes it a child of the window, which then deletes it;
        // tests create pages with new and never delete them.
        window_->layout()->addWidget(page);
        QCoreApplication::processEvents();
    }
    void save(const QString& name) {
        QCoreApplication::processEvents();
        // The short wait keeps the event loop turning, so pending repaints are done before the
        // picture is taken.
        QTest::qWait(30);
        // A failed assertion leaves only this helper; the calling test goes on to its next step.
        ASSERT_TRUE(window_->grab().save(dir_ + "/" + name + ".png")) << name.toStdString();
    }
    void finishDialog() {
        ModalOverlay* overlay = ModalOverlay::topmostOn(window_.get());
        ASSERT_NE(overlay, nullptr);
        // Closes the dialog as if it had been dismissed; the events after it let the waiting
        // prompt finish before the next one opens.
        overlay->finish(ModalOverlay::kDismissed);
        QCoreApplication::processEvents();
    }

    QTemporaryDir support_;
    const QString dir_ = testing_support::buildPath(QUENLO_SCREENS_DIR);
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    engine::ProviderContainer container_;
    std::unique_ptr<QWidget> window_;
};

TEST_F(SecurityScreensTest, PinDialogSteps) {
    auto* backdrop = new QWidget;
    put(backdrop);
    // A step is two pairs: the title and hint keys, then the picture's name and the digits to
    // type. Only the last step types something, so that one picture shows a filled field.
    const std::pair<const char*, const char*> steps[][2] = {
        {{"lock.setPin", "lock.pinDigitsHint"}, {"pin_dialog_set", ""}},
        {{"lock.confirmPin", "lock.confirmPinHint"}, {"pin_dialog_confirm", ""}},
        {{"lock.verifyOldPin", "lock.currentPinHint"}, {"pin_dialog_verify", ""}},
        {{"lock.setNewPin", "lock.pinDigitsHint"}, {"pin_dialog_set_new", "1234"}},
    };
    for (const auto& step : steps) {
        // The task is not awaited: it cannot finish while the dialog is open, and finishDialog
        // closes the dialog further down.
        auto task = promptPin(window_.get(), app::tr(step[0].first), app::tr(step[0].second));
        ModalOverlay* overlay = nullptr;
        // The condition also stores the overlay it finds, so the pointer is set once the wait
        // succeeds.
        ASSERT_TRUE(waitUntil([&] { return (overlay = ModalOverlay::topmostOn(window_.get())); }));
        auto* dialog = qobject_cast<PinPromptDialog*>(overlay->card());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitUntil([&] { return dialog->field()->hasFocus(); })) << "the field has the focus";
        QTest::keyClicks(dialog->field(), step[1].second);
        save(step[1].first);
        finishDialog();
    }
    ConfirmDialogOptions options;
    // The cancel button carries the text for turning the lock off, so both buttons are actions and
    // dismissing the dialog is a third outcome.
    options.cancelText = app::tr("lock.disable");
    auto lockDialog = showConfirmDialog(window_.get(), app::tr("profile.lockPassword"),
                                        app::tr("lock.enabledDesc"),
                                        app::tr("lock.changePin"), options);
    save("pin_dialog_lock_actions");
    finishDialog();
}

TEST_F(SecurityScreensTest, LockPageStates) {
    // The clock stands still, so the remaining wait in the last picture is the same on every run.
    qint64 now = 1'000'000;
    LockStorage::setClock([&now] { return now; });
    await(LockStorage::setPin("2468"));
    auto* page = new LockPage(container_);
    put(page);
    save("lock_page_plain");
    QTest::keyClicks(page->pinField(), "1111");
    // The check runs asynchronously: Enter starts it and the button stays disabled until its
    // result is counted.
    QTest::keyClick(page->pinField(), Qt::Key_Return);
    EXPECT_FALSE(page->unlockButton()->isEnabled()) << "the button waits for the check";
    QTest::keyClick(page->pinField(), Qt::Key_Return);  // a second Enter meanwhile counts nothing
    ASSERT_TRUE(waitUntil([&] { return page->failCount() == 1; }));
    EXPECT_TRUE(page->unlockButton()->isEnabled());
    // A condition that never holds, used to turn the event loop for 50 ms. Had the second Enter
    // started a check, its failure would be counted by then.
    waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(page->failCount(), 1);
    save("lock_page_wrong_pin");
    for (int i = 2; i <= 5; ++i) {
        // setText replaces what the field holds, where typed keys would be added to it. Each
        // failure is waited for, because an Enter during a running check is ignored.
        page->pinField()->setText("1111");
        QTest::keyClick(page->pinField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return page->failCount() == i; }));
    }
    // No check is running now; after the fifth wrong PIN it is the wait that keeps the button
    // disabled.
    EXPECT_FALSE(page->unlockButton()->isEnabled());
    save("lock_page_waiting");
}

TEST_F(SecurityScreensTest, ChangePasswordPage) {
    auto* page = new app::ChangePasswordPage(container_);
    put(page);
    page->currentField()->setFocus();
    save("change_password_empty");
    for (QLabel* error : {page->currentError(), page->newError(), page->confirmError()})
        EXPECT_FALSE(error->isVisible()) << "no error before the first submit";
    // Six characters are fewer than the eight a new password needs, the confirmation is one
    // character short of it, and the current password stays empty, so all three fields are at
    // fault in one submit.
    QTest::keyClicks(page->newField(), "abc123");
    QTest::keyClicks(page->confirmField(), "abc12");
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    save("change_password_errors");
    // The missing current password and the confirmation that differs each show their error.
    for (QLabel* error : {page->currentError(), page->confirmError()}) {
        EXPECT_TRUE(error->isVisible());
        EXPECT_FALSE(error->text().isEmpty());
    }
    EXPECT_FALSE(page->isBusy()) << "nothing is sent";
}

TEST_F(SecurityScreensTest, NotificationSettingsPage) {
    // With meetings off, the picture also shows a greyed child row, the reminder, beside the
    // switches that are on.
    await(prefs_->setBool(QLatin1String(NotificationSettingsPage::kMeetingKey), false));
    auto* page = new app::NotificationSettingsPage(container_, [this] { return prefs_; });
    put(page);
    save("notification_settings");
}
#endif

}  // namespace
}  // namespace app
