/*
 * Extends the console reporter so benchmarks can read their results back: each run reported is
 * recorded by function name as seconds plus counters, then printed as usual. printRatios, seconds
 * and counter look those records up, answering -1 for a name or counter never recorded.
 */
#include "ratio_reporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (!median && run.run_type != Run::RT_Iteration) continue;
        const std::string& name = run.run_name.function_name;
        // A median aggregate replaces any earlier iteration figure for the name and blocks later
        // ones; without repetitions there is no aggregate, so the last iteration reported stands.
        if (!median && medians_.count(name)) continue;
        if (median) medians_.insert(name);
        // The adjusted time is in the run's unit; dividing by that unit's multiplier gives
        // seconds, e.g. 2.5 at kMillisecond over 1e3 is 0.0025 s.
        figures_[name] = {run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit),
                          run.counters};
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::printRatios(std::span<const BenchRatio> ratios, bool milliseconds) const {
    const double scale = milliseconds ? 1e3 : 1e6;
    const char* unit = milliseconds ? "ms" : "us";
    std::printf(
        "\nRatios (time per call, median of the repetitions, against the baseline of the same run):\n");
    for (const BenchRatio& ratio : ratios) {
        const double measured = seconds(ratio.measured);
        const double baseline = seconds(ratio.baseline);
        if (measured < 0.0 || baseline <= 0.0) {
            std::printf("  %-62s  not measured\n", ratio.label);
            continue;
        }
        std::printf("  %-62s %8.2f  (%.1f %s / %.1f %s)\n", ratio.label, measured / baseline,
                    measured * scale, unit, baseline * scale, unit);
    }
}

double RatioReporter::seconds(const std::string& name) const {
    const auto found = figures_.find(name);
    return found == figures_.end() ? -1.0 : found->second.seconds;
}

double RatioReporter::counter(const std::string& name, const std::string& counter) const {
    const auto found = figures_.find(name);
    if (found == figures_.end()) return -1.0;
    const auto value = found->second.counters.find(counter);
    return value == found->second.counters.end() ? -1.0 : value->second.value;
}
