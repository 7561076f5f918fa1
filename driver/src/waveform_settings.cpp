// Settings of ARB and FIFO output: sample clock, timer, marker, output trigger line and the data
// format of DAC codes.
#include <array>
#include <string>
#include <string_view>

#include "c_boundary.h"
#include "finite_check.h"
#include "formatted_query.h"
#include "kq7120.h"
#include "number_text.h"
#include "status_check.h"
#include "transport.h"
#include "visa_binding.h"

namespace kq7120 {
namespace {

// Indexed by clock source code.
constexpr std::array<std::string_view, kq7120_MAX_CLOCK_SOURCES> kClockSourceWords = {
    "TTLT0", "TTLT1", "TTLT2", "TTLT3", "TTLT4", "TTLT5", "TTLT6", "TTLT7", "INT", "EXT", "EXTC", "TIM",
};

// Ties table positions to the header's codes, so renumbering a code breaks the build and never
// sends the wrong word. It checks both ends of the TTLT run and each named source.
static_assert(kClockSourceWords[kq7120_ROSC_TTLTRG0] == "TTLT0" &&
              kClockSourceWords[kq7120_ROSC_TTLTRG7] == "TTLT7" &&
              kClockSourceWords[kq7120_ROSC_INTERNAL] == "INT" &&
              kClockSourceWords[kq7120_ROSC_EXT] == "EXT" &&
              kClockSourceWords[kq7120_ROSC_EXTCLK] == "EXTC" &&
              kClockSourceWords[kq7120_ROSC_TIMER] == "TIM");

// Indexed by slope code.
constexpr std::array<std::string_view, 2> kSlopeWords = {"NEG", "POS"};
// Same guard for the slope codes.
static_assert(kSlopeWords[kq7120_NEGATIVE] == "NEG" && kSlopeWords[kq7120_POSITIVE] == "POS");

// Indexed by marker state.
constexpr std::array<std::string_view, 2> kMarkerStateWords = {"OFF", "ON"};
// Same guard for the marker states.
static_assert(kMarkerStateWords[kq7120_OFF] == "OFF" && kMarkerStateWords[kq7120_ON] == "ON");

// Indexed by output trigger source code.
constexpr std::array<std::string_view, 3> kOutputTriggerWords = {"NONE", "TRIG", "MARK"};
// Same guard for the output trigger sources.
static_assert(kOutputTriggerWords[kq7120_OUT_TRIG_NONE] == "NONE" &&
              kOutputTriggerWords[kq7120_OUT_TRIG_TRIGGER] == "TRIG" &&
              kOutputTriggerWords[kq7120_OUT_TRIG_MARKER] == "MARK");

// "outp:ttlt?" answers the line as "TTLT<n>".
constexpr std::string_view kTriggerLinePrefix = "TTLT";

// The timer period as "%4.7f": seven decimals. A finite value is always wider than the four
// characters, so the width adds nothing.
std::string timerText(ViReal64 period) { return fixedText(period, 7); }

// The slope is unsigned, so only the upper bound needs checking: 0 and 1 pass, and 2 returns the
// given code.
ViStatus checkSlope(ViUInt16 slope, ViStatus code) { return slope < kSlopeWords.size() ? VI_SUCCESS : code; }

}  // namespace
}  // namespace kq7120

using namespace kq7120;

// Validates both arguments before any I/O, then sends one command with both settings joined by
// ';'. The timer source with a positive slope becomes "ROSC:SOUR TIM;SLOP POS".
ViStatus kq7120_setupClock(ViSession instHndl, ViInt16 clockSource, ViUInt16 slope) {
    return guardedCall([&]() -> ViStatus {
        // The range check keeps the size_t cast and the index below inside the table; a negative
        // code fails here.
        if (const ViStatus status = kq7120_invalidIntegerRange(clockSource, kq7120_ROSC_TTLTRG0,
                                                               kq7120_ROSC_TIMER, VI_ERROR_PARAMETER2);
            failed(status)) {
            return status;
        }
        if (const ViStatus status = checkSlope(slope, VI_ERROR_PARAMETER3); failed(status)) return status;
        return commandWithCheck(
            instHndl, "ROSC:SOUR " + std::string(kClockSourceWords[static_cast<std::size_t>(clockSource)]) +
                          ";SLOP " + std::string(kSlopeWords[slope]));
    });
}

