// The simulated VISA library on a chassis server of the test's own: programs share the served
// modules, replies stay with their session, faults of a client or of the server are contained.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chassis_protocol.h"
#include "chassis_server_process.h"
#include "kq7120.h"
#include "kqsim/chassis_link.h"
#include "kqsim/mainframe_in_use.h"
#include "kqsim/output_monitor.h"
#include "shared_memory.h"
#include "unix_socket.h"
#include "visa.h"

namespace {

using kqvisatest::ChassisServerProcess;
using kqvisatest::RawClient;
using kqvisatest::UseChassisServer;

// Every session, probe run and driver call in these tests opens the module by this one descriptor,
// so all the programs in a test reach the same served module.
constexpr const char* kKq7120 = "VXI0::24::INSTR";

class ServedSession {
public:
    // The 500 ms timeout keeps a read that has nothing to answer short; it is set even when the
    // open failed, and the result of that call is ignored.
    ServedSession() {
        EXPECT_EQ(viOpenDefaultRM(&resourceManager_), VI_SUCCESS);
        openStatus_ = viOpen(resourceManager_, kKq7120, VI_NULL, VI_NULL, &session_);
        viSetAttribute(session_, VI_ATTR_TMO_VALUE, 500);
    }
    // Only the resource manager is closed; under VISA that closes every session opened from it,
    // the module session included.
    ~ServedSession() { viClose(resourceManager_); }

    ViStatus openStatus() const { return openStatus_; }
    ViSession get() const { return session_; }
    ViSession resourceManager() const { return resourceManager_; }

    // Appends the newline so that each command reaches the module terminated; the byte count is
    // dropped and only viWrite's status is returned.
    ViStatus write(const std::string& text) {
        const std::string line = text + "\n";
        ViUInt32 count = 0;
        return viWrite(session_, reinterpret_cast<ViConstBuf>(line.data()),
                       static_cast<ViUInt32>(line.size()), &count);
    }
    std::string read(ViStatus* status = nullptr) {
        std::array<char, 1024> reply{};
        ViUInt32 count = 0;
        const ViStatus result =
            viRead(session_, reinterpret_cast<ViPBuf>(reply.data()), reply.size(), &count);
        if (status != nullptr) *status = result;
        return std::string(reply.data(), count);
    }
    // A failed write is recorded as a test failure, but the read is still made, and its result is
    // what the caller compares.
    std::string query(const std::string& text) {
        EXPECT_EQ(write(text), VI_SUCCESS);
        return read();
    }

private:
    // Both handles stay VI_NULL until the constructor fills them; openStatus_ is always
    // overwritten there.
    ViSession resourceManager_ = VI_NULL;
    ViSession session_ = VI_NULL;
    ViStatus openStatus_ = VI_SUCCESS;
};

using Clock = std::chrono::steady_clock;

// Child programs get only this one variable, naming the test's own server socket, so each of them
// talks to the same server as the test.
std::vector<std::string> serverEnvironment(const std::string& socketPath) {
    return {std::string(kqsim::kServerSocketVariable) + "=" + socketPath};
}

// The environment a Python program with the library needs: the server and, in a sanitizer build,
// the sanitizer runtime the interpreter lacks.
std::vector<std::string> pythonEnvironment(const std::string& socketPath) {
    std::vector<std::string> environment = serverEnvironment(socketPath);
    // KQ_PYTHON_PRELOAD is a build-time string; when it is empty, nothing is added and the
    // interpreter runs with only the server variable.
    if (const char* preload = KQ_PYTHON_PRELOAD; *preload != '\0') {
        environment.push_back(std::string("LD_PRELOAD=") + preload);
        // Turns off the sanitizer's leak check for the Python process, which is run with the
        // preloaded runtime.
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    return environment;
}

// Levels in steps of 1024 DAC codes read back exactly as set.
constexpr double kExactStep = 0.625;

// A level as the module answers a query for it.
std::string levelText(double volts) {
    // 32 characters are enough for the shortest form of any double; the error result of to_chars
    // is not checked.
    std::array<char, 32> text{};
    // to_chars with no format gives the shortest text that reads back as the same value, e.g. 2.5
    // gives "2.5" and -16 * 0.625 gives "-10", matching how the module answers.
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), volts);
    return std::string(text.data(), end) + "\n";
}

// Runs the probe against the given socket, records a failure unless it exits with 0, and returns
// everything it printed.
std::string probe(const std::vector<std::string>& arguments, const std::string& socketPath) {
    int status = -1;
    std::string output = kqvisatest::runProgram(
        KQ_CHASSIS_PROBE, arguments, status, {std::string(kqsim::kServerSocketVariable) + "=" + socketPath});
    EXPECT_EQ(status, 0) << output;
    return output;
}

// use_ is built from server_'s socket path, so server_ must be built first; declaration order
// makes that happen, and the reverse destruction ends use_ before the server stops.
class ChassisServerTest : public ::testing::Test {
protected:
    ChassisServerProcess server_;
    UseChassisServer use_{server_.socketPath()};
};

