// One TCP connection to an ONC RPC server (a VXI-11 device's core or abort channel, a portmapper),
// making calls one at a time, each bounded by its deadline. A reply that comes after its call gave up
// is recognised by its xid and dropped when the next call reads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "host_address.h"
#include "kqsim/deadline.h"
#include "kqsim/ready_wait.h"
#include "vxi11/record_marking.h"
#include "vxi11/rpc.h"
#include "vxi11/xdr.h"

namespace kqvisa {

class RpcConnection {
public:
    // Connected to `address`, or throws: VisaError(VI_ERROR_RSRC_NFOUND) when nobody listens there,
    // kqsim::ChassisTimeout when the connection is not made by `deadline`.
    RpcConnection(const HostAddress& address, const kqsim::Deadline& deadline);
    ~RpcConnection();
    RpcConnection(const RpcConnection&) = delete;
    RpcConnection& operator=(const RpcConnection&) = delete;

    // Calls procedure `procedure` of `program` and decodes its result. Throws kqsim::ChassisTimeout
    // when no reply comes by `deadline` (the connection stays usable), kqsim::ChassisConnectionLost
    // when the peer has gone or sent what is no reply (and on every later call), VisaError
    // (VI_ERROR_NSUP_OPER) when the peer has no such procedure, VisaError (VI_ERROR_IO) for another
    // refusal or a result that does not decode.
    template <class Result, class Arguments>
    Result call(std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                const Arguments& arguments, const kqsim::Deadline& deadline) {
        vxi11::CallHeader header;
        header.prog = program;
        header.vers = version;
        header.proc = procedure;
        std::lock_guard lock(mutex_);
        header.xid = nextXid();
        exchange(vxi11::encodeRecord(vxi11::encodeCall(header, arguments)), header.xid, deadline);
        const auto result = vxi11::decode<Result>(std::span(resultBytes()));
        if (!result.ok()) throwGarbled();
        return result.value;
    }

    // The address of this end of the connection (for the interrupt channel's listening socket).
    HostAddress localAddress() const;
    // Closes the connection at once; later calls give kqsim::ChassisConnectionLost.
    void shutDown();

private:
    std::uint32_t nextXid();
    // Sends the call and reads records until the reply of `xid`; its result bytes are kept.
    void exchange(const std::vector<std::uint8_t>& call, std::uint32_t xid, const kqsim::Deadline& deadline);
    void sendAll(std::span<const std::uint8_t> bytes, const kqsim::Deadline& deadline);
    std::vector<std::uint8_t> receiveRecord(const kqsim::Deadline& deadline);
    const std::vector<std::uint8_t>& resultBytes() const { return result_; }
    [[noreturn]] void throwLost(const char* why);
    [[noreturn]] static void throwGarbled();

    std::mutex mutex_;
    int socket_ = -1;
    bool lost_ = false;
    std::uint32_t xid_ = 0;
    vxi11::RecordDecoder records_;
    std::vector<std::uint8_t> received_;  // bytes read but not yet fed to the decoder
    std::size_t receivedUsed_ = 0;
    std::vector<std::uint8_t> result_;
    kqsim::ReadyWait socketWait_;
};

}  // namespace kqvisa
