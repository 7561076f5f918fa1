/*
 * A dialog that streams waveform files to the module's FIFO. The operator ticks channels, presses
 * Next to list them, then attaches one file per channel; FifoAdd checks each file's contents and
 * length where it is added. The Run switch calls PrepareFifo, which puts the module into FIFO scan
 * mode for the ticked channels, reads their files and requires equal lengths. stream then
 * interleaves the channels into one period, repeats it in blocks sized by planFifoStream and
 * writes them, starting the FIFO after the first write. Between writes it services the operator's
 * events, so switching Run off or closing the dialog sets stopRequested and ends the loop. All of
 * this state lives in the single FifoState returned by fifo().
 */
#include "fifo_panel.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "dialog_lifecycle.h"
#include "driver_status.h"
#include "front_panel_state.h"
#include "instrument_controls.h"
#include "menu_groups.h"
#include "panel_layout.h"
#include "user_interface.h"
#include "waveform_reading.h"

namespace {

constexpr const char* kFifoPanelForm = "fifo_panel.ui";
constexpr const char* kFifoMenuEntry = "FifoMenuEntry";
constexpr std::array<const char*, 16> kFifoChannelCheck = {
    "FifoChannelCheck1",  "FifoChannelCheck2",  "FifoChannelCheck3",  "FifoChannelCheck4",
    "FifoChannelCheck5",  "FifoChannelCheck6",  "FifoChannelCheck7",  "FifoChannelCheck8",
    "FifoChannelCheck9",  "FifoChannelCheck10", "FifoChannelCheck11", "FifoChannelCheck12",
    "FifoChannelCheck13", "FifoChannelCheck14", "FifoChannelCheck15", "FifoChannelCheck16",
};
constexpr const char* kNextButton = "FifoNextButton";
constexpr const char* kChannelSelector = "FifoChannelSelector";
constexpr const char* kFileButton = "FifoFileButton";
constexpr const char* kPathBox = "FifoPathBox";
constexpr const char* kAddButton = "FifoAddButton";
constexpr const char* kRemoveButton = "FifoRemoveButton";
constexpr const char* kFileList = "FifoFileList";
constexpr const char* kPreviewGraph = "FifoPreviewGraph";
constexpr const char* kDataFormatSelector = "FifoDataFormatSelector";
constexpr const char* kPeriodsField = "FifoPeriodsField";
constexpr const char* kProgressBar = "FifoProgressBar";
constexpr const char* kRunSwitch = "FifoRunSwitch";
constexpr const char* kCloseButton = "FifoCloseButton";

constexpr int kChannels = 16;
constexpr std::int32_t kFileBytes = 2000;  // 1000 samples per channel
// Each sample is a 16-bit word, so 2000 bytes make 1000 samples per channel.
constexpr std::size_t kChannelSamples = kFileBytes / 2;
constexpr const char* kFileUse = "a FIFO channel";

// enabled mirrors a channel check box as an int, as GetCtrlVal fills it. samples starts as 1000
// zero words and receives the codes read from path.
struct FifoChannel {
    int enabled = 0;
    std::string path;
    std::vector<ViUInt16> samples = std::vector<ViUInt16>(kChannelSamples);
};

// panel is 0 while the dialog is closed. streaming stops a second Run from starting a nested
// stream. stopRequested is set by the Run switch turning off or by ExitFifo, and it is checked
// before each write.
struct FifoState {
    int panel = 0;
    std::array<FifoChannel, kChannels> channels{};
    std::vector<ViInt16> channelList;  // enabled channels, ascending
    int samplesPerChannel = 0;         // of the last file read
    bool streaming = false;
    bool stopRequested = false;
};

// Created on first use and kept for the program's life, so the pointers BuildFifoPeriod takes into
// channels stay valid.
FifoState& fifo() {
    static FifoState state;
    return state;
}

// Value-initialising the array gives each channel its default members back: not enabled, no path,
// and 1000 zero samples.
void InitializeFifoDefinitions() { fifo().channels = {}; }

// The controls an operator may not touch while the stream runs: everything but the Run switch.
std::vector<const char*> streamLockedControls() {
    // The Run switch is left out so the operator can still stop a running stream.
    std::vector<const char*> controls(kFifoChannelCheck.begin(), kFifoChannelCheck.end());
    for (const char* control : {kNextButton, kChannelSelector, kFileButton, kPathBox, kAddButton,
                                kRemoveButton, kFileList, kDataFormatSelector, kPeriodsField, kCloseButton})
        controls.push_back(control);
    return controls;
}

// Returns false after reporting the problem; the caller then turns the Run switch back off.
[[nodiscard]] bool PrepareFifo() {
    FifoState& state = fifo();
    const ViSession instr = frontPanel().instrHandle;
    // Leaving the previous mode is best effort: entering FIFO mode below is what is checked.
    kq7120_setupScanMode(instr, kq7120_SCAN_MODE_ALL_OFF, nullptr, 0);
    kq7120_configTriggerParams(instr, kq7120_TRIG_SRC_NONE, kq7120_SLOPE_POSITIVE);

    state.channelList.clear();
    // Channel numbers are 1-based: check box index 2 becomes channel 3.
    for (int i = 0; i < kChannels; ++i)
        if (state.channels[static_cast<std::size_t>(i)].enabled != 0)
            state.channelList.push_back(static_cast<ViInt16>(i + 1));
    if (const ViStatus status = kq7120_setupScanMode(instr, kq7120_SCAN_MODE_FIFO, state.channelList.data(),
                                                     static_cast<ViInt16>(state.channelList.size()));
        reportedFailure(status, ModuleErrorOr{"Failed entering FIFO mode"})) {
        return false;
    }
    std::vector<int> lengths;
    for (const ViInt16 channel : state.channelList) {
        FifoChannel& record = state.channels[static_cast<std::size_t>(channel - 1)];
        // A negative count means the reader failed and has already shown its own message through
        // MessagePopup.
        const int samples = readWaveformCodes(record.path, kFileBytes, &record.samples, MessagePopup);
        if (samples < 0) return false;
        if (samples == 0) {
            MessagePopup("ERROR", (record.path + " holds no samples.").c_str());
            return false;
        }
        lengths.push_back(samples);
    }
    // One period takes sample k of every channel: channels of different lengths would play samples
    // that are in no file.
    if (std::adjacent_find(lengths.begin(), lengths.end(), std::not_equal_to<>()) != lengths.end()) {
        std::string message = "The channels' files differ in length:";
        for (std::size_t i = 0; i < lengths.size(); ++i)
            message += std::string(i == 0 ? " " : ", ") + "channel " + std::to_string(state.channelList[i]) +
                       " " + state.channels[static_cast<std::size_t>(state.channelList[i] - 1)].path +
                       " has " + std::to_string(lengths[i]) + " samples";
        message += ". Every channel of a FIFO stream plays a file of one length; nothing was sent.";
        MessagePopup("ERROR", message.c_str());
        return false;
    }
    // With no channel ticked the length is 0, BuildFifoPeriod returns an empty period, and stream
    // reports that there is nothing to send.
    state.samplesPerChannel = lengths.empty() ? 0 : lengths.front();
    return true;
}

std::vector<ViUInt16> BuildFifoPeriod() {
    FifoState& state = fifo();
    // Pointers into the static state, in channelList order, which sets the order of the words
    // within each period.
    std::vector<const std::vector<ViUInt16>*> channels;
    for (const ViInt16 channel : state.channelList)
        channels.push_back(&state.channels[static_cast<std::size_t>(channel - 1)].samples);
    return interleavePeriod(channels, static_cast<std::size_t>(state.samplesPerChannel));
}

// Lets the operator's Run switch through while the stream runs, and draws the progress.
void serviceOperator(long long sent, long long total) {
    // Reads the panel handle each time, since the state may change while a user event is being
    // handled.
    const int panel = fifo().panel;
    SetProgress(panel, kProgressBar, sent, total);
    ProcessDrawEvents();
    int eventPanel = 0;
    std::string control;
    // Taking the pending user event gives the Run switch's callback a chance to run mid-stream;
    // that is the only way stopRequested changes during the write loops.
    GetUserEvent(0, &eventPanel, &control);
}

void stream() {
    FifoState& state = fifo();
    const ViSession instr = frontPanel().instrHandle;
    const int panel = state.panel;
    int periods = 0;
    // The number of whole periods to play, as typed in the Periods field.
    GetCtrlVal(panel, kPeriodsField, &periods);
    const std::vector<ViUInt16> period = BuildFifoPeriod();
    if (period.empty()) {
        MessagePopup("ERROR", "No waveform samples to stream.");
        SetCtrlVal(panel, kRunSwitch, 0);
        return;
    }
    const auto periodWords = static_cast<std::int32_t>(period.size());
    const FifoStreamPlan plan = planFifoStream(periodWords, periods);
    std::vector<ViUInt16> block;
    // The block holds periodsPerBlock copies of the period back to back, so each full write sends
    // whole periods only.
    block.reserve(static_cast<std::size_t>(periodWords * plan.periodsPerBlock));
    for (std::int64_t i = 0; i < plan.periodsPerBlock; ++i)
        block.insert(block.end(), period.begin(), period.end());

    // For example, 10 periods of 2 channels × 1000 samples give 10 × 2000 = 20000 words.
    const long long total = static_cast<long long>(periods) * periodWords;
    long long sent = 0;
    bool started = false;
    // Cleared so that a stop from an earlier run does not end this one before its first write.
    state.stopRequested = false;
    for (const char* control : streamLockedControls()) SetCtrlAttribute(panel, control, UI_ATTR_DIMMED, 1);
    SetProgress(panel, kProgressBar, 0, total);

    // A write or the start that fails ends the stream: what follows would be reported as sent.
    ViStatus failure = VI_SUCCESS;
    const char* failedStep = nullptr;
    // Adds to sent only after a write succeeds. It issues INITIATE once, after the first write, so
    // the FIFO already holds data when it starts. Any failure is recorded and stops both loops.
    const auto send = [&](const std::vector<ViUInt16>& words) {
        if (const ViStatus status =
                kq7120_loadFIFO_Data(instr, words.data(), static_cast<ViInt32>(words.size()));
            status < VI_SUCCESS) {
            failure = status;
            failedStep = "Failed writing to the FIFO";
            return;
        }
        sent += static_cast<long long>(words.size());
        if (!started) {
            started = true;
            if (const ViStatus status = kq7120_commandFifo(instr, kq7120_INITIATE); status < VI_SUCCESS) {
                failure = status;
                failedStep = "Failed starting the FIFO";
                return;
            }
        }
        serviceOperator(sent, total);
    };
    // Full blocks go first, then the leftover periods one at a time. Both loops check for a stop
    // request and an earlier failure before each write.
    for (std::int64_t i = 0; i < plan.blocks && !state.stopRequested && failedStep == nullptr; ++i)
        send(block);
    for (std::int64_t i = 0; i < plan.singles && !state.stopRequested && failedStep == nullptr; ++i)
        send(period);

    // Closing the window during the stream discards the panel, so the controls are restored only
    // if it is still loaded.
    if (IsPanelLoaded(panel) == 1) {
        for (const char* control : streamLockedControls())
            SetCtrlAttribute(panel, control, UI_ATTR_DIMMED, 0);
        // Channels 9-16 of a KQ7110 stay dimmed, as the panel opened.
        if (frontPanel().modelNumber == kq7120_KQ7110)
            for (int i = 8; i < kChannels; ++i)
                SetCtrlAttribute(panel, kFifoChannelCheck[static_cast<std::size_t>(i)], UI_ATTR_DIMMED, 1);
    }

    if (failedStep != nullptr) {
        if (IsPanelLoaded(panel) == 1) SetCtrlVal(panel, kRunSwitch, 0);
        const std::string message = std::string(failedStep) + " after " + std::to_string(sent) + " of " +
                                    std::to_string(total) + " words.";
        // The failure is reported with how far the stream got; the return value is not needed
        // because the stream already ends here.
        static_cast<void>(reportedFailure(failure, ModuleErrorOr{message.c_str()}));
        return;
    }
    ViUInt16 status = 0;
    // The status is read only after a run with no failed write, and an underrun is reported on top
    // of the closing message below.
    if (kq7120_GetFifoStatus(instr, &status) != VI_SUCCESS)
        MessagePopup("ERROR", "Failed fetching FIFO status.");
    else if ((status & kq7120_FIFO_UNDERRUN) != 0)
        MessagePopup("ERROR", "A FIFO Underrun occurred.");
    // A stop that comes after the last word was sent still counts as finished.
    if (state.stopRequested && sent < total) {
        const std::string stopped =
            "Stopped loading FIFO after " + std::to_string(sent) + " of " + std::to_string(total) + " words.";
        MessagePopup("FIFO", stopped.c_str());
    } else {
        MessagePopup("FIFO", "Finished loading FIFO.");
    }
}

// The preview in volts as the module would put the chosen channel out in its data format and range.
PreviewScale previewScale(int panel) {
    PreviewScale scale;
    // Starts at the unsigned format, which is what shows if the selector cannot be read.
    int format = kq7120_FORMAT_UNSIGNED;
    GetCtrlVal(panel, kDataFormatSelector, &format);
    scale.dataFormat = static_cast<ViInt16>(format);
    int index = -1;
    int channel = 0;
    GetCtrlIndex(panel, kChannelSelector, &index);
    // A range that cannot be read leaves the preview on the widest range.
    if (index >= 0 && GetValueFromIndex(panel, kChannelSelector, index, &channel) >= 0)
        kq7120_queryVoltageRange(frontPanel().instrHandle, static_cast<ViInt16>(channel), &scale.range);
    return scale;
}

// A file of another length than the files already attached, named with the first of them.
std::string lengthConflict(int panel, const std::string& path, std::int64_t samples) {
    int count = 0;
    GetNumListItems(panel, kFileList, &count);
    for (int i = 0; i < count; ++i) {
        int channel = 0;
        GetValueFromIndex(panel, kFileList, i, &channel);
        if (channel < 1 || channel > kChannels) continue;
        const std::string& attached = fifo().channels[static_cast<std::size_t>(channel - 1)].path;
        const WaveformFileCheck other =
            checkWaveformFile(attached, static_cast<std::int64_t>(kChannelSamples), kFileUse);
        if (other.problem.empty() && other.samples != samples)
            return path + " holds " + std::to_string(samples) + " samples, " + attached + " of channel " +
                   std::to_string(channel) + " holds " + std::to_string(other.samples) +
                   ": every channel of a FIFO stream plays a file of one length.";
    }
    return {};
}

// Returns -1 when nothing is selected, otherwise the result of GetValueFromIndex, whose negative
// values mean failure.
int selectedListValue(int panel, const char* control, int* value) {
    int index = -1;
    GetCtrlIndex(panel, control, &index);
    if (index < 0) return -1;
    return GetValueFromIndex(panel, control, index, value);
}

}  // namespace

