// XDR items: opaque data padded to whole words both ways, the maximum lengths, and a reader that
// keeps its first failure and reads nothing after it.
#include "vxi11/xdr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire_bytes.h"

namespace vxi11 {
namespace {

using testing::bytesOf;
using testing::hex;

struct OpaqueCase {
    std::string text;
    std::string bytes;
};

class OpaqueTest : public ::testing::TestWithParam<OpaqueCase> {};

// The word 1 after the string checks that the reader skips exactly the padding and lands on the
// next word, so expectEnd finds nothing left.
TEST_P(OpaqueTest, PadsToWholeWords) {
    XdrWriter writer;
    writer.putString(GetParam().text);
    EXPECT_EQ(writer.bytes(), hex(GetParam().bytes));

    const auto bytes = hex(GetParam().bytes + " 00000001");
    XdrReader reader(bytes);
    EXPECT_EQ(reader.getString(), GetParam().text);
    EXPECT_EQ(reader.getUint32(), 1U);
    reader.expectEnd();
    EXPECT_TRUE(reader.ok()) << describe(reader.status());
}

// Lengths 0 to 5 need every padding amount from none to three bytes.
INSTANTIATE_TEST_SUITE_P(Lengths, OpaqueTest,
                         ::testing::Values(OpaqueCase{"", "00000000"}, OpaqueCase{"a", "00000001 61000000"},
                                           OpaqueCase{"ab", "00000002 61620000"},
                                           OpaqueCase{"abc", "00000003 61626300"},
                                           OpaqueCase{"abcd", "00000004 61626364"},
                                           OpaqueCase{"abcde", "00000005 61626364 65000000"}));

TEST(XdrWriter, CutsDataAtItsMaximum) {
    XdrWriter writer;
    // Of the 6 bytes given, only the first 5 go out, with the length word saying 5 and three pad
    // bytes after them.
    writer.putOpaque(bytesOf("abcdef"), 5);
    EXPECT_EQ(writer.bytes(), hex("00000005 61626364 65000000"));
}

TEST(XdrReader, TakesDataUpToItsMaximum) {
    const auto bytes = hex("00000005 61626364 65000000");
    XdrReader atMaximum(bytes);
    EXPECT_EQ(atMaximum.getOpaque(5), bytesOf("abcde"));
    EXPECT_TRUE(atMaximum.ok());

    XdrReader overMaximum(bytes);
    // A length of 5 over the maximum of 4 gives an empty result and lengthTooLarge.
    EXPECT_TRUE(overMaximum.getOpaque(4).empty());
    EXPECT_EQ(overMaximum.status(), DecodeStatus::lengthTooLarge);
}

TEST(XdrReader, KeepsItsFirstFailureAndReadsNothingAfter) {
    const auto bytes = hex("00000002 00000007 00000003 616263");
    XdrReader reader(bytes);
    // 2 is neither 0 nor 1, so getBool fails with badValue after using its one word.
    EXPECT_FALSE(reader.getBool());
    EXPECT_EQ(reader.status(), DecodeStatus::badValue);
    // After the failure every read gives zero or empty and moves nothing, and expectEnd leaves the
    // first status in place. rest() shows only the bool's word used.
    EXPECT_EQ(reader.getUint32(), 0U);
    EXPECT_TRUE(reader.getString().empty());
    reader.expectEnd();
    EXPECT_EQ(reader.status(), DecodeStatus::badValue);
    EXPECT_EQ(reader.rest().size(), bytes.size() - 4);
}

// The word 0xfffffffe reads as -2 signed. getUint16, getUint8 and getChar each take a whole word
// and keep its low bits, so 0xffffff80 gives '\x80'.
TEST(XdrReader, ReadsNumbersBigEndian) {
    const auto bytes = hex("01020304 fffffffe 0000ffff 000000ff ffffff80");
    XdrReader reader(bytes);
    EXPECT_EQ(reader.getUint32(), 0x01020304U);
    EXPECT_EQ(reader.getInt32(), -2);
    EXPECT_EQ(reader.getUint16(), 0xffff);
    EXPECT_EQ(reader.getUint8(), 0xff);
    EXPECT_EQ(reader.getChar(), '\x80');
    reader.expectEnd();
    EXPECT_TRUE(reader.ok()) << describe(reader.status());
}

}  // namespace
}  // namespace vxi11
