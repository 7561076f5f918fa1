/*
 * Edits, in working buffers, either one memory array of per-channel voltages or one channel's scan
 * list, and sends them to the module when the operator applies. Opening the dialog reads memory
 * array 1 and each channel's voltage limits. The view switch then reloads whichever view is shown,
 * and the field callbacks move values between the fields and the buffers without touching the
 * module. Apply checks every value against its channel's limits before any call, then runs the
 * driver calls under a wait message, stopping at the first failure and reading back what the
 * module took. All helpers work on the one panel handle kept in dacScanPanel, so it must be set
 * before any of them runs; it is 0 once the dialog is dismissed.
 */
#include "dac_memory_scan_dialog.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "decimal_text.h"
#include "dialog_lifecycle.h"
#include "driver_status.h"
#include "front_panel_state.h"
#include "instrument_controls.h"
#include "menu_groups.h"
#include "please_wait_panel.h"
#include "user_interface.h"
#include "visa_attribute.h"
#include "voltage_file.h"
#include "voltage_limits.h"

namespace dsl = dac_scan_layout;

namespace {

// The working copy, the plot and both transfers of a scan list all use this length, so a list
// always moves whole.
constexpr int kScanListLength = kq7120_VOLTAGE_LIST_MAX;
// The two scan-list transfers of Apply move 512 values each way and need more than the usual
// I/O timeout.
constexpr ViAttrState kScanListTimeoutMs = 10000;

// Handle of the loaded dialog, 0 while it is closed; every helper below reads it rather than
// taking a panel argument.
int dacScanPanel = 0;
// Working copy of the memory array at the memory index field, one voltage per channel. Only the
// first channelCount entries are checked, shown and exported.
std::array<ViReal32, kChannelControlCount> memoryArrayBuffer{};
// Working copy of the scan view channel's list; field edits and imports change only this until
// Apply sends it.
std::array<ViReal32, kScanListLength> scanListBuffer{};
// Each channel's limits in the output range the module has it in, read when the dialog opens (the
// ranges cannot change while it is up).
std::array<VoltageLimits, kChannelControlCount> channelLimits{};
// The scan view channel's mode as the module has it: Apply sends a mode only when the operator
// chose another.
ViInt16 moduleScanMode = kq7120_SCAN_MODE_OFF;

// These controls are dimmed together when the view switch goes to the other view. The scan limit
// field is not among them: it is dimmed on its own, by mode.
constexpr const char* kMemoryControls[] = {dsl::kMemoryChannelField, dsl::kMemoryVoltageField,
                                           dsl::kMemoryIndexField};
constexpr const char* kScanControls[] = {dsl::kScanChannelField, dsl::kScanModeSelector, dsl::kScanIndexField,
                                         dsl::kScanVoltageField, dsl::kScanPlot};

// Returns 0 unless GetCtrlVal writes the value.
int intField(const char* control) {
    int value = 0;
    GetCtrlVal(dacScanPanel, control, &value);
    return value;
}

double doubleField(const char* control) {
    double value = 0.0;
    GetCtrlVal(dacScanPanel, control, &value);
    return value;
}

// Field values used as buffer positions, kept within the buffers whatever the fields hold.
int channelField(const char* control) {
    // Example: with 8 channels a field holding 0 gives 1 and one holding 12 gives 8, so channel -
    // 1 stays below channelCount.
    return std::clamp(intField(control), 1, static_cast<int>(frontPanel().channelCount));
}

int indexField(const char* control) {
    return std::clamp(intField(control), kq7120_INDEX_MIN, kq7120_INDEX_MAX);
}

// Channels count from 1 and the array from 0, so channel 3 reads entry 2.
const VoltageLimits& limitsOf(int channel) { return channelLimits[static_cast<std::size_t>(channel - 1)]; }

// Fills the limits of every channel control, not just the connected ones. A channel within
// channelCount takes the range the module reports. Any other channel, or one whose query fails,
// keeps the range recorded in the front panel state.
void readChannelLimits(ViSession session) {
    const FrontPanelState& state = frontPanel();
    for (int channel = 1; channel <= kChannelControlCount; ++channel) {
        ViInt16 range = 0;
        ViInt32 known = state.channelRange[static_cast<std::size_t>(channel - 1)];
        if (channel <= state.channelCount &&
            kq7120_queryVoltageRange(session, static_cast<ViInt16>(channel), &range) >= VI_SUCCESS)
            known = range;
        channelLimits[static_cast<std::size_t>(channel - 1)] = voltageLimitsOf(known);
    }
}

// A voltage field takes what the channel can put out in its range.
void limitField(const char* field, int channel) {
    const VoltageLimits& limits = limitsOf(channel);
    // Bounds the field to the channel's limits; they are set again each time the shown channel
    // changes, through showScanVoltage or showMemoryVoltage.
    SetCtrlAttribute(dacScanPanel, field, UI_ATTR_MIN_VALUE, limits.minimum);
    SetCtrlAttribute(dacScanPanel, field, UI_ATTR_MAX_VALUE, limits.maximum);
}

template <std::size_t N>
void setDimmed(const char* const (&controls)[N], int dimmed) {
    for (const char* control : controls) SetCtrlAttribute(dacScanPanel, control, UI_ATTR_DIMMED, dimmed);
}

// The plot follows the working copy; the limit is marked while the mode uses one.
void refreshPlot() {
    // PlotValues takes doubles, so the float list is widened into a local copy first.
    std::array<double, kScanListLength> values{};
    std::copy(scanListBuffer.begin(), scanListBuffer.end(), values.begin());
    PlotValues(dacScanPanel, dsl::kScanPlot, values.data(), kScanListLength);
    // The marker sits at the limit field's value only while that field is undimmed; otherwise it
    // goes to 0, still labelled with the field's last label.
    int limitDimmed = 1;
    GetCtrlAttribute(dacScanPanel, dsl::kScanLimitField, UI_ATTR_DIMMED, &limitDimmed);
    std::string label;
    GetCtrlAttribute(dacScanPanel, dsl::kScanLimitField, UI_ATTR_LABEL_TEXT, &label);
    SetGraphMarker(dacScanPanel, dsl::kScanPlot, limitDimmed == 0 ? intField(dsl::kScanLimitField) : 0.0,
                   label.c_str());
}

void showScanVoltage() {
    limitField(dsl::kScanVoltageField, channelField(dsl::kScanChannelField));
    // The index field counts from 1, so index 1 shows scanListBuffer[0]. The bounds are those of
    // the scan channel, since every entry goes to that one channel.
    SetCtrlVal(dacScanPanel, dsl::kScanVoltageField,
               static_cast<double>(scanListBuffer[indexField(dsl::kScanIndexField) - 1]));
}

void showMemoryVoltage() {
    const int channel = channelField(dsl::kMemoryChannelField);
    // Example: channel field 2 shows memoryArrayBuffer[1] within channel 2's limits.
    limitField(dsl::kMemoryVoltageField, channel);
    SetCtrlVal(dacScanPanel, dsl::kMemoryVoltageField, static_cast<double>(memoryArrayBuffer[channel - 1]));
}

// Labels the limit field only for ON and LOOP. For other modes the label keeps what it last held,
// and refreshPlot still uses it for the marker.
void setLimitLabel(int mode) {
    if (mode == kq7120_SCAN_MODE_ON)
        SetCtrlAttribute(dacScanPanel, dsl::kScanLimitField, UI_ATTR_LABEL_TEXT, "Stop Point");
    else if (mode == kq7120_SCAN_MODE_LOOP)
        SetCtrlAttribute(dacScanPanel, dsl::kScanLimitField, UI_ATTR_LABEL_TEXT, "Wrap Point");
}

// The selector shows the module's mode. ARB and FIFO, set by the waveform panels, get an entry of
// their own while the channel is in them, so the channel keeps its mode unless the operator picks
// another.
void showMode(int mode) {
    const char* waveformMode = mode == kq7120_SCAN_MODE_ARB    ? "ARB (waveform panels)"
                               : mode == kq7120_SCAN_MODE_FIFO ? "FIFO (waveform panels)"
                                                               : nullptr;
    int count = 0;
    GetNumListItems(dacScanPanel, dsl::kScanModeSelector, &count);
    // Walks backward so that deleting an entry does not shift the ones still to be checked. Every
    // entry valued above LOOP is removed, including any waveform entry an earlier call appended.
    for (int i = count - 1; i >= 0; --i) {
        int value = 0;
        GetValueFromIndex(dacScanPanel, dsl::kScanModeSelector, i, &value);
        if (value > kq7120_SCAN_MODE_LOOP) DeleteListItem(dacScanPanel, dsl::kScanModeSelector, i, 1);
    }
    // Appended at the end with the mode itself as its value, so the selector reads ARB or FIFO
    // back and Apply sees no change of mode.
    if (waveformMode != nullptr) InsertListItem(dacScanPanel, dsl::kScanModeSelector, -1, waveformMode, mode);
    // When no entry holds the mode, SetCtrlVal fails and the index is set to -1, rather than
    // leaving the previous channel's mode selected.
    if (SetCtrlVal(dacScanPanel, dsl::kScanModeSelector, mode) < 0)
        SetCtrlIndex(dacScanPanel, dsl::kScanModeSelector, -1);
}

// Shows the channel's scan limit in the limit field. Returns false, after the pop-up, when the
// query fails; the field then keeps its previous value.
[[nodiscard]] bool queryLimit(ViInt16 channel) {
    ViInt16 limit = 0;
    if (reportedFailure(kq7120_queryScanLimit(frontPanel().instrHandle, channel, &limit),
                        ThenPopup{"ERROR", "Error querying the Scan Limit"}))
        return false;
    SetCtrlVal(dacScanPanel, dsl::kScanLimitField, static_cast<int>(limit));
    return true;
}

// Reads the memory array at the index field into the working copy, discarding unsent edits, and
// shows channel 1. A failed query keeps the previous copy and fields.
void reloadMemoryView() {
    const auto index = static_cast<ViInt16>(indexField(dsl::kMemoryIndexField));
    if (reportedFailure(kq7120_queryDACMemoryArray(frontPanel().instrHandle, index, memoryArrayBuffer.data()),
                        ThenPopup{"ERROR", "Error querying the Memory Arrays"}))
        return;
    SetCtrlVal(dacScanPanel, dsl::kMemoryChannelField, 1);
    showMemoryVoltage();
}

// Reads the scan view channel's mode, limit and list, replacing the working copy. The mode is
// stored in moduleScanMode first, so Apply compares against the module's mode even when a later
// query fails.
void reloadScanView() {
    const ViSession session = frontPanel().instrHandle;
    const auto channel = static_cast<ViInt16>(channelField(dsl::kScanChannelField));
    ViInt16 mode = 0;
    if (reportedFailure(kq7120_queryScanMode(session, channel, &mode),
                        ThenPopup{"ERROR", "Error querying the Scan Mode"}))
        return;
    moduleScanMode = mode;
    showMode(mode);
    setLimitLabel(mode);
    // Only ON and LOOP use a limit, so only they undim the field and read it. A failed limit query
    // stops before the list is read.
    if (mode == kq7120_SCAN_MODE_ON || mode == kq7120_SCAN_MODE_LOOP) {
        SetCtrlAttribute(dacScanPanel, dsl::kScanLimitField, UI_ATTR_DIMMED, 0);
        if (!queryLimit(channel)) return;
    } else {
        SetCtrlAttribute(dacScanPanel, dsl::kScanLimitField, UI_ATTR_DIMMED, 1);
    }
    if (reportedFailure(kq7120_queryScanList(session, channel, kScanListLength, 1, scanListBuffer.data()),
                        ThenPopup{"ERROR", "Error querying the Scan List"})) {
        // The plot is redrawn even when the list cannot be read, so the marker follows the limit
        // field just set; the plotted values are whatever the working copy held.
        refreshPlot();
        return;
    }
    // The index goes back to 1 after a fresh list, so the voltage field shows entry 1.
    SetCtrlVal(dacScanPanel, dsl::kScanIndexField, 1);
    showScanVoltage();
    refreshPlot();
}

bool memoryView() { return intField(dsl::kViewSwitch) == 1; }

// Raises the session's I/O timeout for one long transfer and puts the previous value back however
// the transfer ends. When the timeout cannot be read it is left alone.
class RaisedTimeout {
public:
    // raised_ records whether the old timeout was read. Only then is the timeout changed, so the
    // destructor never writes back a value it did not read.
    explicit RaisedTimeout(ViSession session) : session_(session) {
        raised_ = getVisaAttribute(session_, VI_ATTR_TMO_VALUE, &saved_) >= VI_SUCCESS;
        // A timeout that cannot be raised leaves the session's own: the query may then time out, and says so.
        if (raised_) static_cast<void>(setVisaAttribute(session_, VI_ATTR_TMO_VALUE, kScanListTimeoutMs));
    }
    ~RaisedTimeout() {
        // Restoring is best effort: a destructor has no one to report to.
        if (raised_) static_cast<void>(setVisaAttribute(session_, VI_ATTR_TMO_VALUE, saved_));
    }
    RaisedTimeout(const RaisedTimeout&) = delete;
    RaisedTimeout& operator=(const RaisedTimeout&) = delete;

private:
    ViSession session_;
    ViUInt32 saved_ = 0;
    bool raised_ = false;
};

// Apply's steps run under the wait message; the first failure takes it down before it is reported.
class ApplyRun {
public:
    // Puts up the wait message at construction. wait_ holds its handle and is 0 once it is closed,
    // so closing twice does nothing.
    explicit ApplyRun(const char* message) : wait_(ShowPleaseWait(message)) {}
    // On success the wait message is still up, and it closes here when the run goes out of scope
    // after its last step.
    ~ApplyRun() { closeWait(); }
    ApplyRun(const ApplyRun&) = delete;
    ApplyRun& operator=(const ApplyRun&) = delete;

