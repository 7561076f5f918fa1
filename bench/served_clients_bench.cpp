// How the chassis server's throughput grows with its programs: client processes calling
// kq7120_setupVoltage on the same module for a second, all at once. The figure is the calls per
// second of 8 clients against those of one client in the same run, on whatever cores the machine
// has. The bench starts its own chassis server; each client is a process of its own (fork()ed
// before it loads anything), with a session of its own.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "chassis_server_process.h"
#include "kq7120.h"
#include "kqsim/chassis_link.h"
#include "ratio_reporter.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kModule = "VXI0::24::INSTR";
constexpr auto kSpan = std::chrono::seconds(1);

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe newPipe() {
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) return {};
    return {ends[0], ends[1]};
}

// A client: opens the module, says it is ready, waits for the start, calls for the span, reports
// its count (negative when a call failed) and ends.
[[noreturn]] void runClient(const Pipe& start, const Pipe& report) {
    ViSession session = 0;
    std::int64_t calls = -1;
    const bool opened = kq7120_init(kModule, VI_FALSE, VI_FALSE, &session) == VI_SUCCESS;
    char ready = opened ? 1 : 0;
    if (::write(report.write, &ready, 1) != 1) ::_exit(1);
    char go = 0;
    if (opened && ::read(start.read, &go, 1) == 1) {
        const ViInt16 channel[] = {3};
        calls = 0;
        const Clock::time_point end = Clock::now() + kSpan;
        while (Clock::now() < end) {
            if (kq7120_setupVoltage(session, 2.5f, channel, 1) != VI_SUCCESS) {
                calls = -1;
                break;
            }
            ++calls;
        }
    }
    if (::write(report.write, &calls, sizeof calls) != sizeof calls) ::_exit(1);
    if (opened) kq7120_close(session);
    ::_exit(0);
}

// Calls per second of `clients` processes together; nothing when one of them failed.
std::optional<double> callsPerSecond(int clients) {
    Pipe start = newPipe();
    Pipe report = newPipe();
    std::vector<pid_t> children;
    for (int i = 0; i < clients; ++i) {
        const pid_t child = ::fork();
        if (child == 0) runClient(start, report);
        if (child > 0) children.push_back(child);
    }
    ::close(start.read);
    ::close(report.write);
    bool allReady = static_cast<int>(children.size()) == clients;
    for (std::size_t i = 0; i < children.size(); ++i) {
        char ready = 0;
        allReady = ::read(report.read, &ready, 1) == 1 && ready == 1 && allReady;
    }
    // One byte each: every client starts at once.
    const std::vector<char> go(children.size(), 1);
    if (allReady && ::write(start.write, go.data(), go.size()) != static_cast<ssize_t>(go.size()))
        allReady = false;
    ::close(start.write);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        std::int64_t calls = -1;
        if (::read(report.read, &calls, sizeof calls) != sizeof calls || calls < 0) allReady = false;
        total += calls;
    }
    ::close(report.read);
    for (const pid_t child : children) ::waitpid(child, nullptr, 0);
    if (!allReady) return std::nullopt;
    return static_cast<double>(total) / std::chrono::duration<double>(kSpan).count();
}

// The iteration's time is that of one call of the clients together: 1 / (calls per second).
void clientsCalling(benchmark::State& state, int clients) {
    for (auto _ : state) {
        const auto rate = callsPerSecond(clients);
        if (!rate || *rate <= 0.0) {
            state.SkipWithError("a client failed");
            break;
        }
        state.SetIterationTime(1.0 / *rate);
        state.counters["calls_per_s"] = *rate;
    }
}

// Times per call, so the one client's over the eight's is the eight's calls per second over the one's.
constexpr BenchRatio kRatios[] = {
    {"8 clients' calls per second / one client's (as time per call: 1 / 8)", "clients/1", "clients/8"},
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The driver loads the simulated VISA as a user's program does.
    setenv("KQ7120_VISA_LIBRARY", KQ_VISA_LIBRARY, 0);
    BenchChassisServer server;
    if (!server.start(KQ_CHASSIS_SERVER)) {
        std::fprintf(stderr, "cannot start the chassis server\n");
        return 1;
    }
    setenv(kqsim::kServerSocketVariable, server.socket().c_str(), 1);
    for (const int clients : {1, 8}) {
        benchmark::RegisterBenchmark(clients == 1 ? "clients/1" : "clients/8", clientsCalling, clients)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMicrosecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(kRatios);
    benchmark::Shutdown();
    return 0;
}
