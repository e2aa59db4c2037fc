/*
 * Probes for a loadable libmpv at start-up. The coroutine builds the candidate list from the
 * environment and the platform, has a worker thread try the names in order until one loads, then
 * logs the result and returns it as a bool. A library that loads stays in the process.
 */
#include "core/utils/mpv_library.h"

#include <QCoroFuture>
#include <QLibrary>
#include <QtConcurrent>

#include "core/utils/diag_log.h"

namespace app {

namespace {

const QString kTag = QStringLiteral("MPV");

QStringList platformNames() {
#if defined(Q_OS_WIN)
    return {QStringLiteral("libmpv-2.dll")};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("libmpv.2.dylib"), QStringLiteral("libmpv.dylib")};
#else
    return {QStringLiteral("libmpv.so.2"), QStringLiteral("libmpv.so.1")};
#endif
}

}  // namespace

QStringList mpvLibraryCandidates(const QString& overridePath) {
    QStringList candidates;
    if (!overridePath.isEmpty()) candidates << overridePath;
    candidates << platformNames();
    return candidates;
}

std::optional<QString> findMpvLibrary(const QStringList& candidates) {
    for (const QString& name : candidates) {
        // QLibrary's destructor does not unload, so a loaded library outlives this local object.
        QLibrary library(name);
        if (library.load()) {
            // Stays loaded: the player uses it when it plays something, and unloading it would
            // leave what its dependencies set up when they loaded behind, unreachable.
            return name;
        }
    }
    return std::nullopt;
}

QCoro::Task<bool> initMediaPlayback() {
    const QStringList candidates = mpvLibraryCandidates(qEnvironmentVariable(kMpvLibraryPathVariable));
    std::optional<QString> found;
    try {
        // An exception from the worker is rethrown here; the catch turns it into "not found", so
        // the coroutine still logs and returns false.
        found = co_await QtConcurrent::run(&findMpvLibrary, candidates);
    } catch (...) {
        found.reset();
    }
    if (found) {
        diagLog(kTag, QStringLiteral("media playback library: %1").arg(*found));
    } else {
        diagLog(kTag, QStringLiteral("media playback library not found (tried %1)")
                          .arg(candidates.join(QStringLiteral(", "))));
    }
    co_return found.has_value();
}

}  // namespace app
