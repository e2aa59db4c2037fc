#pragma once

// The one function an application library exports. The engine resolves it by name (the project's
// entry point, or kDefaultEntrypoint), calls it once on the UI thread after the engine and its
// root view exist, and expects it to return promptly (long work is asynchronous).
//
//   extern "C" QUENLO_APP_EXPORT int engine_app_main(engine::Engine* engine);
//
// A non-zero result means the application could not start; the engine then reports failure.

namespace engine {
class Engine;
}

extern "C" {
using EngineAppEntry = int (*)(engine::Engine* engine);
}

#define QUENLO_APP_EXPORT __attribute__((visibility("default")))
