// The chassis server's own device_docmd commands: VXI-11 carries messages, and these carry what a
// VISA needs beyond them on our chassis: the A16 registers of the link's module (word read and write,
// block moves in and out) and the list of the chassis's modules for a resource search.
//
// Every number in data_in and data_out has a fixed width per command and the byte order the call's
// network_order names: big-endian when true, little-endian when false; the reply uses the call's
// order. datasize is not looked at. A data_in of another length than its command's is a parameter
// error; any other command code is "operation not supported".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vxi11 {

enum class ChassisCommand : std::int32_t {
    // data_in: offset (4 bytes). data_out: the word (2 bytes).
    readWord = 0x4B510001,
    // data_in: offset (4), word (2). data_out: nothing.
    writeWord = 0x4B510002,
    // data_in: offset (4), count (4), increment (4: 0 every word from the offset, 1 consecutive
    // offsets). data_out: count words.
    moveIn = 0x4B510003,
    // data_in: offset (4), increment (4), then the words. data_out: the words taken (4). A module that
    // takes fewer words (a full FIFO) gets the rest as it makes room, until the call's io_timeout.
    moveOut = 0x4B510004,
    // data_in: nothing. data_out: the number of modules (4), then per module its interface number,
    // logical address, slot, manufacturer id and model code (2 bytes each).
    listModules = 0x4B510005,
};

// Offsets are bytes from the module's A16 base; a word is 16 bits.
struct WordAddress {
    std::uint32_t offset = 0;
    bool operator==(const WordAddress&) const = default;
};

struct WordWrite {
    std::uint32_t offset = 0;
    std::uint16_t word = 0;
    bool operator==(const WordWrite&) const = default;
};

struct BlockRead {
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
    bool increment = true;
    bool operator==(const BlockRead&) const = default;
};

struct BlockWrite {
    std::uint32_t offset = 0;
    bool increment = true;
    std::vector<std::uint16_t> words;
    bool operator==(const BlockWrite&) const = default;
};

struct ChassisModule {
    std::uint16_t interfaceNumber = 0;
    std::uint16_t logicalAddress = 0;
    std::uint16_t slot = 0;
    std::uint16_t manufacturerId = 0;
    std::uint16_t modelCode = 0;
    bool operator==(const ChassisModule&) const = default;
};

// The fixed part of a block write's data_in, before its words.
inline constexpr std::size_t kBlockWriteHeaderSize = 8;

std::vector<std::uint8_t> encodeWordAddress(const WordAddress& value, bool networkOrder);
std::vector<std::uint8_t> encodeWordWrite(const WordWrite& value, bool networkOrder);
std::vector<std::uint8_t> encodeBlockRead(const BlockRead& value, bool networkOrder);
std::vector<std::uint8_t> encodeBlockWrite(const BlockWrite& value, bool networkOrder);
std::vector<std::uint8_t> encodeWords(std::span<const std::uint16_t> words, bool networkOrder);
std::vector<std::uint8_t> encodeCount(std::uint32_t count, bool networkOrder);
std::vector<std::uint8_t> encodeModuleList(std::span<const ChassisModule> modules, bool networkOrder);

// Nothing when the bytes are not exactly the layout (or, for an increment, a value other than 0 or 1).
std::optional<WordAddress> decodeWordAddress(std::span<const std::uint8_t> bytes, bool networkOrder);
std::optional<WordWrite> decodeWordWrite(std::span<const std::uint8_t> bytes, bool networkOrder);
std::optional<BlockRead> decodeBlockRead(std::span<const std::uint8_t> bytes, bool networkOrder);
std::optional<BlockWrite> decodeBlockWrite(std::span<const std::uint8_t> bytes, bool networkOrder);
std::optional<std::vector<std::uint16_t>> decodeWords(std::span<const std::uint8_t> bytes, bool networkOrder);
std::optional<std::uint32_t> decodeCount(std::span<const std::uint8_t> bytes, bool networkOrder);
std::optional<std::vector<ChassisModule>> decodeModuleList(std::span<const std::uint8_t> bytes,
                                                           bool networkOrder);

}  // namespace vxi11