ViStatus kq7120_setupMarker(ViSession instHndl, ViUInt16 markerState, ViUInt16 slope) {
    return guardedCall([&]() -> ViStatus {
        // Only 0 and 1 index the table.
        if (markerState >= kMarkerStateWords.size()) return VI_ERROR_PARAMETER2;
        if (const ViStatus status = checkSlope(slope, VI_ERROR_PARAMETER3); failed(status)) return status;
        // Marker on with a negative slope becomes "MARK:SYNC:STAT ON;SLOP NEG".
        return commandWithCheck(instHndl, "MARK:SYNC:STAT " + std::string(kMarkerStateWords[markerState]) +
                                              ";SLOP " + std::string(kSlopeWords[slope]));
    });
}

ViStatus kq7120_setupTimer(ViSession instHndl, ViReal64 period) {
    return guardedCall([&]() -> ViStatus {
        // The module judges the period; it only has to be a number.
        if (const ViStatus status = checkFinite(period, VI_ERROR_PARAMETER2); failed(status)) return status;
        // A period of 0.001 goes out as "tim 0.0010000".
        return commandWithCheck(instHndl, "tim " + timerText(period));
    });
}

ViStatus kq7120_setupDataFormat(ViSession instHndl, ViInt16 dataFormat) {
    // The format code is not range-checked; its number goes to the module as given, and the module
    // alone judges it.
    return guardedCall([&] { return commandWithCheck(instHndl, "VOLT:FORM " + decimalText(dataFormat)); });
}

// Sends three separate writes in the order source, slope, line. Each stops at its first failure,
// so settings already written stay applied when a later write fails.
ViStatus kq7120_setupOutput(ViSession instHndl, ViInt16 trigSource, ViInt16 trigline, ViUInt16 markerSlope) {
    return guardedCall([&]() -> ViStatus {
        if (const ViStatus status = kq7120_invalidIntegerRange(trigSource, kq7120_OUT_TRIG_NONE,
                                                               kq7120_OUT_TRIG_MARKER, VI_ERROR_PARAMETER2);
            failed(status)) {
            return status;
        }
        if (const ViStatus status =
                kq7120_invalidIntegerRange(trigline, kq7120_TRIGOUT0, kq7120_TRIGOUT7, VI_ERROR_PARAMETER3);
            failed(status)) {
            return status;
        }
        if (const ViStatus status = checkSlope(markerSlope, VI_ERROR_PARAMETER4); failed(status))
            return status;
        const std::string source(kOutputTriggerWords[static_cast<std::size_t>(trigSource)]);
        const std::string slope(kSlopeWords[markerSlope]);
        // The string's c_str is passed because the variadic call needs exactly a text for %s.
        ViStatus status = visa::formattedWrite(instHndl, "outp:ttlt:sour %s\n", source.c_str());
        if (failed(status)) return status;
        status = visa::formattedWrite(instHndl, "mark:sync:slop %s\n", slope.c_str());
        if (failed(status)) return status;
        // Cast to int to match %d in the variadic call; the code's own value follows "outp:ttlt".
        return visa::formattedWrite(instHndl, "outp:ttlt%d\n", static_cast<int>(trigline));
    });
}

