// The FIFO panel: channel and file rules, the period interleave, the block arithmetic, the stream
// into the simulated module with its closing report, and stopping a stream.
#include "fifo_panel.h"

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>

#include "front_panel_state.h"
#include "kqvisa/bus_trace.h"
#include "kqvisa/fault_injection.h"
#include "ui_operator.h"
#include "ui_popup_capture.h"
#include "waveform_panel_fixture.h"
#include "waveform_test_files.h"

namespace sfptest {
namespace {

using ::testing::DoubleEq;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Offset that fifoWrites matches in each MoveOut16 trace record; writes to any other offset are
// left out.
constexpr int kFifoRegister = 0x20;

// One file to attach: the channel whose check box attach presses, and the path that chooseFile
// picks for it.
struct Attachment {
    int channel;
    std::string path;
};

// Adds to the waveform panel fixture the steps that open the FIFO panel, attach files and run a
// stream. It also reads back, from the bus trace, what reached the FIFO register.
class FifoPanelTest : public WaveformPanelTest {
protected:
    // Opens the panel from its menu entry and returns its handle. A non-positive handle fails the
    // test but is still returned, so the caller's next step fails too.
    static int openFifo() {
        pickMenu("FifoMenuEntry");
        const int panel = fifoPanel();
        EXPECT_GT(panel, 0);
        return panel;
    }

    // Checks the channels, presses Next and attaches each file to its channel.
    static void attach(int panel, const std::vector<Attachment>& files) {
        for (const Attachment& file : files)
            ASSERT_EQ(OperateCommit(panel, ("FifoChannelCheck" + std::to_string(file.channel)).c_str()),
                      UI_SUCCESS);
        ASSERT_EQ(OperateCommit(panel, "FifoNextButton"), UI_SUCCESS);
        // File i goes to selector entry i, so files must be listed in the order the selector shows
        // their channels; given {2, 5}, it shows Channel 2 then Channel 5.
        for (std::size_t i = 0; i < files.size(); ++i) {
            ASSERT_EQ(OperateSelect(panel, "FifoChannelSelector", static_cast<int>(i)), UI_SUCCESS);
            chooseFile(panel, "FifoFileButton", files[i].path);
            ASSERT_EQ(OperateCommit(panel, "FifoAddButton"), UI_SUCCESS);
        }
    }

    // Switches the stream on (off first when a stream ran before).
    static void stream(int panel, int periods) {
        // A switch still on from an earlier stream is toggled off first, so the commit below
        // starts a new stream instead of stopping one.
        if (intValue(panel, "FifoRunSwitch") == 1) {
            ASSERT_EQ(OperateCommit(panel, "FifoRunSwitch"), UI_SUCCESS);
        }
        ASSERT_EQ(SetCtrlVal(panel, "FifoPeriodsField", periods), UI_SUCCESS);
        // Clearing here leaves only this run's traffic for fifoWrites and writtenMessages; the
        // tests read the results as soon as the commit below returns.
        kqvisa::clearTrace();
        ASSERT_EQ(OperateCommit(panel, "FifoRunSwitch"), UI_SUCCESS);
    }

    // The blocks written to the FIFO since the trace was cleared.
    static std::vector<std::vector<std::uint16_t>> fifoWrites() {
        // Each element holds one MoveOut16 call's words, in call order; a failed call still shows
        // as a record (with 0 words in AFailedWrite).
        std::vector<std::vector<std::uint16_t>> writes;
        for (const kqvisa::TraceRecord& record : kqvisa::trace())
            if (record.op == kqvisa::Op::MoveOut16 && record.offset == kFifoRegister)
                writes.push_back(record.words);
        return writes;
    }

    // Word counts of those writes, used to check how a stream was cut into blocks.
    static std::vector<std::size_t> fifoWriteSizes() {
        std::vector<std::size_t> sizes;
        for (const auto& words : fifoWrites()) sizes.push_back(words.size());
        return sizes;
    }

