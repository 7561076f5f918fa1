// Register-level loads: the register order, the increment attribute around the one block move, the
// refusals with what was already written, the FIFO status read and the run controls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "kq7120.h"
#include "kqvisa/bus_trace.h"
#include "kqvisa/fault_injection.h"

namespace {

using kqtest::DriverTest;
using Lines = std::vector<std::string>;
using Words = std::vector<std::uint16_t>;

// The bus traffic of one error check.
const Lines kErrorCheck = {"write *ESR?", "read"};
// Traffic that opens each voltage load in these tests: the data-format query, then its error
// check. The format read here decides which words the move carries; compare the unsigned and
// signed cases below.
const Lines kFormatQuery = {"write VOLT:FORM ?", "read", "write *ESR?", "read"};

// Concatenates expected bus lines in the order given. An empty part adds nothing, so a refusal
// that touches no bus can expect {}.
Lines join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One 16-bit register write followed by its own error check. For example, registerWrite("0x20", 3)
// gives {"out16 0x20 3", "write *ESR?", "read"}.
Lines registerWrite(const char* offset, int value) {
    return join({{std::string("out16 ") + offset + " " + std::to_string(value)}, kErrorCheck});
}

// Three checked writes in a fixed order: the segment to 0x20, the channel to 0x22, then 0 to 0x24.
// An array load moves its block only after all three.
Lines arbSelection(int segment, int channel) {
    return join({registerWrite("0x20", segment), registerWrite("0x22", channel), registerWrite("0x24", 0)});
}

// The destination increment is switched off for the move and back on after it, so every word goes
// to the one port address. For example, blockMove("0x26", 4) is three lines: off, "move 0x26 4
// words", on.
Lines blockMove(const char* port, std::size_t words) {
    return {"dest increment 0", std::string("move ") + port + " " + std::to_string(words) + " words",
            "dest increment 1"};
}

// Gives each test a session freshly opened on the simulated module's descriptor.
class RegisterTransfer : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        session = open(kqtest::kKq7120Descriptor);
    }

    // Takes the words of the last MoveOut16 in the trace, or none if no move was recorded. It
    // relies on the test clearing the trace between loads.
    static Words movedWords() {
        const auto moves = calls(kqvisa::Op::MoveOut16);
        return moves.empty() ? Words{} : moves.back().words;
    }

    // Zero is the handle every driver call here refuses with VI_ERROR_INV_OBJECT.
    ViSession session = 0;
};

// Unsigned codes on the 20 V range: -20 V is 0x0000, 0 V is 0x8000, and 19.99969 V is 0xFFFF. One
// step is 40 V / 65536 ≈ 0.00061 V, so 0.00031 V is about half a step and lands on 0x8001.
TEST_F(RegisterTransfer, VoltageLoadConvertsThenMovesOneBlock) {
    const std::vector<ViReal64> volts = {-20.0, 0.0, 19.99969, 0.00031};
    ASSERT_EQ(kq7120_arbLoadVoltage(session, 3, 2, kq7120_20VOLT_RANGE, volts.data(), 4), VI_SUCCESS);
    EXPECT_EQ(busLog(), join({kFormatQuery, arbSelection(3, 2), blockMove("0x26", 4), kErrorCheck}));
    EXPECT_EQ(movedWords(), (Words{0x0000, 0x8000, 0xFFFF, 0x8001})) << "unsigned, the reset format";
    // The simulated module stores the same codes it received, because unsigned is its reset
    // format.
    EXPECT_EQ(kqtest::kqModule(24).segmentCodes(3, 2), (Words{0x0000, 0x8000, 0xFFFF, 0x8001}));

    // Signed format: the words on the bus differ in bit 15, the waveform is the same.
    ASSERT_EQ(kq7120_setupDataFormat(session, kq7120_FORMAT_SIGNED), VI_SUCCESS);
    // On the 10 V range a step is about 0.000305 V. In signed format, -10 V goes out as 0x8000, 0
    // V as 0x0000 and 9.99984 V as 0x7FFF, which are the unsigned codes with bit 15 flipped.
    const std::vector<ViReal64> tenVolts = {-10.0, 0.0, 9.99984};
    // Clearing the trace leaves busLog and movedWords with only the second load.
    kqvisa::clearTrace();
    ASSERT_EQ(kq7120_arbLoadVoltage(session, 4, 1, kq7120_10VOLT_RANGE, tenVolts.data(), 3), VI_SUCCESS);
    EXPECT_EQ(movedWords(), (Words{0x8000, 0x0000, 0x7FFF}));
    // The module stores the unsigned codes, so both formats give it the same waveform.
    EXPECT_EQ(kqtest::kqModule(24).segmentCodes(4, 1), (Words{0x0000, 0x8000, 0xFFFF}));
}

