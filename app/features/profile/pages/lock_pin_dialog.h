#pragma once

#include <QCoroTask>

class QWidget;

namespace app {

// The app-lock settings dialogs over |context|: set a PIN, or check it and turn the lock off or
// change the PIN. Completes when the last dialog closes.
QCoro::Task<void> runLockPinDialog(QWidget* context);

}  // namespace app
