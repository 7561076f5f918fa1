/*
 * Gives each driver test its own simulated chassis and bus-trace view. SetUp disarms faults, turns
 * the SCPI log off, scales the driver's waits to zero and installs the two-module chassis with a
 * fresh state folder. Tests open sessions through open, which records them in opened_ and clears
 * the trace; calls and busLog then read the trace. TearDown closes those sessions and restores
 * real waits. It then checks each non-foreign module's error queue for -420, installs an empty
 * chassis and only then deletes the folders listed in folders_.
 */
#include "driver_test_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "blocking_delay.h"
#include "kqsim/mainframe_in_use.h"
#include "kqvisa/fault_injection.h"

namespace kqtest {

// Only kind, logical address and slot are set; every other ModuleConfig field keeps its default.
kqsim::ModuleConfig module(kqsim::ModuleKind kind, std::uint16_t logicalAddress, std::uint16_t slot) {
    return {.kind = kind, .logicalAddress = logicalAddress, .slot = slot};
}

kqsim::ChassisConfig twoModuleChassis() {
    // The addresses match the header's descriptors: LA 24 is "VXI0::24::INSTR" and LA 40 is
    // "VXI0::40::INSTR".
    return {.modules = {module(kqsim::ModuleKind::KQ7120, 24, 2), module(kqsim::ModuleKind::KQ7110, 40, 4)}};
}

kqsim::KqModule& kqModule(std::uint16_t logicalAddress) {
    const kqsim::MountedModule* mounted = kqsim::currentMainframe()->find(0, logicalAddress);
    // The dynamic_cast yields null when the mounted instrument is not a KqModule, so a wrong-kind
    // module at that address throws just like an empty address.
    auto* module = mounted ? dynamic_cast<kqsim::KqModule*>(mounted->instrument.get()) : nullptr;
    if (!module)
        throw std::runtime_error("no KQ module at logical address " + std::to_string(logicalAddress));
    return *module;
}

std::string freshDirectory() {
    const char* base = getenv("KQ7120_SIM_STATE_DIR");
    // With KQ7120_SIM_STATE_DIR unset or empty the base is /tmp; with it set to /var/sim the
    // pattern is "/var/sim/driver-XXXXXX".
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/driver-XXXXXX";
    // The base folder may not exist yet, and mkdtemp does not create parents.
    std::filesystem::create_directories(std::filesystem::path(pattern).parent_path());
    // mkdtemp fills in the trailing XXXXXX inside pattern's own buffer. A failure is non-fatal, so
    // the test goes on with the unfilled pattern.
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a folder from " << pattern;
    return pattern;
}

std::string fileContents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // An unopenable file leaves the stream failed, so the range is empty and the result is "".
    return std::string(std::istreambuf_iterator<char>(file), {});
}

namespace {

// Whether the module's error queue holds -420: a read it had nothing to answer, which on a real
// module fails the next error check. The queue is emptied.
bool loggedQueryUnterminated(kqsim::Instrument& module) {
    bool found = false;
    // The cap of 32 queries stops the loop when a queue never answers 0.
    for (int guard = 0; guard < 32; ++guard) {
        module.writeMessage("SYST:ERR?", true);
        std::string reply;
        char buffer[256];
        while (module.replyPending()) reply.append(buffer, module.readReply(buffer, sizeof buffer).count);
        // atoi takes the leading number of a reply such as "-420,..."; an empty or non-numeric
        // reply gives 0 and ends the loop.
        const int number = std::atoi(reply.c_str());
        if (number == 0) break;
        // Reading continues after a match so the queue is left empty.
        found = found || number == -420;
    }
    return found;
}

}  // namespace

void DriverTest::SetUp() {
    kqvisa::resetFaults();
    kq7120_enableDisableSCPILog(kq7120_NO_SCPI_LOG, nullptr);
    // Zero makes the driver's fixed waits take no time; TearDown puts the scale back to 1.0.
    kq7120::scaleWaitsForTests(0.0);
    install(twoModuleChassis());
}

