/*
 * Finds libmpv at run time and hands out one shared table of its functions. The first call does
 * the work and later calls get the same outcome, a failure included, so a library installed during
 * the run is not noticed.
 */
#include "shared/widgets/mpv_api.h"

#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include "core/utils/diag_log.h"
#include "core/utils/mpv_library.h"

namespace app {

namespace {

// The pointer type comes from the table's field. The result lets load() chain the lookups with &&,
// which stops at the first missing name.
template <class F>
bool resolve(QLibrary& library, const char* name, F& target) {
    target = reinterpret_cast<F>(library.resolve(name));
    return target != nullptr;
}

}  // namespace

std::shared_ptr<const MpvApi> MpvApi::load() {
    static QMutex mutex;
    static bool tried = false;
    static std::shared_ptr<const MpvApi> loaded;
    // Held through the whole load, so a second thread waits for the outcome instead of seeing
    // tried set and loaded still null.
    QMutexLocker lock(&mutex);
    if (tried) return loaded;
    tried = true;

    const QStringList candidates =
        mpvLibraryCandidates(qEnvironmentVariable(kMpvLibraryPathVariable));
    // Kept loaded for the rest of the run: players may exist until the end.
    static QLibrary library;
    bool opened = false;
    // The first candidate that loads is final: later ones are not tried even if it turns out to
    // lack functions.
    for (const QString& name : candidates) {
        library.setFileName(name);
        if (library.load()) {
            opened = true;
            break;
        }
    }
    if (!opened) {
        diagLog(QStringLiteral("MPV"), QStringLiteral("media playback library not found"));
        return nullptr;
    }
    auto api = std::make_shared<MpvApi>();
    const bool complete =
        resolve(library, "mpv_create", api->create) &&
        resolve(library, "mpv_initialize", api->initialize) &&
        resolve(library, "mpv_terminate_destroy", api->terminateDestroy) &&
        resolve(library, "mpv_set_option_string", api->setOptionString) &&
        resolve(library, "mpv_set_property", api->setProperty) &&
        resolve(library, "mpv_command", api->command) &&
        resolve(library, "mpv_observe_property", api->observeProperty) &&
        resolve(library, "mpv_wait_event", api->waitEvent) &&
        resolve(library, "mpv_set_wakeup_callback", api->setWakeupCallback) &&
        resolve(library, "mpv_render_context_create", api->renderContextCreate) &&
        resolve(library, "mpv_render_context_set_update_callback",
                api->renderContextSetUpdateCallback) &&
        resolve(library, "mpv_render_context_update", api->renderContextUpdate) &&
        resolve(library, "mpv_render_context_render", api->renderContextRender) &&
        resolve(library, "mpv_render_context_free", api->renderContextFree);
    if (!complete) {
        diagLog(QStringLiteral("MPV"),
                QStringLiteral("media playback library lacks functions: %1").arg(library.fileName()));
        return nullptr;
    }
    // Published only when complete, so callers need not check single pointers.
    loaded = std::move(api);
    return loaded;
}

}  // namespace app