ViStatus kq7120_queryClockParms(ViSession instHndl, ViInt16* clockSource, ViUInt16* slope) {
    return guardedCall([&]() -> ViStatus {
        // The pointers are checked before any I/O, so a bad argument sends nothing to the module.
        if (!clockSource) return VI_ERROR_PARAMETER2;
        if (!slope) return VI_ERROR_PARAMETER3;
        // Each whole reply is matched against the table and stored as its index. The source is
        // written before the slope query runs, so a failed slope query still leaves the source
        // updated.
        if (const ViStatus status = queryWordCode(instHndl, "rosc:sour?", kq7120_READ_BUFF_SIZE,
                                                  kClockSourceWords, WordExtent::WholeReply, *clockSource);
            failed(status)) {
            return status;
        }
        return queryWordCode(instHndl, "rosc:slop?", kq7120_READ_BUFF_SIZE, kSlopeWords,
                             WordExtent::WholeReply, *slope);
    });
}

ViStatus kq7120_queryMarkerParms(ViSession instHndl, ViInt16* markerState, ViUInt16* slope) {
    return guardedCall([&]() -> ViStatus {
        if (!markerState) return VI_ERROR_PARAMETER2;
        if (!slope) return VI_ERROR_PARAMETER3;
        // Read back as a number, not matched against the OFF/ON words that the setter sends.
        if (const ViStatus status =
                queryInteger(instHndl, "MARK:SYNC:STAT?", kq7120_READ_BUFF_SIZE, *markerState);
            failed(status)) {
            return status;
        }
        return queryWordCode(instHndl, "MARK:SYNC:slop?", kq7120_READ_BUFF_SIZE, kSlopeWords,
                             WordExtent::WholeReply, *slope);
    });
}

ViStatus kq7120_queryTimer(ViSession instHndl, ViReal64* timerValue) {
    return guardedCall([&]() -> ViStatus {
        if (!timerValue) return VI_ERROR_PARAMETER2;
        // In VISA formatted I/O, %lg reads the double and %*t discards the rest of the reply up to
        // its end.
        return queryFormattedNumber<ViReal64>(instHndl, "tim?\n", "%lg%*t", *timerValue);
    });
}

ViStatus kq7120_queryDataFormat(ViSession instHndl, ViInt16* format) {
    return guardedCall([&]() -> ViStatus {
        if (!format) return VI_ERROR_PARAMETER2;
        return queryInteger(instHndl, "VOLT:FORM ?", kq7120_READ_BUFF_SIZE, *format);
    });
}

ViStatus kq7120_queryOutput(ViSession instHndl, ViInt16* source, ViInt16* trigline, ViUInt16* slope) {
    return guardedCall([&]() -> ViStatus {
        // The only function here that rejects a zero session before doing anything else.
        if (instHndl == 0) return VI_ERROR_PARAMETER1;
        if (!source) return VI_ERROR_PARAMETER2;
        if (!trigline) return VI_ERROR_PARAMETER3;
        if (!slope) return VI_ERROR_PARAMETER4;
        // The three queries run in order, and each output already written stays set if a later
        // query fails.
        ViStatus status = queryFormattedWordCode(instHndl, "outp:ttlt:sour?\n", kOutputTriggerWords, *source);
        if (failed(status)) return status;
        status = queryFormattedWordCode(instHndl, "mark:sync:slop?\n", kSlopeWords, *slope);
        if (failed(status)) return status;
        std::string word;
        status = queryWord(instHndl, "outp:ttlt?\n", word);
        if (failed(status)) return status;
        // The line number follows the prefix; a reply without one names no line.
        const std::string_view reply(word);
        const bool namesLine =
            reply.starts_with(kTriggerLinePrefix) && reply.size() > kTriggerLinePrefix.size() &&
            reply[kTriggerLinePrefix.size()] >= '0' && reply[kTriggerLinePrefix.size()] <= '9';
        if (!namesLine) return VI_ERROR_INV_RESPONSE;
        *trigline = static_cast<ViInt16>(leadingInteger(reply.substr(kTriggerLinePrefix.size())));
        // Returns the last query's status, not VI_SUCCESS.
        return status;
    });
}
