// Record marking on a TCP stream: a record (one RPC message) travels as fragments, each after a
// 4-byte big-endian header whose top bit marks the record's last fragment and whose other 31 bits
// give the fragment's length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vxi11 {

inline constexpr std::uint32_t kLastFragmentBit = 0x80000000;
inline constexpr std::size_t kMaxFragmentLength = 0x7FFFFFFF;

// The record as fragments of at most maxFragmentLength bytes (1 to kMaxFragmentLength; other values
// are taken as the nearest of the two). An empty message is one empty last fragment.
std::vector<std::uint8_t> encodeRecord(std::span<const std::uint8_t> message,
                                       std::size_t maxFragmentLength = kMaxFragmentLength);

enum class RecordStatus {
    incomplete,        // every byte given was taken; the record needs more
    complete,          // a whole record is waiting in takeRecord()
    tooLarge,          // the record would exceed the maximum record size
    tooManyFragments,  // the record would exceed the maximum fragment count
};

// Gathers records from a byte stream however it is split. Memory stays within the maximum record
// size: a fragment header announcing more than that is refused before its bytes arrive. The fragment
// count is bounded too, so empty fragments cannot hold a record open for ever. A refusal sticks: the
// stream can no longer be followed, and its connection should be closed.
class RecordDecoder {
public:
    // Without a fragment limit of its own, a record may have one fragment per 512 bytes of the
    // maximum record size and 64 more: far more than senders use, who fill fragments of kilobytes.
    explicit RecordDecoder(std::size_t maxRecordSize)
        : RecordDecoder(maxRecordSize, maxRecordSize / 512 + 64) {}
    RecordDecoder(std::size_t maxRecordSize, std::size_t maxFragments)
        : maxRecordSize_(maxRecordSize), maxFragments_(maxFragments) {}

    struct Progress {
        RecordStatus status;
        std::size_t used;  // bytes taken from the input; the rest belong to later records
    };

    // Takes bytes up to the end of the current record. While a record is complete and not yet taken,
    // no byte is taken.
    Progress feed(std::span<const std::uint8_t> bytes);

    // The complete record (empty otherwise); the decoder goes on with the next one.
    std::vector<std::uint8_t> takeRecord();
    // The same into `record`, whose storage the decoder keeps for the next record, so that a stream
    // of records needs no new memory.
    void takeRecord(std::vector<std::uint8_t>& record);

    RecordStatus status() const { return status_; }
    std::size_t maxRecordSize() const { return maxRecordSize_; }

private:
    std::size_t takeHeaderBytes(std::span<const std::uint8_t> bytes);
    void startFragment();

    std::size_t maxRecordSize_;
    std::size_t maxFragments_;
    RecordStatus status_ = RecordStatus::incomplete;
    std::array<std::uint8_t, 4> header_{};
    std::size_t headerBytes_ = 0;
    bool inFragment_ = false;
    bool lastFragment_ = false;
    std::size_t fragmentLeft_ = 0;
    std::size_t fragments_ = 0;
    std::vector<std::uint8_t> record_;
};

}  // namespace vxi11
