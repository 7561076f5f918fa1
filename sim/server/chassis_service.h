// What the chassis server does with its programs' requests, apart from their sockets: the served
// modules, whose reply is whose, and the modules' locks. Each program (one connection) is a lock
// owner of its own. A reply stays with the program whose query made it: when another program talks
// to the module first, the unread reply is set aside for its owner.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "chassis_protocol.h"
#include "kqsim/mainframe.h"
#include "kqsim/module_lock.h"
#include "kqsim/pending_reply.h"

namespace kqsim {

class ChassisService {
public:
    using ProgramId = std::uint64_t;

    struct Outcome {
        enum class Kind {
            Answer,  // send `type` with `payload`
            Wait,    // another program's lock keeps the module: nothing was done (see handle)
            Refuse,  // garbage: answer Error with `payload` and close the connection
        } kind = Kind::Answer;
        protocol::MessageType type = protocol::MessageType::Ok;
        std::vector<char> payload;
        std::optional<std::chrono::milliseconds> wait;  // Wait: how long the program waits, nothing for ever
    };

    explicit ChassisService(std::shared_ptr<Mainframe> mainframe);

    void addProgram(ProgramId program);
    // The program has gone: its half message is cleared from the module, its unread reply dropped
    // and its locks released.
    void removeProgram(ProgramId program);

    // Carries out one request of `program`. Wait leaves everything as it was: the same request is
    // handed again after another program's lock may have gone, and with `waitOver` once the
    // program's wait has passed, which answers it Locked (a Lock request: Ok with Busy).
    // `sharedMemory` is the memory the program shares for block moves (empty: none); a move naming
    // a part outside it is refused.
    Outcome handle(ProgramId program, protocol::MessageType type, std::string_view payload, bool waitOver,
                   std::span<std::byte> sharedMemory = {});

    // For another front end of the chassis process (the VXI-11 server), whose programs are added
    // the same way: whether no other program's lock keeps the program off the module, and whether
    // a reply of the program's waits there. Neither changes anything.
    bool admits(ProgramId program, std::size_t moduleIndex) const;
    bool replyWaiting(ProgramId program, std::size_t moduleIndex) const;

private:
    struct Program {
        LockOwner owner = 0;
        std::vector<PendingReply> setAside;  // per module: replies moved out for this program
        std::vector<char> messageOpen;       // per module: bytes written without END yet
    };
    struct ServedModule {
        std::shared_ptr<Instrument> instrument;
        std::shared_ptr<ModuleLock> lock;
        ProgramId replyOwner = 0;  // program whose reply the module holds, 0 for none
    };

    std::vector<char> hello() const;
    Outcome handleOnModule(ProgramId program, Program& state, protocol::MessageType type, std::size_t index,
                           protocol::PayloadReader& request, std::span<std::byte> sharedMemory);
    Outcome lockRequest(Program& state, ServedModule& served, protocol::PayloadReader& request,
                        std::uint32_t waitMilliseconds, bool mayWait);
    void setAsideFor(std::size_t moduleIndex, ProgramId requester);

    std::shared_ptr<Mainframe> mainframe_;
    std::vector<ServedModule> modules_;
    std::map<ProgramId, Program> programs_;
    std::vector<std::uint16_t> blockWords_;  // reused for block writes
    std::vector<char> readBuffer_;           // reused for reads
};

}  // namespace kqsim