    // Returns true to go on. On a failure the wait message is closed first, so the report's
    // pop-ups come over the dialog, which is made active again. Callers chain steps with &&, so
    // the first false skips the rest.
    [[nodiscard]] bool step(ViStatus status, const char* title, const char* message) {
        if (status < VI_SUCCESS) closeWait();
        return !reportedFailure(status, ThenPopup{title, message});
    }

private:
    void closeWait() {
        if (wait_ == 0) return;
        ClosePleaseWait(wait_);
        wait_ = 0;
        SetActivePanel(dacScanPanel);
    }
    int wait_;
};

// The first value outside its channel's limits, named for the operator; nothing is sent then.
bool valuesWithinLimits(std::span<const ViReal32> values, bool memory, int scanChannel) {
    // For the memory array, entry i belongs to channel i + 1; every scan list entry belongs to the
    // one scan channel. Example: a bad memory value at i = 2 is reported as Channel 3, and a bad
    // scan value at i = 9 as Entry 10.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int channel = memory ? static_cast<int>(i) + 1 : scanChannel;
        const VoltageLimits& limits = limitsOf(channel);
        if (limits.holds(values[i])) continue;
        const std::string place =
            memory ? "Channel " + decimalText(channel) + " of the memory array"
                   : "Entry " + decimalText(static_cast<long long>(i) + 1) + " of the scan list";
        MessagePopup("Error", (place + " holds " + voltageText(values[i]) + " V, outside " +
                               voltageLimitsText(channel, limits) + ". Nothing was sent.")
                                  .c_str());
        return false;
    }
    return true;
}

