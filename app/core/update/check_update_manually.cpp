/*
 * Runs one update check at the user's request and ends in either the dialog or a notice. The check
 * suspends this coroutine, so the widget may be destroyed before the answer arrives.
 */
#include "core/update/check_update_manually.h"

#include <QPointer>
#include <QWidget>

#include "core/i18n/i18n.h"
#include "core/update/update_service.h"
#include "core/update/widgets/update_dialog.h"
#include "core/update/widgets/update_notice.h"
#include "engine/state/provider_container.h"

namespace app {

QCoro::Task<void> checkUpdateManually(QWidget* context, engine::ProviderContainer& ref) {
    // QPointer turns null when the widget is destroyed; the raw pointer would dangle after the
    // wait below.
    QPointer<QWidget> target(context);
    UpdateService& service = ref.read(updateServiceProvider);
    const UpdateCheck result = co_await service.check();
    if (!target) co_return;
    if (result.info) {
        QWidget* host = target;
        const AppVersionInfo info = *result.info;
        co_await showUpdateDialog(host, info);
        co_return;
    }
    // A failed check is not reported as "up to date": the user would wrongly stop looking.
    const QString key = result.failed ? QStringLiteral("update.checkFailed")
                                      : QStringLiteral("update.alreadyLatest");
    UpdateNotice::show(target, app::tr(key));
}

}  // namespace app