// periodsPerBlock is how many whole periods fit in kFifoBlockWords. If that quotient is 4, then 10
// periods give blocks 2 and singles 2 (4 × 2 + 2 = 10), while 3 periods give one block of 3.
FifoStreamPlan planFifoStream(std::int32_t periodWords, std::int64_t periods) {
    FifoStreamPlan plan;
    plan.periodsPerBlock = kFifoBlockWords / periodWords;
    if (plan.periodsPerBlock > periods) {
        plan.periodsPerBlock = periods;
        plan.blocks = 1;
        return plan;
    }
    plan.blocks = periods / plan.periodsPerBlock;
    plan.singles = periods % plan.periodsPerBlock;
    return plan;
}

// Orders the words sample by sample: channels A and B with 3 samples give A0 B0 A1 B1 A2 B2. A
// channel shorter than samplesPerChannel is padded with 0.
std::vector<ViUInt16> interleavePeriod(const std::vector<const std::vector<ViUInt16>*>& channels,
                                       std::size_t samplesPerChannel) {
    std::vector<ViUInt16> period;
    period.reserve(samplesPerChannel * channels.size());
    for (std::size_t k = 0; k < samplesPerChannel; ++k)
        for (const std::vector<ViUInt16>* samples : channels)
            period.push_back(k < samples->size() ? (*samples)[k] : 0);
    return period;
}

