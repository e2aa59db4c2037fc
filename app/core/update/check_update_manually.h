#pragma once

#include <QCoroTask>

class QWidget;

namespace engine {
class ProviderContainer;
}

namespace app {

// The user asked for an update check: asks the server for a newer version and shows the update
// dialog over |context| when there is one; otherwise a short notice there says that this is the
// latest version, or that the check failed. Nothing is shown once |context| has gone away.
QCoro::Task<void> checkUpdateManually(QWidget* context, engine::ProviderContainer& ref);

}  // namespace app
