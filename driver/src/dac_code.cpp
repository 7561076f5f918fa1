#include "dac_code.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace kq7120 {
namespace {

// Added before truncation: the offset of 0 V plus one half, so truncation rounds half up.
constexpr ViReal64 kZeroCodeAndHalf = 32768.5;
constexpr ViReal64 kZeroCode = 32768.0;
// Values checked and converted together: small enough to stay in the first-level cache.
constexpr std::size_t kBlockValues = 512;

// The conversion is built for AVX-512, AVX2 and any processor; the loader picks the build the
// processor runs.
#if defined(__x86_64__) && defined(__GNUC__)
#define KQ_BUILT_PER_VECTOR_UNIT __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define KQ_BUILT_PER_VECTOR_UNIT
#endif

ViUInt16 formatMask(ViInt16 format) { return format == kq7120_FORMAT_SIGNED ? kFormatBit : ViUInt16{0}; }

}  // namespace

std::optional<OutputScale> outputScaleOf(ViInt16 range) {
    if (range != kq7120_20VOLT_RANGE && range != kq7120_10VOLT_RANGE) return std::nullopt;
    return kOutputScales[static_cast<std::size_t>(range)];
}

KQ_BUILT_PER_VECTOR_UNIT ViStatus voltsToCodes(std::span<const ViReal64> volts, const OutputScale& scale,
                                               ViInt16 format, std::span<ViUInt16> codes) {
    const ViReal64 lowest = scale.lowest;
    const ViReal64 highest = scale.highest;
    const ViReal64 codesPerVolt = scale.codesPerVolt;
    const ViUInt16 mask = formatMask(format);
    // One pass over the values, a block at a time: each value is bounded, the block compared with
    // the values (a NaN bounds to `lowest`, so it differs as a value outside does), and the bounded
    // values converted while they are still in the cache. The loops have no exit and no branch, so
    // the compiler takes several values at a time; every conversion is defined, the sum lying in
    // 0.5 .. 65535.99. The codes of values outside are never used.
    std::array<ViReal64, kBlockValues> bounded;
    bool outside = false;
    for (std::size_t first = 0; first < volts.size(); first += kBlockValues) {
        const std::size_t count = std::min(volts.size() - first, kBlockValues);
        const ViReal64* values = volts.data() + first;
        for (std::size_t index = 0; index < count; ++index)
            bounded[index] = std::min(highest, std::max(lowest, values[index]));
        outside |= std::memcmp(bounded.data(), values, count * sizeof(ViReal64)) != 0;
        ViUInt16* blockCodes = codes.data() + first;
        for (std::size_t index = 0; index < count; ++index) {
            const auto offsetCode =
                static_cast<std::int32_t>(bounded[index] * codesPerVolt + kZeroCodeAndHalf);
            blockCodes[index] = static_cast<ViUInt16>(static_cast<ViUInt16>(offsetCode) ^ mask);
        }
    }
    return outside ? VI_ERROR_PARAMETER5 : VI_SUCCESS;
}

ViReal64 codeToVolts(ViUInt16 code, ViInt16 range, ViInt16 format) {
    const ViUInt16 offsetCode = code ^ formatMask(format);
    const ViReal64 step = range == kq7120_10VOLT_RANGE ? kOutputScales[kq7120_10VOLT_RANGE].voltsPerCode
                                                       : kOutputScales[kq7120_20VOLT_RANGE].voltsPerCode;
    return (static_cast<ViReal64>(offsetCode) - kZeroCode) * step;
}

}  // namespace kq7120