TEST_F(RegisterTransfer, VoltageLoadRefusals) {
    // The third sample, 9.99985 V, lies just above the top of the 10 V range, where 9.99984 V is
    // the largest value used above.
    const std::vector<ViReal64> thirdOutOfRange = {1.0, 2.0, 9.99985, 3.0};
    // Each case keeps the result of its call in actual. That value is computed while the array is
    // initialised, not inside the loop.
    struct Case {
        const char* name;
        ViStatus status;
        Lines bus;
        ViStatus actual;
    };
    // Range value 2 is refused only after the format query and the three register writes. A sample
    // outside the range is refused before anything moves. A null sample pointer, a negative count
    // or a zero handle is refused before any traffic. The FIFO loads write only 0x24 before their
    // checks. The parameter numbers shift by one between the two functions because the FIFO load
    // takes no channel.
    const Case cases[] = {
        {"range 2: the three registers are written", VI_ERROR_PARAMETER2,
         join({kFormatQuery, arbSelection(1, 1)}),
         kq7120_arbLoadVoltage(session, 1, 1, 2, thirdOutOfRange.data(), 4)},
        {"third sample beyond 10 V: registers written, nothing moved", VI_ERROR_PARAMETER5,
         join({kFormatQuery, arbSelection(1, 1)}),
         kq7120_arbLoadVoltage(session, 1, 1, kq7120_10VOLT_RANGE, thirdOutOfRange.data(), 4)},
        {"no samples", VI_ERROR_PARAMETER5, {}, kq7120_arbLoadVoltage(session, 1, 1, 0, nullptr, 4)},
        {"negative count",
         VI_ERROR_PARAMETER6,
         {},
         kq7120_arbLoadVoltage(session, 1, 1, 0, thirdOutOfRange.data(), -1)},
        {"zero handle",
         VI_ERROR_INV_OBJECT,
         {},
         kq7120_arbLoadVoltage(0, 1, 1, 0, thirdOutOfRange.data(), 4)},
        {"FIFO range 2: only the start register", VI_ERROR_PARAMETER2,
         join({kFormatQuery, registerWrite("0x24", 0)}),
         kq7120_loadFIFOVoltage(session, 1, 2, thirdOutOfRange.data(), 4)},
        {"FIFO third sample beyond 10 V", VI_ERROR_PARAMETER5, join({kFormatQuery, registerWrite("0x24", 0)}),
         kq7120_loadFIFOVoltage(session, 1, kq7120_10VOLT_RANGE, thirdOutOfRange.data(), 4)},
        {"FIFO no samples", VI_ERROR_PARAMETER4, {}, kq7120_loadFIFOVoltage(session, 1, 0, nullptr, 4)},
        {"FIFO negative count",
         VI_ERROR_PARAMETER5,
         {},
         kq7120_loadFIFOVoltage(session, 1, 0, thirdOutOfRange.data(), -1)},
    };
    // Each call ran as its case was built; the trace holds them in order.
    Lines expected;
    // The expected trace is the concatenation of each case's traffic, in case order, matching the
    // order in which the calls ran.
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.status) << c.name;
        expected.insert(expected.end(), c.bus.begin(), c.bus.end());
    }
    // One comparison over the whole trace also proves that no refused case left any extra traffic.
    EXPECT_EQ(busLog(), expected);
}

// The FIFO voltage load writes 0 to 0x24, then moves to port 0x20 rather than 0x26. For 10 V:
// 10/40 × 65536 = 16384, plus 0x8000, gives 0xC000.
TEST_F(RegisterTransfer, FifoVoltageLoadGoesToTheFifoPort) {
    const std::vector<ViReal64> volts = {0.0, -20.0, 10.0};
    ASSERT_EQ(kq7120_loadFIFOVoltage(session, 16, kq7120_20VOLT_RANGE, volts.data(), 3), VI_SUCCESS);
    EXPECT_EQ(busLog(), join({kFormatQuery, registerWrite("0x24", 0), blockMove("0x20", 3), kErrorCheck}));
    EXPECT_EQ(movedWords(), (Words{0x8000, 0x0000, 0xC000}));
    // The simulated module now holds the three moved words in its FIFO.
    EXPECT_EQ(kqtest::kqModule(24).fifoFill(), 3u);
}

