// Who may use a chassis server and how many: a program uses a server only when no other user can
// have put it there, and a server turns away, with a clear answer, connections it cannot take.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chassis_protocol.h"
#include "chassis_server.h"
#include "chassis_server_process.h"
#include "kqsim/chassis_link.h"
#include "unix_socket.h"
#include "visa.h"

namespace {

using kqvisatest::ChassisServerProcess;
using kqvisatest::RawClient;
using MessageType = kqsim::protocol::MessageType;

constexpr const char* kKq7120 = "VXI0::24::INSTR";
constexpr uid_t kNobody = 65534;

struct ProbeRun {
    int status = -1;
    std::string output;  // standard output, then standard error
};

// The probe program with `environment` added; KQ7120_SIM_SERVER names `socketPath` unless empty.
ProbeRun probe(const std::vector<std::string>& arguments, const std::string& socketPath,
               std::vector<std::string> environment = {}) {
    environment.push_back(std::string(kqsim::kServerSocketVariable) + "=" + socketPath);
    ProbeRun run;
    run.output = kqvisatest::runProgram(KQ_CHASSIS_PROBE, arguments, run.status, environment, true);
    return run;
}

std::string statusText(ViStatus status) { return std::to_string(static_cast<long>(status)); }

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ChassisTrustTest, AServerInAFolderOthersMayWriteToIsNotUsed) {
    ChassisServerProcess server;
    const std::string folder = server.folder() + "/kq7120-sim";
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);

    // Named, it gives no modules and says why.
    ProbeRun named = probe({"query", kKq7120, "*IDN?"}, server.socketPath());
    EXPECT_EQ(named.status, 1);
    EXPECT_TRUE(contains(named.output, "viOpen failed: " + statusText(VI_ERROR_RSRC_NFOUND))) << named.output;
    EXPECT_TRUE(contains(named.output, folder + " may be written by other users (mode 0777)"))
        << named.output;

    // At the default socket, the program uses a chassis of its own instead, and says so.
    ProbeRun found =
        probe({"write", kKq7120, "SOUR:VOLT:LEV 2.5,(@3)"}, "", {"XDG_RUNTIME_DIR=" + server.folder()});
    EXPECT_EQ(found.status, 0) << found.output;
    EXPECT_TRUE(contains(found.output, "this program uses a chassis of its own")) << found.output;

    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(probe({"query", kKq7120, "SOUR:VOLT:LEV? 3"}, server.socketPath()).output, "0\n")
        << "nothing reached the server";
}

TEST(ChassisTrustTest, AServerOfAnotherUserIsNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    {
        ChassisServerProcess server;
        const std::string folder = server.folder() + "/kq7120-sim";
        ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
        const ProbeRun run = probe({"query", kKq7120, "*IDN?"}, server.socketPath());
        EXPECT_TRUE(contains(run.output, folder + " belongs to another user (uid 65534)")) << run.output;
    }

    // In a folder of ours, a socket that a process of another user listens on.
    char pattern[] = "/tmp/kq7120-foreign-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string socketPath = std::string(pattern) + "/chassis.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    kqsim::FileDescriptor listener(socket(AF_UNIX, SOCK_STREAM, 0));
    ASSERT_EQ(bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const pid_t foreign = fork();
    ASSERT_GE(foreign, 0);
    if (foreign == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0 || ::listen(listener.get(), 8) != 0) _exit(1);
        for (;;) pause();
    }
    listener.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // until it listens
    const ProbeRun run = probe({"query", kKq7120, "*IDN?"}, socketPath);
    EXPECT_TRUE(contains(run.output, "the other end runs as another user (uid 65534")) << run.output;
    kill(foreign, SIGKILL);
    kqvisatest::waitForProgram(foreign);
    unlink(socketPath.c_str());
    rmdir(pattern);
}

