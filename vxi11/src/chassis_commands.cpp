/*
 * Encodes and decodes the fixed-layout payloads of chassis commands as plain 16- and 32-bit
 * numbers, with no padding, in either byte order chosen by the caller. NumberWriter appends each
 * number's bytes, most significant first when bigEndian is true, and its put calls chain so that
 * one expression builds a whole payload. NumberReader takes numbers from the front of a span. Each
 * decoder reads every field and then asks done(), so a payload that is short, has a bad flag or
 * has extra bytes gives nullopt.
 */
#include "vxi11/chassis_commands.h"

namespace vxi11 {
namespace {

// Each module entry is five 16-bit fields: interface number, logical address, slot, manufacturer
// id and model code.
constexpr std::size_t kModuleEntrySize = 5 * 2;

class NumberWriter {
public:
    explicit NumberWriter(bool bigEndian) : bigEndian_(bigEndian) {}

    NumberWriter& put16(std::uint16_t value) { return put(value, 2); }
    NumberWriter& put32(std::uint32_t value) { return put(value, 4); }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }
    void reserve(std::size_t size) { bytes_.reserve(size); }

private:
    // Only the low `width` bytes of value are written. For width 2 and value 0x1234, big-endian
    // gives 0x12 then 0x34, and little-endian gives 0x34 then 0x12.
    NumberWriter& put(std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian_ ? width - 1 - i : i);
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
        return *this;
    }

    bool bigEndian_;
    std::vector<std::uint8_t> bytes_;
};

// Reads numbers from a span; reading past its end gives 0 and fails the reader.
class NumberReader {
public:
    NumberReader(std::span<const std::uint8_t> bytes, bool bigEndian) : rest_(bytes), bigEndian_(bigEndian) {}

    std::uint16_t get16() { return static_cast<std::uint16_t>(get(2)); }
    std::uint32_t get32() { return get(4); }
    // 0 or 1; anything else fails the reader.
    bool getFlag() {
        const std::uint32_t value = get32();
        if (value > 1) ok_ = false;
        return value == 1;
    }
    std::size_t left() const { return rest_.size(); }
    // Whether every read fitted and nothing is left.
    bool done() const { return ok_ && rest_.empty(); }

private:
    // A short read empties the rest as well, so every later read also gives 0 and done() stays
    // false. The number is put together with the same shift rule as NumberWriter::put, so a value
    // reads back correctly when it is written and read with the same byte order.
    std::uint32_t get(std::size_t width) {
        if (rest_.size() < width) {
            ok_ = false;
            rest_ = {};
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = 8 * (bigEndian_ ? width - 1 - i : i);
            value |= std::uint32_t{rest_[i]} << shift;
        }
        rest_ = rest_.subspan(width);
        return value;
    }

    std::span<const std::uint8_t> rest_;
    bool bigEndian_;
    bool ok_ = true;
};

}  // namespace

std::vector<std::uint8_t> encodeWordAddress(const WordAddress& value, bool networkOrder) {
    return NumberWriter(networkOrder).put32(value.offset).take();
}

std::vector<std::uint8_t> encodeWordWrite(const WordWrite& value, bool networkOrder) {
    return NumberWriter(networkOrder).put32(value.offset).put16(value.word).take();
}

std::vector<std::uint8_t> encodeBlockRead(const BlockRead& value, bool networkOrder) {
    return NumberWriter(networkOrder).put32(value.offset).put32(value.count).put32(value.increment).take();
}

std::vector<std::uint8_t> encodeBlockWrite(const BlockWrite& value, bool networkOrder) {
    NumberWriter writer(networkOrder);
    // This is the exact size: the header plus two bytes per word.
    writer.reserve(kBlockWriteHeaderSize + 2 * value.words.size());
    writer.put32(value.offset).put32(value.increment);
    for (const std::uint16_t word : value.words) writer.put16(word);
    return writer.take();
}

std::vector<std::uint8_t> encodeWords(std::span<const std::uint16_t> words, bool networkOrder) {
    NumberWriter writer(networkOrder);
    writer.reserve(2 * words.size());
    for (const std::uint16_t word : words) writer.put16(word);
    return writer.take();
}

std::vector<std::uint8_t> encodeCount(std::uint32_t count, bool networkOrder) {
    return NumberWriter(networkOrder).put32(count).take();
}

