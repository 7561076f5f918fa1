// What a decoder found wrong with its input, and the value a decoder returns: either a whole message
// or the reason there is none. Nothing in this folder throws.
#pragma once

#include <string_view>

namespace vxi11 {

enum class DecodeStatus {
    ok,
    truncated,          // the bytes end inside an item
    lengthTooLarge,     // an opaque or string length above the item's maximum
    badPadding,         // a padding byte that is not zero
    badValue,           // a bool, enum, short or char outside its range
    trailingBytes,      // bytes left after the message
    notCall,            // msg_type is not CALL
    notReply,           // msg_type is not REPLY
    rpcVersionMismatch  // a call of an RPC version other than 2
};

std::string_view describe(DecodeStatus status);

template <class T>
struct Decoded {
    DecodeStatus status = DecodeStatus::ok;
    T value{};  // the message when status is ok; see each decoder for what it holds otherwise

    bool ok() const { return status == DecodeStatus::ok; }
};

}  // namespace vxi11
