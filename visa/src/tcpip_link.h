// A session's link to an instrument on the network over VXI-11: the core channel carries its
// operations, the abort channel viTerminate, the interrupt channel its service requests. Registers go
// through the chassis server's register commands (device_docmd); a device without them gives
// VI_ERROR_NSUP_OPER. Locks are the device's one exclusive lock per link, nested here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host_address.h"
#include "interrupt_channel.h"
#include "kqsim/module_link.h"
#include "rpc_connection.h"
#include "tcpip_resource_name.h"
#include "vxi11/chassis_commands.h"
#include "vxi11/device_messages.h"
#include "vxi11/programs.h"

namespace kqvisa {

// What one device_read gave.
struct TcpipReadResult {
    std::size_t count = 0;
    bool end = false;       // the message ended with the last byte
    bool termChar = false;  // the last byte was the termination character
};

class TcpipLink : public kqsim::ModuleLink {
public:
    // Looks the host up, asks its portmapper for the core port and creates the link, each step
    // bounded by `deadline`. Throws VisaError(VI_ERROR_RSRC_NFOUND) for an unknown host or device,
    // kqsim::ChassisTimeout when the host does not answer in time, as RpcConnection otherwise.
    TcpipLink(const TcpipName& name, const kqsim::Deadline& deadline);
    // Destroys the link (waiting a moment for the device to say so), then closes the channels.
    ~TcpipLink() override;

    const HostAddress& hostAddress() const { return host_; }
    // The host's address as text ("127.0.0.1", "::1").
    std::string hostAddressText() const;
    std::uint32_t maxRecvSize() const { return maxRecvSize_; }

    // The device's modules, when it is a chassis server that lists them; nothing otherwise.
    std::optional<std::vector<vxi11::ChassisModule>> listModules(const kqsim::Deadline& deadline);

    // One device_read of at most `max` bytes, stopping after `termChar` when one is given.
    TcpipReadResult read(char* into, std::size_t max, std::optional<char> termChar,
                         const kqsim::Deadline& deadline);
    void trigger(const kqsim::Deadline& deadline);
    // Ends the call the link has in progress (device_abort on the abort channel); the call returns
    // VI_ERROR_ABORT. Needs no session lock: it is made while another thread waits in a call.
    void abort(const kqsim::Deadline& deadline);

    // Service requests reach the session through an interrupt channel opened on the first enable.
    void enableServiceRequests(const kqsim::Deadline& deadline);
    void disableServiceRequests(const kqsim::Deadline& deadline);
    bool serviceRequestsEnabled() const { return srqEnabled_; }
    bool takeServiceRequest(const kqsim::Deadline& deadline);
    void discardServiceRequests();

    // kqsim::ModuleLink
    const void* moduleKey() const override { return this; }
    void admit(const kqsim::Deadline&) override {}
    void writeMessage(std::string_view bytes, bool end, const kqsim::Deadline& deadline) override;
    bool replyPending(const kqsim::Deadline& deadline) override;
    kqsim::ReplyChunk readReply(char* into, std::size_t max, std::optional<char> stopAfter,
                                const kqsim::Deadline& deadline) override;
    void deviceClear(const kqsim::Deadline& deadline) override;
    std::uint8_t statusByte(const kqsim::Deadline& deadline) override;
    std::uint16_t readRegister(std::uint16_t offset, const kqsim::Deadline& deadline) override;
    void writeRegister(std::uint16_t offset, std::uint16_t value, const kqsim::Deadline& deadline) override;
    std::size_t writeRegisterBlock(std::uint16_t offset, const std::uint16_t* words, std::size_t count,
                                   bool increment, const kqsim::Deadline& deadline) override;
    void readRegisterBlock(std::uint16_t offset, std::uint16_t* into, std::size_t count, bool increment,
                           const kqsim::Deadline& deadline) override;
    std::optional<std::chrono::nanoseconds> timeUntilRoom(std::uint16_t, std::size_t,
                                                          const kqsim::Deadline&) override {
        return std::nullopt;
    }
    kqsim::LockGrant lock(kqsim::LockType type, std::string_view key,
                          const kqsim::Deadline& deadline) override;
    kqsim::LockOutcome unlock(const kqsim::Deadline& deadline) override;
    kqsim::LockType lockState(const kqsim::Deadline& deadline) override;

private:
    template <class Result, class Arguments>
    Result coreCall(vxi11::CoreProcedure procedure, const Arguments& arguments,
                    const kqsim::Deadline& deadline);
    vxi11::Device_DocmdResp docmd(vxi11::ChassisCommand command, std::vector<std::uint8_t> data,
                                  const kqsim::Deadline& deadline);

    HostAddress host_;
    std::unique_ptr<RpcConnection> core_;
    std::int32_t lid_ = 0;
    std::uint16_t abortPort_ = 0;
    std::uint32_t maxRecvSize_ = 0;

    std::mutex abortMutex_;
    std::unique_ptr<RpcConnection> abort_;  // opened on the first viTerminate

    std::unique_ptr<InterruptChannel> interrupts_;
    std::atomic<bool> srqEnabled_{false};
    std::atomic<unsigned> locks_{0};  // device_lock is taken once; the nesting is counted here
};

// The core channel's port on `host`: the portmapper's answer (port 111, or the one
// KQ7120_VISA_PORTMAPPER_PORT names). Throws as TcpipLink's constructor.
std::uint16_t lookUpCorePort(const HostAddress& host, const kqsim::Deadline& deadline);

}  // namespace kqvisa
