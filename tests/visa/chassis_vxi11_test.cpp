// The chassis server's VXI-11 service as a client on the network meets it (kq7120-chassis --vxi11,
// loopback only, its portmapper on a free port): the portmapper over TCP and UDP, links served side
// by side, the abort and interrupt channels, and connections that misbehave, which the server closes
// or holds back without another link noticing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chassis_server_process.h"
#include "vxi11/device_messages.h"
#include "vxi11/portmapper.h"
#include "vxi11/programs.h"
#include "vxi11/record_marking.h"
#include "vxi11/rpc.h"

namespace {

using kqvisatest::ChassisServerProcess;
using vxi11::CoreProcedure;
using vxi11::Device_ErrorCode;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kLoopback = 0x7F000001;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    address.sin_port = htons(port);
    return address;
}

// A missing file gives an empty string, so the port search below simply tries again later.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The server with VXI-11 on loopback and its portmapper on a free port; the ports from its log.
class VxiServer {
public:
    // Each log name is built from the pid and a counter, so servers in one test, or in test
    // processes running side by side, never share a log.
    explicit VxiServer(std::vector<std::string> extra = {})
        : log_(testing::TempDir() + "kq7120-chassis-vxi11-" + std::to_string(::getpid()) + "-" +
               std::to_string(++started_) + ".log"),
          process_(arguments(std::move(extra), log_)) {
        // The portmapper is started on port 0, and the chosen ports are taken from the server's
        // standard error, which goes to the log; both lines must be present before any port is
        // set.
        const std::regex served("core channel port (\\d+), abort channel port (\\d+)");
        const std::regex mapperLine("portmapper on 127\\.0\\.0\\.1:(\\d+)");
        // 500 tries, 10 ms apart. On timeout the ports stay 0 and ADD_FAILURE records a failure
        // without stopping the test.
        for (int attempt = 0; attempt < 500; ++attempt) {
            const std::string text = readFile(log_);
            std::smatch ports;
            std::smatch mapper;
            if (std::regex_search(text, ports, served) && std::regex_search(text, mapper, mapperLine)) {
                core = static_cast<std::uint16_t>(std::stoi(ports[1]));
                abort = static_cast<std::uint16_t>(std::stoi(ports[2]));
                portmapper = static_cast<std::uint16_t>(std::stoi(mapper[1]));
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the server did not tell its VXI-11 ports:\n" << readFile(log_);
    }

    std::string log() const { return readFile(log_); }
    ChassisServerProcess& process() { return process_; }

    std::uint16_t core = 0;
    std::uint16_t abort = 0;
    std::uint16_t portmapper = 0;

private:
    // The server is always started with --vxi11 and portmapper port 0, and extra is appended after
    // them, e.g. the --allow networks.
    static kqvisatest::ServerOptions arguments(std::vector<std::string> extra, const std::string& log) {
        kqvisatest::ServerOptions options;
        options.logFile = log;
        options.arguments = {"--vxi11", "--portmapper-port", "0"};
        options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
        return options;
    }

    // One counter is shared by every VxiServer in the process; being inline, it needs no
    // definition outside the class.
    static inline int started_ = 0;
    // Declared before process_, and members are built in declaration order, so the log name exists
    // when process_ starts the server with it.
    std::string log_;
    ChassisServerProcess process_;
};

// A connection speaking ONC RPC by hand, every wait bounded.
class RpcConnection {
public:
    // If socket() fails, socket_ is -1: connect fails, connected() is false, and poll ignores the
    // descriptor, so every record() wait ends empty at its timeout.
    explicit RpcConnection(std::uint16_t port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const sockaddr_in address = loopback(port);
        connected_ = ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RpcConnection() { ::close(socket_); }
    RpcConnection(const RpcConnection&) = delete;
    RpcConnection& operator=(const RpcConnection&) = delete;

    bool connected() const { return connected_; }

    bool sendBytes(const std::vector<std::uint8_t>& bytes) {
        return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    template <class Arguments>
    std::uint32_t send(std::uint32_t program, std::uint32_t procedure, const Arguments& arguments) {
        vxi11::CallHeader header;
        header.xid = ++lastXid_;
        header.prog = program;
        // The version follows the program number: the portmapper's version for portmapper calls,
        // and the device version for every other program, the abort program included.
        header.vers =
            program == vxi11::kPortmapperProgram ? vxi11::kPortmapperVersion : vxi11::kDeviceVersion;
        header.proc = procedure;
        // The xid counts up from 1 on each connection so reply() can match answers to calls. A
        // failed send is not reported and shows up as no reply.
        sendBytes(vxi11::encodeRecord(vxi11::encodeCall(header, arguments)));
        return header.xid;
    }

    // The next record, or nothing when none comes in time or the connection ends.
    std::optional<std::vector<std::uint8_t>> record(Clock::duration timeout = 5s) {
        const Clock::time_point deadline = Clock::now() + timeout;
        for (;;) {
            // A record completed by an earlier feed is returned before reading again, since one
            // recv can carry several records.
            if (records_.status() == vxi11::RecordStatus::complete) return records_.takeRecord();
            const auto progress = records_.feed(std::span(pending_));
            // used is how many pending bytes the decoder took; the rest stay for the next record.
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(progress.used));
            if (progress.status == vxi11::RecordStatus::complete) return records_.takeRecord();
            pollfd polled{socket_, POLLIN, 0};
            // The remaining time is recomputed each round, so the whole call stays within timeout
            // however many partial reads arrive. For example, a 5 s timeout with 4.9 s gone polls
            // for at most 100 ms.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || ::poll(&polled, 1, static_cast<int>(left)) != 1) return std::nullopt;
            std::uint8_t chunk[65536];
            const ssize_t count = ::recv(socket_, chunk, sizeof chunk, 0);
            // 0 is an orderly close by the server and a negative count an error; both set closed_,
            // which closedByServer reports.
            if (count <= 0) {
                closed_ = true;
                return std::nullopt;
            }
            pending_.insert(pending_.end(), chunk, chunk + count);
        }
    }

    template <class Result>
    std::optional<Result> reply(std::uint32_t xid, Clock::duration timeout = 5s) {
        // Records with another xid, or that do not decode, are skipped. Each record() call gets a
        // fresh timeout, so the total wait can exceed timeout while such records keep coming.
        while (const auto received = record(timeout)) {
            const auto decoded = vxi11::decodeReply(*received);
            if (!decoded.ok() || decoded.value.header.xid != xid) continue;
            // lastHeader is set before the result is decoded, so a caller can still read the
            // accept status of a reply whose body does not decode, as with GARBAGE_ARGS.
            lastHeader = decoded.value.header;
            const auto result = vxi11::decode<Result>(decoded.value.result);
            if (!result.ok()) return std::nullopt;
            return result.value;
        }
        return std::nullopt;
    }

    template <class Result, class Arguments>
    std::optional<Result> call(std::uint32_t program, CoreProcedure procedure, const Arguments& arguments) {
        // Portmapper and async procedures are cast to CoreProcedure by the callers only to fit
        // this signature; the number is sent unchanged.
        return reply<Result>(send(program, static_cast<std::uint32_t>(procedure), arguments));
    }

    // Whether the server closes the connection within a few seconds.
    bool closedByServer() {
        // Records are drained until 3 s pass without one or the connection ends. Only an end
        // counts: a connection that stays open but silent gives false.
        while (record(3s)) {
        }
        return closed_;
    }

    vxi11::ReplyHeader lastHeader;

private:
    int socket_;
    bool connected_ = false;
    bool closed_ = false;
    std::uint32_t lastXid_ = 0;
    // Keeps the decoder's state across record() calls, while pending_ holds the received bytes it
    // has not taken yet.
    vxi11::RecordDecoder records_{4 * 1024 * 1024};
    std::vector<std::uint8_t> pending_;
};

// A link on a core connection of its own.
class Link {
public:
    // The device name picks the instrument, e.g. "inst0" or "vxi0,24". A failed create is a
    // non-fatal failure, and lid then stays 0.
    Link(const VxiServer& server, const std::string& device = "inst0") : connection(server.core) {
        const auto created =
            connection.call<vxi11::Create_LinkResp>(vxi11::kDeviceCoreProgram, CoreProcedure::create_link,
                                                    vxi11::Create_LinkParms{7, false, 0, device});
        EXPECT_TRUE(created && created->error == Device_ErrorCode::noError) << device;
        if (created) lid = created->lid;
    }

    std::uint32_t sendWrite(const std::string& text) {
        // kFlagEnd marks the text as the end of the message, and the I/O timeout is 1000 ms.
        return connection.send(
            vxi11::kDeviceCoreProgram, static_cast<std::uint32_t>(CoreProcedure::device_write),
            vxi11::Device_WriteParms{lid, 1000, 0, vxi11::kFlagEnd, {text.begin(), text.end()}});
    }
    // The defaults are a 1000 ms I/O timeout and up to 64 KiB per read. The blocked-read test
    // raises the timeout, and the hoarder test raises the size to 1 MiB.
    std::uint32_t sendRead(std::uint32_t ioTimeout = 1000, std::uint32_t requestSize = 65536) {
        return connection.send(vxi11::kDeviceCoreProgram,
                               static_cast<std::uint32_t>(CoreProcedure::device_read),
                               vxi11::Device_ReadParms{lid, requestSize, ioTimeout, 0, 0, '\n'});
    }

    // The write and the read go as two calls, one after the other, on the link's connection. A
    // failure returns a marker string instead of "", so a failing EXPECT_EQ shows which step
    // broke.
    std::string query(const std::string& text) {
        const auto written = connection.reply<vxi11::Device_WriteResp>(sendWrite(text));
        if (!written || written->error != Device_ErrorCode::noError) return "(write failed)";
        const auto read = connection.reply<vxi11::Device_ReadResp>(sendRead());
        if (!read || read->error != Device_ErrorCode::noError) return "(read failed)";
        return {read->data.begin(), read->data.end()};
    }

    RpcConnection connection;
    std::int32_t lid = 0;
};

// One datagram, without the record marking used over TCP, and one try with up to 5 s of waiting.
// nullopt means a timeout, a different xid or a reply that does not decode.
std::optional<std::uint32_t> getPortOverUdp(std::uint16_t port, const vxi11::Mapping& mapping) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    vxi11::CallHeader header;
    header.xid = 0x5150;
    header.prog = vxi11::kPortmapperProgram;
    header.vers = vxi11::kPortmapperVersion;
    header.proc = static_cast<std::uint32_t>(vxi11::PortmapperProcedure::getport);
    const auto call = vxi11::encodeCall(header, mapping);
    const sockaddr_in address = loopback(port);
    ::sendto(socket, call.data(), call.size(), 0, reinterpret_cast<const sockaddr*>(&address),
             sizeof address);
    pollfd polled{socket, POLLIN, 0};
    std::optional<std::uint32_t> result;
    std::uint8_t datagram[512];
    if (::poll(&polled, 1, 5000) == 1) {
        const ssize_t count = ::recv(socket, datagram, sizeof datagram, 0);
        const auto reply =
            vxi11::decodeReply(std::span(datagram, static_cast<std::size_t>(std::max<ssize_t>(count, 0))));
        if (reply.ok() && reply.value.header.xid == header.xid) {
            const auto answer = vxi11::decode<vxi11::PortmapperPort>(reply.value.result);
            if (answer.ok()) result = answer.value.port;
        }
    }
    ::close(socket);
    return result;
}

TEST(ChassisVxi11Test, ThePortmapperTellsTheCorePortOverTcpAndUdp) {
    VxiServer server;
    struct Case {
        vxi11::Mapping asked;
        std::uint32_t expected;
    };
    // The core program over TCP maps to the core port and the async program to the abort port.
    // UDP, another version or an unserved program each give 0, the portmapper's answer for no
    // mapping.
    const Case cases[] = {
        {{vxi11::kDeviceCoreProgram, 1, vxi11::kProtocolTcp, 0}, server.core},
        {{vxi11::kDeviceAsyncProgram, 1, vxi11::kProtocolTcp, 0}, server.abort},
        {{vxi11::kDeviceCoreProgram, 1, vxi11::kProtocolUdp, 0}, 0},
        {{vxi11::kDeviceCoreProgram, 2, vxi11::kProtocolTcp, 0}, 0},
        {{100003, 3, vxi11::kProtocolTcp, 0}, 0},
    };
    RpcConnection portmapper(server.portmapper);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.prog);
        const auto port = portmapper.call<vxi11::PortmapperPort>(
            vxi11::kPortmapperProgram, static_cast<CoreProcedure>(vxi11::PortmapperProcedure::getport),
            c.asked);
        ASSERT_TRUE(port);
        EXPECT_EQ(port->port, c.expected);
        // Each case is asked again over UDP and must give the same port as over TCP.
        EXPECT_EQ(getPortOverUdp(server.portmapper, c.asked), c.expected);
    }
    // It is no general portmapper: nobody registers with it.
    const auto set = portmapper.call<vxi11::PortmapperBool>(
        vxi11::kPortmapperProgram, static_cast<CoreProcedure>(vxi11::PortmapperProcedure::set),
        vxi11::Mapping{100003, 3, vxi11::kProtocolTcp, 2049});
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->success);
}

