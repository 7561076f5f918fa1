// What single operations cost through the chassis server, each against a baseline of the same run:
//   viMoveIn16 of 4096 words from the FIFO status register, served    against the same in-process
//   PyVISA query("*IDN?") with read_termination "\n", served          against the same without it,
//                                                                     and against it in-process
//   kq7120_setupVoltage served (three requests)                      against three bare round trips
//   of 16 bytes over a Unix socket between two processes, each waiting as the chassis server and
//   its programs wait: the floor no request can go below
// The bench starts its own chassis server on a socket in a private temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "chassis_server_process.h"
#include "echo_server.h"
#include "in_process_and_served.h"
#include "kq7120.h"
#include "kqsim/chassis_link.h"
#include "ratio_reporter.h"
#include "timed_calls.h"
#include "visa.h"

extern char** environ;

namespace {

constexpr const char* kModule = "VXI0::24::INSTR";
constexpr ViBusSize kMoveWords = 4096;
constexpr ViBusAddress kFifoStatusRegister = 0x20;
constexpr int kQueriesPerIteration = 20;

ViSession inProcess = 0;
ViSession served = 0;

// A process that sends back every 16 bytes it receives, at the other end of a socket pair.
// The PyVISA peer (pyvisa_query_peer.py) on pipes; `server` empty runs it on a chassis of its own.
class PyvisaPeer {
public:
    bool start(const std::string& server) {
        int toPeer[2];
        int fromPeer[2];
        if (::pipe2(toPeer, O_CLOEXEC) != 0 || ::pipe2(fromPeer, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "KQ7120_SIM_SERVER=", 18) != 0) environment.emplace_back(*entry);
        }
        if (!server.empty()) environment.push_back(std::string(kqsim::kServerSocketVariable) + "=" + server);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string python = "/usr/bin/python3";
        std::string script = KQ_PYVISA_PEER;
        std::string library = KQ_VISA_LIBRARY;
        char* argv[] = {python.data(), script.data(), library.data(), nullptr};
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(toPeer[0]);
        ::close(fromPeer[1]);
        if (spawned != 0) {
            ::close(toPeer[1]);
            ::close(fromPeer[0]);
            pid_ = -1;
            return false;
        }
        input_ = ::fdopen(toPeer[1], "w");
        output_ = ::fdopen(fromPeer[0], "r");
        return input_ != nullptr && output_ != nullptr;
    }
    ~PyvisaPeer() {
        if (input_ != nullptr) std::fclose(input_);
        if (output_ != nullptr) std::fclose(output_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    // Seconds the peer took for `count` queries on the session of `kind`; nothing when it failed.
    std::optional<double> queries(const char* kind, int count) {
        if (input_ == nullptr || output_ == nullptr) return std::nullopt;
        std::fprintf(input_, "%s %d\n", kind, count);
        std::fflush(input_);
        std::array<char, 64> line{};
        if (std::fgets(line.data(), line.size(), output_) == nullptr) return std::nullopt;
        return std::strtod(line.data(), nullptr);
    }

private:
    pid_t pid_ = -1;
    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
};

void moveIn(benchmark::State& state, ViSession session) {
    std::vector<ViUInt16> words(kMoveWords);
    viSetAttribute(session, VI_ATTR_SRC_INCREMENT, 0);
    for (auto _ : state) {
        ViStatus status = VI_SUCCESS;
        timeOne(state, [&] {
            status = viMoveIn16(session, VI_A16_SPACE, kFifoStatusRegister, kMoveWords, words.data());
        });
        if (status != VI_SUCCESS) {
            state.SkipWithError("viMoveIn16 failed");
            break;
        }
    }
    viSetAttribute(session, VI_ATTR_SRC_INCREMENT, 1);
}

void bareRoundTrips(benchmark::State& state, EchoClient* echo, int count) {
    for (auto _ : state) {
        bool answered = true;
        timeOne(state, [&] { answered = echo->roundTrips(count); });
        if (!answered) {
            state.SkipWithError("the echo process has gone");
            break;
        }
    }
}

void pyvisaQueries(benchmark::State& state, PyvisaPeer* peer, const char* kind) {
    for (auto _ : state) {
        const auto seconds = peer->queries(kind, kQueriesPerIteration);
        if (!seconds) {
            state.SkipWithError("the PyVISA peer failed");
            break;
        }
        state.SetIterationTime(*seconds / kQueriesPerIteration);
    }
}

constexpr BenchRatio kRatios[] = {
    {"viMoveIn16, 4096 words, served / in-process", "movein/served", "movein/in-process"},
    {"PyVISA query *IDN? read_termination \\n, served / without it", "pyvisa/served-terminated",
     "pyvisa/served-plain"},
    {"  the same, served / in-process", "pyvisa/served-terminated", "pyvisa/in-process-terminated"},
    {"kq7120_setupVoltage served / 3 bare socket round trips", "command/served", "socket/3-round-trips"},
    {"kq7120_setupVoltage served / in-process", "command/served", "command/in-process"},
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Before anything opens a connection the child would inherit.
    const EchoServer echoServer;
    EchoClient echo;
    if (!echoServer.running() || !echo.connect(echoServer.path())) {
        std::fprintf(stderr, "cannot start the echo process\n");
        return 1;
    }
    BenchChassisServer server;
    if (!server.start(KQ_CHASSIS_SERVER)) {
        std::fprintf(stderr, "cannot start the chassis server\n");
        return 1;
    }
    PyvisaPeer servedPeer;
    PyvisaPeer ownChassisPeer;
    if (!servedPeer.start(server.socket()) || !ownChassisPeer.start("")) {
        std::fprintf(stderr, "cannot start the PyVISA peers\n");
        return 1;
    }
    if (!openInProcessAndServed(kModule, server.socket(), inProcess, served)) return 1;

    const auto timed = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->UseManualTime()->Unit(benchmark::kMicrosecond);
    };
    timed(benchmark::RegisterBenchmark("movein/in-process", moveIn, inProcess));
    timed(benchmark::RegisterBenchmark("movein/served", moveIn, served));
    timed(benchmark::RegisterBenchmark("socket/3-round-trips", bareRoundTrips, &echo, 3));
    timed(benchmark::RegisterBenchmark("command/in-process", setupVoltage, inProcess));
    timed(benchmark::RegisterBenchmark("command/served", setupVoltage, served));
    timed(benchmark::RegisterBenchmark("pyvisa/in-process-terminated", pyvisaQueries, &ownChassisPeer,
                                       "terminated")
              ->Iterations(50));
    timed(benchmark::RegisterBenchmark("pyvisa/served-plain", pyvisaQueries, &servedPeer, "plain")
              ->Iterations(50));
    timed(benchmark::RegisterBenchmark("pyvisa/served-terminated", pyvisaQueries, &servedPeer, "terminated")
              ->Iterations(50));

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(kRatios);
    kq7120_close(served);
    kq7120_close(inProcess);
    benchmark::Shutdown();
    return 0;
}
