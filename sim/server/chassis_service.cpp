/*
 * Carries out each program's requests on the mainframe's modules and keeps track of whose reply
 * each module holds. handle looks up the program, answers Hello and ChassisTime without a module,
 * then reads the module index and wait time, checks the module's lock before anything changes, and
 * passes Lock to lockRequest and everything else to handleOnModule. Before another program touches
 * a module, setAsideFor drains the reply the module holds into its owner's per-module
 * PendingReply, and that owner's next Read is served from there. A program must be added with
 * addProgram before its requests are handled. blockWords_ and readBuffer_ are scratch space shared
 * by every request.
 */
#include "chassis_service.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "kqsim/kq_module.h"
#include "kqsim/sim_clock.h"
#include "output_trace.h"
#include "shared_memory.h"

namespace kqsim {

namespace {

using protocol::MessageType;
using protocol::PayloadReader;
using protocol::PayloadWriter;
using Outcome = ChassisService::Outcome;

// The IEEE 488.2 status byte's message-available bit.
constexpr std::uint8_t kMessageAvailable = 0x10;

// Maps the module kind to its wire byte 0, 1 or 2; the final return gives a value outside the
// listed enumerators the Foreign code.
std::uint8_t kindCode(ModuleKind kind) {
    switch (kind) {
        case ModuleKind::KQ7120:
            return 0;
        case ModuleKind::KQ7110:
            return 1;
        case ModuleKind::Foreign:
            return 2;
    }
    return 2;
}

// Reads the module's pending reply in 4096-byte pieces until nothing is pending, a piece comes
// back empty or a piece carries END. A 10000-byte reply takes three reads of 4096, 4096 and 1808
// bytes. The result is empty when nothing was pending.
std::string drainReply(Instrument& instrument) {
    std::string text;
    std::array<char, 4096> chunk;
    while (instrument.replyPending()) {
        const ReplyChunk piece = instrument.readReply(chunk.data(), chunk.size());
        if (piece.count == 0) break;
        text.append(chunk.data(), piece.count);
        if (piece.end) break;
    }
    return text;
}

// The requests another program's lock holds off; the rest only read what a lock does not protect.
bool heldOffByLocks(MessageType type) {
    switch (type) {
        case MessageType::Write:
        case MessageType::Read:
        case MessageType::DeviceClear:
        case MessageType::StatusByte:
        case MessageType::ReadRegister:
        case MessageType::WriteRegister:
        case MessageType::WriteBlock:
        case MessageType::ReadBlock:
        case MessageType::WriteBlockShared:
        case MessageType::ReadBlockShared:
            return true;
        default:
            return false;
    }
}

// Register reads into `into`, each at the next register when `increment`.
void readRegisters(Instrument& instrument, std::uint16_t offset, std::span<std::uint16_t> into,
                   bool increment) {
    // With increment, word k reads offset + 2k: three words from 0x20 read 0x20, 0x22 and 0x24.
    // Without it, all three read 0x20. The cast wraps the offset at 16 bits.
    for (std::size_t word = 0; word < into.size(); ++word)
        into[word] = instrument.readRegister(static_cast<std::uint16_t>(offset + (increment ? 2 * word : 0)));
}

// The module's channel count, then the traces of channels from `first` on (at most `channels`, each
// cut to mostPoints): as many whole channels as fit in a frame.
std::vector<char> tracesAnswer(const KqModule& module, int first, int channels, const TraceWindow& window,
                               int mostPoints) {
    // The longest trace fits in a frame on its own, so each answer gives at least one channel.
    static_assert(3 * sizeof(std::int32_t) + (2 * kMostTraceColumns + 3) * 2 * sizeof(double) <=
                  protocol::kMaxPayload);
    // Computed in 64 bits so first + channels - 1 cannot overflow int. With first 3, channels 4
    // and a 4-channel module, last = min(6, 4) = 4, giving channels 3 and 4. When first is past
    // the channel count, the loop gives nothing.
    const int last = static_cast<int>(
        std::min<std::int64_t>(static_cast<std::int64_t>(first) + channels - 1, module.channelCount()));
    std::vector<std::vector<TracePoint>> traces;
    // The two header int32s, the channel count and the trace count, come first. Each channel then
    // adds an int32 point count and two doubles per point.
    std::size_t size = 2 * sizeof(std::int32_t);
    for (int channel = first; channel <= last; ++channel) {
        std::vector<TracePoint> points = heldTrace(module.recentOutput(channel), window);
        points.resize(std::min(points.size(), static_cast<std::size_t>(mostPoints)));
        size += sizeof(std::int32_t) + points.size() * 2 * sizeof(double);
        // A trace that would overflow the frame ends the loop, unless it is the first. The
        // static_assert guarantees the first fits, and the answer's trace count tells how many
        // channels were given.
        if (!traces.empty() && size > protocol::kMaxPayload) break;
        traces.push_back(std::move(points));
    }
    PayloadWriter payload;
    // Each trace is written as its point count, then all its seconds, then all its volts.
    payload.put<std::int32_t>(module.channelCount()).put(static_cast<std::int32_t>(traces.size()));
    for (const std::vector<TracePoint>& points : traces) {
        payload.put(static_cast<std::int32_t>(points.size()));
        for (const TracePoint& point : points) payload.put(point.seconds);
        for (const TracePoint& point : points) payload.put(point.volts);
    }
    return payload.take();
}

// Each helper builds an Outcome with no wait set. refused's Refuse kind makes the server answer
// Error with the reason text and close the connection.
Outcome answered(std::vector<char> payload) {
    return {Outcome::Kind::Answer, MessageType::Ok, std::move(payload), {}};
}

Outcome refused(std::string_view reason) {
    return {Outcome::Kind::Refuse, MessageType::Error, PayloadWriter().putText(reason).take(), {}};
}

// kWaitForever leaves wait unset, which the header reads as waiting for ever.
Outcome waiting(std::uint32_t milliseconds) {
    Outcome outcome{Outcome::Kind::Wait, MessageType::Ok, {}, {}};
    if (milliseconds != protocol::kWaitForever) outcome.wait = std::chrono::milliseconds(milliseconds);
    return outcome;
}

}  // namespace

// Builds one ServedModule per mounted module, in the mainframe's order, so a request's module
// index is a position in mainframe_->modules(). No module starts with a reply owner.
ChassisService::ChassisService(std::shared_ptr<Mainframe> mainframe) : mainframe_(std::move(mainframe)) {
    for (const MountedModule& mounted : mainframe_->modules())
        modules_.push_back({mounted.instrument, mounted.lock, 0});
}

// Sizes the per-module vectors to the module count, so any index that passes handle's range check
// is valid in them. If the id is already present, std::map::emplace keeps the existing state and
// the new owner is dropped.
void ChassisService::addProgram(ProgramId program) {
    Program state;
    state.owner = newLockOwner();
    state.setAside.resize(modules_.size());
    state.messageOpen.resize(modules_.size(), 0);
    programs_.emplace(program, std::move(state));
}

// An unknown program is ignored. For a half-written message, another program's pending reply is
// set aside first, so the device clear does not destroy it. The lock is released on every module,
// whether or not the program holds it.
void ChassisService::removeProgram(ProgramId program) {
    const auto found = programs_.find(program);
    if (found == programs_.end()) return;
    for (std::size_t index = 0; index < modules_.size(); ++index) {
        ServedModule& served = modules_[index];
        if (found->second.messageOpen[index] != 0) {
            // Half a message of a program that went must not become the start of another's.
            setAsideFor(index, program);
            served.instrument->deviceClear();
            served.replyOwner = 0;
        }
        if (served.replyOwner == program) {
            // Nobody is left to read it; it must not reach the next program.
            drainReply(*served.instrument);
            served.replyOwner = 0;
        }
        served.lock->release(found->second.owner);
    }
    programs_.erase(found);
}

// The checks run before anything is changed, so a Wait outcome leaves the state as it was.
// Example: a Write with wait 500 on a module another program holds returns Wait for 500 ms. Handed
// again with waitOver true, it gets Locked. A wait of 0 answers Locked at once.
Outcome ChassisService::handle(ProgramId program, MessageType type, std::string_view payload, bool waitOver,
                               std::span<std::byte> sharedMemory) {
    const auto found = programs_.find(program);
    if (found == programs_.end()) return refused("a request of no program");
    if (type == MessageType::Hello) return answered(hello());
    if (type == MessageType::ChassisTime)
        return answered(PayloadWriter().put(secondsOf(SimClock::now())).take());
    PayloadReader request(payload);
    const auto index = request.get<std::uint16_t>();
    const auto waitMilliseconds = request.get<std::uint32_t>();
    if (!request.ok() || index >= modules_.size()) return refused("a request for no module");
    const bool mayWait = !waitOver && waitMilliseconds != 0;
    // Lock itself is not in heldOffByLocks; a busy lock is handled in lockRequest.
    if (heldOffByLocks(type) && !modules_[index].lock->admits(found->second.owner)) {
        if (mayWait) return waiting(waitMilliseconds);
        return {Outcome::Kind::Answer, MessageType::Locked, {}, {}};
    }
    if (type == MessageType::Lock)
        return lockRequest(found->second, modules_[index], request, waitMilliseconds, mayWait);
    Outcome outcome = handleOnModule(program, found->second, type, index, request, sharedMemory);
    // The module branches answer empty when their fields run short, and that empty answer is
    // turned into a refusal here. A Refuse or Wait outcome passes through unchanged.
    if (outcome.kind == Outcome::Kind::Answer && !request.ok()) return refused("a request cut short");
    return outcome;
}

// An unknown program or an index out of range gives false.
bool ChassisService::admits(ProgramId program, std::size_t moduleIndex) const {
    const auto found = programs_.find(program);
    return found != programs_.end() && moduleIndex < modules_.size() &&
           modules_[moduleIndex].lock->admits(found->second.owner);
}

// True when a reply was set aside for the program, or when the module's own pending reply is the
// program's.
bool ChassisService::replyWaiting(ProgramId program, std::size_t moduleIndex) const {
    const auto found = programs_.find(program);
    if (found == programs_.end() || moduleIndex >= modules_.size()) return false;
    return found->second.setAside[moduleIndex].pending() || modules_[moduleIndex].replyOwner == program;
}

// The payload is a byte (1 for GpibVxi, else 0) and a 16-bit module count. Then, for each module,
// its kind code, logical address, slot, interface number, manufacturer id, model code and
// identification model text, which is empty when the module has none.
std::vector<char> ChassisService::hello() const {
    PayloadWriter payload;
    payload.put<std::uint8_t>(mainframe_->interface() == Interface::GpibVxi ? 1 : 0);
    payload.put(static_cast<std::uint16_t>(mainframe_->modules().size()));
    for (const MountedModule& mounted : mainframe_->modules()) {
        payload.put(kindCode(mounted.config.kind))
            .put(mounted.config.logicalAddress)
            .put(mounted.config.slot)
            .put(mounted.config.interfaceNumber)
            .put(mounted.manufacturerId)
            .put(mounted.modelCode)
            .putText(mounted.config.idnModel.value_or(""));
    }
    return payload.take();
}

// The lock type byte and key text follow the index and wait. A type other than Exclusive or
// Shared, or a short payload, is refused. Busy becomes Wait only when waiting is allowed.
// Otherwise the answer carries the outcome byte and the granted key.
Outcome ChassisService::lockRequest(Program& state, ServedModule& served, PayloadReader& request,
                                    std::uint32_t waitMilliseconds, bool mayWait) {
    const auto type = static_cast<LockType>(request.get<std::uint8_t>());
    const std::string key = request.getText();
    if (!request.ok() || (type != LockType::Exclusive && type != LockType::Shared))
        return refused("a lock request of no known type");
    const LockGrant granted = served.lock->tryLock(state.owner, type, key);
    if (granted.outcome == LockOutcome::Busy && mayWait) return waiting(waitMilliseconds);
    return answered(
        PayloadWriter().put(static_cast<std::uint8_t>(granted.outcome)).putText(granted.key).take());
}

// Does nothing when no program owns the module's reply, or when the requester owns it. Otherwise
// it drains the reply into the owner's set-aside. An empty drain, or an owner no longer present,
// drops the text. The module is left with no reply owner either way.
void ChassisService::setAsideFor(std::size_t moduleIndex, ProgramId requester) {
    ServedModule& served = modules_[moduleIndex];
    if (served.replyOwner == 0 || served.replyOwner == requester) return;
    std::string reply = drainReply(*served.instrument);
    if (const auto owner = programs_.find(served.replyOwner); owner != programs_.end() && !reply.empty()) {
        owner->second.setAside[moduleIndex].set(std::move(reply));
    }
    served.replyOwner = 0;
}

Outcome ChassisService::handleOnModule(ProgramId program, Program& state, MessageType type, std::size_t index,
                                       PayloadReader& request, std::span<std::byte> sharedMemory) {
    ServedModule& served = modules_[index];
    Instrument& instrument = *served.instrument;
    PendingReply& setAside = state.setAside[index];
    PayloadWriter payload;
    switch (type) {
        case MessageType::Write: {
            // The first byte is the END flag and the rest is message bytes. The answer's byte is 1
            // when the write left a reply pending that now belongs to this program.
            const bool end = request.get<std::uint8_t>() != 0;
            if (!request.ok()) return answered({});
            // A new message drops the program's unread reply, as the module itself does.
            setAside.clear();
            setAsideFor(index, program);
            instrument.writeMessage(request.rest(), end);
            // Stays nonzero while the message lacks END, so removeProgram knows to clear the
            // module.
            state.messageOpen[index] = !end;
            served.replyOwner = instrument.replyPending() ? program : 0;
            return answered(payload.put<std::uint8_t>(served.replyOwner == program).take());
        }
        case MessageType::Read: {
            // A 32-bit byte limit, then optionally one stop byte.
            const auto max = request.get<std::uint32_t>();
            // Optionally a byte that ends the read once given (VXI-11's termination character).
            const std::optional<char> stopAfter =
                request.rest().empty() ? std::nullopt : std::optional(request.get<char>());
            if (!request.ok()) return answered({});
            // The data is capped 16 bytes below the frame payload, leaving room for the answer's
            // two flag bytes. A limit of 0 reads nothing.
            const std::size_t size = std::min<std::uint32_t>(max, protocol::kMaxPayload - 16);
            if (readBuffer_.size() < size) readBuffer_.resize(size);
            char* const bytes = readBuffer_.data();
            ReplyChunk chunk;
            bool stillPending = false;
            // A set-aside reply is always read before the module is asked. Otherwise, another
            // program's pending reply is set aside first, so it is never handed to this program.
            const bool fromSetAside = setAside.pending();
            if (fromSetAside) {
                chunk = setAside.read(bytes, size);
                stillPending = setAside.pending();
            } else {
                setAsideFor(index, program);
                // Asked even with nothing pending: the module notes a read it cannot answer (-420).
                chunk = instrument.readReply(bytes, size);
                stillPending = instrument.replyPending();
                served.replyOwner = stillPending ? program : 0;
            }
            // The view is capped at size, in case the chunk reports more than the buffer holds.
            const std::string_view given(bytes, std::min(chunk.count, size));
            const std::size_t stop = stopAfter ? given.find(*stopAfter) : std::string_view::npos;
            // Example: stop byte '\n' and 8 bytes "1.0\n2.0\n" give stop = 3 and unread "2.0\n".
            // From the module, the set-aside becomes "2.0\n" plus whatever was still pending, and
            // the module has no owner. The answer carries "1.0\n". A stop byte that is the last
            // byte given changes nothing.
            if (stop != std::string_view::npos && stop + 1 < given.size()) {
                // What came after the stop byte is unread: it goes back in front of the rest, which
                // then all waits here as this program's set-aside reply.
                const std::string_view unread = given.substr(stop + 1);
                if (fromSetAside) {
                    setAside.putBack(unread);
                } else {
                    setAside.set(std::string(unread) + drainReply(instrument));
                    served.replyOwner = 0;
                }
                // END is cleared because more of the reply remains.
                chunk = {stop + 1, false};
                stillPending = true;
            }
            // The answer is the END byte, the still-pending byte, then the bytes read.
            payload.put<std::uint8_t>(chunk.end).put<std::uint8_t>(stillPending);
            return answered(payload.putBytes(bytes, std::min(chunk.count, size)).take());
        }
        // Drops this program's set-aside reply and half message. Another program's pending reply
        // is set aside before the clear wipes it from the module.
        case MessageType::DeviceClear:
            setAside.clear();
            state.messageOpen[index] = 0;
            setAsideFor(index, program);
            instrument.deviceClear();
            served.replyOwner = 0;
            return answered({});
        case MessageType::StatusByte: {
            auto status = instrument.statusByte();
            // Example: a module status of 0x10 whose reply belongs to another program reports
            // 0x00. This program's own set-aside reply sets the bit even when the module holds
            // none.
            if (served.replyOwner != 0 && served.replyOwner != program) status &= ~kMessageAvailable;
            if (setAside.pending()) status |= kMessageAvailable;
            return answered(payload.put<std::uint8_t>(status).take());
        }
        case MessageType::ReadRegister: {
            const auto offset = request.get<std::uint16_t>();
            if (!request.ok()) return answered({});
            return answered(payload.put(instrument.readRegister(offset)).take());
        }
        case MessageType::WriteRegister: {
            const auto offset = request.get<std::uint16_t>();
            const auto value = request.get<std::uint16_t>();
            if (!request.ok()) return answered({});
            instrument.writeRegister(offset, value);
            return answered({});
        }
        // The rest is taken as 16-bit words in host byte order, and an odd last byte is dropped,
        // so 7 bytes give 3 words. The answer reports the words the module took, capped at the
        // number given.
        case MessageType::WriteBlock: {
            const auto offset = request.get<std::uint16_t>();
            const bool increment = request.get<std::uint8_t>() != 0;
            const std::string_view bytes = request.rest();
            if (!request.ok()) return answered({});
            blockWords_.resize(bytes.size() / sizeof(std::uint16_t));
            if (!blockWords_.empty())
                std::memcpy(blockWords_.data(), bytes.data(), blockWords_.size() * sizeof(std::uint16_t));
            const std::size_t taken =
                instrument.writeRegisterBlock(offset, blockWords_.data(), blockWords_.size(), increment);
            return answered(
                payload.put(static_cast<std::uint32_t>(std::min(taken, blockWords_.size()))).take());
        }
        case MessageType::ReadBlock: {
            const auto offset = request.get<std::uint16_t>();
            const bool increment = request.get<std::uint8_t>() != 0;
            const auto words = request.get<std::uint32_t>();
            if (!request.ok()) return answered({});
            // A read longer than a whole frame can carry is refused. 0 words gives an empty
            // answer.
            if (words > protocol::kMaxPayload / sizeof(std::uint16_t))
                return refused("a block read too long for a frame");
            blockWords_.resize(words);
            readRegisters(instrument, offset, blockWords_, increment);
            return answered(payload.putBytes(blockWords_.data(), words * sizeof(std::uint16_t)).take());
        }
        case MessageType::WriteBlockShared:
        case MessageType::ReadBlockShared: {
            const auto offset = request.get<std::uint16_t>();
            const bool increment = request.get<std::uint8_t>() != 0;
            const auto byteOffset = request.get<std::uint32_t>();
            const auto words = request.get<std::uint32_t>();
            if (!request.ok()) return answered({});
            // The byte offset and word count pick a part of the program's shared memory. A part
            // sharedWords does not give is refused.
            const auto part = sharedWords(sharedMemory, byteOffset, words);
            if (!part) return refused("a block outside the memory the program shares");
            // ReadBlockShared puts the register values straight into the shared memory, so its
            // answer is empty.
            if (type == MessageType::ReadBlockShared) {
                readRegisters(instrument, offset, *part, increment);
                return answered({});
            }
            const std::size_t taken =
                instrument.writeRegisterBlock(offset, part->data(), part->size(), increment);
            return answered(payload.put(static_cast<std::uint32_t>(std::min(taken, part->size()))).take());
        }
        case MessageType::TimeUntilRoom: {
            const auto offset = request.get<std::uint16_t>();
            const auto words = request.get<std::uint64_t>();
            if (!request.ok()) return answered({});
            // The answer is a has-value byte and the duration's count, 0 when there is no value.
            const auto room = instrument.timeUntilRoom(offset, static_cast<std::size_t>(words));
            return answered(payload.put<std::uint8_t>(room.has_value())
                                .put<std::int64_t>(room ? room->count() : 0)
                                .take());
        }
        case MessageType::ReadOutput: {
            const auto channel = request.get<std::int32_t>();
            const auto maxSamples = request.get<std::int32_t>();
            if (!request.ok()) return answered({});
            // Only a KqModule has channel output. Any other module, or a channel outside
            // 1..channelCount, answers -1. A negative sample limit counts as 0.
            const auto* kq = dynamic_cast<const KqModule*>(&instrument);
            if (kq == nullptr || channel < 1 || channel > kq->channelCount())
                return answered(payload.put<std::int32_t>(-1).take());
            const auto samples = kq->recentOutput(channel, static_cast<std::size_t>(std::max(maxSamples, 0)));
            payload.put(static_cast<std::int32_t>(samples.size()));
            for (const OutputSample& sample : samples) payload.put(secondsOf(sample.time)).put(sample.volts);
            return answered(payload.take());
        }
        case MessageType::ReadTrace: {
            const auto channel = request.get<std::int32_t>();
            TraceWindow window;
            window.start = request.get<double>();
            window.end = request.get<double>();
            window.columns = request.get<std::int32_t>();
            if (!request.ok()) return answered({});
            const auto* kq = dynamic_cast<const KqModule*>(&instrument);
            if (kq == nullptr || channel < 1 || channel > kq->channelCount())
                return answered(payload.put<std::int32_t>(-1).take());
            const std::vector<TracePoint> points = heldTrace(kq->recentOutput(channel), window);
            payload.put(static_cast<std::int32_t>(points.size()));
            // Unlike ReadTraces, each point is written as a seconds and volts pair.
            for (const TracePoint& point : points) payload.put(point.seconds).put(point.volts);
            return answered(payload.take());
        }
        case MessageType::ReadTraces: {
            const auto first = request.get<std::int32_t>();
            const auto channels = request.get<std::int32_t>();
            TraceWindow window;
            window.start = request.get<double>();
            window.end = request.get<double>();
            window.columns = request.get<std::int32_t>();
            const auto mostPoints = request.get<std::int32_t>();
            if (!request.ok()) return answered({});
            const auto* kq = dynamic_cast<const KqModule*>(&instrument);
            // A module of another kind answers -1 before the channel fields are checked. Bad
            // channel fields are refused, which closes the connection.
            if (kq == nullptr) return answered(payload.put<std::int32_t>(-1).take());
            if (first < 1 || channels < 1 || mostPoints < 0) return refused("a trace request of no channels");
            return answered(tracesAnswer(*kq, first, channels, window, mostPoints));
        }
        case MessageType::ReadLevels: {
            const auto maxChannels = request.get<std::int32_t>();
            if (!request.ok()) return answered({});
            const auto* kq = dynamic_cast<const KqModule*>(&instrument);
            if (kq == nullptr) return answered(payload.put<std::int32_t>(-1).take());
            const auto settings = kq->channelSettings();
            // The count is the smaller of the module's channel count and maxChannels, with a
            // negative maxChannels counting as 0. Each channel gives its level, then 10 for
            // Volts10, else 20.
            const std::size_t count =
                std::min(settings.size(), static_cast<std::size_t>(std::max(maxChannels, 0)));
            payload.put(static_cast<std::int32_t>(count));
            for (std::size_t i = 0; i < count; ++i)
                payload.put(settings[i].level)
                    .put<std::int32_t>(settings[i].range == OutputRange::Volts10 ? 10 : 20);
            return answered(payload.take());
        }
        case MessageType::Unlock:
            // Unlock answers the lock's result byte for this program. LockState reports the module
            // lock's state, whoever holds it.
            return answered(payload.put(static_cast<std::uint8_t>(served.lock->unlock(state.owner))).take());
        case MessageType::LockState:
            return answered(payload.put(static_cast<std::uint8_t>(served.lock->state())).take());
        // Types with no case here, Lock, Hello and ChassisTime being handled in handle, are
        // refused.
        default:
            return refused("an unknown request");
    }
}

}  // namespace kqsim