// A level that one program sets must be read back by another, and by the register and output
// accessors, from the same served module.
TEST_F(ChassisServerTest, ProgramsDriveTheSameModule) {
    ServedSession session;
    ASSERT_EQ(session.openStatus(), VI_SUCCESS);
    ASSERT_EQ(session.write("SOUR:VOLT:LEV 2.5,(@3)"), VI_SUCCESS);
    EXPECT_EQ(probe({"query", kKq7120, "SOUR:VOLT:LEV? 3"}, server_.socketPath()), "2.5\n");

    probe({"write", kKq7120, "SOUR:VOLT:LEV -1.25,(@4)"}, server_.socketPath());
    EXPECT_EQ(session.query("SOUR:VOLT:LEV? 4"), "-1.25\n");

    // Registers and the simulator's output accessor reach the same module.
    probe({"write", kKq7120, "SOUR:VOLT:LEV 1.25,(@5)"}, server_.socketPath());
    std::array<double, 8> times{};
    std::array<double, 8> volts{};
    // The arguments 0 and 24 match the interface and address in kKq7120, and 5 is the channel. Up
    // to 8 samples are written, and the count is returned, so the last filled entry holds the
    // newest level.
    const int count = kqsim_readChannelOutput(0, 24, 5, times.data(), volts.data(), 8);
    ASSERT_GE(count, 1);
    EXPECT_DOUBLE_EQ(volts[count - 1], 1.25);
    // The chassis clock must have reached at least the timestamp of the newest sample.
    EXPECT_GE(kqsim_chassisTime(), times[count - 1]);
    // Channel 17 lies past the module's 16 channels, and address 32 holds no module; each gives -1
    // rather than samples.
    EXPECT_EQ(kqsim_readChannelOutput(0, 24, 17, times.data(), volts.data(), 8), -1);
    EXPECT_EQ(kqsim_readChannelOutput(0, 32, 1, times.data(), volts.data(), 8), -1);
    probe({"write", kKq7120, "SOUR:VOLT:RANG 10V,(@5)"}, server_.socketPath());
    std::array<double, 16> levels{};
    std::array<int, 16> ranges{};
    // Entries are indexed from channel 1 at index 0, so levels[2] is channel 3 (2.5 V) and
    // levels[4] is channel 5 (1.25 V). Channel 5's range now reads 10, while channel 4, never
    // given a range, reads 20.
    ASSERT_EQ(kqsim_readChannelLevels(0, 24, levels.data(), ranges.data(), 16), 16);
    EXPECT_DOUBLE_EQ(levels[2], 2.5);
    EXPECT_DOUBLE_EQ(levels[4], 1.25);
    EXPECT_EQ(ranges[4], 10);
    EXPECT_EQ(ranges[3], 20);
    // With room for only 2 entries, the count returned is 2, not 16.
    EXPECT_EQ(kqsim_readChannelLevels(0, 24, levels.data(), ranges.data(), 2), 2);
    EXPECT_EQ(kqsim_readChannelLevels(0, 32, levels.data(), ranges.data(), 16), -1);
    // A register written through the served session reads back the same value, so register access
    // goes to the server as message traffic does.
    ASSERT_EQ(viOut16(session.get(), VI_A16_SPACE, 0x28, 6), VI_SUCCESS);
    ViUInt16 selected = 0;
    ASSERT_EQ(viIn16(session.get(), VI_A16_SPACE, 0x28, &selected), VI_SUCCESS);
    EXPECT_EQ(selected, 6);
}

// A reply waits for the session whose query made it: another program neither sees it nor has its
// own reply mixed up with it.
TEST_F(ChassisServerTest, AReplyReachesOnlyTheSessionWhoseQueryMadeIt) {
    ServedSession session;
    ASSERT_EQ(session.write("*IDN?"), VI_SUCCESS);
    // Another program finds nothing to read, and its own query gets its own reply.
    const std::string timeout = std::to_string(static_cast<long>(VI_ERROR_TMO)) + " ";
    // The probe prints the status and a space; with nothing to read, it prints only the timeout
    // status.
    EXPECT_EQ(probe({"read", kKq7120}, server_.socketPath()), timeout);
    EXPECT_EQ(probe({"query", kKq7120, "SOUR:VOLT:LEV? 3"}, server_.socketPath()), "0\n");

    ViUInt16 statusByte = 0;
    // Bit 0x10 of the status byte is the IEEE 488.2 message-available bit, so the pending *IDN?
    // reply must still count as unread.
    ASSERT_EQ(viReadSTB(session.get(), &statusByte), VI_SUCCESS);
    EXPECT_NE(statusByte & 0x10, 0) << "the set-aside reply is still available to its session";
    EXPECT_EQ(session.read(), "Harlowfen Instruments,KQ7120,0,A.02.05\n");

    // Device clear drops an unread reply, served as in-process.
    ASSERT_EQ(session.write("*IDN?"), VI_SUCCESS);
    // Device clear must drop the pending reply, so the next read returns no bytes and times out.
    ASSERT_EQ(viClear(session.get()), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(session.read(&status), "");
    EXPECT_EQ(status, VI_ERROR_TMO);
    // The served module notes each read it could not answer, as a module of the program's own does.
    EXPECT_EQ(session.query("SYST:ERR?"), "-420,\"Query UNTERMINATED\"\n");
}

// Each of the 100 rounds has a probe write one level and exit at once, then checks that this
// session reads it back. For example, i = 5 sets channel 6 to (5 - 16) * 0.625 = -6.875.
TEST_F(ChassisServerTest, AMessageOfAProgramThatClosesAndExitsIsNeverLost) {
    ServedSession session;
    int lost = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string channel = std::to_string(1 + i % 16);
        // Values run from -10 to 9.375 in steps of 0.625, each a multiple of kExactStep, so the
        // reply matches levelText exactly.
        const double volts = (i % 32 - 16) * kExactStep;
        // substr removes the newline that levelText adds, leaving, e.g., "SOUR:VOLT:LEV
        // -6.875,(@6)".
        probe({"write", kKq7120,
               "SOUR:VOLT:LEV " + levelText(volts).substr(0, levelText(volts).size() - 1) + ",(@" + channel +
                   ")"},
              server_.socketPath());
        // Any mismatch counts as a message lost when its writer closed and exited.
        if (session.query("SOUR:VOLT:LEV? " + channel) != levelText(volts)) ++lost;
    }
    EXPECT_EQ(lost, 0);
}

