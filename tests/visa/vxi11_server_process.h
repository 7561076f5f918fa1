// The chassis server with its VXI-11 service on loopback and its portmapper on a free port of its own
// (kq7120-chassis --vxi11 --portmapper-port 0), and the ports it tells in its log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chassis_server_process.h"

namespace kqvisatest {

class Vxi11ServerProcess {
public:
    // `extra`: more options for the server. Waits until the server has told its ports (ready()).
    explicit Vxi11ServerProcess(std::vector<std::string> extra = {});

    bool ready() const { return core != 0 && portmapper != 0; }
    std::string log() const;
    ChassisServerProcess& process() { return process_; }

    std::uint16_t core = 0;
    std::uint16_t abort = 0;
    std::uint16_t portmapper = 0;

private:
    std::string log_;
    ChassisServerProcess process_;
};

// Sets KQ7120_VISA_PORTMAPPER_PORT to the server's portmapper for the life of the object.
class UseVxi11Portmapper {
public:
    explicit UseVxi11Portmapper(std::uint16_t port);
    ~UseVxi11Portmapper();
    UseVxi11Portmapper(const UseVxi11Portmapper&) = delete;
    UseVxi11Portmapper& operator=(const UseVxi11Portmapper&) = delete;
};

}  // namespace kqvisatest
