// The chassis server's wire format: every request and every answer is one frame, a fixed header
// and a bounded payload. Both ends run on one machine, so numbers travel in its own byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kqsim::protocol {

inline constexpr std::uint32_t kMagic = 0x4353514B;  // "KQSC"
// Raised whenever a frame's meaning changes; the two ends must agree.
inline constexpr std::uint16_t kVersion = 4;
// Large enough for one 256K-word FIFO block in a single frame.
inline constexpr std::uint32_t kMaxPayload = 1024 * 1024;
// The largest memory a program may share with the server for its block moves (ShareMemory).
inline constexpr std::uint64_t kMaxSharedMemory = kMaxPayload;
// A wait in a request without limit.
inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFF;

// Every request is answered, in order, by one frame with the request's sequence number: Ok with the
// result, Error, Locked or, for Lock, Ok with the outcome. A request that waits for another
// program's lock is first answered Waiting, so the program knows the server is alive, then again
// when it is done. A program that gave up on a request (its timeout) drops its late answer by the
// sequence number. Busy answers a connection the server cannot take, before any request.
//
// Block moves may go through memory the program shares with the server: ShareMemory passes a memory
// file (a sealed memfd, as SCM_RIGHTS with the frame's bytes) of the size its payload gives, which
// the server maps for the connection, replacing any earlier one. WriteBlockShared and
// ReadBlockShared then name a part of it by offset and word count instead of carrying the words; a
// part outside it is refused like any garbage.
enum class MessageType : std::uint16_t {
    // Requests; all but Hello, ChassisTime and ShareMemory name a module by its index in the Hello
    // answer, then give how long the program waits for another program's lock, in ms (kWaitForever:
    // no limit).
    Hello = 1,
    Write,  // u8 END, the bytes -> u8 reply pending
    Read,   // u32 most bytes[, the byte that ends the read once given] -> u8 END, u8 still
            // pending, the bytes
    DeviceClear,
    StatusByte,
    ReadRegister,
    WriteRegister,
    WriteBlock,  // u16 offset, u8 increment, the words -> u32 words taken
    TimeUntilRoom,
    ReadOutput,
    ChassisTime,
    Lock,
    Unlock,
    LockState,
    ReadLevels,
    ReadBlock,         // u16 offset, u8 increment, u32 words -> the words read
    ShareMemory,       // u64 size, the memory file passed with the frame -> Ok, or Error: not taken
    WriteBlockShared,  // u16 offset, u8 increment, u32 byte offset in the shared memory, u32 words
                       // -> u32 words taken
    ReadBlockShared,   // u16 offset, u8 increment, u32 byte offset in the shared memory, u32 words
                       // -> nothing; the words are in the shared memory
    ReadTrace,         // i32 channel, f64 window start, f64 window end (s), i32 columns -> i32 points
                       // (-1: no such channel), then each point's f64 time and f64 volts
    ReadTraces,        // i32 first channel, i32 channels, f64 window start, f64 window end (s), i32
                       // columns, i32 most points a channel -> i32 the module's channel count (-1: not
                       // a KQ module), i32 channels given, then for each its i32 points, their f64
                       // times and their f64 volts: from the first channel on, as many whole channels
                       // of those asked (and the module has) as fit in a frame; at least one when
                       // the module has the first
    // Answers.
    Ok = 0x100,
    Error,
    Waiting,
    Locked,
    Busy,
};

struct FrameHeader {
    std::uint32_t magic = kMagic;
    std::uint16_t version = kVersion;
    std::uint16_t type = 0;
    std::uint32_t length = 0;    // payload bytes that follow
    std::uint32_t sequence = 0;  // the request's number, given back in its answers
};
static_assert(sizeof(FrameHeader) == 16 && std::is_trivially_copyable_v<FrameHeader>);

enum class HeaderCheck { Good, BadMagic, BadVersion, TooLong };
HeaderCheck checkHeader(const FrameHeader& header);
std::string describe(HeaderCheck check);

// The first frame of bytes received: Incomplete until all of it is there, Bad (with the header's
// fault) when its header is not one of ours, whatever follows.
struct FrameCut {
    enum class Kind { Incomplete, Bad, Whole } kind = Kind::Incomplete;
    HeaderCheck fault = HeaderCheck::Good;
    FrameHeader header;
    std::string_view payload;
    std::size_t size = 0;  // header and payload
};
FrameCut cutFrame(std::string_view bytes);

// Appends fixed-size numbers and counted texts to a payload.
class PayloadWriter {
public:
    template <class T>
    PayloadWriter& put(T value) {
        static_assert(std::is_arithmetic_v<T>);
        return putBytes(&value, sizeof value);
    }
    // A text of at most 65535 bytes, longer ones cut.
    PayloadWriter& putText(std::string_view text);
    PayloadWriter& putBytes(const void* data, std::size_t size);

    const std::vector<char>& bytes() const { return bytes_; }
    std::vector<char> take() { return std::move(bytes_); }

private:
    std::vector<char> bytes_;
};

// Reads what PayloadWriter wrote. Reading past the end fails the reader for good: every later read
// gives nothing, so a short or garbled payload is caught by checking ok() once at the end.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view payload) : rest_(payload) {}

    template <class T>
    T get() {
        static_assert(std::is_arithmetic_v<T>);
        T value{};
        if (!take(sizeof value)) return value;
        std::memcpy(&value, rest_.data() - sizeof value, sizeof value);
        return value;
    }
    std::string getText();
    // The next `size` bytes, or an empty view (and a failed reader) when fewer are left.
    std::string_view getBytes(std::size_t size);
    std::string_view rest() const { return rest_; }

    bool ok() const { return ok_; }

private:
    bool take(std::size_t size);

    std::string_view rest_;
    bool ok_ = true;
};

}  // namespace kqsim::protocol