// Sixteen probes each connect, report "ready" and then wait for "go", so that all of their writes
// can be sent while the server is paused.
TEST_F(ChassisServerTest, MessagesWrittenToAPausedServerAreCarriedOut) {
    std::vector<std::unique_ptr<kqvisatest::ProgramDialog>> writers;
    for (int channel = 1; channel <= 16; ++channel) {
        writers.push_back(std::make_unique<kqvisatest::ProgramDialog>(
            KQ_CHASSIS_PROBE,
            std::vector<std::string>{"-t", "60000", "write-when-told", kKq7120,
                                     "SOUR:VOLT:LEV " + std::to_string(channel * kExactStep) + ",(@" +
                                         std::to_string(channel) + ")"},
            serverEnvironment(server_.socketPath())));
        // Waiting for "ready" before starting the next probe ensures that every writer is set up
        // before the pause.
        ASSERT_EQ(writers.back()->readLine(), "ready");
    }
    // All sixteen writes are sent to a stopped server; the 300 ms sleep gives them time to be sent
    // before it resumes.
    server_.pause();
    for (auto& writer : writers) writer->writeLine("go");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server_.resume();
    for (auto& writer : writers) {
        // Each probe prints viWrite's status, and "0" means the write succeeded despite the pause.
        EXPECT_EQ(writer->readLine(), "0") << "viWrite succeeded";
        EXPECT_EQ(writer->wait(), 0);
    }
    ServedSession session;
    // std::to_string wrote the level with six decimals (e.g. "0.625000"), while the module answers
    // in the shortest form that levelText gives (e.g. "0.625\n").
    for (int channel = 1; channel <= 16; ++channel) {
        EXPECT_EQ(session.query("SOUR:VOLT:LEV? " + std::to_string(channel)),
                  levelText(channel * kExactStep));
    }
}

// Pausing first means the server, once resumed, finds the Hello, both messages and the closed end
// of the connection together; the test expects the messages to be carried out anyway.
TEST_F(ChassisServerTest, FramesThatComeWithTheEndOfTheConnectionAreCarriedOut) {
    // Paused, the server finds the frames and the end of the connection in one read.
    server_.pause();
    RawClient client(server_.socketPath());
    ASSERT_TRUE(client.valid());
    // The sequence numbers run 1, 2, 3: the Hello first, then the two level commands for channels
    // 6 and 7.
    ASSERT_TRUE(client.send(RawClient::frame(kqsim::protocol::MessageType::Hello, 1) +
                            RawClient::message(2, "SOUR:VOLT:LEV 3.75,(@6)") +
                            RawClient::message(3, "SOUR:VOLT:LEV -2.5,(@7)")));
    client.close();
    server_.resume();
    ServedSession session;
    EXPECT_EQ(session.query("SOUR:VOLT:LEV? 6"), "3.75\n");
    EXPECT_EQ(session.query("SOUR:VOLT:LEV? 7"), "-2.5\n");
}

// Two requests sent in one write must get two Ok answers in order, with sequences 1 and 2, without
// the client sending anything more.
TEST_F(ChassisServerTest, EveryCompleteFrameIsAnsweredWithoutWaitingForMore) {
    RawClient client(server_.socketPath());
    ASSERT_TRUE(client.send(RawClient::frame(kqsim::protocol::MessageType::ChassisTime, 1) +
                            RawClient::frame(kqsim::protocol::MessageType::ChassisTime, 2)));
    for (const std::uint32_t sequence : {1U, 2U}) {
        const auto answer = client.receive();
        ASSERT_TRUE(answer) << "no answer to request " << sequence;
        EXPECT_EQ(answer->sequence, sequence);
        EXPECT_EQ(answer->type, static_cast<std::uint16_t>(kqsim::protocol::MessageType::Ok));
    }
}