// Stores the working copy as the memory array at the index field, loads the DACs from that array,
// then reads the array back so the shown value is what the module holds. All values are checked
// before the wait message goes up.
void applyMemoryView() {
    // Only the connected channels are checked: the span is the first channelCount entries of the
    // working copy.
    const auto channels = std::span<const ViReal32>(memoryArrayBuffer)
                              .first(static_cast<std::size_t>(frontPanel().channelCount));
    if (!valuesWithinLimits(channels, true, 0)) return;
    const ViSession session = frontPanel().instrHandle;
    const auto index = static_cast<ViInt16>(indexField(dsl::kMemoryIndexField));
    ApplyRun run("Configuring the Memory Arrays Parameters. Please Wait...");
    const bool done = run.step(kq7120_memorySetup(session, index, memoryArrayBuffer.data()), "Error",
                               "Error Configuring Memory Arrays") &&
                      run.step(kq7120_sourceVoltageSetup(session, index), "Error",
                               "Error loading the DACs voltages from memory arrays at specified index") &&
                      run.step(kq7120_queryDACMemoryArray(session, index, memoryArrayBuffer.data()), "ERROR",
                               "Error querying the Memory Arrays");
    if (done) showMemoryVoltage();
}

// Sends the working list and reads it back, each transfer under its own raised timeout. Each
// timeout object's scope ends before run.step reports, so any error query the report makes runs
// with the session's usual timeout.
[[nodiscard]] bool applyScanList(ApplyRun& run, ViSession session, ViInt16 channel) {
    ViStatus status = VI_SUCCESS;
    {
        const RaisedTimeout timeout(session);
        status = kq7120_setupScanList(session, channel, scanListBuffer.data(), kScanListLength);
    }
    if (!run.step(status, "Error", "Error Configuring Scan List")) return false;
    {
        const RaisedTimeout timeout(session);
        status = kq7120_queryScanList(session, channel, kScanListLength, 1, scanListBuffer.data());
    }
    return run.step(status, "ERROR", "Error querying the Scan List");
}

