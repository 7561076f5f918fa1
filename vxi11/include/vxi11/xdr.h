// XDR: every item a multiple of 4 bytes, big-endian. The writer appends items to a byte vector; the
// reader takes them from a span and never reads past its end. The first failure sticks: later reads
// give zero or empty values and leave the reader where it was, so a decoder reads every field and
// checks status() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vxi11/decode_status.h"

namespace vxi11 {

// The maximum of an opaque<> or string<> declared without one: only the message's own end bounds it.
inline constexpr std::size_t kUnbounded = std::numeric_limits<std::uint32_t>::max();

class XdrWriter {
public:
    void putUint32(std::uint32_t value);
    void putInt32(std::int32_t value) { putUint32(static_cast<std::uint32_t>(value)); }
    void putBool(bool value) { putUint32(value ? 1 : 0); }
    // Variable-length opaque data and strings: the length, the bytes, zeros up to a multiple of 4.
    // Bytes beyond maxSize are not written, so the output is always what a reader accepts.
    void putOpaque(std::span<const std::uint8_t> bytes, std::size_t maxSize = kUnbounded);
    void putString(std::string_view text, std::size_t maxSize = kUnbounded);
    // Bytes already encoded, taken as they are.
    void putRaw(std::span<const std::uint8_t> bytes);

    // Room for `size` bytes in all, so that a message of about that size is written in one piece.
    void reserve(std::size_t size) { bytes_.reserve(size); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

class XdrReader {
public:
    explicit XdrReader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

    std::uint32_t getUint32();
    std::int32_t getInt32() { return static_cast<std::int32_t>(getUint32()); }
    bool getBool();  // 0 or 1; anything else is badValue
    // unsigned short and unsigned char travel as unsigned ints and must fit.
    std::uint16_t getUint16();
    std::uint8_t getUint8();
    // A char travels as an int. Senders differ in whether a char above 127 is negative, so both
    // forms (-128 to 255) give the same byte.
    char getChar();
    // Fails with lengthTooLarge above maxSize, with truncated when the bytes and padding are not all
    // there, with badPadding when a padding byte is not zero. Nothing is allocated before the length
    // has passed both checks.
    std::vector<std::uint8_t> getOpaque(std::size_t maxSize = kUnbounded);
    std::string getString(std::size_t maxSize = kUnbounded);

    // Fails with trailingBytes unless every byte has been read.
    void expectEnd();
    // Records a failure found by the caller (an enum value out of range, a wrong message type).
    void fail(DecodeStatus status);

    std::span<const std::uint8_t> rest() const { return rest_; }
    DecodeStatus status() const { return status_; }
    bool ok() const { return status_ == DecodeStatus::ok; }

private:
    std::span<const std::uint8_t> take(std::size_t size);
    std::span<const std::uint8_t> takePadded(std::size_t maxSize);

    std::span<const std::uint8_t> rest_;
    DecodeStatus status_ = DecodeStatus::ok;
};

// Whole messages. Every message type T of this folder has encodeTo(XdrWriter&, const T&) and
// decodeFrom(XdrReader&, T&); these two wrap them for a buffer holding exactly one message.
// Room for the fixed fields of any message here, so that most are written in one piece.
inline constexpr std::size_t kTypicalMessageSize = 64;

template <class T>
std::vector<std::uint8_t> encode(const T& message) {
    XdrWriter writer;
    writer.reserve(kTypicalMessageSize);
    encodeTo(writer, message);
    return writer.take();
}

template <class T>
Decoded<T> decode(std::span<const std::uint8_t> bytes) {
    XdrReader reader(bytes);
    Decoded<T> result;
    decodeFrom(reader, result.value);
    reader.expectEnd();
    if (!reader.ok()) return {reader.status(), T{}};
    return result;
}

}  // namespace vxi11
