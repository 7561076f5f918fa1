/*
 * Checks and cuts the frames read from the socket, and packs and unpacks their payloads. cutFrame
 * copies out the 16-byte header and checks it with checkHeader. It gives a Whole frame only once
 * all of the payload has arrived. PayloadWriter appends raw bytes, and PayloadReader takes them in
 * the same order.
 */
#include "chassis_protocol.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kqsim::protocol {

HeaderCheck checkHeader(const FrameHeader& header) {
    if (header.magic != kMagic) return HeaderCheck::BadMagic;
    if (header.version != kVersion) return HeaderCheck::BadVersion;
    if (header.length > kMaxPayload) return HeaderCheck::TooLong;
    return HeaderCheck::Good;
}

std::string describe(HeaderCheck check) {
    switch (check) {
        case HeaderCheck::Good:
            return "a valid frame";
        case HeaderCheck::BadMagic:
            return "not a chassis server frame";
        case HeaderCheck::BadVersion:
            return "a frame of another protocol version (this side speaks version " +
                   std::to_string(kVersion) + ")";
        case HeaderCheck::TooLong:
            return "a frame longer than " + std::to_string(kMaxPayload) + " bytes";
    }
    // Reached only for a value outside the enum's four cases.
    return "an unknown frame";
}

FrameCut cutFrame(std::string_view bytes) {
    FrameCut cut;
    // Fewer than 16 bytes: Incomplete, with nothing checked yet.
    if (bytes.size() < sizeof(FrameHeader)) return cut;
    std::memcpy(&cut.header, bytes.data(), sizeof cut.header);
    cut.fault = checkHeader(cut.header);
    // A bad header is reported before its payload arrives, so a garbage length is never waited
    // for.
    if (cut.fault != HeaderCheck::Good) {
        cut.kind = FrameCut::Kind::Bad;
        return cut;
    }
    // Cannot underflow, since at least a header is there. For example, 20 bytes with length 8
    // leaves 4 < 8, so the frame stays Incomplete.
    if (bytes.size() - sizeof(FrameHeader) < cut.header.length) return cut;
    cut.kind = FrameCut::Kind::Whole;
    cut.payload = bytes.substr(sizeof(FrameHeader), cut.header.length);
    cut.size = sizeof(FrameHeader) + cut.header.length;
    return cut;
}

PayloadWriter& PayloadWriter::putText(std::string_view text) {
    // The count is a u16, so a 70000-byte text is cut to 65535 bytes.
    const std::size_t size = std::min<std::size_t>(text.size(), std::numeric_limits<std::uint16_t>::max());
    put(static_cast<std::uint16_t>(size));
    return putBytes(text.data(), size);
}

PayloadWriter& PayloadWriter::putBytes(const void* data, std::size_t size) {
    if (size == 0) return *this;
    const std::size_t at = bytes_.size();
    bytes_.resize(at + size);
    std::memcpy(bytes_.data() + at, data, size);
    return *this;
}

std::string PayloadReader::getText() {
    const auto size = get<std::uint16_t>();
    return std::string(getBytes(size));
}

std::string_view PayloadReader::getBytes(std::size_t size) {
    if (!take(size)) return {};
    // take has already moved rest_ past these bytes, so they start `size` bytes before it.
    return std::string_view(rest_.data() - size, size);
}

bool PayloadReader::take(std::size_t size) {
    // Once failed, the reader stays failed, even for zero-byte reads.
    if (!ok_ || rest_.size() < size) {
        ok_ = false;
        return false;
    }
    rest_.remove_prefix(size);
    return true;
}

}  // namespace kqsim::protocol