// Sends what the operator can have set: the mode when another was chosen, the limit while the mode
// uses one (a dimmed field may still hold another channel's limit), and the list.
void applyScanView() {
    // The limits check comes before the wait message and every driver call, so one bad entry sends
    // nothing.
    const auto channel = static_cast<ViInt16>(channelField(dsl::kScanChannelField));
    if (!valuesWithinLimits(scanListBuffer, false, channel)) return;
    const ViSession session = frontPanel().instrHandle;
    const auto mode = static_cast<ViInt16>(intField(dsl::kScanModeSelector));
    const ViInt16 channels[1] = {channel};
    int limitDimmed = 1;
    GetCtrlAttribute(dacScanPanel, dsl::kScanLimitField, UI_ATTR_DIMMED, &limitDimmed);
    // Clamped before narrowing: a field holding 40000 sends 32767 instead of a wrapped value.
    const auto limit = static_cast<ViInt16>(std::clamp(intField(dsl::kScanLimitField), -32768, 32767));
    ApplyRun run("Configuring the Scan List Array Parameters. Please Wait...");
    // No mode call is made when the selector still shows the module's mode, including an untouched
    // ARB or FIFO entry.
    const bool modeDone = mode == moduleScanMode || run.step(kq7120_setupScanMode(session, mode, channels, 1),
                                                             "Error", "Error Configuring Scan Mode");
    // Updated only when the module took the mode or already had it, so a later failed step still
    // leaves moduleScanMode matching the module.
    if (modeDone) moduleScanMode = mode;
    // Each step runs only if all before it succeeded. A dimmed limit field skips the limit call
    // but not the list.
    const bool done = modeDone &&
                      (limitDimmed != 0 || run.step(kq7120_setupScanLimit(session, channel, limit), "Error",
                                                    "Error Configuring Scan Limit")) &&
                      applyScanList(run, session, channel);
    if (done) {
        showScanVoltage();
        refreshPlot();
    }
}