// Each open starts from no channels and no files. The Next, selector, file, Add, Remove and Run
// controls stay dimmed until the earlier steps enable them, and both menu entries are dimmed while
// the dialog is up.
void LoadFifoPanel(int, const char*, int menuPanel) {
    InitializeFifoDefinitions();
    const int panel = loadDialog(menuPanel, kFifoPanelForm, kCloseButton, "Error loading FIFO Panel");
    if (panel < 0) return;
    FrontPanelState& state = frontPanel();
    fifo().panel = panel;
    dimMainPanel(1);
    if (state.modelNumber == kq7120_KQ7110)
        for (int i = 8; i < kChannels; ++i)
            SetCtrlAttribute(panel, kFifoChannelCheck[static_cast<std::size_t>(i)], UI_ATTR_DIMMED, 1);
    for (const char* control :
         {kNextButton, kChannelSelector, kFileButton, kAddButton, kRemoveButton, kRunSwitch})
        SetCtrlAttribute(panel, control, UI_ATTR_DIMMED, 1);
    ViInt16 format = 0;
    // A format that cannot be read shows the first choice; the operator sets it before a run.
    kq7120_queryDataFormat(state.instrHandle, &format);
    SetCtrlVal(panel, kDataFormatSelector, static_cast<int>(format));
    DisplayPanel(panel);
    SetMenuEntryDimmed(kFifoMenuEntry, 1);
    SetMenuEntryDimmed(layout::kSharedMenuEntry, 1);
}