TEST(ChassisVxi11Test, ABlockedReadHoldsUpNoOtherLinkAndTheAbortChannelEndsIt) {
    VxiServer server;
    Link blocked(server, "vxi0,24");
    Link other(server, "vxi0,40");
    // A read with a 10 s I/O timeout, on a link with nothing to read, stays pending at the server.
    const std::uint32_t reading = blocked.sendRead(10000);
    const Clock::time_point start = Clock::now();
    // The other link must answer in under 5 s, while the blocked read has still not answered after
    // 200 ms.
    EXPECT_EQ(other.query("*IDN?\n"), "Harlowfen Instruments,KQ7110,0,A.02.05\n");
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_FALSE(blocked.connection.reply<vxi11::Device_ReadResp>(reading, 200ms));

    // The abort goes over a connection of its own to the abort port and names the link by lid.
    RpcConnection abortChannel(server.abort);
    const auto aborted = abortChannel.call<vxi11::Device_Error>(
        vxi11::kDeviceAsyncProgram, static_cast<CoreProcedure>(vxi11::AsyncProcedure::device_abort),
        vxi11::Device_Link{blocked.lid});
    ASSERT_TRUE(aborted);
    EXPECT_EQ(aborted->error, Device_ErrorCode::noError);
    const auto ended = blocked.connection.reply<vxi11::Device_ReadResp>(reading);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->error, Device_ErrorCode::abort);
    // The 8 s bound shows the read was ended by the abort, not by its own 10 s timeout.
    EXPECT_LT(Clock::now() - start, 8s);
    // The aborted link still answers afterwards.
    EXPECT_EQ(blocked.query("*IDN?\n"), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
}

