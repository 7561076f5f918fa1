/*
 * Builds the segments of the ARB definition. The operator picks which channels take part, then
 * pairs each enabled channel with a waveform file under a segment number. The channel check boxes
 * write straight into arbDefinition(). The apply button restarts the definition but keeps those
 * channels, and only then makes the number field, channel list, file and add/remove controls
 * operable. Segments sit in a packed array ordered by position, not by number, so FindSegment maps
 * the number field to a position. Add and remove keep the array packed: a segment is created with
 * its first entry and dropped with its last. Next makes the sequence menu entry operable once a
 * segment exists.
 */
#include "arb_segment_panel.h"

#include <array>
#include <string>
#include <string_view>

#include "arb_definition.h"
#include "dialog_lifecycle.h"
#include "front_panel_state.h"
#include "gcc_string_restrict.h"
#include "menu_groups.h"
#include "panel_layout.h"
#include "user_interface.h"
#include "waveform_reading.h"

namespace {

constexpr const char* kArbSegmentPanelForm = "arb_segment_panel.ui";
// The sixteen channel check boxes in channel order: index i stands for channel i + 1 and for
// channelEnabled[i].
constexpr std::array<const char*, 16> kSegChannelCheck = {
    "SegChannelCheck1",  "SegChannelCheck2",  "SegChannelCheck3",  "SegChannelCheck4",
    "SegChannelCheck5",  "SegChannelCheck6",  "SegChannelCheck7",  "SegChannelCheck8",
    "SegChannelCheck9",  "SegChannelCheck10", "SegChannelCheck11", "SegChannelCheck12",
    "SegChannelCheck13", "SegChannelCheck14", "SegChannelCheck15", "SegChannelCheck16",
};
constexpr const char* kApplyChannelsButton = "SegApplyChannelsButton";
constexpr const char* kNumberField = "SegNumberField";
constexpr const char* kChannelList = "SegChannelList";
constexpr const char* kFileButton = "SegFileButton";
constexpr const char* kPathBox = "SegPathBox";
constexpr const char* kAddButton = "SegAddButton";
constexpr const char* kRemoveButton = "SegRemoveButton";
constexpr const char* kEntryList = "SegEntryList";
constexpr const char* kPreviewGraph = "SegPreviewGraph";
constexpr const char* kCloseButton = "SegCloseButton";

// Passed halved, as 3000, to the file check when an entry is added, and whole to the preview.
constexpr std::int32_t kFileBytes = 6000;  // the run panel's limit
constexpr const char* kFileUse = "an ARB segment";

// The dialog while it is up; set at opening and cleared at closing.
int segmentPanel = 0;

// The apply button is operable only while this is true.
bool anyChannelEnabled() {
    for (const int enabled : arbDefinition().channelEnabled)
        if (enabled != 0) return true;
    return false;
}

// Gives the position of the segment whose number the field shows, or segmentCount when none has
// it; callers read that as "no such segment", and the add uses it as the slot for a new one. With
// segments 4 and 0 at positions 0 and 1, a field showing 0 gives 1 and one showing 7 gives 2.
int FindSegment(int panel) {
    int number = 0;
    GetCtrlVal(panel, kNumberField, &number);
    const ArbDefinition& definition = arbDefinition();
    for (int i = 0; i < definition.segmentCount; ++i)
        if (definition.segments[static_cast<std::size_t>(i)].segmentNumber == number) return i;
    return definition.segmentCount;
}

// Lists only enabled channels, each item's value being its channel number, and selects the first;
// one-digit numbers get an extra space, as in "CH  3" beside "CH 12".
void FillSegChannelList(int panel) {
    ClearListCtrl(panel, kChannelList);
    for (int i = 0; i < kArbChannels; ++i) {
        if (arbDefinition().channelEnabled[static_cast<std::size_t>(i)] == 0) continue;
        const int channel = i + 1;
        const std::string label = (channel < 10 ? "CH  " : "CH ") + std::to_string(channel);
        InsertListItem(panel, kChannelList, -1, label.c_str(), channel);
    }
    SetCtrlIndex(panel, kChannelList, 0);
}

// Channels start at 1, so the 0 returned for no selection or an unreadable value means "none".
int selectedValue(int panel, const char* list) {
    int index = -1;
    int value = 0;
    GetCtrlIndex(panel, list, &index);
    if (index < 0 || GetValueFromIndex(panel, list, index, &value) < 0) return 0;
    return value;
}

// Volts as the module puts the channel out now: its data format and the channel's range.
PreviewScale previewScale(int channel) {
    const ViSession session = frontPanel().instrHandle;
    PreviewScale scale;
    // A query that fails leaves the default scale: the preview is a guide, not a read-back.
    kq7120_queryDataFormat(session, &scale.dataFormat);
    // With channel 0, meaning nothing selected, the range keeps its default.
    if (channel > 0) kq7120_queryVoltageRange(session, static_cast<ViInt16>(channel), &scale.range);
    return scale;
}

// The preview shows the entry selected in the list; none selected, it is empty.
void previewSelectedEntry(int panel) {
    const int channel = selectedValue(panel, kEntryList);
    const int index = FindSegment(panel);
    const ArbDefinition& definition = arbDefinition();
    // The entry is matched by channel, not by list position, since a segment holds each channel at
    // most once.
    if (channel > 0 && index < definition.segmentCount) {
        const ArbSegment& segment = definition.segments[static_cast<std::size_t>(index)];
        for (int i = 0; i < segment.entryCount; ++i) {
            const ArbSegmentEntry& entry = segment.entries[static_cast<std::size_t>(i)];
            if (entry.channel != channel) continue;
            previewWaveformFile(panel, kPreviewGraph, entry.path, kFileBytes, previewScale(channel));
            return;
        }
    }
    PlotValues(panel, kPreviewGraph, nullptr, 0);
}

// Each item's value is the entry's channel, which the remove and the preview look entries up by.
void FillSegEntryList(int panel, const ArbSegment& segment) {
    for (int i = 0; i < segment.entryCount; ++i) {
        const ArbSegmentEntry& entry = segment.entries[static_cast<std::size_t>(i)];
        const std::string label = std::to_string(entry.channel) + "     " + entry.path;
        InsertListItem(panel, kEntryList, -1, label.c_str(), entry.channel);
    }
}

}  // namespace

