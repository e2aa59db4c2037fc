#pragma once

#include <benchmark/benchmark.h>

namespace bench_support {

// QUENLO_BENCH_SHORT=1: each case runs briefly (CI) and a missed target does not fail the run.
bool shortMode();

// The minimum time per case: brief in the short mode, |fullSeconds| otherwise.
double minTimeSeconds(double fullSeconds);

// Registers |fn| timed in milliseconds of wall-clock time for at least |minTime| seconds.
void registerTimed(const char* name, void (*fn)(benchmark::State&), double minTime);

// Whether the SQLite library loads; when not, says so on stderr under |program|'s name.
bool sqliteAvailable(const char* program);

// The exit code once the targets are known: a missed one (or one that could not run) fails only
// a full run.
int exitCode(bool targetsMet);

}  // namespace bench_support
