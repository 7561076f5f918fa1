// Our VISA's TCPIP sessions against the chassis server's socket, each figure against a baseline of
// the same run:
//   kq7120_setupVoltage over VXI-11 (TCPIP::127.0.0.1::vxi0,24::INSTR) against the same call through
//   the server's Unix socket (VXI0::24::INSTR), both served by one server
//   kq7120_loadFIFO_Data of 262144 words over VXI-11 against memcpy of the same 512 KiB
// The bench starts its own server (kq7120-chassis --vxi11 --portmapper-port 0) and points the
// library at its portmapper with KQ7120_VISA_PORTMAPPER_PORT.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "chassis_server_process.h"
#include "kq7120.h"
#include "kqsim/chassis_link.h"
#include "kqsim/mainframe_in_use.h"
#include "kqvisa/bus_trace.h"
#include "ratio_reporter.h"
#include "timed_calls.h"

namespace {

constexpr BenchRatio kRatios[] = {
    {"kq7120_setupVoltage over VXI-11 / through the socket", "command/vxi11", "command/socket"},
    {"kq7120_loadFIFO_Data 262144 words over VXI-11 / memcpy 512 KiB", "fifo/vxi11", "fifo/memcpy"},
    {"kq7120_loadFIFO_Data through the socket / memcpy 512 KiB", "fifo/socket", "fifo/memcpy"},
};

// The portmapper port the server logs, "" until it has.
std::string portmapperPort(const BenchChassisServer& server) {
    const std::regex portmapperLine("portmapper on 127\\.0\\.0\\.1:(\\d+)");
    for (int attempt = 0; attempt < 500; ++attempt) {
        const std::string log = server.log();
        std::smatch found;
        if (std::regex_search(log, found, portmapperLine)) return found[1];
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BenchChassisServer server;
    if (!server.start(KQ_CHASSIS_SERVER, {"--vxi11", "--portmapper-port", "0"})) {
        std::fprintf(stderr, "cannot start the chassis server\n");
        return 1;
    }
    const std::string portmapper = portmapperPort(server);
    if (portmapper.empty()) {
        std::fprintf(stderr, "the chassis server did not tell its portmapper:\n%s", server.log().c_str());
        return 1;
    }
    setenv("KQ7120_VISA_PORTMAPPER_PORT", portmapper.c_str(), 1);
    setenv(kqsim::kServerSocketVariable, server.socket().c_str(), 1);
    kqsim::installMainframe(nullptr);

    ViSession socket = 0;
    ViSession network = 0;
    if (kq7120_init("VXI0::24::INSTR", kq7120_INIT_ID_QUERY, kq7120_INIT_RESET, &socket) != VI_SUCCESS ||
        kq7120_init("TCPIP::127.0.0.1::vxi0,24::INSTR", kq7120_INIT_ID_QUERY, kq7120_INIT_RESET, &network) !=
            VI_SUCCESS) {
        std::fprintf(stderr, "cannot open the module through the socket and over VXI-11\n");
        return 1;
    }
    kqvisa::setTraceRecording(false);

    const auto timed = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->UseManualTime()->Unit(benchmark::kMicrosecond);
    };
    timed(benchmark::RegisterBenchmark("command/socket", setupVoltage, socket));
    timed(benchmark::RegisterBenchmark("command/vxi11", setupVoltage, network));
    timed(benchmark::RegisterBenchmark("fifo/memcpy", memcpyBaseline, kFifoWords * sizeof(ViUInt16)));
    timed(benchmark::RegisterBenchmark("fifo/socket", fifoLoad, socket));
    timed(benchmark::RegisterBenchmark("fifo/vxi11", fifoLoad, network));

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(kRatios);
    kq7120_close(network);
    kq7120_close(socket);
    benchmark::Shutdown();
    return 0;
}
