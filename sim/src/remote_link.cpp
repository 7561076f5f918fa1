/*
 * Forwards one module's link operations to the chassis server over a ChassisConnection, each
 * bounded by a Deadline whose remaining milliseconds, or kWaitForever, follow the module index at
 * the head of the request. Every member operation holds mutex_ while it talks to the server.
 * Writes wait for an answer that says whether a reply is now pending, so replyPending_ is a plain
 * bool; it is dropped when the connection's generation changes. Register blocks move through
 * shared memory when the connection offers it (writes of any size, reads above kInlineReadWords)
 * and otherwise go inline in frames; a timeout during a shared move abandons that memory. The free
 * functions at the end read served output, traces and levels by module index, without a
 * RemoteLink.
 */
#include "remote_link.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kqsim {

namespace {

using protocol::MessageType;
using protocol::PayloadReader;
using protocol::PayloadWriter;

// Room in one frame for what travels with a request or an answer besides the bulk bytes.
constexpr std::size_t kFrameOverhead = 64;
constexpr std::size_t kMaxBulkBytes = protocol::kMaxPayload - kFrameOverhead;
// Block reads up to this many words come back in the answer; larger ones through shared memory.
constexpr std::size_t kInlineReadWords = 16384;

PayloadReader readerOf(const std::vector<char>& answer) {
    return PayloadReader({answer.data(), answer.size()});
}

template <class T>
T checked(PayloadReader& reader, T value) {
    if (!reader.ok()) throw ChassisConnectionLost("the chassis server sent a short answer");
    return value;
}

}  // namespace

RemoteLink::RemoteLink(std::shared_ptr<ChassisConnection> connection, std::uint16_t index)
    : connection_(std::move(connection)), index_(index), generation_(connection_->generation()) {}

// Header every request starts with. When millisecondsLeft gives nothing, kWaitForever goes in its
// place.
PayloadWriter RemoteLink::request(const Deadline& deadline) const {
    PayloadWriter payload;
    payload.put(index_).put(millisecondsLeft(deadline).value_or(protocol::kWaitForever));
    return payload;
}

std::vector<char> RemoteLink::call(MessageType type, const PayloadWriter& payload, const Deadline& deadline,
                                   std::string_view extra) {
    std::vector<char> answer = connection_->call(type, payload.bytes(), extra, deadline);
    // A child process after fork() talks on a connection of its own: the parent's reply is not its.
    if (const std::uint64_t generation = connection_->generation(); generation != generation_) {
        generation_ = generation;
        replyPending_ = false;
    }
    return answer;
}

// Unlike RemoteInstrument, each piece waits for the server's answer.
void RemoteLink::writeMessage(std::string_view bytes, bool end, const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    // Bytes beyond one frame go in several; only the last carries END.
    do {
        const std::string_view piece = bytes.substr(0, kMaxBulkBytes);
        bytes.remove_prefix(piece.size());
        PayloadWriter payload = request(deadline);
        payload.put<std::uint8_t>(end && bytes.empty());
        const auto answer = call(MessageType::Write, payload, deadline, piece);
        auto reader = readerOf(answer);
        // Each piece's answer overwrites replyPending_, so the value from the last piece, the one
        // that may carry END, stands.
        replyPending_ = checked(reader, reader.get<std::uint8_t>() != 0);
    } while (!bytes.empty());
}

bool RemoteLink::replyPending(const Deadline&) {
    std::lock_guard lock(mutex_);
    // The generation test also covers a forked child that has made no call since fork: it sees no
    // pending reply left over from its parent.
    return replyPending_ && connection_->generation() == generation_;
}

ReplyChunk RemoteLink::readReply(char* into, std::size_t max, std::optional<char> stopAfter,
                                 const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    // A null or empty buffer costs no request and leaves replyPending_ unchanged.
    if (into == nullptr || max == 0) return {};
    PayloadWriter payload = request(deadline);
    payload.put(static_cast<std::uint32_t>(std::min(max, kMaxBulkBytes)));
    // The server stops the read there, so a terminated read takes one request, not one per byte.
    if (stopAfter) payload.put(*stopAfter);
    const auto answer = call(MessageType::Read, payload, deadline);
    auto reader = readerOf(answer);
    const bool end = reader.get<std::uint8_t>() != 0;
    const bool stillPending = reader.get<std::uint8_t>() != 0;
    const std::string_view bytes = reader.rest();
    checked(reader, 0);
    if (bytes.size() > max) throw ChassisConnectionLost("the chassis server sent a longer reply than asked");
    // bytes.data() may be null when the view is empty, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (!bytes.empty()) std::memcpy(into, bytes.data(), bytes.size());
    replyPending_ = stillPending;
    return {bytes.size(), end};
}