// A file's values replace the whole working copy: a scan list's entries after them are 0 V.
void importValues() {
    std::string path;
    // A cancelled or failed selection leaves both working copies as they are.
    if (FileSelectPopup("", "*.txt", "*.txt;*.csv", "Import Voltages", "Import", 1, &path) != 1) return;
    const bool memory = memoryView();
    const std::size_t channels = static_cast<std::size_t>(frontPanel().channelCount);
    const int scanChannel = channelField(dsl::kScanChannelField);
    // Checks each value as the file is read, against the channel it would go to, as
    // valuesWithinLimits does. It gives the limits text for a value outside them and an empty text
    // otherwise.
    const VoltageCheck check = [memory, scanChannel](std::size_t index, ViReal32 value) -> std::string {
        const int channel = memory ? static_cast<int>(index) + 1 : scanChannel;
        const VoltageLimits& limits = limitsOf(channel);
        return limits.holds(value) ? std::string() : voltageLimitsText(channel, limits);
    };
    // A memory file must hold exactly channelCount values; a scan file holds from 1 to
    // kScanListLength.
    const VoltageFileResult read = memory ? readVoltageFile(path, channels, channels, "a memory array", check)
                                          : readVoltageFile(path, 1, kScanListLength, "a scan list", check);
    if (!read.error.empty()) {
        MessagePopup("ERROR", read.error.c_str());
        return;
    }
    if (memory) {
        std::copy(read.values.begin(), read.values.end(), memoryArrayBuffer.begin());
        showMemoryVoltage();
    } else {
        scanListBuffer.fill(0.0F);
        std::copy(read.values.begin(), read.values.end(), scanListBuffer.begin());
        showScanVoltage();
        refreshPlot();
    }
}

