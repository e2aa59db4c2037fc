#pragma once

#include <memory>

#include <mpv/client.h>
#include <mpv/render.h>

namespace app {

// The functions of libmpv that the player uses, resolved from the library opened at run time
// (LIBMPV_LIBRARY_PATH first, then the platform's names), so that the client runs without it.
struct MpvApi {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&::mpv_set_option_string) setOptionString = nullptr;
    decltype(&::mpv_set_property) setProperty = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_observe_property) observeProperty = nullptr;
    decltype(&::mpv_wait_event) waitEvent = nullptr;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&::mpv_render_context_create) renderContextCreate = nullptr;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback = nullptr;
    decltype(&::mpv_render_context_update) renderContextUpdate = nullptr;
    decltype(&::mpv_render_context_render) renderContextRender = nullptr;
    decltype(&::mpv_render_context_free) renderContextFree = nullptr;

    // Opens the library once per run and resolves every function; null when it is missing or
    // lacks one of them. Blocks while the loader works: call it off the UI thread.
    static std::shared_ptr<const MpvApi> load();
};

}  // namespace app
