// RPC call and reply headers: the two messages every link starts with, written out byte by byte, every
// kind of reply both ways, and the headers a server or client must refuse.
#include "vxi11/rpc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vxi11/device_messages.h"
#include "vxi11/programs.h"
#include "vxi11/record_marking.h"
#include "wire_bytes.h"

namespace vxi11 {
namespace {

using testing::bytesOf;
using testing::hex;

// create_link for "inst0" as it goes on the wire: one last fragment of 64 bytes.
const std::string createLinkRecord =
    "80000040"
    "00000001 00000000 00000002 000607af 00000001 0000000a"   // xid, CALL, rpcvers, prog, vers, proc
    "00000000 00000000 00000000 00000000"                     // AUTH_NONE credential and verifier
    "00000000 00000000 00002710 00000005 696e7374 30000000";  // clientId, lockDevice, lock_timeout, "inst0"

// xid 1, the core program and version, and the create_link procedure, matching the first six words
// of the record. Empty credential and verifier encode as the four zero words.
const CallHeader createLinkHeader{
    1, kDeviceCoreProgram, kDeviceVersion, static_cast<std::uint32_t>(CoreProcedure::create_link), {}, {}};
// The lock timeout 10000 is the word 0x2710 in the record.
const Create_LinkParms createLinkParms{0, false, 10000, "inst0"};

// encodeCall gives the 64-byte body, and encodeRecord puts one last-fragment header of length 0x40
// before it.
TEST(RpcCall, CreateLinkEncodesToItsRecord) {
    EXPECT_EQ(encodeRecord(encodeCall(createLinkHeader, createLinkParms)), hex(createLinkRecord));
}

// Decoding runs the other way: the record decoder strips the fragment header, then decodeCall
// splits the header from the argument bytes that decode<Create_LinkParms> reads.
TEST(RpcCall, CreateLinkDecodesFromItsRecord) {
    const auto record = hex(createLinkRecord);
    RecordDecoder records(1024);
    ASSERT_EQ(records.feed(record).status, RecordStatus::complete);
    const auto body = records.takeRecord();

    const auto call = decodeCall(body);
    ASSERT_TRUE(call.ok()) << describe(call.status);
    EXPECT_EQ(call.value.header, createLinkHeader);
    const auto parms = decode<Create_LinkParms>(call.value.arguments);
    ASSERT_TRUE(parms.ok()) << describe(parms.status);
    EXPECT_EQ(parms.value, createLinkParms);
}

// A client's credential of any flavour is carried, never read; the argument starts right after it.
TEST(RpcCall, CarriesACredentialOfAnyFlavour) {
    // A flavour-1 credential with a 24-byte body and a flavour-7 verifier of kMaxAuthBody bytes,
    // the largest length allowed.
    CallHeader header = createLinkHeader;
    // Flavour 1: stamp, machine name "lab0", uid, gid, no further groups.
    header.cred = {1, hex("00000000 00000004 6c616230 00000000 00000000 00000000")};
    header.verf = {7, std::vector<std::uint8_t>(kMaxAuthBody, 0x5a)};
    const auto bytes = encodeCall(header, Device_Link{9});
    // Six header words, then the credential's flavour and length words (8) and its 24 bytes, then
    // the verifier's 8 and its kMaxAuthBody bytes, then the 4-byte Device_Link argument.
    EXPECT_EQ(bytes.size(), 6 * 4 + 8 + 24 + 8 + kMaxAuthBody + 4);

    const auto call = decodeCall(bytes);
    ASSERT_TRUE(call.ok()) << describe(call.status);
    EXPECT_EQ(call.value.header, header);
    // The link id 9 can only be read if decodeCall skipped both authenticators by their lengths.
    EXPECT_EQ(decode<Device_Link>(call.value.arguments).value.lid, 9);
}

// The device_read reply of a query whose answer ended with END.
TEST(RpcReply, DeviceReadWithEndEncodesAndDecodes) {
    // xid 0x2a is the 42 given to acceptedReply below.
    const auto bytes =
        hex("0000002a 00000001 00000000"                      // xid, REPLY, MSG_ACCEPTED
            "00000000 00000000 00000000"                      // AUTH_NONE verifier, SUCCESS
            "00000000 00000004 00000006 2b312e32 350a0000");  // no error, END, "+1.25\n"
    // kReasonEnd goes out as the word 4. The 6 data bytes are padded with two zero bytes to a
    // whole word.
    const Device_ReadResp result{Device_ErrorCode::noError, kReasonEnd, bytesOf("+1.25\n")};
    // acceptedReply with no status given is a SUCCESS reply with the empty verifier, matching the
    // second and third words.
    EXPECT_EQ(encodeReply(acceptedReply(42), result), bytes);

    const auto reply = decodeReply(bytes);
    ASSERT_TRUE(reply.ok()) << describe(reply.status);
    EXPECT_EQ(reply.value.header, acceptedReply(42));
    const auto read = decode<Device_ReadResp>(reply.value.result);
    ASSERT_TRUE(read.ok()) << describe(read.status);
    EXPECT_EQ(read.value, result);
}

// A reply made of a header only; no case carries a result.
struct ReplyCase {
    std::string name;
    ReplyHeader header;
    std::string bytes;
};

void PrintTo(const ReplyCase& replyCase, std::ostream* out) { *out << replyCase.name; }

// Takes the header by value, so it returns a changed copy and leaves the original as it was.
ReplyHeader withVerifier(ReplyHeader header, OpaqueAuth verf) {
    header.verf = std::move(verf);
    return header;
}

// A verifier body of 5 bytes is padded to 8. prog_mismatch adds the low and high versions 1 and 3,
// and rpc_mismatch gives 2 for both. A denied reply (third word 1) carries a reject status and
// then either the version pair or an auth status. Auth status 13 has no name here, yet it still
// round-trips.
const std::vector<ReplyCase> replyCases{
    {"success", acceptedReply(5), "00000005 00000001 00000000 00000000 00000000 00000000"},
    {"success_with_verifier", withVerifier(acceptedReply(5), {3, hex("01020304 05")}),
     "00000005 00000001 00000000 00000003 00000005 01020304 05000000 00000000"},
    {"prog_unavail", acceptedReply(6, AcceptStat::progUnavail),
     "00000006 00000001 00000000 00000000 00000000 00000001"},
    {"prog_mismatch", progMismatchReply(7, 1, 3),
     "00000007 00000001 00000000 00000000 00000000 00000002 00000001 00000003"},
    {"proc_unavail", acceptedReply(8, AcceptStat::procUnavail),
     "00000008 00000001 00000000 00000000 00000000 00000003"},
    {"garbage_args", acceptedReply(9, AcceptStat::garbageArgs),
     "00000009 00000001 00000000 00000000 00000000 00000004"},
    {"system_err", acceptedReply(10, AcceptStat::systemErr),
     "0000000a 00000001 00000000 00000000 00000000 00000005"},
    {"rpc_mismatch", rpcMismatchReply(11), "0000000b 00000001 00000001 00000000 00000002 00000002"},
    {"auth_error", authErrorReply(12, AuthStat::tooWeak), "0000000c 00000001 00000001 00000001 00000005"},
    {"auth_error_later_reason", authErrorReply(13, static_cast<AuthStat>(13)),
     "0000000d 00000001 00000001 00000001 0000000d"},
};

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// Encoding with no result must give exactly the case bytes. Decoding must leave the result empty,
// since nothing follows the header.
TEST_P(ReplyTest, EncodesAndDecodes) {
    const auto bytes = hex(GetParam().bytes);
    EXPECT_EQ(encodeReply(GetParam().header), bytes);
    const auto reply = decodeReply(bytes);
    ASSERT_TRUE(reply.ok()) << describe(reply.status);
    EXPECT_EQ(reply.value.header, GetParam().header);
    EXPECT_TRUE(reply.value.result.empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyTest, ::testing::ValuesIn(replyCases),
                         [](const auto& info) { return info.param.name; });

// isCall picks decodeCall or decodeReply, so each bad header is checked against the decoder that
// would meet it.
struct BadHeaderCase {
    std::string name;
    bool isCall;
    std::string bytes;
    DecodeStatus expected;
};

void PrintTo(const BadHeaderCase& badCase, std::ostream* out) { *out << badCase.name; }

// A valid call up to the procedure word; cases append the credential and verifier words.
const std::string callHead = "00000001 00000000 00000002 000607af 00000001 0000000a ";

// The length 0x191 is 401, one past the 400 allowed. A length word of 0xffffffff fails the same
// way, not as truncated, so the length is checked before any body is read. In bad_padding the
// 1-byte body is followed by a nonzero pad byte. Accept status 6 and reject status 2 are past the
// known values and give badValue. A PROG_UNAVAIL or a denied reply followed by a further word
// gives trailingBytes: only a SUCCESS reply is followed by result bytes.
const std::vector<BadHeaderCase> badHeaderCases{
    {"call_empty", true, "", DecodeStatus::truncated},
    {"call_without_verifier", true, callHead + "00000000 00000000", DecodeStatus::truncated},
    {"call_is_a_reply", true, "00000001 00000001 00000000 00000000 00000000 00000000", DecodeStatus::notCall},
    {"call_of_unknown_type", true, "00000001 00000007 00000002", DecodeStatus::notCall},
    {"call_credential_over_400", true, callHead + "00000001 00000191", DecodeStatus::lengthTooLarge},
    {"call_credential_huge", true, callHead + "00000001 ffffffff", DecodeStatus::lengthTooLarge},
    {"call_credential_cut_short", true, callHead + "00000001 00000008 00000000", DecodeStatus::truncated},
    {"call_credential_bad_padding", true, callHead + "00000001 00000001 01000001 00000000 00000000",
     DecodeStatus::badPadding},
    {"reply_is_a_call", false, callHead + "00000000 00000000 00000000 00000000", DecodeStatus::notReply},
    {"reply_cut_in_verifier", false, "00000005 00000001 00000000 00000000", DecodeStatus::truncated},
    {"reply_unknown_stat", false, "00000005 00000001 00000002 00000000", DecodeStatus::badValue},
    {"reply_unknown_accept_stat", false, "00000005 00000001 00000000 00000000 00000000 00000006",
     DecodeStatus::badValue},
    {"reply_unknown_reject_stat", false, "00000005 00000001 00000001 00000002 00000000",
     DecodeStatus::badValue},
    {"reply_mismatch_without_high", false, "00000005 00000001 00000000 00000000 00000000 00000002 00000001",
     DecodeStatus::truncated},
    {"reply_failure_with_result", false, "00000005 00000001 00000000 00000000 00000000 00000001 00000000",
     DecodeStatus::trailingBytes},
    {"reply_denied_with_result", false, "00000005 00000001 00000001 00000001 00000001 00000000",
     DecodeStatus::trailingBytes},
};

class BadHeaderTest : public ::testing::TestWithParam<BadHeaderCase> {};

TEST_P(BadHeaderTest, IsRefusedWithItsReason) {
    const auto bytes = hex(GetParam().bytes);
    // Only the status is compared; whatever value came with the failure is ignored.
    const DecodeStatus status = GetParam().isCall ? decodeCall(bytes).status : decodeReply(bytes).status;
    EXPECT_EQ(status, GetParam().expected) << describe(status);
}

INSTANTIATE_TEST_SUITE_P(Headers, BadHeaderTest, ::testing::ValuesIn(badHeaderCases),
                         [](const auto& info) { return info.param.name; });

// A server answers a call of another RPC version with RPC_MISMATCH, so it needs that call's xid.
TEST(RpcCall, OfAnotherVersionStillGivesItsXid) {
    // The RPC version word is 3 where the others have 2. The decoder refuses the call but has
    // already filled in the xid.
    const auto call = decodeCall(hex("0badcafe 00000000 00000003 000607af 00000001 0000000a"));
    EXPECT_EQ(call.status, DecodeStatus::rpcVersionMismatch);
    EXPECT_EQ(call.value.header.xid, 0x0badcafeU);
    // The answer to that call, built from the recovered xid: denied, RPC_MISMATCH, with 2 as both
    // the lowest and the highest version.
    EXPECT_EQ(encodeReply(rpcMismatchReply(call.value.header.xid)),
              hex("0badcafe 00000001 00000001 00000000 00000002 00000002"));
}

// The null procedure's Void argument encodes to no bytes, and decoding Void from an empty argument
// succeeds.
TEST(RpcCall, NullProcedureHasNoArgument) {
    const CallHeader header{
        77, kDeviceCoreProgram, kDeviceVersion, static_cast<std::uint32_t>(CoreProcedure::null), {}, {}};
    const auto call = decodeCall(encodeCall(header, Void{}));
    ASSERT_TRUE(call.ok());
    EXPECT_TRUE(call.value.arguments.empty());
    EXPECT_TRUE(decode<Void>(call.value.arguments).ok());
}

}  // namespace
}  // namespace vxi11
