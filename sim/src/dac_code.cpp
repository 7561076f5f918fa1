/*
 * Converts between volts and the converter's offset-binary codes, finding each range's full scale
 * in kRangeScales and deriving the volts-per-code step from it.
 */
#include "dac_code.h"

#include <cmath>

namespace kqsim {

namespace {
constexpr double kCodesPerHalfScale = 32768.0;
}

const RangeScale& rangeScale(OutputRange range) {
    for (const RangeScale& scale : kRangeScales) {
        if (scale.range == range) return scale;
    }
    // An unlisted range falls back to the first entry, the 20 V scale.
    return kRangeScales[0];
}

double codeStep(OutputRange range) { return rangeScale(range).fullScale / kCodesPerHalfScale; }

bool voltsWithinSpan(double volts, OutputRange range) {
    const double fullScale = rangeScale(range).fullScale;
    return volts >= -fullScale && volts < fullScale;  // false for NaN too
}

std::optional<std::uint16_t> codeForVolts(double volts, OutputRange range) {
    if (!voltsWithinSpan(volts, range)) return std::nullopt;
    // Example, 10 V range at 5 V: 5 / (10/32768) = 16384, plus 32768 and 0.5, floors to 49152.
    const double code = std::floor(volts / codeStep(range) + kCodesPerHalfScale + 0.5);
    return static_cast<std::uint16_t>(std::fmin(code, 65535.0));
}

}  // namespace kqsim
