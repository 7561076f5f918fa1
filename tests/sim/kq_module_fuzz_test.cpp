// Random sequences of valid-looking commands with random parameters, and random register traffic:
// the module must neither crash nor hang, must keep its limits, and must still answer afterwards.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gcc_string_restrict.h"
#include "kq_module_test_support.h"

namespace kqsim::testing {
namespace {

// Headers the module knows, in the forms the driver sends and some it does not.
const char* const kHeaders[] = {
    "SOUR:VOLT:LEV",
    "SOUR:VOLT:LEV?",
    "VOLT:RANG",
    "volt:rang?",
    "SOUR:VOLT:SET",
    "VOLT:FORM",
    "VOLT:FORM ?",
    "MEM:SET",
    "MEM:SET?",
    "SCAN",
    "SCAN?",
    "SCAN:LIM",
    "SCAN:LIM?",
    "SCAN:TABL",
    "SCAN:TABL?",
    "SCAN:TABL 3 :LOC",
    "SCAN:TABL 3:LOC?",
    "TRIG:SOUR",
    "TRIG:SOUR?",
    "TRIG:SLOP",
    "TRIG:SLOP?",
    "ROSC:SOUR",
    "rosc:sour?",
    "ROSC:SLOP",
    "tim",
    "tim?",
    "MARK:SYNC:STAT",
    "MARK:SYNC:STAT?",
    "mark:sync:slop",
    "outp:ttlt:sour",
    "outp:ttlt",
    "outp:ttlt?",
    "INIT",
    "ABOR",
    "*TRG",
    "*RST",
    "*IDN?",
    "*TST?",
    "*ESR?",
    "*CLS",
    "SYST:ERR?",
    "trac:def",
    "trac:poin",
    "trac:poin?",
    "trac:del:all",
    "trac:data",
    "trac:data?",
    "trac:data:poin",
    "trac:data:poin?",
    "trac:free?",
    "mem:size?",
    "seq:leng",
    "seq:list",
    "seq:list?",
    "seq:star",
    "seq:star?",
    "seq:adv",
    "seq:adv?",
    "seq:dwel",
    "seq:dwel?",
    "sour:mark:trig",
    "mark:trig?",
    "CAL3:GAIN",
    "CAL:GAIN?",
    "CAL16:ZERO",
    "CAL:DATA",
    "CAL:DATA?",
    "CAL:COUNT?",
    "CAL:STOR",
    "CAL:STOR:AUTO",
    "CAL:SEC:STAT",
    "CAL:SEC:STAT?",
    "CAL:SEC:CODE",
};

// Words the parameter generator draws from: enumerated values the module takes, mixed with some no
// command takes in that place, such as TTLT9 for ROSC:SOUR, so refusal paths run as well as
// settings.
const char* const kWords[] = {"ON",    "OFF",  "LOOP", "ARB",  "FIFO", "POS",  "NEG",  "TTLT3", "TTLT9",
                              "INT12", "INT0", "EXT",  "EXTC", "TIM",  "NONE", "AUTO", "TRIG",  "SYNC",
                              "ASYNC", "MARK", "20V",  "10V",  "MAX",  "MIN",  "BOGUS"};

// Builds random message text. Every method draws from the one std::mt19937 member, so the same
// seed and the same order of calls give the same messages, and a failing run can be replayed.
class Fuzzer {
public:
    explicit Fuzzer(unsigned seed) : random_(seed) {}

    // Uniform over 0 to count - 1. Count must be at least 1, because with 0 the distribution's
    // upper bound would fall below its lower one.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    // Six equally likely numeric forms: integers from -2 to 17, integers from -35000 to 34999,
    // reals in [-40, 40) printed with std::to_string's six decimals, a literal that overflows a
    // double, integers from 0 to 4999, and a value just below zero.
    std::string number() {
        switch (pick(6)) {
            case 0:
                return std::to_string(pick(20) - 2);
            case 1:
                return std::to_string(pick(70000) - 35000);
            case 2:
                return std::to_string(std::uniform_real_distribution<double>(-40.0, 40.0)(random_));
            case 3:
                return "9e999";
            case 4:
                return std::to_string(pick(5000));
            default:
                return "-1e-05";
        }
    }

    // An arbitrary block of 0 to 79 random bytes, NUL and NL included. One time in three it is
    // indefinite (#0 then the bytes). Otherwise it is definite: 42 bytes give the header #242, and
    // 0 bytes give #10.
    std::string block() {
        std::string bytes(static_cast<std::size_t>(pick(80)), '\0');
        for (char& c : bytes) c = static_cast<char>(pick(256));
        if (pick(3) == 0) return "#0" + bytes;
        const std::string length = std::to_string(bytes.size());
        KQ_GCC_STRING_RESTRICT_BEGIN
        return "#" + std::to_string(length.size()) + length + bytes;
        KQ_GCC_STRING_RESTRICT_END
    }