void exportValues() {
    const bool memory = memoryView();
    // The suggested name uses the raw field value: memory index 4 gives memory-array-4.txt, and
    // scan channel 2 gives scan-list-channel-2.txt.
    const std::string number =
        decimalText(intField(memory ? dsl::kMemoryIndexField : dsl::kScanChannelField));
    const std::string name = (memory ? "memory-array-" : "scan-list-channel-") + number + ".txt";
    std::string path;
    if (FileSavePopup("", name.c_str(), "*.txt", "Export Voltages", &path) != 1) return;
    // Only the connected channels' memory values are written, but the scan list is always written
    // whole.
    const bool written =
        memory ? writeVoltageFile(path, "Memory array " + number + ", one voltage per channel from channel 1",
                                  memoryArrayBuffer.data(), frontPanel().channelCount)
               : writeVoltageFile(path, "Scan list of channel " + number + ", entries 1 to 512",
                                  scanListBuffer.data(), scanListBuffer.size());
    if (!written) MessagePopup("ERROR", ("Cannot write " + path).c_str());
}

}  // namespace

// Loads the dialog over parent in the memory view with the scan controls dimmed, reads memory
// array 1 and the channel limits, then shows the dialog and dims the main panel. On a failed read
// the panel is discarded and the handle cleared.
bool openDacMemoryScanDialog(int parent) {
    const int panel =
        loadDialog(parent, dsl::kForm, dsl::kDoneButton, "Error loading the DAC Memory and Scan List Panel");
    if (panel < 0) return false;
    // Set before any helper runs, since all of them act on dacScanPanel.
    dacScanPanel = panel;
    const FrontPanelState& state = frontPanel();
    // The channel fields go up only to the connected channel count.
    SetCtrlAttribute(panel, dsl::kMemoryChannelField, UI_ATTR_MAX_VALUE,
                     static_cast<int>(state.channelCount));
    SetCtrlAttribute(panel, dsl::kScanChannelField, UI_ATTR_MAX_VALUE, static_cast<int>(state.channelCount));
    setDimmed(kScanControls, 1);
    if (reportedFailure(kq7120_queryDACMemoryArray(state.instrHandle, 1, memoryArrayBuffer.data()),
                        ThenPopup{"ERROR", "Error querying the Memory Arrays"})) {
        dismissDialog(panel);
        dacScanPanel = 0;
        return false;
    }
    // Limits are read before showMemoryVoltage, which bounds the voltage field with them.
    readChannelLimits(state.instrHandle);
    showMemoryVoltage();
    DisplayPanel(panel);
    dimMainPanel(1);
    return true;
}

void mnuSetScanList(int, const char*, int panel) {
    // The configuration menu is disabled only when the dialog opened; ConfigDACVoltDone enables it
    // again.
    if (openDacMemoryScanDialog(panel)) DisableCfgMenu();
}

int MemoryScanCommand(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT && openDacMemoryScanDialog(frontPanel().mainPanel)) DisableCfgMenu();
    return 0;
}

int SwitchMode(int, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    if (memoryView()) {
        setDimmed(kMemoryControls, 0);
        setDimmed(kScanControls, 1);
        // The limit field is not in kScanControls, so leaving the scan view dims it separately;
        // the scan view sets it from the mode it reads.
        SetCtrlAttribute(dacScanPanel, dsl::kScanLimitField, UI_ATTR_DIMMED, 1);
        // Each switch reads the shown view afresh from the module, replacing that view's working
        // copy.
        reloadMemoryView();
    } else {
        setDimmed(kMemoryControls, 1);
        setDimmed(kScanControls, 0);
        reloadScanView();
    }
    return 0;
}

int MemoryIndex(int, const char*, int event, int, int*) {
    // A new index reads that memory array, dropping unsent edits to the previous one.
    if (event == UI_EVENT_COMMIT) reloadMemoryView();
    return 0;
}

int InputIndex(int, const char*, int event, int, int*) {
    // A new channel only changes which working value is shown; nothing is read from the module.
    if (event == UI_EVENT_COMMIT) showMemoryVoltage();
    return 0;
}

int VoltIndex(int, const char*, int event, int, int*) {
    // The edit goes into the working copy only; Apply sends it.
    if (event == UI_EVENT_COMMIT)
        memoryArrayBuffer[channelField(dsl::kMemoryChannelField) - 1] =
            static_cast<ViReal32>(doubleField(dsl::kMemoryVoltageField));
    return 0;
}

int Channel(int, const char*, int event, int, int*) {
    // Another scan channel reads its own mode, limit and list, replacing the working list.
    if (event == UI_EVENT_COMMIT) reloadScanView();
    return 0;
}

