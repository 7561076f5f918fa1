// A session's link to a module of the chassis server: a connection of the session's own, each
// operation one request. The server keeps a reply for the session whose query made it, so whether
// one is pending changes only by this session's own operations and is known here without asking.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "chassis_connection.h"
#include "kqsim/chassis_link.h"
#include "kqsim/module_link.h"
#include "output_trace.h"

namespace kqsim {

class RemoteLink final : public ModuleLink {
public:
    RemoteLink(std::shared_ptr<ChassisConnection> connection, std::uint16_t index);

    const void* moduleKey() const override { return this; }
    // The server makes the wait for other sessions' locks with each operation.
    void admit(const Deadline&) override {}

    void writeMessage(std::string_view bytes, bool end, const Deadline& deadline) override;
    bool replyPending(const Deadline& deadline) override;
    ReplyChunk readReply(char* into, std::size_t max, std::optional<char> stopAfter,
                         const Deadline& deadline) override;
    void deviceClear(const Deadline& deadline) override;
    std::uint8_t statusByte(const Deadline& deadline) override;
    std::uint16_t readRegister(std::uint16_t offset, const Deadline& deadline) override;
    void writeRegister(std::uint16_t offset, std::uint16_t value, const Deadline& deadline) override;
    std::size_t writeRegisterBlock(std::uint16_t offset, const std::uint16_t* words, std::size_t count,
                                   bool increment, const Deadline& deadline) override;
    void readRegisterBlock(std::uint16_t offset, std::uint16_t* into, std::size_t count, bool increment,
                           const Deadline& deadline) override;
    std::optional<std::chrono::nanoseconds> timeUntilRoom(std::uint16_t offset, std::size_t words,
                                                          const Deadline& deadline) override;

    LockGrant lock(LockType type, std::string_view key, const Deadline& deadline) override;
    LockOutcome unlock(const Deadline& deadline) override;
    LockType lockState(const Deadline& deadline) override;

private:
    // A request on this module: its index and how long the server may wait for another's lock.
    protocol::PayloadWriter request(const Deadline& deadline) const;
    std::vector<char> call(protocol::MessageType type, const protocol::PayloadWriter& payload,
                           const Deadline& deadline, std::string_view extra = {});
    // A call that moves words through the connection's shared memory.
    std::vector<char> sharedMove(protocol::MessageType type, const protocol::PayloadWriter& payload,
                                 const Deadline& deadline);

    std::shared_ptr<ChassisConnection> connection_;
    std::uint16_t index_;
    std::mutex mutex_;
    bool replyPending_ = false;
    std::uint64_t generation_;  // of the connection replyPending_ was learnt on
};

// As kqsim_readChannelOutput, for the module at `index` of the server on `connection`: the number
// of samples copied, or -1 when the module has no such channel or is not a KQ module.
int readServedOutput(ChassisConnection& connection, std::uint16_t index, int channel, double* times,
                     double* volts, int maxSamples, const Deadline& deadline);
// As kqsim_readChannelTrace, for the module at `index` of the server on `connection`: the number of
// points copied (at most maxPoints), or -1 when the module has no such channel or is not a KQ module.
int readServedTrace(ChassisConnection& connection, std::uint16_t index, int channel,
                    const TraceWindow& window, double* times, double* volts, int maxPoints,
                    const Deadline& deadline);
// As kqsim_readModuleTraces, for the module at `index` of the server on `connection`: the traces
// of its channels 1 to the smaller of into.channels and its channel count, in as few requests as
// frames allow; the number of channels read, or -1 when the module is not a KQ module.
int readServedTraces(ChassisConnection& connection, std::uint16_t index, const TraceWindow& window,
                     const TraceBuffers& into, const Deadline& deadline);
// One answer to ReadTraces for the channels from `next` on: its points go to `into`, and `channels`
// (those still to read) drops to the module's channel count. The number of channels it gives, or -1
// when the module is not a KQ module. Throws ChassisConnectionLost for an answer cut short or one
// that gives more channels or points than were asked, before anything goes past the buffers.
int takeTraces(std::string_view answer, int next, int& channels, const TraceBuffers& into);
// As kqsim_readChannelLevels, for the module at `index` of the server on `connection`: the number of
// channels copied, or -1 when the module is not a KQ module.
int readServedLevels(ChassisConnection& connection, std::uint16_t index, double* levels, int* ranges,
                     int maxChannels, const Deadline& deadline);

}  // namespace kqsim
