// Register-based operations on a module's A16 device registers: single accesses, block moves and
// the mapped window.
#include <cstdint>

#include "api_call.h"
#include "export.h"
#include "fault_plan.h"
#include "transfer_wait.h"

using namespace kqvisa;

namespace {

// The word a failed viPeek16 leaves in the caller's value.
constexpr ViUInt16 kBusErrorWord = 0xFFFF;

// Checks an access of `words` 16-bit words starting at `offset`, each at the next address when
// `increment`, else all at the same one.
ViStatus checkRegisterAccess(ViUInt16 space, ViBusAddress offset, ViBusSize words, bool increment) {
    // Checks run in this order, so an access that is both odd and out of range reports the bad
    // offset. Offsets count bytes of the A16 register block and each word takes two.
    if (space != VI_A16_SPACE) return VI_ERROR_INV_SPACE;
    if (offset >= kRegisterBlockSize) return VI_ERROR_INV_OFFSET;
    if (offset % 2 != 0) return VI_ERROR_NSUP_ALIGN_OFFSET;
    // Only an incrementing access must fit the rest of the block; a non-incrementing one hits one
    // register any number of times. Example: at offset kRegisterBlockSize - 4, two words fit and
    // three give VI_ERROR_INV_LENGTH.
    if (increment && words > (kRegisterBlockSize - offset) / 2) return VI_ERROR_INV_LENGTH;
    return VI_SUCCESS;
}

std::uint16_t registerAt(ViBusAddress offset, ViBusSize word, bool increment) {
    // Example: offset 0x20 and word 3 give 0x26 when incrementing and 0x20 otherwise.
    return static_cast<std::uint16_t>(offset + (increment ? 2 * word : 0));
}

// The register a mapped address stands for, or nothing when it lies outside the window.
std::optional<std::uint16_t> mappedRegister(const MappedWindow& window, ViAddr address) {
    // Mapped addresses are positions within the window's addressTarget buffer, compared as
    // integers and never dereferenced here.
    const auto base = reinterpret_cast<std::uintptr_t>(window.addressTarget.data());
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    // The address must lie in the window with a whole word before its end. Example: in a 4-byte
    // window, base + 2 passes and base + 3 fails because one byte remains.
    if (at < base || at - base >= window.size || window.size - (at - base) < 2) return std::nullopt;
    const ViBusAddress offset = window.offset + (at - base);
    // viMapAddress accepts an odd window offset, so the bus offset is checked again here.
    if (offset % 2 != 0) return std::nullopt;
    return static_cast<std::uint16_t>(offset);
}

// The frame both block moves share: the checks in the order a caller sees their errors, then
// `transfer(session, increment, record)` with the session's mutex held. `incrementAttribute` says
// whether the move walks the registers or stays on one (a FIFO port).
template <class Transfer>
ViStatus blockMove(Op op, ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                   const ViUInt16* buf16, ViAttr incrementAttribute, Transfer&& transfer) {
    // Each check comes before the session mutex except the access check, which needs the increment
    // attribute read under that mutex.
    return tracedCall(op, vi, [&](TraceRecord& record) -> ViStatus {
        record.space = space;
        record.offset = offset;
        const auto session = sessionTable().instrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        // A null buffer is accepted for an empty move, since no word is read from or written to
        // it.
        if (buf16 == nullptr && length > 0) return VI_ERROR_USER_BUF;
        // A failure that takeFailure supplies for this operation is returned before the session is
        // locked or the module touched.
        if (const auto failure = takeFailure(op)) return *failure;
        std::lock_guard lock(session->mutex);
        // The attribute value 1 makes the move walk the registers; any other value keeps it on one
        // register.
        const bool increment = session->settings.get(incrementAttribute) == 1;
        if (const ViStatus status = checkRegisterAccess(space, offset, length, increment);
            status != VI_SUCCESS) {
            return status;
        }
        // The transfer runs with the session mutex still held, so no other call on this session
        // interleaves with the move.
        return transfer(*session, increment, record);
    });
}

}  // namespace

