// Record marking: records in one or several fragments, a stream of records cut anywhere, and the
// limits a server relies on to close a connection before a peer's record costs it memory.
#include "vxi11/record_marking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire_bytes.h"

namespace vxi11 {
namespace {

using testing::bytesOf;
using testing::hex;

using Record = std::vector<std::uint8_t>;

// Each fragment header is a big-endian word whose top bit marks the last fragment and whose low 31
// bits give its length. With a limit of 4, "abcdefghij" becomes fragments of 4, 4 and 2 bytes, and
// only the 2-byte one is flagged. An exact multiple of the limit ends in a full last fragment
// rather than an extra empty one.
TEST(EncodeRecord, WritesFragmentsOfAtMostTheGivenLength) {
    EXPECT_EQ(encodeRecord(bytesOf("abc")), hex("80000003 616263"));
    EXPECT_EQ(encodeRecord(bytesOf("abcdefghij"), 4),
              hex("00000004 61626364 00000004 65666768 80000002 696a"));
    EXPECT_EQ(encodeRecord(bytesOf("abcdefgh"), 4), hex("00000004 61626364 80000004 65666768"));
    // An empty record still takes one last fragment of length zero.
    EXPECT_EQ(encodeRecord({}), hex("80000000"));
    // A limit of zero is taken as one byte per fragment, so "ab" becomes two fragments and
    // encoding still advances.
    EXPECT_EQ(encodeRecord(bytesOf("ab"), 0), hex("00000001 61 80000001 62"));
}

// Whatever a peer's stream is split into, the same records come out in order; a split never loses or
// joins bytes across records.
class StreamTest : public ::testing::Test {
protected:
    // The empty second record checks that a record with no bytes still comes out as an entry of
    // its own.
    const std::vector<Record> records{
        bytesOf("first record, three fragments"), {}, bytesOf("x"), bytesOf("last")};
    const Record stream = [this] {
        Record bytes;
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Only the first record is cut at 12 bytes, so its 29 bytes go out as fragments of 12,
            // 12 and 5. The other records fit in one fragment.
            const Record encoded = encodeRecord(records[i], i == 0 ? 12 : kMaxFragmentLength);
            bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        }
        // A record in an empty fragment and a filled last one.
        const Record tail = hex("00000000 80000004 6c617374");
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    }();

    // The hand-written tail decodes to "last" as well, so "last" is expected twice, after the four
    // encoded records.
    std::vector<Record> expected() const {
        std::vector<Record> all = records;
        all.push_back(bytesOf("last"));
        return all;
    }

    // Cuts are ascending offsets into the stream, splitting it into [0, cuts[0]), ..., [last cut,
    // end). A limit of 64 is above every record here, so tooLarge would mean a decoding fault.
    static std::vector<Record> decodeInPieces(const Record& stream, const std::vector<std::size_t>& cuts) {
        RecordDecoder decoder(64);
        std::vector<Record> found;
        std::size_t from = 0;
        // i runs to cuts.size() inclusive so the final piece reaches the end of the stream. A
        // repeated cut, or one at 0 or at the end, gives an empty piece, which the inner loop
        // skips.
        for (std::size_t i = 0; i <= cuts.size(); ++i) {
            const std::size_t to = i < cuts.size() ? cuts[i] : stream.size();
            auto piece = std::span(stream).subspan(from, to - from);
            // One piece may hold several records, and feed stops at the end of each one. The loop
            // feeds again from where it stopped until the piece is used up.
            while (!piece.empty()) {
                const auto progress = decoder.feed(piece);
                piece = piece.subspan(progress.used);
                // The record must be taken here: until it is, the next feed uses no bytes, as the
                // test below shows.
                if (progress.status == RecordStatus::complete) found.push_back(decoder.takeRecord());
                EXPECT_NE(progress.status, RecordStatus::tooLarge);
            }
            from = to;
        }
        // Picks up a record the decoder holds as complete but no feed in the loop reported, so
        // nothing is lost at the end of the stream.
        if (decoder.status() == RecordStatus::complete) found.push_back(decoder.takeRecord());
        return found;
    }
};

TEST_F(StreamTest, WholeStreamAtOnce) { EXPECT_EQ(decodeInPieces(stream, {}), expected()); }

// Single cuts cover every offset, including both ends. Pairs step the first cut by 3 to keep the
// count down. ASSERT stops at the first failing pair instead of reporting every later one.
TEST_F(StreamTest, CutAtEveryPlace) {
    for (std::size_t cut = 0; cut <= stream.size(); ++cut)
        EXPECT_EQ(decodeInPieces(stream, {cut}), expected()) << "cut at " << cut;
    for (std::size_t first = 0; first <= stream.size(); first += 3)
        for (std::size_t second = first; second <= stream.size(); ++second)
            ASSERT_EQ(decodeInPieces(stream, {first, second}), expected())
                << "cuts at " << first << ", " << second;
}

// Cuts at every inner offset make each piece one byte, so every header is put together across four
// calls.
TEST_F(StreamTest, ByteByByte) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1; at < stream.size(); ++at) cuts.push_back(at);
    EXPECT_EQ(decodeInPieces(stream, cuts), expected());
}

