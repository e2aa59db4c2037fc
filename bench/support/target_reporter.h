#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench_support {

// A case that has a target: its registered name, the label printed for it, the mean time per
// iteration it must stay under.
struct BenchTarget {
    const char* name;
    const char* label;
    double ms;
};

// Keeps each case's mean time per iteration so that it can be compared with its target.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    // |labelWidth|: the width of the summary's first column.
    TargetReporter(std::vector<BenchTarget> targets, int labelWidth,
                   OutputOptions options = OO_Defaults);

    void ReportRuns(const std::vector<Run>& runs) override;

    // Prints each figure beside its target; true when every target is met.
    bool summarise() const;
    // Whether every case with a target gave a figure.
    bool allRan() const;

private:
    std::vector<BenchTarget> targets_;
    int labelWidth_;
    std::map<std::string, double> measuredMs_;
};

}  // namespace bench_support
