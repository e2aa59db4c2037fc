/*
 * Prints elapsed time through two function statics, set up on first use.
 */
#include "main/startup_trace.h"

#include <QElapsedTimer>
#include <QtGlobal>
#include <cstdio>

namespace app {

namespace {
constexpr auto kTraceVariable = "QUENLO_STARTUP_TRACE";
}  // namespace

void startupMark(const char* what) {
    // Read once, so later changes to the variable have no effect.
    static const bool enabled = qEnvironmentVariableIntValue(kTraceVariable) == 1;
    if (!enabled) return;
    static QElapsedTimer sinceFirst;
    if (!sinceFirst.isValid()) sinceFirst.start();
    std::fprintf(stderr, "[Startup] +%lld %s\n", static_cast<long long>(sinceFirst.elapsed()), what);
}

}  // namespace app
