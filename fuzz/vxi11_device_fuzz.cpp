// The chassis server's VXI-11 device, without sockets: the input is what clients send, cut into
// records as the server cuts them; each call goes to the core or abort procedures over a fresh
// default chassis. A call's xid says which of two connections sent it and how much time passes
// after it, so waits for locks, replies and FIFO room start, end and get aborted. Every answer must
// be an RPC reply, and the links never exceed their limit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "chassis_service.h"
#include "kqsim/chassis_config.h"
#include "kqsim/mainframe.h"
#include "vxi11/programs.h"
#include "vxi11/record_marking.h"
#include "vxi11/rpc.h"
#include "vxi11_device.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

class CheckedReplies : public kqsim::Vxi11Replies {
public:
    void reply(kqsim::Vxi11Connection, std::vector<std::uint8_t> message) override {
        check(vxi11::decodeReply(message).ok());
    }
    void serviceRequest(kqsim::Vxi11Connection, std::span<const std::uint8_t> handle) override {
        check(handle.size() <= vxi11::kMaxSrqHandle);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Clock = kqsim::Vxi11Device::Clock;
    const auto mainframe = std::make_shared<kqsim::Mainframe>(kqsim::defaultChassis());
    kqsim::ChassisService service(mainframe);
    CheckedReplies replies;
    kqsim::Vxi11Device device(service, mainframe, replies);
    Clock::time_point now{};
    vxi11::RecordDecoder records(vxi11::kMaxCallHeaderSize + 64 + kqsim::Vxi11Device::kMaxRecvSize);
    std::span<const std::uint8_t> input(data, size);
    while (!input.empty()) {
        const auto progress = records.feed(input);
        input = input.subspan(progress.used);
        if (progress.status != vxi11::RecordStatus::complete) break;
        const std::vector<std::uint8_t> record = records.takeRecord();
        const auto call = vxi11::decodeCall(record);
        if (!call.ok()) continue;
        const vxi11::CallHeader& header = call.value.header;
        const kqsim::Vxi11Connection connection = 1 + (header.xid & 1);
        if (header.prog == vxi11::kDeviceAsyncProgram) {
            device.abortCall(connection, header.xid, call.value.arguments, now);
        } else {
            device.coreCall(connection, header.xid, static_cast<vxi11::CoreProcedure>(header.proc),
                            call.value.arguments, now);
        }
        check(device.linkCount() <= kqsim::Vxi11Device::kMaxLinks);
        now += std::chrono::milliseconds((header.xid >> 8) & 0xFFF);
        device.advance(now);
        if ((header.xid & 0x80) != 0) device.connectionClosed(connection);
    }
    // Every wait ends by its time: each jump outlasts the longest timeout, and ends the calls in
    // progress; the next ones then start.
    for (std::size_t jumps = 0; device.unanswered(1) + device.unanswered(2) > 0; ++jumps) {
        check(jumps <= size);
        now += std::chrono::hours(24 * 50);
        device.advance(now);
    }
    device.connectionClosed(1);
    device.connectionClosed(2);
    check(device.linkCount() == 0);
    return 0;
}