    // Returns count consecutive codes starting at first; the cast wraps past 0xFFFF, so
    // ramp(0xFFFF, 2) gives {0xFFFF, 0x0000}.
    static std::vector<std::uint16_t> ramp(std::uint16_t first, std::size_t count) {
        std::vector<std::uint16_t> codes(count);
        for (std::size_t i = 0; i < count; ++i) codes[i] = static_cast<std::uint16_t>(first + i);
        return codes;
    }
};

// Two 3-sample files on channels 1 and 3, streamed for two periods. Each period takes sample k of
// channel 1 and then of channel 3. Both periods leave in a single write of 12 words, which is also
// what the progress bar counts.
TEST_F(FifoPanelTest, StreamInterleavesTheChannelsAndReportsAtTheEnd) {
    const int panel = openFifo();
    // While the FIFO panel is open, the main panel and the FIFO menu entry are dimmed; Close
    // undims them below.
    EXPECT_EQ(panelDimmed(mainPanel()), 1);
    EXPECT_EQ(menuDimmed("FifoMenuEntry"), 1);
    EXPECT_EQ(intValue(panel, "FifoDataFormatSelector"), 1);
    attach(panel, {{1, writeCodes("ch1.b16", {0x8001, 0x8002, 0x8003})},
                   {3, writeCodes("ch3.b16", {0x9001, 0x9002, 0x9003})}});
    stream(panel, 2);

    const std::vector<std::uint16_t> period = {0x8001, 0x9001, 0x8002, 0x9002, 0x8003, 0x9003};
    std::vector<std::uint16_t> block = period;
    block.insert(block.end(), period.begin(), period.end());
    EXPECT_THAT(fifoWrites(), ElementsAre(block));
    EXPECT_THAT(kqvisa::writtenMessages(), ::testing::Contains("INIT"));
    EXPECT_THAT(messages(), ElementsAre("FIFO: Finished loading FIFO."));
    long long sent = 0;
    long long total = 0;
    GetProgress(panel, "FifoProgressBar", &sent, &total);
    EXPECT_EQ(sent, 12);
    EXPECT_EQ(total, 12);

    // One simulated millisecond later, channel 3's latest output is its last code, 0x9003, in
    // volts: 0x9003 − 32768 = 0x1003 codes at 20/32768 V each.
    kqsim::SimClock::advance(std::chrono::milliseconds(1));
    EXPECT_EQ(module().recentOutput(3, 1).front().volts, 0x1003 * 20.0 / 32768.0);

    kqvisa::clearTrace();
    // Close sends ABOR and SCAN OFF, each checked by *ESR?, and nothing else apart from level and
    // range read-backs.
    EXPECT_EQ(OperateCommit(panel, "FifoCloseButton"), UI_SUCCESS);
    EXPECT_THAT(writtenBesideReadBacks(), ElementsAre("ABOR", "*ESR?", "SCAN OFF", "*ESR?"));
    EXPECT_EQ(panelDimmed(mainPanel()), 0);
    EXPECT_EQ(menuDimmed("FifoMenuEntry"), 0);
    EXPECT_EQ(menuDimmed("SharedMenuEntry"), 0);
}

TEST_F(FifoPanelTest, PeriodsTravelAsWholeBlocksThenSinglePeriods) {
    struct Case {
        std::int32_t words;
        std::int64_t periods;
        FifoStreamPlan plan;
    };
    // planFifoStream splits periods into blocks of whole periods plus single periods. At 2000
    // words, 131 periods make a 262000-word block, so 7 blocks carry 917 periods and 83 singles
    // make up 1000. Zero periods still plan one empty block. A 1-word period fits 262144 periods
    // in one block. At 16000 words, 16 periods fill a block and the 17th goes single.
    for (const Case& c :
         {Case{2000, 1000, {131, 7, 83}}, Case{2000, 100, {100, 1, 0}}, Case{2000, 131, {131, 1, 0}},
          Case{2000, 0, {0, 1, 0}}, Case{1, 262144, {262144, 1, 0}}, Case{16000, 17, {16, 1, 1}}}) {
        SCOPED_TRACE(std::to_string(c.words) + " x " + std::to_string(c.periods));
        const FifoStreamPlan plan = planFifoStream(c.words, c.periods);
        EXPECT_EQ(plan.periodsPerBlock, c.plan.periodsPerBlock);
        EXPECT_EQ(plan.blocks, c.plan.blocks);
        EXPECT_EQ(plan.singles, c.plan.singles);
    }

    // On the panel the same plan shows in the writes. Two 1000-sample channels make 2000-word
    // periods, so 100 periods go as one 200000-word block. 1000 periods go as seven 262000-word
    // blocks, then 83 writes of one period each.
    const int panel = openFifo();
    attach(panel, {{1, writeCodes("long1.b16", ramp(0x8000, 1000))},
                   {2, writeCodes("long2.b16", ramp(0x9000, 1000))}});
    stream(panel, 100);
    EXPECT_THAT(fifoWriteSizes(), ElementsAre(200000u));
    stream(panel, 1000);
    std::vector<std::size_t> expected(7, 262000u);
    expected.insert(expected.end(), 83, 2000u);
    EXPECT_EQ(fifoWriteSizes(), expected);
    // Each stream that reaches its end reports once.
    EXPECT_THAT(messages(), ElementsAre("FIFO: Finished loading FIFO.", "FIFO: Finished loading FIFO."));
}

// 262 periods are exactly two full blocks of 131, so both writes stay whole while the five-second
// stall lets the FIFO empty; the underrun is reported before the finish message.
TEST_F(FifoPanelTest, SlowFeedEndsWithTheUnderrunReport) {
    const int panel = openFifo();
    attach(panel, {{1, writeCodes("slow1.b16", ramp(0x8000, 1000))},
                   {2, writeCodes("slow2.b16", ramp(0x9000, 1000))}});
    // The controller stalls after the first block, longer than the FIFO takes to drain.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { kqsim::SimClock::advance(std::chrono::seconds(5)); },
        Qt::QueuedConnection);
    stream(panel, 262);
    EXPECT_THAT(fifoWriteSizes(), ElementsAre(262000u, 262000u));
    EXPECT_THAT(messages(), ElementsAre("ERROR: A FIFO Underrun occurred.", "FIFO: Finished loading FIFO."));
}

// The operator's commit on the run switch is queued before the stream starts, and the single
// expected write shows it is taken after the first 262000-word block. Then ABOR is sent, the
// switch reads off and Close is usable again. The message counts 262000 of 1000 × 2000 words.
TEST_F(FifoPanelTest, SwitchingRunOffDuringTheStreamStopsSendingAndAborts) {
    const int panel = openFifo();
    attach(panel, {{1, writeCodes("stop1.b16", ramp(0x8000, 1000))},
                   {2, writeCodes("stop2.b16", ramp(0x9000, 1000))}});
    ASSERT_EQ(QueueOperatorCommit(panel, "FifoRunSwitch"), UI_SUCCESS);
    stream(panel, 1000);
    EXPECT_THAT(fifoWriteSizes(), ElementsAre(262000u));
    EXPECT_THAT(kqvisa::writtenMessages(), ::testing::Contains("ABOR"));
    EXPECT_EQ(intValue(panel, "FifoRunSwitch"), 0);
    EXPECT_EQ(attribute(panel, "FifoCloseButton", UI_ATTR_DIMMED), 0);
    EXPECT_THAT(messages(), ElementsAre("FIFO: Stopped loading FIFO after 262000 of 2000000 words."));
}

TEST_F(FifoPanelTest, ChannelAndFileRules) {
    // With this model number, channel 8 can be checked and channel 9 is dimmed; Next stays dimmed
    // while no channel is checked.
    frontPanel().modelNumber = kq7120_KQ7110;
    const int panel = openFifo();
    EXPECT_EQ(attribute(panel, "FifoChannelCheck9", UI_ATTR_DIMMED), 1);
    EXPECT_EQ(attribute(panel, "FifoChannelCheck8", UI_ATTR_DIMMED), 0);
    EXPECT_EQ(attribute(panel, "FifoNextButton", UI_ATTR_DIMMED), 1);
    const std::string path = writeCodes("rule.b16", {1, 2, 3});
    // One file serves both channels; selector and file list entries carry the channel number as
    // their value.
    attach(panel, {{2, path}, {5, path}});
    EXPECT_THAT(items(panel, "FifoChannelSelector"), ElementsAre("Channel 2 = 2", "Channel 5 = 5"));
    EXPECT_THAT(items(panel, "FifoFileList"),
                ElementsAre("2     " + path + " = 2", "5     " + path + " = 5"));
    // In volts, as the module puts unsigned codes out on the ±20 V range.
    std::vector<double> preview;
    GetPlotValues(panel, "FifoPreviewGraph", &preview);
    // Code 1 gives (1 − 32768) × 20/32768 ≈ −19.99939 V.
    const auto volts = [](int code) { return (code - 32768) * 20.0 / 32768.0; };
    EXPECT_THAT(preview, ElementsAre(DoubleEq(volts(1)), DoubleEq(volts(2)), DoubleEq(volts(3))));

    // Entry 1 is channel 5, which already has its file, so Add is refused with the first message
    // below.
    ASSERT_EQ(OperateSelect(panel, "FifoChannelSelector", 1), UI_SUCCESS);
    EXPECT_EQ(OperateCommit(panel, "FifoAddButton"), UI_SUCCESS);
    // A cancelled dialog keeps the path shown.
    QueueFileSelection("");
    EXPECT_EQ(OperateCommit(panel, "FifoFileButton"), UI_SUCCESS);
    std::string shown;
    GetCtrlVal(panel, "FifoPathBox", &shown);
    EXPECT_EQ(shown, path);

    // Removes both files; entry only labels a failing removal.
    for (const int entry : {1, 0}) ASSERT_EQ(OperateCommit(panel, "FifoRemoveButton"), UI_SUCCESS) << entry;
    EXPECT_THAT(items(panel, "FifoFileList"), IsEmpty());
    // With no file left, Run is dimmed; an empty path box then gives the second message.
    EXPECT_EQ(attribute(panel, "FifoRunSwitch", UI_ATTR_DIMMED), 1);
    ResetTextBox(panel, "FifoPathBox", "");
    EXPECT_EQ(OperateCommit(panel, "FifoAddButton"), UI_SUCCESS);
    EXPECT_THAT(messages(), ElementsAre("ERROR: Attempt to add existing channel!  Remove first.",
                                        "ERROR: Invalid Pathname selected."));
}

// A file is checked when it is chosen, by the file dialog or typed into the path box and added: a
// message in words at once, and the file is not taken.
struct FileChoice {
    // Suffix of the instantiated test's name.
    const char* name;
    // Writes the file under test and returns its path.
    std::string (*write)();
    const char* problem;  // after the path; "" when the file is taken
};

// Runs AFileThatCannotServeIsRefusedWhenChosen once for each FileChoice below.
class FifoFileChoiceTest : public FifoPanelTest, public ::testing::WithParamInterface<FileChoice> {};

TEST_P(FifoFileChoiceTest, AFileThatCannotServeIsRefusedWhenChosen) {
    const FileChoice& c = GetParam();
    const int panel = openFifo();
    // Only channel 1 is checked, so the selector needs no choice before the file is picked.
    ASSERT_EQ(OperateCommit(panel, "FifoChannelCheck1"), UI_SUCCESS);
    ASSERT_EQ(OperateCommit(panel, "FifoNextButton"), UI_SUCCESS);
    const std::string path = c.write();
    chooseFile(panel, "FifoFileButton", path);
    std::string shown;
    GetCtrlVal(panel, "FifoPathBox", &shown);
    if (*c.problem == '\0') {
        EXPECT_THAT(messages(), IsEmpty());
        EXPECT_EQ(shown, path);
        return;
    }
    EXPECT_THAT(messages(), ElementsAre("ERROR: " + path + c.problem));
    EXPECT_EQ(shown, "") << "the path box does not take it";

    // Typed into the path box instead, Add refuses it the same way.
    ClearCapturedPopups();
    ResetTextBox(panel, "FifoPathBox", path.c_str());
    ASSERT_EQ(OperateCommit(panel, "FifoAddButton"), UI_SUCCESS);
    EXPECT_THAT(messages(), ElementsAre("ERROR: " + path + c.problem));
    EXPECT_THAT(items(panel, "FifoFileList"), IsEmpty());
    EXPECT_EQ(attribute(panel, "FifoRunSwitch", UI_ATTR_DIMMED), 1);
}

// writeSized takes a byte count: 2000 bytes are 1000 16-bit samples, the limit, and 6000 bytes are
// 3000. The WAVE files hold 2004 bytes (1002 samples), and 10 bytes with 400 given as the last
// argument.
INSTANTIATE_TEST_SUITE_P(
    Files, FifoFileChoiceTest,
    ::testing::Values(
        FileChoice{"AtTheLimit", [] { return writeSized("limit.b16", 2000); }, ""},
        FileChoice{"OverTheLimit", [] { return writeSized("over.b16", 6000); },
                   " holds 3000 samples; a FIFO channel takes at most 1000."},
        FileChoice{"Missing", [] { return (waveformFolder() / "missing.b16").string(); }, " does not exist."},
        FileChoice{"NotAFile", [] { return waveformFolder().string(); }, " is not a file."},
        FileChoice{"Empty", [] { return writeSized("empty.b16", 0); }, " holds no samples."},
        FileChoice{"OddByte", [] { return writeSized("odd.b16", 7); },
                   " holds 7 bytes of samples: not a whole number of 16-bit samples."},
        FileChoice{"WaveOverTheLimit",
                   [] { return writeWav("long.wav", 1, 8000, std::vector<std::uint8_t>(2004), 2004); },
                   " holds 1002 samples; a FIFO channel takes at most 1000."},
        FileChoice{"WaveShorterThanItsHeader",
                   [] { return writeWav("cut.wav", 1, 8000, std::vector<std::uint8_t>(10), 400); },
                   " holds less data than its WAVE header says."}),
    [](const auto& info) { return std::string(info.param.name); });

// One period takes sample k of every channel, so every channel plays a file of one length: a file of
// another length is refused when it is added, and again when the files changed before Run, before
// any data moves.
TEST_F(FifoPanelTest, FilesOfDifferentLengthsAreRefused) {
    // Lengths are compared in samples: three holds 3 and two holds 2, so two is refused for
    // channel 3 and only channel 1's entry stays.
    const int panel = openFifo();
    const std::string three = writeCodes("three.b16", {0x8001, 0x8002, 0x8003});
    const std::string two = writeCodes("two.b16", {0x9001, 0x9002});
    ASSERT_EQ(OperateCommit(panel, "FifoChannelCheck1"), UI_SUCCESS);
    ASSERT_EQ(OperateCommit(panel, "FifoChannelCheck3"), UI_SUCCESS);
    ASSERT_EQ(OperateCommit(panel, "FifoNextButton"), UI_SUCCESS);
    chooseFile(panel, "FifoFileButton", three);
    ASSERT_EQ(OperateCommit(panel, "FifoAddButton"), UI_SUCCESS);
    ASSERT_EQ(OperateSelect(panel, "FifoChannelSelector", 1), UI_SUCCESS);
    chooseFile(panel, "FifoFileButton", two);
    ASSERT_EQ(OperateCommit(panel, "FifoAddButton"), UI_SUCCESS);
    EXPECT_THAT(messages(), ElementsAre("ERROR: " + two + " holds 2 samples, " + three +
                                        " of channel 1 holds 3: every channel of a FIFO stream plays a "
                                        "file of one length."));
    EXPECT_THAT(items(panel, "FifoFileList"), ElementsAre("1     " + three + " = 1"));

    // other has 3 samples and is taken; rewriting it to 2 afterwards is caught only by the check
    // Run makes.
    const std::string other = writeCodes("other.b16", {0x9001, 0x9002, 0x9003});
    chooseFile(panel, "FifoFileButton", other);
    ASSERT_EQ(OperateCommit(panel, "FifoAddButton"), UI_SUCCESS);
    writeCodes("other.b16", {0x9001, 0x9002});  // changed on disk after it was added
    ClearCapturedPopups();
    // No MoveOut16 reaches the FIFO, and the switch falls back to off.
    stream(panel, 5);
    EXPECT_THAT(fifoWrites(), IsEmpty());
    EXPECT_THAT(messages(), ElementsAre("ERROR: The channels' files differ in length: channel 1 " + three +
                                        " has 3 samples, channel 3 " + other +
                                        " has 2 samples. Every channel of a FIFO stream plays a file of "
                                        "one length; nothing was sent."));
    EXPECT_EQ(intValue(panel, "FifoRunSwitch"), 0) << "the switch does not stay on after a failure";
}

// Two 1000-sample channels for 1000 periods. With the fault armed, the first 262000-word block
// gets through and the next write moves nothing. The message counts 262000 of 2000000 words.
TEST_F(FifoPanelTest, AFailedWriteEndsTheStreamAndSaysHowFarItGot) {
    const int panel = openFifo();
    attach(panel,
           {{1, writeCodes("w1.b16", ramp(0x8000, 1000))}, {2, writeCodes("w2.b16", ramp(0x9000, 1000))}});
    kqvisa::failCall(kqvisa::Op::MoveOut16, VI_ERROR_IO, 2);
    stream(panel, 1000);
    EXPECT_THAT(fifoWriteSizes(), ElementsAre(262000u, 0u))
        << "the failed write moved nothing, none followed";
    EXPECT_THAT(messages(), ElementsAre("ERROR: Failed writing to the FIFO after 262000 of 2000000 words."));
    EXPECT_EQ(intValue(panel, "FifoRunSwitch"), 0);
}

// The file had two samples when attached. Rewritten to one byte, it holds less than one 16-bit
// sample, so Run stops before any write.
TEST_F(FifoPanelTest, AFileLeftWithoutSamplesStopsTheRunAndTheSwitchGoesOff) {
    const int panel = openFifo();
    attach(panel, {{1, writeCodes("later-empty.b16", {0x8001, 0x8002})}});
    const std::string path = writeSized("later-empty.b16", 1);
    stream(panel, 10);
    EXPECT_THAT(fifoWrites(), IsEmpty());
    EXPECT_THAT(messages(), ElementsAre("ERROR: " + path + " holds no samples."));
    EXPECT_EQ(intValue(panel, "FifoRunSwitch"), 0);

    // A file that is gone by then: the reader says so, and the switch goes off as well.
    std::filesystem::remove(path);
    ClearCapturedPopups();
    // The switch is already off, so stream only sets the periods and starts; the missing file is
    // reported with its path.
    stream(panel, 10);
    EXPECT_THAT(messages(), ElementsAre("ERROR: Failed GetFileSize(). " + path));
    EXPECT_EQ(intValue(panel, "FifoRunSwitch"), 0);
}

}  // namespace
}  // namespace sfptest