void RemoteLink::deviceClear(const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    call(MessageType::DeviceClear, request(deadline), deadline);
    replyPending_ = false;
}

std::uint8_t RemoteLink::statusByte(const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    const auto answer = call(MessageType::StatusByte, request(deadline), deadline);
    auto reader = readerOf(answer);
    return checked(reader, reader.get<std::uint8_t>());
}

std::uint16_t RemoteLink::readRegister(std::uint16_t offset, const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    PayloadWriter payload = request(deadline);
    payload.put(offset);
    const auto answer = call(MessageType::ReadRegister, payload, deadline);
    auto reader = readerOf(answer);
    return checked(reader, reader.get<std::uint16_t>());
}

void RemoteLink::writeRegister(std::uint16_t offset, std::uint16_t value, const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    PayloadWriter payload = request(deadline);
    payload.put(offset).put(value);
    call(MessageType::WriteRegister, payload, deadline);
}

std::size_t RemoteLink::writeRegisterBlock(std::uint16_t offset, const std::uint16_t* words,
                                           std::size_t count, bool increment, const Deadline& deadline) {
    if (words == nullptr || count == 0) return 0;
    std::lock_guard lock(mutex_);
    // With no shared memory from the connection, the block goes inline below.
    if (SharedMemory* memory = connection_->sharedMemory(deadline)) {
        // The words cross once, into the memory the server reads them from.
        const std::size_t sent = std::min(count, memory->bytes().size() / sizeof(std::uint16_t));
        std::memcpy(memory->bytes().data(), words, sent * sizeof(std::uint16_t));
        PayloadWriter payload = request(deadline);
        payload.put(offset).put<std::uint8_t>(increment).put<std::uint32_t>(0).put(
            static_cast<std::uint32_t>(sent));
        // Through sharedMove, so that a timeout here gives up this memory.
        const auto answer = sharedMove(MessageType::WriteBlockShared, payload, deadline);
        auto reader = readerOf(answer);
        const auto taken = checked(reader, reader.get<std::uint32_t>());
        // Clipped to `sent` for the same reason as on the inline path.
        return std::min<std::size_t>(taken, sent);
    }
    // A block larger than one frame goes in part; the caller offers the rest again.
    const std::size_t sent = std::min(count, kMaxBulkBytes / sizeof(std::uint16_t));
    PayloadWriter payload = request(deadline);
    payload.put(offset).put<std::uint8_t>(increment);
    const auto answer = call(MessageType::WriteBlock, payload, deadline,
                             {reinterpret_cast<const char*>(words), sent * sizeof(std::uint16_t)});
    auto reader = readerOf(answer);
    const auto taken = checked(reader, reader.get<std::uint32_t>());
    return std::min<std::size_t>(taken, sent);
}

void RemoteLink::readRegisterBlock(std::uint16_t offset, std::uint16_t* into, std::size_t count,
                                   bool increment, const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    // Small reads never ask for shared memory. mostPerRequest is how many words one request can
    // move by whichever path was chosen.
    SharedMemory* memory = count > kInlineReadWords ? connection_->sharedMemory(deadline) : nullptr;
    const std::size_t mostPerRequest = memory != nullptr ? memory->bytes().size() / sizeof(std::uint16_t)
                                                         : kMaxBulkBytes / sizeof(std::uint16_t);
    for (std::size_t done = 0; done < count;) {
        const std::size_t words = std::min(count - done, mostPerRequest);
        // When incrementing, the address moves two bytes per word already read; otherwise every
        // request reads the same offset. For example, offset 0x100 with 500 words done gives 0x100
        // + 1000 = 0x4E8. The cast wraps past 0xFFFF.
        const auto from = static_cast<std::uint16_t>(offset + (increment ? 2 * done : 0));
        PayloadWriter payload = request(deadline);
        payload.put(from).put<std::uint8_t>(increment);
        if (memory != nullptr) {
            payload.put<std::uint32_t>(0).put(static_cast<std::uint32_t>(words));
            // The answer is not decoded; the words are taken from the shared memory once the call
            // returns.
            sharedMove(MessageType::ReadBlockShared, payload, deadline);
            std::memcpy(into + done, memory->bytes().data(), words * sizeof(std::uint16_t));
        } else {
            payload.put(static_cast<std::uint32_t>(words));
            const auto answer = call(MessageType::ReadBlock, payload, deadline);
            // An inline answer must be exactly the words asked for, two bytes each, or `into`
            // would be filled short or overrun.
            if (answer.size() != words * sizeof(std::uint16_t))
                throw ChassisConnectionLost("the chassis server sent another number of words than asked");
            std::memcpy(into + done, answer.data(), answer.size());
        }
        done += words;
    }
}

