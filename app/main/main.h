#pragma once

#include <QCoroTask>
#include <QStringList>

namespace engine {
class Engine;
}

namespace app {

// The application's entry, called once by the engine with its start arguments. A first argument
// "multi_window" runs a secondary window's engine; otherwise it brings up the main window (see
// startMainWindow). Returns 0 at once; the start-up itself runs asynchronously.
int main(engine::Engine* engine);

// The main window's start-up, step by step, each awaited: the preference store and the stored
// session, the frameless window with close intercepted, the first window's shape (the main window
// at its remembered bounds when a session is stored, else the sign-in window), then media
// playback, the server address and app lock, device settings, the text scale, notifications,
// translations and the tray, and last the root view inside the run's one state container. An
// error ends it at the failing step.
QCoro::Task<void> startMainWindow(engine::Engine* engine);

}  // namespace app
