#include "bench/support/bench_run.h"

#include <QtGlobal>
#include <cstdio>

#include "features/im/services/sqlite_library.h"

namespace bench_support {

namespace {
constexpr double kShortMinTimeSeconds = 0.05;
}

bool shortMode() {
    return qEnvironmentVariableIntValue("QUENLO_BENCH_SHORT") == 1;
}

double minTimeSeconds(double fullSeconds) {
    return shortMode() ? kShortMinTimeSeconds : fullSeconds;
}

void registerTimed(const char* name, void (*fn)(benchmark::State&), double minTime) {
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(minTime);
}

bool sqliteAvailable(const char* program) {
    if (app::SqliteLibrary::instance()) return true;
    std::fprintf(stderr, "%s: the SQLite library is not available\n", program);
    return false;
}

int exitCode(bool targetsMet) {
    return targetsMet || shortMode() ? 0 : 1;
}

}  // namespace bench_support
