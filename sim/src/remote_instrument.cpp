/*
 * Forwards each Instrument operation of one chassis module to the chassis server as one request on
 * a ChassisConnection that may be shared, with index_ at the head of every payload to name the
 * module. writeMessage only sends, splitting long messages into frames and waiting for no answer;
 * every other operation waits for the server's answer and decodes it with a PayloadReader, and
 * treats a short or oversized answer as a lost connection. mutex_ guards replyPending_:
 * writeMessage makes it unknown, readReply sets it from the server's answer, and deviceClear sets
 * it to false. The register operations and statusByte do not take the mutex.
 */
#include "remote_instrument.h"

#include <algorithm>
#include <cstring>

namespace kqsim {

namespace {

using protocol::MessageType;
using protocol::PayloadReader;
using protocol::PayloadWriter;

// Room in one frame for what travels with a request or an answer besides the bulk bytes.
constexpr std::size_t kFrameOverhead = 64;
// Bulk bytes allowed in one frame once kFrameOverhead is kept for the other fields; message
// pieces, read requests and register blocks are all capped at this.
constexpr std::size_t kMaxBulkBytes = protocol::kMaxPayload - kFrameOverhead;

PayloadReader readerOf(const std::vector<char>& answer) {
    return PayloadReader({answer.data(), answer.size()});
}

// Hands back `value` only if the reader has not yet run short. It is used after the last get, so
// one check covers every field read before it.
template <class T>
T checked(PayloadReader& reader, T value) {
    // An answer missing fields cannot be decoded, so it is reported the same way as a dropped
    // server.
    if (!reader.ok()) throw ChassisConnectionLost("the chassis server sent a short answer");
    return value;
}

}  // namespace

RemoteInstrument::RemoteInstrument(std::shared_ptr<ChassisConnection> connection, std::uint16_t index)
    : connection_(std::move(connection)), index_(index) {}

// Sends the payload, with `extra` bulk bytes after it, and returns the raw answer bytes for the
// caller to decode.
std::vector<char> RemoteInstrument::call(MessageType type, PayloadWriter& payload,
                                         std::string_view extra) const {
    return connection_->call(type, payload.bytes(), extra);
}

void RemoteInstrument::writeMessage(std::string_view bytes, bool end) {
    std::lock_guard lock(mutex_);
    // Bytes beyond one frame go in several; only the last carries END.
    do {
        // With a frame limit of N bytes, a message of 2N+1 bytes goes out as pieces of N, N and 1.
        // Because the loop is a do-while, an empty message still sends one empty frame, which
        // carries END when `end` is set.
        const std::string_view piece = bytes.substr(0, kMaxBulkBytes);
        bytes.remove_prefix(piece.size());
        PayloadWriter payload;
        // The END flag is set only on the piece after which nothing remains.
        payload.put(index_).put<std::uint8_t>(end && bytes.empty());
        // send rather than call: no answer is read, so nothing here learns whether the message
        // made a reply.
        connection_->send(MessageType::Write, payload.bytes(), piece);
    } while (!bytes.empty());
    // Unknown, because the message may have been a query.
    replyPending_.reset();
}

// The lost check comes before the lock and throws even though replyPending_ would answer without
// the server.
bool RemoteInstrument::replyPending() const {
    // Known here without asking, but a session must still learn that the server has gone.
    if (connection_->lost())
        throw ChassisConnectionLost("the chassis server at " + connection_->socketPath() + " has gone");
    std::lock_guard lock(mutex_);
    // After a message it may be: a read finds out, and gets nothing when there is none.
    return replyPending_.value_or(true);
}

ReplyChunk RemoteInstrument::readReply(char* into, std::size_t max) {
    std::lock_guard lock(mutex_);
    // A null or empty buffer returns an empty chunk without asking the server, and leaves
    // replyPending_ as it was.
    if (into == nullptr || max == 0) return {};
    PayloadWriter payload;
    // The request is capped at one frame's bulk bytes. The caller gets the rest of a longer reply
    // with later reads.
    payload.put(index_).put(static_cast<std::uint32_t>(std::min(max, kMaxBulkBytes)));
    const auto answer = call(MessageType::Read, payload);
    auto reader = readerOf(answer);
    // The answer holds the END flag byte, then the still-pending byte, then the reply bytes to its
    // end. checked(reader, 0) only confirms that both flags were there.
    const bool end = reader.get<std::uint8_t>() != 0;
    const bool stillPending = reader.get<std::uint8_t>() != 0;
    const std::string_view bytes = reader.rest();
    checked(reader, 0);
    // More bytes than `max` would not fit in `into`.
    if (bytes.size() > max) throw ChassisConnectionLost("the chassis server sent a longer reply than asked");
    std::memcpy(into, bytes.data(), bytes.size());
    // The server's answer makes the pending state known again.
    replyPending_ = stillPending;
    return {bytes.size(), end};
}

void RemoteInstrument::deviceClear() {
    std::lock_guard lock(mutex_);
    PayloadWriter payload;
    payload.put(index_);
    // Once the server has answered the clear, no reply is left for this program.
    call(MessageType::DeviceClear, payload);
    replyPending_ = false;
}

std::uint8_t RemoteInstrument::statusByte() {
    PayloadWriter payload;
    payload.put(index_);
    const auto answer = call(MessageType::StatusByte, payload);
    auto reader = readerOf(answer);
    return checked(reader, reader.get<std::uint8_t>());
}

std::uint16_t RemoteInstrument::readRegister(std::uint16_t offset) {
    PayloadWriter payload;
    payload.put(index_).put(offset);
    const auto answer = call(MessageType::ReadRegister, payload);
    auto reader = readerOf(answer);
    return checked(reader, reader.get<std::uint16_t>());
}

void RemoteInstrument::writeRegister(std::uint16_t offset, std::uint16_t value) {
    PayloadWriter payload;
    payload.put(index_).put(offset).put(value);
    call(MessageType::WriteRegister, payload);
}

std::size_t RemoteInstrument::writeRegisterBlock(std::uint16_t offset, const std::uint16_t* words,
                                                 std::size_t count, bool increment) {
    if (words == nullptr || count == 0) return 0;
    // A block larger than one frame goes in part; the caller offers the rest again.
    const std::size_t sent = std::min(count, kMaxBulkBytes / sizeof(std::uint16_t));
    PayloadWriter payload;
    payload.put(index_).put(offset).put<std::uint8_t>(increment);
    const auto answer = call(MessageType::WriteBlock, payload,
                             {reinterpret_cast<const char*>(words), sent * sizeof(std::uint16_t)});
    auto reader = readerOf(answer);
    const auto taken = checked(reader, reader.get<std::uint32_t>());
    // Clipped to `sent`, so a larger count from the server cannot make the caller skip words that
    // never went out.
    return std::min<std::size_t>(taken, sent);
}

std::optional<std::chrono::nanoseconds> RemoteInstrument::timeUntilRoom(std::uint16_t offset,
                                                                        std::size_t words) {
    PayloadWriter payload;
    payload.put(index_).put(offset).put(static_cast<std::uint64_t>(words));
    const auto answer = call(MessageType::TimeUntilRoom, payload);
    auto reader = readerOf(answer);
    // Both fields are read before the check, so a short answer throws even when the time is
    // unknown.
    const bool known = reader.get<std::uint8_t>() != 0;
    const auto nanoseconds = checked(reader, reader.get<std::int64_t>());
    if (!known) return std::nullopt;
    return std::chrono::nanoseconds(nanoseconds);
}

int RemoteInstrument::readChannelOutput(int channel, double* times, double* volts, int maxSamples) {
    PayloadWriter payload;
    payload.put(index_).put<std::int32_t>(channel).put<std::int32_t>(maxSamples);
    const auto answer = call(MessageType::ReadOutput, payload);
    auto reader = readerOf(answer);
    const auto count = reader.get<std::int32_t>();
    // A negative count is the server's way of saying there is no such channel; it is passed on as
    // -1, not thrown.
    if (!reader.ok() || count < 0) return -1;
    if (count > maxSamples) throw ChassisConnectionLost("the chassis server sent more samples than asked");
    // Each sample is a time followed by its voltage. A short answer among them is caught by the
    // final check.
    for (std::int32_t i = 0; i < count; ++i) {
        times[i] = reader.get<double>();
        volts[i] = reader.get<double>();
    }
    return checked(reader, count);
}

int RemoteInstrument::readChannelLevels(double* levels, int* ranges, int maxChannels) {
    PayloadWriter payload;
    payload.put(index_).put<std::int32_t>(maxChannels);
    const auto answer = call(MessageType::ReadLevels, payload);
    auto reader = readerOf(answer);
    const auto count = reader.get<std::int32_t>();
    // Same layout as readChannelOutput, with each level followed by its range as a 32-bit integer.
    if (!reader.ok() || count < 0) return -1;
    if (count > maxChannels) throw ChassisConnectionLost("the chassis server sent more channels than asked");
    for (std::int32_t i = 0; i < count; ++i) {
        levels[i] = reader.get<double>();
        ranges[i] = reader.get<std::int32_t>();
    }
    return checked(reader, count);
}

}  // namespace kqsim