int ScanMode(int, const char*, int event, int, int*) {
    // Checks a mode choice against the module's current mode and trigger before opening the limit
    // field. Nothing is sent here; Apply does that.
    if (event != UI_EVENT_COMMIT) return 0;
    const ViSession session = frontPanel().instrHandle;
    const int chosen = intField(dsl::kScanModeSelector);
    ViInt16 current = 0;
    if (reportedFailure(kq7120_queryScanMode(
                            session, static_cast<ViInt16>(channelField(dsl::kScanChannelField)), &current),
                        ThenPopup{"ERROR", "Error querying the Scan Mode"}))
        return 0;
    // A direct switch between ON and LOOP is refused, and the selector goes back to the module's
    // mode.
    if (chosen == kq7120_SCAN_MODE_ON && current == kq7120_SCAN_MODE_LOOP) {
        MessagePopup("ERROR", "Transition from LOOP(Wrapped) to ON(Normal) is prohibited");
        showMode(current);
        return 0;
    }
    if (chosen == kq7120_SCAN_MODE_LOOP && current == kq7120_SCAN_MODE_ON) {
        MessagePopup("ERROR", "Transition from ON(Normal) to LOOP(Wrapped) is prohibited");
        showMode(current);
        return 0;
    }
    // OFF uses no limit: the field dims and the plot's marker drops to 0.
    if (chosen == kq7120_SCAN_MODE_OFF) {
        SetCtrlAttribute(dacScanPanel, dsl::kScanLimitField, UI_ATTR_DIMMED, 1);
        refreshPlot();
        return 0;
    }
    // Any other entry, such as an ARB or FIFO one, changes nothing here.
    if (chosen != kq7120_SCAN_MODE_ON && chosen != kq7120_SCAN_MODE_LOOP) return 0;
    setLimitLabel(chosen);
    ViInt16 source = 0;
    ViUInt16 slope = 0;
    if (reportedFailure(kq7120_queryTriggerParams(session, &source, &slope),
                        ThenPopup{"ERROR", "Error querying the Trigger Parameters"}))
        return 0;
    // ON and LOOP need EXT or one of TTLTRG0 to TTLTRG7 as the trigger source. Otherwise the
    // selector is set to OFF and the limit field is left as it was.
    const bool triggerLine = source == kq7120_TRIG_SRC_EXT ||
                             (source >= kq7120_TRIG_SRC_TTLTRG0 && source <= kq7120_TRIG_SRC_TTLTRG7);
    if (!triggerLine) {
        MessagePopup("ERROR",
                     "Trigger source should be either TTLT0-7 or EXT for Scan Mode Normal or Wrapped");
        SetCtrlVal(dacScanPanel, dsl::kScanModeSelector, kq7120_SCAN_MODE_OFF);
        return 0;
    }
    SetCtrlAttribute(dacScanPanel, dsl::kScanLimitField, UI_ATTR_DIMMED, 0);
    // The plot is redrawn only when the limit was read into the field.
    if (queryLimit(static_cast<ViInt16>(channelField(dsl::kScanChannelField)))) refreshPlot();
    return 0;
}

int ScanLimit(int, const char*, int event, int, int*) {
    // The marker moves to the edited limit at once; the limit is sent only by Apply.
    if (event == UI_EVENT_COMMIT) refreshPlot();
    return 0;
}

int InputScanIndex(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT) showScanVoltage();
    return 0;
}

int VoltScanIndex(int, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    // Stored in the working list and plotted; sent only by Apply.
    scanListBuffer[indexField(dsl::kScanIndexField) - 1] =
        static_cast<ViReal32>(doubleField(dsl::kScanVoltageField));
    refreshPlot();
    return 0;
}

int ImportDacValues(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT) importValues();
    return 0;
}

int ExportDacValues(int, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT) exportValues();
    return 0;
}

int ConfigDACS(int, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    // Apply acts on the shown view only.
    if (memoryView())
        applyMemoryView();
    else
        applyScanView();
    return 0;
}

int ConfigDACVoltDone(int, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    // Dismissing also gives the main panel back. The handle is cleared so that later callbacks see
    // no dialog.
    dismissDialog(dacScanPanel);
    dacScanPanel = 0;
    EnableCfgMenu();
    // A memory array recalled or a scan set up changes the levels.
    ReadBackAfterChange();
    return 0;
}

// Checks IsPanelLoaded as well as the handle, so a handle that is no longer loaded yields 0.
int dacMemoryScanDialogPanel() { return IsPanelLoaded(dacScanPanel) == 1 ? dacScanPanel : 0; }