TEST(ChassisTrustTest, APeerIsCheckedForItsUser) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const kqsim::FileDescriptor first(ends[0]);
    const kqsim::FileDescriptor second(ends[1]);
    std::string error;
    EXPECT_TRUE(kqsim::peerIsUser(first.get(), geteuid(), error)) << error;
    EXPECT_FALSE(kqsim::peerIsUser(first.get(), geteuid() + 1, error));
    EXPECT_TRUE(contains(error, "runs as another user (uid " + std::to_string(geteuid()))) << error;
}

// Connects and says hello; true when the server took the connection.
bool greeted(RawClient& client) {
    if (!client.valid() || !client.send(RawClient::frame(MessageType::Hello, 1))) return false;
    const auto answer = client.receive();
    return answer && answer->type == static_cast<std::uint16_t>(MessageType::Ok);
}

TEST(ChassisServerLimitTest, ConnectionsBeyondTheLimitAreTurnedAwayAsBusy) {
    ChassisServerProcess server;
    std::vector<RawClient> held;
    for (std::size_t i = 0; i + 1 < kqsim::ChassisServer::kMaxConnections; ++i) {
        ASSERT_TRUE(greeted(held.emplace_back(server.socketPath()))) << "connection " << i;
    }
    // The probe's view of the chassis is the last connection the server takes; its session is one more.
    const ProbeRun run = probe({"query", kKq7120, "*IDN?"}, server.socketPath());
    EXPECT_TRUE(contains(run.output, "viOpen failed: " + statusText(VI_ERROR_RSRC_BUSY))) << run.output;
    EXPECT_TRUE(contains(run.output, "turned this program away")) << run.output;
    EXPECT_TRUE(contains(run.output, "busy")) << run.output;

    held.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // until the server has seen them go
    EXPECT_EQ(probe({"query", kKq7120, "SOUR:VOLT:LEV? 1"}, server.socketPath()).output, "0\n");
}

// CPU time the process has used, from /proc.
std::chrono::milliseconds cpuTime(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long user = 0;
    long long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoll(field);
        if (i == 15) system = std::stoll(field);
    }
    return std::chrono::milliseconds((user + system) * 1000 / sysconf(_SC_CLK_TCK));
}

TEST(ChassisServerLimitTest, OutOfFileDescriptorsTheServerTurnsConnectionsAwayWithoutSpinning) {
    const std::string log = testing::TempDir() + "kq7120-chassis-descriptors.log";
    ChassisServerProcess server({.fileLimit = 32, .logFile = log, .arguments = {}});
    std::vector<RawClient> held;
    int busy = 0;
    for (int i = 0; i < 40; ++i) {
        RawClient client(server.socketPath());
        ASSERT_TRUE(client.valid());
        // A connection turned away gets its Busy frame and is closed at once, so the Hello may find
        // it closed already; the frame is still there to read.
        const bool sent = client.send(RawClient::frame(MessageType::Hello, 1));
        const auto answer = client.receive();
        if (answer && answer->type == static_cast<std::uint16_t>(MessageType::Busy)) {
            ++busy;
        } else {
            EXPECT_TRUE(sent) << "connection " << i << " closed without a word";
            EXPECT_TRUE(answer) << "connection " << i << " neither taken nor turned away";
            held.push_back(std::move(client));
        }
    }
    EXPECT_GT(busy, 0);
    // Out of descriptors, with programs still knocking, the server rests.
    std::vector<RawClient> knocking;
    for (int i = 0; i < 5; ++i) knocking.emplace_back(server.socketPath());
    const auto before = cpuTime(server.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpuTime(server.pid()) - before, std::chrono::milliseconds(300)) << "the server spins";

    held.clear();
    knocking.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(probe({"query", kKq7120, "SOUR:VOLT:LEV? 1"}, server.socketPath()).output, "0\n");
    server.stop();
    std::ifstream logged(log);
    int reports = 0;
    for (std::string line; std::getline(logged, line);) reports += contains(line, "out of file descriptors");
    EXPECT_EQ(reports, 1);
    std::remove(log.c_str());
}

}  // namespace
