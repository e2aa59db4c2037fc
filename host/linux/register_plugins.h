#pragma once

namespace engine {
class Engine;
}

namespace host {

// Registers every native plug-in on an engine: the main window's and every secondary window's.
void registerAllPlugins(engine::Engine* engine);

}  // namespace host
