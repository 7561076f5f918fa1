// kq7120-chassis: serves one simulated mainframe to every program on this machine that uses the
// simulated VISA library. Runs in the foreground until SIGINT or SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address_filter.h"
#include "chassis_server.h"
#include "kqsim/chassis_link.h"
#include "kqsim/mainframe_in_use.h"
#include "vxi11_server.h"

namespace {

// Printed in full after every usage error and on --help; the options it lists must be kept in step
// with the parsing loop in main.
constexpr const char* kUsage =
    "Usage: kq7120-chassis [--socket PATH] [--chassis FILE] [--state-dir DIR]\n"
    "                      [--vxi11[=ADDRESS] [--allow CIDR]... [--portmapper-port N]]\n"
    "\n"
    "Serves one simulated VXI mainframe of KQ7120/KQ7110 modules on a Unix domain socket, so that\n"
    "the front panel, test programs and VISA clients all drive the same modules, and with --vxi11\n"
    "to any VISA on the network as well. Runs in the foreground, logs to standard error and stops on\n"
    "SIGINT or SIGTERM.\n"
    "\n"
    "  --socket PATH     where to serve (default: $KQ7120_SIM_SERVER, else\n"
    "                    $XDG_RUNTIME_DIR/kq7120-sim/chassis.sock); its folder must be private (0700)\n"
    "  --chassis FILE    a chassis file (default: $KQ7120_SIM_CHASSIS, else the default chassis)\n"
    "  --state-dir DIR   where the modules keep their non-volatile memory\n"
    "                    (default: $KQ7120_SIM_STATE_DIR, else ~/.local/state/kq7120-sim)\n"
    "  --vxi11[=ADDRESS] serve every module by VXI-11 on the IPv4 ADDRESS (default 127.0.0.1;\n"
    "                    0.0.0.0 or an interface's address serves the network): device names inst0\n"
    "                    (the first KQ7120/KQ7110) and vxi<N>,<LA>\n"
    "  --allow CIDR      take VXI-11 clients only from this network (a.b.c.d/len), repeatable;\n"
    "                    once given, loopback too only when listed\n"
    "  --portmapper-port N\n"
    "                    answer portmapper calls on port N (0: a free one, logged) instead of\n"
    "                    registering with the system portmapper or answering on port 111\n"
    "  --help            show this text\n"
    "\n"
    "Programs find the server by KQ7120_SIM_SERVER, or at the default socket when it answers there.\n"
    "VXI-11 has no authentication: serve the network only where everyone on it may drive the modules.\n";

// Self-pipe: the signal handler writes into the write end, and server.run is given the read end,
// so a stop signal reaches the server's loop through a descriptor.
int stopPipe[2] = {-1, -1};

// Only write, which is async-signal-safe, is used here. The pipe is non-blocking, so when it is
// full the byte is dropped instead of blocking the handler.
extern "C" void requestStop(int) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(stopPipe[1], &byte, 1);
}

