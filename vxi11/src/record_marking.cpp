/*
 * Splits a message into record-marked fragments, each behind a 4-byte big-endian header whose top
 * bit marks the last fragment, and rebuilds records from a byte stream. RecordDecoder accepts
 * bytes in any chunking, collecting header bytes and then fragment bytes until a last fragment
 * ends the record or a limit on fragment count or record size is hit. takeRecord hands over a
 * complete record and resets for the next one; a failure status stops feed from taking more bytes,
 * and takeRecord does not clear it.
 */
#include "vxi11/record_marking.h"

#include <algorithm>
#include <utility>

namespace vxi11 {
namespace {

void appendHeader(std::vector<std::uint8_t>& out, std::uint32_t header) {
    out.push_back(static_cast<std::uint8_t>(header >> 24));
    out.push_back(static_cast<std::uint8_t>(header >> 16));
    out.push_back(static_cast<std::uint8_t>(header >> 8));
    out.push_back(static_cast<std::uint8_t>(header));
}

}  // namespace

std::vector<std::uint8_t> encodeRecord(std::span<const std::uint8_t> message, std::size_t maxFragmentLength) {
    // Clamping to at least 1 keeps the division and the loop from stalling on zero. Example: a
    // 10-byte message with limit 4 gives 3 fragments of 4, 4 and 2 bytes, only the last carrying
    // the last-fragment bit, and reserves 10 + 12 bytes.
    const std::size_t fragmentLength = std::clamp<std::size_t>(maxFragmentLength, 1, kMaxFragmentLength);
    const std::size_t fragments =
        std::max<std::size_t>(1, (message.size() + fragmentLength - 1) / fragmentLength);
    std::vector<std::uint8_t> out;
    out.reserve(message.size() + 4 * fragments);
    std::size_t at = 0;
    // The do-while writes one header even for an empty message, as a single zero-length last
    // fragment.
    do {
        const std::size_t length = std::min(fragmentLength, message.size() - at);
        const bool last = at + length == message.size();
        appendHeader(out, static_cast<std::uint32_t>(length) | (last ? kLastFragmentBit : 0));
        out.insert(out.end(), message.begin() + at, message.begin() + at + length);
        at += length;
    } while (at < message.size());
    return out;
}

RecordDecoder::Progress RecordDecoder::feed(std::span<const std::uint8_t> bytes) {
    std::size_t used = 0;
    while (status_ == RecordStatus::incomplete && used < bytes.size()) {
        const auto rest = bytes.subspan(used);
        if (!inFragment_) {
            used += takeHeaderBytes(rest);
            continue;
        }
        const std::size_t length = std::min(fragmentLeft_, rest.size());
        record_.insert(record_.end(), rest.begin(), rest.begin() + length);
        used += length;
        fragmentLeft_ -= length;
        if (fragmentLeft_ == 0) {
            inFragment_ = false;
            if (lastFragment_) status_ = RecordStatus::complete;
        }
    }
    // used can be less than bytes.size() when a record completes or fails partway through a chunk;
    // the caller keeps the rest for the next record.
    return {status_, used};
}

std::vector<std::uint8_t> RecordDecoder::takeRecord() {
    if (status_ != RecordStatus::complete) return {};
    status_ = RecordStatus::incomplete;
    fragments_ = 0;
    return std::exchange(record_, {});
}

void RecordDecoder::takeRecord(std::vector<std::uint8_t>& record) {
    record.clear();
    if (status_ != RecordStatus::complete) return;
    status_ = RecordStatus::incomplete;
    fragments_ = 0;
    record.swap(record_);
}

std::size_t RecordDecoder::takeHeaderBytes(std::span<const std::uint8_t> bytes) {
    const std::size_t count = std::min(header_.size() - headerBytes_, bytes.size());
    std::copy_n(bytes.begin(), count, header_.begin() + headerBytes_);
    headerBytes_ += count;
    if (headerBytes_ == header_.size()) startFragment();
    return count;
}

void RecordDecoder::startFragment() {
    headerBytes_ = 0;
    const std::uint32_t header = std::uint32_t{header_[0]} << 24 | std::uint32_t{header_[1]} << 16 |
                                 std::uint32_t{header_[2]} << 8 | header_[3];
    const std::size_t length = header & ~kLastFragmentBit;
    // Every header counts here, zero-length ones included. The size check is a subtraction, and it
    // cannot wrap, because each added fragment passed it, so record_.size() never exceeds
    // maxRecordSize_.
    if (++fragments_ > maxFragments_) {
        status_ = RecordStatus::tooManyFragments;
        return;
    }
    if (length > maxRecordSize_ - record_.size()) {
        status_ = RecordStatus::tooLarge;
        return;
    }
    lastFragment_ = (header & kLastFragmentBit) != 0;
    fragmentLeft_ = length;
    inFragment_ = length > 0;
    // A zero-length fragment that is not the last leaves inFragment_ false, so the next bytes are
    // read as another header.
    if (!inFragment_ && lastFragment_) status_ = RecordStatus::complete;
}

}  // namespace vxi11
