/*
 * Shared helpers for the benchmark programs: registering timed cases, arming a watchdog, measuring
 * memory and medians, and turning the outcome into an exit code. One environment variable, read
 * afresh on each call, shortens the cases, arms the watchdog and excuses missed targets; without
 * it the same calls run at full length.
 */
#include "bench/support/bench_run.h"

#include <QFile>
#include <QList>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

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

void limitShortRun(const char* program, int seconds) {
    if (!shortMode()) return;
    std::thread([program, seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::fprintf(stderr, "%s: the short run did not finish in %d s; stopped\n", program, seconds);
        // std::_Exit skips stdio flushing and destructors, so the figures printed so far are
        // written out here first.
        std::fflush(nullptr);
        std::_Exit(kFailed);
    }).detach();
}

bool reportFigure(const char* label, int labelWidth, double value, double target, const char* unit) {
    const bool met = value < target;
    std::printf("%-*s %8.2f %s   (target < %.0f %s)  %s\n", labelWidth, label, value, unit, target,
                unit, met ? "ok" : "MISSED");
    return met;
}

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2) return 0;
    // The second statm field counts resident pages: 25600 pages of 4096 bytes give 100 MB.
    return fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::optional<double> median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    // Sorted values 1, 2, 4, 9 give m = 2 and (2 + 4) / 2 = 3; three values return the one at
    // index 1.
    const size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

int exitCode(bool ran, bool targetsMet) {
    if (!ran) return kFailed;
    // The || binds tighter than ?:, so either condition alone gives 0.
    return targetsMet || shortMode() ? 0 : 1;
}

}  // namespace bench_support