// An unset variable reads as an empty string, which callers treat the same as not given.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Exit status 2 marks a usage error, apart from 1 for a failure to start serving.
int usageError(const std::string& problem) {
    std::cerr << "kq7120-chassis: " << problem << "\n\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Taken from the environment first so that a later --socket overrides it; an empty value falls
    // back to the default socket once parsing is done.
    std::string socketPath = environment(kqsim::kServerSocketVariable);
    std::optional<kqsim::Vxi11Options> vxi11Options;
    std::vector<kqsim::Ipv4Network> allowed;
    std::optional<std::uint16_t> portmapperPort;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Options that take a value need a following argument; without one they fall through to
        // the unknown-option branch.
        const bool hasValue = i + 1 < argc;
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (option == "--vxi11" || option.starts_with("--vxi11=")) {
            // emplace rebuilds the options, so a repeated --vxi11 keeps only the last address
            // given.
            vxi11Options.emplace();
            if (option != "--vxi11") {
                const auto address = kqsim::parseIpv4(option.substr(std::string_view("--vxi11=").size()));
                if (!address) return usageError("not an IPv4 address: " + std::string(option));
                vxi11Options->address = *address;
            }
        } else if (option == "--allow" && hasValue) {
            // ++i consumes the value, so the loop does not read it as an option.
            const auto network = kqsim::parseNetwork(argv[++i]);
            if (!network) return usageError(std::string("not a network such as 192.168.1.0/24: ") + argv[i]);
            allowed.push_back(*network);
        } else if (option == "--portmapper-port" && hasValue) {
            const std::string_view digits = argv[++i];
            unsigned port = 0;
            // from_chars stops at the first non-digit; the checks reject an empty value, trailing
            // text such as in 80x, an overflow of unsigned, and values above 65535 such as 70000.
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
                port > 0xFFFF)
                return usageError("not a port number: " + std::string(digits));
            portmapperPort = static_cast<std::uint16_t>(port);
        } else if (option == "--socket" && hasValue) {
            socketPath = argv[++i];
        } else if (option == "--chassis" && hasValue) {
            ::setenv(kqsim::kChassisFileVariable, argv[++i], 1);
        } else if (option == "--state-dir" && hasValue) {
            ::setenv(kqsim::kStateDirectoryVariable, argv[++i], 1);
        } else {
            // Unknown options and value options given last without a value both end here.
            return usageError("unknown option or missing value: " + std::string(option));
        }
    }
    // Checked after the loop so that the order of options does not matter: --allow given before
    // --vxi11 is accepted.
    if (!vxi11Options && (!allowed.empty() || portmapperPort))
        return usageError("--allow and --portmapper-port go with --vxi11");
    if (vxi11Options) {
        // The networks are handed over only now, after any repeated --vxi11 has rebuilt the
        // options, so none of them is lost.
        for (const kqsim::Ipv4Network& network : allowed) vxi11Options->allowed.allow(network);
        vxi11Options->portmapperPort = portmapperPort;
    }
    // Neither --socket nor the environment variable gave a path.
    if (socketPath.empty()) socketPath = kqsim::defaultServerSocket();

    // O_NONBLOCK keeps the handler's write from ever blocking; O_CLOEXEC keeps both ends out of
    // programs this process starts.
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    struct sigaction stop {};
    // One handler serves both SIGINT and SIGTERM. sa_flags stays 0, so without SA_RESTART an
    // interrupted system call fails with EINTR.
    stop.sa_handler = requestStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Built here, never through the server lookup: the server must not become its own client.
    const auto mainframe = kqsim::mainframeFromEnvironment();
    kqsim::installMainframe(mainframe);
    kqsim::ChassisServer server(mainframe);
    std::string error;
    // On failure `error` holds the reason, and the process exits with 1 before any VXI-11 socket
    // is opened.
    if (!server.listen(socketPath, error)) {
        std::cerr << "kq7120-chassis: " << error << '\n';
        return 1;
    }
    std::cerr << "kq7120-chassis: serving " << mainframe->modules().size() << " modules on " << socketPath
              << '\n';
    // Declared after the server, whose service it uses, so it goes first.
    std::optional<kqsim::Vxi11Server> vxi11;
    if (vxi11Options) {
        // The options are moved into the server here and are not used again.
        vxi11.emplace(server.service(), mainframe, std::move(*vxi11Options));
        // The same `error` string is reused, since a failed chassis listen has already returned.
        if (!vxi11->listen(error)) {
            std::cerr << "kq7120-chassis: " << error << '\n';
            return 1;
        }
        // The chassis server's loop then polls the VXI-11 server's descriptors along with its own,
        // so both are served from one thread.
        server.serveAlongside(*vxi11);
    }
    // Blocks until the stop pipe's read end delivers a byte from requestStop.
    server.run(stopPipe[0]);
    std::cerr << "kq7120-chassis: stopped\n";
    return 0;
}