void DriverTest::TearDown() {
    kqvisa::resetFaults();
    kq7120_enableDisableSCPILog(kq7120_NO_SCPI_LOG, nullptr);
    // Sessions are closed before the queues are checked, so traffic from closing is covered too.
    for (const ViSession session : opened_) kq7120_close(session);
    kq7120::scaleWaitsForTests(1.0);
    for (const auto& mounted : kqsim::currentMainframe()->modules()) {
        // Foreign modules are not KQ modules and are not asked for their error queue.
        if (mounted.config.kind == kqsim::ModuleKind::Foreign) continue;
        EXPECT_FALSE(loggedQueryUnterminated(*mounted.instrument))
            << "the driver read from logical address " << mounted.config.logicalAddress
            << " with nothing to answer";
    }
    // The modules go before the folders holding their non-volatile memory.
    kqsim::installChassis(kqsim::ChassisConfig{});
    for (const auto& folder : folders_) std::filesystem::remove_all(folder);
}

std::string DriverTest::newFolder() {
    folders_.push_back(freshDirectory());
    return folders_.back();
}

// Any stateDirectory the caller set is replaced by a fresh folder, which TearDown removes.
void DriverTest::install(kqsim::ChassisConfig chassis) {
    chassis.stateDirectory = newFolder();
    kqsim::installChassis(chassis);
    // Clearing after install keeps the chassis start-up traffic out of what the test inspects.
    kqvisa::clearTrace();
}

ViSession DriverTest::open(const char* descriptor) {
    ViSession session = 0;
    const ViStatus status = kq7120_init(descriptor, kq7120_INIT_ID_NO_QUERY, kq7120_INIT_NOT_RESET, &session);
    EXPECT_EQ(status, VI_SUCCESS) << "opening " << descriptor;
    // A failed init leaves session 0, which is not recorded and so is never closed.
    if (session) opened_.push_back(session);
    kqvisa::clearTrace();
    return session;
}

std::vector<kqvisa::TraceRecord> DriverTest::calls(kqvisa::Op op) {
    std::vector<kqvisa::TraceRecord> matching;
    for (auto& record : kqvisa::trace()) {
        if (record.op == op) matching.push_back(std::move(record));
    }
    return matching;
}

std::vector<std::string> DriverTest::busLog() {
    const auto hex = [](unsigned long long value) {
        char text[32];
        // Uppercase hex with a 0x prefix: an offset of 42 prints as "0x2A".
        std::snprintf(text, sizeof text, "0x%llX", value);
        return std::string(text);
    };
    std::vector<std::string> lines;
    for (const auto& record : kqvisa::trace()) {
        switch (record.op) {
            case kqvisa::Op::Write:
                lines.push_back("write " + record.data);
                break;
            case kqvisa::Op::Read:
                lines.push_back("read");
                break;
            case kqvisa::Op::Out16:
                // The offset is printed in hex and the value in decimal: a write of 0x1234 to 0x2A
                // becomes "out16 0x2A 4660".
                lines.push_back("out16 " + hex(record.offset) + " " + std::to_string(record.value));
                break;
            case kqvisa::Op::SetAttribute:
                lines.push_back((record.attribute == VI_ATTR_DEST_INCREMENT
                                     ? "dest increment "
                                     : "set " + hex(record.attribute) + " ") +
                                std::to_string(record.value));
                break;
            case kqvisa::Op::MoveOut16:
                lines.push_back("move " + hex(record.offset) + " " + std::to_string(record.words.size()) +
                                " words");
                break;
            case kqvisa::Op::In16:
                lines.push_back("in16 " + hex(record.offset));
                break;
            default:
                // Operations without their own case are shown by name only.
                lines.push_back(kqvisa::opName(record.op));
                break;
        }
    }
    return lines;
}

}  // namespace kqtest
