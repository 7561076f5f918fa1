// The arguments and results of the VXI-11 procedures, with their flags, reasons and error codes.
// Every type has encodeTo/decodeFrom, so vxi11::encode(message) gives its bytes and
// vxi11::decode<Type>(bytes) the message or the reason there is none. The procedures taking or
// giving nothing use Void (rpc.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vxi11/xdr.h"

namespace vxi11 {

// Device_Flags bits.
enum DeviceFlag : std::uint32_t {
    kFlagWaitLock = 0x01,     // wait up to lock_timeout for another link's lock
    kFlagEnd = 0x08,          // the data ends the message
    kFlagTermCharSet = 0x80,  // termChar ends a read
};

// Device_ReadResp reason bits: why the read stopped.
enum ReadReason : std::uint32_t {
    kReasonRequestCount = 0x01,  // requestSize bytes given
    kReasonTermChar = 0x02,      // the termination character seen
    kReasonEnd = 0x04,           // the message ended
};

// Any value is taken from a peer; these are the ones with a meaning.
enum class Device_ErrorCode : std::int32_t {
    noError = 0,
    syntaxError = 1,
    deviceNotAccessible = 3,
    invalidLinkIdentifier = 4,
    parameterError = 5,
    channelNotEstablished = 6,
    operationNotSupported = 8,
    outOfResources = 9,
    deviceLockedByAnotherLink = 11,
    noLockHeldByThisLink = 12,
    ioTimeout = 15,
    ioError = 17,
    invalidAddress = 21,
    abort = 23,
    channelAlreadyEstablished = 29,
};

enum class Device_AddrFamily : std::uint32_t { DEVICE_TCP = 0, DEVICE_UDP = 1 };

// The largest handle of device_enable_srq.
inline constexpr std::size_t kMaxSrqHandle = 40;

// The argument of device_unlock, destroy_link and device_abort.
struct Device_Link {
    std::int32_t lid = 0;
    bool operator==(const Device_Link&) const = default;
};

// The result of most procedures.
struct Device_Error {
    Device_ErrorCode error = Device_ErrorCode::noError;
    bool operator==(const Device_Error&) const = default;
};

struct Create_LinkParms {
    std::int32_t clientId = 0;
    bool lockDevice = false;
    std::uint32_t lock_timeout = 0;
    std::string device;
    bool operator==(const Create_LinkParms&) const = default;
};

struct Create_LinkResp {
    Device_ErrorCode error = Device_ErrorCode::noError;
    std::int32_t lid = 0;
    std::uint16_t abortPort = 0;
    std::uint32_t maxRecvSize = 0;
    bool operator==(const Create_LinkResp&) const = default;
};

struct Device_WriteParms {
    std::int32_t lid = 0;
    std::uint32_t io_timeout = 0;
    std::uint32_t lock_timeout = 0;
    std::uint32_t flags = 0;  // DeviceFlag bits
    std::vector<std::uint8_t> data;
    bool operator==(const Device_WriteParms&) const = default;
};

struct Device_WriteResp {
    Device_ErrorCode error = Device_ErrorCode::noError;
    std::uint32_t size = 0;
    bool operator==(const Device_WriteResp&) const = default;
};

struct Device_ReadParms {
    std::int32_t lid = 0;
    std::uint32_t requestSize = 0;
    std::uint32_t io_timeout = 0;
    std::uint32_t lock_timeout = 0;
    std::uint32_t flags = 0;  // DeviceFlag bits
    char termChar = '\0';     // sent as 0 to 255
    bool operator==(const Device_ReadParms&) const = default;
};

struct Device_ReadResp {
    Device_ErrorCode error = Device_ErrorCode::noError;
    std::uint32_t reason = 0;  // ReadReason bits
    std::vector<std::uint8_t> data;
    bool operator==(const Device_ReadResp&) const = default;
};

struct Device_ReadStbResp {
    Device_ErrorCode error = Device_ErrorCode::noError;
    std::uint8_t stb = 0;
    bool operator==(const Device_ReadStbResp&) const = default;
};

// The argument of device_readstb, device_trigger, device_clear, device_remote and device_local.
struct Device_GenericParms {
    std::int32_t lid = 0;
    std::uint32_t flags = 0;  // DeviceFlag bits
    std::uint32_t lock_timeout = 0;
    std::uint32_t io_timeout = 0;
    bool operator==(const Device_GenericParms&) const = default;
};

struct Device_LockParms {
    std::int32_t lid = 0;
    std::uint32_t flags = 0;  // DeviceFlag bits
    std::uint32_t lock_timeout = 0;
    bool operator==(const Device_LockParms&) const = default;
};

// The argument of create_intr_chan: where the client serves the interrupt program.
struct Device_RemoteFunc {
    std::uint32_t hostAddr = 0;  // IPv4 address as a number (127.0.0.1 is 0x7F000001)
    std::uint16_t hostPort = 0;
    std::uint32_t progNum = 0;
    std::uint32_t progVers = 0;
    Device_AddrFamily progFamily = Device_AddrFamily::DEVICE_TCP;
    bool operator==(const Device_RemoteFunc&) const = default;
};

struct Device_EnableSrqParms {
    std::int32_t lid = 0;
    bool enable = false;
    std::vector<std::uint8_t> handle;  // at most kMaxSrqHandle bytes; encoding writes no more
    bool operator==(const Device_EnableSrqParms&) const = default;
};

// The argument of device_intr_srq: the handle given to device_enable_srq.
struct Device_SrqParms {
    std::vector<std::uint8_t> handle;
    bool operator==(const Device_SrqParms&) const = default;
};

struct Device_DocmdParms {
    std::int32_t lid = 0;
    std::uint32_t flags = 0;  // DeviceFlag bits
    std::uint32_t io_timeout = 0;
    std::uint32_t lock_timeout = 0;
    std::int32_t cmd = 0;
    bool network_order = false;
    std::int32_t datasize = 0;
    std::vector<std::uint8_t> data_in;
    bool operator==(const Device_DocmdParms&) const = default;
};

struct Device_DocmdResp {
    Device_ErrorCode error = Device_ErrorCode::noError;
    std::vector<std::uint8_t> data_out;
    bool operator==(const Device_DocmdResp&) const = default;
};

void encodeTo(XdrWriter& writer, const Device_Link& message);
void encodeTo(XdrWriter& writer, const Device_Error& message);
void encodeTo(XdrWriter& writer, const Create_LinkParms& message);
void encodeTo(XdrWriter& writer, const Create_LinkResp& message);
void encodeTo(XdrWriter& writer, const Device_WriteParms& message);
void encodeTo(XdrWriter& writer, const Device_WriteResp& message);
void encodeTo(XdrWriter& writer, const Device_ReadParms& message);
void encodeTo(XdrWriter& writer, const Device_ReadResp& message);
void encodeTo(XdrWriter& writer, const Device_ReadStbResp& message);
void encodeTo(XdrWriter& writer, const Device_GenericParms& message);
void encodeTo(XdrWriter& writer, const Device_LockParms& message);
void encodeTo(XdrWriter& writer, const Device_RemoteFunc& message);
void encodeTo(XdrWriter& writer, const Device_EnableSrqParms& message);
void encodeTo(XdrWriter& writer, const Device_SrqParms& message);
void encodeTo(XdrWriter& writer, const Device_DocmdParms& message);
void encodeTo(XdrWriter& writer, const Device_DocmdResp& message);

void decodeFrom(XdrReader& reader, Device_Link& message);
void decodeFrom(XdrReader& reader, Device_Error& message);
void decodeFrom(XdrReader& reader, Create_LinkParms& message);
void decodeFrom(XdrReader& reader, Create_LinkResp& message);
void decodeFrom(XdrReader& reader, Device_WriteParms& message);
void decodeFrom(XdrReader& reader, Device_WriteResp& message);
void decodeFrom(XdrReader& reader, Device_ReadParms& message);
void decodeFrom(XdrReader& reader, Device_ReadResp& message);
void decodeFrom(XdrReader& reader, Device_ReadStbResp& message);
void decodeFrom(XdrReader& reader, Device_GenericParms& message);
void decodeFrom(XdrReader& reader, Device_LockParms& message);
void decodeFrom(XdrReader& reader, Device_RemoteFunc& message);
void decodeFrom(XdrReader& reader, Device_EnableSrqParms& message);
void decodeFrom(XdrReader& reader, Device_SrqParms& message);
void decodeFrom(XdrReader& reader, Device_DocmdParms& message);
void decodeFrom(XdrReader& reader, Device_DocmdResp& message);

}  // namespace vxi11
