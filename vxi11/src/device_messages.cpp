/*
 * Encodes and decodes each device message's fields in declared order through the XDR writer and
 * reader; on the wire, every field is one 4-byte item or a length-prefixed opaque. Each decodeFrom
 * reads the same fields, in the same order, as its encodeTo writes them, so a change to one must
 * be mirrored in the other. The decoders never check status themselves: narrower fields rely on
 * the reader's range checks, and a caller such as decode<T> checks the status once at the end.
 */
#include "vxi11/device_messages.h"

namespace vxi11 {
namespace {

void putError(XdrWriter& writer, Device_ErrorCode error) {
    writer.putInt32(static_cast<std::int32_t>(error));
}

// Any int is taken as an error code, and the value is not checked against the enumerators.
Device_ErrorCode getError(XdrReader& reader) { return static_cast<Device_ErrorCode>(reader.getInt32()); }

// Device_AddrFamily is an enum: only its two values are valid.
Device_AddrFamily getAddrFamily(XdrReader& reader) {
    // A value above DEVICE_UDP's number fails with badValue. After any failure, this one or an
    // earlier one, DEVICE_TCP is returned.
    const std::uint32_t value = reader.getUint32();
    if (value > static_cast<std::uint32_t>(Device_AddrFamily::DEVICE_UDP))
        reader.fail(DecodeStatus::badValue);
    return reader.ok() ? static_cast<Device_AddrFamily>(value) : Device_AddrFamily::DEVICE_TCP;
}

}  // namespace

void encodeTo(XdrWriter& writer, const Device_Link& message) { writer.putInt32(message.lid); }

void decodeFrom(XdrReader& reader, Device_Link& message) { message.lid = reader.getInt32(); }

void encodeTo(XdrWriter& writer, const Device_Error& message) { putError(writer, message.error); }

void decodeFrom(XdrReader& reader, Device_Error& message) { message.error = getError(reader); }

void encodeTo(XdrWriter& writer, const Create_LinkParms& message) {
    writer.putInt32(message.clientId);
    writer.putBool(message.lockDevice);
    writer.putUint32(message.lock_timeout);
    writer.putString(message.device);
}

void decodeFrom(XdrReader& reader, Create_LinkParms& message) {
    message.clientId = reader.getInt32();
    // A lockDevice other than 0 or 1 fails the reader with badValue.
    message.lockDevice = reader.getBool();
    message.lock_timeout = reader.getUint32();
    message.device = reader.getString();
}

void encodeTo(XdrWriter& writer, const Create_LinkResp& message) {
    putError(writer, message.error);
    writer.putInt32(message.lid);
    writer.putUint32(message.abortPort);
    writer.putUint32(message.maxRecvSize);
}

void decodeFrom(XdrReader& reader, Create_LinkResp& message) {
    message.error = getError(reader);
    message.lid = reader.getInt32();
    // abortPort is written as a full 32-bit item but read with getUint16, so a value above 65535
    // fails with badValue.
    message.abortPort = reader.getUint16();
    message.maxRecvSize = reader.getUint32();
}

void encodeTo(XdrWriter& writer, const Device_WriteParms& message) {
    writer.putInt32(message.lid);
    writer.putUint32(message.io_timeout);
    writer.putUint32(message.lock_timeout);
    writer.putUint32(message.flags);
    // data has no bound here, so only the bytes in the message limit its length.
    writer.putOpaque(message.data);
}

void decodeFrom(XdrReader& reader, Device_WriteParms& message) {
    message.lid = reader.getInt32();
    message.io_timeout = reader.getUint32();
    message.lock_timeout = reader.getUint32();
    message.flags = reader.getUint32();
    // The opaque's padding up to a multiple of 4 must be zero, or the reader fails with
    // badPadding.
    message.data = reader.getOpaque();
}

void encodeTo(XdrWriter& writer, const Device_WriteResp& message) {
    putError(writer, message.error);
    writer.putUint32(message.size);
}

void decodeFrom(XdrReader& reader, Device_WriteResp& message) {
    message.error = getError(reader);
    message.size = reader.getUint32();
}

void encodeTo(XdrWriter& writer, const Device_ReadParms& message) {
    writer.putInt32(message.lid);
    writer.putUint32(message.requestSize);
    writer.putUint32(message.io_timeout);
    writer.putUint32(message.lock_timeout);
    writer.putUint32(message.flags);
    // The cast goes through uint8_t so that a char above 127 goes out as 128 to 255 rather than as
    // a negative int; getChar accepts either form.
    writer.putUint32(static_cast<std::uint8_t>(message.termChar));
}

void decodeFrom(XdrReader& reader, Device_ReadParms& message) {
    message.lid = reader.getInt32();
    message.requestSize = reader.getUint32();
    message.io_timeout = reader.getUint32();
    message.lock_timeout = reader.getUint32();
    message.flags = reader.getUint32();
    message.termChar = reader.getChar();
}

void encodeTo(XdrWriter& writer, const Device_ReadResp& message) {
    putError(writer, message.error);
    writer.putUint32(message.reason);
    writer.putOpaque(message.data);
}

void decodeFrom(XdrReader& reader, Device_ReadResp& message) {
    message.error = getError(reader);
    message.reason = reader.getUint32();
    message.data = reader.getOpaque();
}

void encodeTo(XdrWriter& writer, const Device_ReadStbResp& message) {
    putError(writer, message.error);
    writer.putUint32(message.stb);
}

void decodeFrom(XdrReader& reader, Device_ReadStbResp& message) {
    message.error = getError(reader);
    // stb goes out as 32 bits and must come back at or below 255, or the reader fails with
    // badValue.
    message.stb = reader.getUint8();
}

void encodeTo(XdrWriter& writer, const Device_GenericParms& message) {
    writer.putInt32(message.lid);
    writer.putUint32(message.flags);
    writer.putUint32(message.lock_timeout);
    writer.putUint32(message.io_timeout);
}

void decodeFrom(XdrReader& reader, Device_GenericParms& message) {
    message.lid = reader.getInt32();
    message.flags = reader.getUint32();
    message.lock_timeout = reader.getUint32();
    message.io_timeout = reader.getUint32();
}

void encodeTo(XdrWriter& writer, const Device_LockParms& message) {
    writer.putInt32(message.lid);
    writer.putUint32(message.flags);
    writer.putUint32(message.lock_timeout);
}

void decodeFrom(XdrReader& reader, Device_LockParms& message) {
    message.lid = reader.getInt32();
    message.flags = reader.getUint32();
    message.lock_timeout = reader.getUint32();
}

void encodeTo(XdrWriter& writer, const Device_RemoteFunc& message) {
    writer.putUint32(message.hostAddr);
    writer.putUint32(message.hostPort);
    writer.putUint32(message.progNum);
    writer.putUint32(message.progVers);
    // progFamily travels as its enumerator's number.
    writer.putUint32(static_cast<std::uint32_t>(message.progFamily));
}

void decodeFrom(XdrReader& reader, Device_RemoteFunc& message) {
    message.hostAddr = reader.getUint32();
    // hostPort must fit in 16 bits to decode.
    message.hostPort = reader.getUint16();
    message.progNum = reader.getUint32();
    message.progVers = reader.getUint32();
    message.progFamily = getAddrFamily(reader);
}

void encodeTo(XdrWriter& writer, const Device_EnableSrqParms& message) {
    writer.putInt32(message.lid);
    writer.putBool(message.enable);
    // A handle longer than kMaxSrqHandle is cut to that length on writing, and a longer length is
    // refused with lengthTooLarge on reading, so the two sides agree.
    writer.putOpaque(message.handle, kMaxSrqHandle);
}

void decodeFrom(XdrReader& reader, Device_EnableSrqParms& message) {
    message.lid = reader.getInt32();
    message.enable = reader.getBool();
    message.handle = reader.getOpaque(kMaxSrqHandle);
}

// Unlike Device_EnableSrqParms, this handle has no bound besides the message's end.
void encodeTo(XdrWriter& writer, const Device_SrqParms& message) { writer.putOpaque(message.handle); }

void decodeFrom(XdrReader& reader, Device_SrqParms& message) { message.handle = reader.getOpaque(); }

void encodeTo(XdrWriter& writer, const Device_DocmdParms& message) {
    writer.putInt32(message.lid);
    writer.putUint32(message.flags);
    writer.putUint32(message.io_timeout);
    writer.putUint32(message.lock_timeout);
    writer.putInt32(message.cmd);
    writer.putBool(message.network_order);
    // datasize goes out as given, apart from data_in's actual length, and neither side compares
    // the two.
    writer.putInt32(message.datasize);
    writer.putOpaque(message.data_in);
}

void decodeFrom(XdrReader& reader, Device_DocmdParms& message) {
    message.lid = reader.getInt32();
    message.flags = reader.getUint32();
    message.io_timeout = reader.getUint32();
    message.lock_timeout = reader.getUint32();
    message.cmd = reader.getInt32();
    message.network_order = reader.getBool();
    message.datasize = reader.getInt32();
    message.data_in = reader.getOpaque();
}

void encodeTo(XdrWriter& writer, const Device_DocmdResp& message) {
    putError(writer, message.error);
    writer.putOpaque(message.data_out);
}

void decodeFrom(XdrReader& reader, Device_DocmdResp& message) {
    // data_out is read after the error code, so a reply that carries an error still needs its
    // opaque, possibly empty.
    message.error = getError(reader);
    message.data_out = reader.getOpaque();
}

}  // namespace vxi11
