// The chassis server's VXI-11 service on loopback, against its baseline in the same run:
//   "*IDN?" through VXI-11 (device_write, then device_read)   against   two bare TCP request/response
//   exchanges of the same sizes, with a responder process that only reads and writes bytes.
// The bench starts its own server (kq7120-chassis --vxi11 --portmapper-port 0) and asks its
// portmapper for the core port, as a client would. Everything runs on one CPU (see stayOnOneCpu).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "chassis_server_process.h"
#include "ratio_reporter.h"
#include "vxi11/device_messages.h"
#include "vxi11/portmapper.h"
#include "vxi11/programs.h"
#include "vxi11/record_marking.h"
#include "vxi11/rpc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr BenchRatio kRatios[] = {
    {"*IDN? through VXI-11 / two bare TCP exchanges of its sizes", "idn/vxi11", "idn/tcp"},
};
constexpr std::uint32_t kLoopback = 0x7F000001;

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

bool sendAll(int fd, const Bytes& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

bool receiveExactly(int fd, std::uint8_t* into, std::size_t size) {
    for (std::size_t received = 0; received < size;) {
        const ssize_t count = ::recv(fd, into + received, size - received, 0);
        if (count <= 0) return false;
        received += static_cast<std::size_t>(count);
    }
    return true;
}

// A blocking VXI-11 client of one link, just enough for the bench.
class Client {
public:
    explicit Client(std::uint16_t port) : fd_(connectTo(port)) {}
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    template <class Arguments>
    Bytes callRecord(std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                     const Arguments& arguments) {
        vxi11::CallHeader header;
        header.xid = ++xid_;
        header.prog = program;
        header.vers = version;
        header.proc = procedure;
        return vxi11::encodeRecord(vxi11::encodeCall(header, arguments));
    }

    // Sends a call record and gives its reply's result, decoded.
    template <class Result>
    std::optional<Result> exchange(const Bytes& call) {
        if (!sendAll(fd_, call)) return std::nullopt;
        std::uint8_t marker[4];
        if (!receiveExactly(fd_, marker, 4)) return std::nullopt;
        const std::size_t size = (std::size_t{marker[0]} & 0x7F) << 24 | std::size_t{marker[1]} << 16 |
                                 std::size_t{marker[2]} << 8 | marker[3];
        reply_.resize(size);
        if (!receiveExactly(fd_, reply_.data(), size)) return std::nullopt;
        const auto decoded = vxi11::decodeReply(reply_);
        if (!decoded.ok()) return std::nullopt;
        const auto result = vxi11::decode<Result>(decoded.value.result);
        if (!result.ok()) return std::nullopt;
        return result.value;
    }

    std::size_t lastReplyRecordSize() const { return reply_.size() + 4; }

    // A new xid in a call record (the first word after the record mark).
    void renumber(Bytes& record) {
        const std::uint32_t xid = ++xid_;
        for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<std::uint8_t>(xid >> (24 - 8 * i));
    }

private:
    int fd_;
    std::uint32_t xid_ = 0;
    Bytes reply_;
};

std::optional<std::uint16_t> corePort(std::uint16_t portmapper) {
    Client client(portmapper);
    const auto port = client.exchange<vxi11::PortmapperPort>(client.callRecord(
        vxi11::kPortmapperProgram, vxi11::kPortmapperVersion,
        static_cast<std::uint32_t>(vxi11::PortmapperProcedure::getport),
        vxi11::Mapping{vxi11::kDeviceCoreProgram, vxi11::kDeviceVersion, vxi11::kProtocolTcp, 0}));
    if (!port || port->port == 0 || port->port > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(port->port);
}

struct QuerySizes {
    std::size_t writeCall = 0, writeReply = 0, readCall = 0, readReply = 0;
};

// A link to inst0 and the two calls of a "*IDN?" query on it, encoded once, as a client that
// repeats a query would; each call gets an xid of its own.
struct IdnQuery {
    explicit IdnQuery(std::uint16_t port) : client(port) {
        const auto link = client.exchange<vxi11::Create_LinkResp>(
            client.callRecord(vxi11::kDeviceCoreProgram, vxi11::kDeviceVersion,
                              static_cast<std::uint32_t>(vxi11::CoreProcedure::create_link),
                              vxi11::Create_LinkParms{1, false, 0, "inst0"}));
        if (!link || link->error != vxi11::Device_ErrorCode::noError) return;
        const std::string query = "*IDN?\n";
        writeCall = client.callRecord(
            vxi11::kDeviceCoreProgram, vxi11::kDeviceVersion,
            static_cast<std::uint32_t>(vxi11::CoreProcedure::device_write),
            vxi11::Device_WriteParms{link->lid, 1000, 0, vxi11::kFlagEnd, Bytes(query.begin(), query.end())});
        readCall = client.callRecord(
            vxi11::kDeviceCoreProgram, vxi11::kDeviceVersion,
            static_cast<std::uint32_t>(vxi11::CoreProcedure::device_read),
            vxi11::Device_ReadParms{link->lid, 1024, 1000, 0, vxi11::kFlagTermCharSet, '\n'});
    }

    // One query; the sizes of its records in `sizes`. False when it failed.
    bool run(QuerySizes& sizes) {
        if (writeCall.empty()) return false;
        client.renumber(writeCall);
        const auto written = client.exchange<vxi11::Device_WriteResp>(writeCall);
        sizes.writeReply = client.lastReplyRecordSize();
        client.renumber(readCall);
        const auto reply = client.exchange<vxi11::Device_ReadResp>(readCall);
        sizes.readReply = client.lastReplyRecordSize();
        sizes.writeCall = writeCall.size();
        sizes.readCall = readCall.size();
        return written && reply && reply->error == vxi11::Device_ErrorCode::noError && !reply->data.empty();
    }

    Client client;
    Bytes writeCall;
    Bytes readCall;
};

void vxi11Query(benchmark::State& state, std::uint16_t port) {
    IdnQuery query(port);
    QuerySizes sizes;
    for (auto _ : state) {
        if (!query.run(sizes)) {
            state.SkipWithError("the query failed");
            break;
        }
    }
}

// The baseline: a responder process that reads a request of each size and answers the size of
// its reply, twice per query, over one loopback connection.
void bareExchanges(benchmark::State& state, QuerySizes measured) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 1) != 0) {
        state.SkipWithError("no listener");
        return;
    }
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const pid_t responder = ::fork();
    if (responder == 0) {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Bytes request(std::max(measured.writeCall, measured.readCall));
        const Bytes writeReply(measured.writeReply, 1);
        const Bytes readReply(measured.readReply, 2);
        while (receiveExactly(fd, request.data(), measured.writeCall) && sendAll(fd, writeReply) &&
               receiveExactly(fd, request.data(), measured.readCall) && sendAll(fd, readReply)) {
        }
        ::_exit(0);
    }
    ::close(listener);
    const int fd = connectTo(ntohs(address.sin_port));
    const Bytes writeCall(measured.writeCall, 3);
    const Bytes readCall(measured.readCall, 4);
    Bytes reply(std::max(measured.writeReply, measured.readReply));
    for (auto _ : state) {
        if (!sendAll(fd, writeCall) || !receiveExactly(fd, reply.data(), measured.writeReply) ||
            !sendAll(fd, readCall) || !receiveExactly(fd, reply.data(), measured.readReply)) {
            state.SkipWithError("the responder went");
            break;
        }
    }
    ::close(fd);
    ::waitpid(responder, nullptr, 0);
}

}  // namespace