TEST(ChassisVxi11Test, AConnectionThatMisbehavesIsClosedOrHeldBackAlone) {
    VxiServer server;
    Link steady(server);
    struct Bad {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Each case breaks the framing or the protocol: a reply sent where a call belongs, a record
    // too short to be a call, and a record mark announcing a huge fragment. Each must close only
    // that connection while the steady link keeps answering.
    const Bad bad[] = {
        {"a reply where a call belongs", vxi11::encodeRecord(vxi11::encodeReply(vxi11::acceptedReply(1)))},
        {"a record cut short", vxi11::encodeRecord(std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0})},
        {"a fragment of 2 GiB announced", {0xFF, 0xFF, 0xFF, 0xF0, 1, 2, 3, 4}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        RpcConnection garbage(server.core);
        ASSERT_TRUE(garbage.sendBytes(b.bytes));
        EXPECT_TRUE(garbage.closedByServer());
        EXPECT_EQ(steady.query("*IDN?\n"), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
    }
    // Arguments that do not decode are answered GARBAGE_ARGS, and the connection goes on.
    RpcConnection careless(server.core);
    // Device_Link{1} is not the argument type device_clear takes, so the arguments cannot be
    // decoded; reply() then gives nothing, and lastHeader holds the accept status.
    const auto reply = careless.call<vxi11::Device_Error>(vxi11::kDeviceCoreProgram,
                                                          CoreProcedure::device_clear, vxi11::Device_Link{1});
    EXPECT_FALSE(reply);
    EXPECT_EQ(careless.lastHeader.acceptStat, vxi11::AcceptStat::garbageArgs);

    // A client that never takes its replies: its large replies pile up until the server stops
    // reading it, and the other link is served all along.
    Link hoarder(server, "vxi0,40");
    std::string manyQueries;
    // 20000 "*IDN?;" plus a final "*IDN?\n" make 20001 queries in one write, so each read has a
    // large answer waiting.
    for (int i = 0; i < 20000; ++i) manyQueries += "*IDN?;";
    manyQueries += "*IDN?\n";
    ASSERT_TRUE(hoarder.connection.reply<vxi11::Device_WriteResp>(hoarder.sendWrite(manyQueries)));
    // 400 reads of up to 1 MiB each are sent and never taken, so the replies queued for this
    // connection keep growing.
    for (int i = 0; i < 400; ++i) hoarder.sendRead(1000, 1024 * 1024);
    const Clock::time_point start = Clock::now();
    // 20 queries on the steady link must finish within 10 s while the hoarder's replies pile up.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(steady.query("*IDN?\n"), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST(ChassisVxi11Test, ServiceRequestsComeThroughTheInterruptChannel) {
    VxiServer server;
    Link link(server);
    // A listener on a port the kernel chooses on loopback plays the client's interrupt server;
    // getsockname reads the port back, and ntohs turns it into host order.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    const vxi11::Device_RemoteFunc remote{kLoopback, ntohs(address.sin_port), vxi11::kDeviceIntrProgram, 1,
                                          vxi11::Device_AddrFamily::DEVICE_TCP};

    auto created = link.connection.call<vxi11::Device_Error>(vxi11::kDeviceCoreProgram,
                                                             CoreProcedure::create_intr_chan, remote);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->error, Device_ErrorCode::noError);
    pollfd polled{listener, POLLIN, 0};
    // create_intr_chan must already have made the server connect back, so the listener becomes
    // readable within 5 s.
    ASSERT_EQ(::poll(&polled, 1, 5000), 1);
    const int channel = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(channel, 0);
    // A second create while the channel is up is refused with channelAlreadyEstablished.
    created = link.connection.call<vxi11::Device_Error>(vxi11::kDeviceCoreProgram,
                                                        CoreProcedure::create_intr_chan, remote);
    EXPECT_EQ(created->error, Device_ErrorCode::channelAlreadyEstablished);

    const auto enabled = link.connection.call<vxi11::Device_Error>(
        vxi11::kDeviceCoreProgram, CoreProcedure::device_enable_srq,
        vxi11::Device_EnableSrqParms{link.lid, true, {'s', 'r', 'q', '!'}});
    EXPECT_EQ(enabled->error, Device_ErrorCode::noError);
    link.query("*CLS;*SRE 4;NO:SUCH;*IDN?\n");  // the error in the queue requests service

    pollfd incoming{channel, POLLIN, 0};
    ASSERT_EQ(::poll(&incoming, 1, 5000), 1);
    std::uint8_t bytes[256];
    const ssize_t count = ::recv(channel, bytes, sizeof bytes, 0);
    ASSERT_GT(count, 4);
    // The first 4 bytes are the record mark; the rest of this one recv is decoded as the call.
    const auto call = vxi11::decodeCall(std::span(bytes + 4, static_cast<std::size_t>(count - 4)));
    ASSERT_TRUE(call.ok());
    EXPECT_EQ(call.value.header.prog, vxi11::kDeviceIntrProgram);
    EXPECT_EQ(call.value.header.proc, static_cast<std::uint32_t>(vxi11::IntrProcedure::device_intr_srq));
    const auto parms = vxi11::decode<vxi11::Device_SrqParms>(call.value.arguments);
    ASSERT_TRUE(parms.ok());
    EXPECT_EQ(parms.value.handle, (std::vector<std::uint8_t>{'s', 'r', 'q', '!'}));

    // The channel is destroyed twice: the first call succeeds and the second finds no channel.
    for (const Device_ErrorCode expected :
         {Device_ErrorCode::noError, Device_ErrorCode::channelNotEstablished}) {
        const auto destroyed = link.connection.call<vxi11::Device_Error>(
            vxi11::kDeviceCoreProgram, CoreProcedure::destroy_intr_chan, vxi11::Void{});
        ASSERT_TRUE(destroyed);
        EXPECT_EQ(destroyed->error, expected);
    }
    // The server connects back to its client only.
    vxi11::Device_RemoteFunc elsewhere = remote;
    // Port and program stay those of remote, so only the host differs.
    elsewhere.hostAddr = 0x0A010203;
    const auto refused = link.connection.call<vxi11::Device_Error>(
        vxi11::kDeviceCoreProgram, CoreProcedure::create_intr_chan, elsewhere);
    EXPECT_EQ(refused->error, Device_ErrorCode::invalidAddress);
    ::close(channel);
    ::close(listener);
}

TEST(ChassisVxi11Test, ClientsOutsideTheAllowedNetworksAreTurnedAway) {
    VxiServer server({"--allow", "10.0.0.0/8", "--allow", "192.168.7.0/24"});
    for (const std::uint16_t port : {server.core, server.abort, server.portmapper}) {
        RpcConnection refused(port);
        ASSERT_TRUE(refused.connected());
        EXPECT_TRUE(refused.closedByServer());
    }
    EXPECT_FALSE(getPortOverUdp(server.portmapper, {vxi11::kDeviceCoreProgram, 1, vxi11::kProtocolTcp, 0}));
    EXPECT_NE(server.log().find("VXI-11: refused 127.0.0.1:"), std::string::npos) << server.log();

    VxiServer loopbackListed({"--allow", "10.0.0.0/8", "--allow", "127.0.0.0/8"});
    Link link(loopbackListed);
    EXPECT_EQ(link.query("*IDN?\n"), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
}

}  // namespace