// The first feed uses 5 bytes, a 4-byte header and one data byte, and stops before the second
// record.
TEST(RecordDecoder, StopsAtTheEndOfARecordUntilItIsTaken) {
    RecordDecoder decoder(64);
    const Record bytes = hex("80000001 61 80000001 62");
    auto progress = decoder.feed(bytes);
    EXPECT_EQ(progress.status, RecordStatus::complete);
    EXPECT_EQ(progress.used, 5U);
    // While a finished record waits to be taken, feed uses nothing.
    EXPECT_EQ(decoder.feed(std::span(bytes).subspan(5)).used, 0U);
    EXPECT_EQ(decoder.takeRecord(), bytesOf("a"));
    // A second take gives an empty record, not the same one again.
    EXPECT_TRUE(decoder.takeRecord().empty());
    progress = decoder.feed(std::span(bytes).subspan(5));
    EXPECT_EQ(progress.status, RecordStatus::complete);
    EXPECT_EQ(decoder.takeRecord(), bytesOf("b"));
    // Half a header gives incomplete, not an error.
    EXPECT_EQ(decoder.feed(hex("8000")).status, RecordStatus::incomplete);
}

// The overload that takes a buffer replaces its contents. It clears them when no record is
// complete, so stale bytes never pass for a record.
TEST(RecordDecoder, HandsRecordsOverIntoTheCallersBuffer) {
    RecordDecoder decoder(64);
    const Record bytes = hex("00000001 61 80000002 6263 80000001 64");
    Record record = bytesOf("left over");
    decoder.takeRecord(record);
    EXPECT_TRUE(record.empty());  // nothing complete yet
    // Joins the fragments "a" and "bc", then stops after 11 bytes, before the header of "d".
    auto progress = decoder.feed(bytes);
    decoder.takeRecord(record);
    EXPECT_EQ(record, bytesOf("abc"));
    progress = decoder.feed(std::span(bytes).subspan(progress.used));
    EXPECT_EQ(progress.status, RecordStatus::complete);
    decoder.takeRecord(record);
    EXPECT_EQ(record, bytesOf("d"));
}

// One limit check: a decoder with the given record size and fragment count, fed the hex stream,
// must reach the expected status having used exactly the given number of bytes.
struct LimitCase {
    std::string name;
    std::size_t maxRecordSize;
    std::size_t maxFragments;
    std::string stream;
    RecordStatus expected;
    std::size_t used;  // bytes taken before the verdict
};

void PrintTo(const LimitCase& limitCase, std::ostream* out) { *out << limitCase.name; }

