/*
 * Builds and parses ONC RPC call and reply headers on top of the XDR reader and writer. Calls are
 * read up to the credentials and verifier, and whatever follows is returned as the argument bytes.
 * Replies go through the accepted or the denied branch, and only a successful accepted reply may
 * carry result bytes. The reply builders fill a ReplyHeader for each case, which encodeTo then
 * writes.
 */
#include "vxi11/rpc.h"

namespace vxi11 {
namespace {

void encodeTo(XdrWriter& writer, const OpaqueAuth& auth) {
    writer.putUint32(auth.flavor);
    // The body is bounded by kMaxAuthBody both ways: a longer body is cut when written and refused
    // when read.
    writer.putOpaque(auth.body, kMaxAuthBody);
}

void decodeFrom(XdrReader& reader, OpaqueAuth& auth) {
    auth.flavor = reader.getUint32();
    auth.body = reader.getOpaque(kMaxAuthBody);
}

bool knownAcceptStat(std::uint32_t value) {
    // Every value up to systemErr's number counts as known.
    return value <= static_cast<std::uint32_t>(AcceptStat::systemErr);
}

void decodeAccepted(XdrReader& reader, ReplyHeader& header) {
    decodeFrom(reader, header.verf);
    const std::uint32_t stat = reader.getUint32();
    // On an unknown status, reading stops here, and the caller sees the failure through the
    // reader's status.
    if (!knownAcceptStat(stat)) return reader.fail(DecodeStatus::badValue);
    header.acceptStat = static_cast<AcceptStat>(stat);
    if (header.acceptStat == AcceptStat::progMismatch) {
        header.mismatch.low = reader.getUint32();
        header.mismatch.high = reader.getUint32();
    }
}

void decodeDenied(XdrReader& reader, ReplyHeader& header) {
    const std::uint32_t stat = reader.getUint32();
    if (stat == static_cast<std::uint32_t>(RejectStat::rpcMismatch)) {
        header.rejectStat = RejectStat::rpcMismatch;
        header.mismatch.low = reader.getUint32();
        header.mismatch.high = reader.getUint32();
    } else if (stat == static_cast<std::uint32_t>(RejectStat::authError)) {
        header.rejectStat = RejectStat::authError;
        // authStat is taken without a range check.
        header.authStat = static_cast<AuthStat>(reader.getUint32());
    } else {
        reader.fail(DecodeStatus::badValue);
    }
}

}  // namespace

ReplyHeader acceptedReply(std::uint32_t xid, AcceptStat stat) {
    // replyStat is left at the ReplyHeader default; decodeReply likewise sets it only for a denied
    // reply.
    ReplyHeader header;
    header.xid = xid;
    header.acceptStat = stat;
    return header;
}

ReplyHeader progMismatchReply(std::uint32_t xid, std::uint32_t low, std::uint32_t high) {
    ReplyHeader header = acceptedReply(xid, AcceptStat::progMismatch);
    header.mismatch = {low, high};
    return header;
}

ReplyHeader rpcMismatchReply(std::uint32_t xid) {
    ReplyHeader header;
    header.xid = xid;
    header.replyStat = ReplyStat::denied;
    header.rejectStat = RejectStat::rpcMismatch;
    // Reports kRpcVersion as both lowest and highest, since it is the only version decodeCall
    // accepts.
    header.mismatch = {kRpcVersion, kRpcVersion};
    return header;
}

ReplyHeader authErrorReply(std::uint32_t xid, AuthStat stat) {
    ReplyHeader header;
    header.xid = xid;
    header.replyStat = ReplyStat::denied;
    header.rejectStat = RejectStat::authError;
    header.authStat = stat;
    return header;
}

void encodeTo(XdrWriter& writer, const CallHeader& header) {
    writer.putUint32(header.xid);
    writer.putUint32(static_cast<std::uint32_t>(MessageType::call));
    writer.putUint32(kRpcVersion);
    writer.putUint32(header.prog);
    writer.putUint32(header.vers);
    writer.putUint32(header.proc);
    encodeTo(writer, header.cred);
    encodeTo(writer, header.verf);
}

void encodeTo(XdrWriter& writer, const ReplyHeader& header) {
    writer.putUint32(header.xid);
    writer.putUint32(static_cast<std::uint32_t>(MessageType::reply));
    writer.putUint32(static_cast<std::uint32_t>(header.replyStat));
    if (header.replyStat == ReplyStat::accepted) {
        encodeTo(writer, header.verf);
        writer.putUint32(static_cast<std::uint32_t>(header.acceptStat));
        if (header.acceptStat == AcceptStat::progMismatch) {
            writer.putUint32(header.mismatch.low);
            writer.putUint32(header.mismatch.high);
        }
        return;
    }
    // Any rejectStat other than rpcMismatch is written with an authStat.
    writer.putUint32(static_cast<std::uint32_t>(header.rejectStat));
    if (header.rejectStat == RejectStat::rpcMismatch) {
        writer.putUint32(header.mismatch.low);
        writer.putUint32(header.mismatch.high);
    } else {
        writer.putUint32(static_cast<std::uint32_t>(header.authStat));
    }
}

Decoded<CallMessage> decodeCall(std::span<const std::uint8_t> record) {
    XdrReader reader(record);
    Decoded<CallMessage> result;
    CallHeader& header = result.value.header;
    header.xid = reader.getUint32();
    // The ok() test keeps a record that is cut short from being reported as notCall; its truncated
    // status is returned below instead.
    if (reader.getUint32() != static_cast<std::uint32_t>(MessageType::call) && reader.ok())
        return {DecodeStatus::notCall, {}};
    // Returning the result with its xid lets the caller answer the same call with
    // rpcMismatchReply.
    if (reader.getUint32() != kRpcVersion && reader.ok()) {
        result.status = DecodeStatus::rpcVersionMismatch;  // with the xid alone read
        return result;
    }
    header.prog = reader.getUint32();
    header.vers = reader.getUint32();
    header.proc = reader.getUint32();
    decodeFrom(reader, header.cred);
    decodeFrom(reader, header.verf);
    if (!reader.ok()) return {reader.status(), {}};
    // The arguments are a view into record and get no end check, so record must stay alive and
    // unchanged while they are used.
    result.value.arguments = reader.rest();
    return result;
}

Decoded<ReplyMessage> decodeReply(std::span<const std::uint8_t> record) {
    XdrReader reader(record);
    Decoded<ReplyMessage> result;
    ReplyHeader& header = result.value.header;
    header.xid = reader.getUint32();
    if (reader.getUint32() != static_cast<std::uint32_t>(MessageType::reply) && reader.ok())
        return {DecodeStatus::notReply, {}};
    const std::uint32_t stat = reader.getUint32();
    if (stat == static_cast<std::uint32_t>(ReplyStat::accepted)) {
        decodeAccepted(reader, header);
    } else if (stat == static_cast<std::uint32_t>(ReplyStat::denied)) {
        header.replyStat = ReplyStat::denied;
        decodeDenied(reader, header);
    } else {
        reader.fail(DecodeStatus::badValue);
    }
    // Only a successful accepted reply may have bytes after its header. Every other reply must end
    // there, or it fails with trailingBytes.
    const bool hasResult =
        header.replyStat == ReplyStat::accepted && header.acceptStat == AcceptStat::success;
    if (!hasResult) reader.expectEnd();
    if (!reader.ok()) return {reader.status(), {}};
    // Like the call arguments, the result is a view into record.
    result.value.result = reader.rest();
    return result;
}

std::vector<std::uint8_t> encodeReply(const ReplyHeader& header) {
    XdrWriter writer;
    encodeTo(writer, header);
    return writer.take();
}

}  // namespace vxi11
