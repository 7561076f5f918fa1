/*
 * Maps a range code to its limits and writes them for messages; numbers go through to_chars as
 * float, so the text is the same in every locale.
 */
#include "voltage_limits.h"

#include <charconv>

#include "decimal_text.h"

VoltageLimits voltageLimitsOf(ViInt32 range) {
    if (range == kq7120_10VOLT_RANGE) return {kq7120_10VOLT_LEVEL_VALUE_MIN, kq7120_10VOLT_LEVEL_VALUE_MAX};
    return {kq7120_VOLT_LEVEL_VALUE_MIN, kq7120_VOLT_LEVEL_VALUE_MAX};
}

std::string voltageLimitsText(int channel, const VoltageLimits& limits) {
    // The range is told by its maximum: one below 10 is taken for the ±10 V range.
    const bool tenVolts = limits.maximum < 10.0;
    return "channel " + decimalText(channel) + "'s " + (tenVolts ? "±10 V" : "±20 V") + " range, " +
           voltageText(limits.minimum) + " to " + voltageText(limits.maximum) + " V";
}

std::string voltageText(double volts) {
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<float>(volts));
    return std::string(digits, written.ptr);
}