// The bench, the server and the responder on the CPU the bench starts on: the figures are then
// what the software costs, not how long an idle CPU of the machine takes to wake up for a packet.
void stayOnOneCpu() {
    const int cpu = ::sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ::sched_setaffinity(0, sizeof one, &one);
}

int main(int argc, char** argv) {
    // Repetitions of the two take turns, so a change in the machine's load meets both alike.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleaved = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaved.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    ::signal(SIGPIPE, SIG_IGN);
    stayOnOneCpu();
    BenchChassisServer server;
    if (!server.start(KQ_CHASSIS_SERVER, {"--vxi11", "--portmapper-port", "0"})) {
        std::fprintf(stderr, "cannot start the chassis server\n");
        return 1;
    }
    std::optional<std::uint16_t> port;
    const std::regex portmapperLine("portmapper on 127\\.0\\.0\\.1:(\\d+)");
    for (int attempt = 0; attempt < 500 && !port; ++attempt) {
        const std::string log = server.log();
        std::smatch found;
        if (std::regex_search(log, found, portmapperLine))
            port = corePort(static_cast<std::uint16_t>(std::stoi(found[1])));
        if (!port) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!port) {
        std::fprintf(stderr, "the chassis server's portmapper did not answer:\n%s", server.log().c_str());
        return 1;
    }
    QuerySizes sizes;
    if (!IdnQuery(*port).run(sizes)) {
        std::fprintf(stderr, "a first query through VXI-11 failed\n");
        return 1;
    }
    benchmark::RegisterBenchmark("idn/vxi11", vxi11Query, *port)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("idn/tcp", bareExchanges, sizes)->Unit(benchmark::kMicrosecond);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(kRatios);
    std::printf("  (record sizes: write call %zu, reply %zu; read call %zu, reply %zu bytes)\n",
                sizes.writeCall, sizes.writeReply, sizes.readCall, sizes.readReply);
    benchmark::Shutdown();
    return 0;
}
