/*
 * Collects one figure per benchmark case while the usual console output runs, then prints a table
 * against the targets. ReportRuns() fills the map as results arrive, so summarise() and allRan()
 * are meaningful only after the benchmarks have run.
 */
#include "bench/support/target_reporter.h"

#include <cstdio>
#include <utility>

namespace bench_support {

TargetReporter::TargetReporter(std::vector<BenchTarget> targets, int labelWidth,
                               OutputOptions options)
    : ConsoleReporter(options), targets_(std::move(targets)), labelWidth_(labelWidth) {}

void TargetReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Failed runs and aggregates such as a mean over repetitions are left out, so a case that
        // only failed counts as not run.
        if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
        const double seconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // A repeated case overwrites its earlier figure, so the last iteration run is the one
        // compared.
        measuredMs_[run.run_name.function_name] = seconds * 1000.0;
    }
    ConsoleReporter::ReportRuns(runs);
}

bool TargetReporter::summarise() const {
    bool allMet = true;
    std::printf("\n%-*s %12s %12s  %s\n", labelWidth_, "case", "measured", "target", "result");
    for (const BenchTarget& t : targets_) {
        const auto it = measuredMs_.find(t.name);
        if (it == measuredMs_.end()) {
            std::printf("%-*s %12s %9.1f ms  %s\n", labelWidth_, t.label, "-", t.ms, "not run");
            allMet = false;
            continue;
        }
        const bool met = it->second < t.ms;
        allMet = allMet && met;
        std::printf("%-*s %9.3f ms %9.1f ms  %s\n", labelWidth_, t.label, it->second, t.ms,
                    met ? "met" : "MISSED");
    }
    std::fflush(stdout);
    return allMet;
}

bool TargetReporter::allRan() const {
    for (const BenchTarget& t : targets_)
        if (!measuredMs_.contains(t.name)) return false;
    return true;
}

}  // namespace bench_support
