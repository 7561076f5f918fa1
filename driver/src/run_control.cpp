// Starting and stopping the waveform generator, and the FIFO's status word.
#include <array>
#include <string_view>

#include "c_boundary.h"
#include "kq7120.h"
#include "register_map.h"
#include "status_check.h"
#include "transport.h"
#include "visa_binding.h"

namespace kq7120 {
namespace {

// Indexed by kq7120_INITIATE, kq7120_ABORT.
constexpr std::array<std::string_view, 2> kRunCommands = {"INIT", "ABOR"};

// The channels' scan mode (ARB or FIFO) decides what the module starts, so both controls are one.
ViStatus runCommand(ViSession instHndl, ViUInt16 command) {
    if (command >= kRunCommands.size()) return VI_ERROR_PARAMETER2;
    return commandWithCheck(instHndl, kRunCommands[command]);
}

}  // namespace
}  // namespace kq7120

using namespace kq7120;

ViStatus kq7120_commandArb(ViSession instHndl, ViUInt16 command) {
    return guardedCall([&] { return runCommand(instHndl, command); });
}

ViStatus kq7120_commandFifo(ViSession instHndl, ViUInt16 command) {
    return guardedCall([&] { return runCommand(instHndl, command); });
}

ViStatus kq7120_GetFifoStatus(ViSession instHndl, ViUInt16* fifoStatus) {
    return guardedCall([&]() -> ViStatus {
        if (const ViStatus status = kq7120_invalidSession(instHndl); failed(status)) return status;
        if (!fifoStatus) return VI_ERROR_PARAMETER2;
        // One 16-bit read of the status register, as a peek through a mapped window would make, but
        // with a status: a peek cannot report a failed read, and its word would pass for the FIFO's.
        ViUInt16 word = 0;
        if (const ViStatus status = visa::in16(instHndl, VI_A16_SPACE, registers::kSegmentFifo, &word);
            failed(status))
            return status;
        *fifoStatus = word;
        return VI_SUCCESS;
    });
}