int FifoCheckBox(int panel, const char* control, int event, int, int*) {
    if (event != UI_EVENT_VAL_CHANGED) return 0;
    FifoState& state = fifo();
    // Matches the changed check box by name to find which channel it belongs to.
    for (int i = 0; i < kChannels; ++i)
        if (std::string_view(control) == kFifoChannelCheck[static_cast<std::size_t>(i)])
            GetCtrlVal(panel, control, &state.channels[static_cast<std::size_t>(i)].enabled);
    bool any = false;
    for (const FifoChannel& channel : state.channels) any = any || channel.enabled != 0;
    // Next is enabled only while at least one channel is ticked.
    SetCtrlAttribute(panel, kNextButton, UI_ATTR_DIMMED, any ? 0 : 1);
    return 0;
}

int selectChNext(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    for (const char* control : {kChannelSelector, kFileButton, kAddButton, kRemoveButton})
        SetCtrlAttribute(panel, control, UI_ATTR_DIMMED, 0);
    FifoState& state = fifo();
    ClearListCtrl(panel, kChannelSelector);
    // Each item's value is its 1-based channel number, which FifoAdd reads back.
    for (int i = 0; i < kChannels; ++i) {
        if (state.channels[static_cast<std::size_t>(i)].enabled == 0) continue;
        const std::string label = "Channel " + std::to_string(i + 1);
        InsertListItem(panel, kChannelSelector, -1, label.c_str(), i + 1);
    }
    SetCtrlIndex(panel, kChannelSelector, 0);
    // The channel choice may have changed, so any files attached earlier are dropped along with
    // the file list.
    ClearListCtrl(panel, kFileList);
    for (FifoChannel& channel : state.channels) channel.path.clear();
    return 0;
}

