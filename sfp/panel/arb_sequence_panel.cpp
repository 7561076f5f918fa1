/*
 * Runs the ARB sequence dialog, where the operator builds the ordered list of steps that play the
 * defined segments. arbSeqPanel loads the form, lists the defined segments and shows the steps.
 * The callbacks then edit arbDefinition().steps and stepCount in place. The step list is rebuilt
 * from that array, so list indices match step indices. The selected step decides what the start,
 * advance, marker and repeat controls show and change, and seqExit clears the handle that
 * arbSequencePanel reports.
 */
#include "arb_sequence_panel.h"

#include <string>
#include <string_view>

#include "arb_definition.h"
#include "dialog_lifecycle.h"
#include "menu_groups.h"
#include "panel_layout.h"
#include "user_interface.h"

namespace {

constexpr const char* kArbSequencePanelForm = "arb_sequence_panel.ui";
constexpr const char* kSegmentList = "SeqSegmentList";
constexpr const char* kAppendButton = "SeqAppendButton";
constexpr const char* kStepList = "SeqStepList";
constexpr const char* kStartSelector = "SeqStartSelector";
constexpr const char* kAdvanceSelector = "SeqAdvanceSelector";
constexpr const char* kMarkerSwitch = "SeqMarkerSwitch";
constexpr const char* kRepeatField = "SeqRepeatField";
constexpr const char* kCloseButton = "SeqCloseButton";

// Handle of the open dialog: set by arbSeqPanel, cleared by seqExit, and checked through
// IsPanelLoaded by arbSequencePanel.
int sequencePanel = 0;

// No bounds check: the index is used as given, so each caller tests it against stepCount or the
// limit first.
ArbStep& step(int index) { return arbDefinition().steps[static_cast<std::size_t>(index)]; }

// Steps are numbered from 0 in the label: step 2 playing segment 7 reads "Sequence(2) --> Segment
// 7".
std::string stepLabel(int index, int segmentNumber) {
    return "Sequence(" + std::to_string(index) + ") --> Segment " + std::to_string(segmentNumber);
}

// Does nothing when no item is selected or the selection lies past stepCount, so a list item with
// no step behind it is never read.
void ShowStep(int panel) {
    int selected = -1;
    GetCtrlIndex(panel, kStepList, &selected);
    if (selected < 0 || selected >= arbDefinition().stepCount) return;
    const ArbStep& shown = step(selected);
    SetCtrlVal(panel, kAdvanceSelector, shown.advance);
    SetCtrlVal(panel, kStartSelector, shown.start);
    SetCtrlVal(panel, kMarkerSwitch, shown.marker);
    SetCtrlVal(panel, kRepeatField, shown.repeat);
}

// Each item stores its step's segment number as its value. The old selection is kept if it is
// still in range, else the first step is selected: selection 5 with 3 steps falls back to 0.
void RefreshStepList(int panel) {
    int selected = -1;
    GetCtrlIndex(panel, kStepList, &selected);
    ClearListCtrl(panel, kStepList);
    const int count = arbDefinition().stepCount;
    for (int i = 0; i < count; ++i)
        InsertListItem(panel, kStepList, -1, stepLabel(i, step(i).segmentNumber).c_str(),
                       step(i).segmentNumber);
    if (count != 0) {
        SetCtrlIndex(panel, kStepList, selected >= 0 && selected < count ? selected : 0);
        ShowStep(panel);
    }
}

void SetStepDefaults(int index) {
    ArbStep& fresh = step(index);
    fresh.start = 1;
    fresh.advance = 1;
    fresh.marker = 0;
    fresh.repeat = 1;
}

// Adds a step for the segment chosen in the segment list and returns without a segment selection;
// the new step gets default settings.
void InsertStep(int panel, const char* control) {
    ArbDefinition& definition = arbDefinition();
    int segmentIndex = -1;
    int segmentNumber = 0;
    GetCtrlIndex(panel, kSegmentList, &segmentIndex);
    if (segmentIndex < 0 || GetValueFromIndex(panel, kSegmentList, segmentIndex, &segmentNumber) < 0) return;
    int count = 0;
    int selected = -1;
    GetNumListItems(panel, kStepList, &count);
    GetCtrlIndex(panel, kStepList, &selected);
    int position = 0;
    // The append button places the step after the selection, any other control places it at the
    // selection and pushes the rest down. With 3 items and step 1 selected, append gives 2 and
    // insert gives 1; with nothing selected, both give 0.
    if (count != 0)
        position = std::string_view(control) == kAppendButton ? selected + 1 : std::max(selected, 0);

    // An append at the end adds one list item instead of rebuilding the list.
    if (position >= count) {
        position = count;
        step(position).segmentNumber = segmentNumber;
        InsertListItem(panel, kStepList, position, stepLabel(position, segmentNumber).c_str(), segmentNumber);
        SetStepDefaults(position);
        ++definition.stepCount;
    } else {
        // Copies from the top down so no step is overwritten before it moves; the labels below the
        // position change, so the list is rebuilt.
        for (int i = definition.stepCount; i > position; --i) step(i) = step(i - 1);
        step(position).segmentNumber = segmentNumber;
        SetStepDefaults(position);
        ++definition.stepCount;
        RefreshStepList(panel);
    }
    SetCtrlIndex(panel, kStepList, position);
    SetActiveCtrl(panel, kStepList);
}

}  // namespace

