/*
 * Binds LockPinFlow's prompts to real dialogs and notices over one widget, then runs the flow to
 * its end.
 */
#include "features/profile/pages/lock_pin_dialog.h"

#include <QPointer>
#include <QWidget>

#include "core/i18n/i18n.h"
#include "features/profile/pages/lock_pin_flow.h"
#include "features/profile/pages/pin_prompt_dialog.h"
#include "features/profile/widgets/settings_notice.h"
#include "shared/widgets/confirm_dialog.h"

namespace app {

QCoro::Task<void> runLockPinDialog(QWidget* context) {
    // Tracked weakly, since the widget may go while a dialog is open; mounted() then turns false
    // and the flow stops.
    const QPointer<QWidget> screen(context);
    LockPinPrompts prompts;
    prompts.mounted = [screen] { return !screen.isNull(); };
    prompts.promptPin = [screen](QString title, QString hint) {
        return promptPin(screen, std::move(title), std::move(hint));
    };
    prompts.chooseAction = [screen]() -> QCoro::Task<std::optional<QString>> {
        ConfirmDialogOptions options;
        options.cancelText = app::tr(QStringLiteral("lock.disable"));
        const std::optional<bool> change = co_await showConfirmDialog(
            screen, app::tr(QStringLiteral("profile.lockPassword")),
            app::tr(QStringLiteral("lock.enabledDesc")),
            app::tr(QStringLiteral("lock.changePin")), options);
        // Three outcomes: true is the change button, false the cancel button, relabelled to turn
        // the lock off, and no answer leaves everything as it is.
        if (!change) co_return std::nullopt;
        co_return QLatin1String(*change ? LockPinFlow::kActionChange : LockPinFlow::kActionOff);
    };
    prompts.showMessage = [screen](QString text) { SettingsNotice::show(screen, text); };
    LockPinFlow flow(std::move(prompts));
    co_await flow.run();
}

}  // namespace app
