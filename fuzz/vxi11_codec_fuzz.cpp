// The VXI-11 codec: the input is what a peer sends on a connection. The record decoder takes it in
// pieces of a size the first byte chooses; each record, and the whole input, goes to the call and
// reply decoders and to every message decoder. Whatever decodes must encode back to its own bytes
// and decode again to the same value; every record must come back out of its own re-encoding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <type_traits>
#include <vector>

#include "vxi11/device_messages.h"
#include "vxi11/portmapper.h"
#include "vxi11/record_marking.h"
#include "vxi11/rpc.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

void check(bool condition) {
    if (!condition) std::abort();
}

template <class T>
void roundTrip(Bytes bytes) {
    const auto decoded = vxi11::decode<T>(bytes);
    if (!decoded.ok()) return;
    const auto encoded = vxi11::encode(decoded.value);
    // A termination character above 127 may come negative and goes back as 128 to 255.
    if constexpr (!std::is_same_v<T, vxi11::Device_ReadParms>)
        check(std::vector<std::uint8_t>(bytes.begin(), bytes.end()) == encoded);
    const auto again = vxi11::decode<T>(encoded);
    check(again.ok() && again.value == decoded.value && vxi11::encode(again.value) == encoded);
}

template <class... Types>
void roundTripAll(Bytes bytes) {
    (roundTrip<Types>(bytes), ...);
}

void checkMessages(Bytes bytes) {
    using namespace vxi11;
    roundTripAll<Void, Device_Link, Device_Error, Create_LinkParms, Create_LinkResp, Device_WriteParms,
                 Device_WriteResp, Device_ReadParms, Device_ReadResp, Device_ReadStbResp, Device_GenericParms,
                 Device_LockParms, Device_RemoteFunc, Device_EnableSrqParms, Device_SrqParms,
                 Device_DocmdParms, Device_DocmdResp, Mapping, PortmapperPort, PortmapperBool>(bytes);
}

template <class Header>
void checkHeader(Bytes record, const Header& header, Bytes rest) {
    vxi11::XdrWriter writer;
    encodeTo(writer, header);
    writer.putRaw(rest);
    check(writer.bytes() == std::vector<std::uint8_t>(record.begin(), record.end()));
    checkMessages(rest);
}

void checkRecord(Bytes record) {
    if (const auto call = vxi11::decodeCall(record); call.ok())
        checkHeader(record, call.value.header, call.value.arguments);
    if (const auto reply = vxi11::decodeReply(record); reply.ok())
        checkHeader(record, reply.value.header, reply.value.result);
    checkMessages(record);
}

void checkReencodedRecord(Bytes record, std::size_t fragmentLength) {
    vxi11::RecordDecoder decoder(record.size(), record.size() / fragmentLength + 1);
    const auto stream = vxi11::encodeRecord(record, fragmentLength);
    const auto progress = decoder.feed(stream);
    check(progress.status == vxi11::RecordStatus::complete && progress.used == stream.size());
    check(decoder.takeRecord() == std::vector<std::uint8_t>(record.begin(), record.end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, size);
    checkRecord(input);
    if (size == 0) return 0;

    const std::size_t piece = 1 + data[0] % 32;
    vxi11::RecordDecoder decoder(4096, 16);
    Bytes rest = input.subspan(1);
    while (!rest.empty()) {
        const auto progress = decoder.feed(rest.first(std::min(piece, rest.size())));
        rest = rest.subspan(progress.used);
        if (progress.status == vxi11::RecordStatus::complete) {
            const auto record = decoder.takeRecord();
            check(record.size() <= decoder.maxRecordSize());
            checkRecord(record);
            checkReencodedRecord(record, piece);
        } else if (progress.status != vxi11::RecordStatus::incomplete) {
            break;
        }
    }
    return 0;
}