void arbDefineSegment(int, const char*, int menuPanel) {
    InitializeArbDefinitions();
    const int panel = loadDialog(menuPanel, kArbSegmentPanelForm, kCloseButton,
                                 "Error loading ARB Segment Management Panel");
    if (panel < 0) return;
    segmentPanel = panel;
    FrontPanelState& state = frontPanel();
    dimMainPanel(1);
    // On the KQ7110, boxes 9 to 16 are dimmed, leaving channels 1 to 8 to choose from.
    if (state.modelNumber == kq7120_KQ7110)
        for (std::size_t i = 8; i < kSegChannelCheck.size(); ++i)
            SetCtrlAttribute(panel, kSegChannelCheck[i], UI_ATTR_DIMMED, 1);
    for (std::size_t i = 0; i < kSegChannelCheck.size(); ++i)
        SetCtrlVal(panel, kSegChannelCheck[i], arbDefinition().channelEnabled[i]);
    SetCtrlAttribute(panel, kApplyChannelsButton, UI_ATTR_DIMMED, anyChannelEnabled() ? 0 : 1);
    // The editing controls stay dimmed until channels are applied, since the channel list they
    // draw on is filled only then.
    for (const char* control : {kNumberField, kChannelList, kFileButton, kAddButton, kRemoveButton})
        SetCtrlAttribute(panel, control, UI_ATTR_DIMMED, 1);
    DisplayPanel(panel);
    DisableArbMenuItems();
}

int SegMgtCheckBox(int panel, const char* control, int event, int, int*) {
    if (event != UI_EVENT_VAL_CHANGED) return 0;
    // The control name is matched against each box, and only the matching channelEnabled slot
    // takes the box's value.
    for (std::size_t i = 0; i < kSegChannelCheck.size(); ++i)
        if (std::string_view(control) == kSegChannelCheck[i])
            GetCtrlVal(panel, control, &arbDefinition().channelEnabled[i]);
    SetCtrlAttribute(panel, kApplyChannelsButton, UI_ATTR_DIMMED, anyChannelEnabled() ? 0 : 1);
    return 0;
}

