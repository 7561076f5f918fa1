// Every VXI-11 and portmapper argument and result against its bytes, both ways, and the malformed
// inputs a peer may send, each refused with its reason.
#include "vxi11/device_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "vxi11/portmapper.h"
#include "vxi11/programs.h"
#include "vxi11/rpc.h"
#include "wire_bytes.h"

namespace vxi11 {
namespace {

using testing::bytesOf;
using testing::hex;

using Message =
    std::variant<Void, Device_Link, Device_Error, Create_LinkParms, Create_LinkResp, Device_WriteParms,
                 Device_WriteResp, Device_ReadParms, Device_ReadResp, Device_ReadStbResp, Device_GenericParms,
                 Device_LockParms, Device_RemoteFunc, Device_EnableSrqParms, Device_SrqParms,
                 Device_DocmdParms, Device_DocmdResp, Mapping, PortmapperPort, PortmapperBool>;

// Pairs a message with its XDR encoding written as hex. The name also becomes the parameterized
// test's name through the instantiation lambda, so each name must be unique and usable as a test
// name.
struct WireCase {
    std::string name;
    Message message;
    std::string bytes;
};

// Builds hex for a run of equal bytes: repeated("ab", 40) gives 80 hex digits, that is 40 bytes of
// 0xab.
std::string repeated(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// Lets gtest print a failing case by its name.
void PrintTo(const WireCase& wireCase, std::ostream* out) { *out << wireCase.name; }

// The bytes show the XDR rules these encoders keep. Every field takes four bytes, and a signed -1
// travels as ffffffff. A string or opaque field is a length followed by its bytes, padded with
// zeros to a multiple of four: "vxi0,24" has length 7 and one zero, and "*IDN?\n" has length 6 and
// two. An error code with no name, 1000, still goes both ways.
const std::vector<WireCase> wireCases{
    {"void", Void{}, ""},
    {"link", Device_Link{7}, "00000007"},
    {"negative_link", Device_Link{-1}, "ffffffff"},
    {"error_locked", Device_Error{Device_ErrorCode::deviceLockedByAnotherLink}, "0000000b"},
    {"error_unnamed_code", Device_Error{static_cast<Device_ErrorCode>(1000)}, "000003e8"},
    {"create_link_vxi0_24", Create_LinkParms{0x1234, true, 0, "vxi0,24"},
     "00001234 00000001 00000000 00000007 76786930 2c323400"},
    {"create_link_empty_name", Create_LinkParms{-2, false, 10000, ""}, "fffffffe 00000000 00002710 00000000"},
    {"create_link_resp", Create_LinkResp{Device_ErrorCode::noError, 3, 50000, 0x100000},
     "00000000 00000003 0000c350 00100000"},
    {"create_link_refused", Create_LinkResp{Device_ErrorCode::deviceNotAccessible, 0, 0, 0},
     "00000003 00000000 00000000 00000000"},
    {"write_idn_end", Device_WriteParms{3, 1000, 0, kFlagEnd, bytesOf("*IDN?\n")},
     "00000003 000003e8 00000000 00000008 00000006 2a49444e 3f0a0000"},
    {"write_empty_waitlock", Device_WriteParms{3, 0, 5000, kFlagWaitLock, {}},
     "00000003 00000000 00001388 00000001 00000000"},
    {"write_resp", Device_WriteResp{Device_ErrorCode::noError, 6}, "00000000 00000006"},
    {"write_resp_timeout", Device_WriteResp{Device_ErrorCode::ioTimeout, 0}, "0000000f 00000000"},
    {"read_termchar", Device_ReadParms{3, 1024, 2000, 0, kFlagTermCharSet, '\n'},
     "00000003 00000400 000007d0 00000000 00000080 0000000a"},
    {"read_termchar_high", Device_ReadParms{3, 1, 0, 0, kFlagTermCharSet | kFlagWaitLock, '\xff'},
     "00000003 00000001 00000000 00000000 00000081 000000ff"},
    {"read_resp_end_and_char",
     Device_ReadResp{Device_ErrorCode::noError, kReasonEnd | kReasonTermChar, bytesOf("ab\n")},
     "00000000 00000006 00000003 61620a00"},
    {"read_resp_count_binary",
     Device_ReadResp{Device_ErrorCode::noError, kReasonRequestCount, hex("00ff0a80")},
     "00000000 00000001 00000004 00ff0a80"},
    {"read_resp_abort", Device_ReadResp{Device_ErrorCode::abort, 0, {}}, "00000017 00000000 00000000"},
    {"readstb_resp", Device_ReadStbResp{Device_ErrorCode::noError, 0xd0}, "00000000 000000d0"},
    {"generic", Device_GenericParms{3, kFlagWaitLock, 5000, 2000}, "00000003 00000001 00001388 000007d0"},
    {"lock", Device_LockParms{3, kFlagWaitLock, 5000}, "00000003 00000001 00001388"},
    {"remote_func",
     Device_RemoteFunc{0x7f000001, 40000, kDeviceIntrProgram, 1, Device_AddrFamily::DEVICE_TCP},
     "7f000001 00009c40 000607b1 00000001 00000000"},
    {"remote_func_udp",
     Device_RemoteFunc{0xc0a80002, 65535, kDeviceIntrProgram, 1, Device_AddrFamily::DEVICE_UDP},
     "c0a80002 0000ffff 000607b1 00000001 00000001"},
    {"enable_srq", Device_EnableSrqParms{3, true, bytesOf("srq!")}, "00000003 00000001 00000004 73727121"},
    {"enable_srq_longest_handle", Device_EnableSrqParms{3, false, std::vector<std::uint8_t>(40, 0xab)},
     "00000003 00000000 00000028" + repeated("ab", 40)},
    {"srq", Device_SrqParms{bytesOf("srq!")}, "00000004 73727121"},
    {"docmd", Device_DocmdParms{3, 0, 1000, 0, 0x1000, true, 2, hex("0020")},
     "00000003 00000000 000003e8 00000000 00001000 00000001 00000002 00000002 00200000"},
    {"docmd_resp", Device_DocmdResp{Device_ErrorCode::noError, hex("1234")}, "00000000 00000002 12340000"},
    {"docmd_resp_unsupported", Device_DocmdResp{Device_ErrorCode::operationNotSupported, {}},
     "00000008 00000000"},
    {"mapping_getport", Mapping{kDeviceCoreProgram, kDeviceVersion, kProtocolTcp, 0},
     "000607af 00000001 00000006 00000000"},
    {"mapping_set_udp", Mapping{kDeviceCoreProgram, 1, kProtocolUdp, 1024},
     "000607af 00000001 00000011 00000400"},
    {"port", PortmapperPort{1024}, "00000400"},
    {"port_unknown", PortmapperPort{0}, "00000000"},
    {"bool_true", PortmapperBool{true}, "00000001"},
    {"bool_false", PortmapperBool{false}, "00000000"},
};

class WireTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireTest, EncodesToItsBytes) {
    // std::visit calls the encode overload for the alternative the case holds.
    std::visit([&](const auto& message) { EXPECT_EQ(encode(message), hex(GetParam().bytes)); },
               GetParam().message);
}

TEST_P(WireTest, DecodesFromItsBytes) {
    std::visit(
        [&](const auto& message) {
            using Type = std::decay_t<decltype(message)>;
            const auto bytes = hex(GetParam().bytes);
            // The alternative's own type picks the decoder. The status must be ok before the value
            // is compared with the message.
            const Decoded<Type> decoded = decode<Type>(bytes);
            ASSERT_EQ(decoded.status, DecodeStatus::ok) << describe(decoded.status);
            EXPECT_TRUE(decoded.value == message);
        },
        GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Messages, WireTest, ::testing::ValuesIn(wireCases),
                         [](const auto& info) { return info.param.name; });

struct MalformedCase {
    std::string name;
    // The decoder is passed as a function, so each case can pick the message type it feeds through
    // statusOf.
    std::function<DecodeStatus(std::span<const std::uint8_t>)> decodeStatus;
    std::string bytes;
    DecodeStatus expected;
};

void PrintTo(const MalformedCase& malformedCase, std::ostream* out) { *out << malformedCase.name; }

template <class T>
DecodeStatus statusOf(std::span<const std::uint8_t> bytes) {
    // Only the status matters here, never the decoded value.
    return decode<T>(bytes).status;
}

const std::vector<MalformedCase> malformedCases{
    {"empty", statusOf<Device_Error>, "", DecodeStatus::truncated},
    {"short_word", statusOf<Device_Link>, "000000", DecodeStatus::truncated},
    {"missing_field", statusOf<Device_LockParms>, "00000003 00000001", DecodeStatus::truncated},
    {"name_cut_short", statusOf<Create_LinkParms>, "00000000 00000000 00000000 00000005 696e7374",
     DecodeStatus::truncated},
    {"name_padding_missing", statusOf<Create_LinkParms>, "00000000 00000000 00000000 00000005 696e7374 30",
     DecodeStatus::truncated},
    {"name_huge_length", statusOf<Create_LinkParms>, "00000000 00000000 00000000 ffffffff 696e7374 30000000",
     DecodeStatus::truncated},
    {"data_huge_length", statusOf<Device_WriteParms>, "00000003 00000000 00000000 00000008 fffffffd 2a49444e",
     DecodeStatus::truncated},
    {"name_bad_padding", statusOf<Create_LinkParms>, "00000000 00000000 00000000 00000005 696e7374 30000100",
     DecodeStatus::badPadding},
    {"data_bad_padding", statusOf<Device_ReadResp>, "00000000 00000004 00000001 0a202020",
     DecodeStatus::badPadding},
    {"handle_over_40", statusOf<Device_EnableSrqParms>, "00000003 00000001 00000029" + repeated("00", 44),
     DecodeStatus::lengthTooLarge},
    {"handle_huge_length", statusOf<Device_EnableSrqParms>, "00000003 00000001 ffffffff",
     DecodeStatus::lengthTooLarge},
    {"bool_two", statusOf<Create_LinkParms>, "00000000 00000002 00000000 00000000", DecodeStatus::badValue},
    {"network_order_negative", statusOf<Device_DocmdParms>,
     "00000003 00000000 00000000 00000000 00000001 ffffffff 00000000 00000000", DecodeStatus::badValue},
    {"abort_port_over_16_bits", statusOf<Create_LinkResp>, "00000000 00000003 00010000 00000400",
     DecodeStatus::badValue},
    {"host_port_over_16_bits", statusOf<Device_RemoteFunc>, "7f000001 00010000 000607b1 00000001 00000000",
     DecodeStatus::badValue},
    {"stb_over_8_bits", statusOf<Device_ReadStbResp>, "00000000 00000100", DecodeStatus::badValue},
    {"term_char_over_255", statusOf<Device_ReadParms>,
     "00000003 00000001 00000000 00000000 00000080 00000100", DecodeStatus::badValue},
    {"term_char_below_minus_128", statusOf<Device_ReadParms>,
     "00000003 00000001 00000000 00000000 00000080 ffffff7f", DecodeStatus::badValue},
    {"unknown_address_family", statusOf<Device_RemoteFunc>, "7f000001 00009c40 000607b1 00000001 00000002",
     DecodeStatus::badValue},
    {"portmapper_bool_two", statusOf<PortmapperBool>, "00000002", DecodeStatus::badValue},
    {"trailing_word", statusOf<Device_Error>, "00000000 00000000", DecodeStatus::trailingBytes},
    {"trailing_byte", statusOf<Mapping>, "000607af 00000001 00000006 00000000 00",
     DecodeStatus::trailingBytes},
    {"void_with_bytes", statusOf<Void>, "00000000", DecodeStatus::trailingBytes},
    // The first fault is the one reported.
    {"bad_bool_then_cut", statusOf<Device_EnableSrqParms>, "00000003 00000005 0000", DecodeStatus::badValue},
};

class MalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTest, IsRefusedWithItsReason) {
    const auto bytes = hex(GetParam().bytes);
    // Only the first fault the decoder finds is compared, as the last case shows with a bad bool
    // ahead of a cut field.
    EXPECT_EQ(GetParam().decodeStatus(bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, MalformedTest, ::testing::ValuesIn(malformedCases),
                         [](const auto& info) { return info.param.name; });

// Senders differ on whether a char above 127 travels negative; both give the same byte.
TEST(DeviceReadParms, TakesANegativeTermCharAsItsByte) {
    // -1 in the term char word is taken as byte 0xFF. Re-encoding writes 000000ff, so the encoder
    // always sends the unsigned form.
    const auto decoded =
        decode<Device_ReadParms>(hex("00000003 00000001 00000000 00000000 00000080 ffffffff"));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value.termChar, '\xff');
    EXPECT_EQ(encode(decoded.value), hex("00000003 00000001 00000000 00000000 00000080 000000ff"));
}

// A handle longer than the protocol allows is cut, so the peer never receives what it must refuse.
TEST(DeviceEnableSrqParms, EncodesAtMost40HandleBytes) {
    // A 50-byte handle is cut to its first 40 bytes on encode, so the result decodes without
    // lengthTooLarge.
    const Device_EnableSrqParms parms{1, true, std::vector<std::uint8_t>(50, 0x11)};
    const auto decoded = decode<Device_EnableSrqParms>(encode(parms));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value.handle, std::vector<std::uint8_t>(40, 0x11));
}

}  // namespace
}  // namespace vxi11
