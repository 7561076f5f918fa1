/*
 * C entry points that let an output monitor read a mounted module's recent DAC output, its held
 * traces, its channel levels and the chassis clock. Each entry first resolves the module through
 * the current mainframe. For a served mainframe the request goes over its connection with a
 * five-second deadline; otherwise the module is read in process. Results land in buffers the
 * caller supplies, and the return value is a count or -1. Every exception is caught, so none
 * reaches a C caller.
 */
#include "kqsim/output_monitor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "chassis_in_use.h"
#include "kqsim/kq_module.h"
#include "kqsim/mainframe_in_use.h"
#include "output_trace.h"
#include "remote_link.h"

namespace {

// The output monitor asks without a session; a server that keeps it waiting this long is gone.
constexpr std::chrono::seconds kMonitorWait{5};

// The first maxPoints of a trace, into the caller's buffers from index `first` on; how many.
int copyTrace(const std::vector<kqsim::TracePoint>& points, double* times, double* volts, std::size_t first,
              int maxPoints) {
    // A negative maxPoints counts as zero. For example, a 300-point trace with maxPoints 200
    // copies 200 points. The caller's arrays must hold first + copied entries.
    const std::size_t copied = std::min(points.size(), static_cast<std::size_t>(std::max(maxPoints, 0)));
    for (std::size_t i = 0; i < copied; ++i) {
        times[first + i] = points[i].seconds;
        volts[first + i] = points[i].volts;
    }
    return static_cast<int>(copied);
}

// The mainframe in use and its module at that address; no module when the address is out of range
// or nothing is mounted there.
struct ModuleInUse {
    std::shared_ptr<kqsim::Mainframe> mainframe;
    const kqsim::MountedModule* mounted = nullptr;
};

ModuleInUse moduleAt(unsigned interfaceNumber, unsigned logicalAddress) {
    // Interface numbers and addresses are 16-bit. A larger value is refused rather than cast,
    // which would wrap it: 65536 would become address 0.
    constexpr unsigned kLargestNumber = std::numeric_limits<std::uint16_t>::max();
    if (interfaceNumber > kLargestNumber || logicalAddress > kLargestNumber) return {};
    ModuleInUse found{kqsim::currentMainframe()};
    found.mounted = found.mainframe->find(static_cast<std::uint16_t>(interfaceNumber),
                                          static_cast<std::uint16_t>(logicalAddress));
    return found;
}

}  // namespace

extern "C" int kqsim_readChannelOutput(unsigned interfaceNumber, unsigned logicalAddress, int channel,
                                       double* times, double* volts, int maxSamples) {
    try {
        const auto [mainframe, mounted] = moduleAt(interfaceNumber, logicalAddress);
        if (mounted == nullptr) return -1;
        // A served mainframe answers remotely. Null buffers are refused here only when samples are
        // wanted, and the count sent on is never negative.
        if (const auto* served = dynamic_cast<const kqsim::ServedMainframe*>(mainframe.get())) {
            if (maxSamples > 0 && (times == nullptr || volts == nullptr)) return -1;
            return kqsim::readServedOutput(*served->connection(), served->indexOf(*mounted), channel, times,
                                           volts, std::max(maxSamples, 0),
                                           kqsim::deadlineAfter(kMonitorWait));
        }
        const auto* module = dynamic_cast<const kqsim::KqModule*>(mounted->instrument.get());
        // Only a KqModule has outputs to read. Channels are numbered from 1 up to its channel
        // count.
        if (module == nullptr || channel < 1 || channel > module->channelCount()) return -1;
        // Asking for nothing succeeds before the buffers are checked, so null buffers are accepted
        // when maxSamples is zero or less.
        if (maxSamples <= 0) return 0;
        if (times == nullptr || volts == nullptr) return -1;
        // The history gives at most maxSamples samples, oldest first. Their times are converted to
        // seconds of simulated time.
        const auto samples = module->recentOutput(channel, static_cast<std::size_t>(maxSamples));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            times[i] = kqsim::secondsOf(samples[i].time);
            volts[i] = samples[i].volts;
        }
        return static_cast<int>(samples.size());
    } catch (...) {
        return -1;  // nothing may cross the C boundary
    }
}

extern "C" int kqsim_readChannelTrace(unsigned interfaceNumber, unsigned logicalAddress, int channel,
                                      double windowStart, double windowEnd, int columns, double* times,
                                      double* volts, int maxPoints) {
    // This buffer check comes before either path, so it applies to served and in-process modules
    // alike.
    if (maxPoints > 0 && (times == nullptr || volts == nullptr)) return -1;
    try {
        const auto [mainframe, mounted] = moduleAt(interfaceNumber, logicalAddress);
        if (mounted == nullptr) return -1;
        const kqsim::TraceWindow window{windowStart, windowEnd, columns};
        if (const auto* served = dynamic_cast<const kqsim::ServedMainframe*>(mainframe.get()))
            return kqsim::readServedTrace(*served->connection(), served->indexOf(*mounted), channel, window,
                                          times, volts, std::max(maxPoints, 0),
                                          kqsim::deadlineAfter(kMonitorWait));
        const auto* module = dynamic_cast<const kqsim::KqModule*>(mounted->instrument.get());
        if (module == nullptr || channel < 1 || channel > module->channelCount()) return -1;
        // The whole kept history goes to heldTrace, which cuts it to the window. copyTrace then
        // truncates to maxPoints, so a buffer too small for the trace loses its end, including the
        // point that holds the level to the window's end.
        return copyTrace(kqsim::heldTrace(module->recentOutput(channel), window), times, volts, 0, maxPoints);
    } catch (...) {
        return -1;  // nothing may cross the C boundary
    }
}

