/*
 * Runs the PIN settings as one coroutine that asks through LockPinPrompts and stores through
 * LockStorage. With no PIN stored, run() goes straight to _setupPin(); otherwise the current PIN
 * has to pass LockStorage::attempt() before turning off or changing is offered. After each prompt
 * the flow checks for a cancel and for mounted(), and ends quietly on either.
 */
#include "features/profile/pages/lock_pin_flow.h"

#include <exception>

#include "core/i18n/i18n.h"
#include "core/storage/lock_storage.h"

namespace app {

namespace {

QString text(const char* key) {
    return app::tr(QLatin1String(key));
}

}  // namespace

LockPinFlow::LockPinFlow(LockPinPrompts prompts) : prompts_(std::move(prompts)) {}

QCoro::Task<void> LockPinFlow::run() {
    if (!LockStorage::hasPin()) {
        co_await _setupPin(false);
        co_return;
    }
    const std::optional<QString> current =
        co_await prompts_.promptPin(text("lock.verifyOldPin"), text("lock.currentPinHint"));
    if (!current || !prompts_.mounted()) co_return;
    // Counted, and held back after repeated wrong PINs, as at the lock screen: the dialog is no
    // way around its limit.
    LockStorage::Attempt attempt = LockStorage::Attempt::Wrong;
    // Holds the reason when the attempt throws; attempt then keeps its starting value Wrong, so a
    // failure does not open the next step.
    std::optional<QString> storeFailure;
    try {
        attempt = co_await LockStorage::attempt(*current);
    } catch (const std::exception& e) {
        storeFailure = QString::fromUtf8(e.what());
    }
    if (!prompts_.mounted()) co_return;
    if (attempt == LockStorage::Attempt::MustWait) {
        // Rounded up to whole seconds: 1001 ms is shown as 2.
        const qint64 seconds = (LockStorage::waitRemainingMs() + 999) / 1000;
        prompts_.showMessage(app::tr(QStringLiteral("lock.waitBeforeRetry"), {seconds}));
        co_return;
    }
    if (attempt == LockStorage::Attempt::Wrong) {
        prompts_.showMessage(storeFailure
                                 ? text("lock.oldPinError") + u'\n' +
                                       app::tr(QStringLiteral("lock.storeFailed"), {*storeFailure})
                                 : text("lock.oldPinError"));
        co_return;
    }
    const std::optional<QString> action = co_await prompts_.chooseAction();
    if (!action || !prompts_.mounted()) co_return;
    if (*action == QLatin1String(kActionChange)) {
        co_await _setupPin(true);
    } else if (*action == QLatin1String(kActionOff)) {
        // The screen may go while the PIN is being cleared; only the notice depends on it.
        co_await LockStorage::clearPin();
        if (prompts_.mounted()) prompts_.showMessage(text("lock.disabledToast"));
    }
}

QCoro::Task<void> LockPinFlow::_setupPin(bool isChange) {
    const std::optional<QString> first = co_await prompts_.promptPin(
        text(isChange ? "lock.setNewPin" : "lock.setPin"), text("lock.pinDigitsHint"));
    if (!first || !prompts_.mounted()) co_return;
    // An empty entry ends the flow without a word; one to three characters bring the error notice.
    if (first->size() < kMinPinLength) {
        if (!first->isEmpty()) prompts_.showMessage(text("lock.pinDigitsError"));
        co_return;
    }
    const std::optional<QString> second =
        co_await prompts_.promptPin(text("lock.confirmPin"), text("lock.confirmPinHint"));
    if (!second || !prompts_.mounted()) co_return;
    // Compared before anything is stored, so a mismatch leaves the previous PIN, if there is one,
    // in force.
    if (*second != *first) {
        prompts_.showMessage(text("lock.pinMismatch"));
        co_return;
    }
    co_await LockStorage::setPin(*first);
    if (prompts_.mounted()) prompts_.showMessage(text("lock.enabledToast"));
}

}  // namespace app
