#include "core/update/update_gate.h"

#include <QEvent>
#include <QTimer>

#include "core/shell/update_check_hook.h"
#include "core/update/check_update_manually.h"
#include "core/update/update_service.h"
#include "core/update/widgets/update_dialog.h"
#include "engine/state/provider_container.h"

namespace app {

namespace {
bool checkStartedFlag = false;
// The gate whose container the manual-check hook uses, so that an older gate leaves it be.
UpdateGate* hookOwner = nullptr;
}  // namespace

bool UpdateGate::checkStarted() {
    return checkStartedFlag;
}

void UpdateGate::resetCheckStartedForTesting() {
    checkStartedFlag = false;
}

UpdateGate::UpdateGate(QWidget* shell, engine::ProviderContainer& container)
    : QObject(shell), shell_(shell), container_(container) {
    hookOwner = this;
    UpdateCheckHook::checkManually = [&container](QWidget* context) {
        checkUpdateManually(context, container);
    };
    if (checkStartedFlag || !shell) return;
    checkStartedFlag = true;
    if (shell->isVisible()) {
        afterFirstFrame();
    } else {
        waitingForShow_ = true;
        shell->installEventFilter(this);
    }
}

UpdateGate::~UpdateGate() {
    if (hookOwner != this) return;
    hookOwner = nullptr;
    UpdateCheckHook::checkManually = nullptr;
}

bool UpdateGate::eventFilter(QObject* watched, QEvent* event) {
    if (waitingForShow_ && watched == shell_ && event->type() == QEvent::Show) {
        waitingForShow_ = false;
        shell_->removeEventFilter(this);
        afterFirstFrame();
    }
    return QObject::eventFilter(watched, event);
}

void UpdateGate::afterFirstFrame() {
    // The first frame is painted once the event loop turns after the show, well within the delay.
    // The timer is the gate's: a gate that goes first takes its check with it.
    QTimer::singleShot(kCheckDelay, this, [this] { _check(); });
}

QCoro::Task<void> UpdateGate::_check() {
    QPointer<UpdateGate> self(this);
    if (!shell_) co_return;
    UpdateService& service = container_.read(updateServiceProvider);
    const UpdateCheck result = co_await service.check();
    if (!self || !shell_ || !result.info) co_return;
    QWidget* shell = shell_;
    const AppVersionInfo info = *result.info;
    co_await showUpdateDialog(shell, info);
}

}  // namespace app