extern "C" int kqsim_readModuleTraces(unsigned interfaceNumber, unsigned logicalAddress, double windowStart,
                                      double windowEnd, int columns, int channels, double* times,
                                      double* volts, int maxPoints, int* counts) {
    // counts needs one entry for each requested channel, even when the module has fewer.
    if (channels < 1 || counts == nullptr) return -1;
    if (maxPoints > 0 && (times == nullptr || volts == nullptr)) return -1;
    try {
        const auto [mainframe, mounted] = moduleAt(interfaceNumber, logicalAddress);
        if (mounted == nullptr) return -1;
        const kqsim::TraceWindow window{windowStart, windowEnd, columns};
        // Channel c's points start at (c - 1) * maxPoints. With maxPoints 100, channel 3 starts at
        // index 200.
        const kqsim::TraceBuffers into{times, volts, std::max(maxPoints, 0), counts, channels};
        if (const auto* served = dynamic_cast<const kqsim::ServedMainframe*>(mainframe.get()))
            return kqsim::readServedTraces(*served->connection(), served->indexOf(*mounted), window, into,
                                           kqsim::deadlineAfter(kMonitorWait));
        const auto* module = dynamic_cast<const kqsim::KqModule*>(mounted->instrument.get());
        if (module == nullptr) return -1;
        // Channels past the module's count keep their counts entries untouched, and the return
        // says how many were filled. Asking for 8 channels of a 4-channel module writes counts[0]
        // to counts[3] and returns 4.
        const int read = std::min(channels, module->channelCount());
        for (int channel = 1; channel <= read; ++channel)
            counts[channel - 1] = copyTrace(kqsim::heldTrace(module->recentOutput(channel), window), times,
                                            volts, into.firstPointOf(channel), into.maxPoints);
        return read;
    } catch (...) {
        return -1;  // nothing may cross the C boundary
    }
}

namespace {

// Ranges are reported as full-scale volts: 10 for Volts10 and 20 for any other range.
int fullScaleVolts(kqsim::OutputRange range) { return range == kqsim::OutputRange::Volts10 ? 10 : 20; }

}  // namespace

extern "C" int kqsim_readChannelLevels(unsigned interfaceNumber, unsigned logicalAddress, double* levels,
                                       int* ranges, int maxChannels) {
    if (maxChannels > 0 && (levels == nullptr || ranges == nullptr)) return -1;
    try {
        const auto [mainframe, mounted] = moduleAt(interfaceNumber, logicalAddress);
        if (mounted == nullptr) return -1;
        if (const auto* served = dynamic_cast<const kqsim::ServedMainframe*>(mainframe.get()))
            return kqsim::readServedLevels(*served->connection(), served->indexOf(*mounted), levels, ranges,
                                           std::max(maxChannels, 0), kqsim::deadlineAfter(kMonitorWait));
        const auto* module = dynamic_cast<const kqsim::KqModule*>(mounted->instrument.get());
        if (module == nullptr) return -1;
        // The zero-request shortcut comes after the module check, so a slot without a KqModule
        // still gives -1.
        if (maxChannels <= 0) return 0;
        const auto settings = module->channelSettings();
        // Levels and ranges come in channel order and are cut to maxChannels.
        const std::size_t copied = std::min(settings.size(), static_cast<std::size_t>(maxChannels));
        for (std::size_t i = 0; i < copied; ++i) {
            levels[i] = settings[i].level;
            ranges[i] = fullScaleVolts(settings[i].range);
        }
        return static_cast<int>(copied);
    } catch (...) {
        return -1;  // nothing may cross the C boundary
    }
}

// Returns -1 when a served chassis was chosen but its server is missing. Without a connection it
// reads the local simulated clock; otherwise it asks the server.
extern "C" double kqsim_chassisTime(void) {
    try {
        const kqsim::ChassisChoice chassis = kqsim::currentChassis();
        if (chassis.serverMissing) return -1.0;
        if (!chassis.connection) return kqsim::secondsOf(kqsim::SimClock::now());
        const auto answer = chassis.connection->call(kqsim::protocol::MessageType::ChassisTime, {}, {},
                                                     kqsim::deadlineAfter(kMonitorWait));
        kqsim::protocol::PayloadReader reader({answer.data(), answer.size()});
        const auto seconds = reader.get<double>();
        // A reply too short to hold a double leaves the reader not ok, and the result is -1.
        return reader.ok() ? seconds : -1.0;
    } catch (...) {
        return -1.0;
    }
}

// Returns 0 for an in-process chassis, 1 for a served one and -1 when the server is missing or an
// error is thrown. A served chassis reports 1 even when there is no buffer to copy the socket path
// into.
extern "C" int kqsim_servedChassis(char* socketPath, int size) {
    try {
        const kqsim::ChassisChoice chassis = kqsim::currentChassis();
        if (chassis.serverMissing) return -1;
        if (!chassis.connection) return 0;
        if (socketPath != nullptr && size > 0) {
            const std::string& path = chassis.connection->socketPath();
            // One byte is kept for the terminator, so the path is truncated to size - 1
            // characters. A 20-character path into a buffer of size 8 copies 7 characters.
            const std::size_t copied = std::min(path.size(), static_cast<std::size_t>(size) - 1);
            std::memcpy(socketPath, path.data(), copied);
            socketPath[copied] = '\0';
        }
        return 1;
    } catch (...) {
        return -1;
    }
}
