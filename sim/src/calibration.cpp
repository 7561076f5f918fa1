/*
 * Edits calibration constants in memory and keeps the calibration state held in an NvStore. Each
 * change to the stored contents builds a copy of stored_ and passes it to saveStored, which adopts
 * it only after the store accepts it, so a failed save leaves memory matching what was saved.
 * guard refuses every calibration write while security is on, except switching security on or off.
 */
#include "calibration.h"

#include "scpi/error_queue.h"

namespace kqsim {

namespace err = scpi::err;

namespace {

// Gains fill the first half of the block and zeros the second.
constexpr int kZeroHalf = kCalibrationConstants / 2;

// Within each half, the 10 V range constants follow the 20 V ones, shifted by kMaxChannels.
int rangeOffset(OutputRange range) { return range == OutputRange::Volts10 ? kMaxChannels : 0; }

}  // namespace

// With the header's 64-value layout, channel 3 on the 10 V range is gain index 16 + 2 = 18 and
// zero index 32 + 18 = 50.
int gainIndex(int channel, OutputRange range) { return rangeOffset(range) + channel - 1; }
int zeroIndex(int channel, OutputRange range) { return kZeroHalf + rangeOffset(range) + channel - 1; }

// working_ copies stored_, so stored_ has to be loaded first; the members are declared in that
// order.
Calibration::Calibration(NvStore store)
    : store_(std::move(store)), stored_(store_.load()), working_(stored_.constants) {}

int Calibration::guard() const { return stored_.securityOn ? err::commandProtected : err::noError; }

int Calibration::saveStored(const NvContents& next) {
    // A failed save returns the hardware error and leaves stored_ unchanged.
    if (!store_.save(next)) return err::hardwareError;
    stored_ = next;
    return err::noError;
}

int Calibration::setConstant(int index, int value) {
    if (const int refused = guard()) return refused;
    if (index < 0 || index >= kCalibrationConstants) return err::dataOutOfRange;
    // The value must fit a signed byte.
    if (value < -128 || value > 127) return err::dataOutOfRange;
    working_[static_cast<std::size_t>(index)] = static_cast<std::int8_t>(value);
    // With auto-store on, the result is that of the save; the working value is already set either
    // way.
    return stored_.autoStore ? storeConstants() : err::noError;
}

int Calibration::setBlock(std::string_view bytes) {
    if (const int refused = guard()) return refused;
    if (bytes.size() != working_.size()) return err::illegalParameterValue;
    // Each byte is reinterpreted as a two's-complement int8.
    for (std::size_t i = 0; i < working_.size(); ++i) working_[i] = static_cast<std::int8_t>(bytes[i]);
    return stored_.autoStore ? storeConstants() : err::noError;
}

int Calibration::storeConstants() {
    if (const int refused = guard()) return refused;
    NvContents next = stored_;
    next.constants = working_;
    // The count stops at INT32_MAX instead of wrapping.
    if (next.storeCount < INT32_MAX) ++next.storeCount;
    return saveStored(next);
}

int Calibration::setAutoStore(bool on) {
    if (const int refused = guard()) return refused;
    NvContents next = stored_;
    next.autoStore = on;
    return saveStored(next);
}

// This is not guarded: security can be switched on at any time.
int Calibration::switchSecurityOn() {
    NvContents next = stored_;
    next.securityOn = true;
    return saveStored(next);
}

int Calibration::switchSecurityOff(std::optional<std::string_view> code) {
    // With security already off and no code given, this succeeds without saving.
    if (!stored_.securityOn && !code) return err::noError;
    if (!code) return err::missingParameter;
    // A wrong code leaves calibration protected, and the module says so; with security off there is
    // nothing to protect, only a code that is not the module's.
    if (*code != stored_.securityCode)
        return stored_.securityOn ? err::commandProtected : err::illegalParameterValue;
    NvContents next = stored_;
    next.securityOn = false;
    return saveStored(next);
}

int Calibration::setSecurityCode(std::string_view code) {
    if (const int refused = guard()) return refused;
    // An empty code, or one longer than kSecurityCodeMaxLength, is refused.
    if (code.empty() || code.size() > kSecurityCodeMaxLength) return err::illegalParameterValue;
    NvContents next = stored_;
    next.securityCode = std::string(code);
    return saveStored(next);
}

}  // namespace kqsim
