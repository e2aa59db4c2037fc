#pragma once

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

namespace bench_support {

// QUENLO_BENCH_SHORT=1: each case runs briefly (CI) and a missed target does not fail the run; a
// benchmark that fails, crashes or hangs fails it all the same.
bool shortMode();

// The minimum time per case: brief in the short mode, |fullSeconds| otherwise.
double minTimeSeconds(double fullSeconds);

// Registers |fn| timed in milliseconds of wall-clock time for at least |minTime| seconds.
void registerTimed(const char* name, void (*fn)(benchmark::State&), double minTime);

// Whether the SQLite library loads; when not, says so on stderr under |program|'s name.
bool sqliteAvailable(const char* program);

// In the short mode, ends the program after |seconds| whatever it is doing, saying so on stderr
// under |program|'s name and failing the run: a smoke run that cannot finish (a loaded machine,
// media that never arrives) must not hold the test run until its time-out. Helper processes
// started with testing_support::killWithParent go with it. Does nothing in a full run.
void limitShortRun(const char* program, int seconds);
// Well inside the test run's time-out of 300 s for each benchmark.
inline constexpr int kShortRunLimitSeconds = 180;

// Prints |value| beside its |target| (both in |unit|) under |label|, padded to |labelWidth|; true
// when the value is under the target.
bool reportFigure(const char* label, int labelWidth, double value, double target, const char* unit);

// The resident memory of this process in MB; 0 when it cannot be read.
double residentMb();

// The median of the figures; nothing when there are none.
std::optional<double> median(std::vector<double> values);

// The exit code once the figures are in: |ran| false (a case that could not run or gave no figure)
// fails every run, a missed target only a full run.
int exitCode(bool ran, bool targetsMet);

// The exit code of a benchmark that could not start (its server, library or peer missing).
inline constexpr int kFailed = 1;

}  // namespace bench_support