// Runs a call that uses shared memory. Only ChassisTimeout is caught, and it is rethrown after the
// memory is given up.
std::vector<char> RemoteLink::sharedMove(MessageType type, const PayloadWriter& payload,
                                         const Deadline& deadline) {
    try {
        return call(type, payload, deadline);
    } catch (const ChassisTimeout&) {
        // The server may still carry the move out, with the memory as it is now.
        connection_->abandonSharedMemory();
        throw;
    }
}

std::optional<std::chrono::nanoseconds> RemoteLink::timeUntilRoom(std::uint16_t offset, std::size_t words,
                                                                  const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    PayloadWriter payload = request(deadline);
    payload.put(offset).put(static_cast<std::uint64_t>(words));
    const auto answer = call(MessageType::TimeUntilRoom, payload, deadline);
    auto reader = readerOf(answer);
    const bool known = reader.get<std::uint8_t>() != 0;
    const auto nanoseconds = checked(reader, reader.get<std::int64_t>());
    if (!known) return std::nullopt;
    return std::chrono::nanoseconds(nanoseconds);
}

LockGrant RemoteLink::lock(LockType type, std::string_view key, const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    PayloadWriter payload = request(deadline);
    // The lock type goes as one byte and the key as text. The answer holds an outcome byte, then
    // the granted key.
    payload.put(static_cast<std::uint8_t>(type)).putText(key);
    const auto answer = call(MessageType::Lock, payload, deadline);
    auto reader = readerOf(answer);
    LockGrant granted;
    const auto outcome = reader.get<std::uint8_t>();
    granted.key = reader.getText();
    checked(reader, 0);
    // Only values up to NotLocked are accepted as a LockOutcome; anything higher is treated as a
    // broken server.
    if (outcome > static_cast<std::uint8_t>(LockOutcome::NotLocked))
        throw ChassisConnectionLost("the chassis server sent an unknown lock outcome");
    granted.outcome = static_cast<LockOutcome>(outcome);
    return granted;
}

LockOutcome RemoteLink::unlock(const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    const auto answer = call(MessageType::Unlock, request(deadline), deadline);
    auto reader = readerOf(answer);
    const auto outcome = checked(reader, reader.get<std::uint8_t>());
    // Uses the same bound on the outcome as lock().
    if (outcome > static_cast<std::uint8_t>(LockOutcome::NotLocked))
        throw ChassisConnectionLost("the chassis server sent an unknown lock outcome");
    return static_cast<LockOutcome>(outcome);
}

LockType RemoteLink::lockState(const Deadline& deadline) {
    std::lock_guard lock(mutex_);
    const auto answer = call(MessageType::LockState, request(deadline), deadline);
    auto reader = readerOf(answer);
    const auto state = checked(reader, reader.get<std::uint8_t>());
    // Only values up to Shared are accepted as a LockType.
    if (state > static_cast<std::uint8_t>(LockType::Shared))
        throw ChassisConnectionLost("the chassis server sent an unknown lock state");
    return static_cast<LockType>(state);
}

// Builds the same header a RemoteLink request would, but always sends kWaitForever; the deadline
// bounds only the connection call. No lock is taken and no pending state is kept.
int readServedOutput(ChassisConnection& connection, std::uint16_t index, int channel, double* times,
                     double* volts, int maxSamples, const Deadline& deadline) {
    PayloadWriter payload;
    payload.put(index).put(protocol::kWaitForever).put<std::int32_t>(channel).put<std::int32_t>(maxSamples);
    const auto answer = connection.call(MessageType::ReadOutput, payload.bytes(), {}, deadline);
    auto reader = readerOf(answer);
    const auto count = reader.get<std::int32_t>();
    // A short or negative count gives -1. More samples than asked throws, because they would
    // overrun the caller's arrays.
    if (!reader.ok() || count < 0) return -1;
    if (count > maxSamples) throw ChassisConnectionLost("the chassis server sent more samples than asked");
    for (std::int32_t i = 0; i < count; ++i) {
        times[i] = reader.get<double>();
        volts[i] = reader.get<double>();
    }
    return checked(reader, count);
}