// Each segment is listed under its number, with the number also as the item value that InsertStep
// reads back.
void arbSeqPanel(int, const char*, int menuPanel) {
    const int panel = loadDialog(menuPanel, kArbSequencePanelForm, kCloseButton,
                                 "Error loading ARB Sequence Management Panel");
    if (panel < 0) return;
    sequencePanel = panel;
    dimMainPanel(1);
    const ArbDefinition& definition = arbDefinition();
    for (int i = 0; i < definition.segmentCount; ++i) {
        const int number = definition.segments[static_cast<std::size_t>(i)].segmentNumber;
        InsertListItem(panel, kSegmentList, -1, std::to_string(number).c_str(), number);
    }
    SetCtrlIndex(panel, kSegmentList, 0);
    SetActiveCtrl(panel, kSegmentList);
    RefreshStepList(panel);
    DisplayPanel(panel);
    DisableArbMenuItems();
}

int seqAdd(int panel, const char* control, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    // The cap is checked before InsertStep, which writes into the array slot at the new position.
    if (arbDefinition().stepCount >= kArbMaxSteps) {
        MessagePopup("ERROR", ("Maximum sequences is " + std::to_string(kArbMaxSteps)).c_str());
        return 0;
    }
    InsertStep(panel, control);
    ShowStep(panel);
    return 0;
}

int seqRemove(int panel, const char*, int event, int, int*) {
    ArbDefinition& definition = arbDefinition();
    if (event != UI_EVENT_COMMIT || definition.stepCount == 0) return 0;
    int selected = -1;
    GetCtrlIndex(panel, kStepList, &selected);
    if (selected < 0 || selected >= definition.stepCount) return 0;
    // Later steps move up one, and the freed last slot is reset so no old settings stay past
    // stepCount.
    for (int i = selected; i + 1 < definition.stepCount; ++i) step(i) = step(i + 1);
    --definition.stepCount;
    step(definition.stepCount) = ArbStep{};
    // With no steps left the list is just cleared, as there is nothing to select or show.
    if (definition.stepCount == 0) {
        ClearListCtrl(panel, kStepList);
        return 0;
    }
    RefreshStepList(panel);
    // Keeps the selection in place, or on the new last step: removing step 4 of 5 selects step 3.
    SetCtrlIndex(panel, kStepList, std::min(selected, definition.stepCount - 1));
    ShowStep(panel);
    return 0;
}

// One callback serves all four setting controls: the control's name picks the field of the
// selected step, and any other name changes nothing.
int seqSetParms(int panel, const char* control, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    int selected = -1;
    GetCtrlIndex(panel, kStepList, &selected);
    if (selected < 0 || selected >= arbDefinition().stepCount) return 0;
    ArbStep& changed = step(selected);
    const std::string_view name(control);
    int* field = name == kStartSelector     ? &changed.start
                 : name == kAdvanceSelector ? &changed.advance
                 : name == kMarkerSwitch    ? &changed.marker
                 : name == kRepeatField     ? &changed.repeat
                                            : nullptr;
    if (field != nullptr) GetCtrlVal(panel, control, field);
    return 0;
}

int seqListSelect(int panel, const char*, int event, int, int*) {
    if (event == UI_EVENT_VAL_CHANGED) ShowStep(panel);
    return 0;
}

int seqExit(int panel, const char*, int event, int, int*) {
    if (event != UI_EVENT_COMMIT) return 0;
    // The run entry is undimmed only when at least one step exists.
    if (arbDefinition().stepCount != 0) SetMenuEntryDimmed(layout::kArbRunEntry, 0);
    dismissDialog(panel);
    sequencePanel = 0;
    EnableArbMenuItems();
    return 0;
}

int arbSequencePanel() { return IsPanelLoaded(sequencePanel) == 1 ? sequencePanel : 0; }
