// The data of the chassis server's own device_docmd commands against their bytes, in both byte
// orders, and the data_in a peer may get wrong, refused.
#include "vxi11/chassis_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "wire_bytes.h"

namespace vxi11 {
namespace {

using testing::hex;

// The expected bytes are given as hex in both byte orders. The bool passed to encode and decode
// picks big-endian when true, as the two calls in the loop below show.
struct LayoutCase {
    const char* name;
    std::function<std::vector<std::uint8_t>(bool)> encode;
    // Whether the bytes decode back to what was encoded.
    std::function<bool(const std::vector<std::uint8_t>&, bool)> decodesBack;
    const char* bigEndian;
    const char* littleEndian;
};

// Each module is five 16-bit fields after a 32-bit count, as the expected hex shows: LA 24 becomes
// 0018 and LA 255 becomes 00FF. The second module makes the byte swap visible in every field.
const std::vector<ChassisModule> kModules = {{0, 24, 2, 0xA5D, 0x103}, {1, 255, 12, 0xF3A, 0x201}};

TEST(ChassisCommandsTest, LayoutsInBothByteOrders) {
    const WordAddress address{0x22};
    const WordWrite write{0x2A, 0xC000};
    const BlockRead read{0x20, 3, false};
    // A block write is a 32-bit offset and a 32-bit increment flag, followed by the words two
    // bytes each. The hex shows there is no word count.
    const BlockWrite block{0x26, true, {0x0001, 0x0203}};
    const LayoutCase cases[] = {
        {"word address", [&](bool order) { return encodeWordAddress(address, order); },
         [&](const auto& bytes, bool order) { return decodeWordAddress(bytes, order) == address; },
         "00000022", "22000000"},
        {"word write", [&](bool order) { return encodeWordWrite(write, order); },
         [&](const auto& bytes, bool order) { return decodeWordWrite(bytes, order) == write; },
         "0000002A C000", "2A000000 00C0"},
        {"block read", [&](bool order) { return encodeBlockRead(read, order); },
         [&](const auto& bytes, bool order) { return decodeBlockRead(bytes, order) == read; },
         "00000020 00000003 00000000", "20000000 03000000 00000000"},
        {"block write", [&](bool order) { return encodeBlockWrite(block, order); },
         [&](const auto& bytes, bool order) { return decodeBlockWrite(bytes, order) == block; },
         "00000026 00000001 0001 0203", "26000000 01000000 0100 0302"},
        {"count", [](bool order) { return encodeCount(262144, order); },
         [](const auto& bytes, bool order) { return decodeCount(bytes, order) == 262144u; }, "00040000",
         "00000400"},
        {"module list", [](bool order) { return encodeModuleList(kModules, order); },
         [](const auto& bytes, bool order) { return decodeModuleList(bytes, order) == kModules; },
         "00000002 0000 0018 0002 0A5D 0103 0001 00FF 000C 0F3A 0201",
         "02000000 0000 1800 0200 5D0A 0301 0100 FF00 0C00 3A0F 0102"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encode(true), hex(c.bigEndian));
        EXPECT_EQ(c.encode(false), hex(c.littleEndian));
        EXPECT_TRUE(c.decodesBack(hex(c.bigEndian), true));
        EXPECT_TRUE(c.decodesBack(hex(c.littleEndian), false));
    }
    // decodeWords reads bare 16-bit words with no count in front.
    EXPECT_EQ(decodeWords(hex("BA5D F103"), true), (std::vector<std::uint16_t>{0xBA5D, 0xF103}));
    // A list of zero modules is only the 32-bit count 0.
    EXPECT_EQ(decodeModuleList(hex("00000000"), true), std::vector<ChassisModule>{});
}

// Every decoder here refuses bytes whose length does not fit its layout, whether short by a byte
// or with bytes left over. The decoders also refuse flags and counts that the bytes cannot back
// up.
TEST(ChassisCommandsTest, MalformedDataIsRefused) {
    EXPECT_FALSE(decodeWordAddress(hex("000022"), true));
    EXPECT_FALSE(decodeWordAddress(hex("00000022 00"), true));
    EXPECT_FALSE(decodeWordWrite(hex("0000002A"), true));
    // The only thing wrong with these bytes is the increment word.
    EXPECT_FALSE(decodeBlockRead(hex("00000020 00000003 00000002"), true));  // increment neither 0 nor 1
    EXPECT_FALSE(decodeBlockWrite(hex("00000026 00000001 00"), true));       // half a word
    EXPECT_FALSE(decodeBlockWrite(hex("00000026"), true));
    EXPECT_FALSE(decodeWords(hex("BA5D F1"), true));
    EXPECT_FALSE(decodeCount(hex(""), true));
    // A count claiming more entries than the bytes hold, however large, is refused before anything
    // is made for them.
    EXPECT_FALSE(decodeModuleList(hex("FFFFFFFF 0000 0018 0002 0A5D 0103"), true));
    // The count of 1 needs five words, but only four follow.
    EXPECT_FALSE(decodeModuleList(hex("00000001 0000 0018 0002 0A5D"), true));
}

}  // namespace
}  // namespace vxi11