int ApplyScanArb(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    // channelEnabled is copied out before InitializeArbDefinitions and put back after it, so the
    // chosen channels survive the call.
    const auto channels = arbDefinition().channelEnabled;
    InitializeArbDefinitions();
    arbDefinition().channelEnabled = channels;
    for (const char* control : {kNumberField, kChannelList, kFileButton, kAddButton, kRemoveButton})
        SetCtrlAttribute(panel, control, UI_ATTR_DIMMED, 0);
    FillSegChannelList(panel);
    // The number field and entry list are reset to match the restarted definition.
    SetCtrlVal(panel, kNumberField, 0);
    ClearListCtrl(panel, kEntryList);
    return 0;
}

int ChgSegNbr(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_VAL_CHANGED) return 0;
    ClearListCtrl(panel, kEntryList);
    const int index = FindSegment(panel);
    // An unknown number leaves the list empty and the preview blank.
    if (index < arbDefinition().segmentCount)
        FillSegEntryList(panel, arbDefinition().segments[static_cast<std::size_t>(index)]);
    previewSelectedEntry(panel);
    return 0;
}

int GetWaveformFile(int panel, const char*, int event, int, int*) {
    if (event == UI_EVENT_COMMIT)
        chooseWaveformFile(panel, kPathBox, kPreviewGraph, "Select Waveform File", kFileBytes, kFileUse,
                           previewScale(selectedValue(panel, kChannelList)));
    return 0;
}

int SegEntrySelect(int panel, const char*, int event, int, int*) {
    if (event == UI_EVENT_VAL_CHANGED) previewSelectedEntry(panel);
    return 0;
}

int SegMgtAdd(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    // The file is checked where it is chosen, not when the set-up is loaded.
    std::string path;
    GetCtrlVal(panel, kPathBox, &path);
    // Only the box's first line counts, cut to kWaveformPathMax + 1 characters.
    path = path.substr(0, path.find('\n')).substr(0, kWaveformPathMax + 1);
    if (path.empty()) {
        MessagePopup("ERROR", "Invalid Pathname selected.");
        return 0;
    }
    if (const WaveformFileCheck check = checkWaveformFile(path, kFileBytes / 2, kFileUse);
        !check.problem.empty()) {
        MessagePopup("ERROR", check.problem.c_str());
        return 0;
    }
    ArbDefinition& definition = arbDefinition();
    const int index = FindSegment(panel);
    // An unused number creates a segment in the next free slot, while fewer than kArbMaxSegments
    // exist.
    if (index == definition.segmentCount) {
        if (definition.segmentCount == kArbMaxSegments) {
            MessagePopup("ERROR", "Maximum segments is 17");
            return 0;
        }
        int number = 0;
        GetCtrlVal(panel, kNumberField, &number);
        definition.segments[static_cast<std::size_t>(index)] = ArbSegment{};
        definition.segments[static_cast<std::size_t>(index)].segmentNumber = number;
        ++definition.segmentCount;
    }
    ArbSegment& segment = definition.segments[static_cast<std::size_t>(index)];

    int selected = -1;
    int channel = 0;
    GetCtrlIndex(panel, kChannelList, &selected);
    // The channel is the selected item's value in the channel list.
    if (selected < 0 || GetValueFromIndex(panel, kChannelList, selected, &channel) < 0) return 0;
    // A segment holds each channel once; to replace a channel's file, the operator removes its
    // entry first.
    for (int i = 0; i < segment.entryCount; ++i) {
        if (segment.entries[static_cast<std::size_t>(i)].channel == channel) {
            MessagePopup("ERROR", "Attempt to add existing channel!  Remove first.");
            return 0;
        }
    }
    // Entries are appended, so the list item goes at the same position, and is then selected and
    // previewed.
    const int position = segment.entryCount;
    segment.entries[static_cast<std::size_t>(position)] = {channel, path};
    ++segment.entryCount;

    KQ_GCC_STRING_RESTRICT_BEGIN
    const std::string label = (channel < 10 ? " " : "") + std::to_string(channel) + "  " + path;
    KQ_GCC_STRING_RESTRICT_END
    InsertListItem(panel, kEntryList, position, label.c_str(), channel);
    SetCtrlIndex(panel, kEntryList, position);
    SetActiveCtrl(panel, kEntryList);
    previewSelectedEntry(panel);
    return 0;
}

