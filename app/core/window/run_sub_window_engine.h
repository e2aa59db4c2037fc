#pragma once

#include <QCoroTask>
#include <QStringList>

namespace engine {
class Engine;
}

namespace app {

// The start of a secondary window's engine ("multi_window", the window id, the JSON arguments).
// No secondary-window page exists yet: it shows nothing and returns.
QCoro::Task<void> runSubWindowEngine(engine::Engine* engine, QStringList args);

}  // namespace app
