#pragma once

#include "core/ParameterUndoRecorder.h"
#include "gui/widgets/SvgIconButton.h"
#include "gui/widgets/zuCustomLookAndFeel.h"
#include "gui/widgets/zuRandomizableSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zu
{
// A left/right pair of LFO rates or delay times that can follow the host tempo: two value knobs,
// or two note-value knobs while synced, with a link and a sync button. The tempo conversions run
// here on the message thread; the effects only ever read plain rates and times.
class TempoSyncControl : public juce::Component
{
public:
    static constexpr int delayTimeMode = 1;

    TempoSyncControl (zuCustomLookAndFeel* lookAndFeel, int mode);
    ~TempoSyncControl() override;

    // The whole IDs of the parameters the control drives, as ParameterIds.h names them.
    struct ParameterIds
    {
        juce::String leftValue, rightValue, leftNote, rightNote, sync, link;
    };

    void setup (juce::AudioProcessorValueTreeState* store, const ParameterIds& ids, std::function<double()> tempoSource);

    // The LFO-rate limits used when switching sync off.
    void setRateRange (float minimum, float maximum);

    static juce::Rectangle<int> getPreferredBounds (zuCustomLookAndFeel* lookAndFeel);

    // Value knobs back to their parameters' defaults; note knobs and buttons stay.
    void resetToDefaults();

    // The note index whose cycles per beat lie nearest x; the lower index wins a tie.
    static int findNearestNoteIndex (float cyclesPerBeat);

    void resized() override;

    bool isLinked() const noexcept { return linked; }
    bool isSynced() const noexcept { return synced; }

    zuRandomizableSlider& getLeftValueKnob() noexcept { return leftValueKnob; }
    zuRandomizableSlider& getRightValueKnob() noexcept { return rightValueKnob; }
    zuRandomizableSlider& getLeftNoteKnob() noexcept { return leftNoteKnob; }
    zuRandomizableSlider& getRightNoteKnob() noexcept { return rightNoteKnob; }
    gui::SvgIconButton& getLinkButton() noexcept { return linkButton; }
    gui::SvgIconButton& getSyncButton() noexcept { return syncButton; }

private:
    bool isDelayTime() const noexcept { return mode == delayTimeMode; }
    int scaled (float v) const;
    double currentTempo() const;
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;

    void syncChanged();
    void switchSyncOff (double bpm, bool byUser);
    void switchSyncOn (double bpm, bool byUser);
    void noteChanged (zuRandomizableSlider& changed, zuRandomizableSlider& other, const juce::String& valueID);
    void valueChanged (zuRandomizableSlider& changed, zuRandomizableSlider& other);
    void linkChanged();
    bool userIsEditing (const juce::Component& changed) const;
    const juce::String& idOf (const zuRandomizableSlider& knob) const;
    void copyAcross (zuRandomizableSlider& from, zuRandomizableSlider& to);
    void updateVisibility();
    void writeParameter (const juce::String& id, double plainValue, bool asGesture);
    void setKnob (zuRandomizableSlider& knob, double value, bool byUser);
    double noteToValue (int noteIndex, double bpm) const;

    int mode;
    zuCustomLookAndFeel* lookAndFeel;
    zuRandomizableSlider leftValueKnob, rightValueKnob;
    zuRandomizableSlider leftNoteKnob, rightNoteKnob;
    // The buttons come before the attachments, which detach from them on destruction.
    gui::SvgIconButton linkButton { "Link" };
    gui::SvgIconButton syncButton { "Tempo Sync" };
    std::unique_ptr<juce::SliderParameterAttachment> leftValueAttachment, rightValueAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> leftNoteAttachment, rightNoteAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> syncAttachment, linkAttachment;
    bool linked;
    bool synced = false;
    bool copying = false;
    bool inSetup = false;
    std::function<double()> tempoSource;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    // A knob drag writes the other knobs' parameters too (note to time, link): one undo step.
    core::ParameterUndoRecorder::EditHold dragEdit;
    juce::String leftValueID, rightValueID, leftNoteID, rightNoteID;
    float minimumRate = 0.1f;
    float maximumRate = 10.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoSyncControl)
};
} // namespace zu
