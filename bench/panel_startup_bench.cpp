// The front panel's start as a user sees it: the program sfp7120_32 on a chassis of its own (offscreen),
// from its launch until its event loop first waits for the operator, against a bare Qt window
// started the same way (bare_window.cpp). Both run with event_loop_probe.cpp preloaded, which ends
// them at that moment. Figures, medians of the repetitions:
//   wall time from launch to the event loop, and the CPU time it took
//   peak memory (the process's largest resident set): the panel's over the bare window's
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ratio_reporter.h"

extern char** environ;

namespace {

// The first descriptor after standard input, output and error; the child's probe is told to write
// its report there.
constexpr int kProbeDescriptor = 3;
constexpr const char* kPanelStart = "start/sfp7120_32";
constexpr const char* kBareWindowStart = "start/bare-window";

// One launch's figures: seconds from spawn to the first event-loop wait, the CPU seconds the child
// reported at that moment, and its peak resident set in MiB.
struct StartFigures {
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    double peakMebibytes = 0.0;
};

// Uses CLOCK_MONOTONIC, the clock the probe reads in the child, so the two readings can be
// subtracted across processes.
double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Launches program once and returns its figures, or nothing when the pipe or spawn fails or the
// probe's line is missing or unparsable.
std::optional<StartFigures> startOnce(const std::string& program) {
    int report[2];
    // O_CLOEXEC keeps both original pipe ends out of the child after exec; the dup2 below gives it
    // a copy at kProbeDescriptor without that flag.
    if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    environment.push_back(std::string("LD_PRELOAD=") + KQ_EVENT_LOOP_PROBE);
    environment.push_back("KQ_EVENT_LOOP_PROBE_FD=" + std::to_string(kProbeDescriptor));
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back(std::string("KQ7120_VISA_LIBRARY=") + KQ_VISA_LIBRARY);
    environment.push_back(std::string("KQ7120_SFP_UI_DIR=") + SFP_FORM_DIR);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], kProbeDescriptor);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t child = -1;
    // Read just before the spawn, so the wall figure includes process creation and loading.
    const double launched = monotonicSeconds();
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    if (spawned != 0) {
        ::close(report[0]);
        return std::nullopt;
    }
    std::array<char, 96> line{};
    std::size_t length = 0;
    // Reads until end-of-file or until one byte is left; the array was zeroed, so the text stays
    // null-terminated for sscanf.
    for (ssize_t count = 0; length + 1 < line.size() &&
                            (count = ::read(report[0], line.data() + length, line.size() - 1 - length)) > 0;)
        length += static_cast<std::size_t>(count);
    ::close(report[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    double reached = 0.0;
    double cpu = 0.0;
    if (length == 0 || std::sscanf(line.data(), "%lf %lf", &reached, &cpu) != 2) return std::nullopt;
    // On Linux ru_maxrss is in KiB, so 81920 becomes 80.0 MiB; a probe reading of 100.250 against
    // a launch of 100.000 gives 0.25 s of wall time.
    return StartFigures{reached - launched, cpu, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// One start per iteration: its wall time becomes the manual iteration time, and its CPU time and
// peak memory are recorded as counters.
void programStart(benchmark::State& state, const char* program) {
    for (auto _ : state) {
        const auto figures = startOnce(program);
        if (!figures) {
            state.SkipWithError("the program did not reach its event loop");
            break;
        }
        state.SetIterationTime(figures->wallSeconds);
        state.counters["cpu_ms"] = figures->cpuSeconds * 1e3;
        state.counters["peak_MiB"] = figures->peakMebibytes;
    }
}

void printStartFigures(const RatioReporter& reporter) {
    const char* panel = kPanelStart;
    const char* bare = kBareWindowStart;
    const double panelPeak = reporter.counter(panel, "peak_MiB");
    const double barePeak = reporter.counter(bare, "peak_MiB");
    // Prints nothing unless both starts were recorded; the bare window's peak must also be
    // positive to divide by it.
    if (reporter.seconds(panel) < 0.0 || panelPeak < 0.0 || barePeak <= 0.0) return;
    std::printf("\nStart-up, medians of the repetitions:\n");
    std::printf("  front panel peak memory / a bare Qt window %26.2f  (%.1f MiB / %.1f MiB)\n",
                panelPeak / barePeak, panelPeak, barePeak);
    std::printf("  front panel, launch to event loop %35.1f ms wall, %.1f ms CPU\n",
                reporter.seconds(panel) * 1e3, reporter.counter(panel, "cpu_ms"));
    std::printf("  bare Qt window, launch to event loop %32.1f ms wall, %.1f ms CPU\n",
                reporter.seconds(bare) * 1e3, reporter.counter(bare, "cpu_ms"));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const auto timed = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    timed(benchmark::RegisterBenchmark(kBareWindowStart, programStart, KQ_BARE_WINDOW));
    timed(benchmark::RegisterBenchmark(kPanelStart, programStart, KQ_FRONT_PANEL));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printStartFigures(reporter);
    benchmark::Shutdown();
    return 0;
}
