// TCPIP::HOST::DEVICE::INSTR sessions over VXI-11: against the chassis server (kq7120-chassis --vxi11,
// its portmapper on a port of its own that KQ7120_VISA_PORTMAPPER_PORT names) and against a scripted
// device of another maker that has no registers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "chassis_server_process.h"
#include "kq7120.h"
#include "kqvisa/bus_trace.h"
#include "visa.h"
#include "vxi11_server_process.h"

namespace {

using kqvisatest::ProgramDialog;
using kqvisatest::UseVxi11Portmapper;
using kqvisatest::Vxi11ServerProcess;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The device name vxi0,24 selects the module at logical address 24 behind the VXI-11 server. The
// resource manager expands it to the TCPIP0 canonical form checked below.
constexpr const char* kModule = "TCPIP::127.0.0.1::vxi0,24::INSTR";
// Replies are checked with rfind(..., 0) == 0, a prefix test, because further fields follow the
// model in each identity reply.
constexpr const char* kIdentity = "Harlowfen Instruments,KQ7120";
// Every wait of these tests is bounded by a timeout of a few seconds; this is far beyond any of them.
constexpr auto kNoHang = 15s;

// Opened on first call through a function-local static and shared by every test in the process; it
// is never closed here.
ViSession resourceManager() {
    static ViSession session = [] {
        ViSession opened = VI_NULL;
        EXPECT_EQ(viOpenDefaultRM(&opened), VI_SUCCESS);
        return opened;
    }();
    return session;
}

// A session closed at the end of the scope.
class Session {
public:
    // On a failed open, id keeps VI_NULL, so the destructor closes nothing. The expected argument
    // lets a test demand a failure status.
    explicit Session(const std::string& name, ViStatus expected = VI_SUCCESS) {
        status = viOpen(resourceManager(), name.c_str(), VI_NULL, VI_NULL, &id);
        EXPECT_EQ(status, expected) << name;
    }
    ~Session() {
        if (id != VI_NULL) viClose(id);
    }
    // Copying is deleted so each opened session is closed exactly once.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The implicit conversion lets a Session be passed straight to any VISA call taking a
    // ViSession.
    operator ViSession() const { return id; }
    ViSession id = VI_NULL;
    ViStatus status = VI_SUCCESS;
};

// The count of bytes written is discarded; callers see only the status.
ViStatus write(ViSession session, const std::string& text) {
    ViUInt32 written = 0;
    return viWrite(session, reinterpret_cast<ViConstBuf>(text.data()), static_cast<ViUInt32>(text.size()),
                   &written);
}

// Returns only the got bytes, even on error. The status comes back through the reference so
// callers can tell TERM_CHAR and MAX_CNT endings apart.
std::string read(ViSession session, ViUInt32 count, ViStatus& status) {
    std::vector<char> buffer(count);
    ViUInt32 got = 0;
    status = viRead(session, reinterpret_cast<ViPBuf>(buffer.data()), count, &got);
    return std::string(buffer.data(), got);
}

// A reply longer than 1024 bytes would end this read with MAX_CNT and fail the status check.
std::string query(ViSession session, const std::string& text) {
    EXPECT_EQ(write(session, text), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    std::string reply = read(session, 1024, status);
    EXPECT_EQ(status, VI_SUCCESS) << text;
    return reply;
}

// The 256-byte buffer is zeroed, so the returned string ends at the first NUL the attribute
// writes.
std::string textAttribute(ViSession session, ViAttr attribute) {
    std::array<char, 256> text{};
    EXPECT_EQ(viGetAttribute(session, attribute, text.data()), VI_SUCCESS);
    return text.data();
}

// T must have the size the attribute is stored in. The hex attribute id in the failure message
// shows which read went wrong.
template <class T>
T numberAttribute(ViSession session, ViAttr attribute, ViStatus expected = VI_SUCCESS) {
    T value{};
    EXPECT_EQ(viGetAttribute(session, attribute, &value), expected) << std::hex << attribute;
    return value;
}

// One chassis server for the tests that leave it running.
class TcpipChassis : public testing::Test {
protected:
    // Started once for the suite. The portmapper redirection is made only after the server reports
    // ready, and points clients at this server's own portmapper port.
    static void SetUpTestSuite() {
        server_ = new Vxi11ServerProcess;
        ASSERT_TRUE(server_->ready()) << server_->log();
        portmapper_ = new UseVxi11Portmapper(server_->portmapper);
    }
    // Torn down in reverse order, so the redirection ends before its server does.
    static void TearDownTestSuite() {
        delete portmapper_;
        delete server_;
    }

    static inline Vxi11ServerProcess* server_ = nullptr;
    static inline UseVxi11Portmapper* portmapper_ = nullptr;
};

TEST(TcpipNames, ParseGivesInterfaceClassAndCanonicalName) {
    struct Case {
        const char* name;
        ViUInt16 board;
        const char* expanded;
    };
    // Omitting the board gives 0 and omitting the device name gives inst0. IPv6 hosts stay in
    // brackets with the zone suffix included, and the class is upper-cased.
    const Case valid[] = {
        {"TCPIP::127.0.0.1::vxi0,24::INSTR", 0, "TCPIP0::127.0.0.1::vxi0,24::INSTR"},
        {"tcpip3::gateway.example::instr", 3, "TCPIP3::gateway.example::inst0::INSTR"},
        {"TCPIP::gateway-2", 0, "TCPIP0::gateway-2::inst0::INSTR"},
        {"TCPIP0::[::1]::inst0", 0, "TCPIP0::[::1]::inst0::INSTR"},
        {"TCPIP::[fe80::1%eth0]::gpib0,5::INSTR", 0, "TCPIP0::[fe80::1%eth0]::gpib0,5::INSTR"},
    };
    for (const Case& entry : valid) {
        ViUInt16 type = 0;
        ViUInt16 board = 99;
        std::array<char, 256> className{};
        std::array<char, 256> expanded{};
        std::array<char, 256> alias{};
        ASSERT_EQ(viParseRsrcEx(resourceManager(), entry.name, &type, &board, className.data(),
                                expanded.data(), alias.data()),
                  VI_SUCCESS)
            << entry.name;
        EXPECT_EQ(type, VI_INTF_TCPIP) << entry.name;
        EXPECT_EQ(board, entry.board) << entry.name;
        EXPECT_STREQ(className.data(), "INSTR");
        EXPECT_STREQ(expanded.data(), entry.expanded);
    }
    // Rejected here: an empty host, the SOCKET class, an unclosed or empty bracket, a space in the
    // host, a letter after TCPIP and anything past INSTR.
    for (const char* name : {"TCPIP::", "TCPIP::host::inst0::SOCKET", "TCPIP::host::5025::SOCKET",
                             "TCPIP::[::1", "TCPIP::[]::inst0", "TCPIP::ho st::INSTR", "TCPIPX::host::INSTR",
                             "TCPIP::host::inst0::INSTR::more"}) {
        ViUInt16 type = 0;
        ViUInt16 board = 0;
        EXPECT_EQ(viParseRsrc(resourceManager(), name, &type, &board), VI_ERROR_INV_RSRC_NAME) << name;
    }
}

TEST_F(TcpipChassis, MessagesReadStatusesAndAttributes) {
    // Recording lasts while this object lives, so every write below lands in the trace checked
    // near the end.
    const kqvisa::TraceRecordingScope recording;  // the bus trace is read below
    Session session(kModule);
    EXPECT_EQ(query(session, "*IDN?\n").rfind(kIdentity, 0), 0u);

    // The termination character and the count end a read before END; the rest waits for the next.
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(write(session, "*IDN?\n"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    // With ',' as the termination character, the read stops right after the first comma of the
    // identity.
    EXPECT_EQ(read(session, 1024, status), "Harlowfen Instruments,");
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);
    // A count of 3 ends the read before END or a comma, so MAX_CNT is reported and the unread
    // bytes stay for the next read.
    EXPECT_EQ(read(session, 3, status), "KQ7");
    EXPECT_EQ(status, VI_SUCCESS_MAX_CNT);
    // With termination off, the last read runs to END and returns the remainder, which begins with
    // 120, and ends in the newline.
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_FALSE), VI_SUCCESS);
    const std::string rest = read(session, 1024, status);
    EXPECT_EQ(status, VI_SUCCESS);
    EXPECT_EQ(rest.rfind("120,", 0), 0u) << rest;
    EXPECT_EQ(rest.back(), '\n');

    // Without END the module keeps the message open; formatted I/O goes the same way.
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    // Sent without END, "*ID" stays pending in the module, so the next message completes *IDN?.
    ASSERT_EQ(write(session, "*ID"), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(query(session, "N?\n").rfind(kIdentity, 0), 0u);
    std::array<char, 256> model{};
    // The format skips everything up to the first comma, then reads at most 255 characters up to
    // the next comma, which is the model field.
    ASSERT_EQ(viQueryf(session, "*IDN?\n", "%*[^,],%255[^,]", model.data()), VI_SUCCESS);
    EXPECT_STREQ(model.data(), "KQ7120");
    // Discards anything left in the read buffer before the status-byte checks.
    ASSERT_EQ(viFlush(session, VI_READ_BUF_DISCARD), VI_SUCCESS);

    // Status byte, device clear and trigger reach the module.
    ASSERT_EQ(write(session, "*IDN?\n"), VI_SUCCESS);
    ViUInt16 statusByte = 0;
    // The reply to the unread *IDN? waits in the output queue, so bit 0x10 (message available in
    // IEEE 488.2) is set.
    ASSERT_EQ(viReadSTB(session, &statusByte), VI_SUCCESS);
    EXPECT_EQ(statusByte & 0x10, 0x10);
    // Device clear empties the output queue, which clears the 0x10 bit again.
    ASSERT_EQ(viClear(session), VI_SUCCESS);
    ASSERT_EQ(viReadSTB(session, &statusByte), VI_SUCCESS);
    EXPECT_EQ(statusByte & 0x10, 0);
    EXPECT_EQ(viAssertTrigger(session, VI_TRIG_PROT_DEFAULT), VI_SUCCESS);

    // The bus trace names the session by its descriptor, as any other.
    const std::vector<std::string> written = kqvisa::writtenMessages("TCPIP0::127.0.0.1::vxi0,24::INSTR");
    // The trace is keyed by the canonical TCPIP0 name, not by the TCPIP spelling the session was
    // opened with.
    EXPECT_NE(std::find(written.begin(), written.end(), "*IDN?\n"), written.end());

    EXPECT_EQ(numberAttribute<ViUInt16>(session, VI_ATTR_INTF_TYPE), VI_INTF_TCPIP);
    EXPECT_EQ(textAttribute(session, VI_ATTR_RSRC_NAME), "TCPIP0::127.0.0.1::vxi0,24::INSTR");
    EXPECT_EQ(textAttribute(session, VI_ATTR_TCPIP_ADDR), "127.0.0.1");
    EXPECT_EQ(textAttribute(session, VI_ATTR_TCPIP_HOSTNAME), "127.0.0.1");
    EXPECT_EQ(textAttribute(session, VI_ATTR_TCPIP_DEVICE_NAME), "vxi0,24");
    // The VXI attributes come from the module behind the server: address 24 in slot 2.
    EXPECT_EQ(numberAttribute<ViInt16>(session, VI_ATTR_VXI_LA), 24);
    EXPECT_EQ(numberAttribute<ViInt16>(session, VI_ATTR_SLOT), 2);
    EXPECT_EQ(numberAttribute<ViUInt16>(session, VI_ATTR_MANF_ID), 0xA5D);

    // inst0 is the server's first module of ours; another address names its module.
    Session first("TCPIP::localhost::inst0::INSTR");
    EXPECT_EQ(numberAttribute<ViInt16>(first, VI_ATTR_VXI_LA), 24);
    // Device names match without regard to case. VXI0,40 opens the module at address 40, which
    // answers with its own model.
    Session other("TCPIP0::127.0.0.1::VXI0,40");
    EXPECT_EQ(numberAttribute<ViInt16>(other, VI_ATTR_VXI_LA), 40);
    EXPECT_EQ(query(other, "*IDN?\n").rfind("Harlowfen Instruments,KQ7110", 0), 0u);
}

TEST_F(TcpipChassis, UnknownDeviceOrHostIsNotFoundInTime) {
    // An address with no module behind it fails at open.
    Session missing("TCPIP::127.0.0.1::vxi0,99::INSTR", VI_ERROR_RSRC_NFOUND);
    const auto started = Clock::now();
    ViSession session = VI_NULL;
    // A name under the reserved .invalid domain never resolves. The open may report not found or a
    // timeout, but it must finish within kNoHang.
    const ViStatus status =
        viOpen(resourceManager(), "TCPIP::no-such-host.invalid::INSTR", VI_NULL, 0, &session);
    EXPECT_TRUE(status == VI_ERROR_RSRC_NFOUND || status == VI_ERROR_TMO) << std::hex << status;
    EXPECT_LT(Clock::now() - started, kNoHang);
}

TEST_F(TcpipChassis, RegistersGoThroughTheServersCommands) {
    Session session(kModule);
    ViUInt16 identity = 0;
    // Offset 0 of A16 space is read through the server, and its low 12 bits must equal 0xA5D, the
    // manufacturer id the attribute reports.
    ASSERT_EQ(viIn16(session, VI_A16_SPACE, 0, &identity), VI_SUCCESS);
    EXPECT_EQ(identity & 0x0FFF, 0xA5D);
    std::array<ViUInt16, 4> words{};
    // A block read of four words from the same offset must start with the same word.
    ASSERT_EQ(viMoveIn16(session, VI_A16_SPACE, 0, words.size(), words.data()), VI_SUCCESS);
    EXPECT_EQ(words[0], identity);
}

TEST_F(TcpipChassis, LockOfAnotherLinkHoldsOperationsOff) {
    // Two sessions open two links to the same module, so a lock taken through one holds off the
    // other.
    Session holder(kModule);
    Session other(kModule);
    ASSERT_EQ(viLock(holder, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS);
    // A second exclusive lock from the holder nests and needs a matching unlock.
    EXPECT_EQ(viLock(holder, VI_EXCLUSIVE_LOCK, 1000, VI_NULL, VI_NULL), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(numberAttribute<ViAccessMode>(holder, VI_ATTR_RSRC_LOCK_STATE), VI_EXCLUSIVE_LOCK);
    // Shared locks are not offered over this link and fail as an unsupported operation.
    EXPECT_EQ(viLock(holder, VI_SHARED_LOCK, 1000, VI_NULL, VI_NULL), VI_ERROR_NSUP_OPER);

    // The short timeout bounds how long the write below waits on the lock before failing with
    // RSRC_LOCKED.
    ASSERT_EQ(viSetAttribute(other, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    EXPECT_EQ(write(other, "*IDN?\n"), VI_ERROR_RSRC_LOCKED);
    // The lock request waits its 200 ms and times out while the holder keeps the lock.
    EXPECT_EQ(viLock(other, VI_EXCLUSIVE_LOCK, 200, VI_NULL, VI_NULL), VI_ERROR_TMO);
    EXPECT_EQ(query(holder, "*IDN?\n").rfind(kIdentity, 0), 0u);

    // Unlocking unwinds one level at a time: nested, then released, then a third call finds no
    // lock.
    EXPECT_EQ(viUnlock(holder), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(viUnlock(holder), VI_SUCCESS);
    EXPECT_EQ(viUnlock(holder), VI_ERROR_SESN_NLOCKED);
    EXPECT_EQ(query(other, "*IDN?\n").rfind(kIdentity, 0), 0u);
}

TEST_F(TcpipChassis, ServiceRequestReachesTheQueue) {
    Session session(kModule);
    ViEventType type = 0;
    // Waiting before the event is enabled is an error, not a timeout.
    EXPECT_EQ(viWaitOnEvent(session, VI_EVENT_SERVICE_REQ, 0, &type, VI_NULL), VI_ERROR_NENABLED);
    ASSERT_EQ(viEnableEvent(session, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    EXPECT_EQ(viEnableEvent(session, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS_EVENT_EN);
    // With nothing pending, the 100 ms wait times out.
    EXPECT_EQ(viWaitOnEvent(session, VI_EVENT_SERVICE_REQ, 100, &type, VI_NULL), VI_ERROR_TMO);

    // Operation complete sets the event status bit, which requests service.
    ASSERT_EQ(write(session, "*CLS;*ESE 1;*SRE 32;*OPC\n"), VI_SUCCESS);
    ASSERT_EQ(viWaitOnEvent(session, VI_EVENT_SERVICE_REQ, 5000, &type, VI_NULL), VI_SUCCESS);
    EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
    ViUInt16 statusByte = 0;
    ASSERT_EQ(viReadSTB(session, &statusByte), VI_SUCCESS);
    // 0x40 is the request-service bit of the status byte.
    EXPECT_EQ(statusByte & 0x40, 0x40);
    // Service requests are switched off and the status cleared, because the module stays in use
    // for the rest of this suite.
    ASSERT_EQ(write(session, "*SRE 0;*CLS\n"), VI_SUCCESS);

    EXPECT_EQ(viDisableEvent(session, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS);
    // Disabling twice reports EVENT_DIS the second time.
    EXPECT_EQ(viDisableEvent(session, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS_EVENT_DIS);
}

TEST_F(TcpipChassis, ReadTimesOutAndTerminateEndsAWaitingRead) {
    Session session(kModule);
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    auto started = Clock::now();
    ViStatus status = VI_SUCCESS;
    // Nothing was queried, so the read finds no data and waits out the 300 ms timeout; the 290 ms
    // bound allows for timer slack.
    read(session, 64, status);
    EXPECT_EQ(status, VI_ERROR_TMO);
    EXPECT_GE(Clock::now() - started, 290ms);
    EXPECT_LT(Clock::now() - started, kNoHang);
    // A timed-out read leaves the session usable.
    EXPECT_EQ(query(session, "*IDN?\n").rfind(kIdentity, 0), 0u);

    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
    started = Clock::now();
    // The read runs on another thread with a 10 s timeout. viTerminate from this thread after 300
    // ms must end it with VI_ERROR_ABORT well before that, within 8 s.
    auto blocked = std::async(std::launch::async, [&] {
        ViStatus readStatus = VI_SUCCESS;
        read(session, 64, readStatus);
        return readStatus;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(viTerminate(session, 0, 0), VI_SUCCESS);
    // The bounded wait makes a read that never returns fail the test instead of hanging it.
    ASSERT_EQ(blocked.wait_for(kNoHang), std::future_status::ready);
    EXPECT_EQ(blocked.get(), VI_ERROR_ABORT);
    EXPECT_LT(Clock::now() - started, 8s);
    EXPECT_EQ(query(session, "*IDN?\n").rfind(kIdentity, 0), 0u);
}

TEST_F(TcpipChassis, FindListsTheModulesOfTheNamedHosts) {
    ::setenv("KQ7120_VISA_HOSTS", "127.0.0.1", 1);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    std::array<char, 256> found{};
    // The search covers only the hosts that KQ7120_VISA_HOSTS names. Names come back as TCPIP0 and
    // in the order 24, 32, 40.
    ASSERT_EQ(viFindRsrc(resourceManager(), "TCPIP?*INSTR", &list, &count, found.data()), VI_SUCCESS);
    std::vector<std::string> names{found.data()};
    while (viFindNext(list, found.data()) == VI_SUCCESS) names.emplace_back(found.data());
    viClose(list);
    EXPECT_EQ(names, (std::vector<std::string>{"TCPIP0::127.0.0.1::vxi0,24::INSTR",
                                               "TCPIP0::127.0.0.1::vxi0,32::INSTR",
                                               "TCPIP0::127.0.0.1::vxi0,40::INSTR"}));
    // An attribute filter works on network modules too. No list is requested, so only the first
    // match is returned.
    ASSERT_EQ(viFindRsrc(resourceManager(), "TCPIP?*{VI_ATTR_VXI_LA==40}", VI_NULL, &count, found.data()),
              VI_SUCCESS);
    EXPECT_STREQ(found.data(), "TCPIP0::127.0.0.1::vxi0,40::INSTR");
    ::unsetenv("KQ7120_VISA_HOSTS");
    // With the variable unset, no host is searched and nothing is found.
    EXPECT_EQ(viFindRsrc(resourceManager(), "TCPIP?*", VI_NULL, &count, found.data()), VI_ERROR_RSRC_NFOUND);
}

TEST_F(TcpipChassis, DriverRunsItsPathsOverTheNetwork) {
    {
        // Reads of the other tests with nothing to answer left errors (-420) that a reset reports.
        Session session(kModule);
        ASSERT_EQ(write(session, "*CLS\n"), VI_SUCCESS);
    }
    ViSession instrument = VI_NULL;
    ASSERT_EQ(kq7120_init(kModule, VI_TRUE, VI_TRUE, &instrument), VI_SUCCESS);
    ViInt16 model = 0;
    ASSERT_EQ(kq7120_getModelNumber(instrument, &model), VI_SUCCESS);
    EXPECT_EQ(model, kq7120_KQ7120);

    // DC output.
    const ViInt16 channels[] = {3, 4};
    // Channels 3 and 4 are set to 2.5 V, and channel 4 is read back.
    ASSERT_EQ(kq7120_setupVoltage(instrument, 2.5F, channels, 2), VI_SUCCESS);
    ViReal32 volts = 0;
    ASSERT_EQ(kq7120_queryVoltage(instrument, 4, &volts), VI_SUCCESS);
    EXPECT_FLOAT_EQ(volts, 2.5F);

    // Scan list and memory arrays.
    const ViReal32 scan[] = {1.0F, -1.0F, 0.5F};
    ASSERT_EQ(kq7120_setupScanList(instrument, 2, scan, 3), VI_SUCCESS);
    ViReal32 scanBack[3] = {};
    ASSERT_EQ(kq7120_queryScanList(instrument, 2, 3, 1, scanBack), VI_SUCCESS);
    EXPECT_FLOAT_EQ(scanBack[1], -1.0F);
    ViReal32 memory[16] = {};
    // Entry n holds 0.25 * n, so entry 7 must read back as 1.75.
    for (int channel = 0; channel < 16; ++channel) memory[channel] = 0.25F * static_cast<ViReal32>(channel);
    ASSERT_EQ(kq7120_memorySetup(instrument, 1, memory), VI_SUCCESS);
    ViReal32 memoryBack[16] = {};
    ASSERT_EQ(kq7120_queryDACMemoryArray(instrument, 1, memoryBack), VI_SUCCESS);
    EXPECT_FLOAT_EQ(memoryBack[7], 1.75F);

    // Calibration data.
    ViInt16 security = 0;
    ViInt32 calibrations = 0;
    std::array<ViInt16, 65> calibration{};
    ASSERT_EQ(kq7120_calibrationQuery(instrument, &security, &calibrations, calibration.data()), VI_SUCCESS);
    EXPECT_EQ(calibration.back(), 10000);

    // Waveforms: a FIFO block through the register commands, and an ARB segment written and read back.
    const ViInt16 first[] = {1};
    ASSERT_EQ(kq7120_setupScanMode(instrument, kq7120_SCAN_MODE_FIFO, first, 1), VI_SUCCESS);
    // The block holds 2048 words of index * 31; the largest, 2047 * 31 = 63457, still fits in 16
    // bits.
    std::vector<ViUInt16> block(2048);
    for (std::size_t index = 0; index < block.size(); ++index)
        block[index] = static_cast<ViUInt16>(index * 31);
    ASSERT_EQ(kq7120_loadFIFO_Data(instrument, block.data(), static_cast<ViInt32>(block.size())), VI_SUCCESS);
    ViUInt16 fifoStatus = 0;
    ASSERT_EQ(kq7120_GetFifoStatus(instrument, &fifoStatus), VI_SUCCESS);
    // After the load, the FIFO must not report empty.
    EXPECT_EQ(fifoStatus & kq7120_FIFO_EMPTY, 0);
    ASSERT_EQ(kq7120_reset(instrument), VI_SUCCESS);

    // All segments are removed first, so segment 1 can be defined afresh with 1000 points.
    ASSERT_EQ(kq7120_arbDeleteAllSegments(instrument), VI_SUCCESS);
    ASSERT_EQ(kq7120_arbDefineSegment(instrument, 1, 1000), VI_SUCCESS);
    std::vector<ViUInt16> wave(1000);
    for (std::size_t index = 0; index < wave.size(); ++index) wave[index] = static_cast<ViUInt16>(index * 40);
    ASSERT_EQ(kq7120_arbLoadData(instrument, 1, 1, wave.data(), 1000), VI_SUCCESS);
    std::vector<ViUInt16> waveBack(1000);
    // The raw buffer is sized at two bytes per point plus 8 bytes.
    std::vector<char> stream(2 * wave.size() + 8);
    // points goes in as the capacity and comes back as the count read.
    ViInt32 points = 1000;
    ASSERT_EQ(kq7120_arbQueryWaveformData(instrument, 1, 1, stream.data(), waveBack.data(), &points),
              VI_SUCCESS);
    EXPECT_EQ(points, 1000);
    // The decoded points must equal the written ones; the largest, 999 * 40 = 39960, fits in a
    // 16-bit word.
    EXPECT_EQ(waveBack, wave);
    EXPECT_EQ(kq7120_close(instrument), VI_SUCCESS);
}

// The server killed under an open session: the next operation fails, nothing waits.
TEST(TcpipConnection, LostServerGivesConnectionLost) {
    // Its own server process, separate from the one the TcpipChassis suite shares.
    Vxi11ServerProcess server;
    ASSERT_TRUE(server.ready()) << server.log();
    // The redirection lasts for this test's scope and points the session at this server.
    UseVxi11Portmapper portmapper(server.portmapper);
    Session session(kModule);
    EXPECT_EQ(query(session, "*IDN?\n").rfind(kIdentity, 0), 0u);
    server.process().kill();

    const auto started = Clock::now();
    ViStatus status = write(session, "*IDN?\n");
    // The loss may surface on the write or only on the following read, so the read runs only if
    // the write went through.
    if (status == VI_SUCCESS) read(session, 64, status);
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
    ViUInt16 statusByte = 0;
    EXPECT_EQ(viReadSTB(session, &statusByte), VI_ERROR_CONN_LOST);
    // With the server gone, a new open finds nothing.
    Session again(kModule, VI_ERROR_RSRC_NFOUND);
    EXPECT_LT(Clock::now() - started, kNoHang);
}

// A stopped server accepts nothing: every step waits only up to its timeout.
TEST(TcpipConnection, ServerThatDoesNotAnswerTimesOut) {
    Vxi11ServerProcess server;
    ASSERT_TRUE(server.ready()) << server.log();
    UseVxi11Portmapper portmapper(server.portmapper);
    Session session(kModule);
    // 200 ms caps the wait of the write below.
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, 200), VI_SUCCESS);
    // The process is stopped, not killed, so its connections stay open but nothing answers.
    server.process().pause();
    auto started = Clock::now();
    EXPECT_EQ(write(session, "*IDN?\n"), VI_ERROR_TMO);
    EXPECT_LT(Clock::now() - started, kNoHang);
    started = Clock::now();
    // Opening a new session also times out rather than failing as not found.
    Session waiting(kModule, VI_ERROR_TMO);
    EXPECT_LT(Clock::now() - started, kNoHang);
    server.process().resume();
}

// A device of another maker: messages work (in pieces of its 16-byte maxRecvSize), registers do not.
class ScriptedDevice : public testing::Test {
protected:
    // The script prints "ready <port>" first. The portmapper port is parsed from character 6, just
    // past "ready ".
    void SetUp() override {
        const std::string line = device_.readLine();
        ASSERT_EQ(line.rfind("ready ", 0), 0u) << line;
        portmapper_ =
            std::make_unique<UseVxi11Portmapper>(static_cast<std::uint16_t>(std::stoi(line.substr(6))));
    }

    // A member, so the script starts under python3 for each test before SetUp runs; its log lines
    // are read back through readLine.
    ProgramDialog device_{"/usr/bin/python3", {KQ_SCRIPTED_DEVICE}};
    // Declared after device_, so it is destroyed first.
    std::unique_ptr<UseVxi11Portmapper> portmapper_;
};

TEST_F(ScriptedDevice, MessagesWorkAndRegistersAreNotSupported) {
    Session session("TCPIP::127.0.0.1::INSTR");
    const std::string message = "SOURCE:VOLTAGE 1.25;:SOURCE:CURRENT 0.5\n";  // 40 bytes
    ASSERT_EQ(write(session, message), VI_SUCCESS);
    // The script logs each piece as its size and END flag: the 40 bytes go as 16 and 16 without
    // END, then 8 with END.
    EXPECT_EQ(device_.readLine(), "write 16 0");
    EXPECT_EQ(device_.readLine(), "write 16 0");
    EXPECT_EQ(device_.readLine(), "write 8 1");
    EXPECT_EQ(query(session, "*IDN?\n"), "Harlowfen Instruments,KQ7120,0,1.0\n");
    // Discards the log line of the *IDN? write so later log reads line up.
    device_.readLine();

    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR, ';'), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(write(session, "LIST?\n"), VI_SUCCESS);
    ViStatus status = VI_SUCCESS;
    // The script's reply is cut at the ';' termination character.
    EXPECT_EQ(read(session, 64, status), "abc;");
    EXPECT_EQ(status, VI_SUCCESS_TERM_CHAR);

    ViUInt16 word = 0;
    // Register access is refused with NSUP_OPER, for single and block transfers alike.
    EXPECT_EQ(viIn16(session, VI_A16_SPACE, 0, &word), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viOut16(session, VI_A16_SPACE, 0x0E, 1), VI_ERROR_NSUP_OPER);
    std::array<ViUInt16, 8> words{};
    EXPECT_EQ(viMoveOut16(session, VI_A16_SPACE, 0x0E, words.size(), words.data()), VI_ERROR_NSUP_OPER);

    // Nothing says where on a VXI bus it is, or what it is.
    EXPECT_EQ(numberAttribute<ViInt16>(session, VI_ATTR_VXI_LA), VI_UNKNOWN_LA);
    // The manufacturer id is not supported at all, unlike the logical address, which reads as
    // VI_UNKNOWN_LA.
    numberAttribute<ViUInt16>(session, VI_ATTR_MANF_ID, VI_ERROR_NSUP_ATTR);
    // No device name was given, so the default inst0 is reported.
    EXPECT_EQ(textAttribute(session, VI_ATTR_TCPIP_DEVICE_NAME), "inst0");
}

TEST_F(ScriptedDevice, FindListsItsInst0) {
    ::setenv("KQ7120_VISA_HOSTS", "localhost", 1);
    ViUInt32 count = 0;
    std::array<char, 256> found{};
    // Only count and the first name are requested. The name keeps the host as spelled in
    // KQ7120_VISA_HOSTS.
    EXPECT_EQ(viFindRsrc(resourceManager(), "TCPIP?*", VI_NULL, &count, found.data()), VI_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(found.data(), "TCPIP0::localhost::inst0::INSTR");
    ::unsetenv("KQ7120_VISA_HOSTS");
}

// The driver opens a module behind another maker's gateway by its identity; with no logical address
// the model table keeps no entry for it, so no VXI address's model changes.
TEST_F(ScriptedDevice, DriverOpensItAndExplainsTheRegisterFunctions) {
    ViSession instrument = VI_NULL;
    ASSERT_EQ(kq7120_init("TCPIP::127.0.0.1::inst0::INSTR", VI_TRUE, VI_FALSE, &instrument), VI_SUCCESS);
    ViInt16 address = 0;
    // Without a VXI address the driver holds VI_UNKNOWN_LA, and the model number comes back as 0.
    ASSERT_EQ(getLaFmHndl(instrument, &address), VI_SUCCESS);
    EXPECT_EQ(address, VI_UNKNOWN_LA);
    ViInt16 model = -1;
    ASSERT_EQ(getModelNum(instrument, &model), VI_SUCCESS);
    EXPECT_EQ(model, 0);

    const ViInt16 channels[] = {1};
    const ViInt16 codes[] = {0x1234};
    const ViStatus status = kq7120_regModeDacWrt(instrument, 1, channels, codes, 0.0);
    // A register-mode DAC write fails as unsupported, and the driver's message for that status
    // mentions registers.
    EXPECT_EQ(status, VI_ERROR_NSUP_OPER);
    std::array<char, 256> message{};
    ASSERT_EQ(kq7120_error_message(instrument, status, message.data()), VI_SUCCESS);
    EXPECT_NE(std::string(message.data()).find("register"), std::string::npos) << message.data();
    EXPECT_EQ(kq7120_close(instrument), VI_SUCCESS);
}

}  // namespace
