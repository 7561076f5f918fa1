/*
 * Decides which chassis server, if any, this process uses, and opens per-session links to it.
 * servedChassis takes the socket from the environment variable, else the kept server, else the
 * default socket when that file exists. ServedMainframe mirrors the modules listed by the server
 * it was built from. openLink opens a fresh connection for each link, confirms that the module at
 * the same index still has the same interface number and logical address, and wraps it in a
 * RemoteLink. Connection failures go to standard error at most once per kind.
 */
#include "served_chassis.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "kqsim/chassis_link.h"
#include "remote_link.h"

namespace kqsim {

namespace {

// Standard error hears once per process why a server is not used, for each kind of reason.
void reportOnce(const std::string& socketPath, const ConnectFailure& failure, const char* consequence) {
    // There is one flag per ConnectFailure::Kind, indexed by the enum's value. A second failure of
    // the same kind prints nothing, even for another path.
    static std::once_flag reported[3];
    std::call_once(reported[static_cast<int>(failure.kind)], [&] {
        const char* path = socketPath.c_str();
        switch (failure.kind) {
            case ConnectFailure::Kind::NoAnswer:
                std::fprintf(stderr, "kq7120-sim: no chassis server answers at %s", path);
                break;
            case ConnectFailure::Kind::Untrusted:
                std::fprintf(
                    stderr,
                    "kq7120-sim: the chassis server at %s is not used, as another user could have put "
                    "it there",
                    path);
                break;
            case ConnectFailure::Kind::Busy:
                std::fprintf(stderr, "kq7120-sim: the chassis server at %s turned this program away", path);
                break;
        }
        // Each case above prints without a newline; this line completes the message with the
        // reason and the consequence.
        std::fprintf(stderr, " (%s); %s\n", failure.reason.c_str(), consequence);
    });
}

}  // namespace

ServedMainframe::ServedMainframe(std::shared_ptr<ChassisConnection> connection)
    : Mainframe(connection->interface(), connection->modules()), connection_(std::move(connection)) {}

// A module found nowhere yields modules().size(), which openLink then checks against the new
// connection's list.
std::uint16_t ServedMainframe::indexOf(const MountedModule& module) const {
    const auto found = std::find_if(modules().begin(), modules().end(), [&](const MountedModule& mounted) {
        return mounted.config.interfaceNumber == module.config.interfaceNumber &&
               mounted.config.logicalAddress == module.config.logicalAddress;
    });
    return static_cast<std::uint16_t>(found - modules().begin());
}

std::shared_ptr<ModuleLink> ServedMainframe::openLink(const MountedModule& module) const {
    ConnectFailure failure;
    // Each link gets a connection of its own; connection_ only supplies the socket path.
    auto connection = ChassisConnection::open(connection_->socketPath(), failure);
    if (!connection) {
        reportOnce(connection_->socketPath(), failure, "the session cannot be opened");
        // Busy becomes ChassisServerBusy, and every other kind becomes ChassisConnectionLost.
        if (failure.kind == ConnectFailure::Kind::Busy) throw ChassisServerBusy(failure.reason);
        throw ChassisConnectionLost(failure.reason);
    }
    const std::uint16_t index = indexOf(module);
    const auto& served = connection->modules();
    // The index comes from the list this mainframe was built with. The server may now serve a
    // different chassis, so the module at that index must still have the same address.
    if (index >= served.size() || served[index].config.logicalAddress != module.config.logicalAddress ||
        served[index].config.interfaceNumber != module.config.interfaceNumber) {
        throw ChassisConnectionLost("the chassis server at " + connection_->socketPath() +
                                    " serves another chassis now");
    }
    return std::make_shared<RemoteLink>(std::move(connection), index);
}

std::optional<ChassisChoice> servedChassis(const std::string& keptServer) {
    ConnectFailure failure;
    const char* named = std::getenv(kServerSocketVariable);
    // An empty environment variable counts as unset and falls back to the kept server.
    const std::string required = named != nullptr && *named != '\0' ? std::string(named) : keptServer;
    if (!required.empty()) {
        auto connection = ChassisConnection::open(required, failure);
        if (!connection) {
            reportOnce(required, failure, "no modules are available");
            // A required server that cannot be reached still yields a choice: a Mainframe with a
            // default ChassisConfig, and the only choice whose flag is true.
            return ChassisChoice{std::make_shared<Mainframe>(ChassisConfig{}), nullptr, true, required};
        }
        return ChassisChoice{std::make_shared<ServedMainframe>(connection), connection, false, required};
    }
    const std::string socketPath = defaultServerSocket();
    std::error_code ignored;
    // A missing default socket, or one nothing answers at, returns nothing without a message; only
    // other kinds of failure are reported.
    if (!std::filesystem::exists(socketPath, ignored)) return std::nullopt;
    auto connection = ChassisConnection::open(socketPath, failure);
    if (!connection) {
        if (failure.kind != ConnectFailure::Kind::NoAnswer)
            reportOnce(socketPath, failure, "this program uses a chassis of its own");
        return std::nullopt;
    }
    return ChassisChoice{std::make_shared<ServedMainframe>(connection), connection, false, socketPath};
}

}  // namespace kqsim
