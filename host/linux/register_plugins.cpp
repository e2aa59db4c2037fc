/*
 * Gives WindowControl a registrar from the engine, taken under the plug-in's own name constant.
 */
#include "host/linux/register_plugins.h"

#include "engine/core/engine.h"
#include "engine/window/window_control.h"

namespace host {

void registerAllPlugins(engine::Engine* engine) {
    engine::WindowControl::registerWith(engine->registrarForPlugin(engine::WindowControl::kPluginName));
}

}  // namespace host
