#include "features/call/providers/call_controller.h"

#include "engine/state/provider_container.h"

namespace app {

const engine::Provider<CallController> callControllerProvider{
    [](engine::Ref& ref) { return std::make_shared<CallController>(ref); },
    {.name = QStringLiteral("callController")}};

CallController::CallController(engine::Ref& ref) {
    Q_UNUSED(ref);
}

}  // namespace app
