// The bus trace and the injected faults: failing calls, short writes, scripted replies, and
// chassis set-ups that differ from the default.
#include <functional>
#include <string>
#include <vector>

#include "chassis_server_process.h"
#include "kqsim/chassis_config.h"
#include "visa_test_support.h"

namespace kqvisatest {
namespace {

using kqvisa::Op;

// Each test starts with sessions open on both test instruments, LA 24 and LA 32, and with the
// trace cleared after the two viOpen calls. A test's trace therefore begins with its own first
// call.
class TraceFaultsTest : public VisaTest {
protected:
    void SetUp() override {
        VisaTest::SetUp();
        first_ = open("VXI0::24::INSTR");
        second_ = open("VXI0::32::INSTR");
        kqvisa::clearTrace();
    }

    // Sends the command in one viWrite and returns what one viRead of up to 1024 bytes gives. The
    // read status is dropped, so a test that needs it calls readBytes itself.
    std::string query(ViSession session, const std::string& command) {
        EXPECT_EQ(writeBytes(session, command), VI_SUCCESS);
        ViStatus status = VI_SUCCESS;
        return readBytes(session, 1024, status);
    }

    ViSession first_ = VI_NULL;
    ViSession second_ = VI_NULL;
};

// Nine calls go over two sessions plus one invalid handle. The trace keeps one record per traced
// call in call order, and the records carry different fields by kind: data for writes and reads,
// offset and value for Out16, attribute and value for attributes, and words and space for block
// moves.
TEST_F(TraceFaultsTest, TraceRecordsEveryOperationInOrderAcrossSessions) {
    instruments_[0]->answer("*IDN?", "ID\n");
    ASSERT_EQ(writeBytes(first_, "*IDN?"), VI_SUCCESS);
    ASSERT_EQ(viOut16(second_, VI_A16_SPACE, 0x28, 7), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(first_, VI_ATTR_DEST_INCREMENT, 0), VI_SUCCESS);
    std::vector<ViUInt16> words = {5, 6, 7};
    ASSERT_EQ(viMoveOut16(first_, VI_A16_SPACE, 0x26, words.size(), words.data()), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    ASSERT_EQ(readBytes(first_, 100, status), "ID\n");
    ASSERT_EQ(viPrintf(second_, "VOLT %d\n", 5), VI_SUCCESS);
    ViInt16 slot = 0;
    ASSERT_EQ(viGetAttribute(second_, VI_ATTR_SLOT, &slot), VI_SUCCESS);
    EXPECT_EQ(viClose(0xBAD), VI_ERROR_INV_OBJECT);

    const std::vector<kqvisa::TraceRecord> trace = kqvisa::trace();
    // The successful viOpen calls were cleared in SetUp, so exactly these eight calls remain, even
    // the failing viClose.
    ASSERT_EQ(trace.size(), 8u);
    const Op ops[] = {Op::Write, Op::Out16, Op::SetAttribute, Op::MoveOut16,
                      Op::Read,  Op::Write, Op::GetAttribute, Op::Close};
    for (std::size_t i = 0; i < trace.size(); ++i)
        EXPECT_EQ(trace[i].op, ops[i]) << kqvisa::opName(trace[i].op);

    EXPECT_EQ(trace[0].session, first_);
    EXPECT_EQ(trace[0].resource, "VXI0::24::INSTR");
    EXPECT_EQ(trace[0].data, "*IDN?");
    EXPECT_FALSE(trace[0].formatted);
    EXPECT_EQ(trace[1].resource, "VXI0::32::INSTR");
    EXPECT_EQ(trace[1].offset, 0x28u);
    EXPECT_EQ(trace[1].value, 7u);
    EXPECT_EQ(trace[2].attribute, VI_ATTR_DEST_INCREMENT);
    EXPECT_EQ(trace[2].value, 0u);
    EXPECT_EQ(trace[3].words, (std::vector<std::uint16_t>{5, 6, 7}));
    EXPECT_EQ(trace[3].space, VI_A16_SPACE);
    EXPECT_EQ(trace[4].data, "ID\n");
    EXPECT_EQ(trace[4].status, VI_SUCCESS);
    // viPrintf is traced as a single Write marked formatted, holding the text after expansion:
    // "VOLT %d\n" with 5 becomes "VOLT 5\n".
    EXPECT_TRUE(trace[5].formatted);
    EXPECT_EQ(trace[5].data, "VOLT 5\n");
    // The slot read back is 3 because installTwoInstruments mounts LA 32 in slot 3.
    EXPECT_EQ(trace[6].value, 3u);
    // A call that fails is still recorded, with the status it returned.
    EXPECT_EQ(trace[7].status, VI_ERROR_INV_OBJECT);

    // Without a filter, writtenMessages gives the data of every Write from both sessions in order.
    // With "vxi::32" it gives only the one sent to the LA 32 session.
    EXPECT_EQ(kqvisa::writtenMessages(), (std::vector<std::string>{"*IDN?", "VOLT 5\n"}));
    EXPECT_EQ(kqvisa::writtenMessages("vxi::32"), (std::vector<std::string>{"VOLT 5\n"}));
    kqvisa::clearTrace();
    EXPECT_TRUE(kqvisa::trace().empty());
}

// A client that streams blocks for hours must not grow the trace: the oldest records go once the
// data they hold passes its budget, and recording can be switched off altogether.
TEST_F(TraceFaultsTest, TraceKeepsItsSizeBoundedAndCanBeSwitchedOff) {
    // With destination increment off, every word of each block move targets offset 0x28.
    ASSERT_EQ(viSetAttribute(first_, VI_ATTR_DEST_INCREMENT, 0), VI_SUCCESS);
    // One block is 262144 words of 2 bytes, 512 KiB, so 80 moves hand over 40 MiB of words.
    std::vector<ViUInt16> block(262144);
    constexpr int kMoves = 80;  // 40 MiB of words in all
    for (int move = 0; move < kMoves; ++move) {
        // The first word carries the move's number, so the check below can tell which move the
        // newest kept record came from.
        block.front() = static_cast<ViUInt16>(move);
        ASSERT_EQ(viMoveOut16(first_, VI_A16_SPACE, 0x28, block.size(), block.data()), VI_SUCCESS);
    }
    const std::vector<kqvisa::TraceRecord> kept = kqvisa::trace();
    ASSERT_FALSE(kept.empty());
    std::size_t keptBytes = 0;
    for (const kqvisa::TraceRecord& record : kept) keptBytes += record.words.size() * sizeof(ViUInt16);
    // The kept words stay within 32 MiB, and there are fewer records than moves, so older moves
    // were dropped.
    EXPECT_LE(keptBytes, std::size_t{32} << 20);
    EXPECT_LT(kept.size(), static_cast<std::size_t>(kMoves));
    // The newest kept record is marked 79, the last move, so records are dropped from the oldest
    // end.
    EXPECT_EQ(kept.back().words.front(), kMoves - 1) << "the newest records stay";

    kqvisa::clearTrace();
    // With recording off, neither the block move nor the single Out16 leaves a record. Switching
    // it back on records only the calls made after that.
    kqvisa::setTraceRecording(false);
    ASSERT_EQ(viMoveOut16(first_, VI_A16_SPACE, 0x28, block.size(), block.data()), VI_SUCCESS);
    ASSERT_EQ(viOut16(second_, VI_A16_SPACE, 0x28, 7), VI_SUCCESS);
    EXPECT_TRUE(kqvisa::trace().empty());
    kqvisa::setTraceRecording(true);
    ASSERT_EQ(viOut16(second_, VI_A16_SPACE, 0x28, 8), VI_SUCCESS);
    ASSERT_EQ(kqvisa::trace().size(), 1u);
    EXPECT_EQ(kqvisa::trace().front().value, 8u);
}

// The trace costs a copy of everything moved, so only a program that reads it records: a test (or
// fixture) with TraceRecordingScope, or a program started with KQ7120_SIM_BUS_TRACE=1.
TEST_F(TraceFaultsTest, RecordsOnlyForATestThatReadsItOrWithTheVariable) {
    // Recording is off here, and the inner TraceRecordingScope turns it on for its lifetime only.
    // The Out16 of 1 made inside the scope is recorded, and the Out16 of 2 made after it is not.
    kqvisa::setTraceRecording(false);
    {
        const kqvisa::TraceRecordingScope recording;
        ASSERT_EQ(viOut16(first_, VI_A16_SPACE, 0x28, 1), VI_SUCCESS);
    }
    ASSERT_EQ(viOut16(first_, VI_A16_SPACE, 0x28, 2), VI_SUCCESS);
    ASSERT_EQ(kqvisa::trace().size(), 1u);
    EXPECT_EQ(kqvisa::trace().front().value, 1u);

    int status = -1;
    // The probe runs as a separate process and prints how many writes it traced. It prints 0 in a
    // plain environment and 1 when the variable is set, which shows the variable alone turns
    // recording on there.
    EXPECT_EQ(runProgram(KQ_CHASSIS_PROBE, {"traced-writes", "VXI0::24::INSTR", "*CLS"}, status), "0\n");
    EXPECT_EQ(runProgram(KQ_CHASSIS_PROBE, {"traced-writes", "VXI0::24::INSTR", "*CLS"}, status,
                         {"KQ7120_SIM_BUS_TRACE=1"}),
              "1\n");
}

// failCall(op, status, 2) arms a fault on the second call of that kind. The first call succeeds,
// the second returns VI_ERROR_SYSTEM_ERROR, and the third succeeds again, so the fault fires once
// and is then gone.
TEST_F(TraceFaultsTest, NthCallFailsWithoutEffect) {
    struct FailCase {
        Op op;
        std::function<ViStatus()> call;
    };
    ViUInt16 word = 0;
    ViAddr address = VI_NULL;
    const FailCase cases[] = {
        {Op::Write, [&] { return writeBytes(first_, "*RST"); }},
        {Op::Read,
         [&] {
             // A reply is queued on every call, so each of the three reads has something to read.
             instruments_[0]->queueReply("1\n");
             ViStatus status = VI_SUCCESS;
             readBytes(first_, 10, status);
             return status;
         }},
        {Op::Out16, [&] { return viOut16(first_, VI_A16_SPACE, 0x28, 1); }},
        {Op::In16, [&] { return viIn16(first_, VI_A16_SPACE, 0x28, &word); }},
        {Op::MoveOut16, [&] { return viMoveOut16(first_, VI_A16_SPACE, 0x28, 1, &word); }},
        {Op::SetAttribute, [&] { return viSetAttribute(first_, VI_ATTR_TMO_VALUE, 100); }},
        {Op::GetAttribute, [&] { return viGetAttribute(first_, VI_ATTR_SLOT, &word); }},
        {Op::Clear, [&] { return viClear(first_); }},
        {Op::ReadSTB, [&] { return viReadSTB(first_, &word); }},
        {Op::MapAddress,
         [&] {
             const ViStatus status =
                 viMapAddress(first_, VI_A16_SPACE, 0x20, 0x20, VI_FALSE, VI_NULL, &address);
             // The map is undone inside the case, so the next call maps a session that has no map.
             viUnmapAddress(first_);
             return status;
         }},
        {Op::OpenDefaultRM,
         [&] {
             ViSession rm = VI_NULL;
             const ViStatus status = viOpenDefaultRM(&rm);
             // The resource manager and session opened by these cases are closed again, so
             // repeating the case three times leaves no extra sessions open.
             viClose(rm);
             return status;
         }},
        {Op::Open,
         [&] {
             ViSession session = VI_NULL;
             const ViStatus status = viOpen(rm_, "VXI0::24::INSTR", VI_NULL, 0, &session);
             viClose(session);
             return status;
         }},
        {Op::FindRsrc,
         [&] {
             ViChar descriptor[VI_FIND_BUFLEN];
             return viFindRsrc(rm_, "?*", VI_NULL, VI_NULL, descriptor);
         }},
        {Op::StatusDesc,
         [&] {
             ViChar text[VI_FIND_BUFLEN];
             return viStatusDesc(first_, VI_SUCCESS, text);
         }},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(kqvisa::opName(c.op));
        // The same sequence is repeated for every operation kind. SCOPED_TRACE names the kind in
        // any failure message.
        kqvisa::failCall(c.op, VI_ERROR_SYSTEM_ERROR, 2);
        EXPECT_EQ(c.call(), VI_SUCCESS);
        EXPECT_EQ(c.call(), VI_ERROR_SYSTEM_ERROR);
        EXPECT_EQ(c.call(), VI_SUCCESS);
    }

    instruments_[0]->queueReply("");
    const std::size_t before = instruments_[0]->writes().size();
    // Without a count, the very next Write fails; here that is the write under viPrintf.
    kqvisa::failCall(Op::Write, VI_ERROR_IO);
    EXPECT_EQ(viPrintf(first_, "VOLT 1\n"), VI_ERROR_IO);
    // The failed write passes nothing to the instrument, yet the trace still records it as a
    // formatted Write carrying VI_ERROR_IO.
    EXPECT_EQ(instruments_[0]->writes().size(), before);
    EXPECT_EQ(records(Op::Write).back().status, VI_ERROR_IO);
    EXPECT_TRUE(records(Op::Write).back().formatted);

    instruments_[0]->queueReply("5\n");
    kqvisa::failCall(Op::Read, VI_ERROR_TMO);
    int value = 0;
    // The first viScanf fails with VI_ERROR_TMO and consumes nothing. The second reads the same
    // "5\n" and parses 5.
    EXPECT_EQ(viScanf(first_, "%d", &value), VI_ERROR_TMO);
    EXPECT_EQ(viScanf(first_, "%d", &value), VI_SUCCESS);
    EXPECT_EQ(value, 5);
}

TEST_F(TraceFaultsTest, ShortWriteHandsOverPartOfTheMessage) {
    // The next write hands over only 3 bytes. The count reports 3, and the instrument receives
    // "*ID" without END, so the message is still open.
    kqvisa::shortWrite(3);
    ViUInt32 count = 0;
    EXPECT_EQ(writeBytes(first_, "*IDN?", &count), VI_SUCCESS);
    EXPECT_EQ(count, 3u);
    std::vector<ReceivedWrite> writes = instruments_[0]->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, "*ID");
    EXPECT_FALSE(writes[0].end);
    EXPECT_EQ(records(Op::Write).back().data, "*ID");

    kqvisa::shortWrite(2, 2);
    // The caller sends the rest itself, and the instrument joins "*ID" and "N?" into the one
    // message "*IDN?".
    EXPECT_EQ(writeBytes(first_, "N?", &count), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    // viPrintf finishes a cut write on its own: "VOLT 1\n" reaches the instrument as "VO" without
    // END and then "LT 1\n" with END. messages() reports it as one message.
    EXPECT_EQ(viPrintf(first_, "VOLT 1\n"), VI_SUCCESS);
    writes = instruments_[0]->writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[2].bytes, "VO");
    EXPECT_FALSE(writes[2].end);
    EXPECT_EQ(writes[3].bytes, "LT 1\n");
    EXPECT_TRUE(writes[3].end);
    EXPECT_EQ(instruments_[0]->messages(), (std::vector<std::string>{"*IDN?", "VOLT 1\n"}));
}

TEST_F(TraceFaultsTest, ScriptedRepliesReplaceTheModules) {
    instruments_[0]->answer("*ESR?", "0\n");
    // The scripted reply stands in for the module's reply once. The module still receives "*ESR?",
    // and the next identical query gets the module's "0\n" again.
    kqvisa::scriptReply("*ESR?", "260\n");
    EXPECT_EQ(query(first_, "*ESR?"), "260\n");
    EXPECT_EQ(instruments_[0]->messages().back(), "*ESR?");
    EXPECT_EQ(query(first_, "*ESR?"), "0\n");

    // The third argument limits the script to one resource. The LA 32 session gets the scripted
    // identity, while LA 24 gets its module's reply.
    kqvisa::scriptReply("*IDN?", "X,KQ7130,1,A\n", "VXI0::32::INSTR");
    instruments_[0]->answer("*IDN?", "real\n");
    instruments_[1]->answer("*IDN?", "real\n");
    EXPECT_EQ(query(first_, "*IDN?"), "real\n");
    EXPECT_EQ(query(second_, "*IDN?"), "X,KQ7130,1,A\n");

    // A scripted reply without a newline is read whole with VI_SUCCESS; the end of the reply ends
    // the read.
    kqvisa::scriptReply("*IDN?", "no newline");
    ViStatus status = VI_ERROR_TMO;
    ASSERT_EQ(writeBytes(first_, "*IDN?"), VI_SUCCESS);
    EXPECT_EQ(readBytes(first_, 1024, status), "no newline");
    EXPECT_EQ(status, VI_SUCCESS);

    // The reply is 2001 bytes long. The first 1024-byte read returns the first 1024 bytes with
    // VI_SUCCESS_MAX_CNT, and the second returns the other 977 with VI_SUCCESS.
    const std::string longReply = std::string(2000, 'L') + "\n";
    kqvisa::scriptReply("*IDN?", longReply);
    ASSERT_EQ(writeBytes(first_, "*IDN?"), VI_SUCCESS);
    EXPECT_EQ(readBytes(first_, 1024, status), longReply.substr(0, 1024));
    EXPECT_EQ(status, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(readBytes(first_, 1024, status), longReply.substr(1024));
    EXPECT_EQ(status, VI_SUCCESS);

    // A formatted query ends its message with "\n"; an unread scripted reply goes with the next message.
    kqvisa::scriptReply("*ESR?", "4\n", "", 2);
    ViInt32 esr = 0;
    EXPECT_EQ(viQueryf(first_, "*ESR?\n", "%ld", &esr), VI_SUCCESS);
    EXPECT_EQ(esr, 4);
    ASSERT_EQ(writeBytes(first_, "*ESR?"), VI_SUCCESS);
    ASSERT_EQ(writeBytes(first_, "*RST"), VI_SUCCESS);
    // The write of "*RST" before any read drops the second scripted "4\n", so this read returns
    // nothing. The next query then reaches the module, because both uses of the count of 2 are
    // spent.
    EXPECT_EQ(readBytes(first_, 1024, status), "");
    EXPECT_EQ(query(first_, "*ESR?"), "0\n");

    // With an empty resource, the script applies to both sessions. Count -1 answers every query
    // until resetFaults removes the script.
    kqvisa::scriptReply("*ESR?", "32\n", "", -1);
    EXPECT_EQ(query(first_, "*ESR?"), "32\n");
    EXPECT_EQ(query(second_, "*ESR?"), "32\n");
    kqvisa::resetFaults();
    EXPECT_EQ(query(first_, "*ESR?"), "0\n");
}

// Plain VisaTest: each test installs its own chassis over the default one.
class ChassisConfigTest : public VisaTest {};

TEST_F(ChassisConfigTest, ChassisWithoutResources) {
    // An empty ChassisConfig has no resources. viFindRsrc reports VI_ERROR_RSRC_NFOUND and still
    // writes a count of 0 over the 99.
    kqsim::installChassis(kqsim::ChassisConfig{});
    ViChar descriptor[VI_FIND_BUFLEN];
    ViUInt32 count = 99;
    EXPECT_EQ(viFindRsrc(rm_, "?*VXI?*INSTR", VI_NULL, &count, descriptor), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(count, 0u);
}

TEST_F(ChassisConfigTest, ModulesWithAnotherIdentity) {
    // The module's identity comes from the config. The manufacturer, model code and slot set here
    // read back through attributes, and the GpibVxi interface makes LA 8 reachable as
    // "GPIB-VXI0::8::INSTR".
    kqsim::installChassis(
        {.interface = kqsim::Interface::GpibVxi,
         .modules = {{.logicalAddress = 8, .slot = 5, .manufacturerId = 0xFFF, .modelCode = 0x200}}});

    ViSession session = VI_NULL;
    ASSERT_EQ(viOpen(rm_, "GPIB-VXI0::8::INSTR", VI_NULL, 0, &session), VI_SUCCESS);
    ViUInt16 manufacturer = 0;
    ViUInt16 model = 0;
    ViInt16 slot = 0;
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_MANF_ID, &manufacturer), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_MODEL_CODE, &model), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(session, VI_ATTR_SLOT, &slot), VI_SUCCESS);
    EXPECT_EQ(manufacturer, 0xFFF);
    EXPECT_EQ(model, 0x200);
    EXPECT_EQ(slot, 5);
}

}  // namespace
}  // namespace kqvisatest