// The session gets a 300 ms timeout, and *IDN? is written before the pause so that the read has a
// reply that the paused server cannot deliver.
TEST_F(ChassisServerTest, APausedServerTimesCallsOutAndTheSessionCarriesOn) {
    ServedSession session;
    ASSERT_EQ(viSetAttribute(session.get(), VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    ASSERT_EQ(session.write("*IDN?"), VI_SUCCESS);
    server_.pause();
    const Clock::time_point start = Clock::now();
    ViStatus status = VI_SUCCESS;
    // The read, the status byte and the write all time out; the 20 s bound only checks that none
    // of them waits without limit.
    session.read(&status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    ViUInt16 statusByte = 0;
    EXPECT_EQ(viReadSTB(session.get(), &statusByte), VI_ERROR_TMO);
    EXPECT_EQ(session.write("SOUR:VOLT:LEV 1,(@2)"), VI_ERROR_TMO);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "bounded by the session's timeout";
    server_.resume();

    // The late answers are not taken for those of the next requests.
    ASSERT_EQ(viOut16(session.get(), VI_A16_SPACE, 0x28, 6), VI_SUCCESS);
    ViUInt16 selected = 0;
    ASSERT_EQ(viIn16(session.get(), VI_A16_SPACE, 0x28, &selected), VI_SUCCESS);
    EXPECT_EQ(selected, 6);
    EXPECT_EQ(session.query("SOUR:VOLT:LEV? 3"), "0\n");
}

TEST_F(ChassisServerTest, ABlockIntoAFullFifoThatDoesNotPlayTimesOut) {
    ViSession instrument = VI_NULL;
    ASSERT_EQ(kq7120_init(kKq7120, VI_FALSE, VI_TRUE, &instrument), VI_SUCCESS);
    const ViInt16 channel1[] = {1};
    ASSERT_EQ(kq7120_setupScanMode(instrument, kq7120_SCAN_MODE_FIFO, channel1, 1), VI_SUCCESS);
    // One word value, repeated 262144 times; its meaning plays no part in this test.
    const std::vector<ViUInt16> block(262144, 0x9000);
    ASSERT_EQ(kq7120_loadFIFO_Data(instrument, block.data(), static_cast<ViInt32>(block.size())), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(instrument, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    EXPECT_EQ(kq7120_loadFIFO_Data(instrument, block.data(), 100), VI_ERROR_TMO);
    ViUInt16 fifoStatus = 0;
    ASSERT_EQ(kq7120_GetFifoStatus(instrument, &fifoStatus), VI_SUCCESS);
    EXPECT_EQ(fifoStatus & kq7120_FIFO_FULL, kq7120_FIFO_FULL);
    EXPECT_EQ(kq7120_close(instrument), VI_SUCCESS);
}

TEST_F(ChassisServerTest, AChildProcessAfterForkGetsAConnectionOfItsOwn) {
    ServedSession session;
    ASSERT_EQ(session.write("SOUR:VOLT:LEV 2.5,(@3);LEV -1.25,(@4)"), VI_SUCCESS);
    // Both processes query at once on the same session; each must get its own replies.
    const auto wrongReplies = [&](const char* query, const char* expected) {
        int wrong = 0;
        for (int i = 0; i < 200; ++i) {
            std::array<char, 64> reply{};
            ViUInt32 count = 0;
            const std::string line = std::string(query) + "\n";
            if (viWrite(session.get(), reinterpret_cast<ViConstBuf>(line.data()),
                        static_cast<ViUInt32>(line.size()), &count) != VI_SUCCESS ||
                viRead(session.get(), reinterpret_cast<ViPBuf>(reply.data()), reply.size(), &count) !=
                    VI_SUCCESS ||
                std::string(reply.data(), count) != expected) {
                ++wrong;
            }
        }
        return wrong;
    };
    // After the fork, parent and child query different channels (3 and 4) on the same session at
    // the same time, so a reply that reaches the wrong process shows up as a mismatch.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // An exit status holds only 8 bits; capping the count at 100 keeps a large count from wrapping
    // around to a value that looks like success.
    if (child == 0) _exit(std::min(wrongReplies("SOUR:VOLT:LEV? 4", "-1.25\n"), 100));
    EXPECT_EQ(wrongReplies("SOUR:VOLT:LEV? 3", "2.5\n"), 0);
    EXPECT_EQ(kqvisatest::waitForProgram(child), 0) << "wrong replies in the child";

    // The parent's lock stays the parent's: the child's session is another session.
    ASSERT_EQ(viLock(session.get(), VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
    const pid_t locked = fork();
    ASSERT_GE(locked, 0);
    if (locked == 0) {
        // The child's 100 ms timeout keeps the refused write short; the child exits with 0 only
        // when the write is refused with VI_ERROR_RSRC_LOCKED.
        viSetAttribute(session.get(), VI_ATTR_TMO_VALUE, 100);
        ViUInt32 count = 0;
        _exit(viWrite(session.get(), reinterpret_cast<ViConstBuf>("*CLS\n"), 5, &count) ==
                      VI_ERROR_RSRC_LOCKED
                  ? 0
                  : 1);
    }
    EXPECT_EQ(kqvisatest::waitForProgram(locked), 0) << "the child was not held off by the parent's lock";
    // The parent, still holding the lock, queries as before.
    EXPECT_EQ(session.query("SOUR:VOLT:LEV? 3"), "2.5\n");
}

// The script gets the library path as its argument and must print exactly this line, with no wrong
// replies in either process.
TEST_F(ChassisServerTest, PythonMultiprocessingChildrenGetTheirOwnReplies) {
    int status = -1;
    const std::string output = kqvisatest::runProgram("/usr/bin/python3", {KQ_FORK_PEER, KQ_VISA_LIBRARY},
                                                      status, pythonEnvironment(server_.socketPath()));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "wrong replies: parent 0, child 0\n");
}

// The driver sets channel 3 to 2.5 V; the Python script must print that level, and afterwards the
// driver must read channel 4 at -1.25 V.
TEST_F(ChassisServerTest, PyVisaAndTheDriverShareTheModule) {
    ViSession instrument = VI_NULL;
    ASSERT_EQ(kq7120_init(kKq7120, VI_TRUE, VI_TRUE, &instrument), VI_SUCCESS);
    const ViInt16 channel3[] = {3};
    ASSERT_EQ(kq7120_setupVoltage(instrument, 2.5F, channel3, 1), VI_SUCCESS);

    int status = -1;
    const std::string output = kqvisatest::runProgram("/usr/bin/python3", {KQ_PYVISA_PEER, KQ_VISA_LIBRARY},
                                                      status, pythonEnvironment(server_.socketPath()));
    ASSERT_EQ(status, 0);
    EXPECT_EQ(output, "2.5\n");

    ViReal32 volts = 0;
    ASSERT_EQ(kq7120_queryVoltage(instrument, 4, &volts), VI_SUCCESS);
    EXPECT_FLOAT_EQ(volts, -1.25F);
    EXPECT_EQ(kq7120_close(instrument), VI_SUCCESS);
}

TEST_F(ChassisServerTest, ABlockIntoAFullPlayingFifoWaitsForRoom) {
    ViSession instrument = VI_NULL;
    ASSERT_EQ(kq7120_init(kKq7120, VI_FALSE, VI_TRUE, &instrument), VI_SUCCESS);
    const ViInt16 channel1[] = {1};
    ASSERT_EQ(kq7120_setupScanMode(instrument, kq7120_SCAN_MODE_FIFO, channel1, 1), VI_SUCCESS);
    const std::vector<ViUInt16> block(262144, 0x9000);
    ASSERT_EQ(kq7120_loadFIFO_Data(instrument, block.data(), static_cast<ViInt32>(block.size())), VI_SUCCESS);
    ViUInt16 fifoStatus = 0;
    ASSERT_EQ(kq7120_GetFifoStatus(instrument, &fifoStatus), VI_SUCCESS);
    EXPECT_EQ(fifoStatus & kq7120_FIFO_FULL, kq7120_FIFO_FULL);

    // Playing at 100 kHz, the FIFO frees room for 2000 more words within 20 ms.
    ASSERT_EQ(kq7120_commandFifo(instrument, kq7120_INITIATE), VI_SUCCESS);
    ASSERT_EQ(kq7120_loadFIFO_Data(instrument, block.data(), 2000), VI_SUCCESS);
    // After ABORT, the test expects the FIFO status to show the empty flag.
    ASSERT_EQ(kq7120_commandFifo(instrument, kq7120_ABORT), VI_SUCCESS);
    ASSERT_EQ(kq7120_GetFifoStatus(instrument, &fifoStatus), VI_SUCCESS);
    EXPECT_EQ(fifoStatus & kq7120_FIFO_EMPTY, kq7120_FIFO_EMPTY);
    EXPECT_EQ(kq7120_close(instrument), VI_SUCCESS);
}

TEST_F(ChassisServerTest, AClientKilledInABlockMoveLeavesTheServerServing) {
    const pid_t client =
        kqvisatest::startProgram(KQ_CHASSIS_PROBE, {"fill-fifo", kKq7120, "300000"},
                                 {std::string(kqsim::kServerSocketVariable) + "=" + server_.socketPath()});
    ServedSession session;
    ViUInt16 fifoStatus = 0;
    // Polls register 0x20 every 10 ms, up to 1000 times (about 10 s), until the bit that the
    // assertion message ties to a filled FIFO is set.
    for (int attempt = 0; attempt < 1000 && (fifoStatus & 0x8000) == 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(viIn16(session.get(), VI_A16_SPACE, 0x20, &fifoStatus), VI_SUCCESS);
    }
    ASSERT_EQ(fifoStatus & 0x8000, 0x8000) << "the other program filled the FIFO and waits for room";
    ::kill(client, SIGKILL);
    kqvisatest::waitForProgram(client);

    EXPECT_EQ(session.query("*IDN?"), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
    ASSERT_EQ(session.write("ABOR"), VI_SUCCESS);
    ASSERT_EQ(viIn16(session.get(), VI_A16_SPACE, 0x20, &fifoStatus), VI_SUCCESS);
    EXPECT_EQ(fifoStatus & 0x4000, 0x4000);
}

TEST_F(ChassisServerTest, GarbageOnTheSocketDisturbsNobody) {
    using kqsim::protocol::FrameHeader;
    // Builds a header from the FrameHeader struct's raw bytes, in host byte order, so that any
    // field can be given a value that the server must reject.
    const auto header = [](std::uint32_t magic, std::uint16_t version, std::uint16_t type,
                           std::uint32_t length) {
        FrameHeader frame{magic, version, type, length};
        return std::string(reinterpret_cast<const char*>(&frame), sizeof frame);
    };
    const std::uint32_t magic = kqsim::protocol::kMagic;
    const std::uint16_t version = kqsim::protocol::kVersion;
    const std::uint16_t write = static_cast<std::uint16_t>(kqsim::protocol::MessageType::Write);
    // Each case must be answered with an Error frame, except the one that declares 1000 payload
    // bytes but sends fewer, for which the server waits for the rest.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text", "GET / HTTP/1.0\r\n\r\n"},
        {"another version", header(magic, version + 1, write, 0)},
        {"a frame over the limit", header(magic, version, write, kqsim::protocol::kMaxPayload + 1)},
        {"an unknown request", header(magic, version, 0x77, 2) + std::string("\0\0", 2)},
        {"no such module", header(magic, version, write, 3) + std::string("\x63\0\1", 3)},
        {"a request cut short", header(magic, version, write, 1) + std::string("\0", 1)},
        {"a frame that never ends", header(magic, version, write, 1000) + "SOUR:VOLT:LEV 9,(@1)\n"},
    };
    // A reply left unread before the garbage arrives shows whether any garbage reached other
    // connections.
    ServedSession session;
    ASSERT_EQ(session.write("*IDN?"), VI_SUCCESS);
    for (const auto& garbage : cases) {
        SCOPED_TRACE(garbage.name);
        std::string error;
        auto socket = kqsim::connectUnixSocket(server_.socketPath(), 2, error);
        ASSERT_TRUE(socket) << error;
        std::string bytes = garbage.bytes;
        // All the bytes go in a single iovec through sendAll.
        std::array<iovec, 1> parts{{{bytes.data(), bytes.size()}}};
        ASSERT_TRUE(kqsim::sendAll(socket->get(), parts));
        // The frame that never ends is given no answer, so reading one would block; only the
        // header of the answer is read for the other cases.
        if (std::string(garbage.name) != "a frame that never ends") {
            FrameHeader answer{};
            ASSERT_TRUE(kqsim::receiveAll(socket->get(), &answer, sizeof answer));
            EXPECT_EQ(answer.type, static_cast<std::uint16_t>(kqsim::protocol::MessageType::Error));
        }
    }
    // The garbage changed nothing, and the session's unread reply survived it.
    EXPECT_EQ(session.read(), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
    EXPECT_EQ(session.query("SOUR:VOLT:LEV? 1"), "0\n");
}

// Block moves through memory a program shares: the server takes only a sealed memory file of the
// size offered, and a move naming a part outside it is refused like garbage, disturbing nobody.
TEST_F(ChassisServerTest, SharedMemoryIsTakenOnlySealedAndMovesStayInsideIt) {
    using kqsim::protocol::MessageType;
    using kqsim::protocol::PayloadWriter;
    // 4096 bytes hold 2048 words of 16 bits, the bounds that the move cases test against.
    constexpr std::size_t kSize = 4096;
    // A ShareMemory frame with sequence 1, whose payload is only the offered size as a 64-bit
    // value; the file, if any, is sent alongside.
    const auto offer = [](std::uint64_t size) {
        return RawClient::frame(MessageType::ShareMemory, 1, PayloadWriter().put(size).take());
    };
    // A move between the first module's ID register (not incremented) and the shared memory.
    const auto move = [](MessageType type, std::uint32_t byteOffset, std::uint32_t words) {
        PayloadWriter payload;
        payload.put<std::uint16_t>(0).put<std::uint32_t>(0).put<std::uint16_t>(0).put<std::uint8_t>(0);
        return RawClient::frame(type, 2, payload.put(byteOffset).put(words).take());
    };
    const auto answered = [](RawClient& client, MessageType type) {
        const auto answer = client.receive();
        return answer && answer->type == static_cast<std::uint16_t>(type);
    };
    ServedSession session;
    ASSERT_EQ(session.write("*IDN?"), VI_SUCCESS);

    std::string error;
    // Only this file comes from SharedMemory::create; it is the one case expected to be accepted.
    auto sealed = kqsim::SharedMemory::create(kSize, error);
    ASSERT_TRUE(sealed) << error;
    // A memfd with no seals, sized to match, so that only the absence of seals differs from the
    // accepted case.
    const kqsim::FileDescriptor unsealed(::memfd_create("unsealed", MFD_CLOEXEC));
    ASSERT_TRUE(unsealed.valid() && ::ftruncate(unsealed.get(), kSize) == 0);
    std::array<int, 2> pipeEnds{};
    ASSERT_EQ(::pipe(pipeEnds.data()), 0);
    const kqsim::FileDescriptor pipeIn(pipeEnds[0]);
    const kqsim::FileDescriptor pipeOut(pipeEnds[1]);
    const struct {
        const char* name;
        int file;
        std::uint64_t size;
    } refusedOffers[] = {
        {"no file", -1, kSize},
        {"a memory file whose size is not sealed", unsealed.get(), kSize},
        {"another size than the file's", sealed->file().get(), 2 * kSize},
        {"more than the server takes", sealed->file().get(), kqsim::protocol::kMaxSharedMemory + kSize},
        {"a pipe", pipeIn.get(), kSize},
    };
    for (const auto& refused : refusedOffers) {
        SCOPED_TRACE(refused.name);
        RawClient client(server_.socketPath());
        // With no file, the offer frame is sent bare; every other case passes its descriptor with
        // the frame.
        ASSERT_TRUE(refused.file < 0 ? client.send(offer(refused.size))
                                     : client.sendWithFile(offer(refused.size), refused.file));
        EXPECT_TRUE(answered(client, MessageType::Error));
        // With no memory shared, a shared move names nothing the server has.
        ASSERT_TRUE(client.send(move(MessageType::ReadBlockShared, 0, 1)));
        EXPECT_TRUE(answered(client, MessageType::Error));
        EXPECT_FALSE(client.receive()) << "the connection is closed";
    }

    // With 4096 bytes: offset 4094 plus 2 words ends at 4098; 2049 words need 4098 bytes; offset 1
    // is not word-aligned; and 0xFFFFFFFE plus 0xFFFFFFFF words passes the 32-bit range, which the
    // test expects to be refused as well.
    const struct {
        const char* name;
        std::uint32_t byteOffset;
        std::uint32_t words;
    } outside[] = {
        {"past the end", kSize - 2, 2},
        {"more words than the memory holds", 0, kSize / 2 + 1},
        {"an offset within a word", 1, 1},
        {"an offset far outside", 0xFFFFFFFE, 0xFFFFFFFF},
    };
    // Each case uses a new connection, because a refused move closes the connection it came on.
    for (const auto& part : outside) {
        for (const MessageType type : {MessageType::WriteBlockShared, MessageType::ReadBlockShared}) {
            SCOPED_TRACE(part.name);
            RawClient client(server_.socketPath());
            ASSERT_TRUE(client.sendWithFile(offer(kSize), sealed->file().get()));
            ASSERT_TRUE(answered(client, MessageType::Ok));
            ASSERT_TRUE(client.send(move(type, part.byteOffset, part.words)));
            EXPECT_TRUE(answered(client, MessageType::Error));
            EXPECT_FALSE(client.receive()) << "the connection is closed";
        }
    }

    // The last word of the memory is inside: the register's value lands there.
    RawClient client(server_.socketPath());
    ASSERT_TRUE(client.sendWithFile(offer(kSize), sealed->file().get()));
    ASSERT_TRUE(answered(client, MessageType::Ok));
    // Offset 4094 with one word covers bytes 4094 and 4095, the last word, so the move is inside
    // and answered Ok.
    ASSERT_TRUE(client.send(move(MessageType::ReadBlockShared, kSize - 2, 1)));
    ASSERT_TRUE(answered(client, MessageType::Ok));
    ViUInt16 identity = 0;
    // The ID register read through the session must equal the word that the move left at the end
    // of the shared memory.
    ASSERT_EQ(viIn16(session.get(), VI_A16_SPACE, 0, &identity), VI_SUCCESS);
    std::uint16_t shared = 0;
    std::memcpy(&shared, sealed->bytes().data() + kSize - 2, sizeof shared);
    EXPECT_EQ(shared, identity);
    // Nobody else noticed: the session's unread reply is still there.
    EXPECT_EQ(session.read(), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
}

// A read that ends at the termination character gives the reply up to it and leaves the rest for
// the next read; a block read gives what reads of one word at a time give, large ones included.
TEST_F(ChassisServerTest, TerminatedReadsAndBlockReadsGiveWhatTheModuleSays) {
    ServedSession session;
    // With the termination character set to a comma and enabled, each read stops after the next
    // comma in the reply.
    ASSERT_EQ(viSetAttribute(session.get(), VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(session.get(), VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(session.write("*IDN?"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(session.read(&status), "Harlowfen Instruments,");
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(session.read(&status), "KQ7120,");
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
    // With termination off, the read returns the rest of the reply, up to the newline, and ends
    // with plain success.
    ASSERT_EQ(viSetAttribute(session.get(), VI_ATTR_TERMCHAR_EN, VI_FALSE), VI_SUCCESS);
    EXPECT_EQ(session.read(&status), "0,A.02.05\n");
    EXPECT_EQ(status, VI_SUCCESS);

    // The ID, device type, status and offset registers.
    std::array<ViUInt16, 4> block{};
    // viMoveIn16 increments the source address by default, so word i comes from byte offset 2 * i,
    // which the loop checks against single reads.
    ASSERT_EQ(viMoveIn16(session.get(), VI_A16_SPACE, 0, block.size(), block.data()), VI_SUCCESS);
    for (std::size_t word = 0; word < block.size(); ++word) {
        ViUInt16 value = 0;
        ASSERT_EQ(viIn16(session.get(), VI_A16_SPACE, 2 * word, &value), VI_SUCCESS);
        EXPECT_EQ(block[word], value) << "register " << 2 * word;
    }
    // More words than one answer carries, all from the FIFO's status register.
    ViUInt16 fifoStatus = 0;
    ASSERT_EQ(viIn16(session.get(), VI_A16_SPACE, 0x20, &fifoStatus), VI_SUCCESS);
    std::vector<ViUInt16> many(300000, 0);
    // With the source address held still, all 300000 words (600000 bytes) come from register 0x20;
    // each must equal the value read just before, since nothing changes the FIFO in between.
    ASSERT_EQ(viSetAttribute(session.get(), VI_ATTR_SRC_INCREMENT, 0), VI_SUCCESS);
    ASSERT_EQ(viMoveIn16(session.get(), VI_A16_SPACE, 0x20, many.size(), many.data()), VI_SUCCESS);
    EXPECT_EQ(std::count(many.begin(), many.end(), fifoStatus), static_cast<std::ptrdiff_t>(many.size()));
}

TEST_F(ChassisServerTest, SessionsLoseTheirConnectionWithTheServer) {
    ServedSession session;
    ASSERT_EQ(session.openStatus(), VI_SUCCESS);
    ViSession instrument = VI_NULL;
    ASSERT_EQ(kq7120_init(kKq7120, VI_FALSE, VI_FALSE, &instrument), VI_SUCCESS);
    // Killing the server cuts off both the driver session and the plain session opened before it.
    server_.kill();
    ViUInt16 fifoStatus = 0x1234;
    EXPECT_EQ(kq7120_GetFifoStatus(instrument, &fifoStatus), VI_ERROR_CONN_LOST);
    // On a lost connection, the output word must keep the caller's value, not receive one invented
    // for the module.
    EXPECT_EQ(fifoStatus, 0x1234) << "no word passes for the module's";
    EXPECT_EQ(session.write("*IDN?"), VI_ERROR_CONN_LOST);
    ViStatus status = VI_SUCCESS;
    session.read(&status);
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
    EXPECT_EQ(viOut16(session.get(), VI_A16_SPACE, 0x28, 1), VI_ERROR_CONN_LOST);
    ViUInt16 statusByte = 0;
    EXPECT_EQ(viReadSTB(session.get(), &statusByte), VI_ERROR_CONN_LOST);

    // The named server is gone: no private chassis takes its place.
    ServedSession again;
    // The socket named in the environment no longer answers, so opening and finding resources both
    // fail rather than fall back to an in-process chassis.
    EXPECT_EQ(again.openStatus(), VI_ERROR_RSRC_NFOUND);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char descriptor[256];
    EXPECT_EQ(viFindRsrc(again.resourceManager(), "?*INSTR", &list, &count, descriptor),
              VI_ERROR_RSRC_NFOUND);
    // -1 is the result when a named server does not answer; the path argument may be null.
    EXPECT_EQ(kqsim_servedChassis(nullptr, 0), -1);
}

TEST(ChassisServerStartTest, StopsCleanlyAndKeepsItsSocketPrivate) {
    ChassisServerProcess server;
    struct stat folder {};
    struct stat socket {};
    ASSERT_EQ(lstat((server.folder() + "/kq7120-sim").c_str(), &folder), 0);
    ASSERT_EQ(lstat(server.socketPath().c_str(), &socket), 0);
    // The folder must be private to its owner, and the socket must grant no access to group or
    // others.
    EXPECT_EQ(folder.st_mode & 0777, 0700);
    EXPECT_EQ(socket.st_mode & 0077, 0);

    int status = -1;
    // A second server given the same socket path must exit with status 1 while the first is
    // running.
    kqvisatest::runProgram(KQ_CHASSIS_SERVER, {"--socket", server.socketPath()}, status);
    EXPECT_EQ(status, 1) << "a second server on the same socket refuses to start";
    // A clean stop returns 0, the server no longer answers, and its socket file is removed.
    EXPECT_EQ(server.stop(), 0);
    EXPECT_FALSE(server.answering());
    EXPECT_NE(lstat(server.socketPath().c_str(), &socket), 0) << "the socket is removed";
}

TEST(ChassisChoiceTest, ServedWhenNamedOrAnsweringAtTheDefaultSocketElseInProcess) {
    ChassisServerProcess server;
    const std::string missing = server.folder() + "/nobody.sock";
    const struct {
        const char* name;
        const char* serverVariable;  // nullptr: unset
        std::string runtimeFolder;
        int served;      // kqsim_servedChassis
        ViUInt32 found;  // resources of "?*INSTR"
    } cases[] = {
        {"named server", server.socketPath().c_str(), "/nonexistent", 1, 3},
        {"named server not answering", missing.c_str(), server.folder(), -1, 0},
        {"server at the default socket", nullptr, server.folder(), 1, 3},
        {"nothing at the default socket", nullptr, "/nonexistent", 0, 3},
    };
    // The caller's XDG_RUNTIME_DIR is saved and restored after the loop; an unset variable is
    // restored as an empty one.
    const std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    for (const auto& choice : cases) {
        SCOPED_TRACE(choice.name);
        if (choice.serverVariable != nullptr) {
            setenv(kqsim::kServerSocketVariable, choice.serverVariable, 1);
        } else {
            unsetenv(kqsim::kServerSocketVariable);
        }
        setenv("XDG_RUNTIME_DIR", choice.runtimeFolder.c_str(), 1);
        kqsim::installMainframe(nullptr);

        std::array<char, 256> socketPath{};
        // The table gives 1 with 3 modules for a named or default server that answers, -1 with
        // none for a named server that does not answer, and 0 with 3 in-process modules when
        // nothing answers at the default socket.
        EXPECT_EQ(kqsim_servedChassis(socketPath.data(), socketPath.size()), choice.served);
        if (choice.served == 1) {
            // When a server is used, the path it reports must be the test server's socket.
            EXPECT_EQ(socketPath.data(), server.socketPath());
        }
        ViSession resourceManager = VI_NULL;
        ASSERT_EQ(viOpenDefaultRM(&resourceManager), VI_SUCCESS);
        ViUInt32 count = 0;
        char descriptor[256];
        // Only the count is compared; the call's status and the descriptor are not checked.
        viFindRsrc(resourceManager, "?*INSTR", VI_NULL, &count, descriptor);
        EXPECT_EQ(count, choice.found);
        viClose(resourceManager);
    }
    // Removes the server variable and puts XDG_RUNTIME_DIR back, so later tests see the
    // environment they started with.
    unsetenv(kqsim::kServerSocketVariable);
    setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    kqsim::installMainframe(nullptr);
}

// A program that the server at the default socket served keeps to that server: while it is gone
// there are no modules, not a chassis of the program's own with other state, and the restarted server
// is found again with what other programs set on it.
TEST(ChassisChoiceTest, AProgramServedAtTheDefaultSocketKeepsToItsServer) {
    ChassisServerProcess server;
    const std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    unsetenv(kqsim::kServerSocketVariable);
    // With no named server and the runtime folder pointing at the test server's folder, the
    // library finds the server at the default socket.
    setenv("XDG_RUNTIME_DIR", server.folder().c_str(), 1);
    kqsim::installMainframe(nullptr);
    const auto modulesFound = [] {
        ViSession resourceManager = VI_NULL;
        EXPECT_EQ(viOpenDefaultRM(&resourceManager), VI_SUCCESS);
        ViUInt32 count = 0;
        char descriptor[256];
        viFindRsrc(resourceManager, "?*INSTR", VI_NULL, &count, descriptor);
        viClose(resourceManager);
        return count;
    };
    EXPECT_EQ(modulesFound(), 3u);
    EXPECT_EQ(kqsim_servedChassis(nullptr, 0), 1);

    // Once the server is killed, the program must find no modules and report -1, rather than
    // switch to an in-process chassis.
    server.kill();
    EXPECT_EQ(modulesFound(), 0u) << "no chassis of the program's own takes the server's place";
    EXPECT_EQ(kqsim_servedChassis(nullptr, 0), -1);

    server.restart();
    probe({"write", kKq7120, "SOUR:VOLT:LEV 2.5,(@2)"}, server.socketPath());
    EXPECT_EQ(modulesFound(), 3u);
    std::array<char, 256> socketPath{};
    EXPECT_EQ(kqsim_servedChassis(socketPath.data(), socketPath.size()), 1);
    EXPECT_EQ(socketPath.data(), server.socketPath());
    ServedSession session;
    ASSERT_EQ(session.openStatus(), VI_SUCCESS);
    EXPECT_EQ(session.query("SOUR:VOLT:LEV? 2"), "2.5\n");

    // Puts the caller's runtime folder back before the server goes out of scope.
    setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    kqsim::installMainframe(nullptr);
}

}  // namespace