extern "C" {

KQ_VISA_EXPORT ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt16 val16) {
    return tracedCall(Op::In16, vi, [&](TraceRecord& record) -> ViStatus {
        record.space = space;
        record.offset = offset;
        const auto session = sessionTable().instrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        if (val16 == nullptr) return VI_ERROR_USER_BUF;
        if (const auto failure = takeFailure(Op::In16)) return *failure;
        // One word is checked as an incrementing access, so the offset must leave two bytes before
        // the block's end.
        if (const ViStatus status = checkRegisterAccess(space, offset, 1, true); status != VI_SUCCESS)
            return status;
        // The checks read no session state and so come before the mutex; the port then serialises
        // this access against other sessions on the same module.
        std::lock_guard lock(session->mutex);
        *val16 = session->port->readRegister(*session->link, static_cast<std::uint16_t>(offset),
                                             operationDeadline(*session));
        record.value = *val16;
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt16 val16) {
    return tracedCall(Op::Out16, vi, [&](TraceRecord& record) -> ViStatus {
        record.space = space;
        record.offset = offset;
        record.value = val16;
        const auto session = sessionTable().instrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        if (const auto failure = takeFailure(Op::Out16)) return *failure;
        if (const ViStatus status = checkRegisterAccess(space, offset, 1, true); status != VI_SUCCESS)
            return status;
        std::lock_guard lock(session->mutex);
        session->port->writeRegister(*session->link, static_cast<std::uint16_t>(offset), val16,
                                     operationDeadline(*session));
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt8 val8) {
    // The session is only checked to exist and no module is reached; after the buffer check and
    // any planned failure the result is VI_ERROR_NSUP_WIDTH.
    return tracedCall(Op::In8, vi, [&](TraceRecord& record) -> ViStatus {
        record.space = space;
        record.offset = offset;
        if (!sessionTable().instrument(vi)) return VI_ERROR_INV_OBJECT;
        if (val8 == nullptr) return VI_ERROR_USER_BUF;
        if (const auto failure = takeFailure(Op::In8)) return *failure;
        // The modules decode 16-bit accesses only.
        return VI_ERROR_NSUP_WIDTH;
    });
}

KQ_VISA_EXPORT ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 val8) {
    return tracedCall(Op::Out8, vi, [&](TraceRecord& record) -> ViStatus {
        record.space = space;
        record.offset = offset;
        record.value = val8;
        if (!sessionTable().instrument(vi)) return VI_ERROR_INV_OBJECT;
        if (const auto failure = takeFailure(Op::Out8)) return *failure;
        return VI_ERROR_NSUP_WIDTH;
    });
}

KQ_VISA_EXPORT ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                                    ViAUInt16 buf16) {
    // Writes in as many rounds as the destination needs: each round offers the words not yet moved
    // and advances by what the port reports it took.
    const auto writeWords = [&](InstrumentSession& session, bool increment, TraceRecord& record) -> ViStatus {
        // One TransferWait, built from the session's timeout value and closed flag, serves the
        // whole move and is consulted only after rounds that took no words.
        TransferWait wait(static_cast<ViUInt32>(session.settings.get(VI_ATTR_TMO_VALUE)), session.closed);
        const kqsim::Deadline deadline = operationDeadline(session);
        ViBusSize moved = 0;
        while (moved < length) {
            // In a walking move each round starts at the register after the last word taken;
            // otherwise every round writes the same register.
            const std::size_t taken =
                session.port->writeRegisterBlock(*session.link, registerAt(offset, moved, increment),
                                                 buf16 + moved, length - moved, increment, deadline);
            // Only the words taken are traced, so a move that ends early records exactly what
            // reached the module.
            if (traceRecording())
                record.words.insert(record.words.end(), buf16 + moved, buf16 + moved + taken);
            moved += taken;
            // A round that took nothing asks when room for the rest is expected and waits; a
            // status other than success ends the move, with the earlier words already written. A
            // round that took some words loops straight on.
            if (taken == 0 && moved < length) {
                const auto roomIn =
                    session.port->timeUntilRoom(*session.link, registerAt(offset, moved, increment),
                                                static_cast<std::size_t>(length - moved), deadline);
                if (const ViStatus status = wait.beforeRetry(roomIn); status != VI_SUCCESS) return status;
            }
        }
        return VI_SUCCESS;
    };
    return blockMove(Op::MoveOut16, vi, space, offset, length, buf16, VI_ATTR_DEST_INCREMENT, writeWords);
}

KQ_VISA_EXPORT ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset, ViBusSize length,
                                   ViAUInt16 buf16) {
    const auto readWords = [&](InstrumentSession& session, bool increment, TraceRecord& record) -> ViStatus {
        // One request for the block, however many words, on a chassis server.
        session.port->readRegisterBlock(*session.link, static_cast<std::uint16_t>(offset), buf16,
                                        static_cast<std::size_t>(length), increment,
                                        operationDeadline(session));
        // The trace copies the whole buffer as filled.
        if (traceRecording()) record.words.assign(buf16, buf16 + length);
        return VI_SUCCESS;
    };
    return blockMove(Op::MoveIn16, vi, space, offset, length, buf16, VI_ATTR_SRC_INCREMENT, readWords);
}

// The window is reached through viPeek16/viPoke16 only (VI_ATTR_WIN_ACCESS is VI_USE_OPERS); the
// suggested address and the access flag are hints this library does without.
KQ_VISA_EXPORT ViStatus viMapAddress(ViSession vi, ViUInt16 mapSpace, ViBusAddress mapOffset,
                                     ViBusSize mapSize, ViBoolean, ViAddr, ViPAddr address) {
    return tracedCall(Op::MapAddress, vi, [&](TraceRecord& record) -> ViStatus {
        record.space = mapSpace;
        record.offset = mapOffset;
        record.value = mapSize;
        const auto session = sessionTable().instrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        if (address == nullptr) return VI_ERROR_USER_BUF;
        if (const auto failure = takeFailure(Op::MapAddress)) return *failure;
        std::lock_guard lock(session->mutex);
        // One window per session: a second map before viUnmapAddress gives VI_ERROR_WINDOW_MAPPED,
        // checked ahead of the arguments.
        if (session->window) return VI_ERROR_WINDOW_MAPPED;
        if (mapSpace != VI_A16_SPACE) return VI_ERROR_INV_SPACE;
        if (mapOffset >= kRegisterBlockSize) return VI_ERROR_INV_OFFSET;
        // The window must be non-empty and end within the register block. Example: mapOffset
        // kRegisterBlockSize - 8 allows a size of at most 8.
        if (mapSize == 0 || mapSize > kRegisterBlockSize - mapOffset) return VI_ERROR_INV_SIZE;
        // The window owns addressTarget, whose address the caller gets; after unmapping, peeks and
        // pokes give VI_ERROR_WINDOW_NMAPPED instead of decoding it.
        session->window = std::make_unique<MappedWindow>();
        session->window->offset = mapOffset;
        session->window->size = mapSize;
        *address = session->window->addressTarget.data();
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT ViStatus viUnmapAddress(ViSession vi) {
    return tracedCall(Op::UnmapAddress, vi, [&](TraceRecord&) -> ViStatus {
        const auto session = sessionTable().instrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        if (const auto failure = takeFailure(Op::UnmapAddress)) return *failure;
        std::lock_guard lock(session->mutex);
        if (!session->window) return VI_ERROR_WINDOW_NMAPPED;
        // Unmapping frees the window, so a later viMapAddress may map a new one.
        session->window.reset();
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT void viPeek16(ViSession vi, ViAddr address, ViPUInt16 val16) {
    // viPeek16 returns nothing, so its status reaches only the trace record; the caller sees a
    // failure only as the bus-error word.
    tracedCall(Op::Peek16, vi, [&](TraceRecord& record) -> ViStatus {
        const auto session = sessionTable().instrument(vi);
        if (val16 == nullptr) return VI_ERROR_USER_BUF;
        *val16 = kBusErrorWord;
        record.value = kBusErrorWord;
        if (!session) return VI_ERROR_INV_OBJECT;
        if (const auto failure = takeFailure(Op::Peek16)) return *failure;
        std::lock_guard lock(session->mutex);
        if (!session->window) return VI_ERROR_WINDOW_NMAPPED;
        const auto offset = mappedRegister(*session->window, address);
        // An address outside the window, or one naming an odd bus offset, is refused before the
        // module is asked.
        if (!offset) return VI_ERROR_INV_OFFSET;
        record.space = VI_A16_SPACE;
        record.offset = *offset;
        *val16 = session->port->readRegister(*session->link, *offset, operationDeadline(*session));
        record.value = *val16;
        return VI_SUCCESS;
    });
}

KQ_VISA_EXPORT void viPoke16(ViSession vi, ViAddr address, ViUInt16 val16) {
    // As with viPeek16 the status is only traced; a poke that fails returns before the module is
    // written.
    tracedCall(Op::Poke16, vi, [&](TraceRecord& record) -> ViStatus {
        record.value = val16;
        const auto session = sessionTable().instrument(vi);
        if (!session) return VI_ERROR_INV_OBJECT;
        if (const auto failure = takeFailure(Op::Poke16)) return *failure;
        std::lock_guard lock(session->mutex);
        if (!session->window) return VI_ERROR_WINDOW_NMAPPED;
        const auto offset = mappedRegister(*session->window, address);
        if (!offset) return VI_ERROR_INV_OFFSET;
        record.space = VI_A16_SPACE;
        record.offset = *offset;
        session->port->writeRegister(*session->link, *offset, val16, operationDeadline(*session));
        return VI_SUCCESS;
    });
}

}  // extern "C"