std::vector<std::uint8_t> encodeModuleList(std::span<const ChassisModule> modules, bool networkOrder) {
    NumberWriter writer(networkOrder);
    // The payload is a 32-bit count followed by one entry per module, so three modules take 4 + 3
    // * 10 = 34 bytes.
    writer.reserve(4 + kModuleEntrySize * modules.size());
    writer.put32(static_cast<std::uint32_t>(modules.size()));
    for (const ChassisModule& module : modules) {
        writer.put16(module.interfaceNumber)
            .put16(module.logicalAddress)
            .put16(module.slot)
            .put16(module.manufacturerId)
            .put16(module.modelCode);
    }
    return writer.take();
}

std::optional<WordAddress> decodeWordAddress(std::span<const std::uint8_t> bytes, bool networkOrder) {
    NumberReader reader(bytes, networkOrder);
    const WordAddress value{reader.get32()};
    // done() fails on a payload of any length other than 4.
    if (!reader.done()) return std::nullopt;
    return value;
}

std::optional<WordWrite> decodeWordWrite(std::span<const std::uint8_t> bytes, bool networkOrder) {
    NumberReader reader(bytes, networkOrder);
    WordWrite value;
    value.offset = reader.get32();
    value.word = reader.get16();
    if (!reader.done()) return std::nullopt;
    return value;
}

std::optional<BlockRead> decodeBlockRead(std::span<const std::uint8_t> bytes, bool networkOrder) {
    NumberReader reader(bytes, networkOrder);
    BlockRead value;
    value.offset = reader.get32();
    value.count = reader.get32();
    // increment travels as a 32-bit flag, and a value above 1 makes the whole decode fail.
    value.increment = reader.getFlag();
    if (!reader.done()) return std::nullopt;
    return value;
}

std::optional<BlockWrite> decodeBlockWrite(std::span<const std::uint8_t> bytes, bool networkOrder) {
    // The part after the header must be a whole number of words, so the word count can be taken
    // from the length before anything is read.
    if (bytes.size() < kBlockWriteHeaderSize || (bytes.size() - kBlockWriteHeaderSize) % 2 != 0)
        return std::nullopt;
    NumberReader reader(bytes, networkOrder);
    BlockWrite value;
    value.offset = reader.get32();
    value.increment = reader.getFlag();
    value.words.resize(reader.left() / 2);
    for (std::uint16_t& word : value.words) word = reader.get16();
    if (!reader.done()) return std::nullopt;
    return value;
}

std::optional<std::vector<std::uint16_t>> decodeWords(std::span<const std::uint8_t> bytes,
                                                      bool networkOrder) {
    // With an even length every get16 fits, so no reader check is needed, and any even payload
    // decodes, including an empty one.
    if (bytes.size() % 2 != 0) return std::nullopt;
    NumberReader reader(bytes, networkOrder);
    std::vector<std::uint16_t> words(bytes.size() / 2);
    for (std::uint16_t& word : words) word = reader.get16();
    return words;
}

std::optional<std::uint32_t> decodeCount(std::span<const std::uint8_t> bytes, bool networkOrder) {
    NumberReader reader(bytes, networkOrder);
    const std::uint32_t count = reader.get32();
    if (!reader.done()) return std::nullopt;
    return count;
}

std::optional<std::vector<ChassisModule>> decodeModuleList(std::span<const std::uint8_t> bytes,
                                                           bool networkOrder) {
    NumberReader reader(bytes, networkOrder);
    // A payload shorter than 4 bytes gives count 0 and left() 0. It passes the length check below
    // with no entries and is then rejected by done(). With count 2, exactly 20 bytes must follow
    // the count.
    const std::uint32_t count = reader.get32();
    // Checked before anything is allocated for the entries.
    if (reader.left() != std::size_t{count} * kModuleEntrySize) return std::nullopt;
    std::vector<ChassisModule> modules(count);
    for (ChassisModule& module : modules) {
        module.interfaceNumber = reader.get16();
        module.logicalAddress = reader.get16();
        module.slot = reader.get16();
        module.manufacturerId = reader.get16();
        module.modelCode = reader.get16();
    }
    if (!reader.done()) return std::nullopt;
    return modules;
}

}  // namespace vxi11
