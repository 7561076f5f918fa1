// ONC RPC version 2 messages: the call header a client sends before a procedure's argument, and the
// reply header a server sends before its result. Credentials and verifiers of any flavour are carried
// as they are (at most 400 bytes); nothing here checks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vxi11/decode_status.h"
#include "vxi11/xdr.h"

namespace vxi11 {

inline constexpr std::uint32_t kRpcVersion = 2;
inline constexpr std::uint32_t kAuthNone = 0;
inline constexpr std::size_t kMaxAuthBody = 400;
// xid, msg_type, rpcvers, prog, vers, proc, then credential and verifier at their largest: a server
// sizes its record limit as this plus its largest argument.
inline constexpr std::size_t kMaxCallHeaderSize = 6 * 4 + 2 * (8 + kMaxAuthBody);

enum class MessageType : std::uint32_t { call = 0, reply = 1 };
enum class ReplyStat : std::uint32_t { accepted = 0, denied = 1 };
enum class AcceptStat : std::uint32_t {
    success = 0,
    progUnavail = 1,
    progMismatch = 2,
    procUnavail = 3,
    garbageArgs = 4,
    systemErr = 5,
};
enum class RejectStat : std::uint32_t { rpcMismatch = 0, authError = 1 };
// Any value is taken: later RPC revisions add reasons, and a client reports them all the same.
enum class AuthStat : std::uint32_t {
    ok = 0,
    badCred = 1,
    rejectedCred = 2,
    badVerf = 3,
    rejectedVerf = 4,
    tooWeak = 5,
    invalidResp = 6,
    failed = 7,
};

struct OpaqueAuth {
    std::uint32_t flavor = kAuthNone;
    std::vector<std::uint8_t> body;  // at most kMaxAuthBody bytes; encoding writes no more

    bool operator==(const OpaqueAuth&) const = default;
};

struct CallHeader {
    std::uint32_t xid = 0;
    std::uint32_t prog = 0;
    std::uint32_t vers = 0;
    std::uint32_t proc = 0;
    OpaqueAuth cred;
    OpaqueAuth verf;

    bool operator==(const CallHeader&) const = default;
};

// The lowest and highest version supported, in PROG_MISMATCH and RPC_MISMATCH replies.
struct MismatchInfo {
    std::uint32_t low = 0;
    std::uint32_t high = 0;

    bool operator==(const MismatchInfo&) const = default;
};

// One reply of either kind; the fields that do not belong to its kind keep their defaults.
struct ReplyHeader {
    std::uint32_t xid = 0;
    ReplyStat replyStat = ReplyStat::accepted;
    OpaqueAuth verf;                                  // accepted
    AcceptStat acceptStat = AcceptStat::success;      // accepted
    RejectStat rejectStat = RejectStat::rpcMismatch;  // denied
    AuthStat authStat = AuthStat::ok;                 // denied with authError
    MismatchInfo mismatch;                            // progMismatch, or denied with rpcMismatch

    bool operator==(const ReplyHeader&) const = default;
};

// The argument or result of a procedure that has none (every program's procedure 0, for one).
struct Void {
    bool operator==(const Void&) const = default;
};
inline void encodeTo(XdrWriter&, const Void&) {}
inline void decodeFrom(XdrReader&, Void&) {}

ReplyHeader acceptedReply(std::uint32_t xid, AcceptStat stat = AcceptStat::success);
ReplyHeader progMismatchReply(std::uint32_t xid, std::uint32_t low, std::uint32_t high);
// The answer to a call of another RPC version: this side speaks version 2 only.
ReplyHeader rpcMismatchReply(std::uint32_t xid);
ReplyHeader authErrorReply(std::uint32_t xid, AuthStat stat);

void encodeTo(XdrWriter& writer, const CallHeader& header);
void encodeTo(XdrWriter& writer, const ReplyHeader& header);

// A received message: its header and the bytes after it (the procedure's argument or result), which
// point into the record the message was decoded from.
struct CallMessage {
    CallHeader header;
    std::span<const std::uint8_t> arguments;
};
struct ReplyMessage {
    ReplyHeader header;
    std::span<const std::uint8_t> result;
};

// On rpcVersionMismatch, value.header.xid is set so that a server can answer rpcMismatchReply.
Decoded<CallMessage> decodeCall(std::span<const std::uint8_t> record);
// A reply that is not accepted with success carries nothing after its header: bytes there are
// trailingBytes.
Decoded<ReplyMessage> decodeReply(std::span<const std::uint8_t> record);

template <class Arguments>
std::vector<std::uint8_t> encodeCall(const CallHeader& header, const Arguments& arguments) {
    XdrWriter writer;
    writer.reserve(2 * kTypicalMessageSize);
    encodeTo(writer, header);
    encodeTo(writer, arguments);
    return writer.take();
}

// A reply with no result: any reply but accepted success, or success of a procedure without one.
std::vector<std::uint8_t> encodeReply(const ReplyHeader& header);

template <class Result>
std::vector<std::uint8_t> encodeReply(const ReplyHeader& header, const Result& result) {
    XdrWriter writer;
    writer.reserve(2 * kTypicalMessageSize);
    encodeTo(writer, header);
    encodeTo(writer, result);
    return writer.take();
}

}  // namespace vxi11
