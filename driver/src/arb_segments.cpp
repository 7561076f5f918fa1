// ARB segments through SCPI: defining, resizing, deleting, copying and writing them point by point or
// as one text block, and the waveform memory they take.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "c_boundary.h"
#include "formatted_query.h"
#include "kq7120.h"
#include "number_text.h"
#include "status_check.h"
#include "transport.h"
#include "visa_binding.h"

namespace kq7120 {
namespace {

// The length of a text load travels as a signed 16-bit count.
constexpr std::size_t kLongestTextLoad = 32767;

// Joins the values as decimalText with commas between them, so {3, 1000} becomes "3,1000" and an
// empty list becomes an empty string.
std::string argumentList(std::initializer_list<long long> values) {
    std::string text;
    for (const long long value : values) {
        if (!text.empty()) text += ',';
        text += decimalText(value);
    }
    return text;
}

}  // namespace
}  // namespace kq7120

using namespace kq7120;

// Sends the segment number and point count as given, with no range check, through
// commandWithCheck; segment 2 with 4096 points goes out as "trac:def 2,4096".
ViStatus kq7120_arbDefineSegment(ViSession instHndl, ViInt16 segmentNumber, ViInt32 buffSize) {
    return guardedCall([&] {
        return commandWithCheck(instHndl, "trac:def " + argumentList({segmentNumber, buffSize}));
    });
}

// Same shape as the define call but with "trac:poin", so segment 2 resized to 8192 points goes out
// as "trac:poin 2,8192".
ViStatus kq7120_arbResizeSegment(ViSession instHndl, ViInt16 segmentNumber, ViInt32 buffSize) {
    return guardedCall([&] {
        return commandWithCheck(instHndl, "trac:poin " + argumentList({segmentNumber, buffSize}));
    });
}

ViStatus kq7120_arbDeleteAllSegments(ViSession instHndl) {
    return guardedCall([&] { return commandWithCheck(instHndl, "trac:del:all"); });
}

// Copying segment 1, channel 1 to segment 4, channel 2 sends "trac:data 4,2,1,1".
ViStatus kq7120_arbCopyWaveform(ViSession instHndl, ViInt16 srcSegNbr, ViInt16 srcCh, ViInt16 destSegNbr,
                                ViInt16 destCh) {
    return guardedCall([&] {
        // Destination first.
        return commandWithCheck(instHndl,
                                "trac:data " + argumentList({destSegNbr, destCh, srcSegNbr, srcCh}));
    });
}

// Setting offset 100 of segment 3, channel 1 to -5 sends "trac:data:poin 3,1,100,-5".
ViStatus kq7120_arbSetDataPoint(ViSession instHndl, ViInt16 segmentNumber, ViInt16 channel, ViInt32 offset,
                                ViInt16 sample) {
    return guardedCall([&] {
        return commandWithCheck(instHndl,
                                "trac:data:poin " + argumentList({segmentNumber, channel, offset, sample}));
    });
}

ViStatus kq7120_arbLoadText(ViSession instHndl, ViInt16 sgmtNmbr, ViInt16 chanNmbr, const ViInt16 waveData[],
                            ViInt32 trcSize) {
    return guardedCall([&]() -> ViStatus {
        if (!waveData) return VI_ERROR_PARAMETER4;
        if (trcSize <= 0) return VI_ERROR_PARAMETER5;
        // "#0": an indefinite-length block, ended by the end of the message.
        std::string command = "trac:data " + argumentList({sgmtNmbr, chanNmbr}) + ",#0";
        // trcSize has already been checked positive, so the cast to size_t cannot wrap.
        const auto samples = std::span(waveData, static_cast<std::size_t>(trcSize));
        // The header plus two bytes per sample must fit the signed 16-bit count; with the
        // 16-character header "trac:data 1,1,#0" that allows at most 16375 samples.
        if (command.size() + 2 * samples.size() > kLongestTextLoad) return VI_ERROR_PARAMETER5;
        command.reserve(command.size() + 2 * samples.size());
        for (const ViInt16 sample : samples) {
            // Works on the unsigned word so the shift cannot sign-extend; each sample goes high
            // byte first, so -2 (0xFFFE) becomes 0xFF then 0xFE.
            const auto word = static_cast<std::uint16_t>(sample);
            command += static_cast<char>(word >> 8);
            command += static_cast<char>(word & 0xFF);
        }
        // Goes out through sendCommand, not the commandWithCheck used by the other segment calls.
        return sendCommand(instHndl, command);
    });
}

ViStatus kq7120_memorySize(ViSession instHndl, ViInt32* size) {
    return guardedCall([&]() -> ViStatus {
        if (!size) return VI_ERROR_PARAMETER2;
        return queryInteger(instHndl, "mem:size?", kq7120_READ_BUFF_SIZE, *size);
    });
}

// Both outputs are written only after the query succeeds, so on failure the caller's variables
// keep their old values.
ViStatus kq7120_queryArbMemoryUsage(ViSession instHndl, ViInt32* available, ViInt32* used) {
    return guardedCall([&]() -> ViStatus {
        if (!available) return VI_ERROR_PARAMETER2;
        if (!used) return VI_ERROR_PARAMETER3;
        ViInt32 availablePoints = 0;
        ViInt32 usedPoints = 0;
        const ViStatus status =
            visa::formattedQuery(instHndl, "trac:free?\n", "%ld,%ld%*t", &availablePoints, &usedPoints);
        if (failed(status)) return status;
        *available = availablePoints;
        *used = usedPoints;
        return status;
    });
}

ViStatus kq7120_arbQuerySegmentSize(ViSession instHndl, ViInt16 segmentNumber, ViInt32* size) {
    return guardedCall([&]() -> ViStatus {
        if (!size) return VI_ERROR_PARAMETER3;
        // The segment number is widened to int to match %d in the variadic call.
        return queryFormattedNumber<ViInt32>(instHndl, "trac:poin? %d\n", "%ld%*t", *size,
                                             static_cast<int>(segmentNumber));
    });
}

ViStatus kq7120_arbQueryDataPoint(ViSession instHndl, ViInt16 segmentNumber, ViInt16 channel, ViInt32 offset,
                                  ViInt16* dataPoint) {
    return guardedCall([&]() -> ViStatus {
        if (!dataPoint) return VI_ERROR_PARAMETER5;
        // Segment and channel are widened to int for %d, and the 32-bit offset matches %ld.
        return queryFormattedNumber<ViInt16>(instHndl, "trac:data:poin? %d,%d,%ld\n", "%hd%*t", *dataPoint,
                                             static_cast<int>(segmentNumber), static_cast<int>(channel),
                                             offset);
    });
}