// Unlike readServedOutput, extra points are not an error. With count 10 and maxPoints 4, all 10
// pairs are read, the first 4 are kept and 4 is returned.
int readServedTrace(ChassisConnection& connection, std::uint16_t index, int channel,
                    const TraceWindow& window, double* times, double* volts, int maxPoints,
                    const Deadline& deadline) {
    PayloadWriter payload;
    payload.put(index)
        .put(protocol::kWaitForever)
        .put<std::int32_t>(channel)
        .put(window.start)
        .put(window.end)
        .put<std::int32_t>(window.columns);
    const auto answer = connection.call(MessageType::ReadTrace, payload.bytes(), {}, deadline);
    auto reader = readerOf(answer);
    const auto count = reader.get<std::int32_t>();
    if (!reader.ok() || count < 0) return -1;
    // The server's points are at most what the columns give; only as many as there is room for are kept.
    const std::int32_t copied = std::min(count, maxPoints);
    // The loop stops once the reader runs short, and the final check then throws.
    for (std::int32_t i = 0; i < count && reader.ok(); ++i) {
        const auto seconds = reader.get<double>();
        const auto level = reader.get<double>();
        if (i < copied) {
            times[i] = seconds;
            volts[i] = level;
        }
    }
    return checked(reader, copied);
}

// Decodes one ReadTraces answer: the module's channel count, the number of channels given, then
// for each channel a point count, that many times, and that many volts as raw doubles. `channels`
// is clamped to the module's count. The points go to into.firstPointOf(channel) and the count to
// into.counts[channel - 1]. The function returns the channels taken, or -1 when the module count
// is missing or negative.
int takeTraces(std::string_view answer, int next, int& channels, const TraceBuffers& into) {
    PayloadReader reader(answer);
    const auto moduleChannels = reader.get<std::int32_t>();
    if (!reader.ok() || moduleChannels < 0) return -1;
    channels = std::min(channels, moduleChannels);
    const auto given = checked(reader, reader.get<std::int32_t>());
    // Given must fit the channels still wanted from `next` on. For example, with next 3 and
    // channels 4, at most 2.
    if (given < 0 || given > channels - next + 1)
        throw ChassisConnectionLost("the chassis server sent more channels than asked");
    // Zero channels while some are still wanted would leave readServedTraces asking forever.
    if (given == 0 && next <= channels) throw ChassisConnectionLost("the chassis server sent no channel");
    for (int channel = next; channel < next + given; ++channel) {
        const auto count = checked(reader, reader.get<std::int32_t>());
        if (count < 0 || count > into.maxPoints)
            throw ChassisConnectionLost("the chassis server sent more points than asked");
        const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(double);
        const std::string_view times = reader.getBytes(bytes);
        const std::string_view volts = reader.getBytes(bytes);
        checked(reader, 0);
        if (count > 0) {
            const std::size_t first = into.firstPointOf(channel);
            std::memcpy(into.times + first, times.data(), bytes);
            std::memcpy(into.volts + first, volts.data(), bytes);
        }
        into.counts[channel - 1] = count;
    }
    return given;
}

// Asks for every channel still wanted, from `next` on, and takes what each answer gives until all
// are in. If into.channels is 8 and the module has 4, the first answer cuts `channels` to 4; a
// reply giving all 4 moves next to 5, and 4 is returned.
int readServedTraces(ChassisConnection& connection, std::uint16_t index, const TraceWindow& window,
                     const TraceBuffers& into, const Deadline& deadline) {
    // Known once the server has said how many channels the module has.
    int channels = into.channels;
    for (int next = 1; next <= channels;) {
        PayloadWriter payload;
        payload.put(index)
            .put(protocol::kWaitForever)
            .put<std::int32_t>(next)
            .put<std::int32_t>(channels - next + 1)
            .put(window.start)
            .put(window.end)
            .put<std::int32_t>(window.columns)
            .put<std::int32_t>(into.maxPoints);
        const auto answer = connection.call(MessageType::ReadTraces, payload.bytes(), {}, deadline,
                                            ChassisConnection::AnswerTime::Later);
        const int given = takeTraces({answer.data(), answer.size()}, next, channels, into);
        // Returns -1 at once on a short count or a negative count in an answer, leaving any
        // channels already stored in place.
        if (given < 0) return -1;
        next += given;
    }
    return channels;
}

int readServedLevels(ChassisConnection& connection, std::uint16_t index, double* levels, int* ranges,
                     int maxChannels, const Deadline& deadline) {
    PayloadWriter payload;
    payload.put(index).put(protocol::kWaitForever).put<std::int32_t>(maxChannels);
    // Same request header as readServedOutput. Each channel's level is followed by its range as a
    // 32-bit integer.
    const auto answer = connection.call(MessageType::ReadLevels, payload.bytes(), {}, deadline);
    auto reader = readerOf(answer);
    const auto count = reader.get<std::int32_t>();
    if (!reader.ok() || count < 0) return -1;
    if (count > maxChannels) throw ChassisConnectionLost("the chassis server sent more channels than asked");
    for (std::int32_t i = 0; i < count; ++i) {
        levels[i] = reader.get<double>();
        ranges[i] = reader.get<std::int32_t>();
    }
    return checked(reader, count);
}

}  // namespace kqsim
