/*
 * Implements the XDR writer and reader. The writer appends big-endian words and padded opaques.
 * The reader takes bytes through take, which does nothing once a failure is recorded, so a failed
 * reader stays where it was.
 */
#include "vxi11/xdr.h"

#include <algorithm>
#include <array>

namespace vxi11 {
namespace {

// Gives the bytes needed to reach a multiple of 4: size 5 gives 3, and size 8 gives 0.
std::size_t paddingOf(std::size_t size) { return (4 - size % 4) % 4; }

}  // namespace

void XdrWriter::putUint32(std::uint32_t value) {
    const std::array<std::uint8_t, 4> word{
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    bytes_.insert(bytes_.end(), word.begin(), word.end());
}

void XdrWriter::putOpaque(std::span<const std::uint8_t> bytes, std::size_t maxSize) {
    // Capping at kUnbounded keeps the cast to 32 bits exact, so the length written always equals
    // the number of bytes written.
    const std::size_t size = std::min({bytes.size(), maxSize, kUnbounded});
    putUint32(static_cast<std::uint32_t>(size));
    putRaw(bytes.first(size));
    bytes_.insert(bytes_.end(), paddingOf(size), 0);
}

void XdrWriter::putString(std::string_view text, std::size_t maxSize) {
    putOpaque(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), maxSize);
}

void XdrWriter::putRaw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::uint32_t XdrReader::getUint32() {
    const auto word = take(4);
    if (word.empty()) return 0;
    return std::uint32_t{word[0]} << 24 | std::uint32_t{word[1]} << 16 | std::uint32_t{word[2]} << 8 |
           word[3];
}

bool XdrReader::getBool() {
    const std::uint32_t value = getUint32();
    // After any failure, false is returned whatever value was read.
    if (value > 1) fail(DecodeStatus::badValue);
    return ok() && value == 1;
}

std::uint16_t XdrReader::getUint16() {
    const std::uint32_t value = getUint32();
    if (value > std::numeric_limits<std::uint16_t>::max()) fail(DecodeStatus::badValue);
    return ok() ? static_cast<std::uint16_t>(value) : 0;
}

std::uint8_t XdrReader::getUint8() {
    const std::uint32_t value = getUint32();
    if (value > std::numeric_limits<std::uint8_t>::max()) fail(DecodeStatus::badValue);
    return ok() ? static_cast<std::uint8_t>(value) : 0;
}

char XdrReader::getChar() {
    const std::int32_t value = getInt32();
    // -1 and 255 both give the byte 0xFF, while -129 and 256 fail.
    if (value < -128 || value > 255) fail(DecodeStatus::badValue);
    return ok() ? static_cast<char>(static_cast<std::uint8_t>(value & 0xFF)) : '\0';
}

std::vector<std::uint8_t> XdrReader::getOpaque(std::size_t maxSize) {
    const auto bytes = takePadded(maxSize);
    // The span is copied, so the returned vector does not refer to the reader's buffer.
    return {bytes.begin(), bytes.end()};
}

std::string XdrReader::getString(std::size_t maxSize) {
    const auto bytes = takePadded(maxSize);
    return {bytes.begin(), bytes.end()};
}

void XdrReader::expectEnd() {
    if (!rest_.empty()) fail(DecodeStatus::trailingBytes);
}

void XdrReader::fail(DecodeStatus status) {
    if (ok()) status_ = status;
}

std::span<const std::uint8_t> XdrReader::take(std::size_t size) {
    // A failed reader returns an empty span and does not move, which callers turn into a zero or
    // empty value.
    if (!ok()) return {};
    if (rest_.size() < size) {
        fail(DecodeStatus::truncated);
        return {};
    }
    const auto taken = rest_.first(size);
    rest_ = rest_.subspan(size);
    return taken;
}

std::span<const std::uint8_t> XdrReader::takePadded(std::size_t maxSize) {
    const std::uint32_t size = getUint32();
    if (!ok()) return {};
    if (size > maxSize) {
        fail(DecodeStatus::lengthTooLarge);
        return {};
    }
    // Compared before adding the padding, so a length near 2^32 cannot wrap around.
    if (size > rest_.size() || paddingOf(size) > rest_.size() - size) {
        fail(DecodeStatus::truncated);
        return {};
    }
    // Example: a length of 5 with 7 bytes left passes the first test, but it needs 3 padding bytes
    // and only 2 follow the data, so it fails as truncated. Both take calls here therefore always
    // succeed.
    const auto bytes = take(size);
    const auto padding = take(paddingOf(size));
    if (std::any_of(padding.begin(), padding.end(), [](std::uint8_t byte) { return byte != 0; })) {
        fail(DecodeStatus::badPadding);
        return {};
    }
    return bytes;
}

}  // namespace vxi11