int GetFifoWave(int panel, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT)
        chooseWaveformFile(panel, kPathBox, kPreviewGraph, "Select Wavefrom File", kFileBytes, kFileUse,
                           previewScale(panel));
    return 0;
}

int FifoAdd(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    int channel = 0;
    // Does nothing when no channel is selected or its value is outside 1..16.
    if (selectedListValue(panel, kChannelSelector, &channel) < 0 || channel < 1 || channel > kChannels)
        return 0;
    int count = 0;
    GetNumListItems(panel, kFileList, &count);
    for (int i = 0; i < count; ++i) {
        int value = 0;
        GetValueFromIndex(panel, kFileList, i, &value);
        // A channel can have one file only; it has to be removed before another file is attached.
        if (value == channel) {
            MessagePopup("ERROR", "Attempt to add existing channel!  Remove first.");
            return 0;
        }
    }
    std::string path;
    GetCtrlVal(panel, kPathBox, &path);
    // Keeps only the first line of the path box, cut to kWaveformPathMax + 1 characters.
    path = path.substr(0, path.find('\n'));
    FifoChannel& record = fifo().channels[static_cast<std::size_t>(channel - 1)];
    record.path = path.substr(0, kWaveformPathMax + 1);
    if (path.empty()) {
        MessagePopup("ERROR", "Invalid Pathname selected.");
        return 0;
    }
    // The file is checked where it is chosen, not when the stream starts.
    const WaveformFileCheck check =
        checkWaveformFile(record.path, static_cast<std::int64_t>(kChannelSamples), kFileUse);
    std::string problem =
        check.problem.empty() ? lengthConflict(panel, record.path, check.samples) : check.problem;
    if (!problem.empty()) {
        // A rejected file leaves the channel with no path, so PrepareFifo never reads it.
        record.path.clear();
        MessagePopup("ERROR", problem.c_str());
        return 0;
    }
    int selected = -1;
    GetCtrlIndex(panel, kFileList, &selected);
    // Inserts after the selected item; an empty list or no selection (-1 + 1) puts it first.
    const int position = count == 0 ? 0 : selected + 1;
    const std::string label = std::to_string(channel) + "     " + record.path;
    InsertListItem(panel, kFileList, position, label.c_str(), channel);
    SetCtrlIndex(panel, kFileList, position);
    SetActiveCtrl(panel, kFileList);
    // Run becomes available once at least one file is attached.
    SetCtrlAttribute(panel, kRunSwitch, UI_ATTR_DIMMED, 0);
    return 0;
}

