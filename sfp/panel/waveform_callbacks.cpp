/*
 * Gathers the handlers of the FIFO, segment, sequence and arbitrary-waveform panels and of the
 * setup menu into one table of names and functions. MenuCallback wraps a menu entry's handler and
 * ControlCallback a control's, so each entry keeps the signature of its kind.
 */
#include "waveform_callbacks.h"

#include <array>

#include "arb_run_panel.h"
#include "arb_segment_panel.h"
#include "arb_sequence_panel.h"
#include "arb_setup_menu.h"
#include "fifo_panel.h"

std::span<const UiCallback> waveformPanelCallbacks() {
    // Static, so the array is built once and the returned span stays valid for the whole run.
    // std::to_array sizes it from the entries, so a new callback needs only a new line here. Each
    // name is the name of the function it is paired with.
    static const auto callbacks = std::to_array<UiCallback>({
        {"LoadFifoPanel", MenuCallback{LoadFifoPanel}},
        {"FifoCheckBox", ControlCallback{FifoCheckBox}},
        {"selectChNext", ControlCallback{selectChNext}},
        {"GetFifoWave", ControlCallback{GetFifoWave}},
        {"FifoAdd", ControlCallback{FifoAdd}},
        {"FifoRemove", ControlCallback{FifoRemove}},
        {"fifoDataFmt", ControlCallback{fifoDataFmt}},
        {"fifoOperation", ControlCallback{fifoOperation}},
        {"ExitFifo", ControlCallback{ExitFifo}},
        {"arbDefineSegment", MenuCallback{arbDefineSegment}},
        {"SegMgtCheckBox", ControlCallback{SegMgtCheckBox}},
        {"ApplyScanArb", ControlCallback{ApplyScanArb}},
        {"ChgSegNbr", ControlCallback{ChgSegNbr}},
        {"GetWaveformFile", ControlCallback{GetWaveformFile}},
        {"SegEntrySelect", ControlCallback{SegEntrySelect}},
        {"SegMgtAdd", ControlCallback{SegMgtAdd}},
        {"SegMgtRemove", ControlCallback{SegMgtRemove}},
        {"defSegNext", ControlCallback{defSegNext}},
        {"ExitSegMgt", ControlCallback{ExitSegMgt}},
        {"arbSeqPanel", MenuCallback{arbSeqPanel}},
        {"seqAdd", ControlCallback{seqAdd}},
        {"seqRemove", ControlCallback{seqRemove}},
        {"seqSetParms", ControlCallback{seqSetParms}},
        {"seqListSelect", ControlCallback{seqListSelect}},
        {"seqExit", ControlCallback{seqExit}},
        {"arbPanel", MenuCallback{arbPanel}},
        {"loadArb", ControlCallback{loadArb}},
        {"arbOperation", ControlCallback{arbOperation}},
        {"arbDataFmt", ControlCallback{arbDataFmt}},
        {"SetMarkerParms", ControlCallback{SetMarkerParms}},
        {"queryData", ControlCallback{queryData}},
        {"arbPanelExit", ControlCallback{arbPanelExit}},
        {"mnuSaveArbSetup", MenuCallback{mnuSaveArbSetup}},
        {"mnuOpenArbSetup", MenuCallback{mnuOpenArbSetup}},
    });
    return callbacks;
}