int SegMgtRemove(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    ArbDefinition& definition = arbDefinition();
    const int index = FindSegment(panel);
    if (index == definition.segmentCount ||
        definition.segments[static_cast<std::size_t>(index)].entryCount == 0)
        return 0;
    ArbSegment& segment = definition.segments[static_cast<std::size_t>(index)];
    int selected = -1;
    int channel = 0;
    GetCtrlIndex(panel, kEntryList, &selected);
    if (selected < 0 || GetValueFromIndex(panel, kEntryList, selected, &channel) < 0) return 0;
    // The entry is found by the channel of the selected list item. The later entries then shift
    // down one, and the freed last slot is cleared so the array stays packed.
    int entry = 0;
    while (entry < segment.entryCount && segment.entries[static_cast<std::size_t>(entry)].channel != channel)
        ++entry;
    if (entry == segment.entryCount) return 0;
    for (int i = entry; i + 1 < segment.entryCount; ++i)
        segment.entries[static_cast<std::size_t>(i)] = segment.entries[static_cast<std::size_t>(i + 1)];
    --segment.entryCount;
    segment.entries[static_cast<std::size_t>(segment.entryCount)] = ArbSegmentEntry{};

    int items = 0;
    GetNumListItems(panel, kEntryList, &items);
    DeleteListItem(panel, kEntryList, selected, 1);
    // Deleting the last of several items moves the selection to the new last one: with 3 items,
    // removing index 2 selects index 1.
    if (selected == items - 1 && items > 1) SetCtrlIndex(panel, kEntryList, items - 2);
    SetActiveCtrl(panel, kEntryList);
    previewSelectedEntry(panel);

    // A segment left with no entries is removed the same way, so segmentCount counts only segments
    // that have files.
    if (segment.entryCount == 0) {
        for (int i = index; i + 1 < definition.segmentCount; ++i)
            definition.segments[static_cast<std::size_t>(i)] =
                definition.segments[static_cast<std::size_t>(i + 1)];
        --definition.segmentCount;
        definition.segments[static_cast<std::size_t>(definition.segmentCount)] = ArbSegment{};
    }
    return 0;
}

int defSegNext(int, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    const ArbDefinition& definition = arbDefinition();
    // Going on needs at least one segment with a file.
    if (definition.segmentCount == 0) {
        MessagePopup("Message", "No segment has a file yet: add one before going on to the sequence.");
        return 0;
    }
    SetMenuEntryDimmed(layout::kArbSequenceEntry, 0);
    std::string numbers;
    // Numbers are joined in array order, giving for example "Segment 3 is defined" or "Segments 0,
    // 4 are defined".
    for (int i = 0; i < definition.segmentCount; ++i)
        numbers += (i == 0 ? "" : ", ") +
                   std::to_string(definition.segments[static_cast<std::size_t>(i)].segmentNumber);
    const bool one = definition.segmentCount == 1;
    const std::string message =
        std::string(one ? "Segment " : "Segments ") + numbers + (one ? " is" : " are") +
        " defined. Go on with Waveform > ARB sequence... to play " + (one ? "it" : "them") + " in steps.";
    MessagePopup("Message", message.c_str());
    return 0;
}

int ExitSegMgt(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    // The definition stays in arbDefinition() after closing, where the run panel's load reads it.
    dismissDialog(panel);
    segmentPanel = 0;
    EnableArbMenuItems();
    return 0;
}

int arbSegmentPanel() { return IsPanelLoaded(segmentPanel) == 1 ? segmentPanel : 0; }
