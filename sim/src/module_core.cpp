/*
 * Carries out a module's state changes and its A16 register map. Operations that can refuse check
 * all their input before changing anything. They then write through changeChannel or the settings
 * and tell the Playback what changed, so the running outputs follow. Register writes fill
 * read-back latches, select a segment, channel or DAC, stream words into the ARB memory or set a
 * DC code directly. Errors from register writes go through reportError_, since no command is there
 * to return them to.
 */
#include "module_core.h"

#include <algorithm>

#include "dac_code.h"
#include "scpi/error_queue.h"
#include "vxi_registers.h"

namespace kqsim {

namespace err = scpi::err;

namespace {

// Only even offsets in the latched span count, because registers are words at even byte offsets.
// An odd offset there reads as unused.
bool isLatched(std::uint16_t offset) {
    return offset >= kFirstLatchedRegister && offset <= kLastLatchedRegister && offset % 2 == 0;
}

// Example: with the latches covering 0x22-0x2C, offset 0x26 gives (0x26 - 0x22) / 2 = index 2.
std::size_t latchIndex(std::uint16_t offset) {
    return static_cast<std::size_t>((offset - kFirstLatchedRegister) / 2);
}

}  // namespace

// playback_ is built from settings_, arb_ and channelCount_, so it must stay declared after them
// in the class. Any kind other than KQ7110 gets the KQ7120 channel count.
ModuleCore::ModuleCore(ModuleKind kind, ModuleIdentityWords identity, std::string idnReply, NvStore store,
                       std::function<void(int)> reportError)
    : channelCount_(kind == ModuleKind::KQ7110 ? kKq7110Channels : kKq7120Channels),
      identity_(identity),
      idnReply_(std::move(idnReply)),
      reportError_(std::move(reportError)),
      calibration_(std::move(store)),
      playback_(settings_, arb_, channelCount_, SimClock::now()) {}

// The settings, playback and register-load selection return to their start values. The ARB memory,
// calibration, self-test result and latches are left as they are.
void ModuleCore::reset() {
    settings_.reset();
    playback_.reset();
    selectedSegment_ = 0;
    selectedChannel_ = 1;
    loadPosition_ = 0;
    loadRefused_ = false;
    selectedDac_ = 0;
}

// All codes are computed before any channel changes. One channel whose range cannot hold the
// voltage therefore refuses the whole command and leaves every channel as it was.
int ModuleCore::setVoltage(std::span<const int> channels, double volts) {
    std::vector<std::uint16_t> codes;
    for (int number : channels) {
        const auto code = codeForVolts(volts, channel(number).range);
        if (!code) return err::dataOutOfRange;
        codes.push_back(*code);
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        changeChannel(channels[i]).dcCode = codes[i];
        playback_.channelChanged(channels[i]);
    }
    return err::noError;
}

double ModuleCore::programmedVoltage(int number) const {
    const ChannelSettings& programmed = channel(number);
    return voltsForCode(programmed.dcCode, programmed.range);
}

int ModuleCore::setRange(std::span<const int> channels, OutputRange range) {
    const double fullScale = rangeScale(range).fullScale;
    for (int number : channels) {
        ChannelSettings& programmed = changeChannel(number);
        // programmedVoltage must be read before the range is overwritten, because it decodes with
        // the old range. The voltage is clamped from -fullScale to one code step under fullScale
        // and then encoded for the new range. If encoding still fails, the channel goes to
        // kZeroVoltsCode.
        const double volts = std::clamp(programmedVoltage(number), -fullScale, fullScale - codeStep(range));
        programmed.range = range;
        programmed.dcCode = codeForVolts(volts, range).value_or(kZeroVoltsCode);
        playback_.channelChanged(number);
    }
    return err::noError;
}

int ModuleCore::storeMemoryArray(int index, std::span<const double> volts) {
    if (index < 1 || index > kMemoryArrays) return err::dataOutOfRange;
    // Fewer values than channels are allowed. Only the leading entries of the array are
    // overwritten, and the rest keep their earlier values.
    if (volts.size() > static_cast<std::size_t>(channelCount_)) return err::parameterNotAllowed;
    for (double value : volts) {
        if (!voltsWithinSpan(value, OutputRange::Volts20)) return err::dataOutOfRange;
    }
    std::copy(volts.begin(), volts.end(),
              settings_.memoryArrays.change(static_cast<std::size_t>(index - 1)).begin());
    return err::noError;
}

int ModuleCore::applyMemoryArray(int index) {
    if (index < 1 || index > kMemoryArrays) return err::dataOutOfRange;
    const ChannelVoltages& volts = settings_.memoryArrays[static_cast<std::size_t>(index - 1)];
    std::vector<std::uint16_t> codes;
    // As in setVoltage, every channel's code is computed against its current range before any
    // channel is changed.
    for (int number = 1; number <= channelCount_; ++number) {
        const auto code = codeForVolts(volts[static_cast<std::size_t>(number - 1)], channel(number).range);
        if (!code) return err::dataOutOfRange;
        codes.push_back(*code);
    }
    for (int number = 1; number <= channelCount_; ++number) {
        changeChannel(number).dcCode = codes[static_cast<std::size_t>(number - 1)];
        playback_.channelChanged(number);
    }
    return err::noError;
}

int ModuleCore::setScanMode(std::span<const int> channels, ScanMode mode) {
    for (int number : channels) {
        changeChannel(number).scanMode = mode;
        playback_.channelChanged(number);
    }
    playback_.stopIfUnused();
    return err::noError;
}

int ModuleCore::setScanLimit(int number, int limit) {
    if (limit < 1 || limit > kScanTableEntries) return err::dataOutOfRange;
    changeChannel(number).scanLimit = limit;
    return err::noError;
}

int ModuleCore::setScanTable(int number, int firstEntry, std::span<const double> volts) {
    if (firstEntry < 1 || firstEntry > kScanTableEntries) return err::dataOutOfRange;
    // Example: starting at entry 3 leaves kScanTableEntries - 2 slots. A longer list is refused
    // with tooMuchData instead of being cut short, and entries outside the written span keep their
    // values.
    if (volts.size() > static_cast<std::size_t>(kScanTableEntries - firstEntry + 1)) return err::tooMuchData;
    for (double value : volts) {
        if (!voltsWithinSpan(value, OutputRange::Volts20)) return err::dataOutOfRange;
    }
    std::copy(volts.begin(), volts.end(),
              changeChannel(number).scanTable.entries().begin() + (firstEntry - 1));
    return err::noError;
}

void ModuleCore::setTriggerSource(TriggerSource source) {
    settings_.triggerSource = source;
    playback_.triggerSourceChanged();
}

void ModuleCore::setClockSource(ClockSource source) {
    settings_.clockSource = source;
    playback_.clockSourceChanged();
}

void ModuleCore::setTimerPeriod(double seconds) {
    settings_.timerPeriod = seconds;
    playback_.timerChanged();
}

// Turning off a line other than the one in use does nothing. Turning off the line in use sets the
// source to None, while outputTriggerLine keeps its number.
void ModuleCore::setOutputTriggerLine(int line, bool on) {
    if (on) {
        settings_.outputTriggerLine = line;
    } else if (settings_.outputTriggerLine == line) {
        settings_.outputTriggerSource = OutputTriggerSource::None;
    }
}

void ModuleCore::trigger() { playback_.trigger(); }

int ModuleCore::initiate() { return playback_.initiate(); }

void ModuleCore::abort() { playback_.abort(); }

int ModuleCore::arbChangeAllowed() const {
    // The error number is returned instead of a bool, so callers can pass it straight on. It is
    // nonzero only while the run state is ArbRunning.
    return playback_.state() == RunState::ArbRunning ? err::settingsConflict : err::noError;
}

// The fixed identity and FIFO registers come first. A latched offset returns the last value
// written to it, and any other offset reads kUnusedRegisterValue.
std::uint16_t ModuleCore::readRegister(std::uint16_t offset) const {
    switch (offset) {
        case kIdRegister:
            return idRegisterValue(identity_.manufacturerId);
        case kDeviceTypeRegister:
            return deviceTypeRegisterValue(identity_.modelCode);
        case kSegmentFifoRegister:
            return playback_.fifo().statusWord();
        default:
            break;
    }
    if (isLatched(offset)) return latches_[latchIndex(offset)];
    return kUnusedRegisterValue;
}

void ModuleCore::writeRegister(std::uint16_t offset, std::uint16_t value) {
    // Latching happens before the switch, so a latched offset that also has a case below both
    // keeps the value for read-back and acts on it.
    if (isLatched(offset)) latches_[latchIndex(offset)] = value;
    switch (offset) {
        case kSegmentFifoRegister:
            // A new segment selection restarts the load at word 0 and clears the refused flag, so
            // the next load can report its own error. An out-of-range value is still stored, and
            // later loads are then refused in loadArbWords.
            selectedSegment_ = value;
            loadPosition_ = 0;
            loadRefused_ = false;
            if (value >= kSegmentCount) reportError_(err::dataOutOfRange);
            break;
        case kChannelRegister:
            selectedChannel_ = value;
            loadPosition_ = 0;
            loadRefused_ = false;
            if (!validChannel(value)) reportError_(err::dataOutOfRange);
            break;
        case kLoadStartRegister:
            loadPosition_ = 0;
            loadRefused_ = false;
            break;
        case kArbDataRegister: {
            const std::uint16_t word[] = {value};
            loadArbWords(word);
            break;
        }
        case kDacSelectRegister:
            selectedDac_ = value;
            // selectedDac_ counts from 0 while channels count from 1, so DAC 0 drives channel 1.
            if (!validChannel(value + 1)) reportError_(err::dataOutOfRange);
            break;
        case kDacDataRegister:
            if (validChannel(selectedDac_ + 1)) {
                // The word is decoded in the current data format. The code is then both stored as
                // the channel's DC setting and sent to the output at once.
                const std::uint16_t code = codeFromWord(value, settings_.dataFormat);
                changeChannel(selectedDac_ + 1).dcCode = code;
                playback_.setOutputCode(selectedDac_ + 1, code);
            } else {
                // A data write under an invalid DAC selection reports settingsConflict. The bad
                // selection itself was already reported as dataOutOfRange.
                reportError_(err::settingsConflict);
            }
            break;
        case kArmRegister:
            playback_.arm();
            break;
        default:
            break;  // configuration registers are read-only; the rest decode nothing
    }
}

void ModuleCore::loadArbWords(std::span<const std::uint16_t> words) {
    // Only the first refusal in a load reports an error. Later refused words stay silent until a
    // selection or load-start write clears loadRefused_.
    const auto refuse = [this](int error) {
        if (!loadRefused_) reportError_(error);
        loadRefused_ = true;
    };
    if (selectedSegment_ >= kSegmentCount || !validChannel(selectedChannel_))
        return refuse(err::settingsConflict);
    if (const int refused = arbChangeAllowed()) return refuse(refused);

    // The load may grow the segment by what the pool still has.
    const std::size_t reachable = std::max(arb_.size(selectedSegment_), loadPosition_) + arb_.available();
    const std::size_t fitting = std::min(words.size(), reachable - loadPosition_);
    arb_.write(selectedSegment_, selectedChannel_, loadPosition_, words.first(fitting),
               formatFlip(settings_.dataFormat));
    // The position advances only by the words written, so the next write continues where this one
    // stopped.
    loadPosition_ += fitting;
    if (fitting < words.size()) refuse(err::outOfMemory);
}

std::size_t ModuleCore::writeRegisterBlock(std::uint16_t offset, std::span<const std::uint16_t> words,
                                           bool increment) {
    // Without increment, a block to the segment FIFO goes to the playback FIFO, which returns how
    // many words it took. A block to the ARB data register counts as wholly taken, even when the
    // load refuses some of it.
    if (!increment && offset == kSegmentFifoRegister)
        return playback_.fifo().push(words, formatFlip(settings_.dataFormat));
    if (!increment && offset == kArbDataRegister) {
        loadArbWords(words);
        return words.size();
    }
    std::size_t taken = 0;
    for (std::uint16_t word : words) {
        // Word n of an incrementing block goes to offset + 2n. The sum is held in 32 bits so it
        // can be compared with kLastRegister before narrowing, and the block stops at the first
        // word beyond that register.
        const std::uint32_t target = increment ? offset + 2u * taken : offset;
        if (target > kLastRegister) break;
        writeRegister(static_cast<std::uint16_t>(target), word);
        ++taken;
    }
    return taken;
}

}  // namespace kqsim