// A verdict comes as soon as a header shows the limit is passed, before its data. A 5-byte
// fragment over a limit of 4 is refused at 4 bytes. Fragments of 3 and 2 are refused at the second
// header, at 4 + 3 + 4 = 11. Both limits are inclusive: a record of exactly 4 bytes passes, as
// does one of exactly 3 fragments (13 bytes). A fourth empty header at 16 is one fragment too
// many.
const std::vector<LimitCase> limitCases{
    {"record_at_the_limit", 4, 8, "80000004 61626364", RecordStatus::complete, 8},
    {"fragment_over_the_limit", 4, 8, "80000005 6162636465", RecordStatus::tooLarge, 4},
    {"fragments_adding_up_over_the_limit", 4, 8, "00000003 616263 80000002 6465", RecordStatus::tooLarge, 11},
    {"largest_fragment_length", 1 << 20, 8, "7fffffff 00", RecordStatus::tooLarge, 4},
    {"largest_last_fragment_length", 1 << 20, 8, "ffffffff", RecordStatus::tooLarge, 4},
    {"fragments_at_the_limit", 4, 3, "00000000 00000001 61 80000000", RecordStatus::complete, 13},
    {"empty_fragments_over_the_limit", 4, 3, "00000000 00000000 00000000 80000000",
     RecordStatus::tooManyFragments, 16},
    {"empty_record_with_no_room", 0, 1, "80000000", RecordStatus::complete, 4},
};

class LimitTest : public ::testing::TestWithParam<LimitCase> {};

// Each case feeds its whole stream in one call.
TEST_P(LimitTest, RefusesBeforeTakingTheFragment) {
    RecordDecoder decoder(GetParam().maxRecordSize, GetParam().maxFragments);
    const auto progress = decoder.feed(hex(GetParam().stream));
    EXPECT_EQ(progress.status, GetParam().expected);
    EXPECT_EQ(progress.used, GetParam().used);
}

// The case name becomes the test name, so names hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Limits, LimitTest, ::testing::ValuesIn(limitCases),
                         [](const auto& info) { return info.param.name; });

// The default fragment limit lets a whole record through in small fragments, yet ends a record held
// open by empty ones.
TEST(RecordDecoder, DefaultFragmentLimitFollowsTheRecordSize) {
    // The one-argument constructor sets the fragment limit from the record size. 4096 bytes in
    // 64-byte fragments makes 64 fragments, which must pass.
    const Record record(4096, 0x55);
    RecordDecoder smallFragments(record.size());
    EXPECT_EQ(smallFragments.feed(encodeRecord(record, 64)).status, RecordStatus::complete);
    EXPECT_EQ(smallFragments.takeRecord(), record);

    RecordDecoder emptyFragments(record.size());
    Record stream;
    // 4096 / 512 + 64 + 1 = 73 headers of four zero bytes, each an empty non-last fragment. That
    // many is over the default limit for this size, although they carry no data.
    for (int i = 0; i < 4096 / 512 + 64 + 1; ++i) stream.insert(stream.end(), 4, 0);
    EXPECT_EQ(emptyFragments.feed(stream).status, RecordStatus::tooManyFragments);
}

// The stream cannot be followed after a refusal: the decoder takes nothing more and gives no record.
TEST(RecordDecoder, RefusalSticks) {
    // A limit of 2 is below the length 3 announced in the first header.
    RecordDecoder decoder(2);
    EXPECT_EQ(decoder.feed(hex("80000003")).status, RecordStatus::tooLarge);
    // A valid record after the refusal is not even looked at: no bytes used, no record given.
    const auto progress = decoder.feed(hex("80000001 61"));
    EXPECT_EQ(progress.status, RecordStatus::tooLarge);
    EXPECT_EQ(progress.used, 0U);
    EXPECT_TRUE(decoder.takeRecord().empty());
}

}  // namespace
}  // namespace vxi11
