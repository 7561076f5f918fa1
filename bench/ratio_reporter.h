// The console table of a benchmark run, and afterwards each listed ratio of two benchmarks' median
// times (the one run when there are no repetitions). The same figures, and the counters of those runs,
// serve benchmarks that print figures of their own.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

struct BenchRatio {
    const char* label;
    const char* measured;  // benchmark names
    const char* baseline;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // The ratios, with both times in microseconds (or milliseconds).
    void printRatios(std::span<const BenchRatio> ratios, bool milliseconds = false) const;
    // The median time of a benchmark in seconds, or a negative number when it was not measured.
    double seconds(const std::string& name) const;
    // A counter of that run, or a negative number when the benchmark was not measured or has no such
    // counter.
    double counter(const std::string& name, const std::string& counter) const;

private:
    struct Figures {
        double seconds = 0.0;
        benchmark::UserCounters counters;
    };
    std::map<std::string, Figures> figures_;
    std::set<std::string> medians_;
};