int FifoRemove(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    int count = 0;
    GetNumListItems(panel, kFileList, &count);
    int selected = -1;
    GetCtrlIndex(panel, kFileList, &selected);
    if (count == 0 || selected < 0) return 0;
    int channel = 0;
    GetValueFromIndex(panel, kFileList, selected, &channel);
    DeleteListItem(panel, kFileList, selected, 1);
    if (channel >= 1 && channel <= kChannels)
        fifo().channels[static_cast<std::size_t>(channel - 1)].path.clear();
    SetActiveCtrl(panel, kFileList);
    // A count of 1 means the list has just become empty, so Run is dimmed again.
    if (count == 1) SetCtrlAttribute(panel, kRunSwitch, UI_ATTR_DIMMED, 1);
    return 0;
}

int fifoDataFmt(int panel, const char* control, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    int format = 0;
    GetCtrlVal(panel, control, &format);
    // A format the module refuses shows in the run that follows; the selector follows the operator.
    kq7120_setupDataFormat(frontPanel().instrHandle, static_cast<ViInt16>(format));
    return 0;
}

int fifoOperation(int panel, const char* control, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    FifoState& state = fifo();
    int on = 0;
    GetCtrlVal(panel, control, &on);
    // Switching off ends the running stream: stream sees stopRequested at its next write, since
    // this callback runs from serviceOperator.
    if (on == 0) {
        // The stream ends on the operator's word whether or not the module takes the abort.
        kq7120_commandFifo(frontPanel().instrHandle, kq7120_ABORT);
        state.stopRequested = true;
        return 0;
    }
    // Switched on again while a stream runs: that stream goes on.
    if (state.streaming) return 0;
    if (!PrepareFifo()) {
        SetCtrlVal(panel, control, 0);  // nothing runs, so the switch does not say it does
        return 0;
    }
    // stream runs inside this callback and handles events while it writes; the flag turns a second
    // switch-on into a no-op until the stream returns.
    state.streaming = true;
    stream();
    state.streaming = false;
    return 0;
}

int ExitFifo(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    FrontPanelState& state = frontPanel();
    // Closing always gives the module back in its plain mode: each step is tried whatever the one before did.
    kq7120_commandFifo(state.instrHandle, kq7120_ABORT);
    kq7120_setupScanMode(state.instrHandle, kq7120_SCAN_MODE_ALL_OFF, nullptr, 0);
    // A close box used while a stream runs ends the stream too.
    fifo().stopRequested = true;
    dismissDialog(panel);
    fifo().panel = 0;
    SetMenuEntryDimmed(kFifoMenuEntry, 0);
    SetMenuEntryDimmed(layout::kSharedMenuEntry, 0);
    // Reads the module's settings back so the main panel reflects the state the dialog left.
    ReadBackAfterChange();
    return 0;
}

// Checks that the panel is still loaded, not just that a handle is stored, so a discarded panel
// reports 0.
int fifoPanel() { return IsPanelLoaded(fifo().panel) == 1 ? fifo().panel : 0; }
