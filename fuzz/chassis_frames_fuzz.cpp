// The chassis server's frame decoder and request handling, without sockets: the input is the byte
// stream programs send, cut into frames as the server cuts it and handed to the server's requests
// over a fresh default chassis. A frame's sequence number says which of two programs sent it, so
// replies set aside, half messages and locks of both meet. A request that would wait for the other
// program's lock is handed again with its wait over, as the server does at the deadline.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "chassis_protocol.h"
#include "chassis_service.h"
#include "kqsim/chassis_config.h"
#include "kqsim/mainframe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kqsim::ChassisService;
    using kqsim::protocol::FrameCut;
    ChassisService service(std::make_shared<kqsim::Mainframe>(kqsim::defaultChassis()));
    service.addProgram(1);
    service.addProgram(2);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const FrameCut cut = kqsim::protocol::cutFrame(input);
        if (cut.kind != FrameCut::Kind::Whole) break;
        input.remove_prefix(cut.size);
        const ChassisService::ProgramId program = 1 + (cut.header.sequence & 1);
        const auto type = static_cast<kqsim::protocol::MessageType>(cut.header.type);
        ChassisService::Outcome outcome = service.handle(program, type, cut.payload, false);
        if (outcome.kind == ChassisService::Outcome::Kind::Wait)
            outcome = service.handle(program, type, cut.payload, true);
        if (outcome.kind == ChassisService::Outcome::Kind::Refuse) {
            // The server closes that program's connection; it may come back.
            service.removeProgram(program);
            service.addProgram(program);
        }
    }
    service.removeProgram(1);
    service.removeProgram(2);
    return 0;
}
