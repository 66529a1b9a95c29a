#pragma once

#include "core/ParameterUndoRecorder.h"
#include "dsp/PolledAsyncUpdater.h"
#include "gui/widgets/TwoValueSlider.h"

namespace zu::gui
{
// Binds a range control to two parameters: the control writes both ends, and parameter changes
// show on it. Hosts automate on the audio thread, so a change made off the message thread is only
// stored there and reaches the control from the message thread.
class TwoValueRotarySliderAttachment : public juce::AudioProcessorParameter::Listener,
                                       private zu::dsp::PolledAsyncUpdater
{
public:
    TwoValueRotarySliderAttachment (juce::AudioProcessorValueTreeState& store, const juce::String& lowParameterID, const juce::String& highParameterID, TwoValueSlider& slider);
    ~TwoValueRotarySliderAttachment() override;

    bool isBound() const noexcept { return lowParameter != nullptr && highParameter != nullptr; }
    void updateSliderFromParameters();

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // Message thread: shows a change the audio thread stored, now instead of at the next poll.
    using zu::dsp::PolledAsyncUpdater::handleUpdateNowIfNeeded;
    using zu::dsp::PolledAsyncUpdater::isUpdatePending;

private:
    // The slider's callback while this attachment lives; a named type, so the destructor can tell
    // its own callback from that of a newer binding of the same slider.
    struct WriteBack
    {
        TwoValueRotarySliderAttachment* owner;
        void operator()() const;
    };

    void handleAsyncUpdate() override { updateSliderFromParameters(); }
    void writeParameters();
    void beginDrag();
    void endDrag();

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    TwoValueSlider* slider = nullptr;
    juce::String lowParameterID, highParameterID;
    juce::RangedAudioParameter* lowParameter = nullptr;
    juce::RangedAudioParameter* highParameter = nullptr;
    bool updating = false;
    // The parameter of the end a drag holds in a gesture; none outside a drag.
    juce::RangedAudioParameter* draggedParameter = nullptr;
    // One undo step for the drag, the other end pushed along included.
    core::ParameterUndoRecorder::EditHold dragEdit;
    // The normalised values last reported by the parameters, from whichever thread set them.
    std::atomic<float> lowValue { 0.0f }, highValue { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (TwoValueRotarySliderAttachment)
};
} // namespace zu::gui
