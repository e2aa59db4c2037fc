// The exported entry of app.so: the engine resolves it by name and calls it once.
#include "engine/core/app_entry.h"
#include "main/main.h"

extern "C" QUENLO_APP_EXPORT int engine_app_main(engine::Engine* engine) {
    return app::main(engine);
}
