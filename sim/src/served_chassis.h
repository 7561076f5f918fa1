// The chassis server's mainframe as this process sees it, and the search for the server: the one
// named, or the one answering on the default socket.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "chassis_connection.h"
#include "kqsim/mainframe.h"

namespace kqsim {

// The chassis server's mainframe as this process sees it: the modules it serves, without their
// instruments. Each session's link is a connection of its own to the server.
class ServedMainframe final : public Mainframe {
public:
    explicit ServedMainframe(std::shared_ptr<ChassisConnection> connection);

    std::shared_ptr<ModuleLink> openLink(const MountedModule& module) const override;
    const std::shared_ptr<ChassisConnection>& connection() const { return connection_; }
    // The index in the server's list of the module at the address of `module`.
    std::uint16_t indexOf(const MountedModule& module) const;

private:
    std::shared_ptr<ChassisConnection> connection_;
};

struct ChassisChoice {
    std::shared_ptr<Mainframe> mainframe;
    std::shared_ptr<ChassisConnection> connection;  // set when the mainframe is served
    // The server this process keeps to did not answer: the mainframe is empty and the next use asks
    // again.
    bool serverMissing = false;
    // The socket of the server this process keeps to: the named one, or the default one once it
    // served this process. Empty while the process has a chassis of its own.
    std::string keptServer;
};

// The served chassis: the server named by KQ7120_SIM_SERVER or `keptServer` (an empty mainframe
// with serverMissing when it does not answer, is not trusted or turns the program away), or the one
// answering on the default socket. Nothing when no server is named or kept and none answers or may
// be used there. Why a server is not used goes to standard error, once per process and reason.
std::optional<ChassisChoice> servedChassis(const std::string& keptServer);

}  // namespace kqsim
