/*
 * Gives a short phrase for each decoding status, worded to complete a sentence about what was
 * received.
 */
#include "vxi11/decode_status.h"

namespace vxi11 {

std::string_view describe(DecodeStatus status) {
    switch (status) {
        case DecodeStatus::ok:
            return "a whole message";
        case DecodeStatus::truncated:
            return "a message cut short";
        case DecodeStatus::lengthTooLarge:
            return "a length above its maximum";
        case DecodeStatus::badPadding:
            return "padding bytes that are not zero";
        case DecodeStatus::badValue:
            return "a value outside its range";
        case DecodeStatus::trailingBytes:
            return "bytes after the end of the message";
        case DecodeStatus::notCall:
            return "a message that is not an RPC call";
        case DecodeStatus::notReply:
            return "a message that is not an RPC reply";
        case DecodeStatus::rpcVersionMismatch:
            return "a call of another RPC version";
    }
    // Reached only for a value that matches no enumerator, such as an integer cast to
    // DecodeStatus.
    return "an unknown decoding failure";
}

}  // namespace vxi11
