// The voltages a channel can put out in its output range, as fields and checks of the panels use them.
#pragma once

#include <string>

#include "kq7120.h"

struct VoltageLimits {
    double minimum = kq7120_VOLT_LEVEL_VALUE_MIN;
    double maximum = kq7120_VOLT_LEVEL_VALUE_MAX;
    bool holds(double volts) const { return volts >= minimum && volts <= maximum; }
};

// kq7120_10VOLT_RANGE gives the ±10 V range's limits, any other value the ±20 V range's.
VoltageLimits voltageLimitsOf(ViInt32 range);

// The limits of channel `channel` (1-based) as a sentence part: "channel 3's ±10 V range, -10 to 9.99984 V".
std::string voltageLimitsText(int channel, const VoltageLimits& limits);

// A voltage as the panels write it in messages: the shortest text that reads back as the value.
std::string voltageText(double volts);
