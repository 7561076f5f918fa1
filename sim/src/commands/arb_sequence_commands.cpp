// The ARB sequence: its length, the segment of each step and each step's start, advance, dwell and
// marker ([SOURce]:SEQuence, [SOURce]:MARKer:TRIGger).
#include "commands/arguments.h"
#include "commands/subsystems.h"
#include "scpi/error_queue.h"
#include "scpi/number_text.h"

namespace kqsim::commands {
namespace {

namespace err = scpi::err;
using scpi::formatInteger;

// Start settings with the words SEQ:STAR accepts and answers; the set and the query share this one
// table, so a new setting needs only a row here.
constexpr WordEntry<SequenceStart> kSequenceStartWords[] = {
    {"TRIGger", SequenceStart::Trigger, "TRIG"},
    {"AUTO", SequenceStart::Auto, "AUTO"},
};

constexpr WordEntry<SequenceAdvance> kSequenceAdvanceWords[] = {
    {"SYNC", SequenceAdvance::Sync, "SYNC"},
    {"ASYNC", SequenceAdvance::Async, "ASYNC"},
};

void setSequenceLength(ModuleCore& core, Call& call) {
    // The length is limited by kLimits.sequenceLength. A bad number stops before arbChangeAllowed
    // is asked, so only one error is reported, and neither failure changes the sequence.
    const auto length = call.integer(0, kLimits.sequenceLength);
    if (!length || !succeeded(call, core.arbChangeAllowed())) return;
    core.arb().setSequenceLength(static_cast<std::size_t>(*length));
}

void querySequenceLength(ModuleCore& core, Call& call) {
    // A limit request is answered from kLimits.sequenceLength. Otherwise the reply is the current
    // number of steps, given only when formTakes(call, 0) holds.
    if (answeredLimit(call, kLimits.sequenceLength, formatWhole)) return;
    if (formTakes(call, 0)) call.reply(formatInteger(static_cast<long long>(core.arb().sequence().size())));
}

// SEQ:LIST (@3,0,7): step i plays the i-th segment of the list.
void setSequenceList(ModuleCore& core, Call& call) {
    // Each listed number is checked against kLimits.segment. The count is checked against
    // kSequenceSteps only after the change is allowed, so a list one entry too long fails with
    // tooMuchData and leaves the sequence as it was.
    const auto segments = call.channelList(0, kLimits.segment);
    if (!segments || !succeeded(call, core.arbChangeAllowed())) return;
    if (segments->size() > static_cast<std::size_t>(kSequenceSteps)) return call.fail(err::tooMuchData);
    core.arb().setSequence(*segments);
}

void querySequenceList(ModuleCore& core, Call& call) {
    const auto step = stepArgument(call, 0);
    if (!step) return;
    const auto& sequence = core.arb().sequence();
    // Steps past the current length are refused even when they are below kSequenceSteps. With a
    // three-step sequence, steps 0 to 2 answer their segment and step 3 fails with dataOutOfRange.
    if (static_cast<std::size_t>(*step) >= sequence.size()) return call.fail(err::dataOutOfRange);
    call.reply(formatInteger(sequence[static_cast<std::size_t>(*step)]));
}

void setSequenceStart(ModuleCore& core, Call& call) {
    const auto start = chooseWord(call, 0, kSequenceStartWords);
    // Both parameters are parsed before either is tested, so each can report its own error. Unlike
    // LENGth and LIST, the per-step setters here ask no arbChangeAllowed.
    const auto steps = stepsArgument(call, 1);
    if (!start || !steps) return;
    // Every listed step gets the same start word through changeStep; the other steps keep theirs.
    for (int step : *steps) core.arb().changeStep(step).start = *start;
}

void querySequenceStart(ModuleCore& core, Call& call) {
    if (const auto step = stepArgument(call, 0)) {
        // The reply is the table's word for the step's stored start setting.
        call.reply(replyWord(kSequenceStartWords, core.arb().step(*step).start));
    }
}

void setSequenceAdvance(ModuleCore& core, Call& call) {
    const auto advance = chooseWord(call, 0, kSequenceAdvanceWords);
    const auto steps = stepsArgument(call, 1);
    if (!advance || !steps) return;
    for (int step : *steps) core.arb().changeStep(step).advance = *advance;
}

void querySequenceAdvance(ModuleCore& core, Call& call) {
    if (const auto step = stepArgument(call, 0)) {
        call.reply(replyWord(kSequenceAdvanceWords, core.arb().step(*step).advance));
    }
}

void setSequenceDwell(ModuleCore& core, Call& call) {
    // The dwell value is limited by kLimits.dwell and is stored unchanged on every listed step.
    const auto dwell = call.integer(0, kLimits.dwell);
    const auto steps = stepsArgument(call, 1);
    if (!dwell || !steps) return;
    for (int step : *steps) core.arb().changeStep(step).dwell = *dwell;
}

void querySequenceDwell(ModuleCore& core, Call& call) {
    // A limit request is answered from kLimits.dwell, before any step number is read.
    if (answeredLimit(call, kLimits.dwell, formatWhole)) return;
    if (const auto step = stepArgument(call, 0)) call.reply(formatInteger(core.arb().step(*step).dwell));
}

void setSequenceMarker(ModuleCore& core, Call& call) {
    const auto marker = call.boolean(0);
    const auto steps = stepsArgument(call, 1);
    if (!marker || !steps) return;
    for (int step : *steps) core.arb().changeStep(step).marker = *marker;
}

void querySequenceMarker(ModuleCore& core, Call& call) {
    // The marker is answered as "1" or "0", whichever word set it.
    if (const auto step = stepArgument(call, 0)) call.reply(core.arb().step(*step).marker ? "1" : "0");
}

}  // namespace

std::vector<scpi::Command> arbSequenceCommands(ModuleCore& core) {
    const RowMaker row(core);
    // LENGth? takes zero or one parameter so that a limit request fits. MARKer:TRIGger sits under
    // a different header but sets the same per-step marker flag.
    return {
        row("[SOURce]:SEQuence:LENGth", takes(1), setSequenceLength),
        row("[SOURce]:SEQuence:LENGth?", takes(0, 1), querySequenceLength),
        row("[SOURce]:SEQuence:LIST", takes(1), setSequenceList),
        row("[SOURce]:SEQuence:LIST?", takes(1), querySequenceList),
        row("[SOURce]:SEQuence:STARt", takes(2), setSequenceStart),
        row("[SOURce]:SEQuence:STARt?", takes(1), querySequenceStart),
        row("[SOURce]:SEQuence:ADVance", takes(2), setSequenceAdvance),
        row("[SOURce]:SEQuence:ADVance?", takes(1), querySequenceAdvance),
        row("[SOURce]:SEQuence:DWELl", takes(2), setSequenceDwell),
        row("[SOURce]:SEQuence:DWELl?", takes(1), querySequenceDwell),
        row("[SOURce]:MARKer:TRIGger", takes(2), setSequenceMarker),
        row("[SOURce]:MARKer:TRIGger?", takes(1), querySequenceMarker),
    };
}

}  // namespace kqsim::commands