    // One parameter: a word one time in five, a channel list one in five, a block one in five, and
    // a number the other two in five. List entries run from 0 to 19, so channel 0 and channels
    // above 16 occur.
    std::string parameter() {
        switch (pick(5)) {
            case 0:
                return kWords[pick(std::size(kWords))];
            case 1: {
                std::string list = "(@";
                const int entries = pick(4) + 1;
                KQ_GCC_STRING_RESTRICT_BEGIN
                for (int i = 0; i < entries; ++i) list += (i ? "," : "") + std::to_string(pick(20));
                KQ_GCC_STRING_RESTRICT_END
                return list + ")";
            }
            case 2:
                return block();
            default:
                return number();
        }
    }

    // One to three program message units, joined at random by ; or ;: so that both relative and
    // root headers occur. Each unit gets zero to four parameters, the first after a space and the
    // rest after commas. One message in four also ends in NL; the rest rely on END alone.
    std::string message() {
        std::string text;
        const int units = pick(3) + 1;
        for (int u = 0; u < units; ++u) {
            if (u > 0) text += pick(2) ? ";:" : ";";
            text += kHeaders[pick(std::size(kHeaders))];
            const int parameters = pick(5);
            KQ_GCC_STRING_RESTRICT_BEGIN
            for (int p = 0; p < parameters; ++p) text += (p == 0 ? " " : ",") + parameter();
            KQ_GCC_STRING_RESTRICT_END
        }
        if (pick(4) == 0) text += "\n";
        return text;
    }

private:
    std::mt19937 random_;
};

class KqModuleFuzz : public ModuleTest {};

TEST_F(KqModuleFuzz, RandomCommandSequencesLeaveAWorkingModule) {
    Fuzzer fuzzer(20240611);
    // Turns calibration security off first, so random CAL writes reach their handlers instead of
    // all stopping at -203.
    send("CAL:SEC:STAT 0,#16KQ7120");
    for (int i = 0; i < 4000; ++i) {
        const std::string message = fuzzer.message();
        // Sometimes split the message, sometimes leave a reply unread.
        const std::size_t cut = static_cast<std::size_t>(fuzzer.pick(static_cast<int>(message.size()) + 1));
        // The cut runs from 0 to the full size, so either half may be empty. The first half goes
        // without END and the second with it, so the module must join a message split anywhere,
        // even inside a header or a block.
        module().writeMessage(std::string_view(message).substr(0, cut), false);
        module().writeMessage(std::string_view(message).substr(cut), true);
        // Replies are drained two times in three. Otherwise the next message meets an unread reply
        // and must discard it.
        if (fuzzer.pick(3) != 0) bus().readAll();
        if (fuzzer.pick(50) == 0) module().deviceClear();
    }
    bus().readAll();
    EXPECT_EQ(query("*IDN?"), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
    // Programmed levels must stay within a range's limits. The upper bound is strict because the
    // top code sits one step below +20 V (19.9993896484375).
    for (int channel = 1; channel <= module().channelCount(); ++channel) {
        const double volts = module().programmedVoltage(channel);
        EXPECT_GE(volts, -20.0);
        EXPECT_LT(volts, 20.0);
    }
    EXPECT_LE(module().waveformMemoryUsed(), kWaveformMemoryPoints);
    EXPECT_LE(module().fifoFill(), kFifoDepthWords);
}

TEST_F(KqModuleFuzz, RandomRegisterTrafficLeaveAWorkingModule) {
    Fuzzer fuzzer(77);
    std::vector<std::uint16_t> words(2048);
    for (int i = 0; i < 3000; ++i) {
        // Offsets 0 to 0x43. Half the operations are block writes of up to 2047 words, with a
        // random flag. The buffer is reused, so only its first count words are fresh each time.
        const auto offset = static_cast<std::uint16_t>(fuzzer.pick(0x44));
        switch (fuzzer.pick(4)) {
            case 0:
                module().readRegister(offset);
                break;
            case 1:
                module().writeRegister(offset, static_cast<std::uint16_t>(fuzzer.pick(65536)));
                break;
            default: {
                const std::size_t count =
                    static_cast<std::size_t>(fuzzer.pick(static_cast<int>(words.size())));
                for (std::size_t w = 0; w < count; ++w)
                    words[w] = static_cast<std::uint16_t>(fuzzer.pick(65536));
                module().writeRegisterBlock(offset, words.data(), count, fuzzer.pick(2) == 0);
            }
        }
    }
    // A block write from a null buffer reports 0 words, even when it asks for 5.
    EXPECT_EQ(module().writeRegisterBlock(0x26, nullptr, 5, false), 0u);
    EXPECT_EQ(query("*IDN?"), "Harlowfen Instruments,KQ7120,0,A.02.05\n");
    EXPECT_LE(module().waveformMemoryUsed(), kWaveformMemoryPoints);
}

}  // namespace
}  // namespace kqsim::testing
