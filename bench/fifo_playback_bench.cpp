// What playing a FIFO stream costs a program on a chassis of its own: 16 channels in FIFO mode on
// the internal sample clock (100 kSa/s, so 1.6 million words a second), kept fed with
// kq7120_loadFIFO_Data blocks of 1024 frames that wait for room in the full FIFO, for two seconds of
// wall time. The figure is the process's CPU time over that wall time: its share of one core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kq7120.h"
#include "ratio_reporter.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kModule = "VXI0::24::INSTR";
constexpr int kChannels = 16;
constexpr std::size_t kFifoWords = 262144;
constexpr std::size_t kBlockWords = 1024 * kChannels;
constexpr auto kSpan = std::chrono::seconds(2);
constexpr const char* kBenchmarkName = "fifo-playback/16-channels-100kSa/cpu-per-wall-second";

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::vector<ViUInt16> rampWords(std::size_t count) {
    std::vector<ViUInt16> words(count);
    for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<ViUInt16>(i * 7);
    return words;
}

// Sixteen channels streaming from a full FIFO.
bool startStream(ViSession session) {
    std::vector<ViInt16> channels(kChannels);
    for (int c = 0; c < kChannels; ++c) channels[c] = static_cast<ViInt16>(c + 1);
    const std::vector<ViUInt16> full = rampWords(kFifoWords);
    return kq7120_commandFifo(session, kq7120_ABORT) == VI_SUCCESS &&
           kq7120_setupClock(session, kq7120_ROSC_INTERNAL, kq7120_POSITIVE) == VI_SUCCESS &&
           kq7120_setupScanMode(session, kq7120_SCAN_MODE_FIFO, channels.data(), kChannels) == VI_SUCCESS &&
           kq7120_loadFIFO_Data(session, full.data(), static_cast<ViInt32>(full.size())) == VI_SUCCESS &&
           kq7120_commandFifo(session, kq7120_INITIATE) == VI_SUCCESS;
}

// The iteration's time is the CPU time per second of wall time.
void fifoPlayback(benchmark::State& state, ViSession session) {
    const std::vector<ViUInt16> block = rampWords(kBlockWords);
    for (auto _ : state) {
        if (!startStream(session)) {
            state.SkipWithError("cannot start the FIFO stream");
            break;
        }
        const double cpuBefore = cpuSeconds();
        const Clock::time_point start = Clock::now();
        bool fed = true;
        while (fed && Clock::now() - start < kSpan)
            fed =
                kq7120_loadFIFO_Data(session, block.data(), static_cast<ViInt32>(block.size())) == VI_SUCCESS;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpuSeconds() - cpuBefore;
        ViUInt16 status = 0;
        kq7120_GetFifoStatus(session, &status);
        kq7120_commandFifo(session, kq7120_ABORT);
        if (!fed || (status & kq7120_FIFO_UNDERRUN) != 0) {
            state.SkipWithError(fed ? "the FIFO ran empty" : "kq7120_loadFIFO_Data failed");
            break;
        }
        state.SetIterationTime(cpu / wall);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The driver loads the simulated VISA as a user's program does.
    setenv("KQ7120_VISA_LIBRARY", KQ_VISA_LIBRARY, 0);
    ViSession session = 0;
    if (const ViStatus status = kq7120_init(kModule, kq7120_INIT_ID_QUERY, kq7120_INIT_RESET, &session)) {
        std::fprintf(stderr, "cannot open %s: status 0x%08X\n", kModule, static_cast<unsigned>(status));
        return 1;
    }
    benchmark::RegisterBenchmark(kBenchmarkName, fifoPlayback, session)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double share = reporter.seconds(kBenchmarkName);
    if (share >= 0.0)
        std::printf(
            "\nPlayback of 16 channels from the FIFO at 100 kSa/s, the program's share of one core "
            "(median): %.1f %%\n",
            100.0 * share);
    kq7120_close(session);
    benchmark::Shutdown();
    return 0;
}
