// How the chassis server's throughput grows with its programs: client processes calling
// kq7120_setupVoltage on the same module for a second, all at once. The figure is the calls per
// second of 8 clients against those of one client in the same run, on whatever cores the machine
// has. The bench starts its own chassis server; each client is a process of its own (fork()ed
// before it loads anything), with a session of its own.
//
// Beside it, the same figure for the least a served call can cost on this machine: a server that
// only echoes 16 bytes, and clients whose "call" is three such round trips (setupVoltage makes three
// answered requests), both waiting as the chassis server and its programs wait. How far 8 clients
// can outrun one there is set by the machine's cores and its cost of handing the CPU between
// processes, not by anything the chassis server does.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chassis_server_process.h"
#include "echo_server.h"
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

// What a client process calls in its loop: opened in the child; false when a call failed.
struct ClientCalls {
    std::function<bool()> open;
    std::function<bool()> call;
    std::function<void()> close;
};

// A client: opens, says it is ready, waits for the start, calls for the span, reports its count
// (negative when a call failed) and ends.
[[noreturn]] void runClient(const ClientCalls& calling, const Pipe& start, const Pipe& report) {
    std::int64_t calls = -1;
    const bool opened = calling.open();
    char ready = opened ? 1 : 0;
    if (::write(report.write, &ready, 1) != 1) ::_exit(1);
    char go = 0;
    if (opened && ::read(start.read, &go, 1) == 1) {
        calls = 0;
        const Clock::time_point end = Clock::now() + kSpan;
        while (Clock::now() < end) {
            if (!calling.call()) {
                calls = -1;
                break;
            }
            ++calls;
        }
    }
    if (::write(report.write, &calls, sizeof calls) != sizeof calls) ::_exit(1);
    if (opened) calling.close();
    ::_exit(0);
}

// kq7120_setupVoltage through the chassis server.
ClientCalls driverCalls() {
    auto session = std::make_shared<ViSession>(0);
    return {[session] { return kq7120_init(kModule, VI_FALSE, VI_FALSE, session.get()) == VI_SUCCESS; },
            [session] {
                const ViInt16 channel[] = {3};
                return kq7120_setupVoltage(*session, 2.5f, channel, 1) == VI_SUCCESS;
            },
            [session] { kq7120_close(*session); }};
}

constexpr int kBareRoundTrips = 3;

// Three round trips to the echo server.
ClientCalls bareCalls(const std::string& path) {
    auto client = std::make_shared<EchoClient>();
    return {[client, path] { return client->connect(path); },
            [client] { return client->roundTrips(kBareRoundTrips); }, [] {}};
}

// Calls per second of `clients` processes together; nothing when one of them failed.
std::optional<double> callsPerSecond(const ClientCalls& calling, int clients) {
    Pipe start = newPipe();
    Pipe report = newPipe();
    std::vector<pid_t> children;
    for (int i = 0; i < clients; ++i) {
        const pid_t child = ::fork();
        if (child == 0) runClient(calling, start, report);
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
void clientsCalling(benchmark::State& state, const ClientCalls& calling, int clients) {
    for (auto _ : state) {
        const auto rate = callsPerSecond(calling, clients);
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
    {"the same of three bare round trips to an echo server (this machine's ceiling)", "bare clients/1",
     "bare clients/8"},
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
    const EchoServer echo;
    if (!echo.running()) {
        std::fprintf(stderr, "cannot start the echo server\n");
        return 1;
    }
    const ClientCalls driver = driverCalls();
    const ClientCalls bare = bareCalls(echo.path());
    for (const int clients : {1, 8}) {
        const std::string count = std::to_string(clients);
        benchmark::RegisterBenchmark(("clients/" + count).c_str(), clientsCalling, driver, clients)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("bare clients/" + count).c_str(), clientsCalling, bare, clients)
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
