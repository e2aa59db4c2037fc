#pragma once

namespace embedding {
class PluginRegistry;
}

namespace host {

// Registers the fourteen native plug-ins on an engine, in their fixed order.
void RegisterAllPlugins(embedding::PluginRegistry* registry);

}  // namespace host