// Raw codes skip the format query and go out unchanged. Segment 7 and channel 16 pass the register
// writes without a refusal.
TEST_F(RegisterTransfer, CodeLoads) {
    const Words codes = {1, 2, 0xFFFF};
    ASSERT_EQ(kq7120_arbLoadData(session, 7, 16, codes.data(), 3), VI_SUCCESS);
    EXPECT_EQ(busLog(), join({arbSelection(7, 16), blockMove("0x26", 3), kErrorCheck}));
    EXPECT_EQ(movedWords(), codes);

    // The FIFO load is the block move and its two attribute changes, nothing else.
    kqvisa::clearTrace();
    // Loading the FIFO with codes writes no registers and does no error check.
    ASSERT_EQ(kq7120_loadFIFO_Data(session, codes.data(), 3), VI_SUCCESS);
    EXPECT_EQ(busLog(), blockMove("0x20", 3));
    EXPECT_EQ(movedWords(), codes);
    EXPECT_EQ(kqtest::kqModule(24).fifoFill(), 3u);

    // Each argument refusal below happens before any bus call, which the empty trace at the end
    // confirms.
    kqvisa::clearTrace();
    EXPECT_EQ(kq7120_arbLoadData(session, 7, 16, nullptr, 3), VI_ERROR_PARAMETER4);
    EXPECT_EQ(kq7120_arbLoadData(session, 7, 16, codes.data(), -1), VI_ERROR_PARAMETER5);
    EXPECT_EQ(kq7120_arbLoadData(0, 7, 16, codes.data(), 3), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(kq7120_loadFIFO_Data(session, nullptr, 3), VI_ERROR_PARAMETER2);
    EXPECT_EQ(kq7120_loadFIFO_Data(session, codes.data(), -1), VI_ERROR_PARAMETER3);
    EXPECT_EQ(kq7120_loadFIFO_Data(0, codes.data(), 3), VI_ERROR_INV_OBJECT);
    EXPECT_TRUE(kqvisa::trace().empty());
}

// The two codes stand for any two-word load.
TEST_F(RegisterTransfer, FailuresEndTheLoadWhereTheyHappen) {
    const Words codes = {1, 2};
    // A failed move leaves the increment off; the next load switches it off again first.
    kqvisa::failCall(kqvisa::Op::MoveOut16, VI_ERROR_BERR);
    EXPECT_EQ(kq7120_loadFIFO_Data(session, codes.data(), 2), VI_ERROR_BERR);
    EXPECT_EQ(busLog(), (Lines{"dest increment 0", "move 0x20 0 words"}));
    kqvisa::clearTrace();
    // With SetAttribute failing, the three register writes and their checks go through. The first
    // increment change then fails, so no move is made.
    kqvisa::failCall(kqvisa::Op::SetAttribute, VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(kq7120_arbLoadData(session, 1, 1, codes.data(), 2), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(busLog(), join({arbSelection(1, 1), {"dest increment 0"}}));

    // A register write the module refuses ends the load after its error check.
    kqvisa::clearTrace();
    // The first register write, with 4096 as the segment, is answered by the module's error check.
    // Nothing after that write is sent.
    EXPECT_EQ(kq7120_arbLoadData(session, 4096, 1, codes.data(), 2), kq7120_INSTRUMENT_ERROR);
    EXPECT_EQ(busLog(), registerWrite("0x20", 4096));
    kqvisa::clearTrace();
    // The second register write is recorded but gets no error check, and no later line appears.
    kqvisa::failCall(kqvisa::Op::Out16, VI_ERROR_BERR, 2);
    EXPECT_EQ(kq7120_arbLoadData(session, 1, 1, codes.data(), 2), VI_ERROR_BERR);
    EXPECT_EQ(busLog(), join({registerWrite("0x20", 1), {"out16 0x22 1"}}));

    // The closing error check (the fifth of a voltage load) reports what the module made of the data.
    kqvisa::clearTrace();
    // A voltage load makes five error checks: one after the format query, three after the register
    // writes, and one closing check. The first four get "0", and the fifth gets 16, the
    // execution-error bit.
    kqvisa::scriptReply("*ESR?", "0\n", "", 4);
    kqvisa::scriptReply("*ESR?", "16\n");
    const std::vector<ViReal64> volts = {0.0};
    EXPECT_EQ(kq7120_arbLoadVoltage(session, 1, 1, 0, volts.data(), 1), kq7120_INSTRUMENT_ERROR);
    EXPECT_EQ(busLog(), join({kFormatQuery, arbSelection(1, 1), blockMove("0x26", 1), kErrorCheck}));
}

// The status read is a single in16 from 0x20 with no error check. An empty FIFO reads as
// kq7120_FIFO_EMPTY.
TEST_F(RegisterTransfer, FifoStatusReadsTheStatusRegister) {
    ViUInt16 status = 0;
    ASSERT_EQ(kq7120_GetFifoStatus(session, &status), VI_SUCCESS);
    EXPECT_EQ(status, kq7120_FIFO_EMPTY);
    EXPECT_EQ(busLog(), (Lines{"in16 0x20"}));

    // After ten words are loaded, the same register reads 0.
    const Words codes(10, 0x8000);
    ASSERT_EQ(kq7120_loadFIFO_Data(session, codes.data(), 10), VI_SUCCESS);
    ASSERT_EQ(kq7120_GetFifoStatus(session, &status), VI_SUCCESS);
    EXPECT_EQ(status, 0);

    kqvisa::clearTrace();
    // Null output and zero handle are refused without touching the bus.
    EXPECT_EQ(kq7120_GetFifoStatus(session, nullptr), VI_ERROR_PARAMETER2);
    EXPECT_EQ(kq7120_GetFifoStatus(0, &status), VI_ERROR_INV_OBJECT);
    EXPECT_TRUE(kqvisa::trace().empty());
    // A read that fails says so, and no word passes for the module's.
    kqvisa::failCall(kqvisa::Op::In16, VI_ERROR_BERR);
    // The preset value shows that a failed In16 leaves the caller's variable as it was.
    status = 0x1234;
    EXPECT_EQ(kq7120_GetFifoStatus(session, &status), VI_ERROR_BERR);
    EXPECT_EQ(status, 0x1234);
}

// The arb run is prepared with a four-point segment 0, a one-entry sequence and arb scan mode on
// channel 1. The run is then initiated.
TEST_F(RegisterTransfer, RunControls) {
    ASSERT_EQ(kq7120_arbDefineSegment(session, 0, 4), VI_SUCCESS);
    const ViInt16 list[] = {0};
    ASSERT_EQ(kq7120_arbDefineSequence(session, list, 1), VI_SUCCESS);
    const ViInt16 channel[] = {1};
    ASSERT_EQ(kq7120_setupScanMode(session, kq7120_SCAN_MODE_ARB, channel, 1), VI_SUCCESS);
    kqvisa::clearTrace();
    ASSERT_EQ(kq7120_commandArb(session, kq7120_INITIATE), VI_SUCCESS);
    EXPECT_EQ(kqtest::kqModule(24).runState(), kqsim::RunState::ArbRunning);
    // The module refuses the second INITIATE, and the driver reports this through its error check.
    EXPECT_EQ(kq7120_commandArb(session, kq7120_INITIATE), kq7120_INSTRUMENT_ERROR) << "already running";
    // A FIFO ABORT also returns the running arb to Idle.
    ASSERT_EQ(kq7120_commandFifo(session, kq7120_ABORT), VI_SUCCESS);
    EXPECT_EQ(kqtest::kqModule(24).runState(), kqsim::RunState::Idle);
    // Each run command is a single message followed by *ESR?, including the refused one.
    EXPECT_EQ(sent(), (std::vector<std::string>{"INIT", "*ESR?", "INIT", "*ESR?", "ABOR", "*ESR?"}));

    kqvisa::clearTrace();
    // Command values outside the accepted set are refused before anything is sent.
    EXPECT_EQ(kq7120_commandArb(session, 2), VI_ERROR_PARAMETER2);
    EXPECT_EQ(kq7120_commandFifo(session, 65535), VI_ERROR_PARAMETER2);
    EXPECT_TRUE(sent().empty());
}

}  // namespace
